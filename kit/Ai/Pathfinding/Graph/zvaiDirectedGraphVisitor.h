#pragma once

// Presents the directed-graph instances of the loaded sections (or a single
// instance) as one graph to the searches over graphs: it caches the node
// being expanded with its edges, whose targets it rewrites into full keys,
// selects the instance of each key's section, and asks the edge filter and
// cost modifier about each step. expandNode is the expansion step those
// searches share.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

typedef zvArray<zvaiStreamingCollectionInstanceInfo> zvaiStreamingInfoArray;

/// One step from the current node to an adjacent one, as filters and modifiers see it.
struct zvaiDirectedGraphNodePairInfo
{
    struct NodeInfo
    {
        zvUint32 m_nodeKey = ZVAI_INVALID_PACKED_KEY;
        /// The node's original run.
        const zvaiDirectedGraphExplicitCost::Node* m_node = ZV_NULL;
        zvVector4f m_position;
    };

    /// Reports every field that disagrees with the graphs of the sections (checks only).
    void validate(const zvaiStreamingInfoArray* infos) const;

    NodeInfo m_currentNodeInfo;
    NodeInfo m_adjacentNodeInfo;
    /// Section of the current node times 0x400000 plus the instance-wide edge index.
    zvUint32 m_edgeKey = ZVAI_INVALID_PACKED_KEY;
    const zvaiDirectedGraphExplicitCost::Edge* m_edge = ZV_NULL;
};

struct zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext
{
    const zvaiStreamingInfoArray* m_streamingInfo;
    const zvaiAgentTraversalInfo* m_agentInfo;
    const zvaiDirectedGraphNodePairInfo* m_nodePairInfo;
};

struct zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext
{
    const zvaiStreamingInfoArray* m_streamingInfo;
    const zvaiAgentTraversalInfo* m_agentInfo;
    const zvaiDirectedGraphNodePairInfo* m_nodePairInfo;
    zvSimdReal m_costSoFar;
    zvSimdReal m_edgeCost;
};

class zvaiDirectedGraphVisitor
{
public:
    typedef zvaiDirectedGraphExplicitCost::Edge Edge;
    typedef zvaiDirectedGraphExplicitCost::Node Node;

    /// Edges copied per run in one block; a node with more edges has them all examined still.
    enum
    {
        EDGE_CACHE_BLOCK = 24
    };

    enum GraphSlot
    {
        INCOMING_GRAPH,
        OUTGOING_GRAPH,
        GENERAL_GRAPH
    };

    zvaiDirectedGraphVisitor();
    zvaiDirectedGraphVisitor(const zvaiDirectedGraphVisitor&) = delete;
    zvaiDirectedGraphVisitor& operator=(const zvaiDirectedGraphVisitor&) = delete;

    /// Reads the cluster-graph instance of each section of infos.
    void setStreamingInfo(const zvaiStreamingInfoArray* infos);
    /// Reads one instance for every key, whatever its section.
    void setSingleGraph(const zvaiDirectedGraphInstance* graph);
    void setGoals(const zvUint32* goalKeys, const zvReal* finalCosts, int numGoals);

    /// Makes the key's section graph the graph of that slot; false, after one report per change of
    /// section, when the section has none.
    bool selectGraph(GraphSlot slot, zvUint32 key);
    /// The slot's graph after a selection; null when the section has none.
    const zvaiDirectedGraphInstance* getGraph(GraphSlot slot) const;

    /// Caches the node and its edges; makeCurrent makes it the search state's node being expanded.
    /// False when the node cannot be read (no graph, index outside the graph).
    bool nextNode(zvUint32 key, bool makeCurrent);
    int getNumCachedEdges() const { return m_numOriginalCached + m_numOwnedCached; }
    /// The instance-wide edge indices of the cached node: its original run, then its owned run.
    void getNeighbors(zvUint32 key, zvArray<int>& neighbors) const;
    /// Moves to the next cached edge and selects its target's graph; makeCurrent makes the target the
    /// state's current neighbour. Answers the target key, or ZVAI_INVALID_PACKED_KEY when the edge
    /// leads nowhere readable (past the cache, no target, or a section without a graph).
    zvUint32 nextEdge(zvUint32 key, int edgeIndex, bool makeCurrent);
    const Edge* getCurrentEdge() const;
    bool isEdgeTraversable(zvUint32 adjacentKey, int edgeIndex);
    /// costSoFar plus the current edge's cost, the final costs of the goals at adjacentKey, and the
    /// modifier's change (never below 0).
    zvReal getCost(zvUint32 currentKey, zvUint32 adjacentKey, int edgeIndex, zvReal costSoFar);

    /// World position of a node of the slot's graph, selected for the key; false without one.
    bool getNodePosition(GraphSlot slot, zvUint32 key, zvVector4f& out);

    const zvaiStreamingInfoArray* m_streamingInfo;
    const zvaiDirectedGraphInstance* m_incomingGraph;
    const zvaiDirectedGraphInstance* m_outgoingGraph;
    const zvaiDirectedGraphInstance* m_generalGraph;
    const zvaiAstarCostModifier* m_costModifier;
    const zvaiAstarEdgeFilter* m_edgeFilter;

    zvaiInstancedEdgeRun m_cachedOriginalRun;
    zvaiInstancedEdgeRun m_cachedOwnedRun;
    zvVector4f m_cachedPosition;
    zvaiAgentTraversalInfo m_agentInfo;
    zvaiHashSearchState* m_searchState;
    /// Cursor into the edge cache; -1 before the first edge.
    int m_currentEdge;
    int m_cachedIncomingSectionId;
    int m_cachedOutgoingSectionId;
    int m_cachedGeneralSectionId;
    zvUint32 m_cachedNodeKey;

    const zvUint32* m_goalNodes;
    const zvReal* m_finalCosts;
    int m_numGoals;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    void buildPairInfo(zvUint32 adjacentKey, int edgeIndex, zvaiDirectedGraphNodePairInfo& info);

    int m_numOriginalCached;
    int m_numOwnedCached;
    /// The cached node's edges, original ones first, targets as full keys.
    zvArray<Edge> m_edgeCache;
};

/// Pops the cheapest node, relaxes its edges into the state and closes it; answers its key.
template <typename Heuristic>
zvUint32 zvaiDirectedGraphExpandNode(zvaiDirectedGraphVisitor& visitor, zvaiHashSearchState& state,
                                     zvaiHeapOpenSet& openSet, const Heuristic& heuristic)
{
    const zvUint32 key = openSet.popMinimum();
    visitor.m_searchState = &state;
    visitor.nextNode(key, true);
    const zvReal g = state.getGCost(key);

    const int numEdges = visitor.getNumCachedEdges();
    zvLocalArray<int> neighbors(numEdges);
    visitor.getNeighbors(key, neighbors);
    for (int i = 0; i < neighbors.getSize(); ++i)
    {
        if (state.isFull())
        {
            break;
        }
        const int edge = neighbors[i];
        const zvUint32 target = visitor.nextEdge(key, edge, true);
        zvaiSearchStateNode* node = state.getCurrentNodeState();
        if (target == ZVAI_INVALID_PACKED_KEY || !node)
        {
            continue;
        }
        if (visitor.m_edgeFilter && !visitor.isEdgeTraversable(target, edge))
        {
            continue;
        }
        const zvReal cost = visitor.getCost(key, target, edge, g);
        if (state.isAboveCostLimit(cost))
        {
            continue;
        }
        const bool wasOpen = node->hasFlag(zvaiSearchStateNode::NODE_OPEN);
        const bool wasClosed = node->hasFlag(zvaiSearchStateNode::NODE_CLOSED);
        if ((wasOpen || wasClosed) && !(node->m_gCost > cost))
        {
            continue;
        }
        state.setGCost(heuristic, target, cost);
        state.setParent(target, key);
        const zvReal f = state.getFCost(target);
        if (state.isAboveCostLimit(f))
        {
            continue;
        }
        if (wasOpen)
        {
            openSet.adjustValue(target, f);
        }
        else
        {
            // Checked before the node is flagged open, so that no open node is missing from the heap.
            if (openSet.isFull())
            {
                break;
            }
            state.openNode(target);
            openSet.insert(target, f);
        }
    }
    state.closeNode(key);
    return key;
}
