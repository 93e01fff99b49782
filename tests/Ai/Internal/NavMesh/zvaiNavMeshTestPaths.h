#pragma once

// Whether the landed path search finds a way between two faces of a mesh,
// centroid to centroid: how the generation tests check that seams are crossed.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

namespace zvaiTest
{
    inline bool pathBetweenFaces(zvaiNavMesh& mesh, int from, int to)
    {
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
        zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
        input->m_searchParameters.m_up = zvVector4f(0, 0, 1);
        zvVector4f start, goal;
        zvaiNavMeshUtils::calcFaceCentroid(mesh, from, start);
        zvaiNavMeshUtils::calcFaceCentroid(mesh, to, goal);
        input->m_startPoint = start;
        input->m_startFaceKey = zvaiGetPackedKey(0, from);
        input->m_goalPoints.pushBack(goal);
        input->m_goalFaceKeys.pushBack(zvaiGetPackedKey(0, to));
        zvaiPathfindingUtil::findPathInCollection(mesh, *input, *output);
        const bool found = output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED;
        input->removeReference();
        output->removeReference();
        return found;
    }
} // namespace zvaiTest
