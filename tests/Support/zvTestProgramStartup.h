#pragma once

// The module's classes in the registry singletons, as a program's start-up
// puts them there (once per process). Header-only: the support library does
// not link the serialisation library.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

namespace zvTest
{
    inline void registerModuleAsAProgramDoes()
    {
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }
} // namespace zvTest
