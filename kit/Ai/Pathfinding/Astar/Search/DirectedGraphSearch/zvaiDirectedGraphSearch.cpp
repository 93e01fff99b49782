/*
 * Runs an A* from several start nodes to several goals, one expansion per call of iteration.
 * startSearch empties the node table and the frontier, prepares the heuristic (with a cluster
 * graph if streaming infos are given), queues the starts and marks the goals. iteration then
 * closes one node at a time and reports the status, and getTerminationCause tells which table ran
 * out of room. A start or goal that finds no room sets m_stateFullAtStart, which makes iteration
 * stop before it expands anything.
 */
#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>

#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>

namespace
{
    constexpr int s_goalNotReachableId = 0x4E0C21B0;
}

zvaiDirectedGraphSearch::zvaiDirectedGraphSearch(const zvaiSearchMemoryInfo& memory,
                                                 const zvaiSearchMemoryInfo& hierarchyMemory)
    : m_graph(ZV_NULL), m_heuristic(hierarchyMemory), m_lastClosedNode(ZVAI_INVALID_PACKED_KEY), m_memory(memory)
{
    m_state.init(memory.m_searchStateBuffer, memory.m_searchStateBuffer ? memory.m_searchStateSize : 0);
    m_openSet.bind(memory.m_openSetBuffer, memory.m_openSetBuffer ? memory.m_openSetSize : 0);
}

void zvaiDirectedGraphSearch::startSearch(zvaiDirectedGraphVisitor* visitor, const zvaiStreamingInfoArray* clusterInfos,
                                          const StartGoalInfo& info)
{
    m_lastClosedNode = ZVAI_INVALID_PACKED_KEY;
    m_stateFullAtStart = false;
    m_graph = visitor;
    // The caller's weight and cost limit survive the reset of a new search.
    const zvReal weight = m_state.getHeuristicWeight();
    const zvReal limit = m_state.getMaxPathLength();
    m_state.reset();
    m_state.init(m_memory.m_searchStateBuffer, m_memory.m_searchStateBuffer ? m_memory.m_searchStateSize : 0);
    m_state.setHeuristicWeight(weight);
    m_state.setMaxPathLength(limit);
    m_openSet.bind(m_memory.m_openSetBuffer, m_memory.m_openSetBuffer ? m_memory.m_openSetSize : 0);
    // Without a visitor the open set stays empty, so iteration answers unreachable.
    if (!visitor)
    {
        return;
    }
    visitor->m_searchState = &m_state;
    m_clusterGraph.setStreamingInfo(clusterInfos);
    // The cluster graph runs without a cost modifier or edge filter, whatever the visitor itself
    // carries.
    m_clusterGraph.m_costModifier = ZV_NULL;
    m_clusterGraph.m_edgeFilter = ZV_NULL;

    visitor->setGoals(info.m_goalNodeKeys, info.m_finalCosts, info.m_numGoals);
    const zvUint32 firstStart = info.m_numStartNodes > 0 ? info.m_startNodeKeys[0] : ZVAI_INVALID_PACKED_KEY;
    if (firstStart != ZVAI_INVALID_PACKED_KEY)
    {
        visitor->selectGraph(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, firstStart);
    }
    // Only the first start is handed to the heuristic, even when there are several. This has to
    // precede the loop below, where setStartNode uses the heuristic.
    m_heuristic.init(visitor, clusterInfos ? &m_clusterGraph : ZV_NULL, firstStart, info.m_goalNodeKeys,
                     info.m_numGoals);

    bool anyReachable = false;
    for (int i = 0; i < info.m_numStartNodes; ++i)
    {
        const zvUint32 key = info.m_startNodeKeys[i];
        // A start that cannot be read (no graph in its section, index outside it) is refused.
        if (key == ZVAI_INVALID_PACKED_KEY || !visitor->nextNode(key, false))
        {
            continue;
        }
        // A repeated start needs no new node, so with a full table it falls through to the
        // duplicate test and does not count as lack of room.
        if (m_state.isFull() && !m_state.getNode(key)->hasFlag(zvaiSearchStateNode::NODE_START))
        {
            m_stateFullAtStart = true;
            continue;
        }
        // A start listed twice keeps its first entry.
        if (m_state.getNode(key)->hasFlag(zvaiSearchStateNode::NODE_START))
        {
            // This holds even if the later entry is cheaper: the same key listed with costs 5 and
            // then 2 stays at 5.
            continue;
        }
        if (m_state.setStartNode(m_heuristic, key, 0.0f))
        {
            anyReachable = true;
            // The initial cost is written before the insert below reads the node's f cost; written
            // later, it would leave the queued cost out of date.
            m_state.getOrCreateNode(key)->m_gCost = info.m_initialCosts ? info.m_initialCosts[i] : 0.0f;
            ZV_ASSERT(0x4E0C21B1, m_openSet.isOk(), "m_openSet.isOk()");
            if (!m_openSet.isFull())
            {
                m_openSet.insert(key, m_state.getFCost(key));
            }
        }
    }
    // What is tested is that no start was accepted; no edge has been followed yet. A full table is
    // not reported here, as iteration answers terminated for it.
    if (!anyReachable && !m_stateFullAtStart)
    {
        ZV_WARN(s_goalNotReachableId, "Search goal not reachable!");
        if (zvError* handler = zvError::getInstancePtr())
        {
            // The id is switched off once it has been raised, so later searches do not repeat the
            // warning while it stays off.
            handler->setEnabled(s_goalNotReachableId, false);
        }
    }
    for (int i = 0; i < info.m_numGoals; ++i)
    {
        const zvUint32 goal = info.m_goalNodeKeys[i];
        // A goal in a section without a graph is refused: no edge can be read into it.
        if (goal != ZVAI_INVALID_PACKED_KEY && visitor->selectGraph(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, goal) &&
            !m_state.markGoal(goal))
        {
            m_stateFullAtStart = true;
        }
    }
}

int zvaiDirectedGraphSearch::getTerminationCause() const
{
    // The node table is tested first, so it is the cause given when both are full. The answer
    // comes from the tables as they are now; a search that ended with room left in both gives
    // NOT_TERMINATED.
    if (m_stateFullAtStart || m_state.isFull())
    {
        return zvaiAstarOutputParameters::TERMINATED_SEARCH_STATE_FULL;
    }
    return m_openSet.isFull() ? zvaiAstarOutputParameters::TERMINATED_OPEN_SET_FULL
                              : zvaiAstarOutputParameters::NOT_TERMINATED;
}

zvUint32 zvaiDirectedGraphSearch::expandNode()
{
    // Needs a graph and a non-empty open set; iteration checks both before it calls this.
    return zvaiDirectedGraphExpandNode(*m_graph, m_state, m_openSet, m_heuristic);
}

int zvaiDirectedGraphSearch::iteration()
{
    if (m_stateFullAtStart)
    {
        return zvaiAstarOutputParameters::SEARCH_TERMINATED;
    }
    if (m_openSet.isEmpty() || !m_graph)
    {
        return zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
    }
    m_lastClosedNode = expandNode();
    if (m_state.getNode(m_lastClosedNode)->hasFlag(zvaiSearchStateNode::NODE_GOAL))
    {
        return zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
    }
    // Fullness is tested before emptiness here: if the last open node was closed while the node
    // table is full, the answer is terminated, not unreachable.
    if (m_openSet.isFull() || m_state.isFull())
    {
        return zvaiAstarOutputParameters::SEARCH_TERMINATED;
    }
    return m_openSet.isEmpty() ? zvaiAstarOutputParameters::SEARCH_UNREACHABLE
                               : zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
}
