/*
 * Keeps the loaded nav meshes, nav volumes and cluster graphs in numbered slots, holding a
 * reference to each. The slot number is written into an object as its runtime id and is also the
 * section part of packed keys, so a slot is emptied on removal but not taken out of the array, and
 * the other numbers stay put. Meshes and volumes with valid bounds also get a leaf in a
 * bounding-box tree, whose payload is the slot number. Graphs and volumes are announced to
 * zvaiStreamingManager once they sit in their slot and withdrawn before they leave it. A mesh may
 * share its slot with the graph of the same section UID, and must then be removed before that
 * graph. validateCollection checks these rules and the links between sections.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingManager.h>

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

namespace
{
    // Puts an object into a slot and moves the reference counts along; null empties the slot. The
    // new reference is taken before the old one is dropped: if both are the same object with a
    // count of 1, it goes to 2 and back to 1, where the other order would destroy it in between.
    template <typename T> void replaceReference(T*& slot, T* object)
    {
        if (object)
        {
            object->addReference();
        }
        if (slot)
        {
            slot->removeReference();
        }
        slot = object;
    }

    // Empties a slot. With release false the pointer is forgotten and the count left alone, which
    // is how a temporary collection lets go of its objects.
    template <typename T> void releaseReference(T*& slot, bool release)
    {
        if (slot && release)
        {
            slot->removeReference();
        }
        slot = ZV_NULL;
    }
} // namespace

// Starts without a tree; insertLeaf makes one when the first section with valid bounds arrives.
zvaiStreamingCollection::zvaiStreamingCollection() : m_isTemporary(false), m_tree(ZV_NULL) {}

zvaiStreamingCollection::~zvaiStreamingCollection()
{
    // A tree of the same loaded block is not counted and may already be cleaned up with it, so it is
    // neither cleared nor released; an own tree goes with its last reference.
    zvcdDynamicAabbTree* tree = m_tree;
    // Must come before clear(), which empties whatever tree m_tree still names. The local copy
    // keeps the pointer for the check at the end.
    m_tree = ZV_NULL;
    clear();
    m_instances.clearAndDeallocate();
    if (tree && zvReferencedObject::isCounted(tree))
    {
        tree->removeReference();
    }
}

// Drops every section at once and leaves no slots, so numbering starts again at 0. Unlike the
// remove methods it neither resets the objects' runtime ids nor calls the streaming manager.
void zvaiStreamingCollection::clear()
{
    const bool release = !m_isTemporary;
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        InstanceInfo& info = m_instances[i];
        releaseReference(info.m_instancePtr, release);
        releaseReference(info.m_volumeInstancePtr, release);
        releaseReference(info.m_clusterGraphInstance, release);
        releaseReference(info.m_mediator, release);
        releaseReference(info.m_volumeMediator, release);
        // The handles are only forgotten here; the leaves themselves go together when the whole
        // tree is emptied below.
        info.m_treeNode = INVALID_TREE_HANDLE;
    }
    m_instances.clear();
    if (m_tree)
    {
        m_tree->clear();
    }
}

// Replaces the tree with an empty one. Leaves are not carried over and the handles in the slots
// are not reset, so a caller that swaps a tree already in use has to insert its sections again.
// insertLeaf calls this only while there is no tree.
void zvaiStreamingCollection::setTree()
{
    zvcdDynamicAabbTree* tree = zvNewOrNull<zvcdDynamicAabbTree>();
    // The object can exist while its inner tree was refused memory, so both are tested, and the
    // half-made object is released.
    if (tree == ZV_NULL || tree->m_treePtr == ZV_NULL)
    {
        // The old tree, or none, stays: sections then go without leaves, as those without sound bounds do.
        ZV_WARN(0x6D361105, "Section tree not created: its memory was refused.");
        if (tree != ZV_NULL)
        {
            tree->removeReference();
        }
        return;
    }
    // The old tree is given up only now that the new one is known to be complete.
    if (m_tree)
    {
        m_tree->removeReference();
    }
    m_tree = tree;
}

// Discards everything held and makes the given objects the one section, in slot 0. Any argument
// may be null. If the slot cannot be allocated, the collection is left empty and the arguments are
// untouched.
void zvaiStreamingCollection::initSingleInstance(zvaiNavMeshInstance* instance, zvaiDirectedGraphInstance* graph,
                                                 zvaiNavMeshQueryMediator* mediator)
{
    if (!resetToOneSlot())
    {
        return;
    }
    InstanceInfo& info = m_instances[0];
    if (instance)
    {
        instance->setRuntimeId(0);
    }
    if (graph)
    {
        graph->setRuntimeId(0);
    }
    replaceReference(info.m_instancePtr, instance);
    replaceReference(info.m_clusterGraphInstance, graph);
    replaceReference(info.m_mediator, mediator);
    if (instance)
    {
        insertLeafOf(0, *instance);
    }
}

// The volume counterpart of initSingleInstance. It does without the loadVolume call that addVolume
// makes.
void zvaiStreamingCollection::initSingleVolume(zvaiNavVolumeInstance* volume, zvaiNavVolumeMediator* volumeMediator)
{
    if (!resetToOneSlot())
    {
        return;
    }
    InstanceInfo& info = m_instances[0];
    replaceReference(info.m_volumeInstancePtr, volume);
    replaceReference(info.m_volumeMediator, volumeMediator);
    if (volume)
    {
        insertLeafOf(0, *volume);
    }
}

// Returns the lowest empty slot, or the array size when there is none, which tells the caller to
// append first, or -1 when the collection is full. With slots 0 and 2 in use it returns 1; with 0,
// 1 and 2 in use it returns 3, and appendSlot must then succeed before the slot is touched.
int zvaiStreamingCollection::findFreeSlot() const
{
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        if (m_instances[i].isEmpty())
        {
            return i;
        }
    }
    // Slots run up to MAX_NUM_SECTIONS - 1, so this keeps every one of them below the two numbers
    // the path search uses for its start and goal nodes.
    static_assert(MAX_NUM_SECTIONS <= int(ZVAI_GOAL_SECTION) && MAX_NUM_SECTIONS <= int(ZVAI_START_SECTION),
                  "The search's own section numbers lie above the collection's slots");
    // Tested after the scan, so a collection at its full size still accepts a section as long as
    // one of its slots is empty.
    if (m_instances.getSize() >= MAX_NUM_SECTIONS)
    {
        ZV_WARN(0x53BAB69B, "The collection holds " << MAX_NUM_SECTIONS
                                                    << " sections, as many as a path search can tell from its own "
                                                       "nodes: the section is not loaded.");
        return -1;
    }
    return m_instances.getSize();
}

// Leaves exactly one empty slot, or returns false when its memory was refused. A temporary
// collection must not come here: the init methods that follow take references, which clear() on a
// temporary collection does not give back.
bool zvaiStreamingCollection::resetToOneSlot()
{
    ZV_ASSERT(0x1C2CC153, !m_isTemporary, "!m_isTemporary");
    clear();
    return appendSlot() >= 0;
}

// Adds an empty slot at the end and returns its number, or -1 with the array's contents unchanged.
// Growing may move the array, so a reference to an InstanceInfo taken earlier is no longer usable;
// the callers take theirs after this call.
int zvaiStreamingCollection::appendSlot()
{
    const int slot = m_instances.getSize();
    // The room is secured first because pushBackUnchecked does not test for it.
    if (m_instances.reserve(slot + 1).isFailure())
    {
        ZV_WARN(0x4967E6A6, "Out of memory growing the streaming collection's slots: the section is not loaded.");
        return -1;
    }
    m_instances.pushBackUnchecked(InstanceInfo());
    return slot;
}

// Gives a slot its leaf, with the slot number as payload so that a hit in the tree leads back to
// the section. The old handle is overwritten without removing its leaf, so the slot must not have
// one when this is called. Every failure leaves the slot loaded but without a leaf.
void zvaiStreamingCollection::insertLeaf(int slot, const zvAabb& aabb)
{
    InstanceInfo& info = m_instances[slot];
    info.m_treeNode = INVALID_TREE_HANDLE;
    // A section without sound bounds gets no leaf: a query could never reach it correctly anyway.
    ZV_ASSERT(0x6D361104, aabb.isValid(), "instanceAabb.isValid()");
    if (!aabb.isValid())
    {
        return;
    }
    if (m_tree == ZV_NULL)
    {
        setTree();
        // setTree reports a failure by leaving m_tree null, so it is tested again.
        if (m_tree == ZV_NULL)
        {
            return;
        }
    }
    const zvUint32 leaf = m_tree->insert(aabb, zvUint32(slot));
    // The tree reports a refused insertion as 0, which differs from the slot's own mark for having
    // no leaf; the slot keeps INVALID_TREE_HANDLE in that case.
    if (leaf != 0)
    {
        info.m_treeNode = leaf;
    }
    else
    {
        ZV_WARN(0x64A91C51, "Out of memory inserting a section's leaf into the section tree: the section goes "
                            "without one, as one without sound bounds does.");
    }
}

// Does nothing to the tree when the slot has no leaf, so it may be called for any loaded section
// and more than once.
void zvaiStreamingCollection::removeLeaf(int slot)
{
    InstanceInfo& info = m_instances[slot];
    if (info.m_treeNode != INVALID_TREE_HANDLE && m_tree)
    {
        m_tree->remove(info.m_treeNode);
    }
    info.m_treeNode = INVALID_TREE_HANDLE;
}

// Loads a nav mesh, with its mediator and optionally its cluster graph. Null, an instance already
// held, a UID already used by another mesh, a full collection and refused memory all fail before
// the instance or any slot is changed.
zvResult zvaiStreamingCollection::addInstance(zvaiNavMeshInstance* instance, zvaiNavMeshQueryMediator* mediator,
                                              zvaiDirectedGraphInstance* clusterGraph)
{
    if (instance == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        const zvaiNavMeshInstance* loaded = m_instances[i].m_instancePtr;
        if (loaded == instance)
        {
            ZV_ASSERT(0x53BAB694, false, "Instance is already loaded!");
            return ZV_FAILURE;
        }
        if (loaded && loaded->getSectionUid() == instance->getSectionUid())
        {
            ZV_ASSERT(0x53BAB695, false, "Another instance with that UID is already loaded!");
            return ZV_FAILURE;
        }
    }

    // A graph of the same section may already be here, loaded ahead by addGraph or left behind by
    // removeInstance. The mesh then joins that slot so that both have the same runtime id: if the
    // graph with UID 7 is in slot 2, the mesh with UID 7 goes to slot 2 even when slot 0 is empty.
    int slot = -1;
    for (int i = 0; i < m_instances.getSize() && slot < 0; ++i)
    {
        const zvaiDirectedGraphInstance* graph = m_instances[i].m_clusterGraphInstance;
        if (graph && m_instances[i].m_instancePtr == ZV_NULL && graph->getSectionUid() == instance->getSectionUid())
        {
            slot = i;
        }
    }
    if (slot < 0)
    {
        slot = findFreeSlot();
        if (slot < 0)
        {
            return ZV_FAILURE;
        }
        // A number equal to the size is one past the end, so the slot has to be created before it
        // is used.
        if (slot == m_instances.getSize() && appendSlot() < 0)
        {
            return ZV_FAILURE;
        }
    }

    InstanceInfo& info = m_instances[slot];
    instance->setRuntimeId(slot);
    replaceReference(info.m_instancePtr, instance);
    replaceReference(info.m_mediator, mediator);

    if (clusterGraph)
    {
        const zvaiDirectedGraphInstance* oldGraph = info.m_clusterGraphInstance;
        ZV_ASSERT(0x27A4CD44, !oldGraph || (oldGraph == clusterGraph),
                  "!oldGraphInstance || (oldGraphInstance == clusterGraphInstance)");
        // A graph already in the slot was announced when it was loaded and is kept as it is; only
        // a newly attached one goes to the manager.
        if (oldGraph == ZV_NULL)
        {
            // The id and the slot are set before loadGraph, so the graph can already be found in
            // the collection during that call.
            clusterGraph->setRuntimeId(slot);
            replaceReference(info.m_clusterGraphInstance, clusterGraph);
            zvaiStreamingManager::loadGraph(clusterGraph, this);
        }
    }

    insertLeafOf(slot, *instance);
    return ZV_SUCCESS;
}

// Unloads a nav mesh. Without a clusterGraph argument the graph stays in the slot, where a mesh
// with the same UID finds it again in addInstance.
void zvaiStreamingCollection::removeInstance(zvaiNavMeshInstance* instance, zvaiDirectedGraphInstance* clusterGraph)
{
    const int slot = instance ? instance->getRuntimeId() : -1;
    // A runtime id that names another object's slot would release what this collection does not hold for it.
    const bool held = slot >= 0 && slot < m_instances.getSize() && m_instances[slot].m_instancePtr == instance;
    ZV_ASSERT(0x70CC2A6D, held, "Instance was not added to the collection.");
    if (!held)
    {
        return;
    }
    removeLeaf(slot);
    // Done while the collection still holds its reference, because removeInstanceAt may drop the
    // last one and destroy the instance.
    instance->setRuntimeId(ZVAI_INVALID_RUNTIME_INDEX);
    removeInstanceAt(slot);
    // The graph comes after the mesh, since removeGraph refuses as long as the slot still holds a
    // mesh.
    if (clusterGraph)
    {
        removeGraph(clusterGraph);
    }
}

// Loads a cluster graph ahead of its mesh, in an empty slot. UIDs are compared with those of other
// graphs, and no leaf is made, because the tree holds only meshes and volumes.
zvResult zvaiStreamingCollection::addGraph(zvaiDirectedGraphInstance* graph)
{
    if (graph == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        const zvaiDirectedGraphInstance* loaded = m_instances[i].m_clusterGraphInstance;
        if (loaded == graph)
        {
            ZV_ASSERT(0x53BAB696, false, "Instance is already loaded!");
            return ZV_FAILURE;
        }
        if (loaded && loaded->getSectionUid() == graph->getSectionUid())
        {
            ZV_ASSERT(0x53BAB697, false, "Another instance with that UID is already loaded!");
            return ZV_FAILURE;
        }
    }
    int slot = findFreeSlot();
    if (slot < 0 || (slot == m_instances.getSize() && appendSlot() < 0))
    {
        return ZV_FAILURE;
    }
    InstanceInfo& info = m_instances[slot];
    ZV_ASSERT(0x7736BC7B, info.m_instancePtr == ZV_NULL, "Cannot add a mesh graph into an existing mesh instance.");
    graph->setRuntimeId(slot);
    replaceReference(info.m_clusterGraphInstance, graph);
    zvaiStreamingManager::loadGraph(graph, this);
    return ZV_SUCCESS;
}

// Unloads a cluster graph whose slot no longer holds a mesh. The runtime id is trusted only when
// the slot it names really holds this graph; otherwise the call changes nothing.
void zvaiStreamingCollection::removeGraph(zvaiDirectedGraphInstance* graph)
{
    const int slot = graph ? graph->getRuntimeId() : -1;
    const bool held = slot >= 0 && slot < m_instances.getSize() && m_instances[slot].m_clusterGraphInstance == graph;
    ZV_ASSERT(0x70CC2A6D, held, "You must remove the instance before unload the cluster graph.");
    if (!held)
    {
        return;
    }
    if (m_instances[slot].m_instancePtr)
    {
        // The slot's nav mesh still names this graph: dropping it would leave the instance pointing at nothing.
        ZV_ASSERT(0x7722CE1A, false, "Cannot remove a mesh graph from an existing mesh instance.");
        return;
    }
    // The manager is called while the graph still has its id and its slot; after the two lines
    // that follow it could no longer be found through the collection, and may be gone.
    zvaiStreamingManager::unloadGraph(graph, this);
    graph->setRuntimeId(ZVAI_INVALID_RUNTIME_INDEX);
    removeMeshGraphAt(slot);
}

// Loads a nav volume into an empty slot of its own. The UID is compared with those of other
// volumes only, so a mesh with the same UID does not stand in the way.
zvResult zvaiStreamingCollection::addVolume(zvaiNavVolumeInstance* volume, zvaiNavVolumeMediator* volumeMediator)
{
    if (volume == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        const zvaiNavVolumeInstance* loaded = m_instances[i].m_volumeInstancePtr;
        if (loaded == volume)
        {
            ZV_ASSERT(0x53BAB698, false, "Instance is already loaded!");
            return ZV_FAILURE;
        }
        if (loaded && loaded->getSectionUid() == volume->getSectionUid())
        {
            ZV_ASSERT(0x53BAB69A, false, "Another instance with that UID is already loaded!");
            return ZV_FAILURE;
        }
    }
    const int slot = findFreeSlot();
    if (slot < 0 || (slot == m_instances.getSize() && appendSlot() < 0))
    {
        return ZV_FAILURE;
    }
    InstanceInfo& info = m_instances[slot];
    volume->setRuntimeId(slot);
    replaceReference(info.m_volumeInstancePtr, volume);
    replaceReference(info.m_volumeMediator, volumeMediator);
    zvaiStreamingManager::loadVolume(volume, this);
    insertLeafOf(slot, *volume);
    return ZV_SUCCESS;
}

// Undoes addVolume in reverse: the leaf goes first, then the manager is told, then the id is
// reset, and the reference is dropped last because it may be the one keeping the volume alive.
void zvaiStreamingCollection::removeVolume(zvaiNavVolumeInstance* volume)
{
    const int slot = volume ? volume->getRuntimeId() : -1;
    const bool held = slot >= 0 && slot < m_instances.getSize() && m_instances[slot].m_volumeInstancePtr == volume;
    ZV_ASSERT(0x70CC2A6D, held, "You must remove the instance before unload the navmesh.");
    if (!held)
    {
        return;
    }
    removeLeaf(slot);
    zvaiStreamingManager::unloadVolume(volume, this);
    volume->setRuntimeId(ZVAI_INVALID_RUNTIME_INDEX);
    removeVolumeAt(slot);
}

// Empties only the volume and its mediator. The leaf, the runtime id and the manager's unloading
// are left to the caller, as removeVolume does them. An index past the end is ignored without an
// assert, a negative one asserts.
void zvaiStreamingCollection::removeVolumeAt(int i)
{
    ZV_ASSERT(0x70DC2B6D, i >= 0, "Invalid index for zvaiStreamingCollection::removeVolumeAt.");
    if (i < 0 || i >= m_instances.getSize())
    {
        return;
    }
    releaseReference(m_instances[i].m_volumeInstancePtr, !m_isTemporary);
    releaseReference(m_instances[i].m_volumeMediator, !m_isTemporary);
}

// Empties the mesh and its mediator but leaves the slot's graph in place; the leaf and the runtime
// id are the caller's business, as in removeInstance.
void zvaiStreamingCollection::removeInstanceAt(int i)
{
    ZV_ASSERT(0x70DC2B6D, i >= 0, "Invalid index for zvaiStreamingCollection::removeInstanceAt.");
    if (i < 0 || i >= m_instances.getSize())
    {
        return;
    }
    releaseReference(m_instances[i].m_instancePtr, !m_isTemporary);
    releaseReference(m_instances[i].m_mediator, !m_isTemporary);
}

// Repeats removeGraph's test for a mesh in the slot, so the rule also holds for a caller that
// comes here directly with an index.
void zvaiStreamingCollection::removeMeshGraphAt(int i)
{
    ZV_ASSERT(0x70DC2B6D, i >= 0, "Invalid index for zvaiStreamingCollection::removeMeshGraphAt.");
    if (i < 0 || i >= m_instances.getSize())
    {
        return;
    }
    if (m_instances[i].m_instancePtr)
    {
        ZV_ASSERT(0x7722CE1A, false, "Cannot remove a mesh graph from an existing mesh instance.");
        return;
    }
    releaseReference(m_instances[i].m_clusterGraphInstance, !m_isTemporary);
}

// Moves whatever the slot holds and brings its leaf in line with the new bounds. The objects take
// the transform first, because the world bounds are computed from it.
void zvaiStreamingCollection::setSectionTransform(int sectionIdx, const zvTransformf& transform)
{
    ZV_ASSERT(0x4152C162, sectionIdx >= 0 && sectionIdx < getNumInstanceInfos(), "sectionIdx < getNumInstanceInfos()");
    if (sectionIdx < 0 || sectionIdx >= getNumInstanceInfos())
    {
        return;
    }
    InstanceInfo& info = m_instances[sectionIdx];
    if (info.m_clusterGraphInstance)
    {
        info.m_clusterGraphInstance->setTransform(transform);
    }
    zvAabb aabb;
    bool moved = false;
    if (info.m_instancePtr)
    {
        info.m_instancePtr->getReferenceFrame().m_transform = transform;
        info.m_instancePtr->getAabbWorld(aabb);
        moved = true;
    }
    if (info.m_volumeInstancePtr)
    {
        // A volume takes only the translation; a rotation in the transform has no effect on it.
        info.m_volumeInstancePtr->m_translation = transform.getTranslation();
        info.m_volumeInstancePtr->getAabbWorld(aabb);
        moved = true;
    }
    // A slot that is empty or holds only a graph has no bounds and so no leaf to refresh.
    if (!moved)
    {
        return;
    }
    // With a leaf and valid bounds, the leaf is moved; with a leaf and invalid bounds, it is taken
    // out. A section that had no leaf gets one as soon as its bounds are valid, so one whose
    // insertion failed earlier is tried again on its next move.
    if (info.m_treeNode != INVALID_TREE_HANDLE && m_tree)
    {
        if (aabb.isValid())
        {
            m_tree->update(info.m_treeNode, aabb);
        }
        else
        {
            removeLeaf(sectionIdx);
        }
    }
    else if (aabb.isValid())
    {
        insertLeaf(sectionIdx, aabb);
    }
}

// The instance must be non-null and loaded here, since its runtime id is used as the slot number
// without checking that the slot holds it.
void zvaiStreamingCollection::setInstanceTransform(const zvaiNavMeshInstance* instance, const zvTransformf& transform)
{
    setSectionTransform(instance->getRuntimeId(), transform);
}

// Wraps the translation in a transform without rotation so that volumes take the same path as
// meshes; the same demands on the argument apply as in setInstanceTransform.
void zvaiStreamingCollection::setVolumeTranslation(const zvaiNavVolumeInstance* volume, const zvVector4f& translation)
{
    zvTransformf transform;
    transform.setIdentity();
    transform.setTranslation(translation);
    setSectionTransform(volume->getRuntimeId(), transform);
}

// Searches the slots in order and returns the first mesh with this UID, or -1. A slot that holds
// only a graph or a volume does not count, even if its UID is the same.
int zvaiStreamingCollection::findSectionIdByUid(zvUint32 uid) const
{
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        if (m_instances[i].m_instancePtr && m_instances[i].m_instancePtr->getSectionUid() == uid)
        {
            return i;
        }
    }
    return -1;
}

// Also finds a graph whose mesh is not loaded, so a hit here does not mean that findSectionIdByUid
// would find the section.
int zvaiStreamingCollection::findGraphIdByUid(zvUint32 uid) const
{
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        if (m_instances[i].m_clusterGraphInstance && m_instances[i].m_clusterGraphInstance->getSectionUid() == uid)
        {
            return i;
        }
    }
    return -1;
}

int zvaiStreamingCollection::findVolumeIdByUid(zvUint32 uid) const
{
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        if (m_instances[i].m_volumeInstancePtr && m_instances[i].m_volumeInstancePtr->getSectionUid() == uid)
        {
            return i;
        }
    }
    return -1;
}

// Counts slots that hold a mesh. This can be less than the number of slots, as removal leaves
// empty ones behind and graphs and volumes use slots too.
int zvaiStreamingCollection::getNumInstancesLoaded() const
{
    int n = 0;
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        n += m_instances[i].m_instancePtr ? 1 : 0;
    }
    return n;
}

int zvaiStreamingCollection::getNumVolumesLoaded() const
{
    int n = 0;
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        n += m_instances[i].m_volumeInstancePtr ? 1 : 0;
    }
    return n;
}

// Null means either an id out of range or a slot without a graph; only an id past the end asserts.
zvaiDirectedGraphInstance* zvaiStreamingCollection::getClusterGraphInstanceAt(int id) const
{
    ZV_ASSERT(0x61CE1FA5, id < m_instances.getSize(), "id < m_instances.getSize()");
    if (id < 0 || id >= m_instances.getSize())
    {
        return ZV_NULL;
    }
    return m_instances[id].m_clusterGraphInstance;
}

// Takes the key apart into slot and face index and checks neither: the caller must know that the
// key names a loaded mesh and one of its faces.
const zvaiNavMesh::Face& zvaiStreamingCollection::getFaceFromPacked(zvaiPackedKey faceKey) const
{
    const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
    return m_instances[section].m_instancePtr->getFace(int(zvaiGetIndexFromPacked(faceKey)));
}

// World-space end points of an edge, with the same demand on the key as getFaceFromPacked.
void zvaiStreamingCollection::getEdgePointsByKey(zvaiPackedKey edgeKey, zvVector4f& a, zvVector4f& b) const
{
    const int section = int(zvaiGetRuntimeIdFromPacked(edgeKey));
    m_instances[section].m_instancePtr->getEdgePointsWorld(int(zvaiGetIndexFromPacked(edgeKey)), a, b);
}

// Unlike the two lookups above, this one returns null for an invalid key, a slot out of range or
// without a mesh, or an edge index past the end, so the result has to be tested.
zvaiNavMesh::Edge* zvaiStreamingCollection::getWritableEdgeByKey(zvaiPackedKey edgeKey, bool allowInstancing)
{
    const int section = int(zvaiGetRuntimeIdFromPacked(edgeKey));
    const int index = int(zvaiGetIndexFromPacked(edgeKey));
    ZV_ASSERT(0x2F4E3A51, section < m_instances.getSize(), "i >= 0 && i < m_size");
    if (edgeKey == ZVAI_INVALID_PACKED_KEY || section >= m_instances.getSize())
    {
        return ZV_NULL;
    }
    zvaiNavMeshInstance* instance = m_instances[section].m_instancePtr;
    if (instance == ZV_NULL || index >= instance->getNumEdges())
    {
        return ZV_NULL;
    }
    return instance->getWritableEdge(index, allowInstancing);
}

const zvaiDirectedGraphExplicitCost::Edge* zvaiStreamingCollection::getClusterGraphEdge(zvaiPackedKey edgeKey) const
{
    const int section = int(zvaiGetRuntimeIdFromPacked(edgeKey));
    const int e = int(zvaiGetIndexFromPacked(edgeKey));
    const zvaiDirectedGraphInstance* graph =
        section < m_instances.getSize() ? m_instances[section].m_clusterGraphInstance : ZV_NULL;
    // A graph numbers the edges it owns after the original ones, so the limit is the sum: with 10
    // original and 3 owned edges, index 12 is the last valid one.
    const bool inRange = graph && e < graph->getNumOriginalEdges() + graph->getNumOwnedEdges();
    ZV_ASSERT(0x557B576C, inRange, "e >= 0 && e < m_numOriginalEdges + m_ownedEdges.getSize()");
    return inRange ? &graph->getEdge(e) : ZV_NULL;
}

// Returns false and leaves out unwritten when the key names no node of a loaded graph.
bool zvaiStreamingCollection::getNodePositionByKey(zvaiPackedKey nodeKey, zvVector4f& out) const
{
    const int section = int(zvaiGetRuntimeIdFromPacked(nodeKey));
    const int n = int(zvaiGetIndexFromPacked(nodeKey));
    const zvaiDirectedGraphInstance* graph =
        section < m_instances.getSize() ? m_instances[section].m_clusterGraphInstance : ZV_NULL;
    const bool inRange = graph && n < graph->getNumNodes();
    ZV_ASSERT(0x1B391B2C, inRange, "pid >= 0 && pid < m_numOriginalNodes");
    if (inRange)
    {
        graph->getNodePositionWorld(n, out);
    }
    return inRange;
}

// Builds the packed key of the node an edge leads to. An external edge carries the section in the
// upper bits of its target; for any other the caller's section is used. In section 4, a plain
// target of 9 gives node 9 of section 4, while an external target made of section 2 and node 9
// gives node 9 of section 2.
zvaiPackedKey zvaiStreamingCollection::getOppositeNodeKey(const zvaiDirectedGraphExplicitCost::Edge& edge, int section)
{
    // An all-ones target means no node; masked below, it would pass for an ordinary index.
    if (edge.m_target == 0xFFFFFFFFu)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const bool external = (edge.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) != 0;
    return zvaiGetPackedKey(external ? int(edge.m_target >> ZVAI_NUM_BITS_FOR_INDEX) : section,
                            int(edge.m_target & (ZVAI_MAX_NUM_FACES - 1)));
}

bool zvaiStreamingCollection::faceContainsEdge(zvaiPackedKey faceKey, zvaiPackedKey edgeKey) const
{
    const zvUint32 faceSection = zvaiGetRuntimeIdFromPacked(faceKey);
    const zvUint32 edgeSection = zvaiGetRuntimeIdFromPacked(edgeKey);
    if (faceSection != edgeSection)
    {
        return false;
    }
    // Without the mesh the index ranges cannot be looked up, so agreement of the section numbers
    // is all that is asked.
    if (int(faceSection) >= m_instances.getSize() || m_instances[faceSection].m_instancePtr == ZV_NULL)
    {
        return true;
    }
    const zvaiNavMeshInstance& instance = *m_instances[faceSection].m_instancePtr;
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    const int e = int(zvaiGetIndexFromPacked(edgeKey));
    if (f >= instance.getNumFaces() || e >= instance.getNumEdges())
    {
        return false;
    }
    const zvaiNavMesh::Face& face = instance.getFace(f);
    // A face has two separate half-open runs of edges, its ordinary and its user edges. The user
    // run is consulted only when it has entries.
    return (e >= face.m_startEdgeIndex && e < face.endEdgeIndex()) ||
           (face.m_numUserEdges > 0 && e >= face.m_startUserEdgeIndex && e < face.endUserEdgeIndex());
}

namespace
{
    // Runs the link checks and remembers whether any failed. A failed check asserts and clears
    // m_ok but does not end the walk, so one run can report several faults.
    struct LinkChecker
    {
        const zvaiStreamingCollection& m_collection;
        bool m_ok;

        void check(bool condition, zvUint32 id, const char* text)
        {
            if (!condition)
            {
                ZV_ASSERT(id, false, text);
                m_ok = false;
            }
        }

        // Every link from a face of the instance must land on a face and edge of a loaded nav mesh that
        // points back at it exactly when both faces are visible, or both hidden.
        void checkInstance(const zvaiNavMeshInstance& instance, int slot)
        {
            // Also catches two meshes with one UID: the search returns the first, so the one in
            // the later slot does not find itself.
            check(instance.getRuntimeId() == m_collection.findSectionIdByUid(instance.getSectionUid()), 0x28A36F14,
                  "instance.getRuntimeId() == collection.findSectionIdByUid( uid)");
            for (int f = 0; f < instance.getNumFaces(); ++f)
            {
                const zvaiNavMesh::Face& face = instance.getFace(f);
                const bool hidden = (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
                // The first pass takes the user edges and the second the ordinary ones, because a
                // link has to land in the same kind of run on the other side.
                for (int pass = 0; pass < 2; ++pass)
                {
                    const int start = pass == 0 ? face.m_startUserEdgeIndex : face.m_startEdgeIndex;
                    const int count = pass == 0 ? face.m_numUserEdges : face.m_numEdges;
                    for (int e = start; e < start + count && start >= 0; ++e)
                    {
                        if (e >= instance.getNumEdges())
                        {
                            break;
                        }
                        checkEdge(instance, slot, f, e, hidden, pass == 0);
                    }
                }
            }
        }

        // Every cross-section edge of a graph must land on a node of a loaded graph.
        void checkGraph(const zvaiDirectedGraphInstance& graph, int slot)
        {
            for (int n = 0; n < graph.getNumNodes(); ++n)
            {
                const zvaiDirectedGraphInstance::InstancedNode run = graph.getOwnedEdgeRun(n);
                for (int e = run.m_startEdgeIndex; e < run.m_startEdgeIndex + run.m_numEdges; ++e)
                {
                    const zvaiPackedKey opposite = zvaiStreamingCollection::getOppositeNodeKey(graph.getEdge(e), slot);
                    if (opposite == ZVAI_INVALID_PACKED_KEY)
                    {
                        continue;
                    }
                    const int oppSection = int(opposite >> ZVAI_NUM_BITS_FOR_INDEX);
                    const zvaiDirectedGraphInstance* oppInstance =
                        oppSection < m_collection.getNumInstanceInfos()
                            ? m_collection.m_instances[oppSection].m_clusterGraphInstance
                            : ZV_NULL;
                    check(oppInstance != ZV_NULL, 0x28A36F1D, "oppInstance");
                    check(!oppInstance || int(opposite & (ZVAI_MAX_NUM_FACES - 1)) < oppInstance->getNumNodes(),
                          0x28A36F1E, "oppositeNodeIndex < oppInstance->getNumNodes()");
                }
            }
        }

        void checkEdge(const zvaiNavMeshInstance& instance, int slot, int f, int e, bool hidden, bool isUser)
        {
            const zvaiNavMesh::Edge& edge = instance.getEdge(e);
            // The two halves of a link are set or cleared together; a face without an edge, or the
            // reverse, is half a link.
            check((edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  0x28A36F15,
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
            // Edges without an opposite are done here, and so are links within the section; the
            // rest of the method follows links into another slot.
            if (!edge.hasOpposite() || edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || !edge.isExternal())
            {
                return;
            }
            // The bits above the lower 22 are the section: a face key of 12582917 is section 3,
            // face 5.
            const int oppSection = int(edge.m_oppositeFace >> 22);
            const zvaiNavMeshInstance* opp = oppSection < m_collection.getNumInstanceInfos()
                                                 ? m_collection.m_instances[oppSection].m_instancePtr
                                                 : ZV_NULL;
            check(opp != ZV_NULL, 0x28A36F16, "oppositeSection");
            // The checks that follow read the opposite mesh, so without one they stop here, the
            // failure being recorded already.
            if (opp == ZV_NULL)
            {
                return;
            }
            const int oppFace = edge.getOppositeFaceIndex();
            const int oppEdge = edge.getOppositeEdgeIndex();
            if (oppFace >= opp->getNumFaces() || oppEdge >= opp->getNumEdges())
            {
                check(false, 0x28A36F17, "oppositeFaceIndex < oppositeSection->getNumFaces()");
                return;
            }
            const zvaiNavMesh::Face& of = opp->getFace(oppFace);
            if (isUser)
            {
                check(of.m_numUserEdges > 0 && oppEdge >= of.m_startUserEdgeIndex && oppEdge < of.endUserEdgeIndex(),
                      0x28A36F18, "oppositeEdgeIndex in the opposite face's user edges");
            }
            else
            {
                check(oppEdge >= of.m_startEdgeIndex && oppEdge < of.endEdgeIndex(), 0x28A36F18,
                      "oppositeEdgeIndex in the opposite face's edges");
            }
            const zvaiNavMesh::Edge& back = opp->getEdge(oppEdge);
            // The way back must be external too and name exactly this slot, edge and face.
            const bool pointsBack = back.isExternal() && back.m_oppositeEdge == zvaiGetPackedKey(slot, e) &&
                                    back.m_oppositeFace == zvaiGetPackedKey(slot, f);
            const bool oppHidden = (opp->getFaceFlags(oppFace) & zvaiNavMesh::FACE_HIDDEN) != 0;
            if (!hidden)
            {
                check(pointsBack, 0x28A36F19, "oppositeEdge.m_oppositeEdge == thisEdgeKey");
                check(!oppHidden, 0x28A36F1A, "oppFaceFlags.get(zvaiNavMesh::FACE_HIDDEN) == false");
            }
            else if (oppHidden)
            {
                check(pointsBack, 0x28A36F1B, "hidden opposite face points back");
            }
            else
            {
                // When a face is hidden and its opposite is visible, the visible one must have let
                // go of it; a link still pointing back would lead a search onto the hidden face.
                check(!pointsBack, 0x28A36F1C, "visible opposite face does not point back at a hidden face");
            }
        }
    };
} // namespace

bool zvaiStreamingCollection::validateCollection(const zvaiStreamingCollection& collection,
                                                 bool checkVerticesInsideAabb, bool checkClearanceCache)
{
    // A check the heap refused its room is skipped by the instance's validation: the collection is then not
    // found valid.
    zvAllocationWatch watch;
    LinkChecker checker = {collection, true};
    const int n = collection.getNumInstanceInfos();
    // True for a lone mesh in slot 0 whose UID is 0 as well. Its cross-section links are not
    // checked below, but its own validation still runs.
    const bool singleZero = collection.getNumInstancesLoaded() == 1 && n >= 1 &&
                            collection.m_instances[0].m_instancePtr &&
                            collection.m_instances[0].m_instancePtr->getRuntimeId() == 0 &&
                            collection.m_instances[0].m_instancePtr->getSectionUid() == 0;
    for (int i = 0; i < n; ++i)
    {
        const InstanceInfo& info = collection.m_instances[i];
        // Empty slots are normal after a removal; the one thing they must not have is a leaf,
        // which would lead tree queries to nothing.
        if (info.isEmpty())
        {
            checker.check(info.m_treeNode == INVALID_TREE_HANDLE, 0x28A36F13,
                          "collection.m_instances[i].m_treeNode == TreeHandle(-1)");
            continue;
        }
        if (const zvaiNavMeshInstance* section = info.m_instancePtr)
        {
            checker.check(section->getRuntimeId() == i, 0x28A36F13, "secPtr->getRuntimeId() == i");
            // A mesh and a volume never share a slot in a valid collection, and the volume branch
            // below tests the same from its side.
            checker.check(info.m_volumeInstancePtr == ZV_NULL, 0x28A36F13, "!volPtr");
            if (!zvaiNavMeshUtils::validateInstance(*section, checkVerticesInsideAabb, checkClearanceCache))
            {
                checker.m_ok = false;
            }
            // Runs even if the instance's own validation has just failed, so that faults of both
            // kinds are reported.
            if (!singleZero)
            {
                checker.checkInstance(*section, i);
            }
        }
        if (info.m_clusterGraphInstance)
        {
            checker.check(info.m_clusterGraphInstance->getRuntimeId() == i, 0x28A36F13, "graph->getRuntimeId() == i");
        }
        if (info.m_volumeInstancePtr)
        {
            checker.check(info.m_instancePtr == ZV_NULL, 0x28A36F13, "!secPtr");
            checker.check(info.m_clusterGraphInstance == ZV_NULL, 0x28A36F13,
                          "!collection.m_instances[i].m_clusterGraphInstance");
        }
    }
    // Tested after all slots, and it outweighs the result: even when no check failed, a refused
    // allocation gives false, because a skipped check proves nothing.
    if (watch.failed())
    {
        ZV_WARN(0x640EBD10, "Out of memory validating the streaming collection: not every check was made.");
        return false;
    }
    return checker.m_ok;
}
