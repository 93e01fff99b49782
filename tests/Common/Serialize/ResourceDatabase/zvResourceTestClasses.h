/*
 * Gives the resource tests a small family of reference-counted objects linked by plain pointers,
 * an embedded struct and a pointer array, with the reflection records declared for them. The two
 * templates turn the typed in-place helpers into plain functions on void*, and typeInfoOf packs
 * these with the vtable and size of the type into a record. The fixture puts fresh registry
 * instances in place before each test, enters the records there, and clears the instances again
 * afterwards.
 */
#pragma once

// Counted, reflected test objects for the resource tests, registered in the
// module's registry singletons (filled from the static lists as a program
// has them after start-up) while a test runs.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace zvRdbTest
{
    class Target : public zvReferencedObject
    {
    public:
        Target() {}
        explicit Target(zvFinishFlag) {}
        zvInt32 m_value = 0;
    };
    class DerivedTarget : public Target
    {
    public:
        DerivedTarget() {}
        explicit DerivedTarget(zvFinishFlag f) : Target(f) {}
    };
    /// An embedded struct holding a pointer slot.
    struct Slot
    {
        // Keeps the pointer away from the start of the struct: with 8-byte pointers m_target lies
        // at offset 8, after four bytes of number and four of padding.
        zvInt32 m_pad;
        Target* m_target;
    };
    class Linker : public zvReferencedObject
    {
    public:
        Linker() {}
        explicit Linker(zvFinishFlag) {}
        // Frees the storage of the pointer array only; the targets it names stay with whoever
        // created them.
        ~Linker() override { m_targets.clearAndDeallocate(); }
        Target* m_target = ZV_NULL;
        Linker* m_self = ZV_NULL;
        Slot m_slot = {0, ZV_NULL};
        zvInt32 m_count = 0;
        /// Not owned.
        zvArray<Target*> m_targets;
    };

    extern zvClass zvRdbTargetClass;
    extern zvClass zvRdbDerivedTargetClass;
    extern zvClass zvRdbSlotClass;
    extern zvClass zvRdbLinkerClass;

    // One instantiation for each type has the same plain signature, so its address fits the
    // function slots of a zvTypeInfo.
    template <typename T> void finish(void* object, int flag)
    {
        zvFinishInPlace<T>(object, flag);
    }
    template <typename T> void cleanup(void* object)
    {
        zvCleanupInPlace<T>(object);
    }
    template <typename T> zvTypeInfo typeInfoOf(const zvClass& klass)
    {
        return zvTypeInfo(klass.getName(), ZV_NULL, finish<T>, cleanup<T>, zvVtableOf<T>(), int(sizeof(T)));
    }

    /// The module's registries, as after start-up, with the test classes added.
    class RegisteredTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            zvModuleRegistration::registerModule();
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
            // Types must be entered after the replacements above, since getInstance() would
            // otherwise hand back the previous registry. The infos go in by address and live as
            // long as the fixture.
            zvBuiltinTypeRegistry::getInstance().addType(&m_infos[0], &zvRdbTargetClass);
            zvBuiltinTypeRegistry::getInstance().addType(&m_infos[1], &zvRdbDerivedTargetClass);
            zvBuiltinTypeRegistry::getInstance().addType(&m_infos[2], &zvRdbLinkerClass);
            // Slot has no type info record, being neither counted nor virtual, so only its class
            // record is registered, by name.
            zvDefaultClassNameRegistry::getInstance().registerClass(&zvRdbSlotClass, ZV_NULL);
        }
        void TearDown() override
        {
            // Runs before the fixture is destroyed, so the registries that were given the
            // addresses of m_infos are out of use before those records go.
            zvBuiltinTypeRegistry::replaceInstance(ZV_NULL);
            zvDefaultClassNameRegistry::replaceInstance(ZV_NULL);
            zvTypeInfoRegistry::replaceInstance(ZV_NULL);
            zvVtableClassRegistry::replaceInstance(ZV_NULL);
        }

        zvTypeInfo m_infos[3] = {typeInfoOf<Target>(zvRdbTargetClass),
                                 typeInfoOf<DerivedTarget>(zvRdbDerivedTargetClass),
                                 typeInfoOf<Linker>(zvRdbLinkerClass)};
    };
} // namespace zvRdbTest
