// Class records of the streaming collection and its slots, and of the two
// mediator interfaces that the slots name.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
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
    // none. The section tree is stored with the slots' leaf handles.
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
        ZV_MEMBER(Collection, m_tree, POINTER, STRUCT, &zvcdDynamicAabbTreeClass),
        ZV_MEMBER(Collection, m_instances, ARRAY, STRUCT, &zvaiStreamingCollectionInstanceInfoClass),
    };

    /// Whether the slot's stored handle names a leaf of the tree that carries the slot index.
    bool isOwnLeaf(const zvcdDynamicTree::DefaultTree48Storage& tree, zvUint32 handle, int slot)
    {
        return tree.isValidIndex(handle) && tree.isLeaf(handle) && tree.getLeafData(handle) == zvUint32(slot);
    }

    /// Keeps the stored leaf handles only when every slot's handle is its own
    /// leaf and every leaf is some slot's; otherwise reports and leaves the
    /// sections without leaves, since a query would name slots that are not there.
    __attribute__((no_sanitize("vptr"))) void checkLoadedLeaves(zvaiStreamingCollection& collection)
    {
        zvcdDynamicTree::DefaultTree48Storage* tree =
            collection.m_tree != ZV_NULL ? collection.m_tree->m_treePtr : ZV_NULL;
        // The tree may be finished after the collection (still bytes without a virtual table): only its
        // stored storage is read, and that storage's links are checked before any is followed.
        const bool sound = tree != ZV_NULL && tree->checkLoadedNodes();
        int numLeaves = 0;
        bool ok = true;
        for (int i = 0; i < collection.m_instances.getSize() && ok; ++i)
        {
            const zvUint32 handle = collection.m_instances[i].m_treeNode;
            if (handle != zvaiStreamingCollection::INVALID_TREE_HANDLE)
            {
                ok = sound && isOwnLeaf(*tree, handle, i);
                ++numLeaves;
            }
        }
        ok = ok && (tree == ZV_NULL || tree->getNumLeaves() == numLeaves);
        if (ok)
        {
            return;
        }
        ZV_WARN(0x2C5D9A41, "Loaded streaming collection's section tree does not match its slots; the tree is emptied");
        if (tree != ZV_NULL)
        {
            tree->clear();
        }
        for (int i = 0; i < collection.m_instances.getSize(); ++i)
        {
            collection.m_instances[i].m_treeNode = zvaiStreamingCollection::INVALID_TREE_HANDLE;
        }
    }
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
ZV_TYPE_INFO(zvaiStreamingCollection, zvaiStreamingCollection, zvaiStreamingCollection_finishCtor,
             zvaiStreamingCollection_cleanup);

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
        for (int i = 0; i < collection->m_instances.getSize(); ++i)
        {
            zvaiStreamingCollection::InstanceInfo& info = collection->m_instances[i];
            info.m_mediator = ZV_NULL;
            info.m_volumeMediator = ZV_NULL;
        }
        checkLoadedLeaves(*collection);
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
