/*
 * Advances an A* over a directed graph one closed node at a time, so a caller can stop it and
 * resume later. startSearch seeds the node table (m_state) and the frontier (m_openSet) with the
 * start keys; iteration closes the next open node, and iterateUntilClosed repeats that until one
 * chosen node is settled. Both tables live in the buffers m_memory describes. startSearch does not
 * empty them, so reset has to come before an unrelated search.
 */
#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphEuclideanSearch.h>

#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

void zvaiGraphDistanceHeuristic::setGoal(zvaiDirectedGraphVisitor* visitor, zvUint32 key)
{
    m_graph = visitor;
    m_goal = key;
    if (!visitor || !visitor->getNodePosition(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, key, m_goalPosition))
    {
        m_goalPosition.setZero();
    }
}

zvReal zvaiGraphDistanceHeuristic::getHeuristic(zvUint32 key) const
{
    zvVector4f p;
    if (!m_graph || !m_graph->getNodePosition(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, key, p))
    {
        // An estimate of 0 never exceeds the real remaining cost, so such a node is ranked by its
        // cost so far alone.
        return 0.0f;
    }
    return p.distanceTo<ZV_ACCURACY_FULL>(m_goalPosition).getReal();
}

zvaiDirectedGraphEuclideanSearch::zvaiDirectedGraphEuclideanSearch(const zvaiSearchMemoryInfo& memory)
    : m_graph(ZV_NULL), m_memory(memory)
{
    reset();
}

void zvaiDirectedGraphEuclideanSearch::reset()
{
    m_graph = ZV_NULL;
    m_state.reset();
    m_state.init(m_memory.m_searchStateBuffer, m_memory.m_searchStateBuffer ? m_memory.m_searchStateSize : 0);
    // A missing buffer counts as 0 bytes: the heap is then empty and full at once (0 >= 0), so
    // addStartNode adds nothing and iteration answers unreachable.
    m_openSet.bind(m_memory.m_openSetBuffer, m_memory.m_openSetBuffer ? m_memory.m_openSetSize : 0);
    m_heuristic = zvaiGraphDistanceHeuristic();
}

void zvaiDirectedGraphEuclideanSearch::startSearch(zvaiDirectedGraphVisitor* visitor, const zvUint32* startKeys,
                                                   int numStarts, zvUint32 goalKey)
{
    if (m_state.isFull() || !visitor)
    {
        return;
    }
    m_graph = visitor;
    // The goal comes before the starts because addStartNode needs the heuristic for each start's
    // estimate. Set here too, the heuristic has its goal even when setGoal below refuses the key.
    m_heuristic.setGoal(visitor, goalKey);
    visitor->m_searchState = &m_state;
    setGoal(goalKey);
    for (int i = 0; i < numStarts; ++i)
    {
        // A start in a section without a graph is refused: its edges cannot be read.
        if (startKeys[i] != ZVAI_INVALID_PACKED_KEY &&
            visitor->selectGraph(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, startKeys[i]))
        {
            addStartNode(startKeys[i]);
        }
    }
}

void zvaiDirectedGraphEuclideanSearch::addStartNode(zvUint32 key)
{
    if (m_state.isFull() || m_openSet.isFull())
    {
        return;
    }
    m_state.setStartNode(m_heuristic, key, 0.0f);
    m_openSet.insert(key, m_state.getFCost(key));
}

void zvaiDirectedGraphEuclideanSearch::setGoal(zvUint32 key)
{
    if (key == ZVAI_INVALID_PACKED_KEY || !m_graph ||
        !m_graph->selectGraph(zvaiDirectedGraphVisitor::OUTGOING_GRAPH, key))
    {
        return;
    }
    m_state.markGoal(key);
    m_heuristic.setGoal(m_graph, key);
}

int zvaiDirectedGraphEuclideanSearch::iteration()
{
    if (m_openSet.isEmpty() || !m_graph)
    {
        return zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
    }
    const zvUint32 closed = zvaiDirectedGraphExpandNode(*m_graph, m_state, m_openSet, m_heuristic);
    // Tested before the space checks: a goal closed by the very expansion that fills a table still
    // counts as success.
    if (m_state.getNode(closed)->hasFlag(zvaiSearchStateNode::NODE_GOAL))
    {
        return zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
    }
    if (!m_openSet.isFull() && !m_state.isFull())
    {
        return m_openSet.isEmpty() ? zvaiAstarOutputParameters::SEARCH_UNREACHABLE
                                   : zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
    }
    return zvaiAstarOutputParameters::SEARCH_TERMINATED;
}

zvReal zvaiDirectedGraphEuclideanSearch::getGCost(zvUint32 key) const
{
    return key == ZVAI_INVALID_PACKED_KEY ? ZV_REAL_MAX : m_state.getNode(key)->m_gCost;
}

zvUint32 zvaiDirectedGraphEuclideanSearch::getParent(zvUint32 key) const
{
    if (key == ZVAI_INVALID_PACKED_KEY)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const zvaiSearchStateNode* parent = getParentNode(m_state.getNode(key));
    return parent ? parent->m_index : ZVAI_INVALID_PACKED_KEY;
}

const zvaiSearchStateNode* zvaiDirectedGraphEuclideanSearch::getParentNode(const zvaiSearchStateNode* node) const
{
    // The parent is stored as a position in the node table, not as a key; a negative one means
    // there is no parent.
    if (!node || node->m_parentIndex < 0 || node->m_parentIndex >= m_state.getNumNodes())
    {
        return ZV_NULL;
    }
    return &m_state.getNodeAt(node->m_parentIndex);
}

zvaiDirectedGraphEuclideanSearch::RunResult
zvaiDirectedGraphEuclideanSearch::iterateUntilClosed(const zvaiSearchStateNode& node)
{
    ZV_TIMER_BEGIN("TtAbstractSearch");
    RunResult result = RUN_NODE_CLOSED;
    // The flag is read again on each pass, so node must be the live entry in m_state, not a copy.
    // A node already closed costs no iteration. The status of iteration is ignored: closing the
    // search's goal does not end this loop unless that goal is node.
    while (!node.hasFlag(zvaiSearchStateNode::NODE_CLOSED))
    {
        if (m_openSet.isEmpty())
        {
            result = RUN_UNREACHABLE;
            break;
        }
        if (m_openSet.isFull() || m_state.isFull())
        {
            result = RUN_OUT_OF_SPACE;
            break;
        }
        iteration();
    }
    ZV_TIMER_END();
    return result;
}
