#pragma once

// The heuristic of the nav-mesh search. Without cluster graphs it is the
// straight-line distance to the nearest goal point. With them (faces name
// their cluster) it estimates the remaining cost through the cluster graph:
// to the next cluster on the coarse route, along the route, and from its
// last cluster to the goal point. The coarse costs come from a lazy search
// started at the goals' clusters.

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphEuclideanSearch.h>
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>

class zvaiHierarchicalNavMeshHeuristic
{
public:
    enum
    {
        MAX_GOALS = 16
    };

    explicit zvaiHierarchicalNavMeshHeuristic(const zvaiSearchMemoryInfo& hierarchyMemory);

    /// At most MAX_GOALS goals are used (more are reported). The goal arrays are not copied.
    void init(const zvaiNavMeshSectionGraph* graph, zvaiDirectedGraphVisitor* clusterGraph, zvaiPackedKey startFaceKey,
              const zvVector4f& startPoint, const zvaiPackedKey* goalFaceKeys, const zvVector4f* goalPoints,
              int numGoals);

    /// The estimate for the start node or an edge node; 0 for a goal node. Inline for what an expansion
    /// asks of each node it reaches: the edge it has just read, with no cluster graph to consult.
    zvReal getHeuristic(zvUint32 nodeKey) const
    {
        if (!zvaiIsGoalNodeKey(nodeKey) && !zvaiIsStartNodeKey(nodeKey) && !usesClusters() && isCachedMidpoint(nodeKey))
        {
            return getMinGoalDistance(m_originalGraph->m_outgoingMidpoint);
        }
        return estimate(nodeKey);
    }

    /// Whether the estimate goes through the cluster graph at all.
    bool usesClusters() const
    {
        return m_clusterGraph && m_startClusterKey != ZVAI_INVALID_PACKED_KEY && m_anyGoalInCluster;
    }
    /// Whether the edge node's midpoint is the one the graph cached with the edge it read last.
    bool isCachedMidpoint(zvUint32 edgeKey) const
    {
        return edgeKey == m_originalGraph->m_cachedOutgoingEdgeKey &&
               !m_originalGraph->m_cachedOutgoingEdge.isUserEdge();
    }

    /// (section << 22) | the face's cluster, or -1.
    zvUint32 getClusterKey(zvaiPackedKey faceKey) const;
    /// False when the cluster's section has no cluster graph (reported).
    bool getClusterPosition(zvUint32 clusterKey, zvVector4f& out) const;
    /// Midpoint of an edge node (of the landing edge for a user edge).
    zvVector4f getNodePosition(zvUint32 edgeKey) const;
    bool isAdjacentToGoalCluster(zvUint32 clusterKey, int& goalIndexOut) const;
    static zvReal calcAdjacentGoalEstimate(const zvVector4f& p, const zvVector4f& g, const zvVector4f& c);
    /// 3.40282e38 without goals.
    zvReal getMinGoalDistance(const zvVector4f& p) const
    {
        zvReal best = ZV_REAL_MAX;
        for (int i = 0; i < m_numGoals; ++i)
        {
            best = zvMin2(best, p.distanceTo<ZV_ACCURACY_FULL>(m_goalPositions[i]).getReal());
        }
        ZV_ASSERT(0x5A1C0E03, best == best, "minDist.isOk()");
        return best;
    }

    const zvaiNavMeshSectionGraph* m_originalGraph;
    zvaiDirectedGraphVisitor* m_clusterGraph;
    int m_numGoals;
    bool m_anyGoalInCluster;
    /// The slot of m_adjacentAskedKeys the next new cluster takes: the one asked about less recently.
    mutable zvUint8 m_adjacentNextSlot;
    zvUint32 m_startClusterKey;
    zvUint32 m_goalClusterKeys[MAX_GOALS];
    zvVector4f m_goalClusterPositions[MAX_GOALS];
    zvVector4f m_startPoint;
    zvaiPackedKey m_startFaceKey;
    /// The last two clusters asked whether they border a goal cluster, and the goal each borders (-1:
    /// none): the answer holds for the whole search, and the neighbours of one expansion mostly ask
    /// about the cluster they lead into and the one they leave. They fill the padding before the coarse
    /// search.
    mutable zvUint32 m_adjacentAskedKeys[2];
    mutable zvInt16 m_adjacentGoals[2];
    /// Asked lazily from a const estimate, so it advances behind the heuristic's constness.
    mutable zvaiDirectedGraphEuclideanSearch m_coarseSearch;
    const zvaiPackedKey* m_goalFaceKeys;
    const zvVector4f* m_goalPositions;

private:
    zvReal estimate(zvUint32 nodeKey) const;
    zvReal coarseEstimate(zvUint32 clusterKey, const zvVector4f& p) const;
};
