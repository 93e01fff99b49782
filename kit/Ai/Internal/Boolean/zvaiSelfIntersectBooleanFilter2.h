#pragma once

// The boolean filter of nav-mesh generation: a face of A and a face of B
// take no part together when they have an edge in common, an edge counting
// as common when both end positions are bit for bit the same in the two
// geometries (either direction). A is usually one walkable triangle, so the
// answers for face 1 are computed once per run.

#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>

class zvaiSelfIntersectBooleanFilter2 : public zvaiBooleanFilter
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiSelfIntersectBooleanFilter2)

    zvaiSelfIntersectBooleanFilter2() = default;
    ~zvaiSelfIntersectBooleanFilter2() override;

    bool isFaceIncluded(int faceA, int faceB) override;
    /// Stores the run's face-edge indices and the answers for face 1 of A;
    /// ZV_FAILURE when the vertex maps do not fit the run's geometries.
    void setup(zvResult& result, const zvaiFaceEdges* faceEdgesA, const zvaiFaceEdges* faceEdgesB) override;

    /// Pointers null and arrays empty, capacity kept.
    void clear();
    /// Takes the two geometries the boolean run receives as A and B and numbers A's
    /// positions; a vertex of B gets the number of its position in A, or -1.
    void setGeometries(zvResult& result, const zvaiEdgeGeometry* geomA, const zvaiEdgeGeometry* geomB);
    /// True unless an edge of faceA and one of faceB join the same two positions.
    bool facesShareNoEdge(int faceA, int faceB) const;

    const zvaiEdgeGeometry* m_geomA = ZV_NULL;
    const zvaiEdgeGeometry* m_geomB = ZV_NULL;
    const zvaiFaceEdges* m_faceEdgesA = ZV_NULL;
    const zvaiFaceEdges* m_faceEdgesB = ZV_NULL;
    zvArray<zvInt32> m_vertexMapA;
    zvArray<zvInt32> m_vertexMapB;
    zvArray<bool> m_face1Results;
    /// Scratch of the unique-positions utility (16-byte aligned), kept between calls.
    zvArray<zvVector4f> m_positionBuffer;
};
