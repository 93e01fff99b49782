#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

#include <cmath>
#include <cstring>

using namespace zvMathTest;

namespace
{
    // Arguments read row by row as on paper, aRC for row R and column C, and are regrouped into
    // the stored columns.
    zvMatrix3f makeMatrix(zvReal a00, zvReal a01, zvReal a02, zvReal a10, zvReal a11, zvReal a12, zvReal a20, zvReal a21, zvReal a22)
    {
        zvMatrix3f m;
        m.setColumns(zvVector4f(a00, a10, a20, 0), zvVector4f(a01, a11, a21, 0), zvVector4f(a02, a12, a22, 0));
        return m;
    }

    // Stricter than a comparison with tolerance 0: it covers the fourth components too and tells
    // -0 from 0.
    bool sameBits(const zvMatrix3f& a, const zvMatrix3f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
}

TEST(zvMatrix3f, InvertHonoursItsEpsilon)
{
    zvMatrix3f m;
    m.setDiagonal(0.01f, 1.0f, 1.0f);
    const zvMatrix3f original = m;

    EXPECT_EQ(m.invert(0.3f), ZV_FAILURE); // 0.01 is not above 0.3^3 = 0.027
    // The matrix must come through the refusal unchanged, as the next call inverts the same
    // object.
    EXPECT_TRUE(sameBits(m, original));

    EXPECT_EQ(m.invert(0.1f), ZV_SUCCESS); // 0.01 > 0.001
    EXPECT_NEAR(m.getElement(0, 0), 100.0f, 1e-3f);
    EXPECT_NEAR(m.getElement(1, 1), 1.0f, 1e-6f);

    const zvMatrix3f g = makeMatrix(2, 1, 0, -1, 3, 1, 0.5f, 0, 4);
    // inv starts as a copy because invert works in place, while g is kept for the product check.
    zvMatrix3f inv = g, prod;
    ASSERT_EQ(inv.invert(1e-3f), ZV_SUCCESS);
    prod.setMul(g, inv);
    EXPECT_TRUE(prod.isApproximatelyEqual(zvMatrix3f::getIdentity(), 1e-5f));
    zvMatrix3f inv2;
    inv2.setInverse(g);
    EXPECT_TRUE(inv2.isApproximatelyEqual(inv, 1e-6f));
    // Expanded along the first row: 2 * 12 - 1 * (-4.5) + 0 = 28.5.
    EXPECT_NEAR(g.getDeterminant().getReal(), 2 * 12 - 1 * (-4 - 0.5f) + 0, 1e-5f);
}

TEST(zvMatrix3f, SingularInversesGiveZero)
{
    zvMatrix3f z;
    z.setZero();
    zvMatrix3f inv;
    inv.setInverse(z);
    EXPECT_TRUE(inv.isApproximatelyEqual(z, 0.0f));

    zvMatrix3f s;
    s.setDiagonal(1.0f, 1.0f, 1e-9f);
    s.invertSymmetric();
    // A determinant as small as 1e-9 must still be inverted; the allowance of 1e3 is one part in a
    // million of the expected 1e9.
    EXPECT_NEAR(s.getElement(2, 2), 1e9f, 1e3f);
    EXPECT_NEAR(s.getElement(0, 0), 1.0f, 1e-6f);

    // The rows are multiples of (1, 2, 1), so the determinant is exactly zero in small integers
    // and the symmetric inverse falls back to the zero matrix.
    zvMatrix3f sym = makeMatrix(1, 2, 1, 2, 4, 2, 1, 2, 1);
    sym.invertSymmetric();
    EXPECT_TRUE(sym.isApproximatelyEqual(z, 0.0f));
}

TEST(zvMatrix3f, ProductsAndAliasingAsserts)
{
    const zvMatrix3f a = makeMatrix(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const zvMatrix3f b = makeMatrix(0, 1, 0, -1, 0, 0, 0, 0, 2);
    zvMatrix3f ab, atb, abt, t;
    ab.setMul(a, b);
    // Row 0 of a times column 0 of b: 1 * 0 + 2 * -1 + 3 * 0 = -2. Small integers are exact in
    // float, so equality and zero tolerances are fair here.
    EXPECT_EQ(ab.getElement(0, 0), -2.0f);
    EXPECT_EQ(ab.getElement(0, 1), 1.0f);
    EXPECT_EQ(ab.getElement(2, 2), 20.0f);
    t.setTranspose(a);
    atb.setTransposeMul(a, b);
    zvMatrix3f ref;
    ref.setMul(t, b);
    EXPECT_TRUE(atb.isApproximatelyEqual(ref, 0.0f));
    // t now becomes the transpose of b; the one of a is no longer needed once atb has been
    // checked.
    t.setTranspose(b);
    abt.setMulByTranspose(a, b);
    ref.setMul(a, t);
    EXPECT_TRUE(abt.isApproximatelyEqual(ref, 0.0f));

    zvVector4f u(0.3f, -2, 5, 0), v(1, 2, 3, 0), cross, mu;
    zvMatrix3f skew;
    skew.setCrossSkewSymmetric(v);
    // Multiplying by the skew matrix of v must equal v x u, in that order; u x v would have the
    // opposite sign.
    mu.setRotatedDir(skew, u);
    cross.setCross(v, u);
    EXPECT_TRUE(near3(mu, cross, 1e-6f));

    zvTest::MessageCapture cap;
    zvMatrix3f x = a;
    x.setMul(x, b);
    // Counted before the other aliased calls run, so the single report belongs to the member
    // setMul.
    EXPECT_EQ(cap.countId(0x6D9D1D43), 1);
    EXPECT_TRUE(cap.contains("this != &aTb"));
    zvMatrix3f_setMul(&x, x, b);
    EXPECT_TRUE(cap.contains("thisMtx != &aTb"));
    x.setTransposeMul(x, b);
    EXPECT_TRUE(cap.hasId(0xF032E412));
    zvVector4f out;
    // A count of zero is refused by both functions, each under its own id, so out is never
    // inspected.
    zvVector4Util::rotatePoints(a, &u, 0, &out);
    zvVector4Util::rotateInversePoints(a, &u, 0, &out);
    EXPECT_TRUE(cap.hasId(0xF0237AC0));
    EXPECT_TRUE(cap.hasId(0xF0237AC1));
    EXPECT_TRUE(cap.contains("At least one element required"));
}

TEST(zvRotationf, OrthonormalityIsOneSidedOnLength)
{
    zvRotationf r;
    r.setIdentity();
    EXPECT_TRUE(r.isOk());
    r.m_col0.set(std::sqrt(1.0f + 2e-5f), 0, 0, 0);
    EXPECT_FALSE(r.isOrthonormal(1e-5f));
    // A short column passes the length part; the cross-product part still judges it.
    r.m_col2.set(0, 0, 0.99999f, 0);
    r.m_col0.set(1, 0, 0, 0);
    EXPECT_TRUE(r.isOrthonormal(1e-4f));
    r.m_col2.set(0, 0, 0.9f, 0);
    EXPECT_FALSE(r.isOrthonormal(1e-4f));

    zvRotationf q;
    q.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.5f);
    q.m_col0.mul(zvSimdReal(1.01f));
    q.renormalize();
    EXPECT_TRUE(q.isOk());
}

TEST(zvMatrix3f, JacobiDiagonalisation)
{
    zvMatrix3f d;
    d.setDiagonal(3.0f, -1.0f, 2.0f);
    zvMatrix3f v;
    zvVector4f ev;
    EXPECT_EQ(d.diagonalizeSymmetric(v, ev, 0, 1e-6f), ZV_SUCCESS); // diagonal already: no iteration needed
    EXPECT_TRUE(v.isApproximatelyEqual(zvMatrix3f::getIdentity(), 0.0f));
    // Eigenvalues keep the order of the diagonal and are not sorted; the fourth component repeats
    // the third.
    EXPECT_TRUE(near4(ev, 3, -1, 2, 2, 0.0f));

    const zvMatrix3f m = makeMatrix(4, 1, 0.5f, 1, 3, -0.25f, 0.5f, -0.25f, 1);
    EXPECT_EQ(m.diagonalizeSymmetric(v, ev, 0, 1e-6f), ZV_FAILURE);
    ASSERT_EQ(m.diagonalizeSymmetric(v, ev, 30, 1e-6f), ZV_SUCCESS);
    zvMatrix3f lambda, vl, back;
    lambda.setDiagonal(ev);
    // Scales each eigenvector by its eigenvalue, so that multiplying by V^T next rebuilds m. This
    // checks values and vectors together without depending on their order or signs.
    vl.setMul(v, lambda);
    back.setMulByTranspose(vl, v);
    EXPECT_TRUE(back.isApproximatelyEqual(m, 2e-5f));

    // Warm start from the exact eigenvectors: no rotation, columns normalised.
    zvMatrix3f w = v;
    zvVector4f ev2;
    m.diagonalizeSymmetricWarmStart(w, ev2, 30, 1e-3f);
    EXPECT_TRUE(w.isApproximatelyEqual(v, 1e-5f));
    EXPECT_TRUE(near3(ev2, ev, 1e-4f));

    zvMatrix3f u;
    zvVector4f ev3;
    m.diagonalizeSymmetricUnchecked(u, ev3, 30);
    // The unchecked form must give the eigenvalues in the same order as the checked one.
    EXPECT_TRUE(near3(ev3, ev, 1e-4f));
    zvMatrix3f zero;
    zero.setZero();
    // A zero matrix has zero norm, so any off-diagonal measure relative to it is 0 against 0; the
    // eigenvectors must still form a valid rotation.
    zero.diagonalizeSymmetricUnchecked(u, ev3, 5);
    EXPECT_TRUE(near4(ev3, 0, 0, 0, 0, 0.0f));
    EXPECT_TRUE(u.isOk());
}

TEST(zvMatrix3f, JacobiPivotAndRefusal)
{
    // Equal off-diagonal magnitudes: the first rotation acts on (0, 1).
    const zvMatrix3f m = makeMatrix(1, 1, 1, 1, 2, 1, 1, 1, 3);
    zvMatrix3f v;
    zvVector4f ev;
    // Stops after one rotation and ignores the result. A rotation in the (0, 1) plane leaves v(2,
    // 2) = 1 and v(0, 2) = 0, and v(0, 1) becomes nonzero.
    m.diagonalizeSymmetric(v, ev, 1, 1e-6f);
    EXPECT_EQ(v.getElement(2, 2), 1.0f);
    EXPECT_EQ(v.getElement(0, 2), 0.0f);
    EXPECT_NE(v.getElement(0, 1), 0.0f);

    zvMatrix3f outV;
    outV.setZero();
    // Zeros and sevens serve as markers: if a refused call wrote to either output, the checks at
    // the end would show it.
    zvVector4f outE(7, 7, 7, 7);
    zvTest::MessageCapture cap;
    // The entries at (0, 1) and (1, 0) are 2 and 0, enough to have both diagonalisers refuse the
    // matrix.
    const zvMatrix3f unsym = makeMatrix(1, 2, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(unsym.diagonalizeSymmetric(outV, outE, 10, 1e-6f), ZV_FAILURE);
    EXPECT_EQ(unsym.diagonalizeSymmetricWarmStart(outV, outE, 10, 1e-6f), ZV_FAILURE);
    EXPECT_EQ(cap.countId(0x15E84635), 2);
    EXPECT_TRUE(cap.contains("Attempted to diagonalize an unsymmetric matrix in zvMatrix3f::diagonalizeSymmetric"));
    EXPECT_TRUE(cap.contains("zvMatrix3f::diagonalizeSymmetricWarmStart"));
    EXPECT_TRUE(near4(outE, 7, 7, 7, 7, 0.0f));
    zvMatrix3f zero;
    zero.setZero();
    EXPECT_TRUE(outV.isApproximatelyEqual(zero, 0.0f));
}
