/*
 * Describes three small test classes to the reflection system by hand and surrounds each test with
 * its own registries. The member tables feed the class records, the type infos carry the functions
 * that finish and clean up an object in place, and SetUp joins record and type info for each class
 * in the built-in type registry. TearDown takes those registries out again.
 */
#include "zvVdbObjectFixture.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace zvVdbObjects
{
    namespace
    {
        // The order of these rows fixes the member indices that edit paths use: the tests count
        // m_value, m_other, m_values and m_transform as 0 to 3 after the parent's members.
        constexpr zvClassMember s_nodeMembers[] = {
            ZV_MEMBER(Node, m_value, INT32, VOID),
            ZV_MEMBER(Node, m_other, POINTER, STRUCT, &zvVdbNodeClass),
            ZV_MEMBER(Node, m_values, ARRAY, INT32),
            ZV_MEMBER(Node, m_transform, TRANSFORM, VOID),
        };
        constexpr zvClassMember s_plainMembers[] = {
            ZV_MEMBER(Plain, m_a, INT32, VOID),
            ZV_MEMBER(Plain, m_b, INT32, VOID),
        };

        constexpr zvClassMember s_holderMembers[] = {
            ZV_MEMBER(Holder, m_plain, POINTER, STRUCT, &zvVdbPlainClass),
        };

        template <typename T> void finish(void* object, int flag)
        {
            zvFinishInPlace<T>(object, flag);
        }
        template <typename T> void cleanup(void* object)
        {
            zvCleanupInPlace<T>(object);
        }
        // Plain gets empty functions and no vtable, so finishing or cleaning up one through its
        // type info leaves its bytes alone.
        void finishPlain(void*, int) {}
        void cleanupPlain(void*) {}

        const zvTypeInfo s_nodeInfo("zvVdbNode", ZV_NULL, finish<Node>, cleanup<Node>, zvVtableOf<Node>(),
                                    int(sizeof(Node)));
        const zvTypeInfo s_holderInfo("zvVdbHolder", ZV_NULL, finish<Holder>, cleanup<Holder>, zvVtableOf<Holder>(),
                                      int(sizeof(Holder)));
        const zvTypeInfo s_plainInfo("zvVdbPlain", ZV_NULL, finishPlain, cleanupPlain, ZV_NULL, int(sizeof(Plain)));
    } // namespace

    ZV_CLASS_RECORD(zvVdbNode, Node, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_nodeMembers, ZV_NULL);
    ZV_CLASS_RECORD(zvVdbPlain, Plain, ZV_NULL, 0, 0, ZV_NULL, s_plainMembers, ZV_NULL);
    ZV_CLASS_RECORD(zvVdbHolder, Holder, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_holderMembers, ZV_NULL);

    void Registered::SetUp()
    {
        zvModuleRegistration::registerModule();
        zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
        zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
        zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
        zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
        // addType goes through getInstance(), so it must come after the replacement above;
        // earlier, the types would land in the registry being replaced.
        zvBuiltinTypeRegistry::getInstance().addType(&s_nodeInfo, &zvVdbNodeClass);
        zvBuiltinTypeRegistry::getInstance().addType(&s_plainInfo, &zvVdbPlainClass);
        zvBuiltinTypeRegistry::getInstance().addType(&s_holderInfo, &zvVdbHolderClass);
    }

    void Registered::TearDown()
    {
        // Null leaves no instance behind, so a test that needs these registries has to install its
        // own.
        zvBuiltinTypeRegistry::replaceInstance(ZV_NULL);
        zvDefaultClassNameRegistry::replaceInstance(ZV_NULL);
        zvTypeInfoRegistry::replaceInstance(ZV_NULL);
        zvVtableClassRegistry::replaceInstance(ZV_NULL);
    }
} // namespace zvVdbObjects
