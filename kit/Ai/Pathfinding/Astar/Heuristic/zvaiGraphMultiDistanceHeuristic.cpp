/*
 * Estimates the remaining cost of a volume search as the distance from a cell to its closest goal.
 * init sets the graph and empties the goal list, so goals are added after it and before the first
 * estimate; a fifth goal is reported and dropped.
 */
#include <Ai/Pathfinding/Astar/Heuristic/zvaiGraphMultiDistanceHeuristic.h>

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

void zvaiGraphMultiDistanceHeuristic::addGoal(const zvVector4f& point, zvaiPackedKey cellKey)
{
    const bool room = m_numGoals < MAX_NUM_GOALS && m_numGoals >= 0;
    ZV_ASSERT(0x4B1D7A30, room, "m_numGoals < MAX_NUM_GOALS && m_numGoals >= 0");
    if (room)
    {
        m_goals[m_numGoals].m_point = point;
        m_goals[m_numGoals].m_cellKey = cellKey;
        ++m_numGoals;
    }
}

zvReal zvaiGraphMultiDistanceHeuristic::getHeuristic(zvaiPackedKey key) const
{
    ZV_ASSERT(0x4B1D7A31, m_numGoals > 0, "m_numGoals > 0");
    const zvaiNavVolumeInstance* instance;
    int cell;
    // The null test precedes resolveCell, which fills the instance and cell read below.
    if (m_graph == ZV_NULL || m_numGoals <= 0 || !m_graph->resolveCell(key, instance, cell))
    {
        return ZV_REAL_MAX;
    }
    zvAabb box;
    instance->getCellWorldAabb(cell, box);
    // The last argument is false for the start cell alone.
    const zvVector4f position = m_graph->getPosition(key, box, key != m_graph->m_startCellKey);
    zvReal best = ZV_REAL_MAX;
    for (int i = 0; i < m_numGoals; ++i)
    {
        best = zvMin2(best, position.distanceTo<ZV_ACCURACY_FULL>(m_goals[i].m_point).getReal());
    }
    return best;
}
