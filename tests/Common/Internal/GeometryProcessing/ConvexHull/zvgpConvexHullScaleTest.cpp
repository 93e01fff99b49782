/*
 * Builds small hulls with known geometry, mainly unit cubes, and checks how scaling,
 * simplification, containment and decimation change them. The expected sides, vertex counts and
 * plane counts follow from the shape by hand, so a table row or a constant can be recomputed when
 * a test is edited. These operations alter the hull in place, which is why nearly every case
 * starts from a newly built one. Calls that should warn run while a message capture is alive, and
 * the tests look for the message id or text in it. Randomly spread points come from a fixed seed
 * and are the same on every run.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    typedef zvgpConvexHull::AbsoluteScaleConfig ScaleConfig;

    // Corner i of the unit cube takes x, y and z from bits 0, 1 and 2 of i, so i = 5 gives (1, 0,
    // 1). The return type has to be void because ASSERT_EQ returns from the function on failure;
    // that leaves only this helper, and the calling test goes on.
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

    // Sets only the scale method and the clamp distance; the other settings keep the defaults of
    // the config.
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
    // A plane offset moves both faces of an axis, so the side becomes 1 + 2 * applied: 0.1 gives
    // 1.2 and -0.3 gives 0.4. In the second row -0.6 would turn the cube inside out; the shrink
    // stops at -0.49999, leaving 1 - 0.99998 = 2e-5. In the last row the clamp distance of 1 cuts
    // the offset to -0.3 / 1.732 = -0.173, for a side of about 0.654.
    const Case cases[] = {{1, 0.0f, 0.1f, 0.1f, 1.2f, 1e-4f},
                          {1, 0.0f, -0.6f, -0.49999f, 2e-5f, 1e-5f},
                          {2, 0.0f, -0.3f, -0.3f, 0.4f, 1e-4f},
                          {2, 1.0f, -0.3f, -0.3f / s3, 1.0f - 0.6f / s3, 1e-4f}};
    for (const Case& c : cases)
    {
        zvgpConvexHull cube;
        buildCube(cube);
        // The return value is the offset really applied, which can be smaller in size than the one
        // requested, so it is compared with its own column.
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
    // A corner of the unit cube lies 0.5 * sqrt(3) = 0.866 from the centre. Moving it inwards by
    // 0.1 along its diagonal leaves 0.766, the distance expected of each vertex below.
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
    // Method 5 is not accepted: the applied offset comes back as 0 and the side stays 1.
    EXPECT_EQ(0.0f, cube.absoluteScale(0.5f, method(5)));
    EXPECT_NEAR(1.0f, side(cube), 1e-6f);
    zvTest::MessageCapture capture;
    ScaleConfig bad;
    // A distance of 0 already counts as bad, since the setting must be strictly positive.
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
    // Target 8 is met from the start, so nothing collapses and 0 is returned. Target 3 leaves a
    // triangle, which drops the hull to dimension 2. Target 2 is refused with a warning and the
    // cube keeps its 8 vertices.
    const Case cases[] = {{8, 0.0f, 3, 8, false}, {3, 0.1f, 2, 3, false}, {2, 0.0f, 3, 8, true}};
    for (const Case& c : cases)
    {
        zvgpConvexHull cube;
        buildCube(cube);
        // The capture covers both calls below, so the rows without a warning also show that the
        // negative first argument is turned down silently.
        zvTest::MessageCapture capture;
        // A negative value must return 0 and leave the cube alone, or the next call would not
        // start from 8 vertices.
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
    // Bottom, four sides and two top planes make 7. Each top plane climbs 0.002 over 0.5, a slope
    // of 0.004, so the two normals are about 0.008 radians apart.
    ASSERT_EQ(7, hull.getNumPlanes());
    EXPECT_EQ(0.0f, hull.simplifyByPlaneMerging(-1.0f));
    EXPECT_GT(hull.simplifyByPlaneMerging(0.01f), 0.0f);
    // The two top planes have become one, and the two ridge points are gone with the edge between
    // them: 10 vertices fall to 8.
    EXPECT_EQ(6, hull.getNumPlanes());
    EXPECT_EQ(8, hull.getNumVertices());

    zvgpConvexHull segment;
    zvgpConvexHull::BuildConfig lower;
    lower.m_acceptLowerDimension = true;
    // The first two points are (0, 0, 0) and (1, 0, 0), so the hull is a segment of dimension 1.
    // It has no planes to merge, and the result is 0.
    ASSERT_EQ(1, segment.buildFromPoints(p.data(), 2, lower));
    EXPECT_EQ(0.0f, segment.simplifyByPlaneMerging(1.0f));
}

TEST(zvgpConvexHullContainmentTest, PlanesMoveOutToContainThePoints)
{
    zvgpConvexHull cube;
    buildCube(cube);
    zvArray<zvVector4f> inside;
    inside.pushBack(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
    // A point that is already inside moves no plane, so the side must still be 1.
    EXPECT_TRUE(cube.ensureContainment(inside));
    EXPECT_NEAR(1.0f, side(cube), 1e-6f);

    // Seeded points around the cube: afterwards every one is inside within 1e-5.
    zvArray<zvVector4f> points;
    zvUint32 seed = 12345u;
    for (int i = 0; i < 50; i++)
    {
        float c[3];
        for (float& v : c)
        {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits of the seed fit a float exactly, and dividing by 2^24 gives a
            // value in [0, 1). Each coordinate therefore lies in [-0.5, 1.5), half a side beyond
            // the cube in both directions. The unsigned seed wraps on overflow, which keeps the
            // sequence well defined.
            v = -0.5f + 2.0f * float(seed >> 8) / float(1 << 24);
        }
        points.pushBack(zvVector4f(c[0], c[1], c[2], 0.0f));
    }
    EXPECT_TRUE(cube.ensureContainment(points));
    EXPECT_TRUE(cube.hasIndices());
    for (int i = 0; i < points.getSize(); i++)
        EXPECT_TRUE(cube.isPointInside(points[i], true, 1e-5f)) << i;

    zvgpConvexHull square;
    const zvVector4f corners[4] = {zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 1, 0, 0),
                                   zvVector4f(0, 1, 0, 0)};
    ASSERT_EQ(2, square.buildPlanarFromPoints(corners, 4, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f)));
    zvArray<zvVector4f> own;
    for (const zvVector4f& c : corners)
        own.pushBack(c);
    // The corners of the square lie on its border and count as contained, so no edge moves.
    EXPECT_TRUE(square.ensureContainment(own));
    EXPECT_TRUE(square.hasVertex(zvVector4f(1, 1, 0, 0)));
    // Reading the centroid here, before an edge moves, matters for the later comparison: it must
    // then meet a new value and not this one.
    EXPECT_NEAR(0.5f, square.getCentroid().getComponent<0>(), 1e-6f);
    own.pushBack(zvVector4f(2.0f, 0.5f, 0.0f, 0.0f));
    EXPECT_TRUE(square.ensureContainment(own));
    EXPECT_NEAR(2.0f, square.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES).m_max.getComponent<0>(), 1e-5f);
    // The centroid cached before follows the moved vertices.
    float mean[3] = {0.0f, 0.0f, 0.0f};
    // The centroid expected of a planar hull is the plain mean of its vertices, each weighted by 1
    // / count, taken from the positions as they are now.
    for (const zvgpConvexHull::Vertex* v = square.getFirstVertex(); v; v = square.getNext(v))
        for (int k = 0; k < 3; k++)
            mean[k] += square.getPosition(v).getComponent(k) / float(square.getNumVertices());
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(mean[k], square.getCentroid().getComponent(k), 1e-6f) << k;

    // Without indices there are no planes: a warning, and the unchanged hull does not contain the points.
    std::vector<zvVector4f> p;
    for (int i = 0; i < 8; i++)
        p.emplace_back(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f, 0.0f);
    zvgpConvexHull bare;
    zvgpConvexHull::BuildConfig noIndices;
    noIndices.m_buildIndices = false;
    ASSERT_EQ(3, bare.buildFromPoints(p.data(), 8, noIndices));
    zvTest::MessageCapture capture;
    EXPECT_FALSE(bare.ensureContainment(points));
    EXPECT_TRUE(capture.hasId(0x2D09166C));
    EXPECT_EQ(8, bare.getNumVertices());
}

TEST(zvgpConvexHullContainmentTest, DecimationKeepsTheMinimumAndTheDerivedData)
{
    std::vector<zvVector4f> ring;
    // 0.5235988 is pi / 6, so the twelve points sit 30 degrees apart on the unit circle.
    for (int i = 0; i < 12; i++)
        ring.emplace_back(std::cos(0.5235988f * i), std::sin(0.5235988f * i), 0.0f, 0.0f);
    zvgpConvexHull polygon;
    ASSERT_EQ(2, polygon.buildPlanarFromPoints(ring.data(), 12, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f)));
    {
        zvTest::MessageCapture capture;
        // A polygon needs 3 vertices. The request for 2 is raised to that minimum with a warning,
        // and the call still succeeds.
        EXPECT_TRUE(polygon.decimateVertices(2, false));
        EXPECT_TRUE(capture.hasId(0xC25BDDE7));
        EXPECT_TRUE(capture.contains("The number of vertices requested(2) is less than 3."));
    }
    EXPECT_EQ(3, polygon.getNumVertices());

    std::vector<zvVector4f> ball;
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 12; j++)
        {
            // The six rings lie at 15, 45, ... 165 degrees from the z axis, with no point on a
            // pole; twelve points on each give 72 in all.
            const float t = 3.14159265f * (i + 0.5f) / 6.0f, f = 0.5235988f * j;
            ball.emplace_back(std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t), 0.0f);
        }
    zvgpConvexHull solid;
    zvgpConvexHull::BuildConfig config;
    config.m_buildMassProperties = true;
    ASSERT_EQ(3, solid.buildFromPoints(ball.data(), int(ball.size()), config));
    const int before = solid.getNumVertices();
    EXPECT_TRUE(solid.decimateVertices(before - 30, false));
    EXPECT_LE(solid.getNumVertices(), before - 30);
    EXPECT_TRUE(solid.hasIndices());
    EXPECT_TRUE(solid.hasMassProperties());
    {
        zvTest::MessageCapture capture;
        // A solid needs 4 vertices, one more than a polygon, so here even 3 is raised and reported
        // under a different id.
        EXPECT_TRUE(solid.decimateVertices(3, true));
        EXPECT_TRUE(capture.hasId(0xC25BDDE6));
    }
    EXPECT_EQ(4, solid.getNumVertices());
}

TEST(zvgpConvexHullContainmentTest, ADecimationPassSparesTheNeighboursOfWhatItRemoves)
{
    // A cube with a low ridge of two neighbouring vertices on top and a peak below: the ridge
    // vertices are the two cheapest, so a pass removes one of them and stops; ranked again, the
    // other has grown dearer than the peak, which goes next.
    std::vector<zvVector4f> p;
    for (int i = 0; i < 8; i++)
        p.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 0.0f);
    p.emplace_back(-0.2f, 0.1f, 1.1f, 0.0f);
    p.emplace_back(0.2f, -0.1f, 1.1f, 0.0f);
    p.emplace_back(0.1f, 0.05f, -1.1f, 0.0f);
    zvgpConvexHull hull;
    ASSERT_EQ(3, hull.buildFromPoints(p.data(), int(p.size())));
    ASSERT_EQ(11, hull.getNumVertices());
    // From 11 to 9 takes two removals. If one pass took both ridge vertices, the peak would
    // survive and the checks below would fail.
    EXPECT_TRUE(hull.decimateVertices(9, false));
    EXPECT_EQ(9, hull.getNumVertices());
    // The inequality of two booleans means that exactly one ridge vertex is left; which one is
    // left open.
    EXPECT_TRUE(hull.hasVertex(p[8]) != hull.hasVertex(p[9]));
    EXPECT_FALSE(hull.hasVertex(p[10]));
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(hull.hasVertex(p[i])) << i;
}

TEST(zvgpConvexHullContainmentTest, ContainedDecimationKeepsTheVertexLimit)
{
    // Seeded points on a sphere: every one a corner, and the planes moved out over them meet in
    // more corners than the decimated hull had.
    zvArray<zvVector4f> points;
    zvUint32 seed = 2024u;
    auto uniform = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    while (points.getSize() < 400)
    {
        // Elements of a braced list are evaluated from left to right, so the three draws always
        // land in x, y, z order and the points stay reproducible.
        const float c[3] = {2.0f * uniform() - 1.0f, 2.0f * uniform() - 1.0f, 2.0f * uniform() - 1.0f};
        const float l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // Points outside the unit ball are dropped so that the corners of the cube do not attract
        // more directions, and very short vectors are dropped because they are divided by their
        // length.
        if (l > 0.1f && l <= 1.0f)
            points.pushBack(zvVector4f(c[0] / l, c[1] / l, c[2] / l, 0.0f));
    }
    // ASSERT_TRUE only leaves this lambda on failure, so the remaining limits are still tested.
    // The lower bound of 4 comes from the hull having to stay solid.
    auto expectLimitAndContainment = [&](const zvgpConvexHull& hull, int limit)
    {
        EXPECT_EQ(3, hull.getDimensions()) << limit;
        EXPECT_LE(hull.getNumVertices(), limit);
        EXPECT_GE(hull.getNumVertices(), 4) << limit;
        for (int i = 0; i < points.getSize(); i++)
            ASSERT_TRUE(hull.isPointInside(points[i], true, 1e-4f)) << limit << " " << i;
    };
    for (int limit : {5, 12, 20, 60})
    {
        zvgpConvexHull hull;
        ASSERT_EQ(3, hull.buildFromPoints(points.begin(), points.getSize()));
        EXPECT_TRUE(hull.decimateVertices(limit, true));
        expectLimitAndContainment(hull, limit);

        zvgpConvexHull simplified;
        ASSERT_EQ(3, simplified.buildFromPoints(points.begin(), points.getSize()));
        // Only the vertex limit is set. The default config must already give the containment that
        // decimateVertices was asked for with its second argument.
        zvgpConvexHull::SimplifyConfig config;
        config.m_vertexLimit = limit;
        EXPECT_EQ(ZV_SUCCESS, simplified.simplify(config));
        expectLimitAndContainment(simplified, limit);
    }
}
