/*
 * Tests closest points between segments, lines and planes, the contacts of two capsules, and
 * points stored four to a block. The geometry is placed so that parameters, distances and clamping
 * flags can be worked out by hand. Contact points are filled in before each capsule call, which
 * lets the tests see which of their fields the call wrote. Block operations are compared with the
 * plain vectors they were packed from.
 */
#include <Common/Base/Math/Collide/zvCollideCapsuleUtil.h>
#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

using namespace zvMathTest;

TEST(zvLineSegmentUtil, PointAndSegment)
{
    const zvVector4f a(0, 0, 0, 0), b(2, 0, 0, 0);
    zvVector4f out;
    // Here b is the end point. The return value says where the result was held: 8 at the start, 4
    // at the end, 0 in between.
    EXPECT_EQ(zvLineSegmentUtil::closestPointLineSeg(zvVector4f(-1, 1, 0, 0), a, b, out), 8);
    EXPECT_TRUE(near3(out, a, 0.0f));
    EXPECT_EQ(zvLineSegmentUtil::closestPointLineSeg(zvVector4f(3, 1, 0, 0), a, b, out), 4);
    EXPECT_TRUE(near3(out, b, 0.0f));
    EXPECT_EQ(zvLineSegmentUtil::closestPointLineSeg(zvVector4f(0.5f, 1, 0, 0), a, b, out), 0);
    EXPECT_TRUE(near3(out, 0.5f, 0, 0, 1e-6f));
}

TEST(zvLineSegmentUtil, SegmentPairs)
{
    zvLineSegmentUtil::ClosestLineSegLineSegResult r;
    // Crossing perpendicular segments.
    int f = zvLineSegmentUtil::closestLineSegLineSeg(zvVector4f(-1, 0, 0, 0), zvVector4f(2, 0, 0, 0), zvVector4f(0.5f, -1, 1, 0),
                                                     zvVector4f(0, 2, 0, 0), r);
    EXPECT_EQ(f, 0);
    // The second vector of each segment is a direction, not an end point: A reaches x = -1 + 0.75
    // * 2 = 0.5, and B reaches y = -1 + 0.5 * 2 = 0.
    EXPECT_NEAR(r.m_t.getReal(), 0.75f, 1e-6f);
    EXPECT_NEAR(r.m_u.getReal(), 0.5f, 1e-6f);
    EXPECT_NEAR(r.m_distanceSquared, 1.0f, 1e-6f);
    EXPECT_TRUE(near3(r.m_closestPointA, 0.5f, 0, 0, 1e-6f));
    EXPECT_TRUE(near3(r.m_closestAminusClosestB, 0, 0, -1, 1e-6f));

    // Exactly parallel: parameter 1 on A and the matching parameter on B.
    f = zvLineSegmentUtil::closestLineSegLineSeg(zvVector4f(0, 0, 0, 0), zvVector4f(2, 0, 0, 0), zvVector4f(-1, 1, 0, 0),
                                                 zvVector4f(4, 0, 0, 0), r);
    EXPECT_EQ(r.m_t.getReal(), 1.0f);
    // B has to reach x = 2 as well: -1 + 4 * 0.75 = 2.
    EXPECT_NEAR(r.m_u.getReal(), 0.75f, 1e-6f);
    EXPECT_EQ(f & 3, 1);

    // B clamped at its start, A recomputed.
    f = zvLineSegmentUtil::closestLineSegLineSeg(zvVector4f(0, 0, 0, 0), zvVector4f(4, 0, 0, 0), zvVector4f(1, 1, 0, 0),
                                                 zvVector4f(0, 2, 0, 0), r);
    // B's line comes nearest to A at u = -0.5, which is held at 0; A's parameter is then 1 / 4.
    EXPECT_EQ(f, 8);
    EXPECT_NEAR(r.m_t.getReal(), 0.25f, 1e-6f);
}

TEST(zvLineSegmentUtil, InfiniteLinesAndPlane)
{
    zvLineSegmentUtil::ClosestPointInfLineInfLineResult r;
    EXPECT_EQ(zvLineSegmentUtil::closestPointInfLineInfLine(zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(3, -5, 2, 0),
                                                            zvVector4f(0, 1, 0, 0), r),
              ZV_SUCCESS);
    // A's point is (3, 0, 0) and B's is (3, 0, 2), hence the squared distance 4.
    EXPECT_NEAR(r.m_fractionA, 3.0f, 1e-5f);
    EXPECT_NEAR(r.m_fractionB, 5.0f, 1e-5f);
    EXPECT_NEAR(r.m_distanceSquared, 4.0f, 1e-4f);
    EXPECT_EQ(zvLineSegmentUtil::closestPointInfLineInfLine(zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0),
                                                            zvVector4f(2, 0, 0, 0), r),
              ZV_FAILURE);
    // r still held 3 from the call above, so the 0 shows that a failing call writes its result
    // too.
    EXPECT_EQ(r.m_fractionA, 0.0f);

    zvLineSegmentUtil::IntersectionLinePlaneResult p;
    const zvVector4f plane(0, 0, 1, -2); // z = 2
    EXPECT_EQ(zvLineSegmentUtil::intersectLinePlane(zvVector4f(1, 1, 0, 0), zvVector4f(0, 0, 4, 0), plane, p), ZV_SUCCESS);
    EXPECT_NEAR(p.m_fraction.getReal(), 0.5f, 1e-6f);
    EXPECT_TRUE(near3(p.m_pointOnPlane, 1, 1, 2, 1e-6f));
    EXPECT_EQ(zvLineSegmentUtil::intersectLinePlane(zvVector4f(1, 1, 0, 0), zvVector4f(1, 0, 0, 0), plane, p), ZV_FAILURE);
    EXPECT_EQ(p.m_fraction.getReal(), 0.0f);
}

TEST(zvCollideCapsuleUtil, ParallelCapsulesTouchAtBothEnds)
{
    const zvVector4f a[2] = {zvVector4f(0, 0, 0, 0), zvVector4f(2, 0, 0, 0)};
    const zvVector4f b[2] = {zvVector4f(2, 1, 0, 0), zvVector4f(0, 1, 0, 0)}; // reversed: A is swapped to match
    zvCollideCapsuleUtil::ContactPoint pts[3];
    // The fourth component is preset to 0.1; a written contact holds the separation there
    // afterwards, here 1 - 0.5 - 0.5 = 0.
    for (auto& p : pts)
        p.m_separatingNormal.set(0, 0, 0, 0.1f);
    zvCollideCapsuleUtil::capsuleCapsuleContacts(a, 0.5f, b, 0.5f, pts);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_TRUE(near4(pts[i].m_separatingNormal, 0, -1, 0, 0, 1e-5f)) << i;
        EXPECT_NEAR(pts[i].m_position.getComponent<1>(), 0.5f, 1e-5f);
    }
    // Sorted by x, so the check does not depend on which end comes first.
    const zvReal x0 = pts[0].m_position.getComponent<0>(), x1 = pts[1].m_position.getComponent<0>();
    EXPECT_NEAR(std::min(x0, x1), 0.0f, 1e-5f);
    EXPECT_NEAR(std::max(x0, x1), 2.0f, 1e-5f);
    EXPECT_EQ(pts[2].m_separatingNormal.getComponent<3>(), 0.1f); // untouched
}

TEST(zvCollideCapsuleUtil, DistantAndCrossingCapsules)
{
    const zvVector4f a[2] = {zvVector4f(0, 0, 0, 0), zvVector4f(2, 0, 0, 0)};
    const zvVector4f far[2] = {zvVector4f(0, 3, 0, 0), zvVector4f(2, 3, 0, 0)};
    zvCollideCapsuleUtil::ContactPoint pts[3];
    for (auto& p : pts)
    {
        p.m_position.set(9, 9, 9, 9);
        p.m_separatingNormal.set(0, 0, 0, 0.1f);
    }
    zvCollideCapsuleUtil::capsuleCapsuleContacts(a, 0.5f, far, 0.5f, pts);
    // The gap of 3 - 0.5 - 0.5 = 2 is larger than the preset 0.1. Normal and separation of the
    // first contact are still written, its position is not.
    EXPECT_TRUE(near4(pts[0].m_separatingNormal, 0, -1, 0, 2.0f, 1e-5f));
    EXPECT_TRUE(near4(pts[0].m_position, 9, 9, 9, 9, 0.0f));
    EXPECT_EQ(pts[1].m_separatingNormal.getComponent<3>(), 0.1f);

    // Crossing axes that touch: the normal is perpendicular to A's axis.
    const zvVector4f c[2] = {zvVector4f(1, -1, 0, 0), zvVector4f(1, 1, 0, 0)};
    // Reset because the previous call left 2.0 here.
    pts[0].m_separatingNormal.set(0, 0, 0, 0.1f);
    const int flags = zvCollideCapsuleUtil::capsuleCapsuleContacts(a, 0.5f, c, 0.25f, pts);
    EXPECT_EQ(flags, 0);
    // The axes meet at (1, 0, 0), so their distance is 0 and the separation is -0.5 - 0.25. The
    // difference of the closest points is zero and gives no direction for the normal.
    EXPECT_NEAR(pts[0].m_separatingNormal.getComponent<3>(), -0.75f, 1e-6f);
    EXPECT_NEAR(pts[0].m_separatingNormal.dot<3>(zvVector4f(1, 0, 0, 0)).getReal(), 0.0f, 1e-6f);
    EXPECT_NEAR(pts[0].m_separatingNormal.lengthSquared<3>().getReal(), 1.0f, 1e-5f);
}

TEST(zvFourTransposedPoints, PackUnpackAndTransform)
{
    zvVector4f pts[5];
    for (int i = 0; i < 5; i++)
        pts[i].set(zvReal(i), zvReal(10 + i), zvReal(20 + i), 99.0f);
    zvArray<zvFourTransposedPoints> blocks;
    ASSERT_EQ(zvVector4Util::packTransposedVertices(pts, 5, blocks), ZV_SUCCESS);
    ASSERT_EQ(blocks.getSize(), 2);
    // The fifth point fills the rest of the second block, whose first vector holds four x values.
    EXPECT_TRUE(near4(blocks[1].m_vertices[0], 4, 4, 4, 4, 0.0f));

    // Room for two full blocks, since unpacking five points writes eight entries.
    zvVector4f out[8];
    zvVector4Util::unpackTransposedVertices(blocks.begin(), 5, out);
    for (int i = 0; i < 8; i++)
    {
        const int src = i < 5 ? i : 4;
        EXPECT_TRUE(near3(out[i], pts[src], 0.0f)) << i;
        // The fourth component returns the source index as integer bits, not the 99 put in; the
        // padding repeats index 4.
        EXPECT_EQ(bitsOf(out[i].getComponent<3>()), zvUint32(src)) << i;
    }

    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.6f);
    zvTransformf t;
    t.set(q, zvVector4f(1, 2, 3, 0));
    zvFourTransposedPoints local;
    local.setTransformedInversePos(t, blocks[0]);
    zvVector4f p[4];
    local.extract(p[0], p[1], p[2], p[3]);
    for (int i = 0; i < 4; i++)
    {
        zvVector4f e;
        e.setTransformedInversePos(t, pts[i]);
        EXPECT_TRUE(near3(p[i], e, 1e-5f)) << i;
    }
    blocks.clearAndDeallocate();

    zvTest::MessageCapture cap;
    zvIntVector iv;
    iv.set(1, 2, 1 << 24, 3);
    zvInt32 dst[4];
    iv.storeInt24(dst);
    // 1 << 24 needs 25 bits, so that one value is reported, and the one after it is still stored.
    EXPECT_EQ(cap.countId(0xF0781100), 1);
    EXPECT_EQ(dst[3], 3);
}
