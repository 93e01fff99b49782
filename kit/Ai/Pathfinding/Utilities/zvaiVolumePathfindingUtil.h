#pragma once

// Path finding through navigation volumes: from the cell holding the start
// point to the cell of the goal, by the straight line when it is clear, else
// by A* over the cells of the loaded volume sections, then smoothed into
// points through the faces the cells share.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>
#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavVolume;
class zvaiNavVolumeGraph;
class zvaiNavVolumeSearch;

struct zvaiNavVolumePathSearchParameters
{
    enum LineOfSightFlags
    {
        NO_LINE_OF_SIGHT_CHECK = 0,
        EARLY_OUT_IF_NO_COST_MODIFIER = 1,
        EARLY_OUT_ALWAYS = 4
    };

    zvaiNavVolumePathSearchParameters() { m_up.setZero(); }

    /// Must be set to a unit vector.
    zvVector4f m_up;
    const zvaiAstarCostModifier* m_costModifier = nullptr;
    const zvaiAstarEdgeFilter* m_edgeFilter = nullptr;
    zvUint8 m_lineOfSightFlags = EARLY_OUT_IF_NO_COST_MODIFIER;
    zvReal m_heuristicWeight = 1.0f;
    zvReal m_maximumPathLength = ZV_REAL_MAX;
    zvaiSearchParameters::BufferSizes m_bufferSizes;
};

class zvaiVolumePathfindingUtil
{
public:
    typedef zvArray<zvaiStreamingCollection::InstanceInfo> Sections;

    class FindPathInput : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FindPathInput)

        /// numGoals > 0 sizes both goal arrays (contents left to the caller).
        explicit FindPathInput(int numGoals = 0);
        /// Loading in place: members keep their loaded values.
        explicit FindPathInput(zvFinishFlag) {}
        const zvClass* getReflectedClass() const override;

        zvVector4f m_startPoint;
        zvArray<zvVector4f> m_goalPoints;
        zvaiPackedKey m_startCellKey = ZVAI_INVALID_PACKED_KEY;
        /// One per goal point.
        zvArray<zvaiPackedKey> m_goalCellKeys;
        zvInt32 m_maxNumberOfIterations = 100000;
        zvaiAgentTraversalInfo m_agentInfo;
        zvaiNavVolumePathSearchParameters m_searchParameters;
        zvaiSearchParameters::SearchBuffers m_searchBuffers;
    };

    class FindPathOutput : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FindPathOutput)

        /// The cells crossed, from the start cell.
        zvArray<zvaiPackedKey> m_visitedCells;
        zvArray<zvaiPath::PathPoint> m_pathOut;
        zvaiAstarOutputParameters m_outputParameters;
    };

    /// A path over the collection's loaded volumes; pathOut is appended to.
    static void findPath(const zvaiStreamingCollection& collection, const FindPathInput& input, FindPathOutput& output);
    /// findPath over one bare volume, through a temporary read-only instance and collection.
    static void findPath(zvaiNavVolume& volume, const FindPathInput& input, FindPathOutput& output);

    // Steps shared with the volume A* task.

    /// The goal nearest to the start point (the first of equals); 0 without goals.
    static int nearestGoal(const zvVector4f& startPoint, const zvVector4f* goalPoints, int numGoals);
    /// Whether a request that stays in one cell passes the edge filter (asked with the cell as both ends).
    static bool sameCellAllowed(const Sections& sections, const zvaiNavVolumePathSearchParameters& parameters,
                                zvaiPackedKey cellKey, const zvaiAgentTraversalInfo& agentInfo);
    /// Fills the graph and starts the search; the cost limit is the smaller of the parameters' and lineLength.
    static void startSearch(const Sections& sections, const zvaiNavVolumePathSearchParameters& parameters,
                            const zvVector4f& startPoint, zvaiPackedKey startCellKey, const zvVector4f* goalPoints,
                            const zvaiPackedKey* goalCellKeys, const zvaiAgentTraversalInfo& agentInfo,
                            zvReal lineLength, zvaiNavVolumeGraph& graph, zvaiNavVolumeSearch& search);
    /// The centre of the cell's world box (the origin for a key that names no loaded cell).
    static zvVector4f getCellCentre(const Sections& sections, zvaiPackedKey cellKey);
};
