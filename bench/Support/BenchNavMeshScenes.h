#pragma once

// The rolling terrain of the nav-mesh generation benchmarks as a triangle
// soup, the vertex, triangle and quad appends their scenes are built with,
// and the walkable area of a generated mesh as Recast's is measured.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>
#include <cmath>

namespace zvBench
{
    inline void addVertex(zvGeometry& g, float x, float y, float z)
    {
        g.m_vertices.pushBack(zvVector4f(x, y, z, 0.0f));
    }

    inline void addTriangle(zvGeometry& g, int a, int b, int c)
    {
        zvGeometry::Triangle t;
        t.set(a, b, c, 0);
        g.m_triangles.pushBack(t);
    }

    /// Two triangles, counter-clockwise seen from the side the quad faces.
    inline void addQuad(zvGeometry& g, const float (&p)[4][3])
    {
        const int base = g.m_vertices.getSize();
        for (const auto& q : p)
            addVertex(g, q[0], q[1], q[2]);
        addTriangle(g, base, base + 1, base + 2);
        addTriangle(g, base, base + 2, base + 3);
    }

    /// A rolling 100 m terrain of about triangles triangles (slopes under 20 degrees).
    inline void terrain(zvGeometry& g, int triangles)
    {
        const int n = std::max(2, int(std::sqrt(triangles / 2.0)));
        const float size = 100.0f, d = size / float(n);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
            {
                const float x = i * d - size / 2, y = j * d - size / 2;
                addVertex(g, x, y, 2.0f * std::sin(x * 0.1f) * std::cos(y * 0.13f));
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, e = a + n + 1;
                addTriangle(g, a, b, c);
                addTriangle(g, a, c, e);
            }
    }
    /// The faces' area projected on the ground plane, as Recast's polygons are measured.
    inline double walkableArea(const zvaiNavMesh& mesh)
    {
        double area = 0;
        zvArray<zvVector4f> corners;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            corners.setSize(mesh.getFace(f).m_numEdges + 1);
            zvaiNavMeshUtils::getFaceVertices(mesh, mesh.getFace(f), corners);
            for (int k = 1; k + 1 < corners.getSize(); ++k)
            {
                const zvVector4f &a = corners[0], &b = corners[k], &c = corners[k + 1];
                area +=
                    0.5 *
                    (double(b.getComponent<0>() - a.getComponent<0>()) * (c.getComponent<1>() - a.getComponent<1>()) -
                     double(c.getComponent<0>() - a.getComponent<0>()) * (b.getComponent<1>() - a.getComponent<1>()));
            }
        }
        return area;
    }
} // namespace zvBench
