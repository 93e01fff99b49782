/*
 * Expands nodes for a search over cluster graphs, either one graph or the sections of a streamed
 * world. A packed key holds the section in its high bits and a node or edge index in its low bits.
 * nextNode comes first: it copies the node's original and owned edges into one cache and completes
 * their targets to full keys. getNeighbors lists these edges by instance index, and nextEdge walks
 * the cache in the same order, so that isEdgeTraversable and getCost read the edge it stands on.
 * Three graph slots remember the section they last resolved.
 */
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphVisitor.h>

// The base modifier leaves the cost as it is. An override returns the cost of this edge alone, not
// the total: getCost adds the cost so far itself.
zvSimdReal zvaiAstarCostModifier::getModifiedGraphCost(const DirectedGraphGetModifiedCostCallbackContext& context) const
{
    return context.m_edgeCost;
}

namespace
{
    // Indexed by the graph slot when a missing graph is reported, so the order has to follow the
    // slot values.
    const char* const s_slotNames[] = {"m_incomingGraph", "m_outgoingGraph", "m_generalGraph"};

    // An external edge already stores a full key as its target, while other edges store only a
    // node index within their own section.
    bool isExternal(const zvaiDirectedGraphExplicitCost::Edge& e)
    {
        ZV_ASSERT(0x1B2D03A1, e.m_flags <= 127, "m_flags.get() <= 127");
        return (e.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) != 0;
    }
} // namespace

// Compares the info with what the graphs hold now, by value and not by address. Without infos only
// the info's own fields are checked against one another.
void zvaiDirectedGraphNodePairInfo::validate(const zvaiStreamingInfoArray* infos) const
{
    const NodeInfo* nodes[2] = {&m_currentNodeInfo, &m_adjacentNodeInfo};
    for (const NodeInfo* n : nodes)
    {
        ZV_ASSERT(0x1B2D03A2, n->m_nodeKey == ZVAI_INVALID_PACKED_KEY || n->m_node,
                  "m_nodeKey == ZVAI_INVALID_PACKED_KEY || ( m_node )");
        if (!infos || !n->m_node || n->m_nodeKey == ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        // The key (3 << ZVAI_NUM_BITS_FOR_INDEX) | 17 gives section 3 here and node 17 through the
        // mask below.
        const int section = int(n->m_nodeKey >> ZVAI_NUM_BITS_FOR_INDEX);
        const zvaiDirectedGraphInstance* g =
            section < infos->getSize() ? (*infos)[section].m_clusterGraphInstance : ZV_NULL;
        // The empty run only fills the variable when the section has no graph; both comparisons
        // below are then skipped by their !g test.
        const zvaiInstancedEdgeRun run =
            g ? g->getOriginalEdgeRun(int(n->m_nodeKey & (ZVAI_MAX_NUM_FACES - 1))) : zvaiInstancedEdgeRun{0, 0};
        // m_node points into the shared graph, so it is held against the original run. Owned edges
        // do not show in these counts.
        ZV_ASSERT(0x1B2D03A3, !g || run.m_numEdges == n->m_node->m_numEdges, "node.m_numEdges == m_node->m_numEdges");
        ZV_ASSERT(0x1B2D03A4, !g || run.m_startEdgeIndex == n->m_node->m_startEdgeIndex,
                  "node.m_startEdgeIndex== m_node->m_startEdgeIndex");
    }
    ZV_ASSERT(0x1B2D03A5, (m_edgeKey != ZVAI_INVALID_PACKED_KEY) == (m_edge != ZV_NULL),
              "(m_edgeKey != ZVAI_INVALID_PACKED_KEY) == (m_edge != ZV_NULL)");
    // An edge joins two different nodes. This is asked of the keys here and of the node addresses
    // next.
    ZV_ASSERT(0x1B2D03A6,
              (m_currentNodeInfo.m_nodeKey != m_adjacentNodeInfo.m_nodeKey) || m_edgeKey == ZVAI_INVALID_PACKED_KEY,
              "(m_currentNodeInfo.m_nodeKey != m_adjacentNodeInfo.m_nodeKey) || m_edgeKey == ZVAI_INVALID_PACKED_KEY");
    ZV_ASSERT(0x1B2D03A7, (m_currentNodeInfo.m_node != m_adjacentNodeInfo.m_node) || m_edge == ZV_NULL,
              "(m_currentNodeInfo.m_node != m_adjacentNodeInfo.m_node) || m_edge == ZV_NULL");
    if (!infos || !m_edge || m_edgeKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    const int section = int(m_edgeKey >> ZVAI_NUM_BITS_FOR_INDEX);
    const zvaiDirectedGraphInstance* g =
        section < infos->getSize() ? (*infos)[section].m_clusterGraphInstance : ZV_NULL;
    const int e = int(m_edgeKey & (ZVAI_MAX_NUM_EDGES - 1));
    // The index in an edge key is an instance edge index, so it may reach past the original edges
    // into the owned ones; getNumEdges covers both.
    if (!g || e >= g->getNumEdges())
    {
        return;
    }
    const zvaiDirectedGraphExplicitCost::Edge& edge = g->getEdge(e);
    ZV_ASSERT(0x1B2D03A8, edge.m_flags == m_edge->m_flags, "edge.m_flags == m_edge->m_flags");
    // Only the node index is compared, because the cached copy has had its section bits added by
    // nextNode. A stored target 17 and a cached (3 << ZVAI_NUM_BITS_FOR_INDEX) | 17 agree.
    ZV_ASSERT(0x1B2D03A9, (edge.m_target & (ZVAI_MAX_NUM_FACES - 1)) == (m_edge->m_target & (ZVAI_MAX_NUM_FACES - 1)),
              "edge.getOppositeNodeIndex() == m_edge->getOppositeNodeIndex()");
    // Comparing the bits lets a cost that is not a number equal its own copy, which a comparison
    // of values would deny.
    ZV_ASSERT(0x1B2D03AA, edge.m_cost.getBits() == m_edge->m_cost.getBits(), "edge.m_cost == m_edge->m_cost");
}

// The section ids start at -1, which no key yields, so the first streamed lookup resolves its
// graph. The current edge starts at -1 because nextEdge advances before it reads.
zvaiDirectedGraphVisitor::zvaiDirectedGraphVisitor()
    : m_streamingInfo(ZV_NULL), m_incomingGraph(ZV_NULL), m_outgoingGraph(ZV_NULL), m_generalGraph(ZV_NULL),
      m_costModifier(ZV_NULL), m_edgeFilter(ZV_NULL), m_cachedOriginalRun{-1, 0}, m_cachedOwnedRun{-1, 0},
      m_searchState(ZV_NULL), m_currentEdge(-1), m_cachedIncomingSectionId(-1), m_cachedOutgoingSectionId(-1),
      m_cachedGeneralSectionId(-1), m_cachedNodeKey(ZVAI_INVALID_PACKED_KEY), m_goalNodes(ZV_NULL),
      m_finalCosts(ZV_NULL), m_numGoals(0), m_numOriginalCached(0), m_numOwnedCached(0)
{
    m_cachedPosition.setZero();
}

// The slots are emptied together with their section ids, since an id remembered from another array
// would keep returning that array's graph. Calling this again with the same array also makes a
// replaced section graph be looked up anew. nextNode has to run again afterwards.
void zvaiDirectedGraphVisitor::setStreamingInfo(const zvaiStreamingInfoArray* infos)
{
    m_streamingInfo = infos;
    m_incomingGraph = m_outgoingGraph = m_generalGraph = ZV_NULL;
    m_cachedIncomingSectionId = m_cachedOutgoingSectionId = m_cachedGeneralSectionId = -1;
    m_cachedNodeKey = ZVAI_INVALID_PACKED_KEY;
}

// A null m_streamingInfo is what selects the single-graph mode: selectGraph then ignores the
// section bits of a key, and the cached section ids stay unused.
void zvaiDirectedGraphVisitor::setSingleGraph(const zvaiDirectedGraphInstance* graph)
{
    m_streamingInfo = ZV_NULL;
    m_incomingGraph = m_outgoingGraph = m_generalGraph = graph;
    m_cachedIncomingSectionId = m_cachedOutgoingSectionId = m_cachedGeneralSectionId = -1;
    m_cachedNodeKey = ZVAI_INVALID_PACKED_KEY;
}

// Both arrays are kept by address and must outlive the search. They run in parallel, with numGoals
// entries; null final costs switch the goal costs off, and then the goal keys are not read by
// getCost.
void zvaiDirectedGraphVisitor::setGoals(const zvUint32* goalKeys, const zvReal* finalCosts, int numGoals)
{
    m_goalNodes = goalKeys;
    m_finalCosts = finalCosts;
    m_numGoals = numGoals;
}

// Only reads the slot. In a streamed world it holds the graph of the last key given to selectGraph
// for that slot, or null.
const zvaiDirectedGraphInstance* zvaiDirectedGraphVisitor::getGraph(GraphSlot slot) const
{
    return slot == INCOMING_GRAPH ? m_incomingGraph : slot == OUTGOING_GRAPH ? m_outgoingGraph : m_generalGraph;
}

// Points the slot at the graph of the key's section and tells whether there is one. With separate
// slots, a node in section 2 whose neighbours lie in section 3 resolves both sections once instead
// of swapping one slot back and forth.
bool zvaiDirectedGraphVisitor::selectGraph(GraphSlot slot, zvUint32 key)
{
    const zvaiDirectedGraphInstance** graph = slot == INCOMING_GRAPH   ? &m_incomingGraph
                                              : slot == OUTGOING_GRAPH ? &m_outgoingGraph
                                                                       : &m_generalGraph;
    if (!m_streamingInfo)
    {
        // One graph for every key: the others are copies of the incoming one.
        if (slot != INCOMING_GRAPH)
        {
            *graph = m_incomingGraph;
        }
        return *graph != ZV_NULL;
    }
    int* cached = slot == INCOMING_GRAPH   ? &m_cachedIncomingSectionId
                  : slot == OUTGOING_GRAPH ? &m_cachedOutgoingSectionId
                                           : &m_cachedGeneralSectionId;
    ZV_ASSERT(0x1B2D03AB, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    if (key == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    const int section = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
    // The shift is unsigned, so only the upper bound of the section needs a test. A section
    // without a graph is remembered too: the slot stays null, without another lookup, until a key
    // of a different section arrives.
    if (section != *cached)
    {
        *graph = section < m_streamingInfo->getSize() ? (*m_streamingInfo)[section].m_clusterGraphInstance : ZV_NULL;
        ZV_ASSERT(0x1B2D03AC, *graph,
                  s_slotNames[slot] << "\nNull graph at section index " << section
                                    << ". Make sure to specify the graph in e.g. zvaiWorld::loadNavMeshInstance, or "
                                       "disable hierarchical A*.");
        *cached = section;
    }
    return *graph != ZV_NULL;
}

// Makes key the node to expand. The counts are reset before anything can fail, so after a false
// return getNeighbors adds no edges.
bool zvaiDirectedGraphVisitor::nextNode(zvUint32 key, bool makeCurrent)
{
    ZV_ASSERT(0x1B2D03AD, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    m_cachedNodeKey = key;
    m_numOriginalCached = m_numOwnedCached = 0;
    m_cachedOriginalRun = m_cachedOwnedRun = zvaiInstancedEdgeRun{-1, 0};
    m_currentEdge = -1;
    // The search state is told of the key before it is checked, so it also moves on to a node that
    // turns out to be unreadable.
    if (makeCurrent && m_searchState)
    {
        m_searchState->nextNode(key);
    }
    if (key == ZVAI_INVALID_PACKED_KEY || !selectGraph(INCOMING_GRAPH, key))
    {
        return false;
    }
    const zvaiDirectedGraphInstance& g = *m_incomingGraph;
    const int n = int(key & (ZVAI_MAX_NUM_FACES - 1));
    // The instance's node count is a view that can lag behind a shared graph changed in place, so
    // the graph's own arrays are tested as well. The mask already rules out negative indices.
    const bool inside = n < g.getNumNodes() && g.getOriginalGraph() && n < g.getOriginalGraph()->getNumNodes() &&
                        n < g.getOriginalGraph()->m_positions.getSize();
    ZV_ASSERT(0x1B2D03AE, inside, "n >= 0 && n < m_numOriginalNodes");
    if (!inside)
    {
        return false;
    }
    const zvArray<Edge>& originalEdges = g.getOriginalGraph()->m_edges;
    zvaiInstancedEdgeRun original = g.getOriginalEdgeRun(n);
    // A run reaching outside the edges of a graph that was never validated is read only where it lies inside.
    if (original.m_startEdgeIndex < 0 || original.m_numEdges < 0 ||
        original.m_startEdgeIndex + original.m_numEdges > originalEdges.getSize())
    {
        original = zvaiInstancedEdgeRun{0, 0};
    }
    zvaiInstancedEdgeRun owned = g.getOwnedEdgeRun(n);
    // Owned runs count on from the original edges: with 100 original edges, the run {104, 3} means
    // entries 4 to 6 of m_ownedEdges.
    const int ownedIndex = owned.m_startEdgeIndex - g.getNumOriginalEdges();
    // A node without owned edges has the run {-1, 0}, whose index is negative by design, so the
    // range is only checked when there are edges.
    if (owned.m_numEdges > 0)
    {
        ZV_ASSERT(0x1B2D03AF, ownedIndex >= 0, "ownedIndex >= 0");
        if (ownedIndex < 0 || ownedIndex + owned.m_numEdges > g.getNumOwnedEdges())
        {
            owned = zvaiInstancedEdgeRun{-1, 0};
        }
    }
    m_cachedOriginalRun = original;
    m_cachedOwnedRun = owned;
    g.getNodePositionWorld(n, m_cachedPosition);

    const int total = original.m_numEdges + owned.m_numEdges;
    if (m_edgeCache.getCapacity() < total && m_edgeCache.reserve(zvMax2(total, int(2 * EDGE_CACHE_BLOCK))).isFailure())
    {
        // Out of memory for an unusually wide node: it is expanded through the edges that fit.
        const int room = m_edgeCache.getCapacity();
        // Original edges take the room first. With room for 10, a node of 8 original and 5 owned
        // edges keeps 8 and 2.
        original.m_numEdges = zvMin2(original.m_numEdges, room);
        owned.m_numEdges = zvMin2(owned.m_numEdges, room - original.m_numEdges);
        m_cachedOriginalRun.m_numEdges = original.m_numEdges;
        m_cachedOwnedRun.m_numEdges = owned.m_numEdges;
    }
    m_edgeCache.clear();
    // Original edges go in before owned ones, the order getNeighbors repeats. They are copies, so
    // completing the targets below leaves the shared graph untouched.
    for (int i = 0; i < original.m_numEdges; ++i)
    {
        m_edgeCache.pushBackUnchecked(originalEdges[original.m_startEdgeIndex + i]);
    }
    for (int i = 0; i < owned.m_numEdges; ++i)
    {
        m_edgeCache.pushBackUnchecked(g.m_ownedEdges[ownedIndex + i]);
    }
    m_numOriginalCached = original.m_numEdges;
    m_numOwnedCached = owned.m_numEdges;
    // A negative runtime id is taken as section 0; shifted as it is, it would set all the section
    // bits.
    const zvUint32 sectionBits = zvUint32(g.getRuntimeId() < 0 ? 0 : g.getRuntimeId()) << ZVAI_NUM_BITS_FOR_INDEX;
    for (int i = 0; i < m_edgeCache.getSize(); ++i)
    {
        Edge& e = m_edgeCache[i];
        // External targets keep the section they name. An unset target must stay invalid, since
        // masking it would make it look like the key of a real node.
        if (!isExternal(e) && e.m_target != ZVAI_INVALID_PACKED_KEY)
        {
            e.m_target = sectionBits | (e.m_target & (ZVAI_MAX_NUM_FACES - 1));
        }
    }
    return true;
}

// Appends instance edge indices, not node keys. An original run {20, 3} and an owned run {104, 2}
// give 20, 21, 22, 104, 105, and the entry at position i belongs to cache entry i. For a key other
// than the current node, or when out of memory, the list is left as it was.
void zvaiDirectedGraphVisitor::getNeighbors(zvUint32 key, zvArray<int>& neighbors) const
{
    ZV_ASSERT(0x1B2D03B0, key == m_cachedNodeKey, "nit == m_cachedNodeKey");
    ZV_ASSERT(0x1B2D03B1, neighbors.isEmpty(), "neighbors.isEmpty()");
    const int total = getNumCachedEdges();
    ZV_ASSERT(0x1B2D03B2, neighbors.getCapacity() >= total,
              "For performance, neighbors array should be pre-allocated to contain all possible neighbors.");
    if (key != m_cachedNodeKey || neighbors.reserve(neighbors.getSize() + total).isFailure())
    {
        return;
    }
    for (int i = 0; i < m_numOriginalCached; ++i)
    {
        neighbors.pushBackUnchecked(m_cachedOriginalRun.m_startEdgeIndex + i);
    }
    for (int i = 0; i < m_numOwnedCached; ++i)
    {
        neighbors.pushBackUnchecked(m_cachedOwnedRun.m_startEdgeIndex + i);
    }
}

// Null before the first nextEdge and after the last cached edge. The pointer leads into the cache,
// so the next nextNode call can overwrite or move what it points at.
const zvaiDirectedGraphVisitor::Edge* zvaiDirectedGraphVisitor::getCurrentEdge() const
{
    return m_currentEdge >= 0 && m_currentEdge < m_edgeCache.getSize() ? &m_edgeCache[m_currentEdge] : ZV_NULL;
}

// The key and edge index are ignored and the position comes from the counter alone. Callers
// therefore have to call this once per entry of getNeighbors, in that order, even for entries they
// reject.
zvUint32 zvaiDirectedGraphVisitor::nextEdge(zvUint32 /*key*/, int /*edgeIndex*/, bool makeCurrent)
{
    ++m_currentEdge;
    const Edge* edge = getCurrentEdge();
    const zvUint32 target = edge ? edge->m_target : ZVAI_INVALID_PACKED_KEY;
    const bool readable = target != ZVAI_INVALID_PACKED_KEY && selectGraph(OUTGOING_GRAPH, target) &&
                          int(target & (ZVAI_MAX_NUM_FACES - 1)) < m_outgoingGraph->getNumNodes();
    // An edge into a section without a graph is skipped: nothing there can be read.
    const zvUint32 result = readable ? target : ZVAI_INVALID_PACKED_KEY;
    // A skipped edge is passed on as the invalid key, so the state does not go on holding the
    // previous neighbour.
    if (makeCurrent && m_searchState)
    {
        m_searchState->setCurrentNeighbor(result);
    }
    return result;
}

// Describes the step from the current node over the current edge to adjacentKey. It relies on
// nextNode for the position and on nextEdge for the edge, and the info borrows pointers into the
// graphs and the cache.
void zvaiDirectedGraphVisitor::buildPairInfo(zvUint32 adjacentKey, int edgeIndex, zvaiDirectedGraphNodePairInfo& info)
{
    // Stands in for a node that cannot be read, so that m_node is not null beside a valid key, as
    // validate demands.
    static const Node s_noNode = {-1, 0};
    info.m_currentNodeInfo.m_nodeKey = m_cachedNodeKey;
    const zvaiDirectedGraphExplicitCost* incoming = m_incomingGraph ? m_incomingGraph->getOriginalGraph() : ZV_NULL;
    const int n = int(m_cachedNodeKey & (ZVAI_MAX_NUM_FACES - 1));
    info.m_currentNodeInfo.m_node = incoming && n < incoming->getNumNodes() ? &incoming->m_nodes[n] : &s_noNode;
    info.m_currentNodeInfo.m_position = m_cachedPosition;

    info.m_adjacentNodeInfo.m_nodeKey = adjacentKey;
    info.m_adjacentNodeInfo.m_node = &s_noNode;
    info.m_adjacentNodeInfo.m_position.setZero();
    if (adjacentKey != ZVAI_INVALID_PACKED_KEY && selectGraph(OUTGOING_GRAPH, adjacentKey))
    {
        ZV_ASSERT(0x1B2D03B3,
                  !m_streamingInfo || m_cachedOutgoingSectionId == int(adjacentKey >> ZVAI_NUM_BITS_FOR_INDEX),
                  "m_cachedOutgoingSectionId == zvaiGetRuntimeIdFromPacked(a)");
        const zvaiDirectedGraphExplicitCost* outgoing = m_outgoingGraph->getOriginalGraph();
        const int a = int(adjacentKey & (ZVAI_MAX_NUM_FACES - 1));
        if (outgoing && a < outgoing->getNumNodes() && a < outgoing->m_positions.getSize())
        {
            info.m_adjacentNodeInfo.m_node = &outgoing->m_nodes[a];
            m_outgoingGraph->getNodePositionWorld(a, info.m_adjacentNodeInfo.m_position);
        }
    }
    // An edge belongs to the section of the node it leaves, so its key takes the incoming graph's
    // id and not that of the neighbour. Ids below 0 count as 0, as in nextNode.
    const int section = m_incomingGraph && m_incomingGraph->getRuntimeId() > 0 ? m_incomingGraph->getRuntimeId() : 0;
    info.m_edge = getCurrentEdge();
    info.m_edgeKey =
        info.m_edge ? (zvUint32(section) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(edgeIndex) : ZVAI_INVALID_PACKED_KEY;
}

// Without a filter every edge passes. The info lives on the stack here, so a filter may use it
// only during the call.
bool zvaiDirectedGraphVisitor::isEdgeTraversable(zvUint32 adjacentKey, int edgeIndex)
{
    if (!m_edgeFilter)
    {
        return true;
    }
    zvaiDirectedGraphNodePairInfo info;
    buildPairInfo(adjacentKey, edgeIndex, info);
    const zvaiAstarEdgeFilter::DirectedGraphIsEnabledCallbackContext context = {m_streamingInfo, &m_agentInfo, &info};
    return m_edgeFilter->isEnabledGraphEdge(context);
}

// Returns the total cost of reaching the neighbour. An edge of cost 2.5 into a goal listed twice,
// with final costs 1 and 0.5, makes 4; with 10 so far the result is 14.
zvReal zvaiDirectedGraphVisitor::getCost(zvUint32 /*currentKey*/, zvUint32 adjacentKey, int edgeIndex, zvReal costSoFar)
{
    const Edge* edge = getCurrentEdge();
    zvReal c = edge ? edge->m_cost.getReal() : 0.0f;
    // The goal costs are added before the test against 0 below, so a stored -2 with a final cost
    // of 3 counts as 1.
    if (m_finalCosts)
    {
        // Every entry of a goal listed more than once counts.
        for (int i = 0; i < m_numGoals; ++i)
        {
            if (m_goalNodes[i] == adjacentKey)
            {
                c += m_finalCosts[i];
            }
        }
    }
    // A stored cost below 0 (or not a number) would let a search lower a node through a cycle and
    // give the parents a loop that no route reconstruction leaves: it counts as 0.
    if (!(c >= 0.0f))
    {
        c = 0.0f;
    }
    // The modifier sees the edge cost with the goal share included and already raised to at least
    // 0. A negative answer counts as 0, so it cannot bring the total below costSoFar.
    if (m_costModifier)
    {
        zvaiDirectedGraphNodePairInfo info;
        buildPairInfo(adjacentKey, edgeIndex, info);
        info.validate(m_streamingInfo);
        const zvaiAstarCostModifier::DirectedGraphGetModifiedCostCallbackContext context = {
            m_streamingInfo, &m_agentInfo, &info, zvSimdReal(costSoFar), zvSimdReal(c)};
        c = zvMax2(m_costModifier->getModifiedGraphCost(context).getReal(), 0.0f);
    }
    return costSoFar + c;
}

// World position of a node through the chosen slot; out is zero when false is returned. In a
// streamed world, a key of another section asked for through INCOMING_GRAPH also moves the graph
// from which buildPairInfo takes the current node.
bool zvaiDirectedGraphVisitor::getNodePosition(GraphSlot slot, zvUint32 key, zvVector4f& out)
{
    out.setZero();
    if (key == ZVAI_INVALID_PACKED_KEY || !selectGraph(slot, key))
    {
        return false;
    }
    const zvaiDirectedGraphInstance* g = getGraph(slot);
    const int n = int(key & (ZVAI_MAX_NUM_FACES - 1));
    const bool inside =
        g->getOriginalGraph() && n < g->getNumNodes() && n < g->getOriginalGraph()->m_positions.getSize();
    ZV_ASSERT(0x1B2D03B4, inside, "pid >= 0 && pid < m_numOriginalNodes");
    if (!inside)
    {
        return false;
    }
    g->getNodePositionWorld(n, out);
    return true;
}
