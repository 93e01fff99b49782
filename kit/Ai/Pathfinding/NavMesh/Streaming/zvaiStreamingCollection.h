#pragma once

// The sections loaded into an AI world. Each section occupies one slot whose
// index is its runtime id, the number in the top ten bits of every packed
// key; a slot holds a nav-mesh instance with its query mediator (and the
// section's cluster graph), a graph alone, or a nav volume with its
// mediator. Empty slots are reused, so a loaded section's runtime id never
// changes. A dynamic AABB tree holds the world bounds of the sections (leaf
// data = slot index).

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvaiNavMeshInstance;
class zvaiNavVolumeInstance;
class zvaiNavVolumeMediator;
class zvaiDirectedGraphInstance;
class zvaiNavMeshQueryMediator;
class zvcdDynamicAabbTree;
class zvTypeInfo;

class zvaiStreamingCollection : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiStreamingCollection)

    typedef zvUint32 TreeHandle;
    static constexpr TreeHandle INVALID_TREE_HANDLE = 0xFFFFFFFFu;
    /// Sections a collection places, at slots 0 to 1020: a path search gives its own start and goal
    /// nodes the section numbers 1022 and 1021, so the edges of a section there would be taken for them.
    static constexpr int MAX_NUM_SECTIONS = 1021;

    struct InstanceInfo
    {
        InstanceInfo()
            : m_instancePtr(ZV_NULL), m_volumeInstancePtr(ZV_NULL), m_clusterGraphInstance(ZV_NULL),
              m_mediator(ZV_NULL), m_volumeMediator(ZV_NULL), m_treeNode(INVALID_TREE_HANDLE)
        {
        }
        bool isEmpty() const
        {
            return m_instancePtr == ZV_NULL && m_volumeInstancePtr == ZV_NULL && m_clusterGraphInstance == ZV_NULL;
        }

        zvaiNavMeshInstance* m_instancePtr;
        zvaiNavVolumeInstance* m_volumeInstancePtr;
        zvaiDirectedGraphInstance* m_clusterGraphInstance;
        zvaiNavMeshQueryMediator* m_mediator;
        zvaiNavVolumeMediator* m_volumeMediator;
        TreeHandle m_treeNode;
    };

    zvaiStreamingCollection();
    explicit zvaiStreamingCollection(zvFinishFlag) {}
    ~zvaiStreamingCollection() override;

    const zvClass* getReflectedClass() const override;

    zvaiStreamingCollection(const zvaiStreamingCollection&) = delete;
    zvaiStreamingCollection& operator=(const zvaiStreamingCollection&) = delete;

    /// Releases every slot's references (unless temporary) and empties the slots.
    void clear();
    /// A new empty section tree replaces the old one; refused, the old one (or none) stays, reported.
    void setTree();
    /// A world of one section at runtime id 0.
    void initSingleInstance(zvaiNavMeshInstance* instance, zvaiDirectedGraphInstance* graph,
                            zvaiNavMeshQueryMediator* mediator);
    /// A world of one volume at slot 0. The volume keeps its runtime id: it may be loaded elsewhere too.
    void initSingleVolume(zvaiNavVolumeInstance* volume, zvaiNavVolumeMediator* volumeMediator);

    /// Loads a section. An instance already loaded, one whose UID is taken,
    /// or one that would need a slot beyond the packed keys' 1024 is
    /// reported and refused (ZV_FAILURE, nothing changed).
    zvResult addInstance(zvaiNavMeshInstance* instance, zvaiNavMeshQueryMediator* mediator,
                         zvaiDirectedGraphInstance* clusterGraph = ZV_NULL);
    void removeInstance(zvaiNavMeshInstance* instance, zvaiDirectedGraphInstance* clusterGraph = ZV_NULL);
    /// Loads a graph without (or before) its nav mesh; refused like addInstance.
    zvResult addGraph(zvaiDirectedGraphInstance* graph);
    void removeGraph(zvaiDirectedGraphInstance* graph);

    /// Loads a nav volume and its mediator; refused like addInstance.
    zvResult addVolume(zvaiNavVolumeInstance* volume, zvaiNavVolumeMediator* volumeMediator);
    void removeVolume(zvaiNavVolumeInstance* volume);

    void removeInstanceAt(int i);
    void removeMeshGraphAt(int i);
    void removeVolumeAt(int i);

    void setSectionTransform(int sectionIdx, const zvTransformf& transform);
    void setInstanceTransform(const zvaiNavMeshInstance* instance, const zvTransformf& transform);
    void setVolumeTranslation(const zvaiNavVolumeInstance* volume, const zvVector4f& translation);

    int findSectionIdByUid(zvUint32 uid) const;
    int findGraphIdByUid(zvUint32 uid) const;
    int findVolumeIdByUid(zvUint32 uid) const;
    int getNumInstancesLoaded() const;
    int getNumVolumesLoaded() const;
    ZV_FORCE_INLINE int getNumInstanceInfos() const { return m_instances.getSize(); }
    ZV_FORCE_INLINE zvaiNavMeshInstance* getInstanceAt(int i) const { return m_instances[i].m_instancePtr; }
    zvaiDirectedGraphInstance* getClusterGraphInstanceAt(int id) const;
    ZV_FORCE_INLINE const zvcdDynamicAabbTree* getTree() const { return m_tree; }
    ZV_FORCE_INLINE zvcdDynamicAabbTree* getTree() { return m_tree; }

    // By packed key.

    const zvaiNavMesh::Face& getFaceFromPacked(zvaiPackedKey faceKey) const;
    /// World end points of the edge.
    void getEdgePointsByKey(zvaiPackedKey edgeKey, zvVector4f& a, zvVector4f& b) const;
    /// Writable edge of a section's instance; null (after a report) for a key beyond the slots
    /// or a slot without a nav mesh.
    zvaiNavMesh::Edge* getWritableEdgeByKey(zvaiPackedKey edgeKey, bool allowInstancing);
    /// The graph edge of the key's section: original below the graph's original edge count, else owned.
    const zvaiDirectedGraphExplicitCost::Edge* getClusterGraphEdge(zvaiPackedKey edgeKey) const;
    /// The graph node's position moved by the graph's transform; false for a node outside the graph.
    bool getNodePositionByKey(zvaiPackedKey nodeKey, zvVector4f& out) const;
    /// The opposite node key of a graph edge of section: invalid without a target, else the target
    /// (external) or the node in section.
    static zvaiPackedKey getOppositeNodeKey(const zvaiDirectedGraphExplicitCost::Edge& edge, int section);
    /// Whether the edge lies in the face's boundary-edge or user-edge run.
    bool faceContainsEdge(zvaiPackedKey faceKey, zvaiPackedKey edgeKey) const;

    /// Checks every slot and the links between sections; each failed check is reported. False, said, also when the
    /// heap refused a check its room.
    static bool validateCollection(const zvaiStreamingCollection& collection, bool checkVerticesInsideAabb,
                                   bool checkClearanceCache);

    /// The collection releases no references when it is cleared or destroyed.
    zvBool m_isTemporary;
    /// One reference held.
    zvcdDynamicAabbTree* m_tree;
    zvArray<InstanceInfo> m_instances;

private:
    /// A slot for a new section: the first empty one, else a new one; -1 when the keys have no room.
    int findFreeSlot() const;
    int appendSlot();
    /// Cleared down to one new slot, 0; false when the slot was refused.
    bool resetToOneSlot();
    /// The leaf of a nav-mesh or nav-volume instance at its world bounds.
    template <typename Section> void insertLeafOf(int slot, const Section& section)
    {
        zvAabb aabb;
        section.getAabbWorld(aabb);
        insertLeaf(slot, aabb);
    }
    void insertLeaf(int slot, const zvAabb& aabb);
    void removeLeaf(int slot);
};

typedef zvaiStreamingCollection::InstanceInfo zvaiStreamingCollectionInstanceInfo;

extern zvClass zvaiStreamingCollectionClass;
extern zvClass zvaiStreamingCollectionInstanceInfoClass;
extern zvTypeInfo zvaiStreamingCollectionTypeInfo;
extern const zvTypeInfo zvaiStreamingCollectionInstanceInfoTypeInfo;
void zvaiStreamingCollection_finishCtor(void* object, int finishFlag);
void zvaiStreamingCollection_cleanup(void* object);
const void* zvaiStreamingCollection_getVtable();
