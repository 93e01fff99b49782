#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosion.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

zvResult zvaiNavMeshErosion::erodeNavMesh(const zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings&,
                                          zvaiNavMesh& resultOut, zvaiNavMeshGenerationProgressCallback*)
{
    ZV_WARN_ONCE(0x5E7A0D01, "Nav mesh erosion is not available yet: the mesh is kept at its full size.");
    return resultOut.copy(mesh);
}
