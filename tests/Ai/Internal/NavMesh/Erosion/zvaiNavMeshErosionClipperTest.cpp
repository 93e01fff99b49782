// Eroded floors beside the polygon clipper's inward offset of their outline
// with round joins: the walkable area left agrees within 1 %, and no sampled
// point of the eroded mesh comes nearer the original boundary than 0.99 r.

#include "zvaiNavMeshErosionTestMeshes.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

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
    for (const Shape& s : shapes)
    {
        zvaiNavMesh mesh;
        buildGrid(mesh, s.nx, s.ny, s.cell, s.holes);
        Settings settings(r);
        zvaiNavMesh out;
        ASSERT_EQ(zvaiNavMeshErosion::erodeNavMesh(mesh, *settings, out, ZV_NULL), ZV_SUCCESS) << s.name;
        const double expected = clipperArea(s, r);
        const double area = meshArea(out);
        EXPECT_NEAR(area, expected, 0.01 * expected) << s.name;

        // Corners, edge midpoints and centroids of the eroded faces against every original boundary edge.
        const std::vector<std::pair<Point, Point>> walls = boundarySegments(mesh);
        double nearest = 1e30;
        for (int f = 0; f < out.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = out.getFace(f);
            std::vector<Point> samples;
            Point centroid = {0.0f, 0.0f};
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const zvVector4f& a = out.getVertex(out.getEdge(e).m_a);
                const zvVector4f& b = out.getVertex(out.getEdge(e).m_b);
                samples.push_back({a.getComponent(0), a.getComponent(1)});
                samples.push_back(
                    {0.5f * (a.getComponent(0) + b.getComponent(0)), 0.5f * (a.getComponent(1) + b.getComponent(1))});
                centroid.x += a.getComponent(0) / float(face.m_numEdges);
                centroid.y += a.getComponent(1) / float(face.m_numEdges);
            }
            samples.push_back(centroid);
            for (const Point& p : samples)
            {
                for (const auto& w : walls)
                {
                    nearest = std::min(nearest, segmentDistance2(p.x, p.y, w.first, w.second));
                }
            }
        }
        EXPECT_GE(std::sqrt(nearest), 0.99 * r) << s.name;
    }
#endif
}
