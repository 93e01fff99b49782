#pragma once

// The straight-line shortcut of volume path finding: a walk from the start
// cell to the end cell along the segment between two points, cell by cell
// through shared faces, telling whether the segment stays inside the loaded
// volumes and what it costs.

#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeGraph.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>

class zvaiVolumeLineOfSightUtil
{
public:
    /// Step flags the filter and the modifier get from the walk.
    enum StepFlags : zvUint8
    {
        STEP_LEAVING_START = 0x12,
        STEP_LATER = 0x22,
        STEP_END_CELL = 0x42,
        STEP_MODIFIER = 0x52
    };

    struct LineOfSightInput
    {
        LineOfSightInput() : m_maxNumberOfIterations(100000), m_costModifier(ZV_NULL), m_edgeFilter(ZV_NULL) {}

        zvVector4f m_startPoint;
        zvVector4f m_endPoint;
        zvaiPackedKey m_startCellKey;
        zvaiPackedKey m_endCellKey;
        zvInt32 m_maxNumberOfIterations;
        zvaiAgentTraversalInfo m_agentInfo;
        const zvaiAstarCostModifier* m_costModifier;
        const zvaiAstarEdgeFilter* m_edgeFilter;
    };

    /// True when the segment reaches the end cell within the iterations; the crossed cells (start and end
    /// included; emptied on false; with doNotGrow, only while the array has room), the cell steps and the
    /// cost (the length, or what the modifier makes of it) go to the outputs that are given.
    static bool checkLineOfSight(const zvArray<zvaiStreamingCollection::InstanceInfo>& sections,
                                 const LineOfSightInput& input, zvArray<zvaiPackedKey>* visitedCellsOut, bool doNotGrow,
                                 int* numStepsOut, zvReal* costOut);
};

class zvaiVolumePathSmoothingUtil
{
public:
    /// Start point, one point on each face shared by consecutive cells (relaxed three times towards the
    /// straight line and kept in its face), the end point, then the terminator when the block has room.
    /// False when a block filled up.
    static bool smoothPath(const zvArray<zvaiStreamingCollection::InstanceInfo>& sections,
                           const zvArrayBase<zvaiPackedKey>& cells, zvaiPackedKey startCellKey,
                           const zvVector4f& startPoint, const zvVector4f& endPoint,
                           zvArray<zvaiPath::PathPoint>* pathOut, zvaiPath::PathPoint* blockOut, int blockCapacity);

    /// Where segment from -> to crosses the plane of the portal's flat axis, as a parameter (not clamped);
    /// false when the segment runs parallel to it.
    static bool crossPortalPlane(const zvVector4f& from, const zvVector4f& to, const zvAabb& portal, zvReal& tOut);
};
