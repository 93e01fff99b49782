// Class records of the streaming collection and its slots, and of the two
// mediator interfaces that the slots name.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiStreamingCollection Collection;
    typedef zvaiStreamingCollection::InstanceInfo Info;
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // Mediators are built for the loaded sections (their trees have no records), so a slot stores
    // none. The section tree is not stored either: a loaded tree takes ownership of a storage that
    // the file frees itself. A loaded collection has neither, and no slot names a leaf.
    constexpr zvClassMember s_infoMembers[] = {
        ZV_MEMBER(Info, m_instancePtr, POINTER, STRUCT, &zvaiNavMeshInstanceClass),
        ZV_MEMBER(Info, m_volumeInstancePtr, POINTER, STRUCT, &zvaiNavVolumeInstanceClass),
        ZV_MEMBER(Info, m_clusterGraphInstance, POINTER, STRUCT, &zvaiDirectedGraphInstanceClass),
        ZV_MEMBER(Info, m_mediator, POINTER, STRUCT, &zvaiNavMeshQueryMediatorClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Info, m_volumeMediator, POINTER, STRUCT, &zvaiNavVolumeMediatorClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Info, m_treeNode, UINT32, VOID),
    };
    constexpr zvClassMember s_collectionMembers[] = {
        ZV_MEMBER(Collection, m_isTemporary, BOOL, VOID),
        ZV_MEMBER(Collection, m_tree, POINTER, STRUCT, &zvcdDynamicAabbTreeClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Collection, m_instances, ARRAY, STRUCT, &zvaiStreamingCollectionInstanceInfoClass),
    };
} // namespace

ZV_CLASS_RECORD(zvaiNavVolumeMediator, zvaiNavVolumeMediator, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshQueryMediator, zvaiNavMeshQueryMediator, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiStreamingCollection, Collection, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_collectionMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiStreamingCollectionInstanceInfo, Info, ZV_NULL, 4, 0, ZV_NULL, s_infoMembers, ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiStreamingCollectionInstanceInfo, "!zvaiStreamingCollection::InstanceInfo", Info, ZV_NULL,
                    zvCleanupInPlace<Info>);

/// Its virtual table is filled by the start-up registration of the library's table.
constinit zvTypeInfo zvaiStreamingCollectionTypeInfo("zvaiStreamingCollection", "!zvaiStreamingCollection",
                                                     zvaiStreamingCollection_finishCtor,
                                                     zvaiStreamingCollection_cleanup, ZV_NULL,
                                                     int(sizeof(zvaiStreamingCollection)));

const zvClass* zvaiStreamingCollection::getReflectedClass() const
{
    return &zvaiStreamingCollectionClass;
}

void zvaiStreamingCollection_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiStreamingCollection>(object, finishFlag);
    if (object != ZV_NULL && finishFlag != 0)
    {
        zvaiStreamingCollection* collection = static_cast<zvaiStreamingCollection*>(object);
        collection->m_tree = ZV_NULL;
        for (int i = 0; i < collection->m_instances.getSize(); ++i)
        {
            zvaiStreamingCollection::InstanceInfo& info = collection->m_instances[i];
            info.m_mediator = ZV_NULL;
            info.m_volumeMediator = ZV_NULL;
            info.m_treeNode = zvaiStreamingCollection::INVALID_TREE_HANDLE;
        }
    }
}

void zvaiStreamingCollection_cleanup(void* object)
{
    zvCleanupInPlace<zvaiStreamingCollection>(object);
}

const void* zvaiStreamingCollection_getVtable()
{
    return zvVtableOf<zvaiStreamingCollection>();
}
