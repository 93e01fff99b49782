#pragma once

// The scene-data tests run with the module registered and the registry
// singletons filled, as a program has them after start-up: the attribute
// finders match classes through the virtual-table registry.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>

#include <gtest/gtest.h>

namespace zvxTest
{
    class RegisteredModule : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            zvModuleRegistration::registerModule();
            if (zvVtableClassRegistry::getInstancePtr() == ZV_NULL)
            {
                zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
                zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
                zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            }
            zvStaticRegistration::fillRegistrySingletons();
        }
    };
} // namespace zvxTest
