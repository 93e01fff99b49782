/*
 * Checks the single-precision 4x4 matrix: element order in loads and stores, validity and affinity
 * tests, products, conversion from transforms, and inversion against an epsilon. Most tests start
 * from one constant set of rows whose last row is not affine, loaded through a helper, and compare
 * results exactly where the arithmetic allows it. Tests that misuse a call open a message capture
 * first, since it is the reported ids they look at.
 */
#include <Common/Base/Math/Matrix/zvMatrix4Util.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zvMathTest::near4;

namespace
{
    /// Rows given in reading order.
    zvMatrix4f fromRows(const float (&r)[16])
    {
        // The parameter has only the alignment of a float, so the values are copied into a 16-byte
        // aligned buffer before the load.
        alignas(16) float a[16];
        for (int i = 0; i < 16; ++i)
            a[i] = r[i];
        zvMatrix4f m;
        m.assignRowMajor(a);
        return m;
    }

    bool exactlyEqual(const zvMatrix4f& a, const zvMatrix4f& b)
    {
        return a.m_col0.allExactlyEqual<4>(b.m_col0) && a.m_col1.allExactlyEqual<4>(b.m_col1) &&
               a.m_col2.allExactlyEqual<4>(b.m_col2) && a.m_col3.allExactlyEqual<4>(b.m_col3);
    }

    // The last row (1, 0, 0, 10) makes this matrix non-affine, and its determinant is 400 - 21 =
    // 379, so it is invertible. Small integers survive float and double conversions exactly.
    const float kRows[16] = {1, 2, 3, 4, 0, 5, 6, 7, 0, 0, 8, 9, 1, 0, 0, 10};
} // namespace

TEST(Matrix4Ops, TransposeLoadsAndStores)
{
    const zvMatrix4f m = fromRows(kRows);
    EXPECT_EQ((m.getElement<0, 3>().getReal()), 4.0f); // row 0, column 3
    EXPECT_TRUE(near4(m.getRow<3>(), 1, 0, 0, 10, 0));
    zvVector4f d;
    m.getDiagonal(d);
    EXPECT_TRUE(near4(d, 1, 5, 8, 10, 0));

    zvMatrix4f t = m;
    t.transpose();
    EXPECT_EQ((t.getElement<3, 0>().getReal()), 4.0f);
    t.transpose();
    EXPECT_TRUE(exactlyEqual(t, m));

    // Row-major out, column-major in: the transpose.
    alignas(16) float a[16];
    m.storeRowMajor(a);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a[i], kRows[i]);
    zvMatrix4f c;
    c.assignAligned(a);
    zvMatrix4f mt = m;
    mt.transpose();
    EXPECT_TRUE(exactlyEqual(c, mt));

    alignas(32) double dd[16];
    m.storeColumnMajor(dd);
    // Index 3 tells the two layouts apart: in column-major order it is row 3 of column 0, which is
    // 1, while in row-major order it would be 4.
    EXPECT_EQ(dd[3], 1.0);
    zvMatrix4f back;
    back.assignAligned(dd);
    EXPECT_TRUE(exactlyEqual(back, m));
}

TEST(Matrix4Ops, MisalignedDoubleStoreReportsFourTimes)
{
    // Sixteen values written from index 2 end at index 17, so 20 elements leave room for the
    // offset.
    alignas(32) double buf[20];
    const zvMatrix4f m = fromRows(kRows);
    zvTest::MessageCapture cap;
    m.storeRowMajor(buf + 2); // 16- but not 32-byte aligned
    // A single store call reports four times, and the values must still arrive complete.
    EXPECT_EQ(cap.countId(0x64211C2F), 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buf[2 + i], double(kRows[i]));
}

TEST(Matrix4Ops, ValidityAndAffinity)
{
    zvMatrix4f m;
    m.setIdentity();
    // The last lane of the translation column does not take part in the affinity test, so 2
    // passes. The other three are compared without a tolerance: even 1e-30 fails.
    m.m_col3.setComponent<3>(2.0f);
    EXPECT_TRUE(m.isAffineTransformation());
    m.m_col0.setComponent<3>(1e-30f);
    EXPECT_FALSE(m.isAffineTransformation());

    m.setIdentity();
    // The validity test rejects NaN but accepts infinity.
    m.m_col3.setComponent<2>(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(m.isOk());
    m.m_col3.setComponent<2>(std::nanf(""));
    EXPECT_FALSE(m.isOk());

    zvMatrix4f a = fromRows(kRows);
    zvMatrix4f b = a;
    a.add(b);
    EXPECT_EQ((a.getElement<1, 2>().getReal()), 12.0f);
    a.sub(b);
    EXPECT_TRUE(exactlyEqual(a, b));
}

// The affine product warns about each factor whose last row is not (0, 0, 0, w) and multiplies anyway.
TEST(Matrix4Ops, AffineProductWarnsAboutEachNonAffineFactor)
{
    zvMatrix4f affine;
    affine.setIdentity();
    // Its last row stays (0, 0, 0, 1), so this factor must not trigger a warning on either side.
    affine.m_col3 = zvVector4f(1, 2, 3, 1);
    const zvMatrix4f general = fromRows(kRows);
    struct Row
    {
        const zvMatrix4f* a;
        const zvMatrix4f* b;
        int warnsA, warnsB;
    };
    const Row rows[] = {{&affine, &affine, 0, 0}, {&general, &affine, 1, 0}, {&affine, &general, 0, 1},
                        {&general, &general, 1, 1}};
    for (const Row& row : rows)
    {
        // A new capture for each row starts the counts at zero again.
        zvTest::MessageCapture cap;
        zvMatrix4f product, expected;
        product.setMulAffine(*row.a, *row.b);
        expected.setMul(*row.a, *row.b);
        EXPECT_EQ(cap.countId(0x872BBF1D), row.warnsA);
        EXPECT_EQ(cap.countId(0x872BBF1E), row.warnsB);
        EXPECT_TRUE(exactlyEqual(product, expected));
    }
}

TEST(Matrix4Ops, FromQsAndQTransforms)
{
    zvQsTransformf qs;
    qs.m_translation.set(5, 6, 7, 0);
    qs.m_rotation.setIdentity();
    qs.m_scale.set(2, 3, 4, 1);
    zvMatrix4f m;
    m.setFromQsTransform(qs);
    zvVector4f d;
    m.getDiagonal(d);
    EXPECT_TRUE(near4(d, 2, 3, 4, 1, 0));
    EXPECT_TRUE(near4(m.m_col3, 5, 6, 7, 1, 0));
    EXPECT_TRUE(m.isAffineTransformation());

    zvQTransformf qt;
    qt.m_rotation.set(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)); // 90 degrees about z
    // The w of 9 must be dropped: the matrix column ends in 1 whatever the transform carried
    // there.
    qt.m_translation.set(1, 2, 3, 9);
    m.setFromQTransform(qt);
    EXPECT_TRUE(near4(m.m_col0, 0, 1, 0, 0, 1e-6f));
    EXPECT_TRUE(near4(m.m_col3, 1, 2, 3, 1, 0));
}

TEST(Matrix4Ops, InverseAgainstEpsilon)
{
    const zvMatrix4f m = fromRows(kRows);
    zvMatrix4f inv;
    ASSERT_EQ(inv.setInverse(m, 1e-6f), ZV_SUCCESS);
    zvMatrix4f p;
    p.setMul(m, inv);
    EXPECT_TRUE(near4(p.m_col0, 1, 0, 0, 0, 1e-5f));
    EXPECT_TRUE(near4(p.m_col1, 0, 1, 0, 0, 1e-5f));
    EXPECT_TRUE(near4(p.m_col2, 0, 0, 1, 0, 1e-5f));
    EXPECT_TRUE(near4(p.m_col3, 0, 0, 0, 1, 1e-5f));

    // Determinant 1e-8: fails at 1e-6 (out untouched), succeeds at 1e-9.
    zvMatrix4f small;
    small.setIdentity();
    small.m_col0.setComponent<0>(1e-8f);
    // out is filled with a known matrix so that any write during the failed inversion would show.
    zvMatrix4f out = m;
    EXPECT_EQ(zvMatrix4Util::invert(small, out, 1e-6f), ZV_FAILURE);
    EXPECT_TRUE(exactlyEqual(out, m));
    EXPECT_EQ(zvMatrix4Util::invert(small, out, 1e-9f), ZV_SUCCESS);
    // Near 1e8 adjacent floats are 8 apart, so the tolerance of 100 is only about a dozen steps.
    EXPECT_NEAR(out.m_col0.getComponent<0>(), 1e8f, 1e2f);

    zvMatrix4f singular = m;
    // Two equal columns make the determinant zero.
    singular.m_col1 = singular.m_col0;
    zvMatrix4f before = singular;
    EXPECT_EQ(zvMatrix4Util::invertInPlace(singular, 1e-6f), ZV_FAILURE);
    EXPECT_TRUE(exactlyEqual(singular, before));

    zvTest::MessageCapture cap;
    // Input and output are the same object here; only the report is checked, not the result.
    zvMatrix4Util::invert(out, out, 1e-6f);
    EXPECT_TRUE(cap.hasId(0x2454A322));
}
