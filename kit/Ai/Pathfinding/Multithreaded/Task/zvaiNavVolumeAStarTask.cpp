/*
 * Answers a batch of nav-volume path requests in turn on the thread that runs the task. The buffer
 * sizes are resolved once, each command is then handled on its own, and the counter is told at the
 * end. A command can pass through three stages: a sight test towards its nearest goal, an A*
 * search when that test did not settle the matter, and the writing of cells and points. The stages
 * share one result record and one local cell list, so the search must reset whatever the sight
 * test left there before it stores its own answer.
 */
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavVolumeAStarTask.h>

#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiAStarTaskOutputs.h>
#include <Ai/Pathfinding/Astar/Search/NavVolumeSearch/zvaiNavVolumeSearch.h>
#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiVolumeLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    typedef zvaiAstarOutputParameters Out;
    typedef zvaiNavVolumePathSearchParameters Params;
    using zvaiAStarTaskOutputs::isSearchResult;
} // namespace

zvaiNavVolumeAStarCommand::zvaiNavVolumeAStarCommand()
    : m_startCellKey(ZVAI_INVALID_PACKED_KEY), m_goalCellKey(ZVAI_INVALID_PACKED_KEY), m_multipleGoalPoints(ZV_NULL),
      m_multipleGoalCellKeys(ZV_NULL), m_numGoals(0), m_maxNumberOfIterations(100000), m_AStarOutput(ZV_NULL),
      m_cellsOut(ZV_NULL), m_maxCellsOut(0), m_pointsOut(ZV_NULL), m_maxPointsOut(0)
{
    m_startPoint.setZero();
    m_goalPoint.setZero();
}

int zvaiNavVolumeAStarCommand::countValidKeys() const
{
    int n = 0;
    // The limit is tested before the key is read, so a full buffer without an end mark is not
    // overrun. With a maximum of 4 and the keys 7, 9, -1, 3 the count is 2.
    while (m_cellsOut && n < m_maxCellsOut && m_cellsOut[n] != ZVAI_INVALID_PACKED_KEY)
    {
        ++n;
    }
    return n;
}

int zvaiNavVolumeAStarCommand::countValidPoints() const
{
    int n = 0;
    // The same order of tests as for the keys: buffer, limit, then the point itself. A negative
    // maximum gives 0.
    while (m_pointsOut && n < m_maxPointsOut && !m_pointsOut[n].isTerminator())
    {
        ++n;
    }
    return n;
}

// The task keeps a pointer to the collection's instance array and not a copy, so the collection
// must outlive the task.
zvaiNavVolumePathfindingTask::zvaiNavVolumePathfindingTask(const zvaiStreamingCollection& collection, TaskType type)
    : zvaiDefaultTask(ZV_NULL, SPU_TYPE_DEFAULT), m_maxNumIterationsTotal(100000),
      m_streamingSectionInfo(&collection.m_instances), m_commands(ZV_NULL), m_numCommands(0), m_taskType(type)
{
}

void zvaiNavVolumeAStarTask::process()
{
    int openSetBytes;
    int searchStateBytes;
    zvaiSearchParameters::resolveSizesMultiThreaded(m_searchParameters.m_bufferSizes, false, openSetBytes,
                                                    searchStateBytes);
    zvaiAStarTaskOutputs::runCommands(
        m_commands, m_numCommands, zvaiNavMeshPathSteps::isUnitUp(m_searchParameters.m_up),
        [&](zvaiNavVolumeAStarCommand& command, int i) { processCommand(command, i, openSetBytes, searchStateBytes); });
    // Told after the last command, so that a requester waiting on the counter does not read
    // buffers that are still being filled.
    incrementCounter();
}

void zvaiNavVolumeAStarTask::processCommand(zvaiNavVolumeAStarCommand& command, int commandIndex, int openSetBytes,
                                            int searchStateBytes)
{
    const Params& parameters = m_searchParameters;
    const zvaiVolumePathfindingUtil::Sections& sections = *m_streamingSectionInfo;
    // The timer list opened here is closed on the last line. The method therefore has no early
    // return: a command that cannot be searched falls through the stages by way of the flags.
    ZV_TIMER_BEGIN_LIST("LtMtPathAStar", "StInit");
    // The budget left is shared fairly among the commands still to run.
    const int allowance = zvaiAStarTaskOutputs::allowance(command.m_maxNumberOfIterations, m_maxNumIterationsTotal,
                                                          m_numCommands, commandIndex);
    // A single goal is treated as an array of one, so the later code needs no separate case. Zero
    // goals also take this way and are turned down by the goal count in the usability test.
    const bool inlineGoal = command.m_numGoals < 2;
    const zvVector4f* goalPoints = inlineGoal ? &command.m_goalPoint : command.m_multipleGoalPoints;
    const zvaiPackedKey* goalCellKeys = inlineGoal ? &command.m_goalCellKey : command.m_multipleGoalCellKeys;

    // A command that is not usable carries this record unchanged to the output stage.
    zvaiAstarOutputParameters result = zvaiAStarTaskOutputs::startingResult();
    // A negative maximum becomes 0, which gives an empty list instead of a negative array size.
    const int maxCells = zvMax2(command.m_maxCellsOut, 0);
    zvLocalArray<zvaiPackedKey> cells(maxCells);

    ZV_TIMER_SPLIT_LIST("StLineOfSight");
    // Without a start cell or a goal there is nothing to search: unreachable, not invalid.
    const bool usable =
        command.m_startCellKey != ZVAI_INVALID_PACKED_KEY && command.m_numGoals > 0 && goalPoints && goalCellKeys;
    const int lineFlags = parameters.m_lineOfSightFlags;
    bool lineClear = false;
    int lineGoal = -1;
    bool cellsCut = false;
    // Either flag starts the test, even when a cost modifier will rule out the early end. The cost
    // of a clear line is still of use to the search below.
    if (usable && (lineFlags & (Params::EARLY_OUT_IF_NO_COST_MODIFIER | Params::EARLY_OUT_ALWAYS)))
    {
        // The other goals get no sight test; they can still be reached through the search.
        lineGoal = zvaiVolumePathfindingUtil::nearestGoal(command.m_startPoint, goalPoints, command.m_numGoals);
        zvaiVolumeLineOfSightUtil::LineOfSightInput sight;
        sight.m_startPoint = command.m_startPoint;
        sight.m_endPoint = goalPoints[lineGoal];
        sight.m_startCellKey = command.m_startCellKey;
        sight.m_endCellKey = goalCellKeys[lineGoal];
        sight.m_maxNumberOfIterations = allowance;
        sight.m_agentInfo = command.m_agentInfo;
        sight.m_costModifier = parameters.m_costModifier;
        sight.m_edgeFilter = parameters.m_edgeFilter;
        int steps = 0;
        zvReal cost = 0.0f;
        lineClear = zvaiVolumeLineOfSightUtil::checkLineOfSight(sections, sight, &cells, true, &steps, &cost);
        result.m_pathLength = cost;
        if (lineClear)
        {
            // A clear line lists every cell it stepped through and the end cell.
            cellsCut = steps + 1 > maxCells;
            result.m_numIterations = steps;
            result.m_goalIndex = lineGoal;
            result.m_status = Out::SEARCH_SUCCEEDED;
        }
    }

    ZV_TIMER_SPLIT_LIST("StAStar");
    const bool earlyOut =
        lineClear && ((lineFlags & Params::EARLY_OUT_ALWAYS) ||
                      ((lineFlags & Params::EARLY_OUT_IF_NO_COST_MODIFIER) && parameters.m_costModifier == ZV_NULL));
    bool fromSearch = false;
    if (usable && !earlyOut)
    {
        // Created after the cell list and gone at the end of this block, so the two are given back
        // in the reverse order of their creation.
        zvaiSearchMemoryLocalStorage memory(openSetBytes, searchStateBytes);
        zvaiNavVolumeSearch search(memory);
        zvaiNavVolumeGraph graph;
        // A clear line that did not end the matter passes its cost to the search; without one,
        // ZV_REAL_MAX takes its place.
        zvaiVolumePathfindingUtil::startSearch(sections, parameters, command.m_startPoint, command.m_startCellKey,
                                               goalPoints, goalCellKeys, command.m_agentInfo,
                                               lineClear ? result.m_pathLength : ZV_REAL_MAX, graph, search);
        int iterations = 0;
        zvUint8 cause = Out::NOT_TERMINATED;
        const int status =
            zvaiNavMeshPathSteps::iterate(search, allowance, &m_maxNumIterationsTotal, iterations, cause);
        // After a clear line, a search that does not succeed is ignored and the line's status,
        // goal index and cells stand. Without a clear line the outcome of the search is taken,
        // whatever it is.
        if (!lineClear || status == Out::SEARCH_SUCCEEDED)
        {
            fromSearch = true;
            result.m_numIterations = iterations;
            result.m_status = zvUint8(status);
            result.m_terminationCause = cause;
            result.m_goalIndex = -1;
            cellsCut = false;
            // The sight test may have filled the list, even when the line was blocked, and its
            // cells must not mix with the route.
            cells.clear();
            if (isSearchResult(status))
            {
                // A successful search ends at its last node. For the other search results the
                // route leads to the best node the state recorded, and the goal index stays -1.
                const zvUint32 endCell =
                    status == Out::SEARCH_SUCCEEDED ? search.m_lastNode : search.m_state.getBestNodeKey();
                // The first goal in the end cell wins: with goal cells 8, 5, 5 and end cell 5 the
                // index is 1.
                for (int i = 0; status == Out::SEARCH_SUCCEEDED && i < command.m_numGoals && result.m_goalIndex < 0;
                     ++i)
                {
                    result.m_goalIndex = goalCellKeys[i] == endCell ? i : -1;
                }
                if (endCell != ZVAI_INVALID_PACKED_KEY)
                {
                    result.m_pathLength = search.m_state.getNode(endCell)->m_gCost;
                    // A route cut to nothing (no room for cells, or a refused write) is cut all the same.
                    cellsCut = !zvaiSearchStateUtils::getPath(search.m_state, endCell, false, cells, maxCells);
                }
            }
        }
    }

    ZV_TIMER_SPLIT_LIST("StOutput+Smooth");
    if (isSearchResult(result.m_status))
    {
        zvaiAStarTaskOutputs::markTruncated(result, cellsCut);
        if (command.m_pointsOut && command.m_maxPointsOut > 0)
        {
            bool fitted;
            // The answer is still that of the clear line, so lineGoal is a valid index here.
            if (!fromSearch)
            {
                fitted = zvaiAStarTaskOutputs::writeStraightPath(command.m_startPoint, command.m_startCellKey,
                                                                 goalPoints[lineGoal], goalCellKeys[lineGoal],
                                                                 command.m_pointsOut, command.m_maxPointsOut);
            }
            else
            {
                // The path ends at the goal's own point on success and at the centre of the last
                // cell for a partial route. With no cells at all it ends where it started.
                zvVector4f endPoint = command.m_startPoint;
                if (result.m_status == Out::SEARCH_SUCCEEDED && result.m_goalIndex >= 0)
                {
                    endPoint = goalPoints[result.m_goalIndex];
                }
                else if (!cells.isEmpty())
                {
                    endPoint = zvaiVolumePathfindingUtil::getCellCentre(sections, cells.back());
                }
                fitted = zvaiVolumePathSmoothingUtil::smoothPath(sections, cells, command.m_startCellKey,
                                                                 command.m_startPoint, endPoint, ZV_NULL,
                                                                 command.m_pointsOut, command.m_maxPointsOut);
            }
            zvaiAStarTaskOutputs::markTruncated(result, !fitted);
        }
        zvaiAStarTaskOutputs::writeKeys(cells, maxCells, command.m_cellsOut);
    }
    else if (result.m_status == Out::SEARCH_UNREACHABLE)
    {
        // A status that is neither a search result nor unreachable leaves both buffers as they
        // were.
        zvaiAStarTaskOutputs::writeUnreachable(command.m_cellsOut, command.m_maxCellsOut, command.m_pointsOut,
                                               command.m_maxPointsOut);
    }
    if (command.m_AStarOutput)
    {
        *command.m_AStarOutput = result;
    }
    cells.release();
    ZV_TIMER_END_LIST();
}
