/*
 * Computes goal estimates for a nav-mesh search whose nodes are edges, plus special start and goal
 * keys. An edge is placed at a midpoint and tied to up to two clusters: that of the face beyond it
 * and that of the face the section graph has cached. estimate tries a goal in either cluster, then
 * a neighbouring goal cluster, then the coarse route, with the straight line as fallback. The
 * coarse search and a two-slot memory of neighbour answers carry over between estimates, and init
 * clears both. Results depend on the graph's cached face and edge, so those must belong to the
 * node being asked about.
 */
#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalNavMeshHeuristic.h>

#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalGraphHeuristic.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    zvReal distance(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }

    zvVector4f midpoint(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f m;
        m.setInterpolate(a, b, zvSimdReal(0.5f));
        return m;
    }
} // namespace

zvaiHierarchicalNavMeshHeuristic::zvaiHierarchicalNavMeshHeuristic(const zvaiSearchMemoryInfo& hierarchyMemory)
    : m_originalGraph(ZV_NULL), m_clusterGraph(ZV_NULL), m_numGoals(0), m_anyGoalInCluster(false),
      m_adjacentNextSlot(0), m_startClusterKey(ZVAI_INVALID_PACKED_KEY), m_startFaceKey(ZVAI_INVALID_PACKED_KEY),
      m_adjacentAskedKeys{ZVAI_INVALID_PACKED_KEY, ZVAI_INVALID_PACKED_KEY}, m_adjacentGoals{-1, -1},
      m_coarseSearch(hierarchyMemory), m_goalFaceKeys(ZV_NULL), m_goalPositions(ZV_NULL)
{
    m_startPoint.setZero();
    for (int i = 0; i < MAX_GOALS; ++i)
    {
        m_goalClusterKeys[i] = ZVAI_INVALID_PACKED_KEY;
        m_goalClusterPositions[i].setZero();
    }
}

void zvaiHierarchicalNavMeshHeuristic::init(const zvaiNavMeshSectionGraph* graph,
                                            zvaiDirectedGraphVisitor* clusterGraph, zvaiPackedKey startFaceKey,
                                            const zvVector4f& startPoint, const zvaiPackedKey* goalFaceKeys,
                                            const zvVector4f* goalPoints, int numGoals)
{
    ZV_ASSERT(0x5A1C0E01, numGoals <= MAX_GOALS, "numGoals <= MAX_GOALS");
    // Keeps the count within the fixed arrays: 20 goals become 16, and a negative count becomes 0.
    numGoals = zvMax2(0, zvMin2(numGoals, int(MAX_GOALS)));
    m_coarseSearch.reset();
    // Remembered answers refer to the previous goals and cluster graph. The invalid key marks a
    // slot as empty.
    m_adjacentAskedKeys[0] = ZVAI_INVALID_PACKED_KEY;
    m_adjacentAskedKeys[1] = ZVAI_INVALID_PACKED_KEY;
    m_adjacentNextSlot = 0;
    m_originalGraph = graph;
    m_clusterGraph = clusterGraph;
    m_numGoals = numGoals;
    m_startFaceKey = startFaceKey;
    m_startPoint = startPoint;
    m_goalFaceKeys = goalFaceKeys;
    // Kept by pointer and read by later estimates, so the caller's points must stay alive and
    // unchanged until the next init. Cluster keys and positions are copied instead.
    m_goalPositions = goalPoints;
    m_anyGoalInCluster = false;
    m_startClusterKey = ZVAI_INVALID_PACKED_KEY;
    for (int i = 0; i < MAX_GOALS; ++i)
    {
        m_goalClusterKeys[i] = ZVAI_INVALID_PACKED_KEY;
        m_goalClusterPositions[i].setZero();
    }
    if (!clusterGraph)
    {
        return;
    }
    for (int i = 0; i < numGoals; ++i)
    {
        m_goalClusterKeys[i] = getClusterKey(goalFaceKeys[i]);
        // A section without a cluster graph is reported; its goal is then estimated by the straight line.
        if (m_goalClusterKeys[i] != ZVAI_INVALID_PACKED_KEY &&
            !getClusterPosition(m_goalClusterKeys[i], m_goalClusterPositions[i]))
        {
            m_goalClusterKeys[i] = ZVAI_INVALID_PACKED_KEY;
        }
        m_anyGoalInCluster |= m_goalClusterKeys[i] != ZVAI_INVALID_PACKED_KEY;
    }
    m_startClusterKey = getClusterKey(startFaceKey);
    // The position is discarded; the read just tests that the start's section has a cluster graph.
    zvVector4f startCluster;
    if (m_startClusterKey != ZVAI_INVALID_PACKED_KEY && !getClusterPosition(m_startClusterKey, startCluster))
    {
        m_startClusterKey = ZVAI_INVALID_PACKED_KEY;
    }
    if (m_startClusterKey != ZVAI_INVALID_PACKED_KEY && m_anyGoalInCluster)
    {
        // Searching outward from the goals makes each parent link lead toward a goal, which
        // coarseEstimate relies on when it follows them.
        m_coarseSearch.startSearch(clusterGraph, m_goalClusterKeys, numGoals, m_startClusterKey);
    }
}

zvUint32 zvaiHierarchicalNavMeshHeuristic::getClusterKey(zvaiPackedKey faceKey) const
{
    if (faceKey == ZVAI_INVALID_PACKED_KEY || !m_originalGraph)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int section = int(faceKey >> 22);
    ZV_ASSERT(0x5A1C0E02, section >= 0 && section < (int)ZVAI_MAX_NUM_SECTIONS,
              "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
    const zvaiNavMeshInstance* instance = m_originalGraph->getInstance(section);
    const int face = int(zvaiGetIndexFromPacked(faceKey));
    // A section that is not loaded, or a face index beyond its faces, counts as having no cluster.
    if (!instance || face >= instance->getNumFaces())
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int cluster = instance->getFace(face).m_clusterIndex;
    // Face 7 of section 3 with cluster index 2 gives (3 << 22) | 2. A negative index means the
    // face has no cluster.
    return cluster < 0 ? ZVAI_INVALID_PACKED_KEY : (zvUint32(section) << 22) | zvUint32(cluster);
}

bool zvaiHierarchicalNavMeshHeuristic::getClusterPosition(zvUint32 clusterKey, zvVector4f& out) const
{
    return m_clusterGraph && m_clusterGraph->getNodePosition(zvaiDirectedGraphVisitor::GENERAL_GRAPH, clusterKey, out);
}

// Needs a non-null m_originalGraph, which getClusterKey does not.
zvVector4f zvaiHierarchicalNavMeshHeuristic::getNodePosition(zvUint32 edgeKey) const
{
    const zvaiNavMeshSectionGraph& g = *m_originalGraph;
    // The cached midpoint saves reading the edge from the mesh again.
    if (isCachedMidpoint(edgeKey))
    {
        return g.m_outgoingMidpoint;
    }
    // A user edge leads to its landing edge; a node not cached is read from the mesh.
    zvaiSectionAccessor accessor(g.m_streamingInfo);
    zvVector4f a;
    zvVector4f b;
    const zvaiNavMesh::EdgeData* data;
    const zvaiNavMesh::Edge& edge = accessor.getEdgePointsWorldByKey(edgeKey, a, b, data);
    if (edge.isUserEdge() && edge.hasOpposite())
    {
        const zvaiPackedKey opposite = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, int(edgeKey >> 22));
        // If the landing edge's section is not loaded, a and b keep the user edge's own end
        // points.
        if (g.getInstance(int(opposite >> 22)))
        {
            accessor.getEdgePointsWorldByKey(opposite, a, b, data);
        }
    }
    return midpoint(a, b);
}

// Remembers the last two clusters asked, misses included as -1. After asking for A, B and A again,
// a new cluster C replaces B, because a hit marks the other slot as the next to overwrite.
bool zvaiHierarchicalNavMeshHeuristic::isAdjacentToGoalCluster(zvUint32 clusterKey, int& goalIndexOut) const
{
    for (int slot = 0; slot < 2; ++slot)
    {
        // Empty slots hold the invalid key, so without the first test an invalid clusterKey would
        // hit one of them.
        if (clusterKey != ZVAI_INVALID_PACKED_KEY && clusterKey == m_adjacentAskedKeys[slot])
        {
            m_adjacentNextSlot = zvUint8(1 - slot);
            goalIndexOut = m_adjacentGoals[slot];
            return goalIndexOut >= 0;
        }
    }
    zvReal edgeCost;
    // The returned bool can be ignored, since a miss sets goalIndexOut to -1. The edge cost is not
    // used here.
    zvaiHierarchicalGraphHeuristic::findAdjacentGoalCluster(m_clusterGraph, clusterKey, m_goalClusterKeys, m_numGoals,
                                                            goalIndexOut, edgeCost);
    const int slot = m_adjacentNextSlot;
    m_adjacentAskedKeys[slot] = clusterKey;
    m_adjacentGoals[slot] = zvInt16(goalIndexOut);
    m_adjacentNextSlot = zvUint8(1 - slot);
    return goalIndexOut >= 0;
}

zvReal zvaiHierarchicalNavMeshHeuristic::calcAdjacentGoalEstimate(const zvVector4f& p, const zvVector4f& g,
                                                                  const zvVector4f& c)
{
    return zvaiHierarchicalGraphHeuristic::calcAdjacentGoalEstimate(p, g, c);
}

zvReal zvaiHierarchicalNavMeshHeuristic::estimate(zvUint32 nodeKey) const
{
    if (zvaiIsGoalNodeKey(nodeKey))
    {
        return 0.0f;
    }
    zvVector4f p;
    zvaiPackedKey faceKey;
    if (zvaiIsStartNodeKey(nodeKey))
    {
        p = m_startPoint;
        faceKey = m_startFaceKey;
    }
    else
    {
        p = getNodePosition(nodeKey);
        const zvaiNavMeshSectionGraph& g = *m_originalGraph;
        // The face beyond an edge is known just for the cached outgoing edge. Another edge gets an
        // invalid face key, hence no j, and can then use a goal in cluster k or the straight line.
        faceKey = nodeKey == g.m_cachedOutgoingEdgeKey
                      ? zvaiGlobalOppositeKey(g.m_cachedOutgoingEdge, g.m_cachedOutgoingEdge.m_oppositeFace,
                                              int(nodeKey >> 22))
                      : ZVAI_INVALID_PACKED_KEY;
    }
    if (!usesClusters())
    {
        return getMinGoalDistance(p);
    }
    const zvUint32 j = getClusterKey(faceKey);
    const zvaiNavMeshSectionGraph& g = *m_originalGraph;
    // Builds k from the cached face: its section bits joined to its cluster index, or invalid when
    // no face is cached or the face has no cluster.
    const zvUint32 k = g.m_cachedFace.m_clusterIndex < 0 || g.m_cachedFaceKey == ZVAI_INVALID_PACKED_KEY
                           ? ZVAI_INVALID_PACKED_KEY
                           : (g.m_cachedFaceKey & ~(ZVAI_MAX_NUM_FACES - 1)) | zvUint32(g.m_cachedFace.m_clusterIndex);

    bool inGoalCluster = false;
    zvReal nearest = ZV_REAL_MAX;
    for (int i = 0; i < m_numGoals; ++i)
    {
        // j and k may both be invalid here, so the first test stops them from matching a goal that
        // has no cluster.
        if (m_goalClusterKeys[i] != ZVAI_INVALID_PACKED_KEY && (m_goalClusterKeys[i] == j || m_goalClusterKeys[i] == k))
        {
            const zvReal d = distance(p, m_goalPositions[i]);
            ZV_ASSERT(0x5A1C0E04, zvMath::isFinite(d), "zvMath::isFinite(goalDist.getReal())");
            nearest = zvMin2(nearest, d);
            inGoalCluster = true;
        }
    }
    if (inGoalCluster)
    {
        return nearest;
    }
    zvVector4f jPosition;
    // jPosition is not used further; the read checks that j's section has a cluster graph before
    // the coarse search is asked about it.
    if (j == ZVAI_INVALID_PACKED_KEY || k == ZVAI_INVALID_PACKED_KEY || !getClusterPosition(j, jPosition))
    {
        return getMinGoalDistance(p);
    }
    int adjacentGoal = -1;
    // j is asked first, so its neighbouring goal wins over one next to k. When both are the same
    // cluster the second lookup is skipped.
    if (isAdjacentToGoalCluster(j, adjacentGoal) || (k != j && isAdjacentToGoalCluster(k, adjacentGoal)))
    {
        ZV_ASSERT(0x5A1C0E05, adjacentGoal >= 0, "goalIndex >= 0");
        return calcAdjacentGoalEstimate(p, m_goalPositions[adjacentGoal], m_goalClusterPositions[adjacentGoal]);
    }
    return coarseEstimate(j, p);
}

// Expects a valid j that is not a goal's cluster, as estimate has handled those cases. It may
// advance the coarse search although it is const.
zvReal zvaiHierarchicalNavMeshHeuristic::coarseEstimate(zvUint32 j, const zvVector4f& p) const
{
    zvaiHashSearchState& coarse = m_coarseSearch.m_state;
    // A full state is searched without adding a node, so clusters already closed still get a route
    // estimate.
    const zvaiSearchStateNode* node = coarse.isFull() ? coarse.getNode(j) : coarse.getOrCreateNode(j);
    if (!node || !node->hasFlag(zvaiSearchStateNode::NODE_CLOSED))
    {
        // The cluster is not closed and a full state leaves no room to go on, so the straight line
        // answers.
        if (!node || coarse.isFull())
        {
            return getMinGoalDistance(p);
        }
        switch (m_coarseSearch.iterateUntilClosed(*node))
        {
        case zvaiDirectedGraphEuclideanSearch::RUN_UNREACHABLE:
            // No coarse route joins j to a goal, which gives the largest estimate.
            return ZV_REAL_MAX;
        case zvaiDirectedGraphEuclideanSearch::RUN_OUT_OF_SPACE:
            return getMinGoalDistance(p);
        case zvaiDirectedGraphEuclideanSearch::RUN_NODE_CLOSED:
            break;
        }
    }
    // The node at hand and its parent's node answer for their keys without a lookup each.
    const zvaiSearchStateNode* nearNode = m_coarseSearch.getParentNode(node);
    // The parent is the next cluster from j toward the goal, because the coarse search started at
    // the goals.
    const zvUint32 nearPath1 = nearNode ? nearNode->m_index : ZVAI_INVALID_PACKED_KEY;
    zvVector4f nearPosition;
    if (nearPath1 == ZVAI_INVALID_PACKED_KEY || !getClusterPosition(nearPath1, nearPosition))
    {
        return getMinGoalDistance(p);
    }
    zvReal route = nearNode->m_gCost;
    zvUint32 last = m_goalClusterKeys[0];
    int goalIndex = 0;
    if (m_numGoals > 1)
    {
        // The coarse cost is blended with the straight length of the coarse route.
        zvReal sum = 0.0f;
        last = nearPath1;
        zvVector4f lastPosition = nearPosition;
        zvUint32 goalCluster = ZVAI_INVALID_PACKED_KEY;
        // Follows parents to the goal's cluster. On a route j, a, b, G, sum is the length from a
        // to b, last is b and goalCluster is G; the leg from b to G is not added.
        for (zvUint32 x = m_coarseSearch.getParent(nearPath1); x != ZVAI_INVALID_PACKED_KEY;
             x = m_coarseSearch.getParent(x))
        {
            if (coarse.getNode(x)->hasFlag(zvaiSearchStateNode::NODE_START))
            {
                goalCluster = x;
                break;
            }
            zvVector4f xPosition;
            if (!getClusterPosition(x, xPosition))
            {
                // The route cannot be measured past a cluster without a position, so the walk
                // stops and last stays at the cluster before it.
                break;
            }
            sum += distance(lastPosition, xPosition);
            last = x;
            lastPosition = xPosition;
        }
        if (goalCluster == ZVAI_INVALID_PACKED_KEY)
        {
            // No start node was met, as when nearPath1 has no parent, so the last cluster reached
            // is tried as the goal's.
            goalCluster = last;
        }
        goalIndex = -1;
        for (int i = 0; i < m_numGoals && goalIndex < 0; ++i)
        {
            // The loop stops at the first match, so goals sharing a cluster resolve to the lowest
            // index.
            goalIndex = m_goalClusterKeys[i] == goalCluster ? i : -1;
        }
        ZV_ASSERT(0x5A1C0E06, goalIndex >= 0, "goalIndex >= 0");
        if (goalIndex < 0)
        {
            // No goal to aim at: the plain estimate rather than reading goal -1.
            return getMinGoalDistance(p);
        }
        // The coarse cost weighs three parts to one: a cost of 12 and a sum of 8 give (36 + 8) / 4
        // = 11.
        route = (3.0f * route + sum) * 0.25f;
    }
    // With one goal the route ends at its cluster, whose position init read already.
    zvVector4f lastPosition;
    if (m_numGoals == 1 && last == m_goalClusterKeys[0] && last != ZVAI_INVALID_PACKED_KEY)
    {
        lastPosition = m_goalClusterPositions[0];
    }
    else if (!getClusterPosition(last, lastPosition))
    {
        return getMinGoalDistance(p);
    }
    // Adds the way to the next cluster, the route, and the way from the last cluster to the goal:
    // 4, 11 and 3 give 18.
    return distance(p, nearPosition) + route + distance(lastPosition, m_goalPositions[goalIndex]);
}
