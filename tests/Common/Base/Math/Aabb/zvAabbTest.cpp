/*
 * Tests axis-aligned boxes and the code that builds, moves and compresses them. Boxes are made
 * from points, carried through rigid and scaled transforms, rounded to integers and back, and
 * prepared for a body that moves and turns during a step. For that last case a helper builds a
 * motion of known length and angle, so the sampled transforms can be predicted. Bad input is
 * checked through the messages it raises.
 */
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Math/Aabb/zvIntSpaceUtil.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Math/Types/zvUFloat8.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

#include <cmath>
#include <limits>

using namespace zvMathTest;

TEST(zvAabb, ValidityAndEmptiness)
{
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    // The fourth component plays no part: -5, 9 or NaN there change nothing. A NaN in the first
    // three makes a box neither valid nor empty, so one test cannot stand in for the other.
    struct Row
    {
        zvVector4f mn, mx;
        bool valid, empty;
    } rows[] = {
        {{1, 2, 3, 0}, {1, 2, 3, -5}, true, false},
        {{0, 0, 0, 9}, {1, -1, 1, 0}, false, true},
        {{nan, 0, 0, 0}, {1, 1, 1, 0}, false, false},
        {{0, 0, 0, 0}, {1, 1, nan, 0}, false, false},
        {{0, 0, 0, 1}, {1, 1, 1, nan}, true, false},
    };
    for (const Row& r : rows)
    {
        const zvAabb box(r.mn, r.mx);
        EXPECT_EQ(box.isValid(), r.valid);
        EXPECT_EQ(box.isEmpty(), r.empty);
    }
    zvAabb e;
    e.setEmpty();
    EXPECT_TRUE(e.isEmpty());
    EXPECT_FALSE(e.isValid());
    // The empty box has a huge positive minimum and the same magnitude negative as maximum, so the
    // first included point replaces both.
    EXPECT_EQ(bitsOf(e.m_min.getComponent<3>()), 0x7F7FFFEEu);
    EXPECT_EQ(bitsOf(e.m_max.getComponent<0>()), 0xFF7FFFEEu);
    e.includePoint(zvVector4f(1, 2, 3, 4));
    EXPECT_TRUE(near3(e.m_min, 1, 2, 3, 0.0f));
    EXPECT_TRUE(near3(e.m_max, 1, 2, 3, 0.0f));
}

TEST(zvAabb, OverlapsIsInclusiveAndChecksItsInput)
{
    const zvAabb a(zvVector4f(0, 0, 0, 0), zvVector4f(1, 1, 1, 0));
    EXPECT_TRUE(a.overlaps(zvAabb(zvVector4f(1, 1, 1, 0), zvVector4f(2, 2, 2, 0))));
    EXPECT_FALSE(a.overlaps(zvAabb(zvVector4f(1.01f, 0, 0, 0), zvVector4f(2, 2, 2, 0))));

    zvTest::MessageCapture cap;
    zvAabb empty;
    empty.setEmpty();
    // An empty box is not valid, yet it is accepted here without a message, while a NaN box is
    // reported. This is checked before the NaN calls, since cap keeps collecting.
    EXPECT_FALSE(a.overlaps(empty));
    EXPECT_TRUE(cap.lines().empty());
    const zvAabb bad(zvVector4f(std::nanf(""), 0, 0, 0), zvVector4f(1, 1, 1, 0));
    bad.overlaps(a);
    a.overlaps(bad);
    EXPECT_TRUE(cap.hasId(0x3F5578FC));
    EXPECT_TRUE(cap.hasId(0x76DD800A));
    EXPECT_TRUE(cap.contains("Invalid AABB in zvAabb::overlaps."));
}

TEST(zvAabbUtil, PointSets)
{
    zvAabb box;
    zvAabbUtil::calcAabbOfPoints(ZV_NULL, 0, box);
    EXPECT_EQ(bitsOf(box.m_min.getComponent<3>()), 0x7F7FFFEEu);
    EXPECT_EQ(bitsOf(box.m_max.getComponent<3>()), 0xFF7FFFEEu);

    const zvVector4f pts[3] = {zvVector4f(1, -2, 3, 7), zvVector4f(-1, 5, 0, 8), zvVector4f(0, 0, 9, 9)};
    zvAabbUtil::calcAabbOfPoints(pts, 3, box);
    // The fourth component comes out as 0, although the points carry 7, 8 and 9.
    EXPECT_TRUE(near4(box.m_min, -1, -2, 0, 0, 0.0f));
    EXPECT_TRUE(near4(box.m_max, 1, 5, 9, 0, 0.0f));
    const zvVector4f* ptrs[2] = {&pts[2], &pts[0]};
    zvAabbUtil::calcAabbOfPointPointers(ptrs, 2, box);
    EXPECT_TRUE(near4(box.m_min, 0, -2, 3, 0, 0.0f));

    const zvFloat32 tri[8] = {1, 2, 3, 99, -4, 5, -6, 99};
    // The stride is in bytes: 16 skips the 99 that pads each point, while 13 below is not a
    // multiple of 4 and is reported.
    zvAabbUtil::calcAabbOfFloat3Array(tri, 2, 16, box);
    EXPECT_TRUE(near4(box.m_min, -4, 2, -6, 0, 0.0f));
    zvTest::MessageCapture cap;
    zvAabbUtil::calcAabbOfFloat3Array(tri, 2, 13, box);
    EXPECT_TRUE(cap.hasId(0x64211C2F));
    EXPECT_TRUE(cap.contains("pointer must be aligned to native size of zvFloat32."));
}

TEST(zvAabbUtil, TransformedBoxes)
{
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0, 1, 0), 1.5707964f);
    zvTransformf t;
    t.set(q, zvVector4f(10, 0, 0, 0));
    const zvAabb box(zvVector4f(-1, -2, -3, 0), zvVector4f(1, 2, 3, 0));
    zvAabb out;
    zvAabbUtil::transformAabb(t, box, out);
    // A quarter turn about z swaps the x and y half extents, 1 and 2, and the shift by 10 gives x
    // from 8 to 12.
    EXPECT_TRUE(near3(out.m_min, 8, -1, -3, 1e-5f));
    EXPECT_TRUE(near3(out.m_max, 12, 1, 3, 1e-5f));
    zvAabbUtil::transformAabbExpanded(t, box, zvVector4f(1, 1, 1, 0), out);
    EXPECT_TRUE(near3(out.m_max, 13, 2, 4, 1e-5f));

    zvQsTransformf qs;
    qs.set(zvVector4f(0, 0, 0, 0), zvQuaternionf::getIdentity(), zvVector4f(-2, 1, 1, 1));
    zvAabbUtil::transformAabbByQsTransform(qs, box, out);
    // The negative x scale turns -1 and 1 into 2 and -2; minimum and maximum must still come out
    // in order.
    EXPECT_TRUE(near3(out.m_min, -2, -2, -3, 0.0f));
    EXPECT_TRUE(near3(out.m_max, 2, 2, 3, 0.0f));

    zvQuaternionf q45;
    q45.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.78539816f);
    t.set(q45, zvVector4f(0, 0, 0, 0));
    // Half extents come before the centre. At 45 degrees x reaches cos + sin = 1.4142.
    zvAabbUtil::transformAabbCenterHalfExtents(t, zvVector4f(1, 1, 1, 0), zvVector4f(0, 0, 0, 0), out);
    EXPECT_TRUE(near3(out.m_max, 1.4142135f, 1.4142135f, 1, 1e-5f));
}

TEST(zvIntSpaceUtil, RoundTripContainsTheBox)
{
    const zvIntSpaceUtil space(zvAabb(zvVector4f(-10, 0, 5, 0), zvVector4f(10, 100, 6, 0)));
    const zvAabb box(zvVector4f(-3.3f, 50.5f, 5.25f, 0), zvVector4f(2.1f, 60, 5.5f, 0));
    zvAabb16 q;
    space.convertAabb(box, q);
    zvAabb back;
    space.restoreAabb(q, back);
    // Rounding must go outwards, as a box that shrank could miss a real overlap.
    EXPECT_TRUE(back.m_min.lessEqual(box.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>());
    EXPECT_TRUE(box.m_max.lessEqual(back.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>());
    EXPECT_TRUE(near3(back.m_min, box.m_min, 2e-3f));
    EXPECT_TRUE(near3(back.m_max, box.m_max, 2e-3f));
}

TEST(zvUFloat8, TableAndEncoding)
{
    EXPECT_EQ(zvUFloat8::getTableEntry(0), 0);
    EXPECT_EQ(zvUFloat8::getTableEntry(1), 0x0A3D);
    EXPECT_EQ(zvUFloat8::getTableEntry(2), 0x123D);
    EXPECT_EQ(zvUFloat8::decode(128), 216.75f);
    EXPECT_EQ(zvUFloat8::decode(254), 935680.0f);
    EXPECT_EQ(zvUFloat8::getTableEntry(255), 0xDF42);
    EXPECT_EQ(zvUFloat8::decode(255), 999936.0f);
    for (int i = 0; i < 255; i++)
        ASSERT_LT(zvUFloat8::decode(i), zvUFloat8::decode(i + 1)) << i;

    // Between codes the value goes up: 216.75 is code 128 exactly and 216.8 needs 129. Negative
    // and NaN input give 0, and 2e6, above the largest decoded value, gives 255.
    struct Row
    {
        zvReal v;
        int code;
    } rows[] = {{0.0f, 0}, {-5.0f, 0}, {0.005f, 0}, {0.015f, 2}, {0.0199f, 2}, {0.02f, 3}, {216.75f, 128}, {216.8f, 129}, {2e6f, 255}, {std::nanf(""), 0}};
    for (const Row& r : rows)
        EXPECT_EQ(zvUFloat8::encode(r.v).m_value, r.code) << r.v;
    for (int i = 1; i < 256; i++)
        ASSERT_EQ(zvUFloat8::encode(zvUFloat8::decode(i)).m_value, i);
}

namespace
{
    zvMotionState makeMotion(zvReal angle, zvReal invDt)
    {
        zvMotionState ms;
        zvQuaternionf q0;
        q0.setIdentity();
        ms.initMotionState(zvVector4f(1, 2, 3, 0), q0);
        zvSweptTransformfUtil::setTimeInformation(2.0f, invDt, ms);
        zvQuaternionf q1;
        q1.setAxisAngle(zvVector4f(0, 1, 0, 0), angle);
        // With a zero invDt the step has no length: start and end are both 2.0 and the division is
        // avoided.
        const zvStepInfo step(2.0f, invDt == 0.0f ? 2.0f : 2.0f + 1.0f / invDt);
        zvSweptTransformfUtil::keyframeMotionState(step, zvVector4f(1, 2, 4, 0), q1, ms);
        return ms;
    }
}

TEST(zvAabbUtil, SweptAabbInput)
{
    struct Row
    {
        zvReal angle, invDt;
        int count;
        zvReal factor;
    } rows[] = {{0.0f, 60.0f, 1, 1.0f}, {0.5f, 60.0f, 1, 1.0f / (1.0f - 0.03125f)}, {1.0f, 60.0f, 3, 1.0824f}, {0.5f, 0.0f, 0, 0.0f}};
    for (const Row& r : rows)
    {
        const zvMotionState ms = makeMotion(r.angle, r.invDt);
        EXPECT_NEAR(ms.m_deltaAngle.getComponent<3>(), r.angle, 1e-5f);
        zvAabbUtil::SweptAabbInput in;
        zvAabbUtil::initSweptAabbInput(&ms, in);
        EXPECT_EQ(in.m_numTransforms, r.count) << r.angle;
        // in keeps a pointer to ms, which must therefore stay alive as long as that pointer is
        // used.
        EXPECT_EQ(in.m_motionState, &ms);
        EXPECT_TRUE(in.m_endTransform.isApproximatelyEqual(ms.m_transform, 0.0f));
        EXPECT_TRUE(near3(in.m_startTransform.m_translation, 1, 2, 3, 1e-6f));
        for (int i = 0; i < in.m_numTransforms; i++)
            EXPECT_NEAR(in.m_transforms[i].m_translation.getComponent<3>(), r.factor, 1e-6f) << r.angle;
    }
    const zvMotionState ms = makeMotion(1.0f, 60.0f);
    zvAabbUtil::SweptAabbInput in;
    zvAabbUtil::initSweptAabbInput(&ms, in);
    // Transforms at 1/n, 2/n, 3/n of the step, n = 3.546.
    const zvReal n = (0.3926991f + 1.0f) / 0.3926991f;
    // The motion covers one unit along z, from 3 to 4, so z - 3 is the fraction of the step: 1 /
    // 3.546 = 0.282 for the first.
    for (int k = 1; k <= 3; k++)
        EXPECT_NEAR(in.m_transforms[k - 1].m_translation.getComponent<2>(), 3.0f + zvReal(k) / n, 1e-4f);

    // The formula for n gives 2.3927 / 0.3927 = 6.09 at this angle, more than the array has room
    // for, so the count stops at 4.
    zvMotionState fast = makeMotion(2.0f, 60.0f);
    zvTest::MessageCapture cap;
    zvAabbUtil::initSweptAabbInput(&fast, in);
    EXPECT_EQ(in.m_numTransforms, 4);
    EXPECT_TRUE(cap.contains("The fixed-capacity Transforms array to small. Make it larger."));
}
