/*
 * Runs path requests over nav meshes and graphs, and cost-ordered floods over nav-mesh faces or
 * edges. A nav-mesh request is validated, tried as a straight line and only then searched with A*,
 * after which the route is written out and, if asked for, smoothed. Graph requests and floods run
 * their own iteration loops, with the same kinds of status and termination cause. The variants for
 * a bare mesh or graph wrap it in a temporary collection and call the general method. A route that
 * cannot be stored turns the result invalid instead of leaving a success without its route.
 */
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>
#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSearch.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiNavMeshPathSmoothingUtil.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshSearchValidationUtils.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiFaceCallbackWrappers.h>
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cmath>

namespace
{
    constexpr int s_pathNotEmptyId = 0x5A1C0E50;
    constexpr int s_edgesNotEmptyId = 0x5A1C0E51;
    constexpr int s_upId = 0x5A1C0E52;
    constexpr int s_hierarchyInCollectionId = 0x5A1C0E53;

    void checkUp(const zvVector4f& up)
    {
        ZV_ASSERT(s_upId, zvaiNavMeshPathSteps::isUnitUp(up), "Unnormalized \"up\" vector. Did you forget to set it?");
    }

    /// A found route that could not be written is no answer: the result says the request was not
    /// served, as for an invalid one, rather than a success without its route.
    void writeLostRoute(zvArray<zvUint32>& route, zvaiAstarOutputParameters& result)
    {
        route.clear();
        result.m_status = zvaiAstarOutputParameters::SEARCH_INVALID;
        result.m_goalIndex = -1;
        result.m_pathLength = ZV_REAL_MAX;
    }

    /// The caller's buffer when given, else storage of the given (or default) size.
    zvaiSearchMemoryInfo memoryFor(const zvaiSearchParameters::BufferSizes& sizes,
                                   const zvaiSearchParameters::SearchBuffers& buffers, bool hierarchical,
                                   zvaiSearchMemoryStorage& storage)
    {
        int openSetBytes;
        int searchStateBytes;
        zvaiSearchParameters::resolveSizes(sizes, hierarchical, openSetBytes, searchStateBytes);
        if (storage.setup(openSetBytes, searchStateBytes, buffers.m_openSetBuffer, buffers.m_searchStateBuffer)
                .isFailure())
        {
            return zvaiSearchMemoryInfo();
        }
        return storage;
    }

    using zvaiNavMeshPathSteps::terminationOf;

    /// The straight line to goal goalIndex: its crossed edges into edgesOut and, when clear, its length.
    /// refusedOut tells a walk stopped by a refused output (which says nothing of the line) from a blocked line.
    bool walkDirectPath(const zvaiStreamingCollection& collection, const zvaiPathfindingUtil::FindPathInput& input,
                        int goalIndex, zvArray<zvaiPackedKey>& edgesOut, zvReal& lengthOut, bool& refusedOut,
                        zvArray<zvVector4f>* edgeEndsOut = ZV_NULL)
    {
        zvaiLineOfSightUtil::LineOfSightInput sight;
        zvaiNavMeshPathSteps::setLineOfSightInput(input.m_searchParameters, zvaiNavMeshPathSteps::requestOf(input),
                                                  goalIndex, input.m_maxNumberOfIterations, sight);
        return zvaiLineOfSightUtil::checkLineOfSightEdges(collection.m_instances.begin(), sight, edgesOut, lengthOut,
                                                          &refusedOut, edgeEndsOut);
    }
} // namespace

// Walks the line to one goal and, with an output, reports it as a status: succeeded when clear,
// invalid when an output array refused memory, unreachable when blocked. An index outside either
// goal array returns false with the output untouched. The path length is written only for a clear
// line, and no path points are made here.
bool zvaiPathfindingUtil::checkDirectPath(const zvaiStreamingCollection& collection, const FindPathInput& input,
                                          int goalIndex, FindPathOutput* output)
{
    const bool inRange =
        goalIndex >= 0 && goalIndex < input.m_goalPoints.getSize() && goalIndex < input.m_goalFaceKeys.getSize();
    ZV_ASSERT(
        0x5A1C0E54, inRange,
        "goalIndex >= 0 && goalIndex < input.m_goalPoints.getSize() && goalIndex < input.m_goalFaceKeys.getSize()");
    if (!inRange)
    {
        return false;
    }
    // Without an output the edges still need somewhere to go, so they land in a local array that
    // is dropped on return.
    zvArray<zvaiPackedKey> scratch;
    zvArray<zvaiPackedKey>& edges = output ? output->m_visitedEdges : scratch;
    zvReal length = 0.0f;
    bool refused = false;
    const bool clear = walkDirectPath(collection, input, goalIndex, edges, length, refused);
    if (output)
    {
        output->m_outputParameters.m_status = clear     ? zvaiAstarOutputParameters::SEARCH_SUCCEEDED
                                              : refused ? zvaiAstarOutputParameters::SEARCH_INVALID
                                                        : zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
        if (clear)
        {
            output->m_outputParameters.m_pathLength = length;
        }
    }
    return clear;
}

// Expects the crossed edges already in output.m_visitedEdges and the length already in the result.
// The length has to come first: if the path cannot be stored, writeLostRoute resets it, and a
// later write would give an invalid result a length. The iteration count is set to 0 even when a
// search ran before the line was chosen.
void zvaiPathfindingUtil::writeDirectPathOutput(const zvaiStreamingCollection& collection, const FindPathInput& input,
                                                int goalIndex, FindPathOutput& output,
                                                const zvArrayBase<zvVector4f>* edgeEnds)
{
    const zvaiNavMeshPathSearchParameters& parameters = input.m_searchParameters;
    output.m_outputParameters.m_status = zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
    output.m_outputParameters.m_numIterations = 0;
    output.m_outputParameters.m_goalIndex = goalIndex;
    if (parameters.m_outputPathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_SMOOTHED)
    {
        // Room for the two end points besides one point per edge. Whether the reserve worked is
        // not checked, because a refused point shows in the return value of addStraightPath.
        output.m_pathOut.reserve(output.m_pathOut.getSize() + output.m_visitedEdges.getSize() + 2);
        // A line the path could not take in full (a refused point) is no answer.
        if (!zvaiNavMeshPathSmoothingUtil::addStraightPath(
                collection.m_instances, output.m_visitedEdges, input.m_startFaceKey, input.m_startPoint,
                input.m_goalPoints[goalIndex],
                (parameters.m_outputPathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_PROJECTED) != 0,
                (parameters.m_outputPathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_COMPUTE_NORMALS) != 0,
                parameters.m_up, 0.5f * input.m_agentInfo.m_diameter, &output.m_pathOut, ZV_NULL, 0, edgeEnds))
        {
            writeLostRoute(output.m_visitedEdges, output.m_outputParameters);
        }
    }
}

// Answers with the straight line if it may end the request, else with A*, else with the line after
// all when the bounded search finds nothing. Three results carry a route: a success, a search cut
// short, which yields the route to its best node, and a clear line. The timer list opened at the
// top has to be closed on every return.
void zvaiPathfindingUtil::findPath(const zvaiStreamingCollection& collection, const FindPathInput& input,
                                   FindPathOutput& output)
{
    const zvaiNavMeshPathSearchParameters& parameters = input.m_searchParameters;
    const bool hierarchical = parameters.m_useHierarchicalHeuristic;
    if (hierarchical)
    {
        ZV_TIMER_BEGIN_LIST("LtHierarchyFindPath", "Stinit");
    }
    else
    {
        ZV_TIMER_BEGIN_LIST("LtFindPath", "Stinit");
    }
    ZV_ASSERT(s_edgesNotEmptyId, output.m_visitedEdges.isEmpty(), "Output edges must be empty initially.");
    // Path points are appended, so older ones would stay in front of the new path; that only
    // warns, while leftover edges assert.
    if (!output.m_pathOut.isEmpty())
    {
        ZV_WARN_ONCE(s_pathNotEmptyId, "Output path should be empty initially.");
    }
    zvaiAstarOutputParameters& result = output.m_outputParameters;
    zvUint32 validGoals = 0;
    if (!zvaiNavMeshSearchValidationUtils::validateFindPathInput(collection, input, validGoals))
    {
        // An invalid request ends before any edge or point is written, with -1 as the goal index
        // so that no goal seems reached.
        result.m_goalIndex = -1;
        result.m_numIterations = 0;
        result.m_status = zvaiAstarOutputParameters::SEARCH_INVALID;
        ZV_TIMER_END_LIST();
        return;
    }
    checkUp(parameters.m_up);

    // The straight line first: it may be the answer, and bounds the search when it is not.
    bool lineClear = false;
    int lineGoal = -1;
    zvReal lineLength = ZV_REAL_MAX;
    zvArray<zvaiPackedKey> lineEdges;
    const int lineFlags = parameters.m_lineOfSightFlags;
    if (lineFlags & (zvaiNavMeshPathSearchParameters::EARLY_OUT_IF_NO_COST_MODIFIER |
                     zvaiNavMeshPathSearchParameters::EARLY_OUT_ALWAYS))
    {
        ZV_TIMER_SPLIT_LIST("StcheckLineOfSight");
        lineGoal = zvaiNavMeshPathSteps::nearestGoal(zvaiNavMeshPathSteps::requestOf(input));
        // A clear line is the final answer if the flags say so outright, or if no cost modifier
        // could make a detour cheaper. With the default flags and a modifier set, the line is
        // still walked, but only its length is used at first, to bound the search.
        const bool earlyOut = (lineFlags & zvaiNavMeshPathSearchParameters::EARLY_OUT_ALWAYS) ||
                              ((lineFlags & zvaiNavMeshPathSearchParameters::EARLY_OUT_IF_NO_COST_MODIFIER) &&
                               parameters.m_costModifier == ZV_NULL);
        // A clear line that ends the request is walked straight into the output's edges, which are empty here.
        zvArray<zvaiPackedKey>& edges = earlyOut ? output.m_visitedEdges : lineEdges;
        // The walk's edge ends feed the straight path of a line that ends the request; on the stack for most lines.
        const int pathFlags = parameters.m_outputPathFlags;
        // The end points are recorded only for the one output form that uses them: smoothed,
        // projected and without normals. At two ends per edge, 256 entries hold 128 edges before
        // the array needs the heap.
        const bool wantEnds = earlyOut && (pathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_SMOOTHED) &&
                              (pathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_PROJECTED) &&
                              !(pathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_COMPUTE_NORMALS);
        zvInplaceArray<zvVector4f, 256> ends;
        bool refused = false;
        lineClear = walkDirectPath(collection, input, lineGoal, edges, lineLength, refused, wantEnds ? &ends : ZV_NULL);
        if (refused)
        {
            // A line cut short by a refused block is neither the answer nor blocked: the search it would bound
            // could go the long way round, so the request is not served.
            result.m_numIterations = 0;
            writeLostRoute(output.m_visitedEdges, result);
            ZV_TIMER_END_LIST();
            return;
        }
        if (lineClear && earlyOut)
        {
            result.m_pathLength = lineLength;
            // If no ends were wanted the array is empty, and the straight path reads the edges
            // itself.
            writeDirectPathOutput(collection, input, lineGoal, output, &ends);
            ZV_TIMER_END_LIST();
            return;
        }
        if (!lineClear)
        {
            // When the line could have ended the request, these are the output's own edges. They
            // have to be empty again before getPath writes the route of the search there.
            edges.clear();
            lineLength = ZV_REAL_MAX;
        }
    }

    ZV_TIMER_SPLIT_LIST("StinitSearch");
    zvaiSearchMemoryStorage storage;
    zvaiSearchMemoryStorage hierarchyStorage;
    const zvaiSearchMemoryInfo memory = memoryFor(parameters.m_bufferSizes, input.m_searchBuffers, false, storage);
    const zvaiSearchMemoryInfo hierarchyMemory =
        hierarchical
            ? memoryFor(parameters.m_hierarchyBufferSizes, input.m_hierarchySearchBuffers, true, hierarchyStorage)
            : zvaiSearchMemoryInfo();
    // One heap position and one node record per slot that the memory allows. The search works on
    // these buffers through plain pointers, so they are declared before it and outlive it.
    zvLocalBuffer<zvUint16> heapPositions(zvaiNavMeshSearch::heapPositionCount(memory));
    zvLocalBuffer<zvaiNavMeshSearch::NodeRecord> nodeRecords(zvaiNavMeshSearch::heapPositionCount(memory));
    zvaiNavMeshSearch search(memory, hierarchyMemory, heapPositions.begin(), nodeRecords.begin());
    zvaiNavMeshSectionGraph graph;
    zvaiNavMeshPathSteps::SearchGoals goals;
    // The length of a clear line goes in as an upper bound; without one the bound is ZV_REAL_MAX,
    // which leaves the search free.
    zvaiNavMeshPathSteps::startSearch(collection.m_instances, parameters, zvaiNavMeshPathSteps::requestOf(input),
                                      lineClear ? lineLength : ZV_REAL_MAX, graph, search, goals);

    ZV_TIMER_SPLIT_LIST("StAStar");
    int iterations = 0;
    zvUint8 cause = zvaiAstarOutputParameters::NOT_TERMINATED;
    const int status = zvaiNavMeshPathSteps::iterate(search, input.m_maxNumberOfIterations, ZV_NULL, iterations, cause,
                                                     search.m_stateTooSmall);

    // Gets here only when the clear line was not allowed to end the request. Any status but
    // success, including a stop at the iteration limit, means the search has no full route to
    // offer within the bound, so the line is the answer.
    if (lineClear && status != zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
    {
        output.m_visitedEdges = lineEdges;
        // The assignment itself reports no failure, so the sizes are compared to find out whether
        // every edge was copied.
        if (output.m_visitedEdges.getSize() != lineEdges.getSize())
        {
            // The line's edges could not be copied out: a success without its route would be no answer.
            result.m_numIterations = iterations;
            writeLostRoute(output.m_visitedEdges, result);
            ZV_TIMER_END_LIST();
            return;
        }
        result.m_pathLength = lineLength;
        writeDirectPathOutput(collection, input, lineGoal, output);
        ZV_TIMER_END_LIST();
        return;
    }

    result.m_numIterations = iterations;
    result.m_status = zvUint8(status);
    result.m_terminationCause = cause;
    result.m_goalIndex = -1;
    // Stays the start point when no route comes out, for example when the goal is unreachable.
    // Smoothing then works from the start to itself with no edges between.
    zvVector4f endPoint = input.m_startPoint;
    if ((status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED ||
         status == zvaiAstarOutputParameters::SEARCH_TERMINATED) &&
        !search.m_stateTooSmall)
    {
        const bool succeeded = status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
        // A success ends at the node closed last. A search cut short has no such node and falls
        // back on the best one it has recorded, which gives a partial route.
        const zvUint32 endNode = succeeded ? search.m_lastNode : search.m_state.getBestNodeKey();
        result.m_goalIndex = search.m_goalFoundIndex;
        ZV_TIMER_SPLIT_LIST("Stoutput");
        if (endNode != ZVAI_INVALID_PACKED_KEY)
        {
            // The cost from the start to the end node is reported as the path length, also for a
            // partial route. Without an end node the length is not written.
            result.m_pathLength = search.m_state.getNode(endNode)->m_gCost;
            if (!zvaiSearchStateUtils::getPath(search.m_state, endNode, true, output.m_visitedEdges, 0x7FFFFFFF))
            {
                // The route could not be written (a refused block): without it the search gave no answer.
                writeLostRoute(output.m_visitedEdges, result);
                ZV_TIMER_END_LIST();
                return;
            }
        }
        // A full route ends at the goal point itself. A partial one ends in the middle of the last
        // edge it crosses, since no goal point lies on it.
        if (succeeded && result.m_goalIndex >= 0)
        {
            endPoint = input.m_goalPoints[result.m_goalIndex];
        }
        else if (!output.m_visitedEdges.isEmpty())
        {
            endPoint = zvaiNavMeshPathSteps::edgeMidpoint(collection.m_instances, output.m_visitedEdges.back());
        }
    }

    if (parameters.m_outputPathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_SMOOTHED)
    {
        ZV_TIMER_BEGIN("Ttsmooth");
        const zvReal radius = 0.5f * input.m_agentInfo.m_diameter;
        output.m_pathOut.reserve(output.m_pathOut.getSize() + output.m_visitedEdges.getSize());
        if (!zvaiNavMeshPathSmoothingUtil::smoothPath(
                collection.m_instances, output.m_visitedEdges, input.m_startFaceKey, input.m_startPoint, endPoint,
                (parameters.m_outputPathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_PROJECTED) != 0,
                (parameters.m_outputPathFlags & zvaiNavMeshPathSearchParameters::OUTPUT_PATH_COMPUTE_NORMALS) != 0,
                parameters.m_up, radius, parameters.m_simpleRadiusThreshold >= radius, &output.m_pathOut, ZV_NULL,
                0))
        {
            // Takes back the edges and the success written above, so the result does not claim a
            // path that could not be stored in full.
            writeLostRoute(output.m_visitedEdges, result);
        }
        ZV_TIMER_END();
    }
    ZV_TIMER_END_LIST();
}

// Wraps the mesh in an instance and a collection that live only for this call. The hierarchical
// heuristic is asserted against, as the temporary collection is built from the mesh alone. If the
// collection refuses the instance the search is skipped and the result is marked invalid.
void zvaiPathfindingUtil::findPathInCollection(zvaiNavMesh& navMesh, const FindPathInput& input, FindPathOutput& output)
{
    ZV_ASSERT(s_hierarchyInCollectionId, !input.m_searchParameters.m_useHierarchicalHeuristic,
              "Hierarchical heuristic not supported. Create a temporary zvaiStreamingCollection instead.");
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->tempInit(&navMesh, true);
    instance->setRuntimeId(ZVAI_INVALID_RUNTIME_INDEX);
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    if (collection->addInstance(instance, ZV_NULL).isSuccess())
    {
        findPath(*collection, input, output);
        // The instance leaves the collection before either reference is released. Only a
        // successful add is undone here, while both references taken by new are released in either
        // case.
        collection->removeInstance(instance);
    }
    else
    {
        output.m_outputParameters.m_goalIndex = -1;
        output.m_outputParameters.m_numIterations = 0;
        output.m_outputParameters.m_status = zvaiAstarOutputParameters::SEARCH_INVALID;
    }
    collection->removeReference();
    instance->removeReference();
}

void zvaiPathfindingUtil::findNearestFaces(const zvaiStreamingCollection& collection, const NearestFeatureInput& input,
                                           NearestFeatureCallback& callback,
                                           zvaiAstarOutputParameters* outputParameters)
{
    findNearestFeatures(collection, input, callback, outputParameters, CALLBACK_FACE);
}

void zvaiPathfindingUtil::findNearestEdges(const zvaiStreamingCollection& collection, const NearestFeatureInput& input,
                                           NearestFeatureCallback& callback,
                                           zvaiAstarOutputParameters* outputParameters)
{
    findNearestFeatures(collection, input, callback, outputParameters, CALLBACK_EDGE);
}

// Floods outwards from the start face by cost, without a goal, and tells the callback what it
// reaches. Faces are reported through the cost modifier wrapper, which raises m_stop when the
// callback has had enough; edges are reported from the loop below. The flood ends when the search
// runs out, the callback returns false or the iteration limit is reached.
void zvaiPathfindingUtil::findNearestFeatures(const zvaiStreamingCollection& collection,
                                              const NearestFeatureInput& input, NearestFeatureCallback& callback,
                                              zvaiAstarOutputParameters* outputParameters, NearestFeatureType type)
{
    const zvaiPackedKey start = input.m_startFaceKey;
    const zvUint32 section = start >> 22;
    // The order of the tests matters: the section must be in range and loaded before its face
    // count can be read.
    const bool startValid =
        start != ZVAI_INVALID_PACKED_KEY && section < zvUint32(collection.m_instances.getSize()) &&
        collection.m_instances[int(section)].m_instancePtr &&
        zvaiGetIndexFromPacked(start) < zvUint32(collection.m_instances[int(section)].m_instancePtr->getNumFaces());
    if (!startValid)
    {
        // The caller's record must not be left as it was: say the request was invalid.
        if (outputParameters)
        {
            outputParameters->m_numIterations = 0;
            outputParameters->m_goalIndex = -1;
            outputParameters->m_status = zvaiAstarOutputParameters::SEARCH_INVALID;
            outputParameters->m_terminationCause = zvaiAstarOutputParameters::NOT_TERMINATED;
        }
        return;
    }
    if (type == CALLBACK_FACE)
    {
        ZV_TIMER_BEGIN_LIST("LtfindNearestFaces", "Stinit");
    }
    else
    {
        ZV_TIMER_BEGIN_LIST("LtfindNearestEdges", "Stinit");
    }
    zvaiSearchParameters::BufferSizes sizes;
    // These sizes go through the same resolving as those of a path request, which is where a 0
    // becomes a default.
    sizes.m_maxOpenSetSizeBytes = input.m_openSetSize;
    sizes.m_maxSearchStateSizeBytes = input.m_searchStateSize;
    zvaiSearchMemoryStorage storage;
    const zvaiSearchMemoryInfo memory = memoryFor(sizes, zvaiSearchParameters::SearchBuffers(), false, storage);
    checkUp(input.m_up);

    FaceCallbackEdgeFilterWrapper filterWrapper(input.m_edgeFilter, input.m_projectedRadiusCheck, input.m_startPoint,
                                                input.m_up, input.m_searchRadius);
    FaceCallbackCostModifierWrapper modifierWrapper(input.m_costModifier, &callback);
    const bool faces = type == CALLBACK_FACE;

    // The search expects goals, so it gets a single one whose face key is invalid and names no
    // face. Point and key are passed by address and have to live until the loop is done.
    const zvVector4f noGoalPoint = zvVector4f::getConstant<ZV_QUADREAL_0>();
    const zvaiPackedKey noGoalKey = ZVAI_INVALID_PACKED_KEY;
    zvaiNavMeshSectionGraph graph;
    graph.setCollection(collection);
    graph.m_agentInfo = input.m_agentInfo;
    graph.m_up = input.m_up;
    graph.m_startPoint = input.m_startPoint;
    graph.m_startFaceKey = start;
    graph.m_numGoals = 1;
    graph.m_endPoints = &noGoalPoint;
    graph.m_endFaceKeys = &noGoalKey;
    graph.m_searchSphereRadius = input.m_searchRadius;
    // Only the face flood goes through the wrappers, which take the input's own modifier and
    // filter along. The edge flood uses those two directly.
    graph.m_costModifier = faces ? &modifierWrapper : input.m_costModifier;
    graph.m_edgeFilter = faces ? &filterWrapper : input.m_edgeFilter;
    // A negative radius leaves the sphere test off, so the flood is unlimited. Width checks start
    // above twice the threshold: at 0.01 an agent of diameter 0.5 gets them, as 0.5 > 0.02.
    graph.m_flags =
        (input.m_searchRadius >= 0.0f ? zvaiNavMeshSectionGraph::SEARCH_SPHERE : 0) |
        (input.m_projectedRadiusCheck ? zvaiNavMeshSectionGraph::PROJECTED_RADIUS_CHECK : 0) |
        (input.m_agentInfo.m_diameter > 2.0f * input.m_simpleRadiusThreshold ? zvaiNavMeshSectionGraph::WIDTH_CHECKS
                                                                             : 0);

    zvLocalBuffer<zvUint16> heapPositions(zvaiNavMeshSearch::heapPositionCount(memory));
    zvLocalBuffer<zvaiNavMeshSearch::NodeRecord> nodeRecords(zvaiNavMeshSearch::heapPositionCount(memory));
    zvaiNavMeshSearch search(memory, zvaiSearchMemoryInfo(), heapPositions.begin(), nodeRecords.begin());
    // Weight 0: nodes come out in order of their cost from the start.
    search.m_state.setHeuristicWeight(0.0f);
    zvaiNavMeshSearch::StartGoalInfo info;
    info.m_startPoint = input.m_startPoint;
    info.m_goalPoints = &noGoalPoint;
    info.m_startFaceKey = start;
    info.m_goalFaceKeys = &noGoalKey;
    info.m_numGoals = 1;
    // The start face is reported here, before the search begins. If the callback declines it,
    // m_stop ends the loop before its first iteration and the count stays 0.
    if (faces && !callback.faceCallback(start, input.m_agentInfo))
    {
        modifierWrapper.m_stop = true;
    }
    search.startSearch(&graph, input.m_agentInfo, info, false);

    ZV_TIMER_SPLIT_LIST("StAStar");
    int status = zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
    zvUint8 cause = zvaiAstarOutputParameters::NOT_TERMINATED;
    int iterations = 0;
    while (status == zvaiAstarOutputParameters::SEARCH_IN_PROGRESS)
    {
        // Checked before iterating, so a stop raised ahead of the loop costs no further work. A
        // limit of 0 or less likewise ends the flood without an iteration.
        if (faces && modifierWrapper.m_stop)
        {
            status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
            cause = zvaiAstarOutputParameters::TERMINATED_BY_USER;
            break;
        }
        if (iterations >= input.m_maxNumberOfIterations)
        {
            status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
            cause = zvaiAstarOutputParameters::TERMINATED_ITERATION_LIMIT;
            break;
        }
        status = search.iteration();
        ++iterations;
        cause = terminationOf(status, search.m_openset);
        const zvUint32 node = search.m_lastNode;
        // The search also closes nodes that stand for the start and the goal. They are no edges of
        // the mesh, so their keys are kept from the callback.
        if (!faces && node != ZVAI_INVALID_PACKED_KEY && !zvaiIsStartNodeKey(node) && !zvaiIsGoalNodeKey(node) &&
            !callback.edgeCallback(node, input.m_agentInfo))
        {
            status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
            cause = zvaiAstarOutputParameters::TERMINATED_BY_USER;
        }
        else if (faces && modifierWrapper.m_stop)
        {
            status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
            cause = zvaiAstarOutputParameters::TERMINATED_BY_USER;
        }
    }
    if (outputParameters)
    {
        outputParameters->m_numIterations = iterations;
        outputParameters->m_status = zvUint8(status);
        outputParameters->m_terminationCause = cause;
    }
    ZV_TIMER_END_LIST();
}

// Needs at least one valid key on each side; invalid keys may stand among the others. The search
// runs to success, exhaustion or the iteration limit, and then writes the nodes of the route. A
// search cut short gives the route to its best node, while an unreachable goal gives neither nodes
// nor a length.
void zvaiPathfindingUtil::findGraphPath(const zvaiStreamingCollection& collection, const FindGraphPathInput& input,
                                        FindGraphPathOutput& output, const zvaiStreamingCollection* clusterCollection)
{
    zvaiAstarOutputParameters& result = output.m_outputParameters;
    bool anyStart = false;
    bool anyGoal = false;
    for (zvaiPackedKey k : input.m_startNodeKeys)
    {
        anyStart |= k != ZVAI_INVALID_PACKED_KEY;
    }
    for (zvaiPackedKey k : input.m_goalNodeKeys)
    {
        anyGoal |= k != ZVAI_INVALID_PACKED_KEY;
    }
    if (!anyStart || !anyGoal)
    {
        result.m_goalIndex = -1;
        result.m_numIterations = 0;
        result.m_status = zvaiAstarOutputParameters::SEARCH_INVALID;
        return;
    }
    ZV_TIMER_BEGIN_LIST("LtFindGraphPath", "Stinit");
    const zvaiGraphPathSearchParameters& parameters = input.m_searchParameters;
    // The heuristic is on by default in the parameters, so it is the null cluster collection that
    // turns it off for a plain graph.
    const bool hierarchical = parameters.m_useHierarchicalHeuristic && clusterCollection != ZV_NULL;
    if (hierarchical)
    {
        ZV_WARN(0x5A1C0E60, "Hierarchical graph searches are in beta. Behavior or interface may change in future "
                            "releases.");
    }
    zvaiSearchMemoryStorage storage;
    zvaiSearchMemoryStorage hierarchyStorage;
    const zvaiSearchMemoryInfo memory = memoryFor(parameters.m_bufferSizes, input.m_searchBuffers, false, storage);
    const zvaiSearchMemoryInfo hierarchyMemory =
        parameters.m_useHierarchicalHeuristic
            ? memoryFor(parameters.m_hierarchyBufferSizes, input.m_hierarchySearchBuffers, true, hierarchyStorage)
            : zvaiSearchMemoryInfo();
    ZV_ASSERT(0x5A1C0E61, input.m_startNodeKeys.getSize() == input.m_initialCosts.getSize(),
              "input.m_startNodeKeys.getSize() == input.m_initialCosts.getSize()");
    // An empty list is allowed for the final costs, unlike the initial ones, which setStartNode
    // and setStartOnEdge fill along with the keys.
    const bool finalCosts = !input.m_finalCosts.isEmpty();
    ZV_ASSERT(0x5A1C0E62, !finalCosts || input.m_finalCosts.getSize() == input.m_goalNodeKeys.getSize(),
              "input.m_finalCosts.isEmpty() || input.m_finalCosts.getSize() == input.m_goalNodeKeys.getSize()");

    zvaiDirectedGraphVisitor visitor;
    visitor.setStreamingInfo(&collection.m_instances);
    visitor.m_costModifier = parameters.m_costModifier;
    visitor.m_edgeFilter = parameters.m_edgeFilter;
    visitor.m_agentInfo = input.m_agentInfo;
    zvaiDirectedGraphSearch search(memory, hierarchyMemory);
    search.m_state.setHeuristicWeight(parameters.m_heuristicWeight);
    zvaiDirectedGraphSearch::StartGoalInfo info;
    info.m_startNodeKeys = input.m_startNodeKeys.begin();
    // Initial costs only when there is one per start.
    info.m_initialCosts =
        input.m_initialCosts.getSize() == input.m_startNodeKeys.getSize() ? input.m_initialCosts.begin() : ZV_NULL;
    info.m_numStartNodes = input.m_startNodeKeys.getSize();
    info.m_goalNodeKeys = input.m_goalNodeKeys.begin();
    // A list that does not match the goals is left out altogether, since the search would read one
    // cost per goal from the bare pointer.
    info.m_finalCosts = finalCosts && input.m_finalCosts.getSize() == input.m_goalNodeKeys.getSize()
                            ? input.m_finalCosts.begin()
                            : ZV_NULL;
    info.m_numGoals = input.m_goalNodeKeys.getSize();
    search.startSearch(&visitor, hierarchical ? &clusterCollection->m_instances : ZV_NULL, info);

    ZV_TIMER_SPLIT_LIST("StAStar");
    int status = zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
    zvUint8 cause = zvaiAstarOutputParameters::NOT_TERMINATED;
    int iterations = 0;
    while (status == zvaiAstarOutputParameters::SEARCH_IN_PROGRESS)
    {
        // Tested before the iteration, so the count never passes the limit, and a search that
        // finishes on its last allowed iteration keeps its own status.
        if (iterations >= input.m_maxNumberOfIterations)
        {
            status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
            cause = zvaiAstarOutputParameters::TERMINATED_ITERATION_LIMIT;
            break;
        }
        status = search.iteration();
        ++iterations;
        cause = terminationOf(status, search.m_openSet);
    }
    result.m_numIterations = iterations;
    result.m_status = zvUint8(status);
    result.m_terminationCause = cause;
    result.m_goalIndex = -1;
    const zvUint32 last = search.getLastClosedNode();
    // The search knows the goal only by its node key, so the index is looked up. The first match
    // ends the loop: if a key is listed twice, the lower index is reported.
    for (int i = 0; i < input.m_goalNodeKeys.getSize() && result.m_goalIndex < 0; ++i)
    {
        result.m_goalIndex = input.m_goalNodeKeys[i] == last && last != ZVAI_INVALID_PACKED_KEY ? i : -1;
    }
    if (status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED || status == zvaiAstarOutputParameters::SEARCH_TERMINATED)
    {
        const zvUint32 endNode =
            status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED ? last : search.m_state.getBestNodeKey();
        if (endNode != ZVAI_INVALID_PACKED_KEY)
        {
            ZV_TIMER_SPLIT_LIST("Stoutput");
            result.m_pathLength = search.m_state.getNode(endNode)->m_gCost;
            // False here, against true in findPath: a graph route keeps its start and goal nodes,
            // while a nav-mesh route lists only the edges crossed.
            if (!zvaiSearchStateUtils::getPath(search.m_state, endNode, false, output.m_pathNodes, 0x7FFFFFFF))
            {
                writeLostRoute(output.m_pathNodes, result);
            }
        }
    }
    ZV_TIMER_END_LIST();
}

// Builds a throwaway collection around the graph, and a second one around the cluster graph if
// there is one. With a null cluster graph the second collection stays null, and findGraphPath then
// runs without the hierarchical heuristic.
void zvaiPathfindingUtil::findGraphPathInGraph(zvaiDirectedGraphExplicitCost& graph, const FindGraphPathInput& input,
                                               FindGraphPathOutput& output, zvaiDirectedGraphExplicitCost* clusterGraph)
{
    zvaiDirectedGraphInstance* instance = new zvaiDirectedGraphInstance();
    instance->init(&graph, 0);
    zvaiStreamingCollection* collection = new zvaiStreamingCollection();
    collection->addGraph(instance);
    zvaiDirectedGraphInstance* clusterInstance = ZV_NULL;
    zvaiStreamingCollection* clusterCollection = ZV_NULL;
    if (clusterGraph)
    {
        clusterInstance = new zvaiDirectedGraphInstance();
        clusterInstance->init(clusterGraph, 0);
        clusterCollection = new zvaiStreamingCollection();
        clusterCollection->addGraph(clusterInstance);
    }
    findGraphPath(*collection, input, output, clusterCollection);
    // Each graph is taken out of its collection while both still exist, and only then are the
    // references from new released, collection first.
    if (clusterCollection)
    {
        clusterCollection->removeGraph(clusterInstance);
        clusterCollection->removeReference();
        clusterInstance->removeReference();
    }
    collection->removeGraph(instance);
    collection->removeReference();
    instance->removeReference();
}
