/*
 * Turns a path request into the inputs of a line-of-sight walk or an A* search, and explains why a
 * search stopped. Requests and graphs carry pointers to goal arrays rather than copies, so those
 * arrays have to live as long as the search that reads them. Search setup first replaces goals
 * with NaN points, then fills the graph and the start info from the same cleaned request, so both
 * agree on goal indices.
 */
#include <Ai/Pathfinding/Utilities/zvaiNavMeshPathSteps.h>

#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

#include <cmath>

// The goal pointers refer into input's arrays, so input must outlive the request and its arrays
// must not be resized meanwhile. The count comes from the points alone, so there must be at least
// as many face keys.
zvaiNavMeshPathSteps::Request zvaiNavMeshPathSteps::requestOf(const zvaiPathfindingUtil::FindPathInput& input)
{
    Request r;
    r.m_startPoint = input.m_startPoint;
    r.m_startFaceKey = input.m_startFaceKey;
    r.m_goalPoints = input.m_goalPoints.begin();
    r.m_goalFaceKeys = input.m_goalFaceKeys.begin();
    r.m_numGoals = input.m_goalPoints.getSize();
    r.m_agentInfo = input.m_agentInfo;
    return r;
}

bool zvaiNavMeshPathSteps::isUnitUp(const zvVector4f& up)
{
    const zvReal x = up.getComponent<0>();
    const zvReal y = up.getComponent<1>();
    const zvReal z = up.getComponent<2>();
    const zvReal length2 = x * x + y * y + z * z;
    // The tolerance applies to the squared length, so it is about half as wide for the length
    // itself: 1.0004 squares to about 1.0008 and passes, 1.001 squares to about 1.002 and fails.
    return !(x != x || y != y || z != z) && std::fabs(length2 - 1.0f) < 0.001f;
}

int zvaiNavMeshPathSteps::nearestGoal(const Request& request)
{
    int best = 0;
    zvReal bestDistance = ZV_REAL_MAX;
    for (int i = 0; i < request.m_numGoals; ++i)
    {
        const zvReal d = request.m_goalPoints[i].distanceToSquared(request.m_startPoint).getReal();
        // The strict comparison keeps the first of equally near goals. It is also false for a NaN
        // distance, so such a goal is not picked over a usable one; if no distance compares
        // smaller, index 0 is returned.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

zvVector4f zvaiNavMeshPathSteps::edgeMidpoint(const Sections& sections, zvaiPackedKey key)
{
    zvaiSectionAccessor accessor(sections.begin());
    zvVector4f a;
    zvVector4f b;
    const zvaiNavMesh::EdgeData* data;
    accessor.getEdgePointsWorldByKey(key, a, b, data);
    zvVector4f m;
    m.setInterpolate(a, b, zvSimdReal(0.5f));
    return m;
}

// The status alone doesn't tell which storage ran out, so the open set is asked, and if it has
// room the node table is taken as the cause. The iteration limit is not covered here: iterate sets
// that cause itself.
zvUint8 zvaiNavMeshPathSteps::terminationOf(int status, const zvaiHeapOpenSet& openSet)
{
    if (status != zvaiAstarOutputParameters::SEARCH_TERMINATED)
    {
        return zvaiAstarOutputParameters::NOT_TERMINATED;
    }
    return openSet.isFull() ? zvaiAstarOutputParameters::TERMINATED_OPEN_SET_FULL
                            : zvaiAstarOutputParameters::TERMINATED_SEARCH_STATE_FULL;
}

// goalIndex must be a valid index into the request's goals. The 0 that nearestGoal returns for an
// empty request does not qualify, since the goal arrays are read without a check.
void zvaiNavMeshPathSteps::setLineOfSightInput(const zvaiNavMeshPathSearchParameters& parameters,
                                               const Request& request, int goalIndex, int maxIterations,
                                               zvaiLineOfSightUtil::LineOfSightInput& sight)
{
    sight.m_startPoint = request.m_startPoint;
    sight.m_up = parameters.m_up;
    sight.m_startFaceKey = request.m_startFaceKey;
    sight.m_maxNumberOfIterations = maxIterations;
    sight.m_agentInfo = request.m_agentInfo;
    sight.m_searchRadius = parameters.m_searchSphereRadius;
    sight.m_maximumPathLength = parameters.m_maximumPathLength;
    sight.m_costModifier = parameters.m_costModifier;
    sight.m_edgeFilter = parameters.m_edgeFilter;
    sight.m_projectedRadiusCheck = parameters.m_projectedRadiusCheck;
    sight.m_exactInternalVertexHandling =
        (parameters.m_lineOfSightFlags & zvaiNavMeshPathSearchParameters::HANDLE_INTERNAL_VERTICES) != 0;
    sight.m_goalPoint = request.m_goalPoints[goalIndex];
    sight.m_goalFaceKey = request.m_goalFaceKeys[goalIndex];
}

namespace
{
    /// The request itself when every goal point is usable, else one whose NaN goals are dropped into goals.
    zvaiNavMeshPathSteps::Request withoutNanGoals(const zvaiNavMeshPathSteps::Request& request,
                                                  zvaiNavMeshPathSteps::SearchGoals& goals)
    {
        // The search uses no more goals than it has room for.
        const int n = zvMin2(request.m_numGoals, int(zvaiHierarchicalNavMeshHeuristic::MAX_GOALS));
        // First goal with a usable point, or -1 if there is none.
        int usable = -1;
        bool anyNan = false;
        for (int i = 0; i < n; ++i)
        {
            const bool ok = request.m_goalPoints[i].isOk<3>();
            anyNan |= !ok;
            usable = (usable < 0 && ok) ? i : usable;
        }
        if (!anyNan)
        {
            // The caller's own arrays stay in use here and goals is left unwritten.
            return request;
        }
        // With no usable goal at all, the start point stands in, so that no NaN reaches the
        // search's distances. For points {NaN, B, C} the result is {B, B, C}, with only the first
        // face key made invalid.
        const zvVector4f& stand = usable >= 0 ? request.m_goalPoints[usable] : request.m_startPoint;
        for (int i = 0; i < n; ++i)
        {
            const bool ok = request.m_goalPoints[i].isOk<3>();
            goals.m_points[i] = ok ? request.m_goalPoints[i] : stand;
            goals.m_faceKeys[i] = ok ? request.m_goalFaceKeys[i] : ZVAI_INVALID_PACKED_KEY;
        }
        // The copy keeps the goal count, so an index the search reports still names the same goal
        // in the caller's request.
        zvaiNavMeshPathSteps::Request dropped = request;
        dropped.m_goalPoints = goals.m_points;
        dropped.m_goalFaceKeys = goals.m_faceKeys;
        return dropped;
    }
} // namespace

void zvaiNavMeshPathSteps::startSearch(const Sections& sections, const zvaiNavMeshPathSearchParameters& parameters,
                                       const Request& fullRequest, zvReal lineLength, zvaiNavMeshSectionGraph& graph,
                                       zvaiNavMeshSearch& search, SearchGoals& goals)
{
    // Everything below must read this request and not fullRequest, or NaN points would get back
    // into the graph or the start info.
    const Request request = withoutNanGoals(fullRequest, goals);
    graph.setSections(sections);
    graph.m_agentInfo = request.m_agentInfo;
    graph.m_up = parameters.m_up;
    graph.m_startPoint = request.m_startPoint;
    graph.m_startFaceKey = request.m_startFaceKey;
    graph.m_numGoals = request.m_numGoals;
    graph.m_endPoints = request.m_goalPoints;
    graph.m_endFaceKeys = request.m_goalFaceKeys;
    graph.m_searchSphereRadius = parameters.m_searchSphereRadius;
    graph.m_searchCapsuleRadius = parameters.m_searchCapsuleRadius;
    graph.m_costModifier = parameters.m_costModifier;
    graph.m_edgeFilter = parameters.m_edgeFilter;
    graph.m_flags = zvaiNavMeshSectionGraph::computeFlags(
        parameters.m_searchSphereRadius, parameters.m_searchCapsuleRadius, request.m_agentInfo.m_diameter,
        parameters.m_simpleRadiusThreshold,
        parameters.m_userEdgeTraversalTestType == zvaiNavMeshPathSearchParameters::USER_EDGE_TRAVERSAL_TEST_ENABLED,
        parameters.m_projectedRadiusCheck, parameters.m_useGrandparentDistanceCalculation);
    search.m_state.setHeuristicWeight(parameters.m_heuristicWeight);
    // The tighter limit wins: a maximum path length of 100 with a lineLength of 40 stops the
    // search at 40.
    search.m_state.setMaxPathLength(zvMin2(parameters.m_maximumPathLength, lineLength));
    zvaiNavMeshSearch::StartGoalInfo info;
    info.m_startPoint = request.m_startPoint;
    info.m_goalPoints = request.m_goalPoints;
    info.m_startFaceKey = request.m_startFaceKey;
    info.m_goalFaceKeys = request.m_goalFaceKeys;
    info.m_numGoals = request.m_numGoals;
    // Comes last because it is handed the graph by address, along with limits already set on the
    // search state; the graph has to stay alive while the search iterates.
    search.startSearch(&graph, request.m_agentInfo, info, parameters.m_useHierarchicalHeuristic);
}
