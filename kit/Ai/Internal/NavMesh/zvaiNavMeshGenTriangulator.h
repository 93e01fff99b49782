#pragma once

// The triangulator instance of nav-mesh generation: 23-bit integer
// coordinates, a 16 x 16 location grid and, in every triangle, three edge-data
// slots counting how often an input edge was inserted along each constrained
// edge. Regions are flooded by the parity of those counts, so an edge given
// twice (a face edge that its neighbour face repeats) does not separate.

#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>

/// How many input edges were inserted along a constrained edge; kept once per edge, on its
/// canonical half-edge (the one starting at the smaller vertex, x then y).
struct zvaiNavMeshGenTriangulatorEdgeData
{
    static constexpr bool ON_CANONICAL_HALF_EDGE = true;

    /// Every merge is one more insertion; the value merged carries nothing.
    bool merge(const zvaiNavMeshGenTriangulatorEdgeData&)
    {
        m_count++;
        return true;
    }

    zvInt32 m_count = 0;
};

typedef zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                             zvgpTriangulatorBase::TriangleBase, zvaiNavMeshGenTriangulatorEdgeData,
                             zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 4, 23, 0>
    zvaiNavMeshGenTriangulator;

extern template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                           zvgpTriangulatorBase::TriangleBase, zvaiNavMeshGenTriangulatorEdgeData,
                                           zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 4, 23, 0>;

/// The 2-D coordinates of points[index] in the plane of a signed major axis (0 +x, 1 +y, 2 +z,
/// 3 -x, 4 -y, 5 -z), keeping the winding seen from the axis' positive side; (0, 0) for any
/// other axis.
void zvaiProjectToAxisPlane(const zvVector4f* points, int index, int axis, zvReal& uOut, zvReal& vOut);

/// Gives created the user word of the nearest of the four candidates in domain coordinates (the
/// earlier on ties), keeping created's two flag bits: a vertex made where two constrained edges
/// cross so names an existing vertex.
void zvaiTakeNearestVertexData(const zvgpTriangulatorBase::VertexBase* a, const zvgpTriangulatorBase::VertexBase* b,
                               const zvgpTriangulatorBase::VertexBase* c, const zvgpTriangulatorBase::VertexBase* d,
                               zvgpTriangulatorBase::VertexBase* created);
