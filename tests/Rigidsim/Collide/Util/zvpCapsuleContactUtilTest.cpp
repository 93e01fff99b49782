/*
 * Checks the capsule contact functions against hand-worked cases and against a slower
 * double-precision search. The closest-point query and the segment parameter function are called
 * directly with small arrays of axis end points, while the triangle cases go through a fixture
 * that keeps the triangle, its cache and the output slots together. Contact results are read the
 * same way throughout: xyz of the separating normal is the direction and its fourth component is
 * the signed distance with the radii taken off. The random test compares distances and not points,
 * so it holds even where several closest points exist.
 */
#include <Rigidsim/Collide/Util/zvpCapsuleContactUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace
{
    using namespace zvpCapsuleContactUtil;

    // Compares x, y and z and leaves out the fourth component, because in a separating normal that
    // one carries the distance and is checked on its own.
    void expectVector(const zvVector4f& expected, const zvVector4f& actual, float tol = 1e-5f)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected.getComponent(i), actual.getComponent(i), tol) << "component " << i;
    }

    /// Squared distance of two segments in double: a fine scan of A's parameter with B's exact best answer, then
    /// refined.
    double bruteSegmentDistanceSquared(const zvVector4f& a0, const zvVector4f& da, const zvVector4f& b0,
                                       const zvVector4f& db)
    {
        auto at = [](const zvVector4f& p, const zvVector4f& d, double s, int i)
        { return double(p.getComponent(i)) + s * double(d.getComponent(i)); };
        // For a fixed s on A the best t on B has a closed form: project A's point onto B's line
        // and clamp to [0, 1]. When B has zero length ee is 0, and t = 0 avoids the division and
        // measures to b0.
        auto distanceAt = [&](double s)
        {
            double pa[3], w[3], ee = 0, wd = 0;
            for (int i = 0; i < 3; ++i)
            {
                pa[i] = at(a0, da, s, i);
                w[i] = pa[i] - b0.getComponent(i);
                ee += double(db.getComponent(i)) * db.getComponent(i);
                wd += w[i] * db.getComponent(i);
            }
            const double t = ee > 0 ? std::clamp(wd / ee, 0.0, 1.0) : 0.0;
            double d2 = 0;
            for (int i = 0; i < 3; ++i)
            {
                const double c = pa[i] - at(b0, db, t, i);
                d2 += c * c;
            }
            return d2;
        };
        // The distance is convex in s: golden-section search.
        double lo = 0, hi = 1;
        for (int it = 0; it < 100; ++it)
        {
            // Each pass drops the outer part beyond the worse probe and keeps about 0.618 of the
            // interval. After 100 passes the width is about 1e-21, below what a double can resolve
            // near 1, so the midpoint is as exact as the arithmetic allows.
            const double m1 = lo + (hi - lo) * 0.381966, m2 = hi - (hi - lo) * 0.381966;
            (distanceAt(m1) < distanceAt(m2) ? hi : lo) = distanceAt(m1) < distanceAt(m2) ? m2 : m1;
        }
        return distanceAt(0.5 * (lo + hi));
    }

    // The cache is derived from m_tri once, in the constructor, so a test that changes m_tri has
    // to set the cache up again before calling run. The output arrays belong to the fixture and
    // are reused by successive runs.
    struct TriangleFixture
    {
        // Normal (T2 - T1) x (T0 - T2) is +z.
        zvVector4f m_tri[3] = {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 2, 0)};
        zvpCollideTriangleUtil::PointTriangleDistanceCache m_cache;
        ContactPoint m_points[3];
        zvpFeatureOutput m_features[3];

        TriangleFixture() { zvpCollideTriangleUtil::setupPointTriangleDistanceCache(m_tri, m_cache); }

        void run(const zvVector4f& p0, const zvVector4f& p1, float radius, bool edgeMode, float tolerance = 0.1f)
        {
            const zvVector4f capsule[2] = {p0, p1};
            capsuleTriangleContacts(capsule, radius, m_tri, 0.0f, m_cache, tolerance, edgeMode, m_points, m_features);
        }
        float distance(int slot) const { return m_points[slot].m_separatingNormal.getComponent(3); }
    };
} // namespace

TEST(zvpCapsuleContactUtil, CapsuleCapsuleClosestPoint)
{
    ContactPoint out;
    // Crossing axes: normalised cross product, full penetration.
    const zvVector4f a[2] = {zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0)};
    const zvVector4f b[2] = {zvVector4f(0, -1, 0), zvVector4f(0, 1, 0)};
    // The axes cross at the origin, so the distance is 0 - (0.25 + 0.5) = -0.75. No direction can
    // be taken from a zero difference, hence the cross product: (2, 0, 0) x (0, 2, 0) points along
    // +z.
    ASSERT_EQ(ZV_SUCCESS, closestPointCapsuleCapsule(a, 0.25f, b, 0.5f, 0.0f, out));
    expectVector(zvVector4f(0, 0, 1), out.m_separatingNormal);
    EXPECT_NEAR(-0.75f, out.m_separatingNormal.getComponent(3), 1e-6f);

    // Parallel, touching along the length: the parallel rule takes A's end.
    const zvVector4f c[2] = {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0)};
    const zvVector4f d[2] = {zvVector4f(0, 0, 1), zvVector4f(2, 0, 1)};
    zvVector4f dirC, dirD, s, t;
    // The directions are plain end minus start and are not normalised, so parameter 0 is the start
    // of a segment and 1 is its end.
    dirC.setSub(c[1], c[0]);
    dirD.setSub(d[1], d[0]);
    closestSegmentParameters(c[0], dirC, d[0], dirD, s, t);
    // Every s in [0, 1] is equally close here, so the exact value 1 pins down the tie-break.
    // Components 0 and 3 are both read because the parameter is expected in more than one
    // component of the vector.
    EXPECT_EQ(1.0f, s.getComponent(0));
    EXPECT_EQ(1.0f, s.getComponent(3));
    ASSERT_EQ(ZV_SUCCESS, closestPointCapsuleCapsule(c, 0.5f, d, 0.5f, 0.0f, out));
    EXPECT_NEAR(0.0f, out.m_separatingNormal.getComponent(3), 1e-6f);
    // The normal points from B towards A. B's axis point at A's end is (2, 0, 1), and moving its
    // radius 0.5 along (0, 0, -1) gives the position (2, 0, 0.5).
    expectVector(zvVector4f(0, 0, -1), out.m_separatingNormal);
    expectVector(zvVector4f(2, 0, 0.5f), out.m_position); // on B's surface at A's end

    // Beyond the tolerance: failure, output untouched.
    const zvVector4f far[2] = {zvVector4f(0, 0, 3), zvVector4f(2, 0, 3)};
    // The value 7 is a marker that no result of this setup would produce, so finding it again
    // after the failed call shows that the output was not written.
    out.m_position.set(7, 7, 7, 7);
    // The axes are 3 apart and the radii add up to 1, which leaves a surface distance of 2. The
    // tolerances 1.9 and 2.1 sit on either side of it.
    EXPECT_EQ(ZV_FAILURE, closestPointCapsuleCapsule(c, 0.5f, far, 0.5f, 1.9f, out));
    EXPECT_EQ(7.0f, out.m_position.getComponent(0));
    EXPECT_EQ(ZV_SUCCESS, closestPointCapsuleCapsule(c, 0.5f, far, 0.5f, 2.1f, out));
    EXPECT_NEAR(2.0f, out.m_separatingNormal.getComponent(3), 1e-5f);
}

TEST(zvpCapsuleContactUtil, SegmentPointsMatchExactDistance)
{
    // The fixed seed repeats the same sequence, so the trial number printed on failure leads back
    // to the same segments.
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int trial = 0; trial < 1000; ++trial)
    {
        const zvVector4f a0(u(rng), u(rng), u(rng)), da(u(rng), u(rng), u(rng));
        const zvVector4f b0(u(rng), u(rng), u(rng)), db(u(rng), u(rng), u(rng));
        zvVector4fComparison ends;
        zvVector4f pointA, diff;
        zvSimdReal d2;
        closestSegmentPoints(ends, a0, da, b0, db, pointA, diff, d2);
        const double exact = bruteSegmentDistanceSquared(a0, da, b0, db);
        // Square roots are compared so that the tolerance is a length. The next check ties the two
        // outputs together: d2 has to be the squared length of diff.
        EXPECT_NEAR(std::sqrt(exact), std::sqrt(d2.getReal()), 1e-4) << trial;
        EXPECT_NEAR(d2.getReal(), diff.lengthSquared<3>().getReal(), 1e-6f);
    }
}

TEST(zvpCapsuleContactUtil, CapsuleTriangleSlots)
{
    TriangleFixture f;
    // Floats of this size are spaced far wider than 0.2, so the subtraction leaves the value
    // unchanged. That is why one constant and an exact comparison serve runs with different radii.
    const float untouched = 1.8446726e19f - 0.2f;

    // Far above: every slot keeps the untouched distance.
    f.run(zvVector4f(0.5f, 0.5f, 3), zvVector4f(0.6f, 0.5f, 4), 0.1f, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(untouched, f.distance(i)) << i;

    // Upright through the interior: only slot 1, at the end nearer the plane.
    f.run(zvVector4f(0.5f, 0.5f, -0.3f), zvVector4f(0.5f, 0.5f, 1), 0.1f, true);
    EXPECT_EQ(untouched, f.distance(0));
    EXPECT_EQ(untouched, f.distance(2));
    EXPECT_NEAR(-0.4f, f.distance(1), 1e-5f);
    expectVector(zvVector4f(0, 0, 1), f.m_points[1].m_separatingNormal);
    expectVector(zvVector4f(0.5f, 0.5f, 0), f.m_points[1].m_position);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(3, f.m_features[i].m_numFeatures);

    // Lying over the face: one face contact per end point.
    f.run(zvVector4f(0.2f, 0.2f, 0.15f), zvVector4f(1.2f, 0.2f, 0.3f), 0.1f, false);
    EXPECT_NEAR(0.05f, f.distance(0), 1e-5f);
    EXPECT_NEAR(0.2f, f.distance(1), 1e-5f);
    expectVector(zvVector4f(1.2f, 0.2f, 0), f.m_points[1].m_position);
    EXPECT_EQ(untouched, f.distance(2));

    // Beside edge 2 (T0-T1), parallel to it: both modes find the edge in slot 0.
    for (bool edgeMode : {true, false})
    {
        // The axis runs 0.3 outside the edge, so the distance is 0.3 - 0.2 = 0.1 and the normal
        // points away from the triangle, along -y. The two feature ids are the edge's vertices, 0
        // and 1.
        f.run(zvVector4f(0.5f, -0.3f, 0), zvVector4f(1.5f, -0.3f, 0), 0.2f, edgeMode);
        EXPECT_NEAR(0.1f, f.distance(0), 1e-5f) << edgeMode;
        expectVector(zvVector4f(0, -1, 0), f.m_points[0].m_separatingNormal);
        EXPECT_NEAR(0.0f, f.m_points[0].m_position.getComponent(1), 1e-5f) << "on the edge";
        EXPECT_EQ(2, f.m_features[0].m_numFeatures);
        EXPECT_EQ(0, f.m_features[0].m_featureIds[0]);
        EXPECT_EQ(1, f.m_features[0].m_featureIds[1]);
    }
}
