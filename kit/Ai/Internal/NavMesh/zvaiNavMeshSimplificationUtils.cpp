/*
 * Forwards two entry points to the overloads and helpers that do the work and returns their
 * zvResult unchanged, so a ZV_FAILURE reaches the caller.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

// The generation driver's name for the clean-up's vertex merging.
zvResult zvaiNavMeshSimplificationUtils::selectiveMergeShared(const zvaiNavMeshGenerationSettings& settings,
                                                              zvaiNavMesh& mesh)
{
    return mergeSharedVerticesSelectively(settings, mesh);
}

zvResult zvaiNavMeshSimplificationUtils::filterBoundaryEdges(
    const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh, const zvaiEdgeGeometryRaycaster* raycaster,
    zvArray<int>* groupSizesOut, zvArray<int>* removableEdgeIndicesOut, zvBitField& removableEdgesOut)
{
    // The address-of picks the overload whose last parameter is a pointer; passing the reference
    // itself would select this function again and recurse without end.
    return filterBoundaryEdges(settings, mesh, raycaster, groupSizesOut, removableEdgeIndicesOut, &removableEdgesOut);
}
