// Seeded groups of 2 to 1,000 overlapping triangles in the plane z = 0: the
// triangulation is constrained Delaunay (exact in-circle test), every side of
// the group is a chain of constrained edges, and the part of the output
// inside the group covers exactly the group's union.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulatorTestUtil.h>
#include <Support/Ai/zvaiOverlapGroups.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

using zvgpTriangulatorTest::constrainedEdges;

namespace
{
    typedef zvaiOverlappingTriangles OT;

    struct P2
    {
        double x, y;
    };

    P2 at(const zvGeometry& g, int v)
    {
        return {double(g.m_vertices[v].getComponent<0>()), double(g.m_vertices[v].getComponent<1>())};
    }

    // Twice the signed area of o, a, b: positive when they run counter-clockwise, zero when
    // collinear. For (0,0), (4,0), (0,3) it is 4 * 3 - 0 * 0 = 12.
    double cross(P2 o, P2 a, P2 b)
    {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }

    typedef std::pair<int, int> Point;
    /// Crossings without an integer point close by are routed through a vertex near them, so a side's
    /// pieces stray from it by a few dozen grid steps at most (of 2^23).
    const double kChainSteps = 64.0;

    /// Unconstrained interior edges whose far apex lies strictly inside their triangle's circle, by the exact
    /// in-circle determinant in 128-bit integers (the triangulator's own test is single precision).
    int countNonDelaunayEdges(const OT::Triangulator& tri)
    {
        // An interior edge is met from the triangle on either side, so one bad edge can add 2. The
        // caller expects 0, where that makes no difference.
        int bad = 0;
        for (OT::Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const OT::Triangulator::Edge e(t, i);
                // A naked edge has no triangle across it, so it must be skipped before e.link() is
                // used. A constrained edge may break the circle rule, since it has to stay where
                // it is.
                if (e.isNaked() || tri.isConstrained(e))
                {
                    continue;
                }
                const OT::Triangulator::Vertex* a = e.start();
                const OT::Triangulator::Vertex* b = e.end();
                const OT::Triangulator::Vertex* c = e.apex();
                const OT::Triangulator::Vertex* p = e.link().apex();
                // Moving p to the origin reduces the in-circle test to a 3x3 determinant. With
                // coordinates up to 2^23, the squared lengths and the 2x2 minors stay within 2^47
                // and fit 64 bits, but their products can reach about 2^94, hence the 128-bit
                // type.
                const std::int64_t ax = a->m_x - p->m_x, ay = a->m_y - p->m_y, bx = b->m_x - p->m_x,
                                   by = b->m_y - p->m_y, cx = c->m_x - p->m_x, cy = c->m_y - p->m_y;
                // For counter-clockwise a, b, c the sign is positive when p is strictly inside
                // their circle. With a = (4,0), b = (0,4), c = (0,0), p = (3,3) gives 120 + 120 -
                // 144 = 96, a violation, while p = (4,4) gives 256 + 256 - 512 = 0. Such a tie is
                // allowed: either diagonal of a cocircular quad is Delaunay.
                const __int128 det = __int128(ax * ax + ay * ay) * (bx * cy - by * cx) +
                                     __int128(bx * bx + by * by) * (cx * ay - cy * ax) +
                                     __int128(cx * cx + cy * cy) * (ax * by - ay * bx);
                bad += det > 0 ? 1 : 0;
            }
        }
        return bad;
    }

    /// p and q joined by constrained edges through vertices within kChainSteps of the segment.
    bool isChainAlong(const std::set<std::pair<Point, Point>>& constrained, Point p, Point q)
    {
        const double dx = q.first - p.first, dy = q.second - p.second, len = std::hypot(dx, dy);
        // The cross product divided by len is v's distance from the line through p and q; scaling
        // the limit by len avoids the division. For p = (0,0), q = (100,0), a vertex at (50,60)
        // passes with 6000 <= 6400, one at (50,70) fails with 7000.
        auto near = [&](Point v)
        { return std::fabs(dx * (v.second - p.second) - dy * (v.first - p.first)) <= kChainSteps * len; };
        std::map<Point, std::vector<Point>> adjacency;
        for (const auto& e : constrained)
        {
            if (near(e.first) && near(e.second))
            {
                adjacency[e.first].push_back(e.second);
                adjacency[e.second].push_back(e.first);
            }
        }
        // Depth-first search from p. A vertex is marked when pushed, so it is stacked once at most
        // and loops of edges cannot keep the search going. If p has no nearby edge, the stack
        // empties and the answer is false.
        std::set<Point> seen = {p};
        std::vector<Point> stack = {p};
        while (!stack.empty())
        {
            const Point v = stack.back();
            stack.pop_back();
            if (v == q)
            {
                return true;
            }
            for (const Point& w : adjacency[v])
            {
                if (seen.insert(w).second)
                {
                    stack.push_back(w);
                }
            }
        }
        return false;
    }

} // namespace

TEST(zvaiOverlappingTrianglesRetriangulationProperty, SeededGroupsAreConstrainedDelaunayAndCoverTheirUnion)
{
    const zvVector4f plane(0.0f, 0.0f, 1.0f, 0.0f);
    const int sizes[] = {2, 3, 8, 30, 120, 1000};
    for (int numTriangles : sizes)
    {
        for (unsigned seed = 1; seed <= (numTriangles >= 1000 ? 1u : 4u); seed++)
        {
            SCOPED_TRACE(::testing::Message() << numTriangles << " triangles, seed " << seed);
            const zvaiTest::OverlapGroup g(numTriangles, seed);
            zvGeometry out;
            for (int v = 0; v < g.m_input.m_vertices.getSize(); v++)
            {
                // Output triangles refer to the group's corners by their input indices, so the
                // input's vertices have to be in place before the call.
                out.m_vertices.pushBack(g.m_input.m_vertices[v]);
            }
            ASSERT_TRUE(OT::retriangulateGroup(g.m_input, g.m_group, plane, out).isSuccess());

            for (int t = 0; t < out.m_triangles.getSize(); t++)
            {
                const zvGeometry::Triangle& r = out.m_triangles[t];
                ASSERT_GT(cross(at(out, r.m_a), at(out, r.m_b), at(out, r.m_c)), 0.0) << "triangle " << t;
            }
            // The same triangulation, inspected in its integer domain.
            OT::Triangulator tri;
            OT::VertexMap map;
            ASSERT_TRUE(OT::triangulateGroup(g.m_input, g.m_group, plane, tri, map).isSuccess());
            EXPECT_EQ(0, countNonDelaunayEdges(tri));
            const std::set<std::pair<Point, Point>> constrained = constrainedEdges(tri);
            for (int t = 0; t < g.m_input.m_triangles.getSize(); t++)
            {
                const zvGeometry::Triangle& r = g.m_input.m_triangles[t];
                Point q[3];
                for (int k = 0; k < 3; k++)
                {
                    // Quantised in tri's own domain, so this must follow triangulateGroup(); the
                    // corners can then be compared for equality with mesh vertices.
                    q[k] = zvaiTest::quantizeInDomain(tri,
                                                      g.m_input.m_vertices[k == 0 ? r.m_a : (k == 1 ? r.m_b : r.m_c)]);
                }
                // The cast makes the product 64-bit: differences near 2^23 multiply to about 2^46,
                // too much for an int. A zero area means the triangle is flat on the grid, and its
                // sides are then not required to appear as chains.
                const std::int64_t area = std::int64_t(q[1].first - q[0].first) * (q[2].second - q[0].second) -
                                          std::int64_t(q[2].first - q[0].first) * (q[1].second - q[0].second);
                for (int k = 0; k < 3 && area != 0; k++)
                {
                    EXPECT_TRUE(isChainAlong(constrained, q[k], q[(k + 1) % 3])) << "triangle " << t << " side " << k;
                }
            }
            std::vector<std::pair<P2, P2>> sides;
            for (int t = 0; t < g.m_input.m_triangles.getSize(); t++)
            {
                const zvGeometry::Triangle& r = g.m_input.m_triangles[t];
                const int i[3] = {r.m_a, r.m_b, r.m_c};
                for (int k = 0; k < 3; k++)
                {
                    // Three entries per triangle, in order, so entries s, s + 1 and s + 2 begin at
                    // its three corners. The coverage loop below steps by 3 and relies on this.
                    sides.push_back({at(g.m_input, i[k]), at(g.m_input, i[(k + 1) % 3])});
                }
            }

#if defined(ZV_TEST_HAVE_CLIPPER)
            // The output triangles inside the group against the union of its triangles.
            const double scale = double(1 << 20);
            ClipperLib::Clipper clipper;
            for (int t = 0; t < g.m_input.m_triangles.getSize(); t++)
            {
                const zvGeometry::Triangle& r = g.m_input.m_triangles[t];
                ClipperLib::Path path;
                for (int v : {r.m_a, r.m_b, r.m_c})
                {
                    const P2 p = at(g.m_input, v);
                    // Clipper works on integer coordinates, so positions are scaled by 2^20 and
                    // rounded: 1.5 becomes 1572864.
                    path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.x * scale)),
                                                        ClipperLib::cInt(std::llround(p.y * scale))));
                }
                if (ClipperLib::Area(path) < 0.0)
                {
                    // Under the non-zero rule windings add up. A clockwise triangle over a
                    // counter-clockwise one would give 1 - 1 = 0 and cut a hole in the union, so
                    // clockwise paths are turned round first.
                    std::reverse(path.begin(), path.end());
                }
                clipper.AddPath(path, ClipperLib::ptSubject, true);
            }
            ClipperLib::Paths united;
            clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            double unionArea = 0.0;
            for (const ClipperLib::Path& path : united)
            {
                // Clipper orients holes opposite to outlines, so their negative areas subtract
                // themselves in this sum.
                unionArea += ClipperLib::Area(path) / (scale * scale);
            }
            double covered = 0.0;
            for (int t = 0; t < out.m_triangles.getSize(); t++)
            {
                const zvGeometry::Triangle& r = out.m_triangles[t];
                const P2 a = at(out, r.m_a), b = at(out, r.m_b), c = at(out, r.m_c);
                // One point can stand for the whole triangle because the group's sides are chains
                // of output edges, so a triangle does not lie across them beyond the rounding of
                // crossings.
                const P2 centroid = {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
                bool inside = false;
                for (int s = 0; s + 2 < int(sides.size()) && !inside; s += 3)
                {
                    // Group triangles come in either winding, so the sign wanted from the three
                    // tests follows o. A flat one takes the second branch, where w0 + w1 + w2
                    // equals o = 0 and the three cannot all be negative.
                    const double o =
                        cross(sides[size_t(s)].first, sides[size_t(s + 1)].first, sides[size_t(s + 2)].first);
                    const double w0 = cross(sides[size_t(s)].first, sides[size_t(s)].second, centroid);
                    const double w1 = cross(sides[size_t(s + 1)].first, sides[size_t(s + 1)].second, centroid);
                    const double w2 = cross(sides[size_t(s + 2)].first, sides[size_t(s + 2)].second, centroid);
                    inside = o > 0.0 ? (w0 > 0.0 && w1 > 0.0 && w2 > 0.0) : (w0 < 0.0 && w1 < 0.0 && w2 < 0.0);
                }
                // The search stops at the first group triangle around the centroid, so area is
                // counted once however many triangles overlap there.
                covered += inside ? 0.5 * cross(a, b, c) : 0.0;
            }
            EXPECT_NEAR(unionArea, covered, 1e-6 * unionArea);
#endif
        }
    }
}
