/*
 * Checks the 6x6 float matrix by comparing its transpose, product and vector multiply with plain
 * loops over the elements, and its inverse by multiplying back to the identity. Random inputs come
 * from fixed seeds, so a run can be repeated. The inverse is also tried on a matrix that needs
 * pivoting and on a singular one.
 */
#include <Common/Base/Math/Matrix/zvMatrix6f.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
    // Adding 3 puts diagonal entries between 2 and 4 while the rest stay between -1 and 1, which
    // favours a well-conditioned inverse.
    zvMatrix6f randomMatrix(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        zvMatrix6f m;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                m.setElement(r, c, d(rng) + (r == c ? 3.0f : 0.0f));
        return m;
    }

    void expectIdentity(const zvMatrix6f& m, float tol)
    {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                EXPECT_NEAR(m.getElement(r, c), r == c ? 1.0f : 0.0f, tol) << r << "," << c;
    }
} // namespace

TEST(Matrix6, TransposeAndProduct)
{
    std::mt19937 rng(11);
    const zvMatrix6f a = randomMatrix(rng);
    zvMatrix6f t;
    t.setTranspose(a);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(t.getElement(r, c), a.getElement(c, r));
    t.transpose();
    EXPECT_TRUE(t.isApproximatelyEqual(a, 0.0f));

    const zvMatrix6f b = randomMatrix(rng);
    zvMatrix6f p;
    p.setMul(a, b);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
        {
            float s = 0;
            for (int k = 0; k < 6; ++k)
                s += a.getElement(r, k) * b.getElement(k, c);
            EXPECT_NEAR(p.getElement(r, c), s, 1e-4f);
        }

    const zvVector4f va(1, 2, 3, 0), vb(4, 5, 6, 0);
    zvVector4f oa, ob;
    a.multiplyVector(va, vb, oa, ob);
    const float v[6] = {1, 2, 3, 4, 5, 6};
    for (int r = 0; r < 6; ++r)
    {
        float s = 0;
        for (int k = 0; k < 6; ++k)
            s += a.getElement(r, k) * v[k];
        // The six-vector is split over two vectors of three lanes, so row 4 is read from lane 1 of
        // ob.
        EXPECT_NEAR(r < 3 ? oa.getComponent(r) : ob.getComponent(r - 3), s, 1e-4f);
    }
}

TEST(Matrix6, InverseWithPivoting)
{
    zvMatrix6f id;
    id.setIdentity();
    zvMatrix6f inv;
    ASSERT_EQ(inv.setInverse(id), ZV_SUCCESS);
    expectIdentity(inv, 0.0f);

    std::mt19937 rng(5);
    const zvMatrix6f a = randomMatrix(rng);
    ASSERT_EQ(inv.setInverse(a), ZV_SUCCESS);
    zvMatrix6f p;
    p.setMul(a, inv);
    expectIdentity(p, 1e-5f);

    // A cyclic permutation has zeros on the whole diagonal but is invertible.
    zvMatrix6f perm;
    perm.setZero();
    // Row 5 wraps round to column 0. Every inverse entry is 0 or 0.5, so the product can be
    // required to be exact.
    for (int r = 0; r < 6; ++r)
        perm.setElement(r, (r + 1) % 6, 2.0f);
    zvTest::MessageCapture cap;
    ASSERT_EQ(inv.setInverse(perm), ZV_SUCCESS);
    EXPECT_TRUE(cap.lines().empty());
    p.setMul(perm, inv);
    expectIdentity(p, 0.0f);

    // Truly singular: reported, result unchanged.
    zvMatrix6f sing = a;
    // Row 4 becomes a copy of row 1, which leaves the matrix with dependent rows.
    for (int c = 0; c < 6; ++c)
        sing.setElement(4, c, sing.getElement(1, c));
    zvMatrix6f out = id;
    EXPECT_EQ(out.setInverse(sing), ZV_FAILURE);
    EXPECT_TRUE(cap.hasId(0xAD7899DD));
    EXPECT_TRUE(out.isApproximatelyEqual(id, 0.0f));
}
