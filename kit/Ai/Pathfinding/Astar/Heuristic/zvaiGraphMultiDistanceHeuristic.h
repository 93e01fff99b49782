#pragma once

// Straight-line distance from a cell's search position to the nearest of up
// to four goal points.

#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeGraph.h>

class zvaiGraphMultiDistanceHeuristic
{
public:
    enum
    {
        MAX_NUM_GOALS = 4
    };

    struct Goal
    {
        zvVector4f m_point;
        zvaiPackedKey m_cellKey;
    };

    void init(const zvaiNavVolumeGraph* graph)
    {
        m_graph = graph;
        m_numGoals = 0;
    }
    void addGoal(const zvVector4f& point, zvaiPackedKey cellKey);
    /// 3.40282e38 for a key that names no loaded cell.
    zvReal getHeuristic(zvaiPackedKey key) const;

    const zvaiNavVolumeGraph* m_graph = ZV_NULL;
    int m_numGoals = 0;
    Goal m_goals[MAX_NUM_GOALS];
};
