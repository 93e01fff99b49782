#pragma once

// Builds small edge geometries from literal tables for the tests.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>

#include <vector>

namespace zvaiEdgeGeometryTest
{
    struct TestEdge
    {
        zvUint32 a, b, face, data = 0;
        bool operator==(const TestEdge&) const = default;
    };

    /// The vertices, faces 1 .. numFaces - 1 flagged as input (faceIndex = index) and the edges.
    inline void build(zvaiEdgeGeometry& g, const std::vector<zvVector4f>& vertices, int numFaces,
                      const std::vector<TestEdge>& edges)
    {
        g.clear();
        for (const zvVector4f& v : vertices)
        {
            g.m_vertices.pushBack(v);
        }
        for (int f = 1; f < numFaces; f++)
        {
            zvaiEdgeGeometry::Face face;
            face.set(0, zvUint32(f), zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY);
            g.m_faces.pushBack(face);
        }
        for (const TestEdge& e : edges)
        {
            zvaiEdgeGeometry::Edge edge;
            edge.set(e.a, e.b, e.face, e.data);
            g.m_edges.pushBack(edge);
        }
    }
} // namespace zvaiEdgeGeometryTest
