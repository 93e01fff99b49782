/*
 * Exercises ray and sphere casts against sampled height fields with both cell walkers, DDA and
 * COARSE. The walkers are reached through static function pointers that a component request fills
 * in, so the choice is process-wide state, and the tests that change it request AllCasts again
 * before they end. The parameterised tests run once per walker and check what both must agree on;
 * the plain tests cover where they differ, how AllCasts chooses between them, and sphere and
 * collector casts.
 */
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>

#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace zvHeightFieldTest;

namespace
{
    enum Walker
    {
        DDA,
        COARSE
    };

    // Replaces the walker for every field in the process, not just for the next cast. COARSE can
    // be installed for a field on which no coarse tree was built; the tests that do so still
    // expect hits.
    void install(Walker w)
    {
        if (w == DDA)
            zvpSampledHeightFieldShape_DdaCast_registerComponent().request();
        else
            zvpSampledHeightFieldShape_CoarseCast_registerComponent().request();
    }

    zvpShapeRayCastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return in;
    }

    // Cell (0, 0) tilted along x and z, the rest gently rolling.
    zvReal rolling(int x, int z) { return 0.5f * std::sin(0.9f * zvReal(x)) + 0.3f * std::cos(0.6f * zvReal(z)) + 0.1f * zvReal(x); }

    class HeightFieldCast : public ::testing::TestWithParam<Walker>
    {
    protected:
        void SetUp() override { install(GetParam()); }
        void TearDown() override { zvpSampledHeightField_AllCasts_registerComponent().request(); }
    };
}

TEST_P(HeightFieldCast, VerticalRayHitsTheTriangleUnderIt)
{
    FunctionField f(cinfo(5, 4, 0, 3, zvVector4f(2, 1, 0.5f, 0)), rolling);
    // With scale (2, 1, 0.5) this point is x = 4.6, z = 0.8 in the shape's space. Its offsets in
    // the cell are 0.3 and 0.6; their sum is below 1, so the point lies in triangle 0.
    const zvReal gx = 2.3f, gz = 1.6f; // grid coordinates, cell (2, 1)
    zvVector4f n;
    n.setZero();
    zvReal h;
    int tri;
    f.getHeightAndNormalAt(2, 1, gx - 2, gz - 1, n, h, tri);
    // Heights of the two ray ends above the surface. The ray is vertical, so the distance changes
    // linearly and reaches zero at sd / (sd - ed): the surface is near 0.80 here, giving 4.20 / 7
    // = 0.60.
    const zvReal sd = 5.0f - h, ed = -2.0f - h;

    zvpShapeRayCastOutput out;
    ASSERT_TRUE(f.castRay(ray(zvVector4f(gx * 2, 5, gz * 0.5f), zvVector4f(gx * 2, -2, gz * 0.5f)), out));
    EXPECT_NEAR(out.m_hitFraction, sd / (sd - ed), 1e-4f);
    EXPECT_EQ(zvpShapeKey(out.m_extraInfo), zvpSampledHeightFieldShape::makeKey(2, 1, tri));
    EXPECT_EQ(out.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);
    // A normal transforms by the inverse of the scale: x is divided by 2 and z by 0.5. That
    // changes its length, hence the normalize before comparing.
    zvVector4f expected(n.getComponent<0>() * 0.5f, 1.0f, n.getComponent<2>() * 2.0f, 0.0f);
    expected.normalize<3>();
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(out.m_normal.getComponent(i), expected.getComponent(i), 1e-3f);
}

TEST_P(HeightFieldCast, EarlyOutBoundsTheWalk)
{
    FunctionField f(cinfo(8, 8, 0, 1), [](int, int) { return 0.0f; });
    zvpShapeRayCastOutput out;
    // m_hitFraction is read as well as written: a hit beyond the value passed in is dropped. The
    // surface is met at 3 / 4 = 0.75, so 0.5 must miss and 0.8 must hit.
    out.m_hitFraction = 0.5f;
    // Crosses the flat surface at 0.75.
    EXPECT_FALSE(f.castRay(ray(zvVector4f(0.5f, 3, 0.5f), zvVector4f(6.5f, -1, 5.5f)), out));
    out.m_hitFraction = 0.8f;
    ASSERT_TRUE(f.castRay(ray(zvVector4f(0.5f, 3, 0.5f), zvVector4f(6.5f, -1, 5.5f)), out));
    EXPECT_NEAR(out.m_hitFraction, 0.75f, 1e-4f);
}

TEST_P(HeightFieldCast, RaysOutsideTheGridMissWithoutReadingHeights)
{
    FunctionField f(cinfo(8, 8, 0, 1), [](int, int) { return 0.0f; });
    // Drops any reads made during construction, so that the count below belongs to the cast alone.
    f.m_reads = 0;
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(f.castRay(ray(zvVector4f(-3, 3, 2), zvVector4f(-1, -1, 4)), out));
    EXPECT_EQ(f.m_reads, 0);
    EXPECT_FALSE(f.castRay(ray(zvVector4f(1, 0.5f, 1), zvVector4f(6, 0.5f, 6)), out));   // just above, parallel
    EXPECT_FALSE(f.castRay(ray(zvVector4f(1, -0.001f, 1), zvVector4f(6, -0.001f, 6)), out)); // starts below
    // Ordered comparisons with NaN are false, so a clip made of plain rejection tests could let
    // such a ray through; non-finite ends must give a miss.
    const zvReal nan = std::nanf("");
    EXPECT_FALSE(f.castRay(ray(zvVector4f(nan, 3, 1), zvVector4f(6, -1, 6)), out));
    EXPECT_FALSE(f.castRay(ray(zvVector4f(1, 3, 1), zvVector4f(6, -1, INFINITY)), out));
}

TEST_P(HeightFieldCast, FarOriginsAreClippedToTheGrid)
{
    FunctionField f(cinfo(8, 8, 0, 1), [](int, int) { return 0.0f; });
    // 40000 cells beyond the far x edge, coming down into cell 3.
    const zvVector4f from(40000.0f, 40000.0f, 3.5f), to(3.5f - 1.0f, -1.0f, 3.5f);
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(f.castRay(ray(from, to), out));
    // y falls by 40001 in all and is 0 after 40000 of it, which puts x at about 2.5 + 1 = 3.5. One
    // float step in t near 1 moves x by about 0.0024, hence the wide tolerance.
    const zvReal t = out.m_hitFraction;
    EXPECT_NEAR(from.getComponent<0>() + t * (to.getComponent<0>() - from.getComponent<0>()), 3.5f, 0.05f);
}

TEST_P(HeightFieldCast, OversizedGridsAreRefused)
{
    zvTest::MessageCapture cap;
    FunctionField f(cinfo(0x8000, 3, 0, 1), [](int, int) { return 0.0f; });
    EXPECT_TRUE(cap.hasId(0x746BD538));
    zvpShapeRayCastOutput out;
    // The ray would cross the flat surface halfway, at x = 32384 and inside the grid, so a miss
    // here comes from the refusal and not from the geometry.
    EXPECT_FALSE(f.castRay(ray(zvVector4f(32000.5f, 1, 0.5f), zvVector4f(32767.5f, -1, 1.5f)), out));
}

INSTANTIATE_TEST_SUITE_P(Walkers, HeightFieldCast, ::testing::Values(DDA, COARSE));

TEST(zvpSampledHeightFieldCasts, RayFromBelowOnlyHitsTheCoarseWalker)
{
    FunctionField f(cinfo(4, 4, 0, 1), [](int, int) { return 1.0f; });
    // The ray climbs from y = 0 to 2 through a surface at 1, so a two-sided walker meets it at
    // 0.5.
    const zvpShapeRayCastInput in = ray(zvVector4f(1.3f, 0, 1.2f), zvVector4f(1.6f, 2, 1.7f));
    install(DDA);
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(f.castRay(in, out));
    install(COARSE);
    ASSERT_TRUE(f.castRay(in, out));
    EXPECT_NEAR(out.m_hitFraction, 0.5f, 1e-4f);
    // The normal is turned against the ray, so it points down for a hit from underneath.
    EXPECT_LT(out.m_normal.getComponent<1>(), -0.99f);
    zvpSampledHeightField_AllCasts_registerComponent().request();
}

TEST(zvpSampledHeightFieldCasts, AllCastsPicksTheWalkerByTreeAndMarksComponentsUsed)
{
    zvOptionalComponent& all = zvpSampledHeightField_AllCasts_registerComponent();
    zvOptionalComponent& dda = zvpSampledHeightFieldShape_DdaCast_registerComponent();
    zvOptionalComponent& coarse = zvpSampledHeightFieldShape_CoarseCast_registerComponent();
    EXPECT_STREQ(all.getName(), "zvpSampledHeightField_AllCasts");
    EXPECT_STREQ(dda.getName(), "zvpSampledHeightFieldShape_DdaCast");
    EXPECT_STREQ(coarse.getName(), "zvpSampledHeightFieldShape_CoarseCast");
    all.request();
    EXPECT_TRUE(all.isRequested());

    // From below the walkers disagree, which shows the one that ran.
    FunctionField f(cinfo(16, 16, 0, 1), [](int, int) { return 1.0f; });
    const zvpShapeRayCastInput in = ray(zvVector4f(1.3f, 0, 1.2f), zvVector4f(1.6f, 2, 1.7f));
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(f.castRay(in, out));
    EXPECT_TRUE(dda.isUsed());
    // Having a coarse tree is what makes AllCasts switch from the DDA walker to the coarse one, so
    // the same ray now hits.
    f.buildCoarseMinMaxTree(1);
    EXPECT_TRUE(f.castRay(in, out));
    EXPECT_TRUE(coarse.isUsed());
    EXPECT_TRUE(all.isUsed());
}

TEST(zvpSampledHeightFieldCasts, WalkersAgreeOnRandomFields)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int hits = 0, compared = 0;
    for (int field = 0; field < 6; field++)
    {
        const int xr = 5 + field * 3, zr = 4 + field * 2;
        std::vector<zvReal> heights(size_t(xr * zr));
        for (auto& h : heights)
            h = u(rng) * 3.0f;
        const zvVector4f scale(0.5f + u(rng), 0.5f + u(rng), 0.5f + u(rng), 0);
        zvpStorageSampledHeightFieldShape* s = storageField(cinfo(xr, zr, 0, 3, scale), heights, (field & 1) != 0);
        for (int r = 0; r < 200; r++)
        {
            // Starts above every height over the grid; may end outside it.
            const zvVector4f from(u(rng) * zvReal(xr - 1) * scale.getComponent<0>(),
                                  (3.2f + u(rng) * 2) * scale.getComponent<1>(),
                                  u(rng) * zvReal(zr - 1) * scale.getComponent<2>());
            const zvVector4f to((u(rng) * 1.4f - 0.2f) * zvReal(xr - 1) * scale.getComponent<0>(),
                                (u(rng) * 4 - 1.5f) * scale.getComponent<1>(),
                                (u(rng) * 1.4f - 0.2f) * zvReal(zr - 1) * scale.getComponent<2>());
            // One fresh output per cast: the fraction left by the first walker would otherwise
            // bound the second.
            zvpShapeRayCastOutput a, b;
            install(DDA);
            const bool ha = s->castRay(ray(from, to), a);
            install(COARSE);
            const bool hb = s->castRay(ray(from, to), b);
            ASSERT_EQ(ha, hb) << field << " " << r;
            if (!ha)
                continue;
            hits++;
            EXPECT_NEAR(a.m_hitFraction, b.m_hitFraction, 2e-4f) << field << " " << r;
            // Keys may differ only for hits on a triangle border.
            zvVector4f p;
            p.setInterpolate(from, to, zvSimdReal(a.m_hitFraction));
            p.mul(s->m_floatToIntScale);
            const zvReal fx = p.getComponent<0>() - std::floor(p.getComponent<0>());
            const zvReal fz = p.getComponent<2>() - std::floor(p.getComponent<2>());
            // Distance from the diagonal: flipped cells are split along fx = fz, the others along
            // fx + fz = 1.
            const zvReal diag = (field & 1) ? std::fabs(fx - fz) : std::fabs(fx + fz - 1);
            if (std::min({fx, fz, 1 - fx, 1 - fz, diag}) > 1e-2f)
            {
                compared++;
                EXPECT_EQ(a.m_extraInfo, b.m_extraInfo) << field << " " << r;
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(a.m_normal.getComponent(i), b.m_normal.getComponent(i), 2e-3f);
            }
        }
        s->removeReference();
    }
    // Of 1200 rays enough must hit, and hit away from borders, or the comparisons above would pass
    // without testing much.
    EXPECT_GT(hits, 300);
    EXPECT_GT(compared, 200);
    zvpSampledHeightField_AllCasts_registerComponent().request();
}

TEST(zvpSampledHeightFieldCasts, SphereCasts)
{
    zvTransformf identity;
    identity.setIdentity();
    for (Walker w : {DDA, COARSE})
    {
        install(w);
        // Negative scale.y: the surface is at local y = -1 and the sphere's contact side is its top.
        FunctionField f(cinfo(4, 4, 0, 1, zvVector4f(1, -1, 1, 0)), [](int, int) { return 1.0f; });
        zvpCdBody body(&f, &identity);
        zvpHeightFieldShape::zvpSphereCastInput in;
        in.m_from.set(1.5f, -3.0f, 1.5f);
        in.m_to.set(1.5f, 1.0f, 1.5f);
        in.m_radius = 0.5f;
        zvpClosestRayHitCollector c;
        f.castSphere(in, body, c);
        ASSERT_TRUE(c.hasHit()) << w;
        // The top of the sphere (y + 0.5) meets y = -1 when the centre is at -1.5: fraction 1.5 / 4.
        EXPECT_NEAR(c.getHit().m_hitFraction, 0.375f, 1e-4f) << w;
    }

    // A vertical sphere cast that starts sunk and goes deeper by the tolerance reports 0.
    install(DDA);
    FunctionField f(cinfo(4, 4, 0, 1), [](int, int) { return 1.0f; });
    zvpCdBody body(&f, &identity);
    zvpHeightFieldShape::zvpSphereCastInput in;
    in.m_from.set(1.5f, 1.2f, 1.5f);
    in.m_to.set(1.5f, 0.5f, 1.5f);
    in.m_radius = 0.5f;
    // The sphere's bottom starts at 0.7, already 0.3 under the surface at 1, and ends at 0.0. It
    // sinks 0.7 further, more than the 0.1 allowed, so the hit is reported at the start.
    in.m_maxExtraPenetration = 0.1f;
    zvpClosestRayHitCollector c;
    f.castSphere(in, body, c);
    ASSERT_TRUE(c.hasHit());
    EXPECT_EQ(c.getHit().m_hitFraction, 0.0f);
    zvpSampledHeightField_AllCasts_registerComponent().request();
}

TEST(zvpSampledHeightFieldCasts, MissingFunctionsAssertAndMiss)
{
    FunctionField f(cinfo(4, 4, 0, 1), [](int, int) { return 0.0f; });
    zvTransformf identity;
    identity.setIdentity();
    zvpCdBody body(&f, &identity);
    // These pointers are static and shared by all sampled height fields, so they stay null until
    // the AllCasts request at the end puts them back.
    zvpSampledHeightFieldShape::s_rayCastFunc = ZV_NULL;
    zvpSampledHeightFieldShape::s_sphereCastFunc = ZV_NULL;
    zvTest::MessageCapture cap;
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(f.castRay(ray(zvVector4f(1, 1, 1), zvVector4f(1, -1, 1)), out));
    zvpClosestRayHitCollector c;
    f.castRayWithCollector(ray(zvVector4f(1, 1, 1), zvVector4f(1, -1, 1)), body, c);
    zvpHeightFieldShape::zvpSphereCastInput in;
    in.m_from.set(1, 1, 1);
    in.m_to.set(1, -1, 1);
    f.castSphere(in, body, c);
    EXPECT_FALSE(c.hasHit());
    EXPECT_TRUE(cap.hasId(0x7505444D));
    EXPECT_TRUE(cap.hasId(0x7505444E));
    EXPECT_TRUE(cap.hasId(0x7505444F));
    zvpSampledHeightField_AllCasts_registerComponent().request();
}

TEST(zvpSampledHeightFieldCasts, CollectorCastRotatesTheNormal)
{
    zvpSampledHeightField_AllCasts_registerComponent().request();
    FunctionField f(cinfo(4, 4, 0, 1), [](int, int) { return 0.0f; });
    zvTransformf t;
    t.setIdentity();
    // Half a turn about z: local up is world down.
    t.setRotation(zvQuaternionf(0, 0, 1, 0));
    zvpCdBody body(&f, &t);
    zvpClosestRayHitCollector c;
    // The ray is in the shape's space and so still comes from local y = 1; the body's rotation
    // shows up in the normal, which becomes (0, -1, 0) in world space.
    f.castRayWithCollector(ray(zvVector4f(1.5f, 1, 1.5f), zvVector4f(1.5f, -1, 1.5f)), body, c);
    ASSERT_TRUE(c.hasHit());
    EXPECT_NEAR(c.getHit().m_hitFraction, 0.5f, 1e-5f);
    EXPECT_NEAR(c.getHit().m_normal.getComponent<1>(), -1.0f, 1e-4f);
    EXPECT_NEAR(c.m_earlyOutHitFraction, 0.5f, 1e-5f);
}

TEST(zvpSampledHeightFieldCasts, RidgesAreEnteredOnceEach)
{
    // Two ridges along z; a ray at height ~1 enters each once, and the coarse walker also reports the exits.
    const zvReal profile[7] = {0, 2, 0, 2, 0, 0, 0};
    FunctionField f(cinfo(7, 3, 0, 2), [&](int x, int) { return profile[x]; });
    zvTransformf identity;
    identity.setIdentity();
    zvpCdBody body(&f, &identity);
    // The slopes are crossed near x = 0.5, 1.5, 2.5 and 3.5. The DDA walker reports the two rising
    // ones; the coarse walker reports all four.
    const zvpShapeRayCastInput in = ray(zvVector4f(0.2f, 1.0f, 1.5f), zvVector4f(5.8f, 0.95f, 1.5f));
    for (Walker w : {DDA, COARSE})
    {
        install(w);
        AllHits c;
        f.castRayWithCollector(in, body, c);
        ASSERT_EQ(c.m_hits.size(), w == DDA ? 2u : 4u) << w;
        EXPECT_LT(c.m_hits[0].m_hitFraction, 0.1f);
        zvpShapeRayCastOutput out;
        ASSERT_TRUE(f.castRay(in, out));
        // castRay must give the same hit the collector received first, so collector hits have to
        // start with the nearest.
        EXPECT_NEAR(out.m_hitFraction, c.m_hits[0].m_hitFraction, 1e-4f);
    }
    zvpSampledHeightField_AllCasts_registerComponent().request();
}
