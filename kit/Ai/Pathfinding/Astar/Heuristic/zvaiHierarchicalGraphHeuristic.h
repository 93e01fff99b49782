#pragma once

// The heuristic of the directed-graph search. Without cluster graphs it is
// the straight-line distance to the nearest goal node. With them (each node
// names its cluster in its first data word) it estimates the remaining cost
// through the cluster graph: to the next cluster on the coarse route, along
// the route, and from its last cluster to the goal. The coarse costs come
// from a lazy search started at the goals' clusters.

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphEuclideanSearch.h>

class zvaiHierarchicalGraphHeuristic
{
public:
    enum
    {
        MAX_GOALS = 16
    };

    explicit zvaiHierarchicalGraphHeuristic(const zvaiSearchMemoryInfo& hierarchyMemory);

    /// At most MAX_GOALS goals are used (more are reported). Goals whose section has no graph are
    /// left out of every estimate.
    void init(zvaiDirectedGraphVisitor* originalGraph, zvaiDirectedGraphVisitor* clusterGraph, zvUint32 startNodeKey,
              const zvUint32* goalNodeKeys, int numGoals);
    void init(zvaiDirectedGraphVisitor* originalGraph, zvaiDirectedGraphVisitor* clusterGraph, zvUint32 startNodeKey,
              zvUint32 goalNodeKey);

    zvReal getHeuristic(zvUint32 nodeKey) const;

    /// The cluster node of the same section named by the node's first data word, or -1.
    zvUint32 getClusterKey(zvUint32 nodeKey) const;
    /// False when the section has no graph to read.
    bool getNodePosition(zvUint32 nodeKey, zvVector4f& out) const;
    bool getClusterPosition(zvUint32 clusterKey, zvVector4f& out) const;
    /// The first goal whose cluster an edge of the cluster leads into, with that edge's cost.
    bool isAdjacentToGoalCluster(zvUint32 clusterKey, int& goalIndexOut, zvReal& edgeCostOut) const;
    /// The same over any cluster graph and goal clusters; the nav-mesh heuristic shares it.
    static bool findAdjacentGoalCluster(zvaiDirectedGraphVisitor* clusterGraph, zvUint32 clusterKey,
                                        const zvUint32* goalClusterKeys, int numGoals, int& goalIndexOut,
                                        zvReal& edgeCostOut);
    static zvReal calcAdjacentGoalEstimate(const zvVector4f& p, const zvVector4f& g, const zvVector4f& c);
    /// 3.40282e38 without goals.
    zvReal getMinGoalDistance(const zvVector4f& p) const;

    int getNumGoals() const { return m_numGoals; }
    zvUint32 getStartClusterKey() const { return m_startClusterKey; }
    zvUint32 getGoalClusterKey(int i) const { return m_goalClusterKeys[i]; }

    zvaiDirectedGraphVisitor* m_originalGraph;
    zvaiDirectedGraphVisitor* m_clusterGraph;
    int m_numGoals;
    bool m_anyGoalInCluster;
    zvUint32 m_startClusterKey;
    zvUint32 m_goalClusterKeys[MAX_GOALS];
    zvVector4f m_goalClusterPositions[MAX_GOALS];
    zvUint32 m_startNodeKey;
    /// Asked lazily from a const estimate, so it advances behind the heuristic's constness.
    mutable zvaiDirectedGraphEuclideanSearch m_coarseSearch;
    const zvUint32* m_goalNodeKeys;
    zvVector4f m_goalPositions[MAX_GOALS];

private:
    friend struct zvAiPathfindingTrackerLayouts;
    /// Goals whose position could be read.
    bool m_goalReadable[MAX_GOALS];
    zvUint32 m_singleGoal;
};
