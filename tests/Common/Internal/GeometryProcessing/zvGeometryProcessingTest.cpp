/*
 * Checks the geometry helpers against hand-worked cases and against slow reference versions
 * computed in double. The D3 functions at the top supply those references, and the distance tests
 * feed the same random points to both sides and compare within an absolute plus a relative
 * tolerance. Where a helper also returns parameters or barycentric weights, several tests rebuild
 * the point from them, so a right distance with a wrong location still fails. The remaining tests
 * cover the square-to-sphere mapping, plane crossings, triangle measures, transposed point blocks
 * and hull output, including degenerate input.
 */
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Common/Internal/GeometryProcessing/zvaiTriangleUtil.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

namespace zvgp = zvGeometryProcessing;

namespace
{
    // A minimal vector in double, so that the rounding of the reference results stays far below
    // the float tolerances they are compared with.
    struct D3
    {
        double x, y, z;
        D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
        D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
        D3 operator*(double s) const { return {x * s, y * s, z * s}; }
        double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
    };
    // Drops w, which the helpers use for other things such as a parameter or an index.
    D3 d3(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    double clamp01(double t)
    {
        return std::clamp(t, 0.0, 1.0);
    }
    /// Exact squared distance from p to a segment, in double.
    double pointSegmentSq(const D3& p, const D3& a, const D3& b)
    {
        const D3 d = b - a;
        const double dd = d.dot(d);
        // A zero-length segment has dd = 0. Taking t = 0 then measures to a and avoids dividing 0
        // by 0.
        const double t = dd > 0 ? clamp01((p - a).dot(d) / dd) : 0.0;
        const D3 e = a + d * t - p;
        return e.dot(e);
    }
    /// Dense search of the two parameters followed by local refinement.
    double segmentSegmentBrute(const D3& a0, const D3& a1, const D3& b0, const D3& b1)
    {
        double best = 1e300;
        // 65 evenly spaced points on one segment are measured exactly against the other, then the
        // roles are swapped. Both ends are included, so a closest pair at an end point is hit
        // directly.
        for (int i = 0; i <= 64; i++)
        {
            const D3 p = a0 + (a1 - a0) * (i / 64.0);
            best = std::min(best, pointSegmentSq(p, b0, b1));
        }
        for (int i = 0; i <= 64; i++)
        {
            const D3 p = b0 + (b1 - b0) * (i / 64.0);
            best = std::min(best, pointSegmentSq(p, a0, a1));
        }
        // The exact minimum of a convex function along one parameter: golden-section over s.
        double lo = 0.0, hi = 1.0;
        auto f = [&](double s) { return pointSegmentSq(a0 + (a1 - a0) * s, b0, b1); };
        for (int it = 0; it < 200; it++)
        {
            // Convexity means the minimum can't lie beyond the higher of the two probes, so that
            // end is cut off. Each pass keeps about 0.618 of the interval, and 200 passes shrink
            // it to the limit of double.
            const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
            if (f(m1) < f(m2))
            {
                hi = m2;
            }
            else
            {
                lo = m1;
            }
        }
        // Returns a distance, while the point-segment and point-triangle references return
        // squares. The grid result stays in the minimum in case rounding misleads the search on
        // nearly flat stretches.
        return std::sqrt(std::min(best, f(0.5 * (lo + hi))));
    }
    double pointTriangleBrute(const D3& p, const D3& a, const D3& b, const D3& c)
    {
        // Interior: solve the projection by barycentric least squares; else the edges.
        const D3 ab = b - a, ac = c - a, ap = p - a;
        // These dot products form a 2 x 2 linear system for the weights v of b and w of c, solved
        // by Cramer's rule. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.2,0.2,-3), den
        // is 1, v and w are 0.2, and the squared distance is 9.
        const double d00 = ab.dot(ab), d01 = ab.dot(ac), d11 = ac.dot(ac), d20 = ap.dot(ab), d21 = ap.dot(ac);
        // This is the squared doubled area. It is zero for a degenerate triangle, which is then
        // measured by its edges alone.
        const double den = d00 * d11 - d01 * d01;
        double best = std::min({pointSegmentSq(p, a, b), pointSegmentSq(p, b, c), pointSegmentSq(p, c, a)});
        if (den > 0)
        {
            const double v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den;
            // Outside these bounds the projection misses the triangle, and the nearest point lies
            // on an edge already measured above.
            if (v >= 0 && w >= 0 && v + w <= 1)
            {
                const D3 e = a + ab * v + ac * w - p;
                best = std::min(best, e.dot(e));
            }
        }
        return best;
    }
    zvVector4f randomPoint(std::mt19937& rng, float scale = 2.0f)
    {
        // The standard fixes neither the distribution's algorithm nor the order in which the three
        // arguments are evaluated, so the points of a given trial can differ between toolchains.
        // The tests therefore compare with a reference, not with stored numbers.
        std::uniform_real_distribution<float> u(-scale, scale);
        return zvVector4f(u(rng), u(rng), u(rng), 0.0f);
    }
    // Compares x, y and z only. A tolerance of 0 demands equality.
    void expectVector(const zvVector4f& v, float x, float y, float z, float tol = 1e-5f)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, tol);
        EXPECT_NEAR(v.getComponent<1>(), y, tol);
        EXPECT_NEAR(v.getComponent<2>(), z, tol);
    }
} // namespace

TEST(zvGeometryProcessing, SquareToSphereLandmarksAndRoundTrip)
{
    struct Row
    {
        float u, v, x, y, z;
    };
    // The centre of the square maps to +z, the middles of its sides to the x and y axes, and all
    // four corners to -z.
    const Row rows[] = {{0.5f, 0.5f, 0, 0, 1},  {1.0f, 0.5f, 1, 0, 0},  {0.5f, 1.0f, 0, 1, 0},
                        {0.0f, 0.5f, -1, 0, 0}, {0.5f, 0.0f, 0, -1, 0}, {0.0f, 0.0f, 0, 0, -1},
                        {1.0f, 1.0f, 0, 0, -1}, {0.0f, 1.0f, 0, 0, -1}, {1.0f, 0.0f, 0, 0, -1}};
    for (const Row& r : rows)
    {
        const zvVector4f s = zvgp::squareToUnitSphere(zvVector4f(r.u, r.v, 0.0f, 0.0f));
        expectVector(s, r.x, r.y, r.z);
        EXPECT_EQ(s.getComponent<3>(), 0.0f);
    }
    const int n = 40;
    for (int i = 0; i <= n; i++)
    {
        for (int j = 0; j <= n; j++)
        {
            const float u = float(i) / n, v = float(j) / n;
            const zvVector4f s = zvgp::squareToUnitSphere(zvVector4f(u, v, 0.0f, 0.0f));
            EXPECT_NEAR(s.length<3>().getReal(), 1.0f, 2e-5f);
            const zvVector4f back = zvgp::unitSphereToSquare(s);
            float bu = back.getComponent<0>(), bv = back.getComponent<1>();
            // The inverse can return only one of the four corners, and it answers (1, 1): even (0,
            // 0) comes back that way.
            if ((i == 0 || i == n) && (j == 0 || j == n))
            {
                // The four corners are one point of the sphere.
                EXPECT_NEAR(bu, 1.0f, 2e-3f);
                EXPECT_NEAR(bv, 1.0f, 2e-3f);
                continue;
            }
            // The square's border folds onto itself: (0, v) and (0, 1 - v) are one point, and so on.
            if ((i == 0 || i == n) && std::fabs(bv - v) > 2e-3f)
            {
                // On the side u = 0, v = 0.25 may come back as 0.75. It is mirrored only when it
                // doesn't match already, since either answer is right.
                bv = 1.0f - bv;
            }
            if ((j == 0 || j == n) && std::fabs(bu - u) > 2e-3f)
            {
                bu = 1.0f - bu;
            }
            EXPECT_NEAR(bu, u, 2e-3f) << u << " " << v;
            EXPECT_NEAR(bv, v, 2e-3f) << u << " " << v;
        }
    }
}

TEST(zvGeometryProcessing, TrianglePlaneCrossing)
{
    // The odd start values show that the call writes all four fields.
    zvgp::TriangleCrossing c = {-7, -7.0f, -7, -7.0f};
    // The result is a bit mask of the crossed edges, edge k running from vertex k to the next one:
    // edges 0 and 1 give 1 + 2 = 3. The last argument sets only the order in which the two
    // crossings are stored.
    EXPECT_EQ(zvgp::computeTrianglePlaneCrossing(zvVector4f(1, -1, 1, 0), c, -1.0f), 3);
    EXPECT_EQ(c.m_edge0, 0);
    EXPECT_EQ(c.m_t0, 0.5f);
    EXPECT_EQ(c.m_edge1, 1);
    EXPECT_EQ(c.m_t1, 0.5f);
    EXPECT_EQ(zvgp::computeTrianglePlaneCrossing(zvVector4f(1, -1, 1, 0), c, 1.0f), 3);
    EXPECT_EQ(c.m_edge0, 1);
    EXPECT_EQ(c.m_edge1, 0);

    // Vertex 0 alone on the negative side: edges 2 and 0.
    EXPECT_EQ(zvgp::computeTrianglePlaneCrossing(zvVector4f(-1, 3, 1, 0), c, -1.0f), 5);
    EXPECT_EQ(c.m_edge0, 2);
    EXPECT_NEAR(c.m_t0, 0.5f, 1e-6f);
    EXPECT_EQ(c.m_edge1, 0);
    // From -1 to 3 the zero lies a quarter of the way along edge 0. On edge 2, from 1 back to -1,
    // it lies halfway.
    EXPECT_NEAR(c.m_t1, 0.25f, 1e-6f);

    // Without a crossing the mask is 0 and the caller's struct keeps its old contents. Three zeros
    // count as no crossing too.
    const zvgp::TriangleCrossing before = c;
    EXPECT_EQ(zvgp::computeTrianglePlaneCrossing(zvVector4f(0, 0, 0, 0), c, 1.0f), 0);
    EXPECT_EQ(zvgp::computeTrianglePlaneCrossing(zvVector4f(1, 2, 3, 0), c, 1.0f), 0);
    EXPECT_EQ(c.m_edge0, before.m_edge0);
    EXPECT_EQ(c.m_t0, before.m_t0);
}

TEST(zvGeometryProcessing, MeasuresOfTriangles)
{
    const zvVector4f a(0, 0, 0, 0), b(1, 0, 0, 0), c(0.5f, std::sqrt(3.0f) * 0.5f, 0, 0);
    // Quality runs from 1 for an equilateral triangle towards 0 for a sliver. Three equal points
    // give exactly 0 and no division by zero.
    EXPECT_NEAR(zvgp::computeTriangleQuality(a, b, c).getReal(), 1.0f, 1e-6f);
    EXPECT_EQ(zvgp::computeTriangleQuality(b, b, b).getReal(), 0.0f);
    EXPECT_LT(zvgp::computeTriangleQuality(a, b, zvVector4f(0.5f, 0.01f, 0, 0)).getReal(), 0.05f);

    zvSimdReal area;
    zvaiTriangleUtil::doubledArea(area, a, b, zvVector4f(0, 2, 0, 0));
    // Legs 1 and 2 enclose an area of 1, so the doubled area is 2.
    EXPECT_EQ(area.getReal(), 2.0f);
    zvaiTriangleUtil::doubledArea(area, a, b, b);
    EXPECT_EQ(area.getReal(), 0.0f);
    zvVector4f n;
    zvaiTriangleUtil::unitNormal(a, b, zvVector4f(0, 3, 0, 0), n);
    expectVector(n, 0, 0, 1, 1e-7f);
    // Two equal corners leave no direction to normalise, and the result is the zero vector.
    zvaiTriangleUtil::unitNormal(a, a, b, n);
    expectVector(n, 0, 0, 0, 0.0f);

    expectVector(zvgp::computeTriangleCentroid(a, b, zvVector4f(2, 3, 0, 0)), 1.0f, 1.0f, 0.0f);
    expectVector(zvgp::computeQuadCentroid(a, b, zvVector4f(1, 1, 0, 0), zvVector4f(0, 1, 0, 0)), 0.5f, 0.5f, 0.0f);
    expectVector(zvgp::computeMidpoint(a, zvVector4f(2, 4, 6, 0)), 1.0f, 2.0f, 3.0f);

    zvGeometry geometry;
    geometry.m_vertices.pushBack(a);
    geometry.m_vertices.pushBack(b);
    geometry.m_vertices.pushBack(zvVector4f(0, 1, 0, 0));
    geometry.m_vertices.pushBack(zvVector4f(0, 0, 2, 0));
    geometry.m_triangles.pushBack(zvGeometry::Triangle{0, 1, 2, 0});
    geometry.m_triangles.pushBack(zvGeometry::Triangle{0, 1, 3, 0});
    // A triangle naming a missing vertex adds nothing.
    geometry.m_triangles.pushBack(zvGeometry::Triangle{0, 1, 9, 0});
    // The first triangle has legs 1 and 1 and the second legs 1 and 2, which gives 0.5 + 1.
    EXPECT_NEAR(zvgp::computeSurfaceArea(geometry), 0.5f + 1.0f, 1e-6f);

    zvAabb box(zvVector4f(0, 0, 0, 0), zvVector4f(2, 4, 1, 0));
    // The centre stays and each side grows to the longest one. The box of 2 x 4 x 1 about (1, 2,
    // 0.5) gets side 4, so x runs from -1 to 3 and z from -1.5 to 2.5.
    zvgp::makeAabbCubic(box);
    expectVector(box.m_min, -1, 0, -1.5f, 0.0f);
    expectVector(box.m_max, 3, 4, 2.5f, 0.0f);
}

TEST(zvGeometryProcessing, PlanesAndLines)
{
    zvSimdReal t;
    // A plane holds its normal in x, y, z and its offset in w, with dot(n, p) + w = 0, so this one
    // is z = 2.
    const zvVector4f plane(0, 0, 1, -2);
    ASSERT_TRUE(zvgp::intersectLinePlane(zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 4, 0), plane, t));
    EXPECT_NEAR(t.getReal(), 0.5f, 1e-6f);
    // A line parallel to the plane reports failure.
    EXPECT_FALSE(zvgp::intersectLinePlane(zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), plane, t));

    zvVector4f p;
    // The planes x = 1, y = 2 and z = 2 meet in one point. With x = 1 and x = 2 together two are
    // parallel, and there is none.
    ASSERT_TRUE(zvgp::intersectThreePlanes(zvVector4f(1, 0, 0, -1), zvVector4f(0, 1, 0, -2), plane, p));
    expectVector(p, 1, 2, 2);
    EXPECT_FALSE(zvgp::intersectThreePlanes(zvVector4f(1, 0, 0, -1), zvVector4f(1, 0, 0, -2), plane, p));

    const zvVector4f a(0, 0, 0, 0), b(1, 0, 0, 0), c(0, 1, 0, 0);
    // The height above the triangle doesn't matter: z = 5 still counts as inside. The next point
    // fails because 0.8 + 0.8 exceeds 1.
    EXPECT_TRUE(zvgp::isPointInTriangle(zvVector4f(0.2f, 0.2f, 5, 0), a, b, c, 0.0f));
    EXPECT_FALSE(zvgp::isPointInTriangle(zvVector4f(0.8f, 0.8f, 0, 0), a, b, c, 0.0f));
    zvVector4f bary, tol;
    tol.setAll(1e-6f);
    EXPECT_TRUE(
        zvgp::projectPointOnTriangle(zvVector4f(0.25f, 0.5f, 0, 0), a, b, c, zvVector4f(0, 0, 1, 0), tol, &bary));
    // The weights come in the order a, b, c. b and c take the point's x and y, 0.25 and 0.5, and a
    // gets the rest, 0.25.
    expectVector(bary, 0.25f, 0.25f, 0.5f);
}

TEST(zvGeometryProcessing, TransposeAndSupportingVertex)
{
    zvArray<zvVector4f> points;
    for (int i = 0; i < 5; i++)
    {
        points.pushBack(zvVector4f(float(i), float(-i), float(i * i), 9.0f));
    }
    zvArray<zvFourTransposedPoints> blocks;
    // A block already in the array shows that transposePoints() appends.
    blocks.expandBy(1)->set(points[0], points[0], points[0], points[0]);
    zvgp::transposePoints(points, blocks);
    // Five points need two blocks of four. The last is filled up by repeating point 4, so all its
    // columns hold that point.
    ASSERT_EQ(blocks.getSize(), 3);
    EXPECT_EQ(blocks[1].m_vertices[2].getComponent<3>(), 9.0f);
    for (int col = 0; col < 4; col++)
    {
        EXPECT_EQ(blocks[2].m_vertices[0].getComponent(col), 4.0f);
        EXPECT_EQ(blocks[2].m_vertices[2].getComponent(col), 16.0f);
    }
    // The block put in by hand goes first, so that the indices returned below count from point 0.
    blocks.removeAtAndCopy(0);
    const zvVector4f best = zvgp::getSupportingVertex(blocks, zvVector4f(0, 0, 1, 0));
    expectVector(best, 4, -4, 16, 0.0f);
    // w carries the index of the winning point in its low bits on top of 0x3F000000. Point 4 also
    // fills the padding columns, yet the index is 4, not one of the padding positions 5 to 7.
    EXPECT_EQ(std::bit_cast<zvUint32>(best.getComponent<3>()), 0x3F000004u);
    EXPECT_EQ(best.getInt24W(), 4);
    EXPECT_EQ(std::bit_cast<zvUint32>(zvgp::getSupportingVertex(blocks, zvVector4f(0, 1, 0, 0)).getComponent<3>()),
              0x3F000000u);
}

TEST(zvGeometryProcessing, PointAndSegmentDistancesAgainstDouble)
{
    std::mt19937 rng(31415);
    for (int trial = 0; trial < 2000; trial++)
    {
        const zvVector4f p = randomPoint(rng), a = randomPoint(rng), b = randomPoint(rng);
        // One reference serves three routes to the same distance, so they are also held to agree
        // with each other.
        const double exact = pointSegmentSq(d3(p), d3(a), d3(b));
        zvSimdReal t;
        EXPECT_NEAR(zvgp::pointSegmentDistanceSquared(p, a, b, t).getReal(), exact, 1e-5 + 1e-5 * exact);
        zvSimdReal dsq;
        zvVector4f q;
        zvgp::closestPointOnSegment(dsq, &q, p, a, b);
        EXPECT_NEAR(dsq.getReal(), exact, 1e-5 + 1e-5 * exact);
        // The w of the closest point carries the segment parameter.
        EXPECT_NEAR(q.getComponent<3>(), t.getReal(), 1e-5f);
        zvVector4f sep;
        float ts;
        EXPECT_NEAR(zvgp::pointSegmentSeparation(p, a, b, sep, &ts).getReal(), exact, 1e-5 + 1e-5 * exact);
        // The separation vector must be as long as the distance returned beside it.
        EXPECT_NEAR(sep.lengthSquared<3>().getReal(), exact, 1e-5 + 1e-5 * exact);
    }
    // Beyond the end b, and a zero-length segment.
    zvSimdReal t;
    const zvVector4f a(0, 0, 0, 0), b(1, 0, 0, 0);
    // The nearest point is b, with t held at 1, and the offset (2, 1) gives 4 + 1 = 5.
    EXPECT_NEAR(zvgp::pointSegmentDistanceSquared(zvVector4f(3, 1, 0, 0), a, b, t).getReal(), 5.0f, 1e-6f);
    EXPECT_EQ(t.getReal(), 1.0f);
    EXPECT_EQ(zvgp::pointSegmentDistanceSquared(zvVector4f(3, 4, 0, 0), a, a, t).getReal(), 25.0f);
    EXPECT_EQ(t.getReal(), 0.0f);
}

TEST(zvGeometryProcessing, SegmentSegmentDistanceAgainstDouble)
{
    std::mt19937 rng(2718);
    for (int trial = 0; trial < 1000; trial++)
    {
        const zvVector4f a0 = randomPoint(rng), a1 = randomPoint(rng), b0 = randomPoint(rng), b1 = randomPoint(rng);
        zvSimdReal s, t;
        const float got = zvgp::segmentSegmentDistance(a0, a1, b0, b1, s, t).getReal();
        const double exact = segmentSegmentBrute(d3(a0), d3(a1), d3(b0), d3(b1));
        ASSERT_NEAR(got, exact, 1e-4 + 1e-5 * exact) << trial;
        // The parameters name the closest pair.
        const D3 pa = d3(a0) + (d3(a1) - d3(a0)) * s.getReal(), pb = d3(b0) + (d3(b1) - d3(b0)) * t.getReal();
        // Rebuilds both points from s and t. A correct distance with parameters of some other pair
        // would fail here.
        EXPECT_NEAR(std::sqrt((pa - pb).dot(pa - pb)), exact, 1e-4 + 1e-5 * exact);
    }
    struct Case
    {
        zvVector4f a0, a1, b0, b1;
        float distance;
    };
    // In the second case the gap is 2 along x and 1 along z, hence the root of 5. In the last both
    // segments are points, 3 apart.
    const Case cases[] = {
        // Parallel, overlapping and apart along their line.
        {{0, 0, 0, 0}, {2, 0, 0, 0}, {1, 1, 0, 0}, {3, 1, 0, 0}, 1.0f},
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 1, 0}, {5, 0, 1, 0}, std::sqrt(5.0f)},
        // Zero-length segments are points.
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {-1, 2, 0, 0}, {1, 2, 0, 0}, 2.0f},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 4, 0}, {1, 1, 4, 0}, 3.0f},
    };
    for (const Case& c : cases)
    {
        zvSimdReal s, t;
        EXPECT_NEAR(zvgp::segmentSegmentDistance(c.a0, c.a1, c.b0, c.b1, s, t).getReal(), c.distance, 1e-6f);
        // Overlapping parallel segments have many closest pairs, so only bounds are asked of the
        // parameters, not fixed values.
        EXPECT_GE(s.getReal(), 0.0f);
        EXPECT_LE(t.getReal(), 1.0f);
    }
}

TEST(zvGeometryProcessing, PointTriangleDistanceAgainstDouble)
{
    std::mt19937 rng(1618);
    for (int trial = 0; trial < 2000; trial++)
    {
        const zvVector4f p = randomPoint(rng), a = randomPoint(rng), b = randomPoint(rng), c = randomPoint(rng);
        zvSimdReal dsq;
        zvVector4f dir, bary;
        zvgp::pointTriangleDistanceSquared(dsq, p, a, b, c, dir, &bary);
        const double exact = pointTriangleBrute(d3(p), d3(a), d3(b), d3(c));
        ASSERT_NEAR(dsq.getReal(), exact, 1e-4 + 1e-4 * exact) << trial;
        // The barycentric output names the nearest point.
        const D3 q = d3(a) * bary.getComponent<0>() + d3(b) * bary.getComponent<1>() + d3(c) * bary.getComponent<2>();
        EXPECT_NEAR((q - d3(p)).dot(q - d3(p)), exact, 1e-3 + 1e-3 * exact) << trial;
    }
    const zvVector4f a(0, 0, 0, 0), b(1, 0, 0, 0), c(0, 1, 0, 0);
    zvSimdReal dsq;
    zvVector4f dir, bary;
    // Below the interior: the plane turned towards the point.
    zvgp::pointTriangleDistanceSquared(dsq, zvVector4f(0.2f, 0.2f, -3, 0), a, b, c, dir, &bary);
    // The point projects to (0.2, 0.2) inside the triangle, leaving the height: 3 squared is 9.
    // The direction has unit length whatever that height.
    EXPECT_NEAR(dsq.getReal(), 9.0f, 1e-5f);
    expectVector(dir, 0, 0, -1, 1e-6f);
    // Nearest a vertex: a single 1 among the weights.
    zvgp::pointTriangleDistanceSquared(dsq, zvVector4f(2, -1, 0, 0), a, b, c, dir, &bary);
    // From (2, -1) the nearest corner is b, 1 away in both x and y. The weights are compared
    // exactly, so a corner result must not carry rounding from the interior formula.
    EXPECT_NEAR(dsq.getReal(), 2.0f, 1e-6f);
    expectVector(bary, 0, 1, 0, 0.0f);
    zvgp::pointTriangleDistanceSquared(dsq, zvVector4f(-1, -1, 1, 0), a, b, c, dir, &bary);
    EXPECT_NEAR(dsq.getReal(), 3.0f, 1e-6f);
    expectVector(bary, 1, 0, 0, 0.0f);
    // A degenerate triangle answers from its edges.
    zvgp::pointTriangleDistanceSquared(dsq, zvVector4f(0.5f, 1, 0, 0), a, b, b, dir, &bary);
    // With b given twice the triangle is the segment from 0 to 1 on the x axis, and the point lies
    // 1 above its middle.
    EXPECT_NEAR(dsq.getReal(), 1.0f, 1e-6f);
}

TEST(zvGeometryProcessing, ConvexHullGeometryAppendsSolidsAndBothSidesOfPolygons)
{
    zvGeometry g;
    // The geometry starts with a vertex and a triangle of its own, to show that the hull is added
    // behind them and leaves them unchanged.
    g.m_vertices.pushBack(zvVector4f(9, 9, 9));
    zvGeometry::Triangle keep;
    keep.set(0, 0, 0, 5);
    g.m_triangles.pushBack(keep);

    float cube[9][4];
    // Bits 0, 1 and 2 of k choose x, y and z, so k = 5 is the corner (1, 0, 1). Each row is four
    // floats, which is the stride of 16 bytes passed below.
    for (int k = 0; k < 9; ++k)
    {
        // Eight corners and the centre, which the hull drops.
        cube[k][0] = k == 8 ? 0.5f : float(k & 1);
        cube[k][1] = k == 8 ? 0.5f : float((k >> 1) & 1);
        cube[k][2] = k == 8 ? 0.5f : float((k >> 2) & 1);
        cube[k][3] = 0.0f;
    }
    zvgp::computeConvexHullGeometry(zvStridedVertices(&cube[0][0], 9, 16), g);
    // Six square faces of two triangles each come after the one that was there.
    ASSERT_EQ(g.m_triangles.getSize(), 1 + 12);
    EXPECT_EQ(g.m_triangles[0].m_material, 5);
    EXPECT_EQ(g.m_triangles[1].m_material, -1);
    // Hull indices must be shifted past the vertex already present. An index of 0 would refer to
    // that old vertex.
    EXPECT_GE(g.m_triangles[1].m_a, 1);
    EXPECT_TRUE(g.isValid());

    zvGeometry flat;
    // The first four rows have bit 2 clear, so all lie in z = 0 and there is no solid to build.
    zvgp::computeConvexHullGeometry(zvStridedVertices(&cube[0][0], 4, 16), flat);
    EXPECT_EQ(flat.m_triangles.getSize(), 4); // a square fan, both windings

    // No points is valid input and adds neither vertices nor triangles.
    zvGeometry none;
    zvgp::computeConvexHullGeometry(zvStridedVertices(&cube[0][0], 0, 16), none);
    EXPECT_EQ(none.m_vertices.getSize(), 0);
    EXPECT_EQ(none.m_triangles.getSize(), 0);
}
