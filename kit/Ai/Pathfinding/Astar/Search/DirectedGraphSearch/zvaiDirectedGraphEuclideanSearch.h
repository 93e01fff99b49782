#pragma once

// The coarse search of the hierarchical heuristics: an A* over cluster graphs
// from the goal clusters toward the start cluster, advanced only as far as
// the heuristic's questions need. A settled cluster keeps the cost from the
// nearest goal cluster and a parent one cluster nearer to it. In its node
// flags "start" marks a goal cluster of the heuristic and "goal" the
// heuristic's start cluster.

#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphVisitor.h>

/// Straight-line distance from a node to one goal node.
struct zvaiGraphDistanceHeuristic
{
    zvaiGraphDistanceHeuristic() { m_goalPosition.setZero(); }
    void setGoal(zvaiDirectedGraphVisitor* visitor, zvUint32 key);
    /// 0 for a node whose position cannot be read.
    zvReal getHeuristic(zvUint32 key) const;

    zvaiDirectedGraphVisitor* m_graph = ZV_NULL;
    zvUint32 m_goal = ZVAI_INVALID_PACKED_KEY;
    zvVector4f m_goalPosition;
};

class zvaiDirectedGraphEuclideanSearch
{
public:
    explicit zvaiDirectedGraphEuclideanSearch(const zvaiSearchMemoryInfo& memory);
    zvaiDirectedGraphEuclideanSearch(const zvaiDirectedGraphEuclideanSearch&) = delete;
    zvaiDirectedGraphEuclideanSearch& operator=(const zvaiDirectedGraphEuclideanSearch&) = delete;

    /// Back to no search over the same buffers.
    void reset();

    /// Nothing when the node table is full already; starts of -1 are skipped.
    void startSearch(zvaiDirectedGraphVisitor* visitor, const zvUint32* startKeys, int numStarts, zvUint32 goalKey);
    void addStartNode(zvUint32 key);
    void setGoal(zvUint32 key);

    /// A zvaiAstarOutputParameters::SearchStatus value: 0 in progress, 1 the goal was closed, 2 the
    /// open set is empty, 3 the open set or the node table is full.
    int iteration();

    enum RunResult
    {
        RUN_NODE_CLOSED,
        /// The open set ran empty first: the node cannot be reached.
        RUN_UNREACHABLE,
        /// The open set or the node table filled first.
        RUN_OUT_OF_SPACE
    };
    /// Iterates until node (a node of this search's state) is closed; the hierarchical heuristics
    /// run their coarse searches this way, one node at a time.
    RunResult iterateUntilClosed(const zvaiSearchStateNode& node);

    /// Cost of the node from the nearest goal cluster; 3.40282e38 for an absent node.
    zvReal getGCost(zvUint32 key) const;
    /// The node one step nearer to a goal cluster, or -1.
    zvUint32 getParent(zvUint32 key) const;
    const zvaiSearchStateNode* getParentNode(const zvaiSearchStateNode* node) const;

    zvaiDirectedGraphVisitor* m_graph;
    zvaiHashSearchState m_state;
    zvaiHeapOpenSet m_openSet;
    zvaiGraphDistanceHeuristic m_heuristic;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    zvaiSearchMemoryInfo m_memory;
};
