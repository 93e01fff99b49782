#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    typedef zvgpConvexHull::AbsoluteScaleConfig ScaleConfig;

    void buildCube(zvgpConvexHull& hull)
    {
        std::vector<zvVector4f> p;
        for (int i = 0; i < 8; i++)
            p.emplace_back(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f, 0.0f);
        ASSERT_EQ(3, hull.buildFromPoints(p.data(), 8));
    }

    /// Side of the axis-aligned box of the hull along x (all sides are equal for these cubes).
    float side(const zvgpConvexHull& hull)
    {
        const zvAabb box = hull.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES);
        return box.m_max.getComponent<0>() - box.m_min.getComponent<0>();
    }

    ScaleConfig method(int m, float clamp = 0.0f)
    {
        ScaleConfig c;
        c.m_scaleMethod = m;
        c.m_clampDistance = clamp;
        return c;
    }
} // namespace

TEST(zvgpConvexHullScaleTest, PlaneMethodsGrowAndShrinkTheCube)
{
    struct Case
    {
        int method;
        float clamp, offset, applied, side, tolerance;
    };
    const float s3 = std::sqrt(3.0f);
    const Case cases[] = {{1, 0.0f, 0.1f, 0.1f, 1.2f, 1e-4f},
                          {1, 0.0f, -0.6f, -0.49999f, 2e-5f, 1e-5f},
                          {2, 0.0f, -0.3f, -0.3f, 0.4f, 1e-4f},
                          {2, 1.0f, -0.3f, -0.3f / s3, 1.0f - 0.6f / s3, 1e-4f}};
    for (const Case& c : cases)
    {
        zvgpConvexHull cube;
        buildCube(cube);
        const float applied = cube.absoluteScale(c.offset, method(c.method, c.clamp));
        EXPECT_NEAR(c.applied, applied, 1e-5f) << c.method << " " << c.offset;
        EXPECT_EQ(3, cube.getDimensions());
        EXPECT_EQ(8, cube.getNumVertices());
        EXPECT_NEAR(c.side, side(cube), c.tolerance);
        EXPECT_TRUE(cube.hasIndices());
        EXPECT_TRUE(cube.hasMassProperties());
    }
}

TEST(zvgpConvexHullScaleTest, VertexMethodMovesCornersAlongTheirDiagonals)
{
    zvgpConvexHull cube;
    buildCube(cube);
    cube.buildMassProperties();
    EXPECT_FLOAT_EQ(-0.1f, cube.absoluteScale(-0.1f, method(0)));
    const float d = 0.5f * std::sqrt(3.0f) - 0.1f;
    for (const zvgpConvexHull::Vertex* v = cube.getFirstVertex(); v; v = cube.getNext(v))
    {
        zvVector4f r;
        r.setSub(cube.getPosition(v), zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        EXPECT_NEAR(d, std::sqrt(r.lengthSquared<3>().getReal()), 1e-4f);
    }
    // Never more of a shrink than the nearest vertex allows.
    EXPECT_NEAR(-(d), cube.absoluteScale(-5.0f, method(0)), 1e-4f);
}

TEST(zvgpConvexHullScaleTest, BadSettingsChangeNothing)
{
    zvgpConvexHull cube;
    buildCube(cube);
    EXPECT_EQ(0.0f, cube.absoluteScale(0.5f, method(5)));
    EXPECT_NEAR(1.0f, side(cube), 1e-6f);
    zvTest::MessageCapture capture;
    ScaleConfig bad;
    bad.m_minComDistance = 0.0f;
    cube.absoluteScale(0.1f, bad);
    EXPECT_TRUE(capture.contains("minComDistance must be positive"));
    EXPECT_TRUE(capture.hasId(0x544122));
}

TEST(zvgpConvexHullSimplifyTest, EdgeCollapseOnTheCube)
{
    struct Case
    {
        int target;
        float result;
        int dimension, vertices;
        bool warned;
    };
    const Case cases[] = {{8, 0.0f, 3, 8, false}, {3, 0.1f, 2, 3, false}, {2, 0.0f, 3, 8, true}};
    for (const Case& c : cases)
    {
        zvgpConvexHull cube;
        buildCube(cube);
        zvTest::MessageCapture capture;
        EXPECT_EQ(0.0f, cube.simplifyByEdgeCollapse(-1.0f, c.target));
        EXPECT_FLOAT_EQ(c.result, cube.simplifyByEdgeCollapse(0.1f, c.target)) << c.target;
        EXPECT_EQ(c.dimension, cube.getDimensions());
        EXPECT_EQ(c.vertices, cube.getNumVertices());
        EXPECT_EQ(c.warned, capture.hasId(0x3498AA00));
    }
}

TEST(zvgpConvexHullSimplifyTest, PlaneMergingFlattensASplitTop)
{
    // A box whose top ridge rises 0.002 along y = 0.5: two top planes at a tiny angle.
    std::vector<zvVector4f> p;
    for (int i = 0; i < 8; i++)
        p.emplace_back(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f, 0.0f);
    p.emplace_back(0.0f, 0.5f, 1.002f, 0.0f);
    p.emplace_back(1.0f, 0.5f, 1.002f, 0.0f);
    zvgpConvexHull hull;
    ASSERT_EQ(3, hull.buildFromPoints(p.data(), int(p.size())));
    ASSERT_EQ(7, hull.getNumPlanes());
    EXPECT_EQ(0.0f, hull.simplifyByPlaneMerging(-1.0f));
    EXPECT_GT(hull.simplifyByPlaneMerging(0.01f), 0.0f);
    EXPECT_EQ(6, hull.getNumPlanes());
    EXPECT_EQ(8, hull.getNumVertices());

    zvgpConvexHull segment;
    zvgpConvexHull::BuildConfig lower;
    lower.m_acceptLowerDimension = true;
    ASSERT_EQ(1, segment.buildFromPoints(p.data(), 2, lower));
    EXPECT_EQ(0.0f, segment.simplifyByPlaneMerging(1.0f));
}
