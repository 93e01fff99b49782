/*
 * Checks three ways of holding a pose: a rotation matrix with translation, a quaternion with
 * translation, and the latter with scale, together with splitting a 4x4 matrix into its parts.
 * Most checks reach one result by two routes, such as a combined product against an explicit
 * inverse followed by a multiply, and compare them within a small tolerance. A tolerance of zero
 * marks results that must match exactly. Deliberately bad calls come after a message capture has
 * been created, and what they report is then looked up by id or text.
 */
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

using namespace zvMathTest;

namespace
{
    // The axis may have any nonzero length, since it is normalised here; setAxisAngle expects a
    // unit axis.
    zvQuaternionf axisAngle(zvReal x, zvReal y, zvReal z, zvReal angle)
    {
        zvVector4f a(x, y, z, 0);
        a.normalize<3>();
        zvQuaternionf q;
        q.setAxisAngle(a, angle);
        return q;
    }

    zvTransformf makeTransform(const zvQuaternionf& q, const zvVector4f& t)
    {
        zvTransformf r;
        r.set(q, t);
        return r;
    }
}

TEST(zvTransformf, CompositionAndInverse)
{
    const zvTransformf a = makeTransform(axisAngle(1, 2, 3, 0.9f), zvVector4f(1, -2, 3, 0));
    const zvTransformf b = makeTransform(axisAngle(-1, 0, 2, 2.1f), zvVector4f(0.5f, 4, -1, 0));
    zvTransformf inv, id;
    inv.setInverse(a);
    id.setMul(a, inv);
    EXPECT_TRUE(id.isApproximatelyEqual(zvTransformf::getIdentity(), 1e-5f));
    // This forms inverse(a) * a, the opposite order to the product above, so the inverse is
    // checked from both sides.
    id.setMulInverseMul(a, a);
    EXPECT_TRUE(id.isApproximatelyEqual(zvTransformf::getIdentity(), zvSimdReal(1e-5f)));

    // a * b applies b first.
    const zvVector4f p(0.3f, 0.7f, -1.1f, 0);
    zvTransformf ab;
    ab.setMul(a, b);
    zvVector4f viaAb, viaB, viaA, back;
    viaAb.setTransformedPos(ab, p);
    viaB.setTransformedPos(b, p);
    viaA.setTransformedPos(a, viaB);
    EXPECT_TRUE(near3(viaAb, viaA, 1e-5f));
    back.setTransformedInversePos(a, viaA);
    EXPECT_TRUE(near3(back, viaB, 1e-5f));

    zvTransformf amb, ref;
    amb.setMulMulInverse(a, b);
    zvTransformf binv;
    binv.setInverse(b);
    ref.setMul(a, binv);
    EXPECT_TRUE(amb.isApproximatelyEqual(ref, 1e-5f));
    zvTransformf eq = a;
    // Zero tolerance: multiplying in place has to give exactly what setMul gave for the same
    // operands.
    eq.setMulEq(b);
    EXPECT_TRUE(eq.isApproximatelyEqual(ab, 0.0f));
    EXPECT_TRUE(ab.isOk());

    // Batch transform walks backwards so it may work in place and keeps w.
    zvVector4f pts[3] = {zvVector4f(1, 0, 0, 7), zvVector4f(0, 1, 0, 8), p};
    // The expected points must be worked out before the batch call, because that call writes its
    // results over pts.
    zvVector4f expected[3];
    for (int i = 0; i < 3; i++)
        expected[i].setTransformedPos(a, pts[i]);
    zvVector4Util::transformPoints(a, pts, 3, pts);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(near3(pts[i], expected[i], 0.0f));
    EXPECT_EQ(pts[1].getComponent<3>(), 8.0f);

    zvTest::MessageCapture cap;
    zvTransformf x = a;
    // The output is also the first operand here, which has to be reported. From this point on only
    // the messages are checked, so the value left in x does not matter.
    x.setMul(x, b);
    EXPECT_TRUE(cap.hasId(0x4763DA71));
    EXPECT_TRUE(cap.contains("tOut != &aTb"));
    x.setMulInverseMul(x, b);
    EXPECT_TRUE(cap.hasId(0xF0345456));
    // A count of zero is a reported error, not a silent no-op.
    zvVector4Util::transformPoints(a, pts, 0, pts);
    EXPECT_TRUE(cap.contains("At least one element required"));
}

TEST(zvTransformf, ColumnMajorArrays)
{
    // The translation comes in with w = 9, yet element 15 of the array must read 1. In
    // column-major order the translation fills elements 12 to 14, and element 3 is the bottom of
    // the first column.
    const zvTransformf a = makeTransform(axisAngle(0, 0, 1, 1.5707964f), zvVector4f(1, 2, 3, 9));
    alignas(16) zvFloat32 f[16];
    a.get4x4ColumnMajor(f);
    EXPECT_EQ(f[3], 0.0f);
    EXPECT_EQ(f[12], 1.0f);
    EXPECT_EQ(f[14], 3.0f);
    EXPECT_EQ(f[15], 1.0f);
    alignas(32) zvDouble64 d[16];
    a.get4x4ColumnMajor(d);
    // Junk in the bottom row must not survive the read: b still equals a exactly, its first column
    // has w = 0 and its translation has w = 1.
    d[3] = 5.0;
    zvTransformf b;
    b.set4x4ColumnMajor(d);
    EXPECT_TRUE(b.isApproximatelyEqual(a, 0.0f));
    EXPECT_EQ(b.m_rotation.m_col0.getComponent<3>(), 0.0f);
    EXPECT_EQ(b.m_translation.getComponent<3>(), 1.0f);
}

TEST(zvQTransformf, CompositionInverseAndBlend)
{
    const zvQTransformf a(axisAngle(1, 1, 0, 0.4f), zvVector4f(1, 2, 3, 0));
    const zvQTransformf b(axisAngle(0, 1, 1, -1.3f), zvVector4f(-3, 0, 1, 0));
    zvQTransformf inv, id;
    inv.setInverse(a);
    id.setMul(a, inv);
    zvQTransformf identity;
    identity.setIdentity();
    EXPECT_TRUE(id.isApproximatelyEqual(identity, 1e-5f));
    id.setMulInverseMul(a, a);
    EXPECT_TRUE(id.isApproximatelyEqual(identity, 1e-5f));

    // The mixed forms agree with the quaternion forms.
    zvTransformf ta;
    // ta is the same pose as a with its rotation as a matrix, so products that start from ta must
    // agree with those that start from a.
    ta.set(a.m_rotation, a.m_translation);
    zvQTransformf q1, q2;
    q1.setMul(a, b);
    q2.setMul(ta, b);
    EXPECT_TRUE(q1.isApproximatelyEqual(q2, 1e-5f));
    q1.setMulInverseMul(a, b);
    q2.setMulInverseMul(ta, b);
    EXPECT_TRUE(q1.isApproximatelyEqual(q2, 1e-5f));
    q1.setMulMulInverse(a, b);
    zvQTransformf binv;
    binv.setInverse(b);
    q2.setMul(a, binv);
    EXPECT_TRUE(q1.isApproximatelyEqual(q2, 1e-5f));

    zvQTransformf r;
    r.setInterpolate(a, b, zvSimdReal(0.0f));
    EXPECT_TRUE(r.isApproximatelyEqual(a, 1e-6f));
    zvQTransformf na = a;
    // A negated quaternion is the same rotation. Halfway between q and -q a plain blend would
    // cancel to zero, so the interpolation has to align the signs first, and the result keeps the
    // sign of a.
    na.m_rotation.setNeg(a.m_rotation);
    r.setInterpolate(a, na, zvSimdReal(0.5f));
    EXPECT_TRUE(r.m_rotation.m_vec.allEqual<4>(a.m_rotation.m_vec, zvSimdReal(1e-6f)));
    EXPECT_TRUE(r.isOk());

    zvTest::MessageCapture cap;
    zvQTransformf self = a;
    self.setInverse(self);
    EXPECT_TRUE(cap.hasId(0x2A561056));
    EXPECT_TRUE(cap.contains("Using unsafe references in math operation"));
}

TEST(zvQsTransformf, PointsAndDecomposition)
{
    zvQsTransformf qs;
    qs.set(zvVector4f(1, 2, 3, 0), axisAngle(0, 0, 1, 1.5707964f), zvVector4f(2, 3, 4, 1));
    zvVector4f p, back;
    // Scale applies first, then rotation, then translation: (1, 1, 1) becomes (2, 3, 4), the
    // quarter turn about z makes it (-3, 2, 4), and adding (1, 2, 3) gives (-2, 4, 7).
    p.setTransformedPosQs(qs, zvVector4f(1, 1, 1, 0));
    EXPECT_TRUE(near3(p, 1 - 3, 2 + 2, 3 + 4, 1e-5f));
    back.setTransformedInversePosQs(qs, p);
    EXPECT_TRUE(near3(back, 1, 1, 1, 1e-5f));

    alignas(16) zvFloat32 m[16];
    qs.get4x4ColumnMajor(m);
    zvQsTransformf d;
    EXPECT_TRUE(d.setFromMatrix4(m));
    EXPECT_TRUE(d.isApproximatelyEqual(qs, 1e-4f));

    // Each row gives the matrix columns and the expected findings. The third row mirrors x, which
    // shows up as a flip with a scale of -1 on x. In the last row the second column leans towards
    // the first (their dot product is 0.5), so there is skew; its scale of zeros is a filler that
    // the loop does not compare.
    struct Row
    {
        zvVector4f c0, c1, c2, t;
        bool hasScale, hasSkew, flips;
        zvVector4f scale;
    } rows[] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}, false, false, false, {1, 1, 1, 1}},
        {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}, true, false, false, {2, 3, 4, 1}},
        {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, true, false, true, {-1, 1, 1, 1}},
        {{1, 0, 0, 0}, {0.5f, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, true, true, false, {0, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        zvMatrix4f mat;
        mat.setColumns(row.c0, row.c1, row.c2, row.t);
        zvMatrix4Util::Decomposition dec;
        zvMatrix4Util::decompose(mat, dec);
        EXPECT_EQ(dec.m_hasScale, row.hasScale);
        EXPECT_EQ(dec.m_hasSkew, row.hasSkew);
        EXPECT_EQ(dec.m_flips, row.flips);
        EXPECT_TRUE(near4(dec.m_translation, row.t.getComponent<0>(), row.t.getComponent<1>(), row.t.getComponent<2>(), 1, 0.0f));
        if (!row.hasSkew)
        {
            EXPECT_TRUE(near4(dec.m_scale, row.scale.getComponent<0>(), row.scale.getComponent<1>(), row.scale.getComponent<2>(), 1, 1e-5f));
        }
        // Only the first row gets here. Its matrix has no rotation, so the identity quaternion is
        // expected.
        if (!row.hasScale)
        {
            EXPECT_TRUE(near4(dec.m_rotation.m_vec, 0, 0, 0, 1, 1e-6f));
        }
        zvQsTransformf pose;
        // A pose of translation, rotation and scale cannot hold skew, so the conversion must
        // return false for the skewed row and true for the others.
        EXPECT_EQ(pose.setFromMatrix4(mat), !row.hasSkew);
    }

    zvTest::MessageCapture cap;
    zvMatrix4f a4, b4;
    a4.setIdentity();
    b4.setIdentity();
    // The output is the first operand in this call and the second operand in the next; the two
    // cases report different ids.
    a4.setMul(a4, b4);
    b4.setMul(a4, b4);
    EXPECT_TRUE(cap.hasId(0x6D9D1D43));
    EXPECT_TRUE(cap.hasId(0x64A8DF81));
}

TEST(zvQsTransformf, BatchRenormalisation)
{
    zvQsTransformf poses[5];
    const zvReal weights[5] = {2, 4, 0.5f, 1, 8};
    for (int i = 0; i < 5; i++)
    {
        poses[i].set(zvVector4f(2, 4, 6, 0), axisAngle(1, zvReal(i), 0, 0.3f * zvReal(i + 1)), zvVector4f(2, 2, 2, 2));
        // Stretching the quaternion by the weight gives the batch call something to normalise;
        // without this the rotations would already have unit length.
        poses[i].m_rotation.m_vec.mul(zvSimdReal(weights[i]));
    }
    // A zero quaternion has no direction to normalise. It must come out as exact zeros rather than
    // as the result of a division by zero.
    poses[2].m_rotation.m_vec.setZero();
    zvQsTransformf::renormalizeBatch(poses, weights, 5);
    for (int i = 0; i < 5; i++)
    {
        // Translations are divided by the weight: pose 1 with weight 4 goes from (2, 4, 6) to
        // (0.5, 1, 1.5).
        EXPECT_TRUE(near3(poses[i].m_translation, 2 / weights[i], 4 / weights[i], 6 / weights[i], 1e-5f)) << i;
        if (i == 2)
        {
            EXPECT_TRUE(near4(poses[i].m_rotation.m_vec, 0, 0, 0, 0, 0.0f));
        }
        else
        {
            EXPECT_TRUE(poses[i].m_rotation.isNormalized(1e-5f)) << i;
        }
    }
    zvQsTransformf one[1];
    one[0].setIdentity();
    one[0].m_rotation.m_vec.setZero();
    // The uniform variant takes one weight for the whole batch. Weight 2 halves the identity's
    // scale to 0.5 in all four components, w included.
    zvQsTransformf::renormalizeBatchUniform(one, 2.0f, 1);
    EXPECT_TRUE(near4(one[0].m_rotation.m_vec, 0, 0, 0, 0, 0.0f));
    EXPECT_TRUE(near4(one[0].m_scale, 0.5f, 0.5f, 0.5f, 0.5f, 1e-6f));
}
