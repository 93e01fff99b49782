/*
 * Checks single-precision quaternions: building them from axes, matrices and direction pairs,
 * multiplying and blending them, and reading back angle, axis, swing and twist. Since q and -q
 * describe the same rotation, several tests align the sign before comparing components, and others
 * check that the code copes with either sign. Expected values come from closed forms, rotation
 * matrices or a second route through simpler operations. Invalid inputs are checked through
 * captured messages.
 */
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

#include <bit>
#include <cmath>

using namespace zvMathTest;

namespace
{
    // Normalises the axis first, so that callers can pass any nonzero direction without triggering
    // the unit-axis message tested below.
    zvQuaternionf axisAngle(zvReal x, zvReal y, zvReal z, zvReal angle)
    {
        zvVector4f a(x, y, z, 0);
        a.normalize<3>();
        zvQuaternionf q;
        q.setAxisAngle(a, angle);
        return q;
    }
}

TEST(zvQuaternionf, AxisAngle)
{
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0, 1, 0), 3.14159265f);
    // The float nearest to pi lies slightly above it, so the cosine of half the angle is about
    // -4.37e-8 instead of zero. The tolerance of 1e-9 is tight enough to require that tiny value.
    EXPECT_TRUE(near4(q.m_vec, 0, 0, 1, -4.371139e-8f, 1e-9f));

    zvTest::MessageCapture cap;
    // The squared length is 1.0201, far enough from 1 to be reported. The call with 1.004 further
    // down must add no second message.
    q.setAxisAngle(zvVector4f(0, 0, 1.01f, 0), 1.0f);
    EXPECT_TRUE(cap.hasId(0x34BD3B6E));
    EXPECT_TRUE(cap.contains("Axis is not normalized in zvQuaternionf::setAxisAngle()"));
    q.setAxisAngle(zvVector4f(0, 0, 1.004f, 0), 1.0f); // squared length 1.008: accepted
    EXPECT_EQ(cap.countId(0x34BD3B6E), 1);

    zvQuaternionf a;
    a.setAxisAngleApproximate(zvVector4f(1, 0, 0, 0), zvSimdReal(1.0f));
    // The approximate version is held only to 2e-3, against 1e-9 for the exact one above.
    EXPECT_TRUE(near4(a.m_vec, std::sin(0.5f), 0, 0, std::cos(0.5f), 2e-3f));
}

TEST(zvQuaternionf, FromRotationBranches)
{
    zvRotationf r;
    r.setIdentity();
    zvQuaternionf q;
    q.setFromRotation(r);
    EXPECT_TRUE(near4(q.m_vec, 0, 0, 0, 1, 1e-7f));

    // Half turn about x: trace -1, the i = 0 branch.
    r.setColumns(zvVector4f(1, 0, 0, 0), zvVector4f(0, -1, 0, 0), zvVector4f(0, 0, -1, 0));
    q.setFromRotation(r);
    EXPECT_TRUE(near4(q.m_vec, 1, 0, 0, 0, 1e-7f));

    // Conversions both ways agree for a general rotation.
    const zvQuaternionf g = axisAngle(1, -2, 0.5f, 2.5f);
    r.setFromQuaternion(g);
    EXPECT_TRUE(r.isOk());
    q.setFromRotation(r);
    zvQuaternionf qc;
    // The conversion from a matrix may return either sign, so the one nearer to g is taken before
    // the components are compared.
    qc.setClosest(q, g);
    EXPECT_TRUE(near4(qc.m_vec, g.m_vec.getComponent<0>(), g.m_vec.getComponent<1>(), g.m_vec.getComponent<2>(),
                      g.m_vec.getComponent<3>(), 2e-6f));

    zvTest::MessageCapture cap;
    r.setFromQuaternion(zvQuaternionf(0, 0, 0, 1.01f));
    EXPECT_TRUE(cap.hasId(0x1FF88F0E));
    EXPECT_TRUE(cap.contains("zvQuaternionf not normalized/invalid!"));
    zvRotationf bad;
    bad.setIdentity();
    // One column of NaN makes the matrix an invalid rotation, which the conversion has to report.
    bad.m_col1.setAll(std::nanf(""));
    q.setFromRotation(bad);
    EXPECT_TRUE(cap.hasId(0x70DC41CC));
}

TEST(zvQuaternionf, ProductsMatchMatrices)
{
    const zvQuaternionf a = axisAngle(0, 1, 1, 0.8f), b = axisAngle(1, 0, 0.3f, -1.9f);
    zvQuaternionf ab, aib, abi, ainv;
    ab.setMul(a, b);
    zvRotationf ra, rb, rab, ref;
    ra.setFromQuaternion(a);
    rb.setFromQuaternion(b);
    rab.setFromQuaternion(ab);
    ref.setMul(ra, rb);
    EXPECT_TRUE(rab.isApproximatelyEqual(ref, 2e-6f));

    ainv.setInverse(a);
    zvQuaternionf t;
    // The combined forms must match the long way round: setInverseMul(a, b) is inverse(a) * b, and
    // setMulInverse(a, b) is a * inverse(b).
    t.setMul(ainv, b);
    aib.setInverseMul(a, b);
    EXPECT_TRUE(aib.m_vec.allEqual<4>(t.m_vec, zvSimdReal(1e-6f)));
    zvQuaternionf binv;
    binv.setInverse(b);
    t.setMul(a, binv);
    abi.setMulInverse(a, b);
    EXPECT_TRUE(abi.m_vec.allEqual<4>(t.m_vec, zvSimdReal(1e-6f)));

    const zvVector4f p(0.3f, -1.0f, 2.0f, 0);
    zvVector4f viaQ, viaM, back;
    viaQ.setRotatedDirQuaternion(a, p);
    viaM.setRotatedDir(ra, p);
    EXPECT_TRUE(near3(viaQ, viaM, 2e-6f));
    back.setRotatedInverseDirQuaternion(a, viaQ);
    EXPECT_TRUE(near3(back, p, 2e-6f));
}

TEST(zvQuaternionf, Slerp)
{
    const zvQuaternionf q = axisAngle(1, 2, 3, 1.2f);
    zvQuaternionf nq, r;
    nq.setNeg(q);
    // Both ends are the same rotation with opposite signs. Unless one is negated first, the
    // halfway blend would cancel out to zero.
    r.setSlerp(q, nq, zvSimdReal(0.5f));
    EXPECT_TRUE(r.m_vec.allEqual<4>(q.m_vec, zvSimdReal(1e-6f)));

    const zvQuaternionf b = axisAngle(1, 2, 3, 2.2f);
    r.setSlerp(q, b, zvSimdReal(0.0f));
    EXPECT_TRUE(r.m_vec.allEqual<4>(q.m_vec, zvSimdReal(1e-6f)));
    r.setSlerp(q, b, zvSimdReal(0.5f));
    // Both ends turn about the same axis, so the blend only interpolates the angle: halfway from
    // 1.2 to 2.2 is 1.7.
    const zvQuaternionf mid = axisAngle(1, 2, 3, 1.7f);
    EXPECT_TRUE(r.m_vec.allEqual<4>(mid.m_vec, zvSimdReal(2e-6f)));
    r.setSlerp(q, b, zvSimdReal(1.0f));
    EXPECT_TRUE(r.m_vec.allEqual<4>(b.m_vec, zvSimdReal(2e-6f)));

    // cos exactly at the linear-blend limit: the weights are 1 - t and t.
    const zvReal c = std::bit_cast<zvReal>(0x3F7FBE77u);
    const zvQuaternionf e(0, 0, 0, 1), f(std::sqrt(1 - c * c), 0, 0, c);
    r.setSlerp(e, f, zvSimdReal(0.25f));
    zvVector4f lin;
    lin.setInterpolate(e.m_vec, f.m_vec, zvSimdReal(0.25f));
    lin.normalize<4>();
    EXPECT_TRUE(r.m_vec.allExactlyEqual<4>(lin));
}

TEST(zvQuaternionf, AnglesAxesAndSwing)
{
    // w = -1 is also the identity, so its angle is 0 and not a full turn. With w = 0 the rotation
    // is a half turn.
    EXPECT_EQ(zvQuaternionf(0, 0, 0, -1).getAngle().getReal(), 0.0f);
    EXPECT_NEAR(zvQuaternionf(1, 0, 0, 0).getAngle().getReal(), 3.14159265f, 1e-6f);
    EXPECT_NEAR(zvQuaternion::getAngle(axisAngle(0, 1, 0, 0.75f)).getReal(), 0.75f, 1e-5f);

    zvVector4f axis;
    axisAngle(0, -1, 0, 0.5f).getAxis(axis);
    EXPECT_TRUE(near4(axis, 0, -1, 0, 0, 1e-6f));
    // A negative w flips the axis: this is the same rotation as (0, 0.6, 0, 0.8), so the axis is
    // +y although the stored y is negative.
    zvQuaternionf(0, -0.6f, 0, -0.8f).getAxis(axis);
    EXPECT_TRUE(near3(axis, 0, 1, 0, 1e-6f));
    {
        zvTest::MessageCapture cap;
        EXPECT_FALSE(zvQuaternionf::getIdentity().hasValidAxis());
        zvQuaternionf::getIdentity().getAxis(axis);
        EXPECT_TRUE(cap.contains("Cannot extract axis from a Quaternion representing"));
    }

    const zvVector4f a(0, 0, 1, 0);
    zvQuaternionf s = axisAngle(0, 0, 1, 1.0f);
    // A rotation purely about the given axis has no swing, so exactly the identity must remain.
    s.extractSwing(a);
    EXPECT_TRUE(near4(s.m_vec, 0, 0, 0, 1, 0.0f));
    // A half turn about x takes z to -z, and a half turn about any axis perpendicular to z does
    // the same. The choice is pinned to the vector computeUnitPerpendicular returns, with w
    // exactly 0.
    s = axisAngle(1, 0, 0, 3.14159265f);
    s.extractSwing(a);
    zvVector4f perp;
    zvVector4Util::computeUnitPerpendicular(a, perp);
    EXPECT_TRUE(near4(s.m_vec, perp.getComponent<0>(), perp.getComponent<1>(), perp.getComponent<2>(), 0, 0.0f));

    // q = swing * twist with the twist about the axis.
    zvQuaternionf q;
    // The right-hand factor acts first: twist by -0.7 about z, then swing by 0.6 about x. The
    // decomposition must return the twist with its sign.
    q.setMul(axisAngle(1, 0, 0, 0.6f), axisAngle(0, 0, 1, -0.7f));
    zvQuaternionf swing;
    zvSimdReal twist;
    q.decomposeSwingTwist(a, swing, twist);
    EXPECT_NEAR(twist.getReal(), -0.7f, 1e-5f);
    EXPECT_TRUE(swing.m_vec.allEqual<4>(axisAngle(1, 0, 0, 0.6f).m_vec, zvSimdReal(1e-5f)));
}

TEST(zvQuaternionf, Barycentric)
{
    const zvQuaternionf q0 = axisAngle(1, 0, 0, 0.3f), q1 = axisAngle(0, 1, 0, 1.0f), q2 = axisAngle(0, 0, 1, -2.0f);
    struct Row
    {
        zvVector4f w;
        const zvQuaternionf* expected;
    } rows[] = {{zvVector4f(1, 0, 0, 0), &q0}, {zvVector4f(0, 1, 0, 0), &q1}, {zvVector4f(0, 0, 1, 0), &q2}};
    for (const Row& row : rows)
    {
        zvQuaternionf r;
        r.setBarycentric(q0, q1, q2, row.w);
        // With all the weight on one corner the result is that corner's rotation, possibly
        // negated, so the sign is aligned first.
        r.setClosest(r, *row.expected);
        EXPECT_TRUE(r.m_vec.allEqual<4>(row.expected->m_vec, zvSimdReal(2e-6f)));
    }
}

TEST(zvQuaternionf, ShortestRotation)
{
    zvQuaternionf q;
    zvQuaternion::setShortestRotation(zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), q);
    EXPECT_TRUE(q.m_vec.allEqual<4>(axisAngle(0, 0, 1, 1.5707964f).m_vec, zvSimdReal(1e-6f)));
    zvQuaternion::setShortestRotation(zvVector4f(0, 1, 0, 0), zvVector4f(0, 1, 0, 0), q);
    EXPECT_TRUE(near4(q.m_vec, 0, 0, 0, 1, 0.0f));
    // Opposite directions leave the axis open, as any perpendicular one works. Only w = 0 and the
    // half-turn angle are checked.
    zvQuaternion::setShortestRotation(zvVector4f(0, 1, 0, 0), zvVector4f(0, -1, 0, 0), q);
    EXPECT_NEAR(q.m_vec.getComponent<3>(), 0.0f, 0.0f);
    EXPECT_NEAR(q.getAngle().getReal(), 3.14159265f, 1e-6f);

    // Nearly opposite directions take the scaled-cross-product branch.
    zvVector4f from(1, 0, 0, 0), to(-1, 0.03f, 0, 0);
    // The inputs must be unit length, so to is normalised at full accuracy. It ends up about 1.7
    // degrees short of opposite to from.
    to.normalize<3, ZV_ACCURACY_FULL>();
    zvQuaternion::setShortestRotation(from, to, q);
    zvVector4f moved;
    moved.setRotatedDirQuaternion(q, from);
    EXPECT_TRUE(near3(moved, to, 1e-5f));

    zvTest::MessageCapture cap;
    zvQuaternion::setShortestRotation(zvVector4f(2, 0, 0, 0), zvVector4f(0, 1, 0, 0), q);
    EXPECT_TRUE(cap.hasId(0xAD87BA22));
}
