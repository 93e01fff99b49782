#pragma once

// Work record of the triangulation of cut faces: the faces' edge index, two
// generation triangulators (one over a fixed domain for the whole run, one
// fitted to each face that leaves it) and the per-face arrays, all emptied
// rather than freed between faces.

#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenTriangulator.h>

/// n new elements at the end of a, or null (a unchanged, nothing reported) when it cannot grow:
/// generation answers ZV_FAILURE for a full heap instead of stopping at an error.
template <typename T, typename A> ZV_FORCE_INLINE T* zvaiExpandArray(zvArray<T, A>& a, int n)
{
    return a.reserve(a.getSize() + n).isSuccess() ? a.expandByUnchecked(n) : ZV_NULL;
}

/// The edges of one face that have two distinct end points, as vertex indices.
struct zvaiCleanEdgesOutput
{
    struct CleanEdge
    {
        zvInt32 m_a;
        zvInt32 m_b;
    };
    zvArray<CleanEdge> m_edges;
};

class zvaiNavMeshTriangulationInfo
{
public:
    /// The global triangulator covers the box +-2000 projected along up.
    explicit zvaiNavMeshTriangulationInfo(const zvVector4f& up);
    ~zvaiNavMeshTriangulationInfo() = default;
    zvaiNavMeshTriangulationInfo(const zvaiNavMeshTriangulationInfo&) = delete;
    zvaiNavMeshTriangulationInfo& operator=(const zvaiNavMeshTriangulationInfo&) = delete;

    zvaiFaceEdges m_faceEdges;
    zvaiNavMeshGenTriangulator m_globalTriangulator;
    zvaiNavMeshGenTriangulator m_localTriangulator;
    /// Domain x and y of every inserted edge end, two per clean edge.
    zvArray<zvgpTriangulatorBase::VertexBase> m_vertices;
    /// The triangulator vertex of every entry of m_vertices.
    zvArray<zvaiNavMeshGenTriangulator::Vertex*> m_verticesInserted;
    zvaiCleanEdgesOutput m_cleanEdgesOutput;
};

/// Gives a vertex made where an inserted edge crosses a constrained edge the input index of the
/// nearest of the four end points, so triangles only ever name input vertices.
struct zvaiNavMeshGenEdgeInsertionCallback
{
    typedef zvaiNavMeshGenTriangulator::Vertex Vertex;

    /// a and b end the crossed edge; the nearest of a, b, m_first, m_second (first wins ties)
    /// lends its user word, the new vertex's low two bits kept.
    void vertexCreated(const Vertex* a, const Vertex* b, Vertex* created) const;
    /// The triangulator's crossing report.
    void onEdgeSplit(Vertex* a, Vertex* b, zvReal, zvReal, Vertex* created) { vertexCreated(a, b, created); }

    const Vertex* m_first;
    const Vertex* m_second;
    zvaiNavMeshGenTriangulator* m_triangulator;
};
