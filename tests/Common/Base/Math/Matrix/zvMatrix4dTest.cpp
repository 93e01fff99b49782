/*
 * Checks the double-precision 4x4 matrix: inversion against an epsilon, transposing, loads and
 * stores, decomposition, and conversion to and from transforms. A table of poses is turned into
 * matrices, and each matrix is decomposed in both double and float so that the two results can be
 * held against the table and against each other. One table row is reused by index to check the
 * conversion back to a pose. Some tests break a precondition on purpose and count the messages
 * recorded by a capture object.
 */
#include <Common/Base/Math/Matrix/zvMatrix4d.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(Matrix4d, InvertTransposeAndStores)
{
    alignas(32) const double rows[16] = {2, 0, 0, 1, 0, 3, 0, 2, 1, 0, 4, 3, 0, 0, 0, 1};
    zvMatrix4d m;
    m.assignRowMajor(rows);
    EXPECT_EQ(m.getElement(0, 3), 1.0);
    EXPECT_TRUE(m.isAffineTransformation());
    EXPECT_TRUE(m.isOk());

    zvMatrix4d inv, p, id;
    // The determinant is 2 * 3 * 4 = 24, far above 1e-12, so the inverse has to succeed. ASSERT
    // ends the test on failure because the product below would then mean nothing.
    ASSERT_EQ(inv.setInverse(m, 1e-12), ZV_SUCCESS);
    p.setMul(m, inv);
    id.setIdentity();
    EXPECT_TRUE(p.isApproximatelyEqual(id, 1e-14));

    alignas(32) double back[16];
    m.storeRowMajor(back);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back[i], rows[i]);
    zvMatrix4d t = m;
    t.transpose();
    EXPECT_EQ(t.getElement(3, 0), 1.0);
    t.transpose();
    EXPECT_TRUE(t.isApproximatelyEqual(m, 0.0));

    // Determinant 1e-8 against the caller's epsilon; out untouched on failure.
    zvMatrix4d small;
    small.setIdentity();
    small.setElement(0, 0, 1e-8);
    zvMatrix4d out = m;
    EXPECT_EQ(zvMatrix4Util::invert(small, out, 1e-6), ZV_FAILURE);
    EXPECT_TRUE(out.isApproximatelyEqual(m, 0.0));
    EXPECT_EQ(zvMatrix4Util::invertInPlace(small, 1e-9), ZV_SUCCESS);
    // 1 / 1e-8 is 1e8, so a tolerance of 1e-4 allows a relative error of only 1e-12.
    EXPECT_NEAR(small.getElement(0, 0), 1e8, 1e-4);

    // One nonzero value among the first three lanes of the last row is enough to lose affinity;
    // resetting the row restores it.
    m.setElement(3, 1, 0.5);
    EXPECT_FALSE(m.isAffineTransformation());
    m.resetFourthRow();
    EXPECT_TRUE(m.isAffineTransformation());
    EXPECT_EQ(m.getElement(3, 3), 1.0);
}

#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

#include <cmath>

namespace
{
    // One input pose with the flags its decomposition must report. Translation, axis, angle and
    // scale build the matrix and double as the expected output; for rows with hasSkew set, only
    // the translation and the flags are compared.
    struct DecomposeRow
    {
        const char* name;
        double translation[3];
        double axis[3];
        double angle;
        double scale[3];
        double skew01; ///< element (0, 1) added after the product
        bool hasScale, hasSkew, flips;
    };
    // SetFromMatrix4GivesThePose picks row 3 by index and repeats its values as literals, so
    // inserting or moving rows ahead of it breaks that test.
    const DecomposeRow kDecomposeRows[] = {
        {"translation", {5, -6, 7}, {0, 0, 1}, 0.0, {1, 1, 1}, 0.0, false, false, false},
        {"diag(2, 3, 4)", {0, 0, 0}, {0, 0, 1}, 0.0, {2, 3, 4}, 0.0, true, false, false},
        {"mirrored x", {1, 1, 1}, {0, 0, 1}, 0.0, {-1, 1, 1}, 0.0, true, false, true},
        {"rotation, scale, translation", {1, 2, 3}, {1, 2, 3}, 0.7, {1.5, 0.5, 2}, 0.0, true, false, false},
        {"rotation only", {0, 0, 0}, {0, 1, 0}, -2.5, {1, 1, 1}, 0.0, false, false, false},
        {"skewed", {0, 0, 0}, {0, 0, 1}, 0.0, {1, 1, 1}, 0.5, true, true, false},
        {"singular", {4, 0, 0}, {0, 0, 1}, 0.0, {0, 0, 0}, 0.0, true, true, false},
    };

    // Composes the pose, then adds the shear. For the skewed row the first two columns become (1,
    // 0, 0) and (0.5, 1, 0); they are not orthogonal, so no rotation times axis scale can produce
    // them.
    zvMatrix4d buildMatrix(const DecomposeRow& r)
    {
        zvVector4d axis(r.axis[0], r.axis[1], r.axis[2], 0.0);
        // Table axes such as (1, 2, 3) are not unit length, and the axis-angle formula gives a
        // unit quaternion only for a unit axis.
        axis.normalize<3, ZV_ACCURACY_FULL>();
        zvQsTransformd qs;
        zvQuaterniond q;
        q.setAxisAngle(axis, r.angle);
        q.normalize();
        qs.set(zvVector4d(r.translation[0], r.translation[1], r.translation[2], 0.0), q,
               zvVector4d(r.scale[0], r.scale[1], r.scale[2], 1.0));
        zvMatrix4d m;
        m.setFromQsTransform(qs);
        m.setElement(0, 1, m.getElement(0, 1) + r.skew01);
        return m;
    }

    double lane(const zvVector4f& v, int i)
    {
        return double(v.getComponent(i));
    }
} // namespace

TEST(Matrix4d, DecomposeMatchesTheFloatTwin)
{
    for (const DecomposeRow& row : kDecomposeRows)
    {
        SCOPED_TRACE(row.name);
        const zvMatrix4d m = buildMatrix(row);
        alignas(32) double md[16];
        alignas(16) float mf[16];
        // Both decompositions start from the same matrix; the float copy differs only by rounding,
        // which is why the comparisons between the twins use looser tolerances.
        m.storeColumnMajor(md);
        m.storeColumnMajor(mf);
        zvMatrix4f m4f;
        m4f.set4x4ColumnMajor(mf);

        zvMatrix4Util::Decompositiond d;
        zvMatrix4Util::decompose(m, d);
        zvMatrix4Util::Decomposition f;
        zvMatrix4Util::decompose(m4f, f);

        EXPECT_EQ(d.m_hasScale, row.hasScale);
        EXPECT_EQ(d.m_hasSkew, row.hasSkew);
        EXPECT_EQ(d.m_flips, row.flips);
        EXPECT_EQ(d.m_hasScale, f.m_hasScale);
        EXPECT_EQ(d.m_hasSkew, f.m_hasSkew);
        EXPECT_EQ(d.m_flips, f.m_flips);
        // The pose was built with a translation w of 0, yet the decomposition has to report 1 in
        // that lane.
        EXPECT_EQ(d.m_translation.getComponent<3>(), 1.0);
        EXPECT_EQ(d.m_scale.getComponent<3>(), 1.0);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_EQ(d.m_translation.getComponent(i), row.translation[i]);
            EXPECT_NEAR(d.m_translation.getComponent(i), lane(f.m_translation, i), 1e-6);
        }
        if (row.hasSkew)
            continue; // scale and rotation of a skewed or singular matrix are only what the iteration gives
        for (int i = 0; i < 3; i++)
        {
            EXPECT_NEAR(d.m_scale.getComponent(i), row.scale[i], 1e-5) << i; // a mirror keeps its sign here
            EXPECT_NEAR(d.m_scale.getComponent(i), lane(f.m_scale, i), 1e-5) << i;
        }
        zvQuaterniond q;
        zvVector4d axis(row.axis[0], row.axis[1], row.axis[2], 0.0);
        axis.normalize<3, ZV_ACCURACY_FULL>();
        q.setAxisAngle(axis, row.angle);
        zvQuaterniond got;
        // q and -q are the same rotation, so the decomposed quaternion is first given the sign
        // nearest to the expected one.
        got.setClosest(d.m_rotation, q);
        EXPECT_TRUE(got.m_vec.allEqual<4>(q.m_vec, zvSimdDouble64(1e-6)));
        // Opposite signs of w mean the twins picked opposite quaternions for one rotation. This
        // works because w is well away from zero in the compared rows; the smallest is cos(1.25),
        // about 0.32, for the angle -2.5.
        const double sign =
            d.m_rotation.m_vec.getComponent<3>() * double(f.m_rotation.m_vec.getComponent<3>()) < 0 ? -1.0 : 1.0;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(d.m_rotation.m_vec.getComponent(i), sign * lane(f.m_rotation.m_vec, i), 1e-5) << i;
        EXPECT_EQ(d.m_basis.isOrthonormal(1e-5), !row.flips); // a mirrored basis fails the handedness test
    }
}

TEST(Matrix4d, SetFromMatrix4GivesThePose)
{
    const DecomposeRow& row = kDecomposeRows[3];
    const zvMatrix4d m = buildMatrix(row);
    zvQsTransformd expected;
    zvQuaterniond q;
    zvVector4d axis(1, 2, 3, 0);
    axis.normalize<3, ZV_ACCURACY_FULL>();
    q.setAxisAngle(axis, row.angle);
    expected.set(zvVector4d(1, 2, 3, 1), q, zvVector4d(1.5, 0.5, 2, 1));

    zvQsTransformd qs;
    EXPECT_TRUE(qs.setFromMatrix4(m));
    EXPECT_TRUE(qs.isApproximatelyEqual(expected, 1e-5));
    alignas(32) double md[16];
    m.get4x4ColumnMajor(md);
    zvQsTransformd fromDoubles;
    EXPECT_TRUE(fromDoubles.setFromMatrix4(md));
    // The overload for raw doubles must agree bit for bit in value with the matrix overload, hence
    // the zero tolerance; the float overload below is allowed rounding.
    EXPECT_TRUE(fromDoubles.isApproximatelyEqual(qs, 0.0));
    alignas(16) float mf[16];
    m.storeColumnMajor(mf);
    zvQsTransformd fromFloats;
    EXPECT_TRUE(fromFloats.setFromMatrix4(mf));
    EXPECT_TRUE(fromFloats.isApproximatelyEqual(qs, 1e-5));

    // Skew still yields a pose; only the result reports it.
    zvMatrix4d skewed = m;
    // Only column 2 changes, so the translation in column 3 must still come out exactly as before.
    skewed.setElement(1, 2, skewed.getElement(1, 2) + 0.3);
    zvQsTransformd s;
    EXPECT_FALSE(s.setFromMatrix4(skewed));
    EXPECT_TRUE(s.m_translation.allExactlyEqual<3>(qs.m_translation));
    EXPECT_TRUE(s.m_rotation.isNormalized());
}

TEST(Matrix4d, FromTransformsRowsAndDiagonal)
{
    zvQsTransformd qs;
    qs.setIdentity();
    qs.m_scale.set(2, 3, 4, 1);
    qs.m_translation.set(5, 6, 7, 0);
    zvMatrix4d m;
    m.setFromQsTransform(qs);
    zvVector4d diag;
    m.getDiagonal(diag);
    EXPECT_TRUE(diag.allExactlyEqual<4>(zvVector4d(2, 3, 4, 1)));
    // The translation was given with w = 0; the matrix must hold 1 there to stay affine.
    EXPECT_TRUE(m.m_col3.allExactlyEqual<4>(zvVector4d(5, 6, 7, 1)));
    EXPECT_TRUE(m.getRow<3>().allExactlyEqual<4>(zvVector4d(0, 0, 0, 1)));
    // The extra parentheses keep the comma of the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((m.getElement<2, 2>().getReal()), 4.0);
    EXPECT_TRUE(m.getColumn<1>().allExactlyEqual<4>(zvVector4d(0, 3, 0, 0)));

    zvQuaterniond q;
    q.setAxisAngle(zvVector4d(0, 1, 0, 0), 0.6);
    const zvVector4d t(-1, 2, 0.5, 0);
    zvQTransformd qt(q, t);
    zvTransformd rt;
    rt.set(q, t);
    zvMatrix4d a, b;
    a.setFromQTransform(qt);
    b.set(rt);
    EXPECT_TRUE(a.isApproximatelyEqual(b, 0.0));
    EXPECT_TRUE(a.isAffineTransformation());
    EXPECT_EQ(a.getElement(3, 3), 1.0);

    zvTest::MessageCapture cap;
    zvMatrix4d self = a;
    self.setMul(self, b);
    EXPECT_EQ(cap.countId(0x6D9D1D43), 1);
    EXPECT_TRUE(cap.contains("this != &a"));
    // self is reloaded because the result of the aliased product above is not relied on. Each
    // operand has its own message id, so one capture can serve both counts.
    self = a;
    self.setMul(b, self);
    EXPECT_EQ(cap.countId(0x64A8DF81), 1);
    EXPECT_TRUE(cap.contains("this != &b"));
}

// A quaternion of length 2 must be reported exactly once, and the message must name the vector
// utility's path, so moving that check to another source location breaks this test.
TEST(Matrix4d, NonUnitQuaternionAssertsFromTheVectorUtility)
{
    zvTest::MessageCapture cap;
    zvRotationd r;
    r.setFromQuaternion(zvQuaterniond(0, 0, 0, 2));
    EXPECT_EQ(cap.countId(0x1FF88F0E), 1);
    EXPECT_TRUE(cap.contains("zvQuaterniond not normalized/invalid!"));
    EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseVector4Util_D"));
}
