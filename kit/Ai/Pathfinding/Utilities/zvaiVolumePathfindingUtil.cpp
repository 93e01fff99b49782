/*
 * Answers a path request through volume cells in stages: it checks the input, optionally tries the
 * straight line to the nearest goal, then runs a cell search and smooths the cells found into
 * points. A clear line can end the request at once; otherwise its cost caps the search and the
 * line itself stays in reserve as the answer. The static steps take all they need as arguments and
 * share no state. Output arrays are appended to, so code that reads or undoes its own additions
 * must remember where they began.
 */
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>

#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeSearch.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiVolumeLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cmath>

namespace
{
    typedef zvaiAstarOutputParameters Out;
    typedef zvaiNavVolumePathSearchParameters Params;

    constexpr int s_cellsNotEmptyId = 0x67E1797B;
    constexpr int s_pathNotEmptyId = 0x3A3F2248;

    // The NaN tests reject a vector with any undefined component. The tolerance applies to the
    // squared length: a length of 1.00004 gives about 1.00008 and passes, while 1.0001 gives about
    // 1.0002 and fails. The zero vector a new parameter set starts with fails too, so m_up has to
    // be set.
    bool isUnitUp(const zvVector4f& up)
    {
        const zvReal x = up.getComponent<0>();
        const zvReal y = up.getComponent<1>();
        const zvReal z = up.getComponent<2>();
        return !(x != x || y != y || z != z) && std::fabs(x * x + y * y + z * z - 1.0f) < 1e-4f;
    }

    // EARLY_OUT_ALWAYS wins even when a cost modifier is present; the other flag counts only while
    // the modifier is null. With neither flag the result is false.
    bool earlyOutAllowed(const Params& parameters)
    {
        return (parameters.m_lineOfSightFlags & Params::EARLY_OUT_ALWAYS) ||
               ((parameters.m_lineOfSightFlags & Params::EARLY_OUT_IF_NO_COST_MODIFIER) &&
                parameters.m_costModifier == ZV_NULL);
    }

    // Reports success with a two-point path, start then goal, and no iterations. It leaves
    // m_pathLength alone and adds a visited cell only for sameCellOnly, so the caller must store
    // the length and append the cells of a clear line itself.
    void writeDirectOutput(const zvaiVolumePathfindingUtil::FindPathInput& input, int goalIndex, bool sameCellOnly,
                           zvaiVolumePathfindingUtil::FindPathOutput& output)
    {
        output.m_outputParameters.m_status = Out::SEARCH_SUCCEEDED;
        output.m_outputParameters.m_numIterations = 0;
        output.m_outputParameters.m_goalIndex = goalIndex;
        const zvVector4f zero = zvVector4f::getConstant<ZV_QUADREAL_0>();
        zvaiPath::PathPoint point;
        point.m_normal = zero;
        point.m_userEdgeData = 0;
        point.m_flags = 0;
        point.m_position = input.m_startPoint;
        // The bits of a packed key above ZVAI_NUM_BITS_FOR_INDEX hold the section, so the shift
        // drops the cell index.
        point.m_sectionId = int(input.m_startCellKey >> ZVAI_NUM_BITS_FOR_INDEX);
        output.m_pathOut.pushBack(point);
        point.m_position = input.m_goalPoints[goalIndex];
        point.m_sectionId = int(input.m_goalCellKeys[goalIndex] >> ZVAI_NUM_BITS_FOR_INDEX);
        output.m_pathOut.pushBack(point);
        if (sameCellOnly)
        {
            output.m_visitedCells.pushBack(input.m_startCellKey);
        }
    }
} // namespace

// With numGoals of zero or less both goal arrays stay empty, and findPath answers such an input
// with SEARCH_INVALID until goals are added.
zvaiVolumePathfindingUtil::FindPathInput::FindPathInput(int numGoals)
{
    m_startPoint.setZero();
    if (numGoals > 0)
    {
        m_goalPoints.setSize(numGoals);
        m_goalCellKeys.setSize(numGoals);
    }
}

// Compares squared distances, which order the goals as true distances would without a root. The
// strict comparison keeps the earlier of equals: squared distances 9, 4, 4 give index 1. A NaN
// distance never compares smaller, so if all are NaN the result is 0.
int zvaiVolumePathfindingUtil::nearestGoal(const zvVector4f& startPoint, const zvVector4f* goalPoints, int numGoals)
{
    ZV_ASSERT(0x4B1D7A50, numGoals >= 1 && goalPoints, "n >= 1");
    int best = 0;
    zvReal bestDistance = ZV_REAL_MAX;
    for (int i = 0; goalPoints && i < numGoals; ++i)
    {
        const zvReal d = goalPoints[i].distanceToSquared(startPoint).getReal();
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool zvaiVolumePathfindingUtil::sameCellAllowed(const Sections& sections, const Params& parameters,
                                                zvaiPackedKey cellKey, const zvaiAgentTraversalInfo& agentInfo)
{
    const zvaiNavVolumeInstance* instance;
    int cell;
    // A key that resolves to no cell is refused even without a filter; instance and cell are read
    // only after this succeeds.
    if (!zvaiNavVolumeGraph::resolveCell(sections.begin(), sections.getSize(), cellKey, instance, cell))
    {
        return false;
    }
    if (parameters.m_edgeFilter == ZV_NULL)
    {
        return true;
    }
    zvaiNavVolumeCellPairInfo pair;
    pair.m_currentCellInfo.m_cellKey = cellKey;
    pair.m_currentCellInfo.m_cell = &instance->getCell(cell);
    pair.m_adjacentCellInfo = pair.m_currentCellInfo;
    const zvaiAstarEdgeFilter::VolumeEdgeFilterContext context = {instance, &agentInfo, &pair,
                                                                  zvaiVolumeLineOfSightUtil::STEP_MODIFIER};
    return parameters.m_edgeFilter->isEnabledVolumeEdge(context);
}

// The graph must be filled before search.startSearch receives it. It is handed the caller's goal
// pointers, so keep those arrays in place and unresized until the search is finished.
void zvaiVolumePathfindingUtil::startSearch(const Sections& sections, const Params& parameters,
                                            const zvVector4f& startPoint, zvaiPackedKey startCellKey,
                                            const zvVector4f* goalPoints, const zvaiPackedKey* goalCellKeys,
                                            const zvaiAgentTraversalInfo& agentInfo, zvReal lineLength,
                                            zvaiNavVolumeGraph& graph, zvaiNavVolumeSearch& search)
{
    graph.setSections(sections);
    graph.m_costModifier = parameters.m_costModifier;
    graph.m_edgeFilter = parameters.m_edgeFilter;
    graph.m_agentInfo = agentInfo;
    graph.m_startPoint = startPoint;
    graph.m_startCellKey = startCellKey;
    graph.m_endPoints = goalPoints;
    graph.m_endCellKeys = goalCellKeys;
    // The volume search serves one goal point.
    graph.m_numGoals = 1;
    search.m_state.setHeuristicWeight(parameters.m_heuristicWeight);
    // A line cost of 12 with a configured maximum of 50 caps the search at 12, since a dearer
    // route would lose to the line. Without a clear line lineLength is ZV_REAL_MAX and the
    // configured maximum stands.
    search.m_state.setMaxPathLength(zvMin2(parameters.m_maximumPathLength, lineLength));
    zvaiNavVolumeSearch::StartGoalInfo info;
    info.m_startPoint = startPoint;
    info.m_goalPoints = goalPoints;
    info.m_startCellKey = startCellKey;
    info.m_goalCellKeys = goalCellKeys;
    info.m_numGoals = 1;
    search.startSearch(&graph, info);
}

zvVector4f zvaiVolumePathfindingUtil::getCellCentre(const Sections& sections, zvaiPackedKey cellKey)
{
    const zvaiNavVolumeInstance* instance;
    int cell;
    zvVector4f centre = zvVector4f::getConstant<ZV_QUADREAL_0>();
    if (zvaiNavVolumeGraph::resolveCell(sections.begin(), sections.getSize(), cellKey, instance, cell))
    {
        zvAabb box;
        instance->getCellWorldAabb(cell, box);
        centre.setInterpolate(box.m_min, box.m_max, zvSimdReal(0.5f));
    }
    return centre;
}

// Runs the whole request and always leaves a status in m_outputParameters. Non-empty output arrays
// only cause a warning; new cells and points go after what is there. The line check comes before
// the search because its cost becomes the search limit. A terminated search still gives a partial
// path, ending at the centre of the last cell of its route.
void zvaiVolumePathfindingUtil::findPath(const zvaiStreamingCollection& collection, const FindPathInput& input,
                                         FindPathOutput& output)
{
    if (!output.m_visitedCells.isEmpty())
    {
        ZV_WARN_ONCE(s_cellsNotEmptyId, "Output edges should be empty initially.");
    }
    if (!output.m_pathOut.isEmpty())
    {
        ZV_WARN_ONCE(s_pathNotEmptyId, "Output path should be empty initially.");
    }
    const int numGoals = input.m_goalPoints.getSize();
    ZV_ASSERT(0x4B1D7A51, numGoals == input.m_goalCellKeys.getSize() || input.m_goalCellKeys.getSize() == 0,
              "input.m_goalPoints.getSize() == input.m_goalCellKeys.getSize() || input.m_goalCellKeys.getSize() == 0");
    zvaiAstarOutputParameters& result = output.m_outputParameters;
    result.m_numIterations = 0;
    // Goal keys without as many points would be read past the points.
    if (input.m_goalCellKeys.isEmpty() || input.m_startCellKey == ZVAI_INVALID_PACKED_KEY ||
        numGoals != input.m_goalCellKeys.getSize())
    {
        result.m_goalIndex = -1;
        result.m_status = Out::SEARCH_INVALID;
        return;
    }
    const Params& parameters = input.m_searchParameters;
    const Sections& sections = collection.m_instances;

    bool lineClear = false;
    int lineGoal = -1;
    zvReal lineLength = ZV_REAL_MAX;
    zvArray<zvaiPackedKey> lineCells;
    // The check runs when either flag is set, even if a cost modifier then forbids the early out:
    // a clear line still limits the search below and serves as fallback.
    if (parameters.m_lineOfSightFlags & (Params::EARLY_OUT_IF_NO_COST_MODIFIER | Params::EARLY_OUT_ALWAYS))
    {
        lineGoal = nearestGoal(input.m_startPoint, input.m_goalPoints.begin(), numGoals);
        // Start and goal in one cell that the filter accepts is enough for a direct answer, even
        // when the line check does not report a clear line.
        const bool sameCell = input.m_goalCellKeys[lineGoal] == input.m_startCellKey &&
                              sameCellAllowed(sections, parameters, input.m_startCellKey, input.m_agentInfo);
        zvaiVolumeLineOfSightUtil::LineOfSightInput sight;
        sight.m_startPoint = input.m_startPoint;
        sight.m_endPoint = input.m_goalPoints[lineGoal];
        sight.m_startCellKey = input.m_startCellKey;
        sight.m_endCellKey = input.m_goalCellKeys[lineGoal];
        sight.m_maxNumberOfIterations = input.m_maxNumberOfIterations;
        sight.m_agentInfo = input.m_agentInfo;
        sight.m_costModifier = parameters.m_costModifier;
        sight.m_edgeFilter = parameters.m_edgeFilter;
        int steps = 0;
        zvReal cost = 0.0f;
        lineClear = zvaiVolumeLineOfSightUtil::checkLineOfSight(sections, sight, &lineCells, false, &steps, &cost);
        if (lineClear)
        {
            lineLength = cost;
        }
        if ((sameCell || lineClear) && earlyOutAllowed(parameters))
        {
            output.m_visitedCells.append(lineCells.begin(), lineCells.getSize());
            // A same-cell answer without a clear line has no measured cost, so the length already
            // in the output is kept.
            result.m_pathLength = lineClear ? lineLength : result.m_pathLength;
            writeDirectOutput(input, lineGoal, sameCell && !lineClear, output);
            return;
        }
    }

    // From here on every return must be preceded by ZV_TIMER_END_LIST, or the timer list stays
    // open; the returns above leave before it is opened.
    ZV_TIMER_BEGIN_LIST("LtFindPath", "Stinit");
    int openSetBytes;
    int searchStateBytes;
    zvaiSearchParameters::resolveSizes(parameters.m_bufferSizes, false, openSetBytes, searchStateBytes);
    // Declared before the search so that it is destroyed after it. If setup fails, memory keeps
    // its default-constructed state and the search is built on that.
    zvaiSearchMemoryStorage storage;
    zvaiSearchMemoryInfo memory;
    if (storage
            .setup(openSetBytes, searchStateBytes, input.m_searchBuffers.m_openSetBuffer,
                   input.m_searchBuffers.m_searchStateBuffer)
            .isSuccess())
    {
        memory = storage;
    }
    ZV_ASSERT(0x4B1D7A52, isUnitUp(parameters.m_up), "Unnormalized \"up\" vector. Did you forget to set it?");
    zvaiNavVolumeSearch search(memory);
    zvaiNavVolumeGraph graph;
    startSearch(sections, parameters, input.m_startPoint, input.m_startCellKey, input.m_goalPoints.begin(),
                input.m_goalCellKeys.begin(), input.m_agentInfo, lineLength, graph, search);

    ZV_TIMER_SPLIT_LIST("StAStar");
    int iterations = 0;
    zvUint8 cause = Out::NOT_TERMINATED;
    const int status = zvaiNavMeshPathSteps::iterate(search, input.m_maxNumberOfIterations, ZV_NULL, iterations, cause);

    // A search that fails, or stops early, does not spoil a clear line: the line is returned as a
    // success with zero iterations, and the search's own status and iteration count are dropped.
    if (lineClear && status != Out::SEARCH_SUCCEEDED)
    {
        output.m_visitedCells.append(lineCells.begin(), lineCells.getSize());
        result.m_pathLength = lineLength;
        writeDirectOutput(input, lineGoal, false, output);
        ZV_TIMER_END_LIST();
        return;
    }
    result.m_numIterations = iterations;
    result.m_status = zvUint8(status);
    result.m_terminationCause = cause;
    result.m_goalIndex = -1;
    if (status == Out::SEARCH_SUCCEEDED || status == Out::SEARCH_TERMINATED)
    {
        // A finished search ends at its last node; a terminated one has no goal cell, so the best
        // node it reached stands in.
        const zvUint32 endCell = status == Out::SEARCH_SUCCEEDED ? search.m_lastNode : search.m_state.getBestNodeKey();
        // Stops at the first goal whose cell matches, so goals sharing a cell report the lowest
        // index. A terminated search skips the loop and keeps -1.
        for (int i = 0; status == Out::SEARCH_SUCCEEDED && i < numGoals && result.m_goalIndex < 0; ++i)
        {
            result.m_goalIndex = input.m_goalCellKeys[i] == endCell ? i : -1;
        }
        ZV_TIMER_SPLIT_LIST("Stoutput");
        // Marks where this request's cells begin, for the rollback and the point reservation
        // below.
        const int before = output.m_visitedCells.getSize();
        zvArray<zvaiPackedKey> route;
        if (endCell != ZVAI_INVALID_PACKED_KEY)
        {
            result.m_pathLength = search.m_state.getNode(endCell)->m_gCost;
            const bool written = zvaiSearchStateUtils::getPath(search.m_state, endCell, false, route, 0x7FFFFFFF);
            if (written)
            {
                output.m_visitedCells.append(route.begin(), route.getSize());
            }
            // The size is compared because append gives no result that is checked here. With 2
            // cells before and a route of 5 the array must hold 7; anything else cuts it back to
            // 2, leaving the caller's earlier cells intact.
            if (!written || output.m_visitedCells.getSize() != before + route.getSize())
            {
                output.m_visitedCells.setSize(before);
                // The route could not be written (a refused block): without it the search gave no
                // answer, and the result says the request was not served rather than a success.
                result.m_status = Out::SEARCH_INVALID;
                result.m_goalIndex = -1;
                result.m_pathLength = ZV_REAL_MAX;
                ZV_TIMER_END_LIST();
                return;
            }
        }
        zvVector4f endPoint = input.m_goalPoints[0];
        if (status == Out::SEARCH_SUCCEEDED)
        {
            ZV_ASSERT(0x4B1D7A53, result.m_goalIndex >= 0, "output.m_outputParameters.m_goalIndex >= 0");
            endPoint = input.m_goalPoints[result.m_goalIndex >= 0 ? result.m_goalIndex : 0];
        }
        else if (!route.isEmpty())
        {
            // The search did not reach the goal cell, so drawing the path to the goal point would
            // cross space it never connected.
            endPoint = getCellCentre(sections, route.back());
        }
        else
        {
            ZV_ASSERT(0x4B1D7A54, false, "Don't know what to pick for the endpoint!");
        }
        // A route of n cells has n - 1 shared faces; with the start and end points that makes n +
        // 1. Four added cells thus reserve room for five points beyond those already present.
        output.m_pathOut.reserve(output.m_pathOut.getSize() + output.m_visitedCells.getSize() - before + 1);
        // Smoothing takes route rather than m_visitedCells, which may begin with cells from before
        // this call.
        zvaiVolumePathSmoothingUtil::smoothPath(sections, route, input.m_startCellKey, input.m_startPoint, endPoint,
                                                &output.m_pathOut, ZV_NULL, 0);
    }
    ZV_TIMER_END_LIST();
}

// Wraps the volume in an instance and a one-entry collection, then runs the other overload on
// them. Both objects live only for this call, so nothing in the output may point to them.
void zvaiVolumePathfindingUtil::findPath(zvaiNavVolume& volume, const FindPathInput& input, FindPathOutput& output)
{
    zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
    instance->tempInit(&volume);
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    zvaiStreamingCollection::InstanceInfo info;
    info.m_volumeInstancePtr = instance;
    collection->m_isTemporary = true;
    collection->m_instances.pushBack(info);
    findPath(*collection, input, output);
    // The entry was pushed straight into m_instances rather than through addVolume, so it is taken
    // out by hand before the collection is released. The reference from new keeps the instance
    // alive until the last line.
    collection->m_instances.clear();
    collection->removeReference();
    instance->removeReference();
}
