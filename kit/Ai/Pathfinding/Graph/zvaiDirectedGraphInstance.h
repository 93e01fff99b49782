#pragma once

// A section's cluster graph placed in the world. It reads the nodes and
// edges of a shared zvaiDirectedGraphExplicitCost and adds edges of its own
// ("owned"), such as the edges that join it to loaded neighbours: an
// instanced node keeps its original edges and has a run of owned edges
// besides. Edge index e below the original edge count names an original
// edge, at or above it owned edge e - count.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Utilities/zvaiOwnedEdgeRuns.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvaiDirectedGraphInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDirectedGraphInstance)

    typedef zvaiDirectedGraphExplicitCost::Edge Edge;
    typedef zvUint32 EdgeData;

    /// An instanced node's run of owned edges (instance edge indices).
    typedef zvaiInstancedEdgeRun InstancedNode;

    /// Start indices of free runs of owned edges, all of one size.
    struct FreeBlockList
    {
        zvArray<zvInt32> m_blocks;
    };

    zvaiDirectedGraphInstance();
    explicit zvaiDirectedGraphInstance(zvFinishFlag) {}
    ~zvaiDirectedGraphInstance() override;

    const zvClass* getReflectedClass() const override;
    /// After loading: the views of the loaded graph are taken again.
    void finishLoaded();

    zvaiDirectedGraphInstance(const zvaiDirectedGraphInstance&) = delete;
    zvaiDirectedGraphInstance& operator=(const zvaiDirectedGraphInstance&) = delete;

    /// Binds a never-bound instance to graph (one reference held); its owned edges carry as many
    /// data words as the graph's edges. A non-negative edgeDataStriding overrides that, for
    /// instances that never go into files (a loaded instance takes the graph's striding again).
    void init(zvaiDirectedGraphExplicitCost* graph, zvUint32 sectionUid, int edgeDataStriding = -1);
    /// Binds a never-bound instance for reading only: runtime id 0 and no node map, so every
    /// change is refused.
    void tempInit(zvaiDirectedGraphExplicitCost* graph);
    /// After the shared graph changed in place: the views are taken again and the owned edges'
    /// data re-laid for a changed edge striding (added words 0).
    zvResult updateFromOriginalGraph();

    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }
    ZV_FORCE_INLINE void setRuntimeId(int id) { m_runtimeId = id; }
    ZV_FORCE_INLINE void setTransform(const zvTransformf& t) { m_transform = t; }
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_transform; }
    ZV_FORCE_INLINE const zvaiDirectedGraphExplicitCost* getOriginalGraph() const { return m_originalGraph; }
    ZV_FORCE_INLINE int getNumNodes() const { return m_numOriginalNodes; }
    ZV_FORCE_INLINE int getNumOriginalEdges() const { return m_numOriginalEdges; }
    ZV_FORCE_INLINE int getNumOwnedEdges() const { return m_ownedEdges.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_numOriginalEdges + m_ownedEdges.getSize(); }
    /// Node's original run {start, count}; {0, 0} for a node outside the graph.
    zvaiInstancedEdgeRun getOriginalEdgeRun(int node) const;
    ZV_FORCE_INLINE int getEdgeDataStriding() const { return m_edgeDataStriding; }

    /// Original or owned edge e.
    const Edge& getEdge(int e) const;
    /// Owned edge e; null (after a report) for an original edge or an index past the owned ones.
    Edge* getWritableEdge(int e);
    /// The node's run of owned edges; {-1, 0} for a node that has none.
    InstancedNode getOwnedEdgeRun(int node) const;
    void getNodePositionWorld(int node, zvVector4f& out) const;
    /// Packed key of the original node nearest to the world point; -1 without nodes. The lower
    /// index wins a tie and a node at a NaN position is never chosen.
    zvaiPackedKey getClosestNode(const zvVector4f& point) const;

    /// A new owned edge at the end of the node's run (cost 0, flags 0, target -1), its data words
    /// zeroed in dataOut (null without data); null, with nothing changed, when out of memory, for
    /// a node outside the graph or for a read-only instance. The run moves to a free block of its
    /// new size, or to new storage, and its old block becomes free.
    Edge* addEdgeForNode(int node, EdgeData*& dataOut, zvInt32** userEdgeCountOut = ZV_NULL);
    Edge* addOwnedEdgeToNode(int node, EdgeData*& dataOut, zvInt32** userEdgeCountOut = ZV_NULL)
    {
        return addEdgeForNode(node, dataOut, userEdgeCountOut);
    }
    /// Removes owned edge e from the node's run: the run's last edge takes its place and the
    /// run's last slot becomes free.
    void removeOwnedEdge(int node, int e);
    /// Empties the owned edges, their data and the free blocks; the node runs are left as they are.
    void clearOwnedEdges();
    /// clearOwnedEdges, and every instanced node keeps no owned edge.
    void dropAllOwnedEdges();

    /// Reports every inconsistency of the graph, the node runs and the free blocks; true when
    /// there is none.
    bool validate() const;

    /// Views of the original graph, taken again whenever it is bound or loaded.
    zvInt32 m_numOriginalNodes;
    zvInt32 m_numOriginalEdges;
    zvInt32 m_edgeDataStriding;
    zvUint32 m_sectionUid;
    zvInt32 m_runtimeId;
    /// One reference held.
    zvaiDirectedGraphExplicitCost* m_originalGraph;
    /// Per original node: its entry in m_instancedNodes, or -1.
    zvArray<zvInt32> m_nodeMap;
    zvArray<InstancedNode> m_instancedNodes;
    zvArray<Edge> m_ownedEdges;
    zvArray<EdgeData> m_ownedEdgeData;
    /// Per owned edge: how many nav-mesh user edges keep it (0 for other edges).
    zvArray<zvInt32> m_userEdgeCount;
    /// List k: the starts of free runs of k + 1 owned edges.
    zvArray<FreeBlockList> m_freeEdgeBlocks;
    zvTransformf m_transform;

private:
    /// Whether the node map covers every node (not a read-only instance); reported when not.
    bool canInstance() const;
    void setOriginalPointers();
    int takeFreeBlock(int n);
    /// Joins free blocks that touch and gives a free tail back to the arrays; true when any changed.
    bool coalesceFreeBlocks();
    /// Start of n owned edges: a free block, else new storage; -1 when out of memory.
    int allocateBlock(int n);
    /// Room to free extra blocks of size edges without allocating.
    zvResult reserveFreeBlock(int size, int extra);
    zvResult freeBlock(int start, int size);
};

static_assert(sizeof(zvaiInstancedEdgeRun) == sizeof(zvaiDirectedGraphExplicitCost::Node));

extern zvClass zvaiDirectedGraphInstanceClass;
extern zvClass zvaiDirectedGraphInstanceFreeBlockListClass;
extern zvTypeInfo zvaiDirectedGraphInstanceTypeInfo;
extern const zvTypeInfo zvaiDirectedGraphInstanceFreeBlockListTypeInfo;
void zvaiDirectedGraphInstance_finishCtor(void* object, int finishFlag);
void zvaiDirectedGraphInstance_cleanup(void* object);
const void* zvaiDirectedGraphInstance_getVtable();
