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
    EXPECT_NEAR(small.getElement(0, 0), 1e8, 1e-4);

    m.setElement(3, 1, 0.5);
    EXPECT_FALSE(m.isAffineTransformation());
    m.resetFourthRow();
    EXPECT_TRUE(m.isAffineTransformation());
    EXPECT_EQ(m.getElement(3, 3), 1.0);
}
