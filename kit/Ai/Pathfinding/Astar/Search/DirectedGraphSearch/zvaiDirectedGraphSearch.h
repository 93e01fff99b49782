#pragma once

// A* over the directed graphs of the loaded sections (or one graph), through
// a visitor, with the hierarchical graph heuristic. Step-wise: start, then
// one expansion per iteration; the caller bounds the iterations and reads
// the route back from the search state.

#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalGraphHeuristic.h>

class zvaiDirectedGraphSearch
{
public:
    struct StartGoalInfo
    {
        const zvUint32* m_startNodeKeys = ZV_NULL;
        /// One per start node, or null for 0 each.
        const zvReal* m_initialCosts = ZV_NULL;
        zvInt32 m_numStartNodes = 0;
        const zvUint32* m_goalNodeKeys = ZV_NULL;
        /// One per goal, added to every step into that goal; or null.
        const zvReal* m_finalCosts = ZV_NULL;
        zvInt32 m_numGoals = 0;
    };

    zvaiDirectedGraphSearch(const zvaiSearchMemoryInfo& memory, const zvaiSearchMemoryInfo& hierarchyMemory);
    zvaiDirectedGraphSearch(const zvaiDirectedGraphSearch&) = delete;
    zvaiDirectedGraphSearch& operator=(const zvaiDirectedGraphSearch&) = delete;

    /// clusterInfos (or null) holds the cluster graph of each section, for the heuristic. Starts and
    /// goals in sections without a graph are refused.
    void startSearch(zvaiDirectedGraphVisitor* visitor, const zvaiStreamingInfoArray* clusterInfos,
                     const StartGoalInfo& info);
    /// A zvaiAstarOutputParameters::SearchStatus value: 0 in progress, 1 a goal was closed, 2 the
    /// open set is empty, 3 the open set or the search state is full (at once when the state could
    /// not hold every start and goal).
    int iteration();
    zvUint32 expandNode();

    zvUint32 getLastClosedNode() const { return m_lastClosedNode; }
    /// Why iteration answered 3: a zvaiAstarOutputParameters::TerminationCause value.
    int getTerminationCause() const;

    zvaiDirectedGraphVisitor* m_graph;
    zvaiHashSearchState m_state;
    zvaiHeapOpenSet m_openSet;
    zvaiHierarchicalGraphHeuristic m_heuristic;
    zvUint32 m_lastClosedNode;
    zvaiDirectedGraphVisitor m_clusterGraph;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    zvaiSearchMemoryInfo m_memory;
    /// A start or goal found the search state full, so the search cannot be sound.
    bool m_stateFullAtStart = false;
};
