#pragma once

// A* over the cells of the loaded nav-volume sections towards one goal: the
// same step-wise search as over nav meshes, whose nodes are cells, whose
// positions are cell centres (the start and goal points for their cells) and
// whose steps pass through the centre of the face two cells share.

#include <Ai/Pathfinding/Astar/Heuristic/zvaiGraphMultiDistanceHeuristic.h>
#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>

class zvaiNavVolumeSearch
{
public:
    struct StartGoalInfo
    {
        zvVector4f m_startPoint;
        const zvVector4f* m_goalPoints = ZV_NULL;
        zvaiPackedKey m_startCellKey = ZVAI_INVALID_PACKED_KEY;
        const zvaiPackedKey* m_goalCellKeys = ZV_NULL;
        zvInt32 m_numGoals = 0;
    };

    explicit zvaiNavVolumeSearch(const zvaiSearchMemoryInfo& memory);
    zvaiNavVolumeSearch(const zvaiNavVolumeSearch&) = delete;
    zvaiNavVolumeSearch& operator=(const zvaiNavVolumeSearch&) = delete;

    /// Resets the state and binds the buffers given at construction.
    void init();
    /// The graph is filled and the state's weight and cost limit set by the caller.
    void startSearch(zvaiNavVolumeGraph* graph, const StartGoalInfo& info);
    /// A zvaiAstarOutputParameters::SearchStatus value: 0 in progress, 1 the goal cell was reached, 2 the
    /// open set is empty, 3 the open set or the node table is full.
    int iteration();
    zvUint32 expandNode();

    zvaiNavVolumeGraph* m_graph;
    zvaiHashSearchState m_state;
    zvaiHeapOpenSet m_openset;
    zvaiGraphMultiDistanceHeuristic m_heuristic;
    zvUint32 m_lastNode;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    zvaiSearchMemoryInfo m_memory;
};
