/*
 * Ties the run-time class-name registry to the singleton mechanism: create() builds the instance,
 * and the constructor passes the fixed version text on as the registry's name.
 */
#pragma once

// The process-wide class-name registry, named after the kit version.

#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>

class zvDefaultClassNameRegistry : public zvDynamicClassNameRegistry, public zvSingleton<zvDefaultClassNameRegistry>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDefaultClassNameRegistry)

    static constexpr const char* VERSION_NAME = "zv_2014.1.0-r1";

    zvDefaultClassNameRegistry() : zvDynamicClassNameRegistry(VERSION_NAME) {}

    static zvReferencedObject* create();
};
