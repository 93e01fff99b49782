#pragma once

// Flat meshes in the xy plane (up +z) for the erosion tests, and the
// measures the tests compare: walkable area and distances to an outline.

#include "zvaiVertexWeldingTestMeshes.h"

#include <Support/Ai/zvaiTestMeshes.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosion.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>

#include <cmath>
#include <vector>

namespace zvaiErosionTest
{
    using zvaiRepairTest::Point;

    inline zvVector4f upZ()
    {
        return zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
    }

    /// An nx x ny grid of square cells of the given size, counter-clockwise about +z; cells listed in holes
    /// (index y * nx + x) are left out.
    inline void buildGrid(zvaiNavMesh& mesh, int nx, int ny, float size, const std::vector<int>& holes = {})
    {
        std::vector<Point> points;
        for (int y = 0; y <= ny; y++)
        {
            for (int x = 0; x <= nx; x++)
            {
                points.push_back({float(x) * size, float(y) * size});
            }
        }
        std::vector<std::vector<int>> loops;
        for (int y = 0; y < ny; y++)
        {
            for (int x = 0; x < nx; x++)
            {
                bool hole = false;
                for (int h : holes)
                {
                    hole = hole || h == y * nx + x;
                }
                if (!hole)
                {
                    const int v = y * (nx + 1) + x;
                    loops.push_back({v, v + 1, v + nx + 2, v + nx + 1});
                }
            }
        }
        zvaiRepairTest::buildLinkedMesh(mesh, points, loops);
    }

    inline double meshArea(const zvaiNavMesh& mesh)
    {
        return zvaiTest::meshAreaXY(mesh);
    }

    /// Generation settings for a character of the given radius on a z-up floor.
    struct Settings
    {
        explicit Settings(float r)
        {
            m_settings = new zvaiNavMeshGenerationSettings();
            m_settings->m_up = upZ();
            m_settings->m_minCharacterWidth = 2.0f * r;
            m_settings->m_characterWidthUsage = zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH;
        }
        ~Settings() { m_settings->removeReference(); }
        Settings(const Settings&) = delete;
        Settings& operator=(const Settings&) = delete;
        zvaiNavMeshGenerationSettings& operator*() { return *m_settings; }
        zvaiNavMeshGenerationSettings* operator->() { return m_settings; }
        zvaiNavMeshGenerationSettings* m_settings;
    };

    /// Squared distance of (px, py) from the segment a b.
    inline double segmentDistance2(double px, double py, const Point& a, const Point& b)
    {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
        return ex * ex + ey * ey;
    }
} // namespace zvaiErosionTest
