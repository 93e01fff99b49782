#pragma once

// The built-in type registry a program's start-up provides, here with no
// reflected classes: the version patch manager asks it for class names even
// when a wrapper supplies every class. Header-only: the support library does
// not link the serialisation library.

#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

class BenchEmptyBuiltinRegistry : public zvBuiltinTypeRegistry
{
public:
    BenchEmptyBuiltinRegistry() : m_names(new zvDynamicClassNameRegistry("bench")) {}
    ~BenchEmptyBuiltinRegistry() override { m_names->removeReference(); }
    zvTypeInfoRegistry* getTypeInfoRegistry() override { return ZV_NULL; }
    zvDynamicClassNameRegistry* getClassNameRegistry() override { return m_names; }
    zvVtableClassRegistry* getVtableClassRegistry() override { return ZV_NULL; }
    void reinitialize() override {}

    /// Installs one when the program has none.
    static void install()
    {
        if (!zvBuiltinTypeRegistry::getInstancePtr())
        {
            zvBuiltinTypeRegistry::replaceInstance(new BenchEmptyBuiltinRegistry());
        }
    }

    zvDynamicClassNameRegistry* m_names;
};
