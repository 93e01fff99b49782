/*
 * Computes goal estimates for a directed graph, using a coarse search over clusters where it can.
 * init copies goal positions and cluster keys and starts the coarse search; getHeuristic then
 * tries the goal's own cluster, a neighbouring cluster and the coarse route in that order, and
 * drops to the straight line when a step lacks data. The coarse search is shared by successive
 * estimates, which advance it as far as the asked cluster needs. init has to run before the first
 * estimate and again whenever the start, goals or graphs change.
 */
#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalGraphHeuristic.h>

#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    zvReal distance(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }
} // namespace

zvaiHierarchicalGraphHeuristic::zvaiHierarchicalGraphHeuristic(const zvaiSearchMemoryInfo& hierarchyMemory)
    : m_originalGraph(ZV_NULL), m_clusterGraph(ZV_NULL), m_numGoals(0), m_anyGoalInCluster(false),
      m_startClusterKey(ZVAI_INVALID_PACKED_KEY), m_startNodeKey(ZVAI_INVALID_PACKED_KEY),
      m_coarseSearch(hierarchyMemory), m_goalNodeKeys(ZV_NULL), m_singleGoal(ZVAI_INVALID_PACKED_KEY)
{
    for (int i = 0; i < MAX_GOALS; ++i)
    {
        m_goalClusterKeys[i] = ZVAI_INVALID_PACKED_KEY;
        m_goalClusterPositions[i].setZero();
        m_goalPositions[i].setZero();
        m_goalReadable[i] = false;
    }
}

void zvaiHierarchicalGraphHeuristic::init(zvaiDirectedGraphVisitor* originalGraph,
                                          zvaiDirectedGraphVisitor* clusterGraph, zvUint32 startNodeKey,
                                          zvUint32 goalNodeKey)
{
    // The key is copied into a member because the other init keeps a pointer to the goal keys, and
    // the address of the parameter would dangle after return.
    m_singleGoal = goalNodeKey;
    init(originalGraph, clusterGraph, startNodeKey, &m_singleGoal, 1);
}

void zvaiHierarchicalGraphHeuristic::init(zvaiDirectedGraphVisitor* originalGraph,
                                          zvaiDirectedGraphVisitor* clusterGraph, zvUint32 startNodeKey,
                                          const zvUint32* goalNodeKeys, int numGoals)
{
    ZV_ASSERT(0x4E0C21A0, numGoals <= MAX_GOALS, "numGoals <= MAX_GOALS");
    // Clamps the count to the fixed arrays: 20 goals become 16, and a negative count becomes 0.
    numGoals = zvMax2(0, zvMin2(numGoals, int(MAX_GOALS)));
    // Costs and parents from an earlier search belong to other goals, so they are dropped before
    // anything new is set.
    m_coarseSearch.reset();
    m_originalGraph = originalGraph;
    m_clusterGraph = clusterGraph;
    m_numGoals = numGoals;
    m_startNodeKey = startNodeKey;
    m_goalNodeKeys = goalNodeKeys;
    m_anyGoalInCluster = false;
    m_startClusterKey = ZVAI_INVALID_PACKED_KEY;
    for (int i = 0; i < MAX_GOALS; ++i)
    {
        m_goalClusterKeys[i] = ZVAI_INVALID_PACKED_KEY;
        m_goalClusterPositions[i].setZero();
        // The index test comes first so that goalNodeKeys is not read past numGoals. Slots beyond
        // the count end up unreadable with a zero position.
        m_goalReadable[i] = i < numGoals && goalNodeKeys[i] != ZVAI_INVALID_PACKED_KEY &&
                            getNodePosition(goalNodeKeys[i], m_goalPositions[i]);
        if (!m_goalReadable[i])
        {
            m_goalPositions[i].setZero();
        }
    }
    if (!clusterGraph)
    {
        // The cluster keys are still invalid here, which makes getHeuristic answer with the
        // straight line.
        return;
    }
    for (int i = 0; i < numGoals; ++i)
    {
        // A goal has a cluster key just when its position was readable, so code that matches a
        // goal by cluster can use its position without testing m_goalReadable.
        m_goalClusterKeys[i] = m_goalReadable[i] ? getClusterKey(goalNodeKeys[i]) : ZVAI_INVALID_PACKED_KEY;
        // A cluster whose section has no cluster graph cannot be searched from.
        if (m_goalClusterKeys[i] != ZVAI_INVALID_PACKED_KEY &&
            !getClusterPosition(m_goalClusterKeys[i], m_goalClusterPositions[i]))
        {
            m_goalClusterKeys[i] = ZVAI_INVALID_PACKED_KEY;
        }
        m_anyGoalInCluster |= m_goalClusterKeys[i] != ZVAI_INVALID_PACKED_KEY;
    }
    // The position itself is not used; reading it proves that the start's section has a cluster
    // graph.
    zvVector4f startCluster;
    m_startClusterKey = startNodeKey == ZVAI_INVALID_PACKED_KEY ? ZVAI_INVALID_PACKED_KEY : getClusterKey(startNodeKey);
    if (m_startClusterKey != ZVAI_INVALID_PACKED_KEY && !getClusterPosition(m_startClusterKey, startCluster))
    {
        m_startClusterKey = ZVAI_INVALID_PACKED_KEY;
    }
    if (m_startClusterKey != ZVAI_INVALID_PACKED_KEY && m_anyGoalInCluster)
    {
        // The goals' clusters are the sources and the start's cluster is the target, so the cost
        // of a closed cluster is its coarse cost to a goal, and its parent is the next cluster
        // toward that goal.
        m_coarseSearch.startSearch(clusterGraph, m_goalClusterKeys, numGoals, m_startClusterKey);
    }
}

bool zvaiHierarchicalGraphHeuristic::getNodePosition(zvUint32 nodeKey, zvVector4f& out) const
{
    return m_originalGraph && m_originalGraph->getNodePosition(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, nodeKey, out);
}

bool zvaiHierarchicalGraphHeuristic::getClusterPosition(zvUint32 clusterKey, zvVector4f& out) const
{
    return m_clusterGraph && m_clusterGraph->getNodePosition(zvaiDirectedGraphVisitor::GENERAL_GRAPH, clusterKey, out);
}

zvUint32 zvaiHierarchicalGraphHeuristic::getClusterKey(zvUint32 nodeKey) const
{
    // The selection must succeed before m_generalGraph is read below.
    if (!m_originalGraph || nodeKey == ZVAI_INVALID_PACKED_KEY ||
        !m_originalGraph->selectGraph(zvaiDirectedGraphVisitor::GENERAL_GRAPH, nodeKey))
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const zvaiDirectedGraphExplicitCost* graph = m_originalGraph->m_generalGraph->getOriginalGraph();
    const zvUint32* data = graph ? graph->getNodeData(int(nodeKey & (ZVAI_MAX_NUM_FACES - 1))) : ZV_NULL;
    ZV_ASSERT(0x4E0C21A1, data, "nodeDataPtr");
    if (!data)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const zvUint32 cluster = data[0];
    // -1 is a node without a cluster; any other word must be a node index.
    if (cluster == ZVAI_INVALID_PACKED_KEY)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    ZV_ASSERT(0x4E0C21A2, cluster < ZVAI_MAX_NUM_EDGES, "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
    if (cluster >= ZVAI_MAX_NUM_EDGES)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    // Joins the cluster index to the section bits of the node key: node 5 of a section, whose
    // first data word is 2, gives index 2 in that same section.
    return cluster | (nodeKey & ~(ZVAI_MAX_NUM_FACES - 1));
}

bool zvaiHierarchicalGraphHeuristic::isAdjacentToGoalCluster(zvUint32 clusterKey, int& goalIndexOut,
                                                             zvReal& edgeCostOut) const
{
    return findAdjacentGoalCluster(m_clusterGraph, clusterKey, m_goalClusterKeys, m_numGoals, goalIndexOut,
                                   edgeCostOut);
}

bool zvaiHierarchicalGraphHeuristic::findAdjacentGoalCluster(zvaiDirectedGraphVisitor* clusterGraph,
                                                             zvUint32 clusterKey, const zvUint32* goalClusterKeys,
                                                             int numGoals, int& goalIndexOut, zvReal& edgeCostOut)
{
    // Set before the early return, so a miss always leaves -1 and ZV_REAL_MAX; the nav-mesh
    // heuristic reads the index and ignores the returned bool.
    goalIndexOut = -1;
    edgeCostOut = ZV_REAL_MAX;
    if (!clusterGraph || !clusterGraph->nextNode(clusterKey, false))
    {
        return false;
    }
    zvLocalArray<int> edges(clusterGraph->getNumCachedEdges());
    clusterGraph->getNeighbors(clusterKey, edges);
    // Edges form the outer loop, so the first edge that reaches a goal's cluster wins, whatever
    // its cost. Goals sharing that cluster resolve to the lowest index.
    for (int e = 0; e < edges.getSize(); ++e)
    {
        const zvUint32 target = clusterGraph->nextEdge(clusterKey, edges[e], false);
        // Goals without a cluster hold the same invalid key, so a target that failed to load has
        // to be skipped or it would match them.
        if (target == ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        for (int i = 0; i < numGoals; ++i)
        {
            if (goalClusterKeys[i] == target)
            {
                goalIndexOut = i;
                edgeCostOut = clusterGraph->getCost(clusterKey, target, edges[e], 0.0f);
                return true;
            }
        }
    }
    return false;
}

zvReal zvaiHierarchicalGraphHeuristic::calcAdjacentGoalEstimate(const zvVector4f& p, const zvVector4f& g,
                                                                const zvVector4f& c)
{
    // Half the perimeter of the triangle p, g, c: sides 3, 4 and 5 give 6. By the triangle
    // inequality this is at least the straight distance from p to g.
    return 0.5f * (distance(p, g) + distance(c, g) + distance(p, c));
}

zvReal zvaiHierarchicalGraphHeuristic::getMinGoalDistance(const zvVector4f& p) const
{
    zvReal best = ZV_REAL_MAX;
    for (int i = 0; i < m_numGoals; ++i)
    {
        // Unreadable goals hold a zero position, which would otherwise pull the estimate toward
        // the origin.
        if (m_goalReadable[i])
        {
            best = zvMin2(best, distance(p, m_goalPositions[i]));
        }
    }
    // The comparison fails for NaN, the one value that is unequal to itself.
    ZV_ASSERT(0x4E0C21A3, best == best, "minDist.isOk()");
    return best;
}

zvReal zvaiHierarchicalGraphHeuristic::getHeuristic(zvUint32 nodeKey) const
{
    zvVector4f p;
    if (!getNodePosition(nodeKey, p))
    {
        // A node that cannot be read is never expanded; it gets the estimate of no information.
        return 0.0f;
    }
    if (!m_clusterGraph || m_startClusterKey == ZVAI_INVALID_PACKED_KEY || !m_anyGoalInCluster)
    {
        return getMinGoalDistance(p);
    }
    const zvUint32 j = getClusterKey(nodeKey);
    zvVector4f clusterPosition;
    // A node without a cluster, or whose cluster's section has no graph, gets the straight line.
    if (j == ZVAI_INVALID_PACKED_KEY || !getClusterPosition(j, clusterPosition))
    {
        return getMinGoalDistance(p);
    }

    bool inGoalCluster = false;
    zvReal nearest = ZV_REAL_MAX;
    for (int i = 0; i < m_numGoals; ++i)
    {
        // j is valid here, so goals with an invalid cluster key cannot match. Once one goal shares
        // the cluster, goals in other clusters are ignored, even nearer ones.
        if (m_goalClusterKeys[i] == j)
        {
            const zvReal d = distance(p, m_goalPositions[i]);
            ZV_ASSERT(0x4E0C21A4, zvMath::isFinite(d), "zvMath::isFinite(goalDist.getReal())");
            nearest = zvMin2(nearest, d);
            inGoalCluster = true;
        }
    }
    if (inGoalCluster)
    {
        return nearest;
    }

    int adjacentGoal = -1;
    zvReal adjacentCost = 0.0f;
    if (isAdjacentToGoalCluster(j, adjacentGoal, adjacentCost))
    {
        ZV_ASSERT(0x4E0C21A5, adjacentGoal >= 0, "goalIndex >= 0");
        return calcAdjacentGoalEstimate(p, m_goalPositions[adjacentGoal], m_goalClusterPositions[adjacentGoal]);
    }

    zvaiHashSearchState& coarse = m_coarseSearch.m_state;
    // A full state gives the straight line for any cluster that gets this far, including one that
    // was closed earlier.
    if (coarse.isFull())
    {
        return getMinGoalDistance(p);
    }
    const zvaiSearchStateNode* node = coarse.getOrCreateNode(j);
    if (!node)
    {
        return getMinGoalDistance(p);
    }
    switch (m_coarseSearch.iterateUntilClosed(*node))
    {
    case zvaiDirectedGraphEuclideanSearch::RUN_UNREACHABLE:
        // No coarse route joins this cluster to a goal, so the node gets the largest estimate.
        return ZV_REAL_MAX;
    case zvaiDirectedGraphEuclideanSearch::RUN_OUT_OF_SPACE:
        return getMinGoalDistance(p);
    case zvaiDirectedGraphEuclideanSearch::RUN_NODE_CLOSED:
        break;
    }

    const zvUint32 e = m_coarseSearch.getParent(j);
    zvVector4f ePosition;
    if (e == ZVAI_INVALID_PACKED_KEY || !getClusterPosition(e, ePosition))
    {
        return getMinGoalDistance(p);
    }
    zvUint32 r = e;
    int goalIndex = 0;
    // With a single goal the last leg starts at the goal's own cluster, so no walk is needed.
    if (m_numGoals == 1)
    {
        r = m_goalClusterKeys[0];
    }
    else
    {
        ZV_TIMER_BEGIN("Ttwalk");
        zvUint32 f = m_coarseSearch.getParent(e);
        // r trails f by one cluster. On a route j, e, x, G, where G is a start of the coarse
        // search, the walk ends with r at x and f at G.
        while (f != ZVAI_INVALID_PACKED_KEY && !coarse.getNode(f)->hasFlag(zvaiSearchStateNode::NODE_START))
        {
            r = f;
            f = m_coarseSearch.getParent(f);
        }
        if (f == ZVAI_INVALID_PACKED_KEY)
        {
            // No start node was met above e, so the last cluster reached is tried as the goal's
            // cluster.
            f = r;
        }
        ZV_TIMER_END();
        goalIndex = -1;
        for (int i = 0; i < m_numGoals && goalIndex < 0; ++i)
        {
            if (m_goalClusterKeys[i] == f)
            {
                goalIndex = i;
            }
        }
        ZV_ASSERT(0x4E0C21A6, goalIndex >= 0, "goalIndex >= 0");
        if (goalIndex < 0)
        {
            // The walk ended away from every goal cluster: no goal to aim at, so the plain estimate.
            return getMinGoalDistance(p);
        }
    }
    zvVector4f rPosition;
    if (!getClusterPosition(r, rPosition))
    {
        return getMinGoalDistance(p);
    }
    // Three legs: to the next cluster, along the coarse route, and from r to the goal. Lengths 4,
    // 10 and 3 give 17.
    return distance(p, ePosition) + m_coarseSearch.getGCost(e) + distance(rPosition, m_goalPositions[goalIndex]);
}
