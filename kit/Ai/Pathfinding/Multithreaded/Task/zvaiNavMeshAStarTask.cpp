/*
 * Answers a batch of nav-mesh path requests one after another, sharing one iteration budget among
 * them. Each request may first try a straight line to its nearest goal; a clear line either
 * settles the request or stays as the fallback while the A* search runs. Whichever route wins is
 * held in a local edge list and a local result, and only at the end are the points, keys and
 * result written to the requester's buffers. The shared counter is raised once the whole batch is
 * done.
 */
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>

#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiAStarTaskOutputs.h>
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiNavMeshPathSmoothingUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

namespace
{
    typedef zvaiAstarOutputParameters Out;
    typedef zvaiNavMeshPathSearchParameters Params;

    using zvaiAStarTaskOutputs::isSearchResult;
    constexpr int s_diameterId = 0x1D7A5E04;
    constexpr int s_numGoalsId = 0x1D7A5E05;
    constexpr int s_edgesFitId = 0x1D7A5E06;
} // namespace

// A command left at these defaults has no start face and no goal, so running it yields
// unreachable.
zvaiNavMeshAStarCommand::zvaiNavMeshAStarCommand()
    : m_startFaceKey(ZVAI_INVALID_PACKED_KEY), m_goalFaceKey(ZVAI_INVALID_PACKED_KEY), m_multipleGoalPoints(ZV_NULL),
      m_multipleGoalFaceKeys(ZV_NULL), m_numGoals(0), m_maxNumberOfIterations(100000), m_AStarOutput(ZV_NULL),
      m_edgesOut(ZV_NULL), m_maxEdgesOut(0), m_pointsOut(ZV_NULL), m_maxPointsOut(0)
{
    m_startPoint.setZero();
    m_goalPoint.setZero();
}

// Keeps the address of the collection's instance array, so the collection must outlive the task.
// Commands have to be set before process, whose batch check asserts on a count of 0.
zvaiNavMeshPathfindingTask::zvaiNavMeshPathfindingTask(const zvaiStreamingCollection& collection)
    : zvaiDefaultTask(ZV_NULL, SPU_TYPE_DEFAULT), m_maxNumIterationsTotal(100000),
      m_streamingSectionInfo(&collection.m_instances), m_commands(ZV_NULL), m_numCommands(0), m_taskType(TASK_ASTAR)
{
}

void zvaiNavMeshAStarTask::process()
{
    const Params& parameters = m_searchParameters;
    int openSetBytes;
    int searchStateBytes;
    zvaiSearchParameters::resolveSizesMultiThreaded(parameters.m_bufferSizes, false, openSetBytes, searchStateBytes);
    // These stay 0 without the hierarchical heuristic, and the hierarchy memory of each search is
    // then built with zero sizes.
    int hierarchyOpenSetBytes = 0;
    int hierarchySearchStateBytes = 0;
    if (parameters.m_useHierarchicalHeuristic)
    {
        zvaiSearchParameters::resolveSizesMultiThreaded(parameters.m_hierarchyBufferSizes, true, hierarchyOpenSetBytes,
                                                        hierarchySearchStateBytes);
    }
    zvaiAStarTaskOutputs::runCommands(m_commands, m_numCommands, zvaiNavMeshPathSteps::isUnitUp(parameters.m_up),
                                      [&](zvaiNavMeshAStarCommand& command, int i) {
                                          processCommand(command, i, openSetBytes, searchStateBytes,
                                                         hierarchyOpenSetBytes, hierarchySearchStateBytes);
                                      });
    // Comes after the last command, so a requester that sees the count can read the outputs of the
    // whole batch.
    incrementCounter();
}

void zvaiNavMeshAStarTask::processCommand(zvaiNavMeshAStarCommand& command, int commandIndex, int openSetBytes,
                                          int searchStateBytes, int hierarchyOpenSetBytes,
                                          int hierarchySearchStateBytes)
{
    const Params& parameters = m_searchParameters;
    const zvaiNavMeshPathSteps::Sections& sections = *m_streamingSectionInfo;
    ZV_TIMER_BEGIN_LIST("LtMtPathAStar", "StInit");
    // The budget left is shared fairly among the commands still to run.
    const int allowance = zvaiAStarTaskOutputs::allowance(command.m_maxNumberOfIterations, m_maxNumIterationsTotal,
                                                          m_numCommands, commandIndex);

    zvaiNavMeshPathSteps::Request request;
    request.m_startPoint = command.m_startPoint;
    request.m_startFaceKey = command.m_startFaceKey;
    request.m_numGoals = command.m_numGoals;
    // A single goal is read from the command's own fields, and the goal arrays are ignored. A
    // count of 0 also lands here with non-null pointers, which is why the usable test checks the
    // count as well.
    const bool inlineGoal = command.m_numGoals < 2;
    request.m_goalPoints = inlineGoal ? &command.m_goalPoint : command.m_multipleGoalPoints;
    request.m_goalFaceKeys = inlineGoal ? &command.m_goalFaceKey : command.m_multipleGoalFaceKeys;
    request.m_agentInfo = command.m_agentInfo;
    ZV_ASSERT(s_numGoalsId, command.m_numGoals < zvaiNavMeshAStarCommand::MAX_GOALS,
              "m_numGoals < zvaiNavMeshAStarCommand::MAX_GOALS");
    ZV_ASSERT(s_diameterId, command.m_agentInfo.m_diameter >= 0.0f, "graph.getTraversalInfo().m_diameter >= 0.0f");

    zvaiAstarOutputParameters result = zvaiAStarTaskOutputs::startingResult();
    // A negative maximum counts as no room for keys. The same limit sizes the local list, caps
    // both route sources and bounds the final copy.
    const int maxEdges = zvMax2(command.m_maxEdgesOut, 0);
    zvLocalArray<zvaiPackedKey> edges(maxEdges);

    ZV_TIMER_SPLIT_LIST("StLineOfSight");
    // Without a start face or a goal there is nothing to search: unreachable, not invalid.
    const bool usable = command.m_startFaceKey != ZVAI_INVALID_PACKED_KEY && command.m_numGoals > 0 &&
                        request.m_goalPoints && request.m_goalFaceKeys;
    const int lineFlags = parameters.m_lineOfSightFlags;
    bool lineClear = false;
    int lineGoal = -1;
    bool edgesCut = false;
    if (usable && (lineFlags & (Params::EARLY_OUT_IF_NO_COST_MODIFIER | Params::EARLY_OUT_ALWAYS)))
    {
        // Only the nearest goal is tried by line, even when the request names several.
        lineGoal = zvaiNavMeshPathSteps::nearestGoal(request);
        zvaiLineOfSightUtil::LineOfSightInput sight;
        zvaiNavMeshPathSteps::setLineOfSightInput(parameters, request, lineGoal, allowance, sight);
        zvaiLineOfSightUtil::LineOfSightOutput line;
        // The line writes straight into the storage of edges through a view of fixed capacity. It
        // must not grow: a reallocated view would leave the keys outside edges.
        line.m_visitedEdgesOut.setDataUserFree(edges.begin(), 0, maxEdges);
        line.m_doNotExceedArrayCapacity = true;
        lineClear = zvaiLineOfSightUtil::checkLineOfSight(sections.begin(), sight, line);
        // The view kept its own count, so edges has to be told how many keys were written. Keys
        // from a blocked line are cleared later, since a blocked line always leads to the search.
        edges.setSize(line.m_visitedEdgesOut.getSize());
        if (lineClear)
        {
            // The walk crosses one edge per face it leaves; what did not fit was dropped.
            edgesCut = line.m_numIterationsOut > maxEdges;
            ZV_ASSERT(s_edgesFitId, !edgesCut, "n <= getCapacity()");
            result.m_numIterations = 0;
            result.m_goalIndex = lineGoal;
            result.m_status = Out::SEARCH_SUCCEEDED;
            result.m_pathLength = line.m_accumulatedDistance;
        }
    }

    ZV_TIMER_SPLIT_LIST("StAStar");
    // With only EARLY_OUT_IF_NO_COST_MODIFIER set and a cost modifier present, a clear line does
    // not end the request: the search still runs and the line is kept in case it fails.
    const bool earlyOut =
        lineClear && ((lineFlags & Params::EARLY_OUT_ALWAYS) ||
                      ((lineFlags & Params::EARLY_OUT_IF_NO_COST_MODIFIER) && parameters.m_costModifier == ZV_NULL));
    bool fromSearch = false;
    if (usable && !earlyOut)
    {
        // The search works in these local buffers, so whatever is needed from it must be copied
        // into edges and result before the block ends. The memory comes first because the sizes of
        // the two buffers below are derived from it.
        zvaiSearchMemoryLocalStorage memory(openSetBytes, searchStateBytes);
        zvaiSearchMemoryLocalStorage hierarchyMemory(hierarchyOpenSetBytes, hierarchySearchStateBytes);
        zvLocalBuffer<zvUint16> heapPositions(zvaiNavMeshSearch::heapPositionCount(memory));
        zvLocalBuffer<zvaiNavMeshSearch::NodeRecord> nodeRecords(zvaiNavMeshSearch::heapPositionCount(memory));
        zvaiNavMeshSearch search(memory, hierarchyMemory, heapPositions.begin(), nodeRecords.begin());
        zvaiNavMeshSectionGraph graph;
        zvaiNavMeshPathSteps::SearchGoals goals;
        zvaiNavMeshPathSteps::startSearch(sections, parameters, request, lineClear ? result.m_pathLength : ZV_REAL_MAX,
                                          graph, search, goals);
        int iterations = 0;
        zvUint8 cause = Out::NOT_TERMINATED;
        const int status = zvaiNavMeshPathSteps::iterate(search, allowance, &m_maxNumIterationsTotal, iterations, cause,
                                                         search.m_stateTooSmall);
        // After a clear line only a successful search replaces the result; a terminated or failed
        // one leaves the line's edges, length and goal untouched. Without a clear line the
        // search's status is taken whatever it is.
        if (!lineClear || status == Out::SEARCH_SUCCEEDED)
        {
            fromSearch = true;
            result.m_numIterations = iterations;
            result.m_status = zvUint8(status);
            result.m_terminationCause = cause;
            result.m_goalIndex = -1;
            result.m_pathLength = ZV_REAL_MAX;
            edgesCut = false;
            edges.clear();
            if (isSearchResult(status) && !search.m_stateTooSmall)
            {
                // A terminated search has no goal node, so its route leads to the best node
                // reached so far.
                const zvUint32 endNode =
                    status == Out::SEARCH_SUCCEEDED ? search.m_lastNode : search.m_state.getBestNodeKey();
                result.m_goalIndex = search.m_goalFoundIndex;
                if (endNode != ZVAI_INVALID_PACKED_KEY)
                {
                    result.m_pathLength = search.m_state.getNode(endNode)->m_gCost;
                    // A route cut to nothing (no room for keys, or a refused write) is cut all the same.
                    edgesCut = !zvaiSearchStateUtils::getPath(search.m_state, endNode, true, edges, maxEdges);
                }
            }
        }
    }

    ZV_TIMER_SPLIT_LIST("StOutput+Smooth");
    // Tested before any truncation mark, because the truncated status is not one of the two that
    // isSearchResult accepts.
    if (isSearchResult(result.m_status))
    {
        const bool smoothed = (parameters.m_outputPathFlags & Params::OUTPUT_PATH_SMOOTHED) != 0;
        const bool projected = (parameters.m_outputPathFlags & Params::OUTPUT_PATH_PROJECTED) != 0;
        const bool normals = (parameters.m_outputPathFlags & Params::OUTPUT_PATH_COMPUTE_NORMALS) != 0;
        const zvReal radius = 0.5f * command.m_agentInfo.m_diameter;
        if (command.m_pointsOut && command.m_maxPointsOut > 0)
        {
            // The points then end at the last kept edge, short of the goal; a bare key list is not marked.
            zvaiAStarTaskOutputs::markTruncated(result, edgesCut);
            bool fitted = true;
            // Having a result without the search means the line was clear, so lineGoal is a valid
            // index here.
            if (!fromSearch)
            {
                if (smoothed)
                {
                    fitted = zvaiNavMeshPathSmoothingUtil::addStraightPath(
                        sections, edges, command.m_startFaceKey, command.m_startPoint, request.m_goalPoints[lineGoal],
                        projected, normals, parameters.m_up, radius, ZV_NULL, command.m_pointsOut,
                        command.m_maxPointsOut);
                }
            }
            else
            {
                zvVector4f endPoint = command.m_startPoint;
                // A success whose edges were cut already carries the truncated status, so it fails
                // this test and ends at the midpoint of its last kept edge instead of the goal.
                // With no edges left the end point stays the start.
                if (result.m_status == Out::SEARCH_SUCCEEDED && result.m_goalIndex >= 0)
                {
                    endPoint = request.m_goalPoints[result.m_goalIndex];
                }
                else if (!edges.isEmpty())
                {
                    endPoint = zvaiNavMeshPathSteps::edgeMidpoint(sections, edges.back());
                }
                if (smoothed)
                {
                    // The simple radius argument is true when the threshold reaches the agent's
                    // radius: a diameter of 0.8 gives 0.4, which a threshold of 0.5 covers.
                    fitted = zvaiNavMeshPathSmoothingUtil::smoothPath(
                        sections, edges, command.m_startFaceKey, command.m_startPoint, endPoint, projected, normals,
                        parameters.m_up, radius, parameters.m_simpleRadiusThreshold >= radius, ZV_NULL,
                        command.m_pointsOut, command.m_maxPointsOut);
                }
            }
            // Changes only a plain success; a terminated result keeps its status even if its
            // points did not fit.
            zvaiAStarTaskOutputs::markTruncated(result, !fitted);
        }
        // With room for 4, two edges are written as two keys and -1, while four edges fill the
        // buffer with no terminator, so a reader must also stop at the maximum.
        zvaiAStarTaskOutputs::writeKeys(edges, maxEdges, command.m_edgesOut);
    }
    else if (result.m_status == Out::SEARCH_UNREACHABLE)
    {
        // A status that is neither a result nor unreachable leaves both buffers as they were.
        zvaiAStarTaskOutputs::writeUnreachable(command.m_edgesOut, command.m_maxEdgesOut, command.m_pointsOut,
                                               command.m_maxPointsOut);
    }
    if (command.m_AStarOutput)
    {
        *command.m_AStarOutput = result;
    }
    edges.release();
    ZV_TIMER_END_LIST();
}

// Uses the command's single goal fields, not its goal arrays, and runs no search. Both face keys
// must be valid, and the buffer needs room for three entries: start, goal and terminator. With
// room for two the answer is false.
bool zvaiNavMeshAStarTask::writeStraightPath(const zvaiNavMeshAStarCommand& command)
{
    return zvaiAStarTaskOutputs::writeStraightPath(command.m_startPoint, command.m_startFaceKey, command.m_goalPoint,
                                                   command.m_goalFaceKey, command.m_pointsOut, command.m_maxPointsOut);
}
