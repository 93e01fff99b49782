#pragma once

// Small scenes for whole generations: floors, boxes and risers as triangle soups, faces outward.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <limits>

namespace zvaiGenerationScenes
{
    inline zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    inline void addQuad(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                        const zvVector4f& d)
    {
        const int base = g.m_vertices.getSize();
        for (const zvVector4f& p : {a, b, c, d})
            g.m_vertices.pushBack(p);
        zvGeometry::Triangle t;
        t.set(base, base + 1, base + 2, 0);
        g.m_triangles.pushBack(t);
        t.set(base, base + 2, base + 3, 0);
        g.m_triangles.pushBack(t);
    }

    /// A horizontal rectangle facing up at height z.
    inline void addFloor(zvGeometry& g, float x0, float y0, float x1, float y1, float z)
    {
        addQuad(g, v(x0, y0, z), v(x1, y0, z), v(x1, y1, z), v(x0, y1, z));
    }

    /// A closed box.
    inline void addBox(zvGeometry& g, float x0, float y0, float z0, float x1, float y1, float z1)
    {
        addFloor(g, x0, y0, x1, y1, z1);
        addQuad(g, v(x0, y0, z0), v(x0, y1, z0), v(x1, y1, z0), v(x1, y0, z0));
        addQuad(g, v(x0, y0, z0), v(x1, y0, z0), v(x1, y0, z1), v(x0, y0, z1));
        addQuad(g, v(x1, y1, z0), v(x0, y1, z0), v(x0, y1, z1), v(x1, y1, z1));
        addQuad(g, v(x0, y1, z0), v(x0, y0, z0), v(x0, y0, z1), v(x0, y1, z1));
        addQuad(g, v(x1, y0, z0), v(x1, y1, z0), v(x1, y1, z1), v(x1, y0, z1));
    }
    /// A square terrain of n x n cells of side d from (x0, y0), each cell two triangles under height(x, y).
    template <typename Height> inline void addTerrain(zvGeometry& g, int n, float d, float x0, float y0, Height height)
    {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const float xa = d * float(i) + x0, ya = d * float(j) + y0, xb = xa + d, yb = ya + d;
                addQuad(g, v(xa, ya, height(xa, ya)), v(xb, ya, height(xb, ya)), v(xb, yb, height(xb, yb)),
                        v(xa, yb, height(xa, yb)));
            }
    }

    /// Three storeys 3 m apart over the square of half side half; the upper two have a stairwell hole
    /// of |x| < 2, |y| < holeHalfY.
    inline void addStoreysWithStairwell(zvGeometry& g, float half, float holeHalfY)
    {
        addFloor(g, -half, -half, half, half, 0);
        for (int storey = 1; storey < 3; ++storey)
        {
            const float z = 3.0f * float(storey);
            addFloor(g, -half, -half, half, -holeHalfY, z);
            addFloor(g, -half, holeHalfY, half, half, z);
            addFloor(g, -half, -holeHalfY, -2, holeHalfY, z);
            addFloor(g, 2, -holeHalfY, half, holeHalfY, z);
        }
    }

    /// A 10 x 4 floor crossed at x = 4 by a wall of material with a 0.88 m door, split by an 8 cm post into
    /// two gaps of 0.4 m. The post's outline is smaller than the boundary filter's threshold, so only a ray
    /// against the post tells it from a sliver: a walker 0.5 m wide gets through the door exactly when the
    /// post is taken for nothing.
    inline void addDoorWithAPost(zvGeometry& g, int material)
    {
        addFloor(g, 0, 0, 10, 4, 0);
        const int first = g.m_triangles.getSize();
        addBox(g, 4, -1, 0, 4.2f, 1.56f, 2.5f);
        addBox(g, 4, 2.44f, 0, 4.2f, 5, 2.5f);
        addBox(g, 4.06f, 1.96f, 0, 4.14f, 2.04f, 2.5f);
        for (int t = first; t < g.m_triangles.getSize(); ++t)
            g.m_triangles[t].m_material = material;
    }

    /// Area of the faces whose centre lies between zMin and zMax.
    inline double faceArea(const zvaiNavMesh& mesh, float zMin, float zMax)
    {
        double total = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            double cz = 0, area = 0;
            const int n = face.endEdgeIndex() - face.m_startEdgeIndex;
            const zvVector4f& o = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& p = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& q = mesh.getVertex(mesh.getEdge(e).m_b);
                cz += p.getComponent<2>() / n;
                const double px = p.getComponent<0>() - o.getComponent<0>(),
                             py = p.getComponent<1>() - o.getComponent<1>();
                const double qx = q.getComponent<0>() - o.getComponent<0>(),
                             qy = q.getComponent<1>() - o.getComponent<1>();
                area += 0.5 * (px * qy - py * qx);
            }
            if (cz >= zMin && cz <= zMax)
                total += area;
        }
        return total;
    }

    /// The face whose centroid is nearest to p, or -1 without faces.
    inline int nearestFace(const zvaiNavMesh& mesh, const zvVector4f& p)
    {
        int best = -1;
        float bestDistance = std::numeric_limits<float>::max();
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f c;
            zvaiNavMeshUtils::calcFaceCentroid(mesh, f, c);
            c.sub(p);
            const float d = c.dot<3>(c).getReal();
            if (d < bestDistance)
            {
                bestDistance = d;
                best = f;
            }
        }
        return best;
    }
} // namespace zvaiGenerationScenes
