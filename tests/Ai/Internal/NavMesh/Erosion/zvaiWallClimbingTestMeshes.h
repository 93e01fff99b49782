#pragma once

// Meshes that climb walls, for the wall-climbing erosion tests: faces over
// shared 3-D vertices, linked across shared sides.

#include "zvaiVertexWeldingTestMeshes.h"

#include <vector>

namespace zvaiWallClimbingTest
{
    struct Point3
    {
        float x, y, z;
    };

    /// Faces (loops of vertex indices, counter-clockwise about their outward normal) over the points.
    inline void buildLinkedMesh3(zvaiNavMesh& mesh, const std::vector<Point3>& points,
                                 const std::vector<std::vector<int>>& loops)
    {
        std::vector<zvaiRepairTest::Point> flat;
        for (const Point3& p : points)
        {
            flat.push_back({p.x, p.y});
        }
        zvaiRepairTest::buildLinkedMesh(mesh, flat, loops);
        for (size_t i = 0; i < points.size(); i++)
        {
            mesh.m_vertices[int(i)] = zvVector4f(points[i].x, points[i].y, points[i].z, 0.0f);
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    }

    /// The (n + 1) x (n + 1) corners of an n x n floor of cells at z = 0, row by row.
    inline std::vector<Point3> gridPoints(int n, float size)
    {
        std::vector<Point3> points;
        for (int y = 0; y <= n; y++)
        {
            for (int x = 0; x <= n; x++)
            {
                points.push_back({float(x) * size, float(y) * size, 0.0f});
            }
        }
        return points;
    }

    /// An n x n floor of cells of the given size at z = 0 with a box of height h on the cells listed
    /// (index y * n + x, one cell only), its four walls and its top all climbable.
    inline void buildBoxOnFloor(zvaiNavMesh& mesh, int n, float size, int boxCell, float h)
    {
        std::vector<Point3> points = gridPoints(n, size);
        std::vector<std::vector<int>> loops;
        for (int y = 0; y < n; y++)
        {
            for (int x = 0; x < n; x++)
            {
                if (y * n + x != boxCell)
                {
                    const int v = y * (n + 1) + x;
                    loops.push_back({v, v + 1, v + n + 2, v + n + 1});
                }
            }
        }
        const int bx = boxCell % n, by = boxCell / n;
        const int b[4] = {by * (n + 1) + bx, by * (n + 1) + bx + 1, (by + 1) * (n + 1) + bx + 1,
                          (by + 1) * (n + 1) + bx};
        const int top = int(points.size());
        for (int k = 0; k < 4; k++)
        {
            const Point3& p = points[size_t(b[k])];
            points.push_back({p.x, p.y, h});
        }
        for (int k = 0; k < 4; k++)
        {
            const int k1 = (k + 1) % 4;
            loops.push_back({b[k], b[k1], top + k1, top + k});
        }
        loops.push_back({top, top + 1, top + 2, top + 3});
        buildLinkedMesh3(mesh, points, loops);
    }

    /// The inside of a room: an n x n floor of cells at z = 0 and walls of height h facing inwards, open at
    /// the top.
    inline void buildRoom(zvaiNavMesh& mesh, int n, float size, float h)
    {
        std::vector<Point3> points = gridPoints(n, size);
        std::vector<std::vector<int>> loops;
        for (int y = 0; y < n; y++)
        {
            for (int x = 0; x < n; x++)
            {
                const int v = y * (n + 1) + x;
                loops.push_back({v, v + 1, v + n + 2, v + n + 1});
            }
        }
        // The rim, counter-clockwise about +z, and a copy raised by h.
        std::vector<int> rim;
        for (int x = 0; x < n; x++)
        {
            rim.push_back(x);
        }
        for (int y = 0; y < n; y++)
        {
            rim.push_back(y * (n + 1) + n);
        }
        for (int x = n; x > 0; x--)
        {
            rim.push_back(n * (n + 1) + x);
        }
        for (int y = n; y > 0; y--)
        {
            rim.push_back(y * (n + 1));
        }
        const int top = int(points.size());
        for (int v : rim)
        {
            const Point3 p = points[size_t(v)];
            points.push_back({p.x, p.y, h});
        }
        const int m = int(rim.size());
        for (int k = 0; k < m; k++)
        {
            const int k1 = (k + 1) % m;
            // Facing into the room: the floor's rim edge reversed at the bottom.
            loops.push_back({rim[size_t(k1)], rim[size_t(k)], top + k, top + k1});
        }
        buildLinkedMesh3(mesh, points, loops);
    }
} // namespace zvaiWallClimbingTest
