#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>

// Until the simplification's own steps are built, no vertex is merged and no boundary
// edge is marked, so every boundary edge counts as a wall.

zvResult zvaiNavMeshSimplificationUtils::selectiveMergeShared(const zvaiNavMeshGenerationSettings&, zvaiNavMesh&)
{
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshSimplificationUtils::filterBoundaryEdges(const zvaiNavMeshGenerationSettings&,
                                                             const zvaiNavMesh& mesh, const zvaiEdgeGeometryRaycaster*,
                                                             zvArray<int>*, zvArray<int>*,
                                                             zvBitField& removableEdgesOut)
{
    if (removableEdgesOut.tryResize(mesh.getNumEdges(), 0) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    removableEdgesOut.assignAll(0);
    return ZV_SUCCESS;
}
