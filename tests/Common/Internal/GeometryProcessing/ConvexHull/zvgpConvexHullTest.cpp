#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    struct Points
    {
        std::vector<zvVector4f> m_points;
        void add(float x, float y, float z) { m_points.emplace_back(x, y, z); }
        zvStridedVertices strided() const
        {
            return zvStridedVertices(reinterpret_cast<const zvFloat32*>(m_points.data()), int(m_points.size()),
                                     sizeof(zvVector4f));
        }
    };

    int build(zvgpConvexHull& hull, const Points& p)
    {
        zvgpConvexHull::BuildConfig config;
        config.m_buildIndices = true;
        hull.build(p.strided(), config);
        return hull.getDimensions();
    }

    /// Box corners of the given half extents around c, with interior points and repeats.
    Points boxWithClutter(float hx, float hy, float hz, float cx, float cy, float cz)
    {
        Points p;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-0.9f, 0.9f);
        for (int i = 0; i < 30; i++)
            p.add(cx + u(rng) * hx, cy + u(rng) * hy, cz + u(rng) * hz);
        for (int rep = 0; rep < 2; rep++)
            for (int i = 0; i < 8; i++)
                p.add(cx + (i & 1 ? hx : -hx), cy + (i & 2 ? hy : -hy), cz + (i & 4 ? hz : -hz));
        return p;
    }
} // namespace

TEST(zvgpConvexHull, SolidBoxMassProperties)
{
    zvgpConvexHull hull;
    ASSERT_EQ(build(hull, boxWithClutter(1.0f, 1.5f, 2.0f, 3.0f, -1.0f, 0.5f)), 3);
    EXPECT_EQ(hull.getVertices().getSize(), 8);
    ASSERT_TRUE(hull.buildMassProperties().isSuccess());
    EXPECT_NEAR(hull.getVolume(), 24.0f, 1e-4f);
    EXPECT_NEAR(hull.getSurfaceArea(), 2.0f * (6.0f + 8.0f + 12.0f), 1e-4f);
    EXPECT_NEAR(hull.getCenterOfMass().getComponent<0>(), 3.0f, 1e-5f);
    EXPECT_NEAR(hull.getCenterOfMass().getComponent<1>(), -1.0f, 1e-5f);
    const zvMatrix3f& i = hull.getInertiaTensor();
    // Unit mass: (b^2 + c^2) / 12 with full sides 2, 3, 4.
    EXPECT_NEAR(i(0, 0), (9.0f + 16.0f) / 12.0f, 1e-5f);
    EXPECT_NEAR(i(1, 1), (4.0f + 16.0f) / 12.0f, 1e-5f);
    EXPECT_NEAR(i(2, 2), (4.0f + 9.0f) / 12.0f, 1e-5f);
    EXPECT_NEAR(i(0, 1), 0.0f, 1e-5f);
    EXPECT_NEAR(i(1, 2), 0.0f, 1e-5f);
}

TEST(zvgpConvexHull, LowerDimensionsAndExpansion)
{
    const float margin = 0.2f, h = 0.1f;
    struct Case
    {
        Points m_points;
        int m_dimension;
        float m_expandedVolume;
    };
    Points point, segment, square;
    point.add(1, 2, 3);
    point.add(1, 2, 3);
    segment.add(0, 0, 0);
    segment.add(1, 0, 0);
    segment.add(3, 0, 0);
    for (int i = 0; i < 4; i++)
        square.add(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, 2.0f);
    square.add(0.5f, 0.5f, 2.0f);
    const Case cases[] = {
        {point, 0, 4.0f / 3.0f * h * h * h}, // octahedron
        {segment, 1, 3.0f * 2.0f * h * h},   // prism over a square of half-diagonal h
        {square, 2, 2.0f * margin},          // slab of thickness 2 x margin
    };
    for (const Case& c : cases)
    {
        zvgpConvexHull hull;
        ASSERT_EQ(build(hull, c.m_points), c.m_dimension);
        ASSERT_TRUE(hull.expandByPlanarMargin(margin));
        hull.buildMassProperties();
        EXPECT_NEAR(hull.getVolume(), c.m_expandedVolume, 1e-4f * c.m_expandedVolume) << c.m_dimension;
    }

    zvgpConvexHull planar;
    build(planar, square);
    EXPECT_EQ(planar.getVertices().getSize(), 4);
    planar.buildMassProperties();
    EXPECT_NEAR(planar.getSurfaceArea(), 1.0f, 1e-6f);
    EXPECT_NEAR(planar.getCenterOfMass().getComponent<0>(), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(planar.getVolume(), 0.0f);
}

TEST(zvgpConvexHull, EmptyOrNonFiniteSetsGiveNoHull)
{
    Points none, nan;
    nan.add(0, 0, 0);
    nan.add(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    for (const Points* p : {&none, &nan})
    {
        zvgpConvexHull hull;
        zvgpConvexHull::BuildConfig config;
        EXPECT_TRUE(hull.build(p->strided(), config).isFailure());
        EXPECT_EQ(hull.getDimensions(), -1);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(hull.expandByPlanarMargin(0.1f));
        EXPECT_TRUE(capture.hasId(0x172CDF48));
    }
}
