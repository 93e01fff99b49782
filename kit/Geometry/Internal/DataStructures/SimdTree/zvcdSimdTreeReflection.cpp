#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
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

    constexpr zvClassEnum::Item s_boundItems[] = {{zvcdFourAabb::X_MIN, "X_MIN"}, {zvcdFourAabb::X_MAX, "X_MAX"},
                                                  {zvcdFourAabb::Y_MIN, "Y_MIN"}, {zvcdFourAabb::Y_MAX, "Y_MAX"},
                                                  {zvcdFourAabb::Z_MIN, "Z_MIN"}, {zvcdFourAabb::Z_MAX, "Z_MAX"}};
    constexpr zvClassEnum s_fourAabbEnums[] = {{"BoundIndex", s_boundItems, 6, ZV_NULL, 0}};
    constexpr zvClassMember s_fourAabbMembers[] = {
        ZV_REFLECT_MEMBER("lx", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvcdFourAabb, lx)),
        ZV_REFLECT_MEMBER("hx", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvcdFourAabb, hx)),
        ZV_REFLECT_MEMBER("ly", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvcdFourAabb, ly)),
        ZV_REFLECT_MEMBER("hy", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvcdFourAabb, hy)),
        ZV_REFLECT_MEMBER("lz", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvcdFourAabb, lz)),
        ZV_REFLECT_MEMBER("hz", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvcdFourAabb, hz)),
    };

    constexpr zvClassEnum::Item s_nodeFlagItems[] = {{SimdNode::HAS_INTERNALS, "HAS_INTERNALS"},
                                                     {SimdNode::HAS_LEAVES, "HAS_LEAVES"},
                                                     {SimdNode::HAS_NULLS, "HAS_NULLS"}};
    constexpr zvClassEnum s_nodeEnums[] = {{"Flags", s_nodeFlagItems, 3, ZV_NULL, 0}};
    constexpr zvClassMember s_nodeMembers[] = {
        ZV_REFLECT_MEMBER("data", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 4, 0, ZV_REFLECT_OFFSET(SimdNode, data)),
    };

    constexpr zvClassMember s_treeMembers[] = {
        ZV_REFLECT_MEMBER("nodes", &zvcdSimdTreeNodeClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvcdSimdTree, m_nodes)),
    };
} // namespace

constinit const zvClass zvcdSimdTreeNodeClass =
    zvcdTreeRecords::enumRecord("zvcdSimdTreeNode", &zvcdFourAabbClass, sizeof(SimdNode), s_nodeEnums, s_nodeMembers);
constinit const zvClass zvcdSimdTreeClass =
    zvcdTreeRecords::memberRecord("zvcdSimdTree", &zvBaseObjectClass, sizeof(zvcdSimdTree), s_treeMembers, 1);
constinit const zvClass zvcdFourAabbClass =
    zvcdTreeRecords::enumRecord("zvcdFourAabb", ZV_NULL, sizeof(zvcdFourAabb), s_fourAabbEnums, s_fourAabbMembers);

constinit const zvTypeInfo zvcdSimdTreeNodeTypeInfo("zvcdSimdTreeNode", "!zvcdSimdTree::Node",
                                                    zvcdSimdTreeNode_finishCtor, zvcdSimdTreeNode_cleanup, ZV_NULL,
                                                    sizeof(SimdNode));
constinit zvTypeInfo zvcdSimdTreeTypeInfo("zvcdSimdTree", "!zvcdSimdTree", zvcdSimdTree_finishCtor,
                                          zvcdSimdTree_cleanup, ZV_NULL, sizeof(zvcdSimdTree));
constinit const zvTypeInfo zvcdFourAabbTypeInfo("zvcdFourAabb", "!zvcdFourAabb", zvcdFourAabb_finishCtor,
                                                zvcdFourAabb_cleanup, ZV_NULL, sizeof(zvcdFourAabb));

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

ZV_DEFINE_TREE_VIRTUAL_HOOKS(zvcdSimdTree, zvcdSimdTree)

static_assert(sizeof(zvcdFourAabb) == 96 && sizeof(SimdNode) == 112, "stored box and node sizes");
