// Eroded floors beside the polygon clipper's inward offset of their outline
// with round joins: the walkable area left agrees within 1 %, and no point of
// the eroded mesh's edges comes nearer the original boundary than 0.99 r.

#include "zvaiNavMeshErosionTestMeshes.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zvaiErosionTest;

namespace
{
    struct Shape
    {
        const char* name;
        int nx, ny;
        float cell;
        std::vector<int> holes;
    };

    std::vector<int> cells(int nx, int x0, int x1, int y0, int y1)
    {
        std::vector<int> out;
        for (int y = y0; y < y1; y++)
        {
            for (int x = x0; x < x1; x++)
            {
                out.push_back(y * nx + x);
            }
        }
        return out;
    }

    const double kScale = 1e5;

    /// The boundary edges of the mesh as segments.
    std::vector<std::pair<Point, Point>> boundarySegments(const zvaiNavMesh& mesh)
    {
        std::vector<std::pair<Point, Point>> out;
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            if (!mesh.getEdge(e).hasOpposite())
            {
                const zvVector4f& a = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_b);
                out.push_back({{a.getComponent(0), a.getComponent(1)}, {b.getComponent(0), b.getComponent(1)}});
            }
        }
        return out;
    }

    double cross2(const Point& o, const Point& a, const Point& b)
    {
        return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
    }

    /// Squared distance between the segments p q and a b: 0 where they cross, else the nearest of the four
    /// end points to the other segment.
    double segmentSegmentDistance2(const Point& p, const Point& q, const Point& a, const Point& b)
    {
        const double d1 = cross2(a, b, p), d2 = cross2(a, b, q), d3 = cross2(p, q, a), d4 = cross2(p, q, b);
        if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        {
            return 0.0;
        }
        return std::min(std::min(segmentDistance2(p.x, p.y, a, b), segmentDistance2(q.x, q.y, a, b)),
                        std::min(segmentDistance2(a.x, a.y, p, q), segmentDistance2(b.x, b.y, p, q)));
    }

#if defined(ZV_TEST_HAVE_CLIPPER)
    /// The area the clipper leaves of the union of the grid's cells offset inward by r.
    double clipperArea(const Shape& s, double r)
    {
        ClipperLib::Paths squares;
        for (int y = 0; y < s.ny; y++)
        {
            for (int x = 0; x < s.nx; x++)
            {
                bool hole = false;
                for (int h : s.holes)
                {
                    hole = hole || h == y * s.nx + x;
                }
                if (hole)
                {
                    continue;
                }
                auto at = [&](int i, int j)
                {
                    return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(i * s.cell * kScale)),
                                                ClipperLib::cInt(std::llround(j * s.cell * kScale)));
                };
                squares.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
            }
        }
        ClipperLib::Clipper c;
        c.AddPaths(squares, ClipperLib::ptSubject, true);
        ClipperLib::Paths outline;
        c.Execute(ClipperLib::ctUnion, outline, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        ClipperLib::ClipperOffset offset(2.0, 0.1 * r * kScale);
        offset.AddPaths(outline, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths eroded;
        offset.Execute(eroded, -r * kScale);
        double area = 0.0;
        for (const ClipperLib::Path& p : eroded)
        {
            area += ClipperLib::Area(p);
        }
        return area / (kScale * kScale);
    }
#endif
} // namespace

TEST(zvaiNavMeshErosionClipperTest, ErodedAreaMatchesTheRoundOffsetAndKeepsItsDistance)
{
#if !defined(ZV_TEST_HAVE_CLIPPER)
    GTEST_SKIP() << "built without the polygon clipper";
#else
    zvModuleRegistration::registerModule();
    const float r = 0.5f;
    const Shape shapes[] = {
        {"square", 10, 10, 1.0f, {}},
        {"L", 10, 10, 1.0f, cells(10, 5, 10, 5, 10)},
        {"ring", 10, 10, 1.0f, cells(10, 3, 7, 3, 7)},
        // A 0.8 m slot, narrower than 2 r: it closes.
        {"U", 15, 10, 0.4f, cells(15, 7, 9, 3, 10)},
    };
    // Flat floors erode the same when eroded as meshes that climb walls, over their faces' planes.
    for (const bool climbing : {false, true})
        for (const Shape& s : shapes)
        {
            SCOPED_TRACE(climbing ? "climbing" : "ordinary");
            zvaiNavMesh mesh;
            buildGrid(mesh, s.nx, s.ny, s.cell, s.holes);
            Settings settings(r);
            settings->m_wallClimbingSettings.m_enableWallClimbing = climbing;
            mesh.m_flags = climbing ? zvaiNavMesh::MESH_CLIMBING : 0;
            zvaiNavMesh out;
            ASSERT_EQ(zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL), ZV_SUCCESS) << s.name;
            const double expected = clipperArea(s, r);
            const double area = meshArea(out);
            EXPECT_NEAR(area, expected, 0.01 * expected) << s.name;

            // Every edge of the eroded faces, as a whole segment, against every original boundary edge: the nearest
            // point of the eroded surface to a wall lies on one of them, also where an obstacle corner faces the
            // middle of an eroded edge.
            const std::vector<std::pair<Point, Point>> walls = boundarySegments(mesh);
            double nearest = 1e30;
            for (int e = 0; e < out.getNumEdges(); e++)
            {
                const zvVector4f& a = out.getVertex(out.getEdge(e).m_a);
                const zvVector4f& b = out.getVertex(out.getEdge(e).m_b);
                const Point p = {a.getComponent(0), a.getComponent(1)}, q = {b.getComponent(0), b.getComponent(1)};
                for (const auto& w : walls)
                {
                    nearest = std::min(nearest, segmentSegmentDistance2(p, q, w.first, w.second));
                }
            }
            EXPECT_GE(std::sqrt(nearest), 0.99 * r) << s.name;
        }
#endif
}
