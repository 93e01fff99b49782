/*
 * Compares the double-precision transforms and quaternions with their float twins, then checks
 * properties that need no twin, such as inverses giving the identity. The comparison runs from a
 * table of paired closures that apply the same operation to the same inputs in both precisions.
 * Later tests cover sign ambiguity of quaternions, opposite directions, zero rotations, empty
 * batches and aliased arguments, the last two through captured messages.
 */
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtild.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    ::testing::AssertionResult matches(const zvVector4d& d, const zvVector4f& f, int n, double tol)
    {
        // The tolerance is absolute near zero and relative for large values: with tol = 2e-5 and b
        // = 3 a difference of 8e-5 is allowed.
        for (int i = 0; i < n; i++)
        {
            const double a = d.getComponent(i), b = f.getComponent(i);
            // Written as a negated <= so that a NaN in either lane fails; a plain > would be false
            // for NaN and let it pass.
            if (!(std::fabs(a - b) <= tol * (1.0 + std::fabs(b))))
                return ::testing::AssertionFailure() << "lane " << i << ": " << a << " vs " << b;
        }
        return ::testing::AssertionSuccess();
    }

    zvQuaterniond quatD(double a1, double a2, double a3)
    {
        zvQuaterniond q;
        q.setFromEulerAngles(a1, a2, a3);
        return q;
    }
    // Takes doubles like its twin so that both are called with the same literals; the narrowing
    // happens here.
    zvQuaternionf quatF(double a1, double a2, double a3)
    {
        zvQuaternionf q;
        q.setFromEulerAngles(zvReal(a1), zvReal(a2), zvReal(a3));
        return q;
    }

    /// One operation computed on both twins: a quaternion or vector result (n lanes compared).
    struct Case
    {
        const char* name;
        // Lanes past this count are ignored. Quaternions use 4, positions 3 because their w
        // carries no result, and scalars are packed into lane 0 and use 1.
        int lanes;
        // The closures capture the test's locals by reference, so they may only be called while
        // those locals are alive.
        std::function<zvVector4d()> dbl;
        std::function<zvVector4f()> flt;
    };
} // namespace

TEST(zvTransformd, OperationsMatchSinglePrecision)
{
    const zvQuaterniond qa = quatD(0.4, -0.9, 1.3), qb = quatD(-1.1, 0.35, 2.4), qc = quatD(2.0, 0.1, -0.6);
    const zvQuaternionf fa = quatF(0.4, -0.9, 1.3), fb = quatF(-1.1, 0.35, 2.4), fc = quatF(2.0, 0.1, -0.6);
    const zvVector4d ta(1, -2, 3), tb(-0.5, 4, 0.25), p(0.3, -1.7, 2.2);
    const zvVector4f sa(1, -2, 3), sb(-0.5f, 4, 0.25f), pf(0.3f, -1.7f, 2.2f);
    zvTransformd da, db;
    da.set(qa, ta);
    db.set(qb, tb);
    zvTransformf ea, eb;
    ea.set(fa, sa);
    eb.set(fb, sb);
    const zvQTransformd qta(qa, ta), qtb(qb, tb);
    const zvQTransformf qfa(fa, sa), qfb(fb, sb);
    zvQsTransformd qsd;
    // The scale differs on each axis, so applying it on the wrong side of the rotation would
    // change the result.
    qsd.set(ta, qa, zvVector4d(2, 0.5, 3, 1));
    zvQsTransformf qsf;
    qsf.set(sa, fa, zvVector4f(2, 0.5f, 3, 1));
    // Already unit length, since 0.36 + 0.64 = 1, so it can be passed as an axis without
    // normalizing.
    const zvVector4d axis(0, 0.6, 0.8);
    const zvVector4f axisf(0, 0.6f, 0.8f);

    // Transforms are mostly compared by where they send one point, which depends on both rotation
    // and translation. Quaternion results are compared lane by lane with no allowance for sign, so
    // both twins must also choose the same one of q and -q.
    const Case cases[] = {
        {"setInverseMul", 4, [&] { zvQuaterniond q; q.setInverseMul(qa, qb); return q.m_vec; },
         [&] { zvQuaternionf q; q.setInverseMul(fa, fb); return q.m_vec; }},
        {"setMulInverse", 4, [&] { zvQuaterniond q; q.setMulInverse(qa, qb); return q.m_vec; },
         [&] { zvQuaternionf q; q.setMulInverse(fa, fb); return q.m_vec; }},
        {"setSlerp", 4, [&] { zvQuaterniond q; q.setSlerp(qa, qb, zvSimdDouble64(0.3)); return q.m_vec; },
         [&] { zvQuaternionf q; q.setSlerp(fa, fb, zvSimdReal(0.3f)); return q.m_vec; }},
        {"setBarycentric", 4, [&] { zvQuaterniond q; q.setBarycentric(qa, qb, qc, zvVector4d(0.2, 0.5, 0.3)); return q.m_vec; },
         [&] { zvQuaternionf q; q.setBarycentric(fa, fb, fc, zvVector4f(0.2f, 0.5f, 0.3f)); return q.m_vec; }},
        {"extractSwing", 4, [&] { zvQuaterniond q = qa; q.extractSwing(axis); return q.m_vec; },
         [&] { zvQuaternionf q = fa; q.extractSwing(axisf); return q.m_vec; }},
        {"twist", 1, [&] { zvQuaterniond s; zvSimdDouble64 a; qb.decomposeSwingTwist(axis, s, a); return zvVector4d(a.getReal(), 0, 0); },
         [&] { zvQuaternionf s; zvSimdReal a; fb.decomposeSwingTwist(axisf, s, a); return zvVector4f(a.getReal(), 0, 0); }},
        {"getAngle", 1, [&] { return zvVector4d(qa.getAngle().getReal(), 0, 0); },
         [&] { return zvVector4f(fa.getAngle().getReal(), 0, 0); }},
        {"setAxisAngleApproximate", 4, [&] { zvQuaterniond q; q.setAxisAngleApproximate(axis, zvSimdDouble64(1.9)); return q.m_vec; },
         [&] { zvQuaternionf q; q.setAxisAngleApproximate(axisf, zvSimdReal(1.9f)); return q.m_vec; }},
        {"rotatedInverseDirQuaternion", 3, [&] { zvVector4d r; r.setRotatedInverseDirQuaternion(qa, p); return r; },
         [&] { zvVector4f r; r.setRotatedInverseDirQuaternion(fa, pf); return r; }},
        {"transformMulInverseMul", 3, [&] { zvTransformd t; t.setMulInverseMul(da, db); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvTransformf t; t.setMulInverseMul(ea, eb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"transformMulMulInverse", 3, [&] { zvTransformd t; t.setMulMulInverse(da, db); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvTransformf t; t.setMulMulInverse(ea, eb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"transformMulEq", 3, [&] { zvTransformd t = da; t.setMulEq(db); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvTransformf t = ea; t.setMulEq(eb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"transformedInversePos", 3, [&] { zvVector4d r; r.setTransformedInversePos(da, p); return r; },
         [&] { zvVector4f r; r.setTransformedInversePos(ea, pf); return r; }},
        {"qtMulInverseMul", 3, [&] { zvQTransformd t; t.setMulInverseMul(qta, qtb); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvQTransformf t; t.setMulInverseMul(qfa, qfb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"qtMulMulInverse", 3, [&] { zvQTransformd t; t.setMulMulInverse(qta, qtb); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvQTransformf t; t.setMulMulInverse(qfa, qfb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"qtMixedMul", 3, [&] { zvQTransformd t; t.setMul(da, qtb); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvQTransformf t; t.setMul(ea, qfb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"qtMixedMulInverseMul", 3, [&] { zvQTransformd t; t.setMulInverseMul(qta, db); zvVector4d r; r.setTransformedPos(t, p); return r; },
         [&] { zvQTransformf t; t.setMulInverseMul(qfa, eb); zvVector4f r; r.setTransformedPos(t, pf); return r; }},
        {"qtInterpolate", 4, [&] { zvQTransformd t; t.setInterpolate(qta, qtb, zvSimdDouble64(0.4)); return t.m_rotation.m_vec; },
         [&] { zvQTransformf t; t.setInterpolate(qfa, qfb, zvSimdReal(0.4f)); return t.m_rotation.m_vec; }},
        {"qtInversePos", 3, [&] { zvVector4d r; r.setTransformedInversePos(qta, p); return r; },
         [&] { zvVector4f r; r.setTransformedInversePos(qfa, pf); return r; }},
        {"qsPos", 3, [&] { zvVector4d r; r.setTransformedPosQs(qsd, p); return r; },
         [&] { zvVector4f r; r.setTransformedPosQs(qsf, pf); return r; }},
        {"qsInversePos", 3, [&] { zvVector4d r; r.setTransformedInversePosQs(qsd, p); return r; },
         [&] { zvVector4f r; r.setTransformedInversePosQs(qsf, pf); return r; }},
        {"qsFromTransformNoScale", 4, [&] { zvQsTransformd t; t.setFromTransformNoScale(da); return t.m_rotation.m_vec; },
         [&] { zvQsTransformf t; t.setFromTransformNoScale(ea); return t.m_rotation.m_vec; }},
    };
    for (const Case& c : cases)
    {
        // The closures run inside the loop, and the case name in the message tells which operation
        // drifted apart.
        EXPECT_TRUE(matches(c.dbl(), c.flt(), c.lanes, 2e-5)) << c.name;
    }

    alignas(32) double md[16];
    alignas(16) float mf[16];
    qsd.get4x4ColumnMajor(md);
    qsf.get4x4ColumnMajor(mf);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(md[i], mf[i], 2e-5 * (1 + std::fabs(mf[i]))) << i;
}

TEST(zvTransformd, InversesChecksAndMatrices)
{
    zvTransformd a, b, r;
    a.set(quatD(0.3, 1.1, -0.4), zvVector4d(1, 2, 3));
    // With the same transform on both sides, inverse(a) * a has to give the identity; the product
    // with setInverse below checks the opposite order.
    r.setMulInverseMul(a, a);
    zvTransformd id;
    id.setIdentity();
    EXPECT_TRUE(r.isApproximatelyEqual(id, 1e-12));
    // The tolerance may be a plain double or a SIMD scalar; these are separate overloads, so both
    // are called.
    EXPECT_TRUE(r.isApproximatelyEqual(id, zvSimdDouble64(1e-12)));
    b.setInverse(a);
    r.setMul(a, b);
    EXPECT_TRUE(r.isApproximatelyEqual(id, 1e-12));
    EXPECT_TRUE(a.isOk());
    r = a;
    r.m_translation.setComponent(1, std::nan(""));
    EXPECT_FALSE(r.isOk());
    // Even a wide tolerance of 1.0 must not hide a NaN.
    EXPECT_FALSE(r.isApproximatelyEqual(a, zvSimdDouble64(1.0)));

    alignas(32) double m[16];
    a.get4x4ColumnMajor(m);
    EXPECT_EQ(m[3], 0.0);
    EXPECT_EQ(m[15], 1.0);
    // Overwrites the bottom row with values that do not belong in an affine matrix. Loading must
    // ignore them and set the w lanes to 0 and 1 itself, as the exact comparisons below require.
    m[3] = 7.0;
    m[15] = 9.0;
    r.set4x4ColumnMajor(m);
    EXPECT_TRUE(r.isApproximatelyEqual(a, 0.0));
    EXPECT_EQ(r.m_rotation.m_col0.getComponent<3>(), 0.0);
    EXPECT_EQ(r.m_translation.getComponent<3>(), 1.0);

    zvQsTransformd qs;
    // The scale of 2 must be dropped by the conversion. If it leaked in, the image of (1, 0, 0)
    // would differ from the one given by rotation and translation alone.
    qs.set(zvVector4d(4, 5, 6), quatD(0.2, 0.3, 0.4), zvVector4d(2, 2, 2, 1));
    r.setFromQsTransformNoScale(qs);
    zvVector4d pr, pq;
    pr.setTransformedPos(r, zvVector4d(1, 0, 0));
    zvQTransformd qt(qs.m_rotation, qs.m_translation);
    pq.setTransformedPos(qt, zvVector4d(1, 0, 0));
    EXPECT_TRUE(pr.allEqual<3>(pq, zvSimdDouble64(1e-12)));

    zvTest::MessageCapture cap;
    // The destination is also an operand in both calls. Only the reports are checked, because the
    // values in r are not relied on afterwards.
    r.setMul(r, a);
    EXPECT_TRUE(cap.hasId(0x4763DA71));
    r.setMulInverseMul(r, a);
    EXPECT_TRUE(cap.contains("&bTa != this"));
}

TEST(zvTransformd, QuaternionEdgeCases)
{
    const zvQuaterniond q = quatD(0.5, -0.2, 0.9);
    zvQuaterniond nq, r;
    // q and -q describe one rotation. A blend that ignored this would reach 0.5 * q - 0.5 * q = 0
    // at the midpoint, so the slerp has to match signs first and return q.
    nq.setNeg(q);
    r.setSlerp(q, nq, zvSimdDouble64(0.5));
    EXPECT_TRUE(r.m_vec.allEqual<4>(q.m_vec, zvSimdDouble64(1e-6)));

    // w = -1 is the identity as well and must give 0 rather than a full turn; w = 0 is a half turn
    // and gives pi.
    EXPECT_EQ(zvQuaterniond(0, 0, 0, -1).getAngle().getReal(), 0.0);
    EXPECT_NEAR(zvQuaterniond(1, 0, 0, 0).getAngle().getReal(), 3.141592653589793, 1e-15);

    // Barycentric corners return the corner up to sign; (0, 0, 1) ties its pair sums.
    const zvQuaterniond q1 = quatD(1.0, 0.0, 0.2), q2 = quatD(-0.4, 1.2, 0.0);
    for (int corner = 0; corner < 3; corner++)
    {
        // The comparisons convert to 1.0 or 0.0, so corner 1 gives the weights (0, 1, 0).
        zvVector4d w(corner == 0, corner == 1, corner == 2);
        r.setBarycentric(q, q1, q2, w);
        const zvQuaterniond& e = corner == 0 ? q : (corner == 1 ? q1 : q2);
        zvQuaterniond c;
        // Removes the sign ambiguity before the lanes are compared.
        c.setClosest(r, e);
        EXPECT_TRUE(c.m_vec.allEqual<4>(e.m_vec, zvSimdDouble64(1e-6))) << corner;
    }

    // Swing: an axis the rotation leaves alone gives the identity; a half turn about a
    // perpendicular axis gives (unit perpendicular of the axis, 0).
    const zvVector4d z(0, 0, 1);
    zvQuaterniond s;
    s.setAxisAngle(z, 0.8);
    s.extractSwing(z);
    EXPECT_TRUE(s.m_vec.allExactlyEqual<4>(zvVector4d(0, 0, 0, 1)));
    s.set(1, 0, 0, 0);
    s.extractSwing(z);
    EXPECT_TRUE(s.m_vec.allEqual<4>(zvVector4d(-1, 0, 0, 0), zvSimdDouble64(1e-7)));

    zvQuaterniond swing;
    zvSimdDouble64 twist;
    // The whole rotation is about z, so the twist must be the full angle with its negative sign
    // kept.
    s.setAxisAngle(z, -0.8);
    s.decomposeSwingTwist(z, swing, twist);
    EXPECT_NEAR(twist.getReal(), -0.8, 1e-6);

    zvQTransformd t(q, zvVector4d(1, 2, 3)), ti;
    zvTest::MessageCapture cap;
    ti = t;
    // Inverts the object into itself to trigger the report; ti is not read afterwards.
    ti.setInverse(ti);
    EXPECT_TRUE(cap.hasId(0x2A561056));
    EXPECT_TRUE(cap.contains("Using unsafe references in math operation"));

    // The rotations are equal but stored with opposite signs, so the midpoint must keep q and only
    // average the translations: (1 + 3) / 2 = 2.
    zvQTransformd a(q, zvVector4d(1, 0, 0)), b(nq, zvVector4d(3, 0, 0)), m;
    m.setInterpolate(a, b, zvSimdDouble64(0.5));
    EXPECT_TRUE(m.isApproximatelyEqual(zvQTransformd(q, zvVector4d(2, 0, 0)), 1e-6));
    EXPECT_TRUE(a.isApproximatelyEqual(b, 2.5)); // sign-matched rotations, translations 2 apart
    EXPECT_FALSE(a.isApproximatelyEqual(b, 1.5));
}

TEST(zvTransformd, RenormalizeBatch)
{
    zvQsTransformd poses[5];
    double weights[5];
    for (int i = 0; i < 5; i++)
    {
        // Each pose is built as if already accumulated with weight w, from 0.5 to 4.5:
        // translation, scale including its w lane, and rotation are all multiplied by it. Pose 1
        // has w = 1.5 and translation (1.5, 3, 0), which must come back as (1, 2, 0).
        const double w = 0.5 + i;
        poses[i].set(zvVector4d(w, 2 * w, 0), quatD(0.1 * i, 0.2, 0.3), zvVector4d(w, w, w, w));
        poses[i].m_rotation.m_vec.mul(zvSimdDouble64(w));
        weights[i] = w;
    }
    // A zero quaternion has no direction to normalize. Translation and scale of this pose must
    // still be divided by the weight, while the rotation must stay exactly zero instead of turning
    // into NaN.
    poses[2].m_rotation.m_vec.setZero();
    zvQsTransformd::renormalizeBatch(poses, weights, 5);
    for (int i = 0; i < 5; i++)
    {
        EXPECT_TRUE(poses[i].m_translation.allEqual<3>(zvVector4d(1, 2, 0), zvSimdDouble64(1e-6))) << i;
        EXPECT_TRUE(poses[i].m_scale.allEqual<4>(zvVector4d(1, 1, 1, 1), zvSimdDouble64(1e-6))) << i;
        // Pose 2 is left out because its zero rotation is not a unit quaternion.
        if (i != 2)
        {
            EXPECT_TRUE(poses[i].isOk()) << i;
        }
    }
    EXPECT_TRUE(poses[2].m_rotation.m_vec.allExactlyEqual<4>(zvVector4d(0, 0, 0, 0)));

    // Works on the result of the first batch: the scale of pose 0 is 1 by now, and dividing by the
    // shared weight 2 gives 0.5.
    zvQsTransformd::renormalizeBatchUniform(poses, 2.0, 1);
    EXPECT_TRUE(poses[0].m_scale.allEqual<3>(zvVector4d(0.5, 0.5, 0.5), zvSimdDouble64(1e-6)));
    zvQsTransformd c = poses[0];
    // Comparing poses must treat q and -q as equal even with a tolerance of zero.
    c.m_rotation.setNeg(c.m_rotation);
    EXPECT_TRUE(c.isApproximatelyEqual(poses[0], 0.0));
}

TEST(zvTransformd, ShortestRotationAndBatchRotation)
{
    struct Dirs
    {
        double a[3], b[3];
    };
    const Dirs cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0.6, 0.8, 0}, {0, 0.6, -0.8}},
        {{1, 0, 0}, {-0.9995, 0.0316187, 0}}, // nearly opposite: below -0.999
    };
    for (const Dirs& c : cases)
    {
        zvVector4d a(c.a[0], c.a[1], c.a[2]), b(c.b[0], c.b[1], c.b[2]);
        // The third direction is rounded to a few digits, so it is brought back to unit length
        // before use; the float copy gets the same treatment.
        b.normalize<3>();
        zvVector4f af(zvReal(c.a[0]), zvReal(c.a[1]), zvReal(c.a[2])), bf(zvReal(c.b[0]), zvReal(c.b[1]), zvReal(c.b[2]));
        bf.normalize<3>();
        zvQuaterniond q;
        zvQuaternionf qf;
        zvQuaternion::setShortestRotation(a, b, q);
        zvQuaternion::setShortestRotation(af, bf, qf);
        EXPECT_TRUE(matches(q.m_vec, qf.m_vec, 4, 1e-4)) << c.b[0];
        zvVector4d moved;
        // Checks the meaning independently of the float twin: the rotation has to carry a onto b.
        moved.setRotatedDirQuaternion(q, a);
        EXPECT_TRUE(moved.allEqual<3>(b, zvSimdDouble64(1e-5))) << c.b[0];
    }
    zvQuaterniond q;
    // For exactly opposite directions any perpendicular axis would do, so the test fixes which one
    // is chosen: a half turn about x, with the sign as shown.
    zvQuaternion::setShortestRotation(zvVector4d(0, 0, 1), zvVector4d(0, 0, -1), q);
    EXPECT_TRUE(q.m_vec.allEqual<4>(zvVector4d(-1, 0, 0, 0), zvSimdDouble64(1e-7)));
    zvVector4d perp;
    // The input is not unit length but the result must be. (-1, 1, 0) is perpendicular to (1, 1,
    // 1), since -1 + 1 = 0, and dividing by its length gives the square roots of 0.5.
    zvVector4Util::computeUnitPerpendicular(zvVector4d(1, 1, 1), perp);
    EXPECT_TRUE(perp.allEqual<4>(zvVector4d(-std::sqrt(0.5), std::sqrt(0.5), 0, 0), zvSimdDouble64(1e-7)));

    zvRotationd r;
    r.setFromQuaternion(quatD(0.3, -0.2, 1.0));
    const zvVector4d in[2] = {zvVector4d(1, 2, 3), zvVector4d(-4, 0.5, 2)};
    zvVector4d out[2], back[2];
    zvVector4Util::rotatePoints(r, in, 2, out);
    // Rotating back must restore the input points, which checks both batch functions against each
    // other.
    zvVector4Util::rotateInversePoints(r, out, 2, back);
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(back[i].allEqual<3>(in[i], zvSimdDouble64(1e-12))) << i;
    // Opened after the calls with two points, so the ids found here come from the calls with a
    // count of zero. Each function reports an empty batch under its own id.
    zvTest::MessageCapture cap;
    zvVector4Util::rotatePoints(r, in, 0, out);
    zvVector4Util::rotateInversePoints(r, in, 0, out);
    EXPECT_TRUE(cap.hasId(0xF0237AC0));
    EXPECT_TRUE(cap.hasId(0xF0237AC1));
}
