#pragma once

// The steps of one nav-mesh path request that the synchronous entry point and
// the A* task share: the line-of-sight input, the section graph, the search
// start and its bounded iterations. The request is a view so that both a
// FindPathInput and a task's command (raw goal pointers) can be given.

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSearch.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

namespace zvaiNavMeshPathSteps
{
    typedef zvArray<zvaiStreamingCollection::InstanceInfo> Sections;

    struct Request
    {
        zvVector4f m_startPoint;
        zvaiPackedKey m_startFaceKey;
        const zvVector4f* m_goalPoints;
        const zvaiPackedKey* m_goalFaceKeys;
        int m_numGoals;
        zvaiAgentTraversalInfo m_agentInfo;
    };

    Request requestOf(const zvaiPathfindingUtil::FindPathInput& input);

    /// Squared length within 0.001 of 1 and no NaN.
    bool isUnitUp(const zvVector4f& up);
    /// The goal nearest to the start point (0 when there is none).
    int nearestGoal(const Request& request);
    /// World midpoint of the packed edge.
    zvVector4f edgeMidpoint(const Sections& sections, zvaiPackedKey key);
    /// Why a search that returned status stopped: the fuller of open set and node table.
    zvUint8 terminationOf(int status, const zvaiHeapOpenSet& openSet);

    /// The straight line to goalIndex under the request's parameters, walking at most maxIterations faces.
    void setLineOfSightInput(const zvaiNavMeshPathSearchParameters& parameters, const Request& request, int goalIndex,
                             int maxIterations, zvaiLineOfSightUtil::LineOfSightInput& sight);

    /// The goals a search is handed when some goal point has a NaN: that goal keeps its index but
    /// loses its face (it never becomes a node) and borrows a usable goal's point (so that it moves
    /// no distance the search measures). Must outlive the search.
    struct SearchGoals
    {
        zvVector4f m_points[zvaiHierarchicalNavMeshHeuristic::MAX_GOALS];
        zvaiPackedKey m_faceKeys[zvaiHierarchicalNavMeshHeuristic::MAX_GOALS];
    };

    /// The section graph and search start of the request; the cost limit is the smaller of the
    /// parameters' and lineLength. Goals with a NaN point are dropped through goals.
    void startSearch(const Sections& sections, const zvaiNavMeshPathSearchParameters& parameters,
                     const Request& request, zvReal lineLength, zvaiNavMeshSectionGraph& graph,
                     zvaiNavMeshSearch& search, SearchGoals& goals);

    /// Iterates until the search ends or maxIterations ran; each iteration first takes one from
    /// *budget when given. Writes the iterations run and the termination cause; returns the status.
    /// Serves every step-wise search with an open set (the nav-mesh and the nav-volume searches).
    template <typename Search>
    int iterate(Search& search, int maxIterations, int* budget, int& iterationsOut, zvUint8& causeOut,
                bool startsFull = false)
    {
        int status = zvaiAstarOutputParameters::SEARCH_IN_PROGRESS;
        zvUint8 cause = zvaiAstarOutputParameters::NOT_TERMINATED;
        int iterations = 0;
        if (startsFull)
        {
            status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
            cause = zvaiAstarOutputParameters::TERMINATED_SEARCH_STATE_FULL;
        }
        while (status == zvaiAstarOutputParameters::SEARCH_IN_PROGRESS)
        {
            if (iterations >= maxIterations)
            {
                status = zvaiAstarOutputParameters::SEARCH_TERMINATED;
                cause = zvaiAstarOutputParameters::TERMINATED_ITERATION_LIMIT;
                break;
            }
            if (budget)
            {
                --*budget;
            }
            status = search.iteration();
            ++iterations;
            cause = terminationOf(status, search.m_openset);
        }
        iterationsOut = iterations;
        causeOut = cause;
        return status;
    }
} // namespace zvaiNavMeshPathSteps
