// The simplifier is not built yet: the result is the unsimplified mesh, said
// once per process so that a caller asking for simplification knows.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/System/Error/zvError.h>

#include <atomic>

int zvaiNavMeshSimplificationUtils::simplifyNavMesh(const zvaiNavMeshGenerationSettings&, const zvaiNavMesh& mesh,
                                                    zvaiNavMesh& meshOut, zvaiSimplificationTimers&,
                                                    const zvaiEdgeGeometryRaycaster*,
                                                    zvaiNavMeshGenerationProgressCallback*)
{
    static std::atomic<bool> warned(false);
    if (!warned.exchange(true))
    {
        ZV_WARN(0x5A17D201, "Nav mesh simplification is not built; the unsimplified mesh is used.");
    }
    return meshOut.copy(mesh).isSuccess() ? 2 : 1;
}
