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

    /// A chain of input edges along one partition's border with the same neighbour all the way.
    /// Every border between two partitions is traced from both sides, so such a segment has a twin
    /// running the other way; mesh-boundary segments have none.
    struct Segment
    {
        /// First face data word of the first face of the segment's partition.
        int m_material = 0;
        /// -1 when the main settings apply, else the index of the override that does.
        int m_settingsIndex = -1;
        int m_partition = -1;
        /// -1 on the mesh boundary.
        int m_oppositePartition = -1;
        /// Input-mesh edges, in the winding order of the partition's faces.
        zvArray<int> m_boundary;
        /// Output vertex indices: each edge's start, then the last edge's end; empty until the
        /// segments get vertices.
        zvArray<int> m_indices;

        bool isOK() const { return m_indices.isEmpty() || m_indices.getSize() == m_boundary.getSize() + 1; }
        /// A loop: its first and last vertex indices are equal.
        bool isClosed() const { return m_indices.getSize() > 0 && m_indices[0] == m_indices.back(); }
    };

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
