/*
 * Checks the closest-point query on a triangle, and the plane equations built from the triangle,
 * against known answers and an independent calculation in double. Both functions need a cache set
 * up from the same three vertices beforehand, so each test builds the cache first and then
 * queries. Fixed cases cover the face, edge and vertex regions along with their feature ids, a
 * collinear triangle covers the fallback, and seeded random triangles compare the distance with a
 * brute-force result.
 */
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace
{
    using namespace zvpCollideTriangleUtil;

    // Keeps the vertices and the cache made from them together, since a query needs both to
    // describe the same triangle. The vertices are stored before the constructor body runs, so the
    // cache is set up from finished values.
    struct Triangle
    {
        zvVector4f m_v[3];
        ClosestPointTriangleCache m_cache;

        Triangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) : m_v{a, b, c}
        {
            setupClosestPointTriangleCache(m_v, m_cache);
        }

        ClosestPointTriangleStatus query(const zvVector4f& p, ClosestPointTriangleResult& r, zvpFeatureOutput& f) const
        {
            return closestPointTriangle(p, m_v, m_cache, r, &f);
        }
    };

    using D3 = std::array<double, 3>;
    D3 sub(D3 a, D3 b)
    {
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    }
    double dot(D3 a, D3 b)
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    D3 cross(D3 a, D3 b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    D3 toD(const zvVector4f& v)
    {
        return {v.getComponent(0), v.getComponent(1), v.getComponent(2)};
    }

    // Projects p onto the line through a and b and clamps to the segment. The two ends must
    // differ, because the squared length is a divisor; the area check in the random test rules out
    // zero-length edges.
    double segmentDistance(D3 p, D3 a, D3 b)
    {
        const D3 d = sub(b, a);
        const double t = std::clamp(dot(sub(p, a), d) / dot(d, d), 0.0, 1.0);
        const D3 c = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
        return std::sqrt(dot(sub(p, c), sub(p, c)));
    }

    /// Exact distance in double: the plane projection when it lies inside, else the nearest edge.
    double bruteDistance(D3 p, const D3 (&t)[3])
    {
        // The normal is left unnormalised: its sign is enough for the inside test, and the height
        // divides by its length later. Swapping the winding flips both this normal and the edge
        // cross products, so the inside test gives the same answer for either order.
        const D3 n = cross(sub(t[1], t[0]), sub(t[2], t[0]));
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside &= dot(cross(sub(t[(k + 1) % 3], t[k]), sub(p, t[k])), n) >= 0.0;
        if (inside)
            return std::fabs(dot(sub(p, t[0]), n)) / std::sqrt(dot(n, n));
        // When the projection falls outside, the nearest point of the triangle lies on its
        // boundary, so the smallest of the three edge distances is the answer.
        return std::min(
            {segmentDistance(p, t[0], t[1]), segmentDistance(p, t[1], t[2]), segmentDistance(p, t[2], t[0])});
    }
} // namespace

TEST(zvpCollideTriangleUtil, ClosestPointRegions)
{
    // The normal (T0 - T1) x (T2 - T1) of this triangle is -z: a point in its plane gets -z.
    const Triangle tri(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 2, 0));
    // Each row gives the query point, the expected status, distance and direction, then the
    // feature count and ids. For (1, -0.001, 0) the weight of vertex 2 is y / 2 = -0.0005, within
    // the 0.001 tolerance, so it counts as the face with distance 0. For (3, -0.5, 0) the nearest
    // point is T1 at (2, 0, 0), giving sqrt(1 + 0.25) and the direction (1, -0.5) / sqrt(1.25).
    const struct
    {
        zvVector4f point;
        int status;
        float distance;
        zvVector4f direction;
        int count;
        int ids[2];
    } cases[] = {
        // above the centroid, and below it: the direction points to the query point
        {zvVector4f(2.0f / 3, 2.0f / 3, 1.5f), ON_FACE, 1.5f, zvVector4f(0, 0, 1), 3, {0, 1}},
        {zvVector4f(2.0f / 3, 2.0f / 3, -0.5f), ON_FACE, 0.5f, zvVector4f(0, 0, -1), 3, {0, 1}},
        // in the plane on edge 2 and just outside it (within the weight tolerance): still the face
        {zvVector4f(1, 0, 0), ON_FACE, 0.0f, zvVector4f(0, 0, -1), 3, {0, 1}},
        {zvVector4f(1, -0.001f, 0), ON_FACE, 0.0f, zvVector4f(0, 0, -1), 3, {0, 1}},
        // beyond vertex 0, away from both its edges
        {zvVector4f(-1, -1, 0), ON_EDGE_OR_VERTEX, std::sqrt(2.0f), zvVector4f(-0.7071068f, -0.7071068f, 0), 1, {0}},
        // outside edge 0 (T1-T2): count 2, vertex 2 then 1
        {zvVector4f(2, 2, 0), ON_EDGE_OR_VERTEX, std::sqrt(2.0f), zvVector4f(0.7071068f, 0.7071068f, 0), 2, {2, 1}},
        // outside edge 0 but past its T1 end: vertex 1
        {zvVector4f(3, -0.5f, 0), ON_EDGE_OR_VERTEX, std::sqrt(1.25f), zvVector4f(0.8944272f, -0.4472136f, 0), 1, {1}},
        // outside edge 1 (T2-T0)
        {zvVector4f(-1, 1, 0), ON_EDGE_OR_VERTEX, 1.0f, zvVector4f(-1, 0, 0), 2, {0, 2}},
    };
    for (const auto& c : cases)
    {
        ClosestPointTriangleResult r;
        zvpFeatureOutput f;
        EXPECT_EQ(c.status, tri.query(c.point, r, f));
        EXPECT_NEAR(c.distance, r.m_distance, 1e-5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.direction.getComponent(i), r.m_hitDirection.getComponent(i), 1e-5f);
        EXPECT_EQ(c.count, f.m_numFeatures);
        // At most two ids are compared, because the table holds two. A face reports a count of 3,
        // and for a single vertex the second table entry is just a zero fill that must not be
        // compared.
        for (int i = 0; i < std::min(c.count, 2); ++i)
            EXPECT_EQ(c.ids[i], f.m_featureIds[i]);
    }

    // Reversed winding: the direction still points from the triangle to the point.
    const Triangle flipped(zvVector4f(0, 2, 0), zvVector4f(2, 0, 0), zvVector4f(0, 0, 0));
    ClosestPointTriangleResult r;
    zvpFeatureOutput f;
    // With the vertices in the opposite order the triangle's own normal changes sign, yet for a
    // point above the plane the direction has to stay +z.
    flipped.query(zvVector4f(0.5f, 0.5f, 1), r, f);
    EXPECT_NEAR(1.0f, r.m_hitDirection.getComponent(2), 1e-6f);
}

TEST(zvpCollideTriangleUtil, DegenerateTriangleAnswersNearestVertex)
{
    // The capture has to exist before the cache is set up, since two of the three expected
    // messages come from the setup and the third comes from the query.
    zvTest::MessageCapture cap;
    zvVector4f t[3] = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)};
    ClosestPointTriangleCache cache;
    setupClosestPointTriangleCache(t, cache);
    EXPECT_EQ(1, cap.count("possible degenerate triangle encountered"));
    EXPECT_EQ(1, cap.count("Error: Not a valid triangle"));
    ClosestPointTriangleResult r;
    zvpFeatureOutput f;
    // The three vertices lie on one line, so there is no usable normal. The nearest vertex to
    // (2.5, 1, 0) is T2 at (2, 0, 0), at a distance of sqrt(0.25 + 1).
    const ClosestPointTriangleStatus s = closestPointTriangle(zvVector4f(2.5f, 1, 0), t, cache, r, &f);
    EXPECT_EQ(ON_EDGE_OR_VERTEX, s);
    EXPECT_EQ(1, cap.count("Degenerate case found"));
    EXPECT_EQ(1, f.m_numFeatures);
    EXPECT_EQ(2, f.m_featureIds[0]) << "the nearest vertex";
    EXPECT_NEAR(std::sqrt(1.25f), r.m_distance, 1e-5f);
}

TEST(zvpCollideTriangleUtil, ClosestPointMatchesExactDistance)
{
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        zvVector4f v[3];
        D3 dv[3];
        for (int k = 0; k < 3; ++k)
        {
            v[k].set(u(rng), u(rng), u(rng));
            dv[k] = toD(v[k]);
        }
        // The squared length of this normal is four times the squared area, so the limit of 0.05
        // skips triangles with an area below about 0.11.
        const D3 n = cross(sub(dv[1], dv[0]), sub(dv[2], dv[0]));
        if (dot(n, n) < 0.05)
            continue; // near-degenerate triangles are not what this compares
        const Triangle tri(v[0], v[1], v[2]);
        // The query points span twice the range of the vertices, up to 4 on each axis, so that
        // many fall outside the triangle and reach the edge and vertex regions.
        const zvVector4f p(2 * u(rng), 2 * u(rng), 2 * u(rng));
        ClosestPointTriangleResult r;
        zvpFeatureOutput f;
        tri.query(p, r, f);
        // The permitted error grows with the distance: for an exact distance of 1 it is 2e-3 * 2 =
        // 0.004.
        const double exact = bruteDistance(toD(p), dv);
        // The face region is widened by 0.001 in barycentric weight, so allow that much.
        EXPECT_NEAR(exact, r.m_distance, 2e-3 * (1.0 + exact)) << trial;
        EXPECT_NEAR(1.0f, r.m_hitDirection.length<3>().getReal(), 1e-4f) << trial;
    }
}

TEST(zvpCollideTriangleUtil, PlaneEquationsGiveEdgeDistancesAndHeight)
{
    zvVector4f t[3] = {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 2, 0)};
    PointTriangleDistanceCache cache;
    setupPointTriangleDistanceCache(t, cache);
    // The cached length is that of the unnormalised normal, which is twice the area: two edges of
    // length 2 at a right angle give 4.
    EXPECT_NEAR(4.0f, cache.m_normalLen, 1e-5f);
    zvVector4f planes[4], n;
    calcTrianglePlaneEquations(t, cache, planes, n);
    EXPECT_NEAR(1.0f, n.getComponent(2), 1e-6f);
    // The point (3, 3, 0.5) relative to T0.
    zvVector4f d = planes[3];
    d.addMul(planes[0], zvSimdReal(3.0f));
    d.addMul(planes[1], zvSimdReal(3.0f));
    d.addMul(planes[2], zvSimdReal(0.5f));
    // Edge 0 lies on x + y = 2, so the point is (3 + 3 - 2) / sqrt(2), about 2.83, outside it.
    // Positive means outside an edge; the other two edges lie on the axes, and the point is 3
    // inside each.
    EXPECT_NEAR(6.0f / std::sqrt(2.0f) - std::sqrt(2.0f), d.getComponent(0), 1e-5f) << "outside edge 0";
    EXPECT_NEAR(-3.0f, d.getComponent(1), 1e-5f) << "inside edge 1";
    EXPECT_NEAR(-3.0f, d.getComponent(2), 1e-5f) << "inside edge 2";
    EXPECT_NEAR(0.5f, d.getComponent(3), 1e-5f) << "height";
}
