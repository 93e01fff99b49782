#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

// The generation driver's name for the clean-up's vertex merging.
zvResult zvaiNavMeshSimplificationUtils::selectiveMergeShared(const zvaiNavMeshGenerationSettings& settings,
                                                              zvaiNavMesh& mesh)
{
    return mergeSharedVerticesSelectively(settings, mesh);
}
