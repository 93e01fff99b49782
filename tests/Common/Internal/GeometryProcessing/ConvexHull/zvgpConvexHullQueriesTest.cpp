/*
 * Builds small hulls with answers that can be worked out by hand, mainly axis-aligned boxes, and
 * compares queries and plane builds with those answers. The helpers make a box either from its
 * eight corners or from its six face planes, whose normals point outward so that inside means n .
 * x + w <= 0. Query tests build first and then ask through the public class, or through getData()
 * where the internal form or state is checked. Build tests also call a build that must fail on a
 * hull that already holds a solid, and expect -1 with the earlier vertices still there. Each test
 * makes its own hulls, so no hull passes from one test to another.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    typedef zvgpConvexHull::BuildConfig Config;

    // Bits 0, 1 and 2 of i choose hi over lo for x, y and z, so i = 5 gives (hi, lo, hi) and the
    // eight values give each corner once.
    std::vector<zvVector4f> boxPoints(float lo, float hi)
    {
        std::vector<zvVector4f> p;
        for (int i = 0; i < 8; i++)
            p.emplace_back(i & 1 ? hi : lo, i & 2 ? hi : lo, i & 4 ? hi : lo, 0.0f);
        return p;
    }

    // Must return void because ASSERT_EQ returns from the function it stands in. A failed build
    // therefore ends this helper but not the calling test. Mass properties are requested only by
    // the callers that pass true.
    void buildBox(zvgpConvexHull& hull, float lo, float hi, bool massProperties = false)
    {
        const std::vector<zvVector4f> p = boxPoints(lo, hi);
        Config config;
        config.m_buildMassProperties = massProperties;
        ASSERT_EQ(3, hull.buildFromPoints(p.data(), int(p.size()), config));
    }

    // The order is -x, +x, -y, +y, -z, +z, and tests rely on it: planes[3] is the +y face, and the
    // first four planes are the sides of a square prism along z.
    std::vector<zvVector4f> cubePlanes(float half)
    {
        std::vector<zvVector4f> planes;
        for (int axis = 0; axis < 3; axis++)
            for (float s : {-1.0f, 1.0f})
            {
                // With w = -half, the +x plane reads x - half <= 0 inside and the -x plane reads
                // -x - half <= 0, so the cube is centred on the origin.
                zvVector4f n(0.0f, 0.0f, 0.0f, -half);
                n.setComponent(axis, s);
                planes.push_back(n);
            }
        return planes;
    }

    float lane(const zvVector4f& v, int i)
    {
        return v.getComponent(i);
    }

    /// Every vertex of the hull lies on the box [lo, hi]^3 corners.
    void expectBox(const zvgpConvexHull& hull, float lo, float hi)
    {
        // The count comes first because the loop below checks nothing on a hull without vertices.
        ASSERT_EQ(8, hull.getNumVertices());
        for (const zvgpConvexHull::Vertex* v = hull.getFirstVertex(); v; v = hull.getNext(v))
            for (int k = 0; k < 3; k++)
            {
                const float c = lane(hull.getPosition(v), k);
                EXPECT_TRUE(std::fabs(c - lo) < 1e-5f || std::fabs(c - hi) < 1e-5f) << c;
            }
    }
} // namespace

TEST(zvgpConvexHullQueryTest, ClassifyCountsTheVerticesOnEachSide)
{
    zvgpConvexHull hull;
    buildBox(hull, 0.0f, 1.0f);
    zvgpConvexHullImpl& impl = *hull.getData();
    struct Case
    {
        float offset, tolerance;
        int side, front, behind;
    };
    // The box spans 0 to 1 on x, so the distances to the plane run from offset to 1 + offset. In
    // the third case the corners at x = 1 have distance 0, within the tolerance of 0.001, and
    // count on neither side; the four at x = 0 have distance -1 and count as behind, which makes
    // the hull NEGATIVE with counts 0 and 4.
    const Case cases[] = {{-0.5f, 0.1f, zvgpConvexHull::CROSSING, 4, 4},
                          {-2.0f, 0.1f, zvgpConvexHull::NEGATIVE, 0, 8},
                          {-1.0f, 0.001f, zvgpConvexHull::NEGATIVE, 0, 4},
                          {0.5f, 0.1f, zvgpConvexHull::POSITIVE, 8, 0}};
    for (const Case& c : cases)
    {
        // Starting at -1, a value no count can have, shows whether classify wrote both entries,
        // including those expected to be 0.
        int counts[2] = {-1, -1};
        zvVector4f range[2];
        EXPECT_EQ(c.side, impl.classify(zvVector4f(1.0f, 0.0f, 0.0f, c.offset), zvSimdReal(c.tolerance), counts, range))
            << c.offset;
        EXPECT_EQ(c.front, counts[0]);
        EXPECT_EQ(c.behind, counts[1]);
        EXPECT_FLOAT_EQ(c.offset, lane(range[0], 0));
        EXPECT_FLOAT_EQ(1.0f + c.offset, lane(range[1], 0));
    }
    // The public form reports the range and leaves each vertex its distance for a split.
    float range[2];
    EXPECT_EQ(zvgpConvexHull::CROSSING, hull.classify(zvVector4f(1.0f, 0.0f, 0.0f, -0.25f), 0.0f, range));
    EXPECT_FLOAT_EQ(-0.25f, range[0]);
    EXPECT_FLOAT_EQ(0.75f, range[1]);
    // The distances checked here are those of the plane with offset -0.25, so this loop has to
    // follow that classify call directly: a corner at x = 1 must hold 0.75 and one at x = 0 must
    // hold -0.25.
    for (const zvgpConvexHullImpl::Vertex* v = impl.m_mesh.m_vertices.getFirst(); v; v = v->next)
        EXPECT_FLOAT_EQ(lane(v->m_source, 0) - 0.25f, v->m_distance);
}

TEST(zvgpConvexHullQueryTest, SupportWidthAndProjections)
{
    zvgpConvexHull hull;
    buildBox(hull, 0.0f, 1.0f);
    zvVector4f s;
    // Only the corner (1, 1, 1) is farthest along this direction, so the result does not depend on
    // how ties are broken.
    hull.getSupportingVertex(zvVector4f(1.0f, 1.0f, 1.0f, 0.0f), s);
    EXPECT_EQ(1.0f, lane(s, 0));
    EXPECT_EQ(1.0f, lane(s, 1));
    EXPECT_EQ(1.0f, lane(s, 2));
    // w names the vertex by its list position.
    int position = 0;
    const zvgpConvexHull::Vertex* v = hull.getFirstVertex();
    // The coordinate sum is 3 at the corner (1, 1, 1) and at most 2 at the others, so the walk
    // stops there with position equal to the number of vertices before it.
    while (v && lane(hull.getPosition(v), 0) + lane(hull.getPosition(v), 1) + lane(hull.getPosition(v), 2) < 3.0f)
    {
        v = hull.getNext(v);
        position++;
    }
    ASSERT_NE(nullptr, v);
    zvUint32 bits;
    const float w = lane(s, 3);
    // The copy takes the float's bits as they are; a cast would convert its numeric value. The
    // position sits in the low bits over a fixed pattern, so position 5 is expected as 0x3F000005.
    std::memcpy(&bits, &w, 4);
    EXPECT_EQ(0x3F000000u | zvUint32(position), bits);

    // Both start at 9, outside the box, so the checks for 0 and 1 fail unless getWidth writes
    // them.
    zvSimdReal mn(9.0f), mx(9.0f);
    EXPECT_EQ(1.0f, hull.getData()->getWidth(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), mn, mx).getReal());
    EXPECT_EQ(0.0f, mn.getReal());
    EXPECT_EQ(1.0f, mx.getReal());
    // A width is a difference of two projections, so the direction's w of 7 must not change it.
    // The projections below do add w: z runs from 0 to 1, and with w = -0.5 the results are -0.5
    // and 0.5.
    EXPECT_EQ(1.0f, hull.getWidth(zvVector4f(0.0f, 1.0f, 0.0f, 7.0f)).getReal());
    EXPECT_FLOAT_EQ(-0.5f, hull.getMinimumProjection(zvVector4f(0.0f, 0.0f, 1.0f, -0.5f)).getReal());
    EXPECT_FLOAT_EQ(0.5f, hull.getMaximumProjection(zvVector4f(0.0f, 0.0f, 1.0f, -0.5f)).getReal());

    const zvVector4f found = hull.getData()->findSupportingVertex(zvVector4f(-1.0f, -1.0f, 1.0f, 0.0f));
    EXPECT_EQ(0.0f, lane(found, 0));
    EXPECT_EQ(1.0f, lane(found, 2));
}

// With no vertex to choose, the support query must report the message and write zero over the 5s
// that s starts with; width and projection must be zero as well. The capture is made before the
// first query so that it is there when the message is raised.
TEST(zvgpConvexHullQueryTest, EmptyHullSupportAssertsAndGivesZero)
{
    zvgpConvexHull hull;
    zvTest::MessageCapture capture;
    zvVector4f s(5.0f, 5.0f, 5.0f, 5.0f);
    hull.getSupportingVertex(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), s);
    EXPECT_EQ(0.0f, lane(s, 0));
    EXPECT_EQ(0.0f, hull.getWidth(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f)).getReal());
    EXPECT_EQ(0.0f, hull.getMaximumProjection(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f)).getReal());
    EXPECT_TRUE(capture.hasId(0x00054241));
    // The failed query must leave no entry in the support cache.
    EXPECT_TRUE(hull.getData()->m_supportCache.isEmpty());
}

TEST(zvgpConvexHullQueryTest, PointInsideExactAndByPlanes)
{
    zvgpConvexHull hull;
    buildBox(hull, 0.0f, 1.0f);
    const zvgpConvexHullImpl& impl = *hull.getData();
    // One step of the hull's own x scale. The exact test must count x = 1 as inside and x = 1 +
    // unit as outside already, with no tolerance between them.
    const float unit = 1.0f / impl.m_scale.getComponent<0>();
    EXPECT_TRUE(hull.isPointInside(zvVector4f(1.0f, 1.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(hull.isPointInside(zvVector4f(1.0f, 0.5f, 0.5f, 0.0f)));
    EXPECT_FALSE(hull.isPointInside(zvVector4f(1.0f + unit, 0.5f, 0.5f, 0.0f)));
    EXPECT_FALSE(hull.isPointInside(zvVector4f(1e6f, 0.5f, 0.5f, 0.0f)));
    // The point is 0.05 beyond the +x face, so the test by planes accepts it with a tolerance of
    // 0.1 and rejects it with 0.01.
    EXPECT_TRUE(hull.isPointInside(zvVector4f(1.05f, 0.5f, 0.5f, 0.0f), true, 0.1f));
    EXPECT_FALSE(hull.isPointInside(zvVector4f(1.05f, 0.5f, 0.5f, 0.0f), true, 0.01f));

    // The planes are appended after what the list held.
    zvArray<zvVector4f> planes;
    planes.pushBack(zvVector4f(9.0f, 9.0f, 9.0f, 9.0f));
    hull.fetchPlanes(planes);
    ASSERT_EQ(1 + hull.getNumPlanes(), planes.getSize());
    EXPECT_EQ(9.0f, lane(planes[0], 3));
    for (int i = 0; i < hull.getNumPlanes(); i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(lane(hull.getPlane(i), k), lane(planes[1 + i], k)) << i;
}

TEST(zvgpConvexHullQueryTest, ClipLineThroughTheCube)
{
    zvgpConvexHull hull;
    buildBox(hull, 0.0f, 1.0f);
    struct Case
    {
        zvVector4f a, b;
        bool hit;
        float tIn, tOut;
    };
    // The parameters are fractions of the segment from a to b. From x = -1 to x = 2 the length is
    // 3, so the line enters at x = 0 after 1/3 and leaves at x = 1 after 2/3. In the second case
    // the segment ends at x = -0.5, before the box. Only hits have their fractions compared.
    const Case cases[] = {
        {zvVector4f(-1.0f, 0.5f, 0.5f, 0.0f), zvVector4f(2.0f, 0.5f, 0.5f, 0.0f), true, 1.0f / 3.0f, 2.0f / 3.0f},
        {zvVector4f(-1.0f, 0.5f, 0.5f, 0.0f), zvVector4f(-0.5f, 0.5f, 0.5f, 0.0f), false, 0.0f, -1.0f},
        // Inside the x and z slabs, parallel to the +y face and beyond it: a miss.
        {zvVector4f(-1.0f, 1.5f, 0.5f, 0.0f), zvVector4f(2.0f, 1.5f, 0.5f, 0.0f), false, 1.0f / 3.0f, 2.0f / 3.0f},
        // Along the +z face: that plane does not clip, the x planes do.
        {zvVector4f(-1.0f, 0.5f, 1.0f, 0.0f), zvVector4f(2.0f, 0.5f, 1.0f, 0.0f), true, 1.0f / 3.0f, 2.0f / 3.0f}};
    for (const Case& c : cases)
    {
        float tIn = -7.0f, tOut = -7.0f;
        // Starting from the opposite of the expected answer makes the check fail if clipLine
        // leaves result unwritten.
        bool result = !c.hit;
        hull.clipLine(result, c.a, c.b, tIn, tOut, 0.0f);
        EXPECT_EQ(c.hit, result);
        // This overload writes the same tIn and tOut, so the fractions checked below are the ones
        // from this second call.
        EXPECT_EQ(c.hit, hull.clipLine(c.a, c.b, tIn, tOut));
        if (c.hit)
        {
            EXPECT_NEAR(c.tIn, tIn, 1e-6f);
            EXPECT_NEAR(c.tOut, tOut, 1e-6f);
        }
    }
}

TEST(zvgpConvexHullQueryTest, EdgesLengthCountsFaceDiagonalsOnlyWithoutIndices)
{
    zvgpConvexHull hull;
    const std::vector<zvVector4f> p = boxPoints(0.0f, 1.0f);
    Config config;
    // Without indices each square face counts as two triangles, and their shared diagonal of
    // length sqrt(2) is added once per face: 12 + 6 * 1.414 is about 20.49. After buildIndices the
    // diagonals drop out and the 12 unit edges remain.
    config.m_buildIndices = false;
    ASSERT_EQ(3, hull.buildFromPoints(p.data(), 8, config));
    EXPECT_NEAR(12.0f + 6.0f * std::sqrt(2.0f), hull.getEdgesLength().getReal(), 1e-4f);
    hull.buildIndices();
    EXPECT_NEAR(12.0f, hull.getEdgesLength().getReal(), 1e-4f);

    const zvVector4f square[4] = {zvVector4f(0, 0, 0, 0), zvVector4f(2, 0, 0, 0), zvVector4f(2, 2, 0, 0),
                                  zvVector4f(0, 2, 0, 0)};
    Config planar;
    // The next two builds expect dimensions 2 and 1. The square of side 2 has perimeter 8, and its
    // first two points alone give a segment of length 2, counted once.
    planar.m_acceptLowerDimension = true;
    ASSERT_EQ(2, hull.buildFromPoints(square, 4, planar));
    EXPECT_NEAR(8.0f, hull.getEdgesLength().getReal(), 1e-5f);
    ASSERT_EQ(1, hull.buildFromPoints(square, 2, planar));
    EXPECT_NEAR(2.0f, hull.getEdgesLength().getReal(), 1e-5f);
}

TEST(zvgpConvexHullQueryTest, CastRayOnTheCentredCube)
{
    zvgpConvexHull hull;
    buildBox(hull, -0.5f, 0.5f);
    struct Case
    {
        zvVector4f origin, direction;
        float fraction;
        bool hit;
        float expected;
    };
    // The fraction passed in is the limit of the cast, in multiples of the direction as given,
    // which is not of unit length. From x = -2 the face at x = -0.5 is reached at 1.5, where y and
    // z are 0.15 and within the face; a limit of 1 stops short of it. The third ray starts inside
    // the cube and must report no hit.
    const Case cases[] = {
        {zvVector4f(-2.0f, 0.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.1f, 0.1f, 0.0f), 10.0f, true, 1.5f},
        {zvVector4f(-2.0f, 0.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.1f, 0.1f, 0.0f), 1.0f, false, 0.0f},
        {zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.1f, 0.1f, 0.0f), 10.0f, false, 0.0f},
        // Along an axis: parallel to four faces it runs inside, so it still hits the face ahead.
        {zvVector4f(-2.0f, 0.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), 10.0f, true, 1.5f},
        // Parallel to a face it runs outside of: a miss.
        {zvVector4f(-2.0f, 2.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), 10.0f, false, 0.0f}};
    for (const Case& c : cases)
    {
        float fraction = c.fraction;
        int plane = -1;
        EXPECT_EQ(c.hit, hull.castRay(c.origin, c.direction, fraction, &plane));
        if (c.hit)
        {
            EXPECT_NEAR(c.expected, fraction, 1e-5f);
            ASSERT_GE(plane, 0);
            // The plane index must name the face the ray enters by, the one with normal -x.
            EXPECT_NEAR(-1.0f, lane(hull.getPlane(plane), 0), 1e-6f);
        }
        else
        {
            // A miss must leave the caller's limit as it was.
            EXPECT_EQ(c.fraction, fraction);
        }
    }
}

TEST(zvgpConvexHullQueryTest, MaximumDistanceBoxesAndVertices)
{
    zvgpConvexHull hull;
    buildBox(hull, -0.5f, 0.5f);
    int plane = -7;
    // At the centre all six faces are at -0.5, so the plane index could be any of them and is
    // checked only for the next point, where the +x face alone gives 2 - 0.5 = 1.5.
    EXPECT_FLOAT_EQ(-0.5f, hull.getMaximumDistance(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), &plane).getReal());
    EXPECT_FLOAT_EQ(1.5f, hull.getMaximumDistance(zvVector4f(2.0f, 0.0f, 0.0f, 0.0f), &plane).getReal());
    EXPECT_NEAR(1.0f, lane(hull.getPlane(plane), 0), 1e-6f);

    const zvAabb scaled = hull.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES, 2.0f, 0.0f);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_FLOAT_EQ(-1.0f, lane(scaled.m_min, k));
        EXPECT_FLOAT_EQ(1.0f, lane(scaled.m_max, k));
    }
    const zvAabb grown = hull.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES, 1.0f, 0.1f);
    // The expected growth on each side is 0.1 of the half diagonal: 0.1 * 0.5 * sqrt(3) is about
    // 0.087, which puts the faces at about 0.587.
    const float g = 0.05f * std::sqrt(3.0f);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_NEAR(-0.5f - g, lane(grown.m_min, k), 1e-6f);
        EXPECT_NEAR(0.5f + g, lane(grown.m_max, k), 1e-6f);
    }
    // The cache keeps the unscaled box.
    EXPECT_FLOAT_EQ(0.5f, lane(hull.getBoundingBox(zvgpConvexHull::INTERNAL_VERTICES).m_max, 0));
    EXPECT_FLOAT_EQ(0.5f, lane(hull.getBoundingBox(zvgpConvexHull::SOURCE_VERTICES).m_max, 0));

    EXPECT_TRUE(hull.hasVertex(zvVector4f(0.5f, -0.5f, 0.5f, 0.0f)));
    // The middle of an edge lies on the hull but is not one of its vertices.
    EXPECT_FALSE(hull.hasVertex(zvVector4f(0.5f, -0.5f, 0.0f, 0.0f)));

    // Ties keep the first vertex in list order; the farthest from the centre is a corner too.
    zvVector4f nearest, farthest;
    hull.getNearestVertex(zvgpConvexHull::SOURCE_VERTICES, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), nearest);
    EXPECT_EQ(lane(hull.getPosition(hull.getFirstVertex()), 0), lane(nearest, 0));
    EXPECT_EQ(lane(hull.getPosition(hull.getFirstVertex()), 2), lane(nearest, 2));
    // Seen from (1, 1, 1) the farthest corner is the opposite one, (-0.5, -0.5, -0.5), with no
    // tie.
    hull.getFarthestVertex(zvgpConvexHull::SOURCE_VERTICES, zvVector4f(1.0f, 1.0f, 1.0f, 0.0f), farthest);
    EXPECT_EQ(-0.5f, lane(farthest, 0));
    EXPECT_EQ(-0.5f, lane(farthest, 1));

    zvgpConvexHull empty;
    zvVector4f p(3.0f, 4.0f, 5.0f, 0.0f), out;
    // With no vertices the query point itself must come back.
    empty.getNearestVertex(zvgpConvexHull::SOURCE_VERTICES, p, out);
    EXPECT_EQ(5.0f, lane(out, 2));
}

TEST(zvgpConvexHullQueryTest, SphericityAndPrincipalPlanes)
{
    zvgpConvexHull cube;
    buildBox(cube, -0.5f, 0.5f, true);
    // Sphericity is the area of the sphere of equal volume over the hull's area; for a unit cube
    // that is about 4.836 / 6 = 0.806. The closely sampled sphere below must come near 1.
    EXPECT_NEAR(0.806f, cube.getSphericity().getReal(), 1e-3f);

    std::vector<zvVector4f> sphere;
    for (int i = 0; i < 40; i++)
        for (int j = 0; j < 80; j++)
        {
            // The half step keeps the rings off the poles, where all 80 points of a ring would
            // fall together.
            const float t = 3.14159265f * (i + 0.5f) / 40.0f, f = 6.2831853f * j / 80.0f;
            sphere.emplace_back(std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t), 0.0f);
        }
    zvgpConvexHull round;
    Config config;
    config.m_buildMassProperties = true;
    ASSERT_EQ(3, round.buildFromPoints(sphere.data(), int(sphere.size()), config));
    EXPECT_NEAR(1.0f, round.getSphericity().getReal(), 0.01f);

    // A 4 x 2 x 1 box: split across x, principal planes ordered x, y, z.
    std::vector<zvVector4f> box;
    for (int i = 0; i < 8; i++)
        box.emplace_back(i & 1 ? 2.0f : -2.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 0.5f : -0.5f, 0.0f);
    zvgpConvexHull slab;
    ASSERT_EQ(3, slab.buildFromPoints(box.data(), 8, config));
    // The sign of a normal is left open here and below, so absolute values are compared. The box
    // is centred on the origin, so the principal planes through its centre have w = 0.
    EXPECT_NEAR(1.0f, std::fabs(lane(slab.getSplittingPlane(), 0)), 1e-5f);
    zvVector4f planes[3];
    slab.getPrincipalPlanes(planes);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_NEAR(1.0f, std::fabs(lane(planes[k], k)), 1e-5f) << k;
        EXPECT_NEAR(0.0f, lane(planes[k], 3), 1e-5f);
    }

    zvSimdReal nearT, farT;
    // The sphere's w is its radius. From x = -3 the line meets the unit sphere at x = -1 and x =
    // 1, distances 2 and 4. The second sphere's centre is 2 away from the line with a radius of 1,
    // so there is no crossing.
    EXPECT_TRUE(zvgpConvexHull::intersectLineSphere(zvVector4f(0.0f, 0.0f, 0.0f, 1.0f),
                                                    zvVector4f(-3.0f, 0.0f, 0.0f, 0.0f),
                                                    zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), nearT, farT));
    EXPECT_FLOAT_EQ(2.0f, nearT.getReal());
    EXPECT_FLOAT_EQ(4.0f, farT.getReal());
    EXPECT_FALSE(zvgpConvexHull::intersectLineSphere(zvVector4f(0.0f, 2.0f, 0.0f, 1.0f),
                                                     zvVector4f(-3.0f, 0.0f, 0.0f, 0.0f),
                                                     zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), nearT, farT));
}

TEST(zvgpConvexHullPlanesTest, SolidsFromPlanes)
{
    std::vector<zvVector4f> planes = cubePlanes(0.5f);
    zvgpConvexHull hull;
    EXPECT_EQ(3, hull.buildFromPlanes(planes.data(), int(planes.size())));
    expectBox(hull, -0.5f, 0.5f);

    // Too few corners keeps the previous hull.
    EXPECT_EQ(-1, hull.buildFromPlanes(planes.data(), 3));
    expectBox(hull, -0.5f, 0.5f);

    std::vector<zvVector4f> repeated = planes;
    // A second copy of the +y face is parallel to the first and yields its corners again; the hull
    // must still have eight vertices.
    repeated.push_back(planes[3]);
    zvgpConvexHull again;
    EXPECT_EQ(3, again.buildFromPlanes(repeated.data(), int(repeated.size())));
    expectBox(again, -0.5f, 0.5f);

    // Spheres holding each face let every adjacent pair through.
    std::vector<zvVector4f> spheres;
    // Each centre is -w times the normal, the middle of the face, for example (0.5, 0, 0) for +x.
    // A face corner is 0.707 away, so a radius of 0.75 holds the whole face.
    for (const zvVector4f& p : planes)
        spheres.emplace_back(-lane(p, 0) * lane(p, 3), -lane(p, 1) * lane(p, 3), -lane(p, 2) * lane(p, 3), 0.75f);
    zvgpConvexHull bounded;
    EXPECT_EQ(3, bounded.buildFromBoundedPlanes(planes.data(), spheres.data(), int(planes.size())));
    expectBox(bounded, -0.5f, 0.5f);
    for (zvVector4f& s : spheres)
        s.setComponent<3>(0.1f);
    // At radius 0.1 no sphere reaches the edges, which are 0.5 from the face centres, so no pair
    // of planes passes and the build fails.
    EXPECT_EQ(-1, bounded.buildFromBoundedPlanes(planes.data(), spheres.data(), int(planes.size())));
    expectBox(bounded, -0.5f, 0.5f);
}

TEST(zvgpConvexHullPlanesTest, CornersOfNearlyCoincidentPlanesLieOnTheirPlanes)
{
    // Three facet planes of a seeded cloud's hull, less than a degree apart, inside a box: the
    // corner they share is badly conditioned, and a float solve misses them by 1.5e-5.
    std::vector<zvVector4f> planes = cubePlanes(2.0f);
    // Hexadecimal literals give the float components exactly; the case depends on these precise
    // values.
    planes.emplace_back(-0x1.0a7f86p-3f, -0x1.7c892ap-3f, -0x1.f2a724p-1f, -0x1.e164dap-1f);
    planes.emplace_back(-0x1.187b94p-3f, -0x1.6cceb6p-3f, -0x1.f2e87ap-1f, -0x1.e0a83ep-1f);
    planes.emplace_back(-0x1.09c666p-3f, -0x1.5e765cp-3f, -0x1.f40d8p-1f, -0x1.dece58p-1f);
    for (int bounded = 0; bounded < 2; bounded++)
    {
        // One sphere of radius 4 about the origin serves for every plane. The box corners are 2 *
        // sqrt(3), about 3.46, away, so the whole solid lies within it and the bounded build meets
        // the same corner as the plain one.
        std::vector<zvVector4f> spheres(planes.size(), zvVector4f(0.0f, 0.0f, 0.0f, 4.0f));
        zvgpConvexHull hull;
        ASSERT_EQ(3, bounded ? hull.buildFromBoundedPlanes(planes.data(), spheres.data(), int(planes.size()))
                             : hull.buildFromPlanes(planes.data(), int(planes.size())));
        for (const zvgpConvexHull::Vertex* v = hull.getFirstVertex(); v; v = hull.getNext(v))
            for (const zvVector4f& p : planes)
                EXPECT_LE(p.dot<3>(hull.getPosition(v)).getReal() + lane(p, 3), 1e-5f) << bounded;
    }
}

TEST(zvgpConvexHullPlanesTest, PolygonFromSidePlanes)
{
    std::vector<zvVector4f> planes = cubePlanes(0.5f);
    // Keeps the x and y faces and drops both z faces; the plane z = 0 passed to the build closes
    // the shape into a square with corners at (+-0.5, +-0.5, 0).
    planes.resize(4);
    zvgpConvexHull hull;
    EXPECT_EQ(2, hull.buildPlanarFromPlanes(planes.data(), 4, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(4, hull.getNumVertices());
    for (const zvgpConvexHull::Vertex* v = hull.getFirstVertex(); v; v = hull.getNext(v))
    {
        EXPECT_NEAR(0.5f, std::fabs(lane(hull.getPosition(v), 0)), 1e-6f);
        EXPECT_NEAR(0.5f, std::fabs(lane(hull.getPosition(v), 1)), 1e-6f);
        EXPECT_NEAR(0.0f, lane(hull.getPosition(v), 2), 1e-6f);
    }
    // The first two planes are the parallel x faces, which bound no polygon, so the build fails
    // and the square stays.
    EXPECT_EQ(-1, hull.buildPlanarFromPlanes(planes.data(), 2, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(4, hull.getNumVertices());
}
