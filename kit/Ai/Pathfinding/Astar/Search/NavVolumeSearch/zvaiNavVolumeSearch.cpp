/*
 * Runs A* over volume cells one expansion at a time. startSearch seeds the node table and the open
 * set, then each iteration pops the cheapest key, lets expandNode update its neighbours and turns
 * the outcome into a status. The table holds costs, parents and flags, while the heap holds keys
 * ordered by f cost, so a node's open flag has to match its presence in the heap. The weight and
 * cost limit belong between init and startSearch: init resets them, and the start's f cost already
 * uses the weight.
 */
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeSearch.h>

#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

zvaiNavVolumeSearch::zvaiNavVolumeSearch(const zvaiSearchMemoryInfo& memory)
    : m_graph(ZV_NULL), m_lastNode(ZVAI_INVALID_PACKED_KEY), m_memory(memory)
{
    init();
}

void zvaiNavVolumeSearch::init()
{
    m_state.reset();
    // A null buffer is passed on with size 0, which leaves the table without capacity and avoids
    // the assert on a null buffer with a size.
    m_state.init(m_memory.m_searchStateBuffer, m_memory.m_searchStateBuffer ? m_memory.m_searchStateSize : 0);
    m_openset.bind(m_memory.m_openSetBuffer, m_memory.m_openSetBuffer ? m_memory.m_openSetSize : 0);
    m_lastNode = ZVAI_INVALID_PACKED_KEY;
}

void zvaiNavVolumeSearch::startSearch(zvaiNavVolumeGraph* graph, const StartGoalInfo& info)
{
    m_graph = graph;
    m_lastNode = ZVAI_INVALID_PACKED_KEY;
    m_heuristic.init(graph);
    // Nothing is seeded on this path, so with an empty open set the next iteration reports
    // SEARCH_UNREACHABLE.
    if (graph == ZV_NULL || info.m_numGoals < 1 || info.m_goalPoints == ZV_NULL || info.m_goalCellKeys == ZV_NULL)
    {
        return;
    }
    graph->m_searchState = &m_state;
    ZV_ASSERT(0x4B1D7A32, graph->m_numGoals == 1, "m_numGoals == 1");
    // The goal has to be known before setStartNode below, which asks the heuristic for the start's
    // value.
    m_heuristic.addGoal(info.m_goalPoints[0], info.m_goalCellKeys[0]);

    const zvaiPackedKey start = info.m_startCellKey;
    const zvaiNavVolumeInstance* instance;
    int cell;
    // setStartNode also fails when the start's heuristic value is not below ZV_REAL_MAX. The heap
    // then receives no start.
    if (graph->resolveCell(start, instance, cell) && m_state.setStartNode(m_heuristic, start, 0.0f) &&
        !m_openset.isFull())
    {
        m_openset.insert(start, m_state.getFCost(start));
    }
    for (int i = 0; i < info.m_numGoals; ++i)
    {
        if (graph->resolveCell(info.m_goalCellKeys[i], instance, cell))
        {
            // This creates the goal's node ahead of time, so it takes a table slot even if the
            // search never gets there. It has neither the open nor the closed flag, so the first
            // route to it is accepted without a cost comparison.
            m_state.markGoal(info.m_goalCellKeys[i]);
        }
    }
}

int zvaiNavVolumeSearch::iteration()
{
    if (m_openset.isEmpty() || m_graph == ZV_NULL)
    {
        return zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
    }
    // The goal counts as reached when it is popped, not when it is first seen, so a cheaper route
    // found while it waits in the heap still replaces the earlier one. Its own edges are expanded
    // before the test below.
    m_lastNode = expandNode();
    // Only the heuristic's goal ends the search; other goal cells are ordinary nodes.
    if (m_heuristic.m_numGoals > 0 && m_lastNode == m_heuristic.m_goals[0].m_cellKey)
    {
        return zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
    }
    // Tested after success, so a search that fills a buffer while expanding its goal still
    // succeeds. Tested before emptiness, because a full table may have left neighbours unvisited
    // and unreachable would then be unproven.
    if (m_openset.isFull() || m_state.isFull())
    {
        return zvaiAstarOutputParameters::SEARCH_TERMINATED;
    }
    return m_openset.isEmpty() ? zvaiAstarOutputParameters::SEARCH_UNREACHABLE
                               : zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
}

zvUint32 zvaiNavVolumeSearch::expandNode()
{
    zvaiNavVolumeGraph& graph = *m_graph;
    const zvUint32 key = m_openset.popMinimum();
    // Records this node as the parent that setParent stores and as the one closeNode closes, so it
    // has to run before a neighbour becomes current.
    m_state.nextNode(key);
    const zvaiNavVolumeInstance* current;
    int currentCell;
    if (!graph.resolveCell(key, current, currentCell))
    {
        // The key has already left the heap, so its open flag must go too; otherwise a later route
        // would try to adjust an entry that is not there.
        m_state.closeNode(key);
        return key;
    }
    // Read before the loop, because setCurrentNeighbor moves the table's current node and getGCost
    // would then warn and switch it back.
    const zvReal g = m_state.getGCost(key);
    zvAabb currentAabb;
    current->getCellWorldAabb(currentCell, currentAabb);
    const zvVector4f currentPosition = graph.getPosition(key, currentAabb, false);

    int start, count, ownedStart, ownedCount;
    zvaiNavVolumeGraph::getEdgeRange(*current, currentCell, start, count, ownedStart, ownedCount);
    // Sized for both runs together, which is what lets the pushes below skip their capacity check.
    zvLocalArray<int> neighbors(count + ownedCount);
    for (int e = start; e < start + count; ++e)
    {
        neighbors.pushBackUnchecked(e);
    }
    for (int e = ownedStart; e < ownedStart + ownedCount; ++e)
    {
        neighbors.pushBackUnchecked(e);
    }

    zvaiNavVolumeCellPairInfo& pair = graph.m_cachedModifierInfo;
    pair.m_currentCellInfo.m_cellKey = key;
    pair.m_currentCellInfo.m_cell = &current->getCell(currentCell);
    // Stops as soon as the table is full, before a further neighbour could ask for a node that has
    // no room.
    for (int i = 0; i < neighbors.getSize() && !m_state.isFull(); ++i)
    {
        const zvaiNavVolume::Edge& edge = current->getEdge(neighbors[i]);
        const zvaiPackedKey target = zvaiNavVolumeGraph::getOppositeKey(*current, edge);
        const zvaiNavVolumeInstance* adjacent;
        int adjacentCell;
        // A neighbour gets its node here, before the filter is asked, so a rejected cell still
        // uses table space.
        if (!graph.resolveCell(target, adjacent, adjacentCell) || !m_state.setCurrentNeighbor(target))
        {
            continue;
        }
        zvaiSearchStateNode* node = m_state.getCurrentNodeState();
        pair.m_adjacentCellInfo.m_cellKey = target;
        pair.m_adjacentCellInfo.m_cell = &adjacent->getCell(adjacentCell);
        // The index part counts through original and owned edges alike, and the section is that of
        // the current cell.
        pair.m_edgeKey = zvaiGetPackedKey(zvaiGetRuntimeIdFromPacked(key), neighbors[i]);
        pair.m_edge = &edge;
        if (graph.m_edgeFilter)
        {
            const zvaiAstarEdgeFilter::VolumeEdgeFilterContext context = {current, &graph.m_agentInfo, &pair,
                                                                          zvaiNavVolumeGraph::STEP_FLAGS_SEARCH};
            if (!graph.m_edgeFilter->isEnabledVolumeEdge(context))
            {
                continue;
            }
        }
        zvAabb adjacentAabb;
        adjacent->getCellWorldAabb(adjacentCell, adjacentAabb);
        const bool usable = currentAabb.isValid() && adjacentAabb.isValid();
        ZV_ASSERT(0x4B1D7A33, usable, "cellAabb.isValid() && !cellAabb.isEmpty()");
        if (!usable)
        {
            continue;
        }
        zvAabb portal;
        zvaiNavVolumeGraph::getPortal(currentAabb, adjacentAabb, portal);
        zvVector4f portalCentre;
        portalCentre.setInterpolate(portal.m_min, portal.m_max, zvSimdReal(0.5f));
        const zvVector4f adjacentPosition = graph.getPosition(target, adjacentAabb, true);
        // The step bends through the portal centre. With 3 to the portal and 4 beyond it the step
        // is 7, so a cell at g 10 offers its neighbour 17.
        const zvSimdReal a = currentPosition.distanceTo<ZV_ACCURACY_FULL>(portalCentre);
        const zvSimdReal b = portalCentre.distanceTo<ZV_ACCURACY_FULL>(adjacentPosition);
        zvReal step = (a + b).getReal();
        if (graph.m_costModifier)
        {
            const zvaiAstarCostModifier::VolumeCostModifierContext context = {
                current, &graph.m_agentInfo, &pair, zvaiNavVolumeGraph::STEP_FLAGS_SEARCH, zvSimdReal(g), a, b};
            // A negative step would reopen closed cells at ever lower costs and close loops of parents.
            step = zvMax2(graph.m_costModifier->getModifiedVolumeCost(context).getReal(), 0.0f);
        }
        const zvReal newG = g + step;
        if (m_state.isAboveCostLimit(newG))
        {
            continue;
        }
        const bool wasOpen = node->hasFlag(zvaiSearchStateNode::NODE_OPEN);
        const bool wasClosed = node->hasFlag(zvaiSearchStateNode::NODE_CLOSED);
        // A known cell is updated only by a strictly cheaper route: with 12 stored, 12 is skipped
        // and 11 goes on, even if the cell was closed. A NaN cost compares false and is skipped as
        // well.
        if ((wasOpen || wasClosed) && !(node->m_gCost > newG))
        {
            continue;
        }
        // Has to precede openNode, since setGCost asks for the heuristic only while the node is
        // neither open nor closed. The f cost below needs both values.
        m_state.setGCost(m_heuristic, target, newG);
        m_state.setParent(target, key);
        const zvReal f = m_state.getFCost(target);
        // A first-seen cell dropped here keeps its cost and parent but no flag, so a later route
        // is judged without comparing against them.
        if (m_state.isAboveCostLimit(f))
        {
            continue;
        }
        if (wasOpen)
        {
            // The key is already in the heap; inserting it again would leave two entries for one
            // node.
            m_openset.adjustValue(target, f);
        }
        else
        {
            // The heap stays full after this break, so iteration reports SEARCH_TERMINATED unless
            // this expansion was the goal's.
            if (m_openset.isFull())
            {
                break;
            }
            // For a closed cell reached more cheaply this also clears the closed flag, and the
            // cell is expanded again.
            m_state.openNode(target);
            m_openset.insert(target, f);
        }
    }
    m_state.closeNode(key);
    neighbors.release();
    return key;
}
