/*
 * Describes the solid, its node and its node storage to the reflection system: constant tables of
 * fields and enum values, class records built on them, and type infos that name the functions for
 * finishing and cleaning up an object in place. The records refer to one another, the solid to the
 * storage and the storage to the node. Finishing a storage or a solid goes through its own
 * finishLoaded, while a node needs no such step.
 */
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolidReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntityReflection.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdPlanarSolid::NodeStorage NodeStorage;

    // The links between nodes are recorded as 32-bit ids, not as pointers, so reflection sees them
    // as plain numbers.
    constexpr zvClassMember s_nodeMembers[] = {
        ZV_MEMBER(Node, m_parent, UINT32, VOID),       ZV_MEMBER(Node, m_left, UINT32, VOID),
        ZV_MEMBER(Node, m_right, UINT32, VOID),        ZV_MEMBER(Node, m_nextFreeNodeId, UINT32, VOID),
        ZV_MEMBER(Node, m_planeId, UINT32, VOID),      ZV_MEMBER(Node, m_data, UINT32, VOID),
        ZV_MEMBER(Node, m_typeAndFlags, UINT32, VOID),
    };

    // The node record is defined further down; its address can be taken here because the header
    // declares it extern.
    constexpr zvClassMember s_storageMembers[] = {
        ZV_MEMBER(NodeStorage, m_storage, ARRAY, STRUCT, &zvcdPlanarSolidNodeClass),
        ZV_MEMBER(NodeStorage, m_firstFreeNodeId, UINT32, VOID),
    };

    constexpr zvClassEnum::Item s_nodeTypeItems[] = {
        ZV_ENUM_ITEM(Solid, NODE_TYPE_INTERNAL), ZV_ENUM_ITEM(Solid, NODE_TYPE_IN),
        ZV_ENUM_ITEM(Solid, NODE_TYPE_OUT),      ZV_ENUM_ITEM(Solid, NODE_TYPE_UNKNOWN),
        ZV_ENUM_ITEM(Solid, NODE_TYPE_INVALID),  ZV_ENUM_ITEM(Solid, NODE_TYPE_FREE),
    };

    constexpr zvClassEnum s_solidEnums[] = {ZV_ENUM("NodeTypes", s_nodeTypeItems)};

    // Storage and planes are pointers to separate objects, while the root id picks this solid's
    // tree within the storage.
    constexpr zvClassMember s_solidMembers[] = {
        ZV_MEMBER(Solid, m_nodes, POINTER, STRUCT, &zvcdPlanarSolidNodeStorageClass),
        ZV_MEMBER(Solid, m_planes, POINTER, STRUCT, &zvcdPlanarGeometryPlanesCollectionClass),
        ZV_MEMBER(Solid, m_rootNodeId, UINT32, VOID),
    };

    // Wraps the member call in a free function, the form handed to zvFinishObject below.
    void finishStorage(NodeStorage& s, int flag)
    {
        s.finishLoaded(flag);
    }
    void finishSolid(Solid& s, int flag)
    {
        s.finishLoaded(flag);
    }
} // namespace

// The third argument is the parent's record: the storage has the referenced object, the node has
// none and the solid has the planar entity. Only the solid passes an enum table.
ZV_CLASS_RECORD(zvcdPlanarSolidNodeStorage, NodeStorage, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_storageMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvcdPlanarSolidNode, Node, ZV_NULL, 0, 0, ZV_NULL, s_nodeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvcdPlanarSolid, Solid, &zvcdPlanarEntityClass, 0, 0, s_solidEnums, s_solidMembers, ZV_NULL);

const zvClass* zvcdPlanarSolidNodeStorage_staticClass()
{
    return &zvcdPlanarSolidNodeStorageClass;
}
const zvClass* zvcdPlanarSolidNode_staticClass()
{
    return &zvcdPlanarSolidNodeClass;
}
const zvClass* zvcdPlanarSolid_staticClass()
{
    return &zvcdPlanarSolidClass;
}

void zvcdPlanarSolidNodeStorage_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<NodeStorage>(object, finishFlag, finishStorage);
}
void zvcdPlanarSolidNodeStorage_cleanup(void* object)
{
    zvCleanupInPlace<NodeStorage>(object);
}
const void* zvcdPlanarSolidNodeStorage_getVtable()
{
    // Looked up on the first call and kept; C++ runs the initializer of a local static once, even
    // when several threads arrive together.
    static const void* const s_vtable = zvVtableOf<NodeStorage>();
    return s_vtable;
}

// A node is seven words with nothing to restore or free.
void zvcdPlanarSolidNode_finishCtor(void*, int) {}
void zvcdPlanarSolidNode_cleanup(void*) {}

void zvcdPlanarSolid_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Solid>(object, finishFlag, finishSolid);
}
void zvcdPlanarSolid_cleanup(void* object)
{
    zvCleanupInPlace<Solid>(object);
}
const void* zvcdPlanarSolid_getVtable()
{
    static const void* const s_vtable = zvVtableOf<Solid>();
    return s_vtable;
}

// Objects of the storage are counted under its nested name.
ZV_TYPE_INFO_NESTED(zvcdPlanarSolidNodeStorage, "!zvcdPlanarSolid::NodeStorage", NodeStorage,
                    zvcdPlanarSolidNodeStorage_finishCtor, zvcdPlanarSolidNodeStorage_cleanup);
ZV_TYPE_INFO_SCOPED(zvcdPlanarSolidNode, "!zvcdPlanarSolid::Node", Node, zvcdPlanarSolidNode_finishCtor,
                    zvcdPlanarSolidNode_cleanup);
ZV_TYPE_INFO(zvcdPlanarSolid, Solid, zvcdPlanarSolid_finishCtor, zvcdPlanarSolid_cleanup);
