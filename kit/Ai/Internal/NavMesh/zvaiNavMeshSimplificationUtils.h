#pragma once

// The simplification's names for its settings records, which the path-finding
// library defines because the generation settings embed them.

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvaiNavMesh;
class zvaiNavMeshGenerationSettings;
class zvaiEdgeGeometryRaycaster;
class zvBitField;
class zvaiNavMeshGenerationProgressCallback;
struct zvaiSimplificationTimers;

class zvaiNavMeshSimplificationUtils
{
public:
    typedef zvaiNavMeshSimplificationSettings Settings;
    typedef zvaiNavMeshSimplificationExtraVertexSettings ExtraVertexSettings;

    /// Writes the simplified mesh into meshOut (not mesh): 2 when done, 1 when memory ran out, 0 when
    /// the callback stopped it. Until the simplifier exists, meshOut gets a copy of mesh.
    static int simplifyNavMesh(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                               zvaiNavMesh& meshOut, zvaiSimplificationTimers& timers,
                               const zvaiEdgeGeometryRaycaster* raycaster,
                               zvaiNavMeshGenerationProgressCallback* callback);

    /// Merges the vertices of opposite edges that sit at nearly the same place where that moves
    /// none too far. ZV_FAILURE when memory runs out.
    static zvResult selectiveMergeShared(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh);
    /// Sets, in removableEdgesOut (one bit per edge of mesh), the boundary edges simplification
    /// would remove. ZV_FAILURE when memory runs out.
    static zvResult filterBoundaryEdges(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                                        const zvaiEdgeGeometryRaycaster* raycaster, zvArray<int>* groupSizesOut,
                                        zvArray<int>* removableEdgeIndicesOut, zvBitField& removableEdgesOut);
};
