#pragma once

// A* over the loaded nav-mesh sections whose nodes are the edges a route
// crosses, from a start point to the nearest of up to 16 goal points.
// Step-wise: init with buffers, start, then one expansion per iteration; the
// caller bounds the iterations and reads the route back from the state.

#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalNavMeshHeuristic.h>

class zvaiNavMeshSearch
{
public:
    struct StartGoalInfo
    {
        zvVector4f m_startPoint;
        const zvVector4f* m_goalPoints = ZV_NULL;
        zvaiPackedKey m_startFaceKey = ZVAI_INVALID_PACKED_KEY;
        const zvaiPackedKey* m_goalFaceKeys = ZV_NULL;
        zvInt32 m_numGoals = 0;
    };

    /// What the expansion of a node reads of the edge the node crosses, written whenever the node gets
    /// a parent: popping the node then starts its arithmetic from one line instead of a chain of reads
    /// through the node's key, its section, the edge and the edge's vertices.
    struct NodeRecord
    {
        /// The edge's ends in world space, as the step to the node read them.
        zvVector4f m_a;
        zvVector4f m_b;
        /// The edge, its opposite keys made global.
        zvaiNavMesh::Edge m_edge;
    };
    static_assert(sizeof(NodeRecord) == 64, "one cache line a node");

    /// heapPositions: heapPositionCount(memory) words owned by the caller and kept while the search
    /// lives (the caller's stack scratch, declared before the search); null makes the open set find a
    /// node by a scan.
    /// nodeRecords: as many records, the caller's in the same way; null makes an expansion read its
    /// edge and its parent's edge from the mesh again.
    zvaiNavMeshSearch(const zvaiSearchMemoryInfo& memory, const zvaiSearchMemoryInfo& hierarchyMemory,
                      zvUint16* heapPositions, NodeRecord* nodeRecords = ZV_NULL);
    /// One word (and one node record) per node the search state of `memory` can hold.
    static int heapPositionCount(const zvaiSearchMemoryInfo& memory);
    zvaiNavMeshSearch(const zvaiNavMeshSearch&) = delete;
    zvaiNavMeshSearch& operator=(const zvaiNavMeshSearch&) = delete;

    /// Resets the state and binds the buffers given at construction (the hierarchy pair is the
    /// heuristic's).
    void init();
    /// The graph is filled and the state's weight and cost limit set by the caller.
    void startSearch(zvaiNavMeshSectionGraph* graph, const zvaiAgentTraversalInfo& agentInfo, const StartGoalInfo& info,
                     bool useHierarchy);
    /// A zvaiAstarOutputParameters::SearchStatus value: 0 in progress, 1 a goal was reached, 2 the
    /// open set is empty, 3 the open set or the node table is full.
    int iteration();
    zvUint32 expandNode();
    zvReal getGCost(zvUint32 key) { return m_state.getGCost(key); }

    zvaiNavMeshSectionGraph* m_graph;
    zvaiHashSearchState m_state;
    zvaiHeapOpenSet m_openset;
    zvaiHierarchicalNavMeshHeuristic m_heuristic;
    zvUint32 m_lastNode;
    zvInt32 m_goalFoundIndex;
    zvaiDirectedGraphVisitor m_spuClusterGraph;
    zvReal m_agentDiameter;

    /// Set when the node table cannot hold the start node and one node per goal: the search ends at
    /// once as full, writing no node.
    bool m_stateTooSmall;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    bool passesRadii() const;
    static bool reachedNoWorse(const zvaiSearchStateNode* known, zvReal gCost);
    /// What an expansion knows before it steps over its face's edges.
    struct FaceStep;
    /// The steps over the face's own edges when nothing but their geometry decides them (no filter,
    /// modifier, radii or width checks): false when the state or the open set filled, which ends the
    /// expansion. Takes the expanded node off the open set before the first relaxation. IN_ORIGINALS:
    /// every edge of the face is one of the section's edges read from the mesh's own array.
    template <bool IN_ORIGINALS> bool stepOverFaceEdges(const FaceStep& step);

    zvaiSearchMemoryInfo m_memory;
    enum
    {
        NUM_BUCKETS = 8192
    };
    /// The state's bucket heads, two for each node it can hold (at least the buffer's 256, at most
    /// these): lookups walk chains of one node or none.
    zvInt16 m_buckets[NUM_BUCKETS];
    /// What an expansion asks of the instance of nearly every node (the same one on a single section),
    /// kept for the instance last asked about: whether its frame is plain (zvaiPlainFrame::isPlain),
    /// how many of its edges are read from the mesh's own array, and how many edges it has. Asked
    /// again when a search starts; a search reads its sections as they were then, as its node records
    /// do.
    struct SectionFacts
    {
        const zvaiNavMeshInstance* m_instance;
        bool m_plainFrame;
        int m_originalEdgesRead;
        zvUint32 m_numEdges;
    };
    const SectionFacts& sectionFacts(const zvaiNavMeshInstance* instance);
    SectionFacts m_section;
    /// Whether nothing but the edges' geometry decides the steps (no filter, cost modifier, radii or
    /// width checks), as the graph was filled when the search started.
    bool m_plainSteps;
    /// Whether the heuristic estimates an edge node by its midpoint alone (it goes through no
    /// clusters), as it was set up when the search started.
    bool m_plainEstimates;
    /// Where each node of the state sits in the open set, which holds node positions: written
    /// whenever a node moves there, read only for open nodes, so it is never cleared. The caller's,
    /// one word per node the state can hold; null, the open set finds a node by a scan.
    zvUint16* m_heapPositions;
    /// Each node's record, written when the node gets a parent and read when the node or a child of it
    /// is expanded. The caller's; null, the edges are read from the mesh again.
    NodeRecord* m_nodePositions;
};
