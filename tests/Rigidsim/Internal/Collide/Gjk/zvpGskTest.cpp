/*
 * Checks the closest-feature search between two convex shapes and the penetration solver it falls
 * back to when they overlap. The helpers seed a cache, run the search and hand back a status and a
 * plane: xyz is the unit normal in A's space, pointing from B towards A, and w is the signed
 * distance between the cores without their radii. The tests then cover point queries through a
 * reusable cache, repair of bad caches, agreement with the geometry library's own GSK, and the
 * solver's converged, backup, limit and failed outcomes. Two special shapes steer the solver into
 * the outcomes that ordinary shapes do not reach here.
 */
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace
{
    zvTransformf translation(zvReal x, zvReal y, zvReal z)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(zvVector4f(x, y, z, 0));
        return t;
    }

    zvpGskCache startCache(const zvpConvexShape& a, const zvpConvexShape& b, const zvTransformf& aTb)
    {
        zvpGskCache c;
        c.init(&a, &b, aTb);
        return c;
    }

    /// Runs the closest-feature search from the cache; returns the status and the plane.
    zvpGskStatus closestFeature(const zvpConvexShape& a, const zvpConvexShape& b, const zvTransformf& aTb, zvVector4f& plane,
                                bool noPenetration = false, zvpGsk* gskOut = ZV_NULL)
    {
        // The cache is rebuilt on each call, so no result depends on the features an earlier call
        // ended on.
        zvpGskCache cache = startCache(a, b, aTb);
        zvpGsk gsk;
        gsk.init(&a, &b, aTb, cache);
        // With 1, overlapping cores end in ZVP_GSK_PENETRATING and the plane is not written; with
        // 0 the penetration solver supplies the plane and the status is ZVP_GSK_OK.
        gsk.m_doNotHandlePenetration = noPenetration ? 1 : 0;
        const zvpGskStatus s = gsk.getClosestFeature(&a, &b, aTb, plane);
        // Copied after the search, so the caller sees its final state, such as m_featureChange.
        if (gskOut)
            *gskOut = gsk;
        return s;
    }

    /// Core vertices of a shape with their ids, padded to a multiple of four for the geometry GSK.
    std::vector<zvcdVertex> coreVertices(const zvpConvexShape& s)
    {
        const int n = s.getNumCollisionSpheres();
        std::vector<zvpVertexId> ids(n);
        for (int i = 0; i < n; ++i)
            ids[i] = zvpVertexId(i);
        // Rounds up to whole groups of four: 1 or 2 vertices give 4 entries, 8 stay 8.
        std::vector<zvcdVertex> v((n + 3) / 4 * 4);
        s.convertVertexIdsToVertices(ids.data(), n, v.data());
        // Repeating vertex 0 adds no new point to the hull, so the padding cannot change a
        // distance.
        for (size_t i = n; i < v.size(); ++i)
            v[i] = v[0];
        return v;
    }

    /// A unit ball core answering the exact unit direction: the polytope can never converge on it.
    class RoundShape : public zvpSphereShape
    {
    public:
        // Radius zero leaves the overridden support function as the only source of the ball's
        // size.
        RoundShape() : zvpSphereShape(0.0f) {}
        void getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const override
        {
            zvVector4f d;
            d.setNormalized<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(direction);
            out = d;
            // The vertex id travels in the low 16 bits of w. A fresh id for each answer keeps two
            // answers from looking like the same vertex, until the counter wraps after 65536
            // queries.
            out.setWBits(0x3F000000 | (m_next++ & 0xFFFF));
        }
        // Mutable because support queries are const.
        mutable int m_next = 0;
    };

    /// A box whose first m_poisoned support queries all answer vertex 0: while both shapes of a
    /// pair are poisoned their difference is a single point and no start simplex can be built.
    class PoisonedBox : public zvpBoxShape
    {
    public:
        explicit PoisonedBox(int poisoned) : zvpBoxShape(zvVector4f(1, 1, 1, 0)), m_poisoned(poisoned) {}
        void getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const override
        {
            // Healthy queries are counted too, so m_calls is the total number of support queries.
            // With m_poisoned = 59, the calls numbered 0 to 58 are poisoned and call 59 is the
            // first real one.
            if (m_calls++ < m_poisoned)
            {
                const zvpVertexId id0 = 0;
                // The direction is ignored, so repeated queries add no second point.
                convertVertexIdsToVertices(&id0, 1, &out);
                return;
            }
            zvpBoxShape::getSupportingVertex(direction, out);
        }
        int m_poisoned;
        mutable int m_calls = 0;
    };
}

TEST(zvpGskClosestFeature, TwoSpheresGiveTheCentreLine)
{
    zvpSphereShape a(0.5f), b(0.5f);
    const zvTransformf aTb = translation(3, 4, 0);
    zvVector4f plane;
    ASSERT_EQ(ZVP_GSK_OK, closestFeature(a, b, aTb, plane));
    EXPECT_NEAR(-0.6f, plane.getComponent<0>(), 1e-5f);
    EXPECT_NEAR(-0.8f, plane.getComponent<1>(), 1e-5f);
    // The full centre distance, sqrt(9 + 16) = 5: the search works on the cores, here two points,
    // and leaves the radii out.
    EXPECT_NEAR(5.0f, plane.getComponent<3>(), 1e-4f);

    // The point on B's grown surface, in world space.
    const zvTransformf world = translation(10, 0, 0);
    zvpGskCache cache = startCache(a, b, aTb);
    // The tolerance of 4.5 lies between the surface distance 4 and the core distance 5, so success
    // shows that the radii are subtracted before the comparison.
    zvpGsk::GetClosesetPointInput in = { &aTb, &world, &a, &b, 4.5f };
    zvVector4f n, p;
    ASSERT_EQ(ZV_SUCCESS, zvpGsk::getClosestPointUsingCache(in, cache, n, p));
    EXPECT_NEAR(4.0f, n.getComponent<3>(), 1e-4f);
    // B's centre is at (13, 4) in world space. Moving it by B's radius 0.5 along the normal (-0.6,
    // -0.8) gives (12.7, 3.6).
    EXPECT_NEAR(10.0f + 3.0f - 0.3f, p.getComponent<0>(), 1e-4f);
    EXPECT_NEAR(4.0f - 0.4f, p.getComponent<1>(), 1e-4f);
}

TEST(zvpGskClosestFeature, CoincidentCentresArePenetratingWhenNotHandled)
{
    zvpSphereShape a(0.5f), b(0.25f);
    // Sentinel values, to show whether the plane gets written.
    zvVector4f plane(7, 7, 7, 7);
    EXPECT_EQ(ZVP_GSK_PENETRATING, closestFeature(a, b, translation(0, 0, 0), plane, true));
    EXPECT_EQ(7.0f, plane.getComponent<3>()); // not written

    // Handled, the penetration solver answers with a finite plane.
    EXPECT_EQ(ZVP_GSK_OK, closestFeature(a, b, translation(0, 0, 0), plane, false));
    EXPECT_TRUE(std::isfinite(plane.getComponent<3>()));
    // Two coincident points have a core depth of zero; the radii 0.5 and 0.25 do not enter.
    EXPECT_NEAR(0.0f, plane.getComponent<3>(), 1e-4f);
}

// Each shape's ids are rotated, not sorted, until the highest comes first, which keeps their
// cyclic order: { 7, 5, 9 } becomes 9, 7, 5 while { 9, 5, 7 } stays as it is.
TEST(zvpGskClosestFeature, WriteToCacheRotatesHighestIdFirst)
{
    struct Case
    {
        int a[3];
        int dimA;
        int b[3];
        int dimB;
        // A's ids first, B's directly behind them from slot dimA on. The dimensions of each case
        // add up to four, so all slots are written.
        int expect[4];
    } cases[] = {
        { { 5, 9, 7 }, 3, { 3 }, 1, { 9, 7, 5, 3 } },
        { { 7, 5, 9 }, 3, { 3 }, 1, { 9, 7, 5, 3 } },
        { { 9, 5, 7 }, 3, { 3 }, 1, { 9, 5, 7, 3 } },
        { { 2, 8 }, 2, { 1, 6 }, 2, { 8, 2, 6, 1 } },
        { { 4 }, 1, { 1, 3, 2 }, 3, { 4, 3, 2, 1 } },
    };
    for (const Case& c : cases)
    {
        zvpGsk gsk;
        // No init is run here; only the dimensions and the ids in the w bits are filled in
        // afterwards.
        std::memset(static_cast<void*>(&gsk), 0, sizeof(gsk));
        gsk.m_dimA = c.dimA;
        gsk.m_dimB = c.dimB;
        for (int i = 0; i < c.dimA; ++i)
            gsk.m_verticesA[i].setWBits(0x3F000000 | c.a[i]);
        for (int i = 0; i < c.dimB; ++i)
            gsk.m_verticesBinB[i].setWBits(0x3F000000 | c.b[i]);
        zvpGskCache cache;
        // The fill pattern reveals which bytes writeToCache leaves alone: m_maxDims and m_gskFlags
        // must still hold it at the end.
        std::memset(&cache, 0xAB, sizeof(cache));
        gsk.writeToCache(cache);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expect[i], cache.m_vertexIds[i]) << c.a[0] << " slot " << i;
        EXPECT_EQ(c.dimA, cache.m_dimA);
        EXPECT_EQ(c.dimB, cache.m_dimB);
        EXPECT_EQ(0xAB, cache.m_maxDims);
        EXPECT_EQ(0xAB, cache.m_gskFlags);
    }
}

TEST(zvpGskClosestFeature, SeparationAtToleranceFailsButWritesTheCache)
{
    zvpBoxShape a(zvVector4f(1, 1, 1, 0), 0.05f), b(zvVector4f(0.5f, 0.5f, 0.5f, 0), 0.05f);
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.3f);
    zvTransformf aTb;
    // Turned by 0.3 about z, B's nearest corner reaches about 0.625 towards A, so the surfaces are
    // about 2.5 - 1 - 0.625 - 0.1 = 0.775 apart.
    aTb.set(q, zvVector4f(2.5f, 0.2f, 0.1f, 0));
    const zvTransformf world = translation(0, 0, 0);

    // A poor cache: the features change, so the search rewrites it even though no point is reported.
    zvpGskCache cache;
    std::memset(&cache, 0, sizeof(cache));
    // Vertex 0 against vertex 0 is a usable start, but not the closest feature.
    cache.m_dimA = cache.m_dimB = 1;
    cache.m_maxDims = 0xFF;
    const zvpGskCache before = cache;
    // With tolerance 0 a separated pair must fail.
    zvpGsk::GetClosesetPointInput in = { &aTb, &world, &a, &b, 0.0f };
    zvVector4f n, p(1, 2, 3, 4);
    ASSERT_EQ(ZV_FAILURE, zvpGsk::getClosestPointUsingCache(in, cache, n, p));
    EXPECT_NE(0, std::memcmp(&before, &cache, sizeof(cache)));
    // The plane is filled in even on failure; only the point is withheld. This distance sets the
    // tolerances below.
    const zvReal dist = n.getComponent<3>();
    EXPECT_GT(dist, 0.0f);

    // The distance has to be strictly below the tolerance, so equality still fails.
    in.m_tolerance = dist;
    ASSERT_EQ(ZV_FAILURE, zvpGsk::getClosestPointUsingCache(in, cache, n, p));
    // Neither failed call may have touched p.
    EXPECT_TRUE(p.allEqual<4>(zvVector4f(1, 2, 3, 4), zvSimdReal(0.0f)));
    // The next float above the distance is enough. This relies on the repeated query giving the
    // same distance to the last bit.
    in.m_tolerance = std::nextafter(dist, 1.0f);
    EXPECT_EQ(ZV_SUCCESS, zvpGsk::getClosestPointUsingCache(in, cache, n, p));
}

TEST(zvpGskClosestFeature, InvalidCacheIsReportedAndRebuilt)
{
    zvpBoxShape a(zvVector4f(1, 1, 1, 0)), b(zvVector4f(1, 1, 1, 0));
    const zvTransformf aTb = translation(3, 0, 0);
    const zvTransformf world = translation(0, 0, 0);
    // In turn: no vertex from A, then totals of five, six and 510 vertices, where the cache has
    // four id slots.
    const zvUint8 bad[][2] = { { 0, 1 }, { 4, 1 }, { 3, 3 }, { 255, 255 } };
    for (const auto& dims : bad)
    {
        zvpGskCache cache;
        std::memset(&cache, 0, sizeof(cache));
        cache.m_dimA = dims[0];
        cache.m_dimB = dims[1];
        cache.m_maxDims = 0xFF;
        // Captured anew for each case, so every bad cache must raise the message itself.
        zvTest::MessageCapture cap;
        zvpGsk::GetClosesetPointInput in = { &aTb, &world, &a, &b, 2.0f };
        zvVector4f n, p;
        EXPECT_EQ(ZV_SUCCESS, zvpGsk::getClosestPointUsingCache(in, cache, n, p));
        // 3 - 1 - 1 = 1, inside the tolerance of 2: the bad cache costs a message, not the answer.
        EXPECT_NEAR(1.0f, n.getComponent<3>(), 1e-4f);
        EXPECT_TRUE(cache.isValid());
        EXPECT_TRUE(cap.hasId(0x2a5e1d08)) << int(dims[0]);
    }
}

TEST(zvpGskClosestFeature, TriangleCacheStartsFromTheFarthestBoxVertex)
{
    zvpBoxShape box(zvVector4f(0.5f, 0.5f, 0.5f, 0));
    zvpTriangleShape tri(0.0f);
    tri.setVertex(0, zvVector4f(-5, -5, 0, 0));
    tri.setVertex(1, zvVector4f(5, -5, 0, 0));
    tri.setVertex(2, zvVector4f(0, 5, 0, 0));
    // The triangle lies 0.2 below the box.
    const zvTransformf aTb = translation(0.3f, 0.1f, -0.7f);
    zvpGskCache cache;
    cache.initTriangle(&box, &tri, aTb);
    // One box vertex and the whole triangle fill the four id slots.
    EXPECT_EQ(1, cache.m_dimA);
    EXPECT_EQ(3, cache.m_dimB);
    EXPECT_EQ(0x3F, cache.m_maxDims);
    zvcdVertex start;
    box.convertVertexIdsToVertices(&cache.m_vertexIds[0], 1, &start);
    // The start vertex is on the box's top although the triangle lies beneath it, so the search
    // has to walk to the bottom face by itself.
    EXPECT_GT(start.getComponent<2>(), 0.0f);

    zvpGsk gsk;
    gsk.init(&box, &tri, aTb, cache);
    zvVector4f plane;
    ASSERT_EQ(ZVP_GSK_OK, gsk.getClosestFeature(&box, &tri, aTb, plane));
    // The normal points from the triangle up to the box. The bottom face is at z = -0.5 and the
    // triangle at z = -0.7, which gives 0.2.
    EXPECT_NEAR(1.0f, plane.getComponent<2>(), 1e-5f);
    EXPECT_NEAR(0.2f, plane.getComponent<3>(), 1e-5f);
    gsk.writeToCache(cache);
    ASSERT_TRUE(cache.isValid());
    for (int side = 0; side < 2; ++side)
    {
        // B's ids start right behind A's, at index m_dimA.
        const int first = side ? cache.m_dimA : 0, count = side ? cache.m_dimB : cache.m_dimA;
        // The highest id leads on each side, as writeToCache arranges it; the ids after it may
        // come in either order.
        for (int i = 1; i < count; ++i)
            EXPECT_GT(cache.m_vertexIds[first], cache.m_vertexIds[first + i]);
    }
}

TEST(zvpGskClosestFeature, RandomPairsAgreeWithTheGeometryGsk)
{
    // A fixed seed, so a failing trial number can be reproduced.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::unique_ptr<zvpConvexShape>> shapes;
    shapes.emplace_back(new zvpSphereShape(0.3f));
    shapes.emplace_back(new zvpBoxShape(zvVector4f(0.5f, 0.8f, 0.3f, 0), 0.05f));
    shapes.emplace_back(new zvpCapsuleShape(zvVector4f(-0.5f, 0, 0, 0), zvVector4f(0.5f, 0.2f, 0, 0), 0.2f));
    int compared = 0, penetrating = 0;
    zvTest::MessageCapture cap;
    for (int trial = 0; trial < 300; ++trial)
    {
        // The two indices run through all nine ordered pairs every nine trials: trial 5 takes the
        // capsule as A and the box as B.
        const zvpConvexShape& a = *shapes[trial % 3];
        const zvpConvexShape& b = *shapes[(trial / 3) % 3];
        zvQuaternionf q;
        // Draws in sequence (the angle before the axis, z before y before x): the order of a call's
        // arguments is the compiler's.
        const float angle = 3.0f * u(rng);
        const float az = u(rng), ay = u(rng), ax = u(rng);
        zvVector4f axis(ax, ay, az, 0);
        axis.setNormalized<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(axis);
        q.setAxisAngle(axis, angle);
        zvTransformf aTb;
        const float tz = u(rng), ty = u(rng), tx = u(rng);
        aTb.set(q, zvVector4f(1.5f * tx, 1.5f * ty, 1.5f * tz, 0));

        zvVector4f plane;
        ASSERT_EQ(ZVP_GSK_OK, closestFeature(a, b, aTb, plane));

        // Core vertices carry no radius, so both searches measure the same core distance.
        const std::vector<zvcdVertex> va = coreVertices(a), vb = coreVertices(b);
        zvcdGsk::GetClosestPointInput in;
        in.m_aTb = aTb;
        zvcdGsk::Cache cache;
        cache.init();
        zvcdGsk::GetClosestPointOutput out;
        // The real vertex counts are passed, not the padded sizes.
        const int s = zvcdGsk::getClosestPoint(va.data(), a.getNumCollisionSpheres(), vb.data(), b.getNumCollisionSpheres(), in,
                                               cache, out);
        // Only the reference may skip a trial; closestFeature has already had to succeed on it.
        if (s != zvcdGsk::STATUS_OK && s != zvcdGsk::STATUS_PD_OK)
            continue;
        const zvReal dist = out.getDistance().getReal();
        penetrating += dist < 0.0f;
        EXPECT_NEAR(dist, plane.getComponent<3>(), 2e-3f) << "trial " << trial;
        // Close to touching, the normal is poorly determined, so it is compared only beyond a
        // distance of 0.01. The 0.999 below allows about 2.5 degrees.
        if (std::fabs(dist) > 1e-2f)
        {
            EXPECT_GT(plane.dot<3>(out.m_normalInA).getReal(), 0.999f) << "trial " << trial;
        }
        ++compared;
    }
    // Guards against a pass by skipping: most trials must be compared, and enough of them must
    // overlap to exercise the penetration path.
    EXPECT_GT(compared, 250);
    EXPECT_GT(penetrating, 20);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cap.lines().empty()) << cap.lines().front();
}

TEST(zvpConvexPenetration, OverlappingCubes)
{
    zvpBoxShape a(zvVector4f(1, 1, 1, 0)), b(zvVector4f(1, 1, 1, 0));
    // The overlaps are 2 - 1.8 = 0.2 along x, 1.9 along y and 1.95 along z, so x is the way out
    // and the depth is 0.2.
    const zvTransformf aTb = translation(1.8f, 0.1f, -0.05f);
    zvVector4f plane;
    zvpGsk gsk;
    ASSERT_EQ(ZVP_GSK_OK, closestFeature(a, b, aTb, plane, false, &gsk));
    EXPECT_NEAR(-1.0f, plane.getComponent<0>(), 1e-4f);
    EXPECT_NEAR(-0.2f, plane.getComponent<3>(), 1e-4f);
    EXPECT_EQ(1, gsk.m_featureChange);

    // The solver on its own, from a single pair: converged, same depth.
    zvcdVertex va, vb;
    // Opposite directions give a pair of vertices on the facing sides. B is not rotated, so the
    // direction needs no transform into its space.
    a.getSupportingVertex(zvVector4f(1, 0, 0, 0), va);
    b.getSupportingVertex(zvVector4f(-1, 0, 0, 0), vb);
    zvVector4f A[4] = { va }, B[4] = { vb }, M[4];
    zvVector4f bInA;
    bInA.setTransformedPos(aTb, vb);
    // M holds A's point minus B's, both in A's space, while the B array keeps B's own coordinates.
    M[0].setSub(va, bInA);
    zvpGskOut out;
    EXPECT_EQ(zvpConvexPenetrationUtil::STATUS_CONVERGED,
              zvpConvexPenetrationUtil::solvePenetration(&a, &b, aTb, 1e-4f, A, B, M, 1, out));
    EXPECT_NEAR(-0.2f, out.m_distance, 1e-4f);
    EXPECT_NEAR(-1.0f, out.m_normalInA.getComponent<0>(), 1e-4f);
    // B's points come back in B's own space: on B's face x = -1.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(-1.0f, B[i].getComponent<0>(), 1e-6f);
}

TEST(zvpConvexPenetration, BackupAgreesWithThePolytope)
{
    zvpBoxShape a(zvVector4f(1, 0.7f, 0.5f, 0)), b(zvVector4f(0.6f, 0.6f, 0.6f, 0));
    zvQuaternionf q;
    // The axis is already of unit length: 0.36 + 0.64 = 1.
    q.setAxisAngle(zvVector4f(0.6f, 0, 0.8f, 0), 0.4f);
    zvTransformf aTb;
    aTb.set(q, zvVector4f(0.3f, 1.0f, 0.2f, 0));
    zvVector4f plane;
    ASSERT_EQ(ZVP_GSK_OK, closestFeature(a, b, aTb, plane));
    // The backup is compared on an overlapping pair, so the setup must really overlap.
    ASSERT_LT(plane.getComponent<3>(), 0.0f);

    zvVector4f A[4], B[4];
    zvpGskOut out;
    zvpConvexPenetrationUtil::backupPenetration(&a, &b, aTb, A, B, out);
    // Every sampled separation is a lower bound of the largest one: never shallower than the
    // polytope's answer, and within 1e-3 of it.
    EXPECT_LE(out.m_distance, plane.getComponent<3>() + 1e-5f);
    EXPECT_NEAR(plane.getComponent<3>(), out.m_distance, 1e-3f);
    EXPECT_NEAR(1.0f, out.m_normalInA.length<3>().getReal(), 1e-5f);
    EXPECT_GT(out.m_normalInA.dot<3>(plane).getReal(), 0.999f);
    // The first A vertex and the reported point on A must be identical, not just close.
    EXPECT_TRUE(A[0].allEqual<3>(out.m_pointAinA, zvSimdReal(0.0f)));
    // B's point is B's vertex in B's own space.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(0.6f, std::fabs(B[0].getComponent(i)), 1e-6f);
}

TEST(zvpConvexPenetration, TwentyFailedAttemptsFallBackToTheBackup)
{
    // Support queries of twenty failed attempts from an empty simplex: 3 for the first, 2 for the
    // restart from the first point, 3 for each of the other eighteen.
    const int poisonedCalls = 3 + 2 + 18 * 3;
    const zvTransformf aTb = translation(1.8f, 0.1f, 0.0f);
    {
        // 1000 is far above the 59 queries made, so every attempt fails.
        PoisonedBox a(1000), b(1000);
        zvVector4f A[4], B[4], M[4];
        const zvpConvexPenetrationUtil::ShapeInterface shapeInterface;
        // The final 0 is the number of starting vertices: the simplex begins empty.
        zvcdConvexPenetrationUtil context(&shapeInterface, &a, &b, aTb, 1e-4f, A, B, M, 0);
        zvpGskOut out;
        // calcPenetrationDepth reports the failure itself; the step to the backup belongs to
        // solvePenetration.
        EXPECT_EQ(zvpConvexPenetrationUtil::STATUS_FAILED, zvpConvexPenetrationUtil::calcPenetrationDepth(context, out));
        EXPECT_EQ(zvpConvexPenetrationUtil::MAX_ATTEMPTS, context.m_numRetries);
        // 3 + 2 + 54 = 59 queries.
        EXPECT_EQ(poisonedCalls, a.m_calls);
    }

    // The poison runs out exactly when the last attempt has failed, so the backup already sees
    // real boxes.
    PoisonedBox a(poisonedCalls), b(poisonedCalls);
    zvVector4f A[4], B[4], M[4];
    zvpGskOut out;
    EXPECT_EQ(zvpConvexPenetrationUtil::STATUS_BACKUP, zvpConvexPenetrationUtil::solvePenetration(&a, &b, aTb, 1e-4f, A, B, M, 0, out));

    zvVector4f A2[4], B2[4];
    zvpGskOut expect;
    // Both shapes are past their poisoned calls by now, so this reference run gets real vertices
    // only.
    zvpConvexPenetrationUtil::backupPenetration(&a, &b, aTb, A2, B2, expect);
    // Exact equality shows that the backup works from the caller's transform, without the nudges
    // of the failed attempts.
    EXPECT_EQ(expect.m_distance, out.m_distance);
    EXPECT_TRUE(expect.m_normalInA.allEqual<3>(out.m_normalInA, zvSimdReal(0.0f)));
    EXPECT_TRUE(A2[0].allEqual<4>(A[0], zvSimdReal(0.0f)));
    EXPECT_TRUE(B2[0].allEqual<4>(B[0], zvSimdReal(0.0f)));
    EXPECT_NEAR(-0.2f, out.m_distance, 1e-4f);

    // One poisoned query fewer: the twentieth attempt completes and the polytope answers.
    PoisonedBox c(poisonedCalls - 1), d(poisonedCalls - 1);
    // With 58 poisoned queries, the twentieth attempt gets two poisoned answers and one real one,
    // and that single real answer is enough.
    EXPECT_EQ(zvpConvexPenetrationUtil::STATUS_CONVERGED,
              zvpConvexPenetrationUtil::solvePenetration(&c, &d, aTb, 1e-4f, A, B, M, 0, out));
    // Nineteen restarts have each nudged the translation by up to 2e-4.
    EXPECT_NEAR(-0.2f, out.m_distance, 19 * 2e-4f);
}

TEST(zvpConvexPenetration, RoundShapeHitsThePolytopeLimit)
{
    RoundShape a;
    // B is a single point, so the difference of the shapes is the unit ball itself, shifted by B's
    // position.
    zvpSphereShape b(0.0f);
    const zvTransformf aTb = translation(0.1f, 0.2f, 0.05f);
    zvVector4f A[4], B[4], M[4];
    zvpGskOut out;
    EXPECT_EQ(zvpConvexPenetrationUtil::STATUS_LIMIT, zvpConvexPenetrationUtil::solvePenetration(&a, &b, aTb, 1e-4f, A, B, M, 0, out));
    // The answer comes from an intact face: finite, negative, close to the ball's depth.
    EXPECT_TRUE(std::isfinite(out.m_distance));
    EXPECT_LT(out.m_distance, 0.0f);
    const zvReal depth = 1.0f - aTb.getTranslation().length<3>().getReal();
    // The offset is sqrt(0.01 + 0.04 + 0.0025), about 0.229, so the depth is about 0.771. The
    // tolerance is wide because flat faces between points on the ball lie inside it.
    EXPECT_NEAR(-depth, out.m_distance, 0.05f);
}

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>

TEST(zvpConvexPenetration, OneShapeFreedFromTwo)
{
    // Two B shapes at the same place in A's space (the 1-n agent passes one transform for all),
    // overlapping A by 0.1 along x.
    zvpBoxShape a(zvVector4f(1, 1, 1, 0), 0.02f);
    zvpBoxShape right(zvVector4f(1, 1, 1, 0), 0.05f), left(zvVector4f(1, 1, 1, 0), 0.1f);
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.5f);
    zvTransformf world;
    world.set(q, zvVector4f(5, 0, 0, 0));

    zvLifoAllocator& lifo = zvMemoryRouter::getInstance().stack();
    // Remembers where the stack allocator's next block lands. Getting the same address later means
    // the solver has returned all its temporary blocks.
    void* probe = lifo.allocateBlock(16);
    lifo.freeBlock(probe, 16);

    const zvTransformf aTb = translation(1.9f, 0.0f, 0.0f);

    const zvpConvexShape* shapes[2] = { &right, &left };
    zvContactPoint p0, p1;
    // Sentinels: the success case must replace them, and the failure case further down must keep
    // them.
    p0.m_position = p1.m_position = zvVector4f(7, 7, 7, 7);
    p0.m_separatingNormal = p1.m_separatingNormal = zvVector4f(7, 7, 7, 7);
    zvContactPoint* outs[2] = { &p0, &p1 };

    // One normal; w differs only by the radii.
    zvResult r = ZV_FAILURE;
    zvpConvexPenetrationUtil::calcPenetration(r, world, &a, shapes, 2, aTb, outs);
    ASSERT_EQ(ZV_SUCCESS, r);
    EXPECT_TRUE(p0.m_separatingNormal.allEqual<3>(p1.m_separatingNormal, zvSimdReal(0.0f)));
    EXPECT_NEAR(0.05f, p0.getDistance() - p1.getDistance(), 1e-6f);
    // The core overlap 2 - 1.9 = 0.1 plus both radii gives -0.17; the second shape's larger radius
    // makes it -0.22.
    EXPECT_NEAR(-0.1f - 0.02f - 0.05f, p0.getDistance(), 1e-3f);
    zvVector4f nLocal;
    // The contact normal is in world space, so A's rotation is undone before it is compared with
    // -x.
    nLocal.setRotatedInverseDir(world.getRotation(), p0.m_separatingNormal);
    EXPECT_NEAR(-1.0f, nLocal.getComponent<0>(), 1e-3f);

    void* after = lifo.allocateBlock(16);
    EXPECT_EQ(probe, after);
    lifo.freeBlock(after, 16);

    // One pair apart: failure, outputs untouched.
    zvpSphereShape tiny(0.0f);
    // The first shape overlaps and the second does not; a single separated pair fails the whole
    // call.
    const zvpConvexShape* mixed[2] = { &right, &tiny };
    const zvTransformf apart = translation(1.9f, 0.0f, 0.0f); // the sphere's core, at x = 1.9, lies outside A
    zvContactPoint q0, q1;
    q0.m_position = q1.m_position = zvVector4f(7, 7, 7, 7);
    q0.m_separatingNormal = q1.m_separatingNormal = zvVector4f(7, 7, 7, 7);
    zvContactPoint* outs2[2] = { &q0, &q1 };
    r = ZV_SUCCESS;
    zvpConvexPenetrationUtil::calcPenetration(r, world, &a, mixed, 2, apart, outs2);
    EXPECT_EQ(ZV_FAILURE, r);
    EXPECT_TRUE(q0.m_position.allEqual<4>(zvVector4f(7, 7, 7, 7), zvSimdReal(0.0f)));
    EXPECT_TRUE(q1.m_separatingNormal.allEqual<4>(zvVector4f(7, 7, 7, 7), zvSimdReal(0.0f)));
    // The failure path must return its stack memory as well.
    after = lifo.allocateBlock(16);
    EXPECT_EQ(probe, after);
    lifo.freeBlock(after, 16);
}
