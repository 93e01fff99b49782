// The boolean operation against a polygon clipper: a triangle at z = 0 cut
// by extruded footprints; the regions its output edges bound inside the
// footprints must have the area of the clipper's intersection.

#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>

#include "zvaiEdgeGeometryTestBuild.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_TEST_HAVE_CLIPPER)
namespace
{
    typedef zvaiEdgeGeometry EG;
    typedef zvaiEdgeGeometryTest::TestEdge E;
    using zvaiEdgeGeometryTest::build;

    // Doubles keep the summed areas well below the test's relative tolerance of 1e-5.
    struct P2
    {
        double x, y;
    };

    zvVector4f v4(double x, double y, double z)
    {
        zvVector4f v;
        v.set(float(x), float(y), float(z), 0.0f);
        return v;
    }

    // Even-odd crossing count along +x. A horizontal edge never passes the first condition, so the
    // division cannot be by zero.
    bool insidePolygon(const std::vector<P2>& poly, P2 p)
    {
        bool in = false;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        {
            if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
                p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            {
                in = !in;
            }
        }
        return in;
    }

    struct Region
    {
        double area;
        P2 sample;
    };

    /// The cycles of face 1's directed edges, each edge followed by the
    /// sharpest left turn at its end: bounded regions come out positive,
    /// holes negative; each carries a point just left of its longest edge.
    std::vector<Region> walkRegions(const EG& g)
    {
        std::vector<int> edges;
        // Operand A has its triangle as face 1, so other faces play no part in the walk.
        for (int i = 0; i < g.getNumEdges(); ++i)
        {
            if (g.m_edges[i].m_face == 1u)
                edges.push_back(i);
        }
        // Dropping z loses nothing, as the triangle lies in the plane z = 0.
        auto pos = [&](zvUint32 v) {
            return P2{double(g.m_vertices[v].getComponent(0)), double(g.m_vertices[v].getComponent(1))};
        };
        std::vector<std::vector<int>> outgoing(g.getNumVertices());
        // Stores positions in the local edges list, not indices into g.m_edges, so that they can
        // also index used.
        for (int k = 0; k < int(edges.size()); ++k)
        {
            outgoing[g.m_edges[edges[k]].m_a].push_back(k);
        }
        std::vector<bool> used(edges.size(), false);
        std::vector<Region> regions;
        const double twoPi = 6.283185307179586;
        for (int start = 0; start < int(edges.size()); ++start)
        {
            if (used[start])
                continue;
            double area = 0;
            double longest = -1;
            Region r = {0, {0, 0}};
            int cur = start;
            // The step limit ends the walk even when the edges never lead back to the start; the
            // area checks would then show the damage.
            for (int steps = 0; steps <= int(edges.size()); ++steps)
            {
                used[cur] = true;
                const EG::Edge& e = g.m_edges[edges[cur]];
                const P2 a = pos(e.m_a), b = pos(e.m_b);
                // Shoelace term of one edge. For (0,0), (4,0), (0,4) the terms are 0, 8 and 0,
                // giving +8; the same loop walked backwards gives -8.
                area += 0.5 * (a.x * b.y - b.x * a.y);
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                // The longest edge keeps the sample far from corners, where a tiny offset could
                // land in a neighbouring region.
                if (len > longest)
                {
                    longest = len;
                    // The left normal has the edge's own length, so dividing by len makes the
                    // offset 1e-5 for any edge.
                    const double off = 1e-5 / len;
                    r.sample = {0.5 * (a.x + b.x) - (b.y - a.y) * off, 0.5 * (a.y + b.y) + (b.x - a.x) * off};
                }
                // Candidates are ranked by the clockwise angle from the way back. Arriving along
                // +x, a left turn to +y scores pi/2, straight on pi and a right turn 3pi/2, so the
                // smallest is the sharpest left.
                const double back = std::atan2(a.y - b.y, a.x - b.x);
                int best = -1;
                double bestCw = 1e9;
                for (int k : outgoing[e.m_b])
                {
                    const EG::Edge& n = g.m_edges[edges[k]];
                    const P2 c = pos(n.m_b);
                    double cw = back - std::atan2(c.y - b.y, c.x - b.x);
                    // Moves the angle into (0, 2pi]. An edge going straight back would score 0 and
                    // win; here it becomes a full turn and is taken only when nothing else leaves
                    // the vertex.
                    while (cw <= 1e-12)
                        cw += twoPi;
                    while (cw > twoPi)
                        cw -= twoPi;
                    if (cw < bestCw)
                    {
                        bestCw = cw;
                        best = k;
                    }
                }
                // Either a dead end or the cycle is closed.
                if (best < 0 || best == start)
                    break;
                cur = best;
            }
            r.area = area;
            regions.push_back(r);
        }
        return regions;
    }

    // Makes 3 to 8 points around a random centre. Jitter stays below 0.8 of a slot, so the angles
    // keep increasing with i. A convex footprint has its points on one circle; otherwise odd
    // points are pulled in to 0.35 to 0.65 of the radius, which gives notches.
    std::vector<P2> randomFootprint(std::mt19937& rng, bool convex)
    {
        std::uniform_real_distribution<double> u(0, 1);
        const int n = 3 + int(rng() % 6);
        const double cx = -1 + 6 * u(rng), cy = -1 + 6 * u(rng);
        const double r0 = 0.5 + 2 * u(rng);
        std::vector<P2> pts;
        for (int i = 0; i < n; ++i)
        {
            const double ang = 6.283185307179586 * (i + 0.8 * u(rng)) / n;
            const double rad = convex ? r0 : r0 * (i % 2 ? 0.35 + 0.3 * u(rng) : 1.0);
            pts.push_back({cx + rad * std::cos(ang), cy + rad * std::sin(ang)});
        }
        return pts;
    }
} // namespace
#endif

TEST(zvaiBooleanOperationClipper, RegionsInsideFootprintsMatchClipperArea)
{
#if defined(ZV_TEST_HAVE_CLIPPER)
    // The fixed seed makes a failing case number reproducible with the same standard library.
    std::mt19937 rng(1600);
    std::uniform_real_distribution<double> u(0, 1);
    zvaiBooleanOperation op;
    zvaiSelfIntersectBooleanFilter2 filter;
    // The clipper works on integers. With 2^20 steps per unit, rounding moves a coordinate by at
    // most about 5e-7.
    const double scale = 1 << 20;
    zvTest::MessageCapture capture;
    int checked = 0;
    int partial = 0;
    for (int c = 0; c < 300; ++c)
    {
        P2 t[3];
        for (P2& p : t)
            p = {4 * u(rng), 4 * u(rng)};
        // Snap to the float grid so both sides see the same triangle.
        for (P2& p : t)
            p = {double(float(p.x)), double(float(p.y))};
        double area = 0.5 * ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y));
        // Slivers are skipped because the tolerances below scale with the area.
        if (std::fabs(area) < 0.5)
            continue;
        // Swapping two corners makes the triangle counter-clockwise, so its regions come out
        // positive from walkRegions and compare directly with area.
        if (area < 0)
        {
            std::swap(t[1], t[2]);
            area = -area;
        }
        EG a;
        build(a, {v4(t[0].x, t[0].y, 0), v4(t[1].x, t[1].y, 0), v4(t[2].x, t[2].y, 0)}, 2,
              {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});

        // Starts with no edges and a single face; the extruded footprints are appended one by one.
        EG b;
        build(b, {}, 1, {});
        std::vector<std::vector<P2>> feet;
        const int numFeet = 1 + int(rng() % 3);
        for (int f = 0; f < numFeet; ++f)
        {
            std::vector<P2> foot = randomFootprint(rng, rng() % 2 == 0);
            for (P2& p : foot)
                p = {double(float(p.x)), double(float(p.y))};
            // z0 lies in -1.2..-0.2 and z1 in 0.2..1.2, so every solid passes fully through z = 0
            // and its section there is exactly the footprint.
            const double z0 = -0.2 - u(rng), z1 = 0.2 + u(rng);
            std::vector<zvVector4f> verts;
            std::vector<E> edges;
            for (size_t i = 0; i < foot.size(); ++i)
            {
                verts.push_back(v4(foot[i].x, foot[i].y, z0));
                edges.push_back({zvUint32(i), zvUint32((i + 1) % foot.size()), 1});
            }
            EG base, solid;
            build(base, verts, 2, edges);
            ASSERT_TRUE(zvaiEdgeGeometryExtrudeUtil::extrudeWithTempData(base, v4(0, 0, z1 - z0), solid).isSuccess());
            ASSERT_TRUE(b.append(solid).isSuccess());
            feet.push_back(foot);
        }

        zvResult r = ZV_FAILURE;
        // Filter and operation are reused across cases: the maps are cleared and rebuilt for the
        // new operands, and the operation is reset before it runs.
        filter.clear();
        filter.setGeometries(r, &a, &b);
        ASSERT_TRUE(r.isSuccess());
        EG out;
        op.reset();
        op.run(r, a, b, out, ZV_NULL, &filter);
        ASSERT_TRUE(r.isSuccess()) << c;
        ASSERT_TRUE(out.checkConsistency().isSuccess()) << c;

        // total sums all signed regions and must give back the triangle, so a lost or doubled
        // piece shows. inside takes just the regions whose sample lies in some footprint.
        double inside = 0, total = 0;
        for (const Region& reg : walkRegions(out))
        {
            total += reg.area;
            bool in = false;
            // A sample in several footprints still counts once, so overlapping footprints act as
            // their union.
            for (const std::vector<P2>& foot : feet)
                in = in || insidePolygon(foot, reg.sample);
            inside += in ? reg.area : 0;
        }

        ClipperLib::Path tri;
        for (const P2& p : t)
            tri.push_back({ClipperLib::cInt(std::llround(p.x * scale)), ClipperLib::cInt(std::llround(p.y * scale))});
        ClipperLib::Paths footPaths;
        for (const std::vector<P2>& foot : feet)
        {
            ClipperLib::Path path;
            for (const P2& p : foot)
                path.push_back(
                    {ClipperLib::cInt(std::llround(p.x * scale)), ClipperLib::cInt(std::llround(p.y * scale))});
            footPaths.push_back(path);
        }
        ClipperLib::Clipper clip;
        clip.AddPath(tri, ClipperLib::ptSubject, true);
        clip.AddPaths(footPaths, ClipperLib::ptClip, true);
        ClipperLib::Paths result;
        // Non-zero filling merges overlapping footprints, matching the union formed for inside
        // above.
        clip.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        double expected = 0;
        for (const ClipperLib::Path& p : result)
            expected += ClipperLib::Area(p);
        // Clipper areas are in squared integer steps, hence the division by scale twice.
        expected /= scale * scale;

        EXPECT_NEAR(total, area, 1e-5 * area) << "case " << c;
        EXPECT_NEAR(inside, expected, 1e-5 * area) << "case " << c;
        checked++;
        // Counts cases where between 1% and 99% of the triangle is covered.
        partial += expected > 0.01 * area && expected < 0.99 * area ? 1 : 0;
    }
    // Most triangles are really cut, so the walk meets split edges and crossings.
    EXPECT_GT(partial, checked / 3) << partial << " of " << checked;
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    // Guards against the sliver check skipping so many of the 300 cases that little is tested.
    EXPECT_GT(checked, 100);
#else
    GTEST_SKIP() << "libpolyclipping-dev (the polygon clipper) is not installed";
#endif
}
