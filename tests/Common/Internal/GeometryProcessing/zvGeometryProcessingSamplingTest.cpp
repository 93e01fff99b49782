/*
 * Exercises the random generator and, on top of it, surface and volume sampling and the spreading
 * of points inside a box. The generator is checked first against fixed outputs, then drives
 * SurfaceSampler, whose entries hold running weight sums that locate() searches for sample(). The
 * volume tests feed closed boxes to sampleVolume() and distributePointsInVolume(), and start from
 * arrays that already hold a point to show that results are appended. Runs repeat from their
 * seeds, which lets one test count the exact number of draws and another demand identical results
 * from two calls.
 */
#include "Mesh/zvgpMeshTestUtil.h"

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace zvgpMeshTest;
    using zvGeometryProcessing::SurfaceSampler;

    // Gives the same density everywhere, so the w expected of each distributed point is known
    // without knowing its position.
    class ConstantDensity : public zvGeometryProcessing::Density
    {
    public:
        explicit ConstantDensity(float v) : m_value(v) {}
        float evaluate(const zvVector4f&) const override { return m_value; }
        float m_value;
    };

    // Tests the first three components against a box of half size h centred on the origin. The
    // comparison is negated so that a NaN, which fails every comparison, counts as outside.
    bool insideBox(const zvVector4f& p, float h)
    {
        for (int k = 0; k < 3; k++)
        {
            if (!(std::fabs(p.getComponent(k)) <= h))
            {
                return false;
            }
        }
        return true;
    }
} // namespace

TEST(zvJkissRandomGenerator, KnownSequenceAndTheTopOfTheRealRange)
{
    zvJkissRandomGenerator g;
    // The state is disturbed first, so the numbers below belong to reset() and not to whatever the
    // generator held before.
    g.m_x = 1;
    g.reset();
    EXPECT_EQ(g.next(), 2580135033u);
    EXPECT_EQ(g.next(), 3926114927u);
    EXPECT_EQ(g.next(), 653136079u);

    // With the other states at 0 the output is the additive state after its step.
    const auto withOutput = [](zvUint32 output)
    {
        zvJkissRandomGenerator r;
        r.m_y = r.m_z = r.m_w = r.m_c = 0;
        // Unsigned wrap-around makes this work for small outputs too: 7 - 1411392427 becomes
        // 2883574876, and adding the step wraps back to 7.
        r.m_x = output - 1411392427u;
        return r;
    };
    // Floats just below 2^32 are 256 apart. 4294967168 is 2^32 - 128, a tie that rounds up to
    // 2^32, so the top of the range is exactly 1. One less rounds down to 2^32 - 256 and stays
    // below 1.
    zvJkissRandomGenerator top = withOutput(4294967168u);
    EXPECT_EQ(top.nextReal(), 1.0f);
    zvJkissRandomGenerator below = withOutput(4294967167u);
    EXPECT_LT(below.nextReal(), 1.0f);
    zvJkissRandomGenerator half = withOutput(7u);
    EXPECT_EQ(half.nextHalf(), 3u);

    zvJkissRandomGenerator b;
    for (int i = 0; i < 100; i++)
    {
        zvVector4f w;
        b.nextBarycentric(w);
        // The weights must sum to 1, or the point they blend would leave the plane of its
        // triangle.
        EXPECT_NEAR(w.getComponent<0>() + w.getComponent<1>() + w.getComponent<2>(), 1.0f, 1e-6f);
        EXPECT_GE(w.getComponent<1>(), 0.0f);
        EXPECT_GE(w.getComponent<2>(), 0.0f);
        EXPECT_EQ(w.getComponent<3>(), 0.0f);
    }
}

TEST(zvgpSurfaceSampler, LocateSampleAndTheEmptySampler)
{
    SurfaceSampler s;
    zvJkissRandomGenerator g;
    zvVector4f bary;
    // With no entries there is nothing to pick, and both calls answer -1.
    EXPECT_EQ(s.locate(1.0f), -1);
    EXPECT_EQ(s.sample(g, bary), -1);

    const zvVector4f o(0, 0, 0, 0), x1(1, 0, 0, 0), x2(2, 0, 0, 0), y1(0, 1, 0, 0);
    // A weight is twice the triangle's area: legs 1 and 1 give 1, legs 2 and 1 give 2, and three
    // points on the x axis give 0.
    s.addTriangle(o, x1, y1, 10); // weight 1
    s.addTriangle(o, x2, y1, 11); // weight 2
    s.addTriangle(o, x1, x2, 12); // weight 0
    s.addTriangle(o, x1, y1, 13);
    ASSERT_EQ(s.m_entries.getSize(), 4);
    // An entry's key is the sum of the weights before it, here 1 + 2. Its own weight only shows in
    // the next key or in the total.
    EXPECT_EQ(s.m_entries[2].m_cumulative, 3.0f);
    EXPECT_EQ(s.m_totalWeight, 4.0f);
    struct Case
    {
        float value;
        int entry;
    };
    // Keys 0, 1, 3, 3: equal keys answer the last one not above the value.
    for (const Case& c : {Case{2.0f, 1}, Case{0.0f, 0}, Case{-1.0f, 0}, Case{0.5f, 0}, Case{1.0f, 1}, Case{5.0f, 3}})
    {
        // 2.0 lies between keys 1 and 3 and gives entry 1. Values below the first key give entry
        // 0, and 5.0, past the total of 4, gives the last entry.
        EXPECT_EQ(s.locate(c.value), c.entry) << c.value;
    }
    EXPECT_EQ(s.findTriangle(12), 2);
    EXPECT_EQ(s.findTriangle(99), -1);
    // Entry 2 shares key 3 with entry 3, and the later one wins, so the triangle without area
    // can't be drawn.
    for (int i = 0; i < 2000; i++)
    {
        EXPECT_NE(s.sample(g, bary), 12);
    }
    s.clear();
    EXPECT_EQ(s.locate(0.0f), -1);
    EXPECT_EQ(s.m_totalWeight, 0.0f);
}

TEST(zvgpSurfaceSampler, GeometryWithIndicesOutsideItsVerticesAddsNothing)
{
    Soup soup;
    soup.box(0, 0, 0, 1, 1, 1);
    SurfaceSampler s;
    s.addGeometry(*soup.m_geometry, 100);
    ASSERT_EQ(s.m_entries.getSize(), 12);
    // The second argument of addGeometry() is the number given to the first triangle.
    EXPECT_EQ(s.m_entries[0].m_triangle, 100);
    // A unit cube has surface 6, and the weights are doubled areas.
    EXPECT_NEAR(s.m_totalWeight, 12.0f, 1e-5f);
    // Index 50 names no vertex of the box. This one triangle makes the sampler refuse the whole
    // geometry, the twelve good triangles included, with a single message.
    soup.triangle(0, 1, 50);
    zvTest::MessageCapture capture;
    SurfaceSampler bad;
    bad.addGeometry(*soup.m_geometry, 0);
    EXPECT_TRUE(bad.m_entries.isEmpty());
    EXPECT_EQ(capture.countId(0x5A3E91C4), 1);
}

TEST(zvgpSampleVolume, GivesUpAfterEightMissesPerPointAndAppendsNothing)
{
    Soup soup;
    soup.box(-1, -1, -1, 1, 1, 1);
    MeshRef inverted;
    append(*inverted, soup, true);
    inverted->assignVertexNormals();
    inverted->rebuildTrianglesTree(0.0f);
    zvArray<zvVector4f> points;
    // A point already present shows whether a failed call leaves the array as it was.
    points.pushBack(zvVector4f(9, 9, 9, 9));
    zvPseudoRandomGenerator g(3);
    EXPECT_FALSE(zvGeometryProcessing::sampleVolume(*inverted, 5, points, g));
    EXPECT_EQ(points.getSize(), 1);
    // Each candidate takes four draws: 8 x 5 + 1 misses.
    zvPseudoRandomGenerator expected(3);
    // Both generators start from seed 3, so equal states after 41 x 4 = 164 draws prove that the
    // call stopped at the 41st miss, neither earlier nor later.
    for (int i = 0; i < 4 * 41; i++)
    {
        expected.getRand32();
    }
    EXPECT_EQ(g.getCurrentState(), expected.getCurrentState());
}

TEST(zvgpDistributePoints, PointsStayInsideWithTheirDensity)
{
    Soup soup;
    soup.box(-1, -1, -1, 1, 1, 1);
    const zvGeometry& box = *soup.m_geometry;
    const ConstantDensity two(2.0f), zero(0.0f);
    struct Case
    {
        int iterations;
        const zvGeometryProcessing::Density* density;
        float w;
    };
    // Without a density w is 1, otherwise it is the density's value. Zero iterations covers
    // samples that were never relaxed.
    const Case cases[] = {{0, ZV_NULL, 1.0f}, {3, ZV_NULL, 1.0f}, {2, &two, 2.0f}, {2, &zero, 0.0f}};
    for (const Case& c : cases)
    {
        for (zvUint32 seed : {0u, 7u, 123u})
        {
            zvArray<zvVector4f> points;
            points.pushBack(zvVector4f(5, 5, 5, 5));
            ASSERT_TRUE(zvGeometryProcessing::distributePointsInVolume(box, 40, points, c.iterations, seed, c.density));
            ASSERT_EQ(points.getSize(), 41);
            EXPECT_EQ(points[0].getComponent<0>(), 5.0f);
            for (int i = 1; i < points.getSize(); i++)
            {
                const zvVector4f& p = points[i];
                EXPECT_EQ(p.getComponent<3>(), c.w);
                zvVector4f position = p;
                // x, y and z come back multiplied by w: with density 2 a point at 0.5 is stored as
                // 1.0. With w = 0 the position can't be recovered, so the stored values are tested
                // as they are.
                if (c.w != 0.0f)
                {
                    position.mul(zvSimdReal(1.0f / c.w));
                }
                EXPECT_TRUE(p.isOk<4>());
                EXPECT_TRUE(insideBox(position, 1.0f)) << seed;
            }
        }
    }
    // The short form is seed 0 without a density.
    zvArray<zvVector4f> a, b;
    ASSERT_TRUE(zvGeometryProcessing::distributePointsInVolume(box, 20, a, 2));
    ASSERT_TRUE(zvGeometryProcessing::distributePointsInVolume(box, 20, b, 2, 0, ZV_NULL));
    ASSERT_EQ(a.getSize(), b.getSize());
    for (int i = 0; i < a.getSize(); i++)
    {
        EXPECT_TRUE(a[i].allExactlyEqual<4>(b[i]));
    }
}

TEST(zvgpDistributePoints, RelaxationSpreadsClusteredSamples)
{
    // Relaxed points are further from their nearest neighbour than random ones on average.
    Soup soup;
    soup.box(-1, -1, -1, 1, 1, 1);
    // Compares each point with all others, skipping itself, since its own distance of 0 would
    // always win. The root is taken per point because the mean is of distances, not of squares.
    const auto meanNearest = [](const zvArray<zvVector4f>& p)
    {
        float sum = 0.0f;
        for (int i = 0; i < p.getSize(); i++)
        {
            float best = 1e30f;
            for (int j = 0; j < p.getSize(); j++)
            {
                if (i != j)
                {
                    zvVector4f d;
                    d.setSub(p[i], p[j]);
                    best = std::min(best, d.lengthSquared<3>().getReal());
                }
            }
            sum += std::sqrt(best);
        }
        return sum / float(p.getSize());
    };
    zvArray<zvVector4f> random, relaxed;
    // Both calls use seed 5 and 64 points, so the iteration count is the only input that differs.
    ASSERT_TRUE(zvGeometryProcessing::distributePointsInVolume(*soup.m_geometry, 64, random, 0, 5, ZV_NULL));
    ASSERT_TRUE(zvGeometryProcessing::distributePointsInVolume(*soup.m_geometry, 64, relaxed, 10, 5, ZV_NULL));
    EXPECT_GT(meanNearest(relaxed), 1.2f * meanNearest(random));
}
