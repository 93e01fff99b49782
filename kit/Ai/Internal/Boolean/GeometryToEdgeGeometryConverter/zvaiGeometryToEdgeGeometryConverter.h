#pragma once

// Turns a triangle soup into an edge geometry whose faces are groups of
// edge-connected triangles within a tolerance of the plane of the group's
// largest triangle (and of its material), keeping only the groups' boundary
// edges, so later stages do not work on needless internal edges. A reusable
// work object: conversions reuse its storage.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>

class zvGeometry;

class zvaiGeometryToEdgeGeometryConverter
{
public:
    struct Triangle
    {
        zvInt32 m_material;
        /// Face the triangle was put in; -1 while unassigned.
        zvInt32 m_face;
        zvInt32 m_vertexIndices[3];
    };

    struct TriangleArea
    {
        Triangle* m_triangle;
        /// Twice the area; only orders the seeds.
        zvReal m_area;
    };

    zvaiGeometryToEdgeGeometryConverter() = default;
    ~zvaiGeometryToEdgeGeometryConverter();
    zvaiGeometryToEdgeGeometryConverter(const zvaiGeometryToEdgeGeometryConverter&) = delete;
    zvaiGeometryToEdgeGeometryConverter& operator=(const zvaiGeometryToEdgeGeometryConverter&) = delete;

    /// Clears and rebuilds out. A triangle with an index outside the vertex
    /// array or a non-finite vertex is reported once and left out.
    zvResult convert(const zvGeometry& geometry, zvaiEdgeGeometry::FaceFlags flags, zvaiEdgeGeometry& out);

    /// When > 0, candidates at least this high above the shared edge are
    /// judged by their plane distance scaled by this over their height.
    zvReal m_normalizationHeight = 0.0f;
    zvReal m_planeTolerance = 0.002f;
    bool m_ignoreMaterials = false;

    zvArray<Triangle> m_triangles;
    /// Triangle indices by face, each face's run starting with its seed.
    zvArray<zvInt32> m_faceTriangleIndices;
    zvArray<zvInt32> m_numTrianglesPerFace;
    /// The input's vertices, viewed in place during a conversion (not owned).
    zvArray<zvVector4f> m_vertices;
    zvArray<TriangleArea> m_orderedTriangles;

private:
    struct Plane
    {
        zvVector4f m_normal;
        zvReal m_w;
    };
    class EdgeMap;

    static bool _hasEdge(const Triangle& tri, zvInt32 a, zvInt32 b);
    Plane seedPlane(const Triangle& seed) const;
    void expand(const EdgeMap& map, int k, zvInt32 a, zvInt32 b, const Plane& plane);
    void floodFill(const EdgeMap& map);
};
