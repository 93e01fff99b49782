/*
 * Describes the four-child tree, its node and the node's box base to the reflection system, so
 * that stored bytes can be read member by member and finished as objects in place. Enum and member
 * tables go into class records, which link by address: tree to node through the array's element
 * class, node to box through the parent class. The type infos then pair each type with its finish
 * and cleanup hooks.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTree.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

// The tree has a virtual table; its offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

typedef zvcdSimdTree::Node SimdNode;

namespace
{
    typedef zvClassMember M;

    constexpr zvClassEnum::Item s_boundItems[] = {ZV_ENUM_ITEM(zvcdFourAabb, X_MIN), ZV_ENUM_ITEM(zvcdFourAabb, X_MAX),
                                                  ZV_ENUM_ITEM(zvcdFourAabb, Y_MIN), ZV_ENUM_ITEM(zvcdFourAabb, Y_MAX),
                                                  ZV_ENUM_ITEM(zvcdFourAabb, Z_MIN), ZV_ENUM_ITEM(zvcdFourAabb, Z_MAX)};
    constexpr zvClassEnum s_fourAabbEnums[] = {ZV_ENUM("BoundIndex", s_boundItems)};
    // Same order as the BoundIndex items; each vector holds one bound of all four children, so the
    // lane picks the child.
    constexpr zvClassMember s_fourAabbMembers[] = {
        ZV_MEMBER(zvcdFourAabb, lx, VECTOR4, VOID), ZV_MEMBER(zvcdFourAabb, hx, VECTOR4, VOID),
        ZV_MEMBER(zvcdFourAabb, ly, VECTOR4, VOID), ZV_MEMBER(zvcdFourAabb, hy, VECTOR4, VOID),
        ZV_MEMBER(zvcdFourAabb, lz, VECTOR4, VOID), ZV_MEMBER(zvcdFourAabb, hz, VECTOR4, VOID),
    };

    // Separate bits that combine, e.g. leaves plus empty lanes give 2 | 4 = 6; no node member
    // stores them.
    constexpr zvClassEnum::Item s_nodeFlagItems[] = {
        ZV_ENUM_ITEM(SimdNode, HAS_INTERNALS), ZV_ENUM_ITEM(SimdNode, HAS_LEAVES), ZV_ENUM_ITEM(SimdNode, HAS_NULLS)};
    constexpr zvClassEnum s_nodeEnums[] = {ZV_ENUM("Flags", s_nodeFlagItems)};
    // Only the child words are listed, since the bounds come with the parent record; those fill
    // bytes 0 to 95, so data starts at 96.
    constexpr zvClassMember s_nodeMembers[] = {
        ZV_MEMBER(SimdNode, data, UINT32, VOID),
    };

    constexpr zvClassMember s_treeMembers[] = {
        ZV_MEMBER(zvcdSimdTree, m_nodes, ARRAY, STRUCT, &zvcdSimdTreeNodeClass),
    };
} // namespace

ZV_CONST_CLASS_RECORD(zvcdSimdTreeNode, SimdNode, &zvcdFourAabbClass, 0, 0, s_nodeEnums, s_nodeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdSimdTree, zvcdSimdTree, &zvBaseObjectClass, 1, 0, ZV_NULL, s_treeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdFourAabb, zvcdFourAabb, ZV_NULL, 0, 0, s_fourAabbEnums, s_fourAabbMembers, ZV_NULL);

ZV_TYPE_INFO_SCOPED(zvcdSimdTreeNode, "!zvcdSimdTree::Node", SimdNode, zvcdSimdTreeNode_finishCtor,
                    zvcdSimdTreeNode_cleanup);
ZV_TYPE_INFO(zvcdSimdTree, zvcdSimdTree, zvcdSimdTree_finishCtor, zvcdSimdTree_cleanup);
ZV_TYPE_INFO_CONSTANT(zvcdFourAabb, zvcdFourAabb, zvcdFourAabb_finishCtor, zvcdFourAabb_cleanup);

const zvClass* zvcdSimdTreeNode_staticClass()
{
    return &zvcdSimdTreeNodeClass;
}
const zvClass* zvcdSimdTree_staticClass()
{
    return &zvcdSimdTreeClass;
}
const zvClass* zvcdFourAabb_staticClass()
{
    return &zvcdFourAabbClass;
}

// Boxes and words: nothing to restore or free.
void zvcdSimdTreeNode_finishCtor(void*, int) {}
void zvcdSimdTreeNode_cleanup(void*) {}
void zvcdFourAabb_finishCtor(void*, int) {}
void zvcdFourAabb_cleanup(void*) {}

// Unlike the two plain types, the tree has a virtual table pointer that loaded bytes cannot
// supply; its zvFinishFlag constructor sets it and keeps m_nodes as loaded.
ZV_DEFINE_TREE_VIRTUAL_HOOKS(zvcdSimdTree, zvcdSimdTree)

static_assert(sizeof(zvcdFourAabb) == 96 && sizeof(SimdNode) == 112, "stored box and node sizes");
