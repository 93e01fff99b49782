/*
 * Checks the double-precision 3x3 matrix by running the same operations in single precision and
 * comparing element by element, then pins down behaviour that such a comparison can't show. That
 * covers inversion thresholds, the orthonormality test, Jacobi diagonalisation with its iteration
 * limit and warm start, and the asserts on aliased operands. Test matrices are written row by row
 * and turned into columns by makeD; toF narrows them, so both precisions start from the same
 * numbers.
 */
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // The array is read row by row while the matrix stores columns, so column 0 takes entries 0, 3
    // and 6. The fourth component of each column is set to zero.
    zvMatrix3d makeD(const double (&e)[9])
    {
        zvMatrix3d m;
        m.m_col0.set(e[0], e[3], e[6], 0.0);
        m.m_col1.set(e[1], e[4], e[7], 0.0);
        m.m_col2.set(e[2], e[5], e[8], 0.0);
        return m;
    }

    // Also accepts a rotation through its matrix base, which is how the test narrows rd.
    zvMatrix3f toF(const zvMatrix3d& m)
    {
        zvMatrix3f f;
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++)
                f.setElement(r, c, zvReal(m.getElement(r, c)));
        return f;
    }

    ::testing::AssertionResult matchesFloat(const zvMatrix3d& d, const zvMatrix3f& f, double tol)
    {
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++)
            {
                const double a = d.getElement(r, c), b = f.getElement(r, c);
                // The allowance is absolute near zero and relative for large entries: with tol =
                // 2e-5 and b = 3 it is 8e-5. Writing it as a negated <= makes a NaN on either side
                // fail, where a plain > would let it through.
                if (!(std::fabs(a - b) <= tol * (1.0 + std::fabs(b))))
                    return ::testing::AssertionFailure() << "(" << r << "," << c << "): " << a << " vs " << b;
            }
        return ::testing::AssertionSuccess();
    }

    const double kA[9] = {2.0, -1.0, 0.5, 0.3, 3.0, -2.0, 1.5, 0.25, 4.0};
    const double kB[9] = {-1.0, 0.7, 2.0, 1.2, -0.4, 0.9, 0.1, 3.3, -2.5};
    const double kS[9] = {4.0, 1.0, -0.5, 1.0, 3.0, 0.25, -0.5, 0.25, 2.0}; // symmetric
} // namespace

TEST(zvMatrix3d, OperationsMatchSinglePrecision)
{
    const zvMatrix3d a = makeD(kA), b = makeD(kB), s = makeD(kS);
    const zvMatrix3f af = toF(a), bf = toF(b), sf = toF(s);
    zvQuaterniond qd;
    qd.setFromEulerAngles(0.4, -0.9, 1.3);
    zvRotationd rd;
    rd.setFromQuaternion(qd);
    // Narrowed from the double rotation instead of being rebuilt from angles, so changeBasis gets
    // the same rotation in both precisions.
    const zvMatrix3f rf = toF(rd);
    const zvVector4d vd(0.5, -2.0, 1.5, 0.0);
    const zvVector4f vf(0.5f, -2.0f, 1.5f, 0.0f);

    // A named pair of the same computation in both precisions. The lambdas hold references to the
    // locals above, so they must run before the test returns.
    struct Case
    {
        const char* name;
        std::function<zvMatrix3d()> dbl;
        std::function<zvMatrix3f()> flt;
    };
    const Case cases[] = {
        {"setMul", [&] { zvMatrix3d m; m.setMul(a, b); return m; }, [&] { zvMatrix3f m; m.setMul(af, bf); return m; }},
        {"mul", [&] { zvMatrix3d m = a; m.mul(b); return m; }, [&] { zvMatrix3f m = af; m.mul(bf); return m; }},
        {"setTransposeMul", [&] { zvMatrix3d m; m.setTransposeMul(a, b); return m; },
         [&] { zvMatrix3f m; m.setTransposeMul(af, bf); return m; }},
        {"setMulByTranspose", [&] { zvMatrix3d m; m.setMulByTranspose(a, b); return m; },
         [&] { zvMatrix3f m; m.setMulByTranspose(af, bf); return m; }},
        {"changeBasis", [&] { zvMatrix3d m = s; m.changeBasis(rd); return m; },
         [&] { zvMatrix3f m = sf; m.changeBasis(rf); return m; }},
        {"setInverse", [&] { zvMatrix3d m; m.setInverse(a); return m; }, [&] { zvMatrix3f m; m.setInverse(af); return m; }},
        {"invert", [&] { zvMatrix3d m = b; EXPECT_EQ(m.invert(0.1), ZV_SUCCESS); return m; },
         [&] { zvMatrix3f m = bf; EXPECT_EQ(m.invert(0.1f), ZV_SUCCESS); return m; }},
        {"invertSymmetric", [&] { zvMatrix3d m = s; m.invertSymmetric(); return m; },
         [&] { zvMatrix3f m = sf; m.invertSymmetric(); return m; }},
        {"addDiagonalMul", [&] { zvMatrix3d m = a; m.addDiagonalMul(vd, b); return m; },
         [&] { zvMatrix3f m = af; m.addDiagonalMul(vf, bf); return m; }},
        {"setMulScalar", [&] { zvMatrix3d m; m.setMulScalar(a, zvSimdDouble64(-1.5)); return m; },
         [&] { zvMatrix3f m; m.setMulScalar(af, zvSimdReal(-1.5f)); return m; }},
        {"setCrossSkewSymmetric", [&] { zvMatrix3d m; m.setCrossSkewSymmetric(vd); return m; },
         [&] { zvMatrix3f m; m.setCrossSkewSymmetric(vf); return m; }},
        {"setDiagonal", [&] { zvMatrix3d m; m.setDiagonal(vd); return m; }, [&] { zvMatrix3f m; m.setDiagonal(vf); return m; }},
        {"getRows", [&] { zvMatrix3d m = a; zvVector4d r0, r1, r2; m.getRows(r0, r1, r2); m.setColumns(r0, r1, r2); return m; },
         [&] { zvMatrix3f m = af; zvVector4f r0, r1, r2; m.getRows(r0, r1, r2); m.setColumns(r0, r1, r2); return m; }},
        {"rotationAxisAngle", [&] { zvRotationd m; m.setAxisAngle(zvVector4d(0, 0.6, 0.8), 1.1); return zvMatrix3d(m); },
         [&] { zvRotationf m; m.setAxisAngle(zvVector4f(0, 0.6f, 0.8f), 1.1f); return zvMatrix3f(m); }},
        {"diagonalizeSymmetric", [&] { zvMatrix3d v; zvVector4d ev; EXPECT_EQ(s.diagonalizeSymmetric(v, ev), ZV_SUCCESS); return v; },
         [&] { zvMatrix3f v; zvVector4f ev; EXPECT_EQ(sf.diagonalizeSymmetric(v, ev), ZV_SUCCESS); return v; }},
        {"diagonalizeSymmetricUnchecked", [&] { zvMatrix3d v; zvVector4d ev; s.diagonalizeSymmetricUnchecked(v, ev); return v; },
         [&] { zvMatrix3f v; zvVector4f ev; sf.diagonalizeSymmetricUnchecked(v, ev); return v; }},
    };
    for (const Case& c : cases)
    {
        // Eigenvectors are compared element by element too, so both precisions must give the
        // columns in the same order and with the same signs; a flipped column is a valid
        // eigenvector but fails here.
        EXPECT_TRUE(matchesFloat(c.dbl(), c.flt(), 2e-5)) << c.name;
    }

    EXPECT_NEAR(a.getDeterminant().getReal(), af.getDeterminant().getReal(), 1e-4);
    EXPECT_NEAR(a.getFrobeniusNormSquared().getReal(), af.getFrobeniusNormSquared().getReal(), 1e-4);
    EXPECT_TRUE(s.isSymmetric());
    // kA has -1 at (0, 1) and 0.3 at (1, 0), which makes it the negative case here and the refused
    // input of the Jacobi test.
    EXPECT_FALSE(a.isSymmetric());
}

TEST(zvMatrix3d, InversesAndTheirTolerances)
{
    zvMatrix3d m, orig;
    m.setDiagonal(0.01, 1.0, 1.0);
    orig = m;
    EXPECT_EQ(m.invert(0.3), ZV_FAILURE); // 0.01 is not above 0.027
    // A refused inversion must leave the matrix as it was; the second attempt below relies on it.
    EXPECT_TRUE(m.isApproximatelyEqual(orig, 0.0));
    EXPECT_EQ(m.invert(0.1), ZV_SUCCESS); // 0.01 > 0.001
    EXPECT_NEAR(m.getElement(0, 0), 100.0, 100.0 * 1e-6);

    // The reciprocal goes through the single-precision estimate: about 23 bits, not 52.
    m.setDiagonal(3.0, 3.0, 3.0);
    zvMatrix3d inv;
    inv.setInverse(m);
    EXPECT_NEAR(inv.getElement(0, 0), 1.0 / 3.0, 1e-7);
    // Pins the reduced precision on purpose: a reciprocal refined to full double accuracy passes
    // the line above and fails here.
    EXPECT_NE(inv.getElement(0, 0), 1.0 / 3.0);

    m.setZero();
    inv.setInverse(m);
    // A zero determinant gives a zero matrix, not infinities or NaN.
    EXPECT_TRUE(inv.isApproximatelyEqual(m, 0.0));

    // The symmetric tolerance is the double epsilon times the column sums.
    m.setDiagonal(1.0, 1.0, 1e-9);
    m.invertSymmetric();
    EXPECT_NEAR(m.getElement(2, 2), 1e9, 1e9 * 1e-6);
    // Columns 0 and 1 are equal, so the determinant is 1 * 2 - 1 * 2 = 0 exactly and the result
    // must be the zero matrix.
    const double rank2[9] = {1.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 2.0};
    m = makeD(rank2);
    m.invertSymmetric();
    zvMatrix3d zero;
    zero.setZero();
    EXPECT_TRUE(m.isApproximatelyEqual(zero, 0.0));
}

TEST(zvMatrix3d, OrthonormalityIsOneSidedOnLength)
{
    zvRotationd r;
    r.setIdentity();
    EXPECT_TRUE(r.isOk());
    // The squared length is 1 + 2e-5, over the allowed excess of 1e-5 although the column is still
    // nearly a unit.
    r.m_col0.set(std::sqrt(1.0 + 2e-5), 0, 0, 0);
    EXPECT_FALSE(r.isOrthonormal(1e-5));
    r.m_col0.set(std::sqrt(1.0 - 0.5), 0, 0, 0);
    // Short column passes the length part; c0 x c1 = (0, 0, 0.707) is still off c2.
    EXPECT_FALSE(r.isOrthonormal(1e-5));
    // The cross product misses c2 by 1 - 0.707 = 0.293, just inside 0.3.
    EXPECT_TRUE(r.isOrthonormal(0.3));

    zvQuaterniond q;
    q.setFromEulerAngles(0.3, 1.0, -0.2);
    r.setFromQuaternion(q);
    // Spoils one column's length by 1%, far beyond what isOk accepts, so that renormalize has
    // something to repair.
    r.m_col1.mul(zvSimdDouble64(1.01));
    EXPECT_FALSE(r.isOk());
    r.renormalize();
    EXPECT_TRUE(r.isOk());
}

TEST(zvMatrix3d, JacobiDiagonalisation)
{
    const zvMatrix3d s = makeD(kS);
    zvMatrix3d v;
    zvVector4d ev;
    // The unchecked form stops at 2^-104 of the norm: V^T S V is diagonal far below float error.
    s.diagonalizeSymmetricUnchecked(v, ev, 50);
    zvMatrix3d sv, d;
    sv.setMul(s, v);
    // Built as V^T (S V). Its off-diagonal entries measure how far the columns of V are from being
    // eigenvectors.
    d.setTransposeMul(v, sv);
    EXPECT_LT(std::fabs(d.getElement(0, 1)) + std::fabs(d.getElement(0, 2)) + std::fabs(d.getElement(1, 2)), 1e-13);
    // The unused fourth component repeats the third eigenvalue.
    EXPECT_DOUBLE_EQ(ev.getComponent<3>(), ev.getComponent<2>());

    zvMatrix3d diag;
    diag.setDiagonal(1.0, 2.0, 3.0);
    // With no iterations allowed, an already diagonal matrix succeeds and returns identity
    // eigenvectors. The same limit on s must fail below, since its off-diagonal entries are still
    // there.
    EXPECT_EQ(diag.diagonalizeSymmetric(v, ev, 0), ZV_SUCCESS);
    zvMatrix3d id;
    id.setIdentity();
    EXPECT_TRUE(v.isApproximatelyEqual(id, 0.0));
    EXPECT_EQ(s.diagonalizeSymmetric(v, ev, 0), ZV_FAILURE);

    // Warm start from the exact eigenvectors: nothing to rotate, columns come back normalised.
    ASSERT_EQ(s.diagonalizeSymmetric(v, ev, 50, 1e-15), ZV_SUCCESS);
    zvMatrix3d warm = v;
    // Doubling a column keeps its direction, so it is still an eigenvector and no rotation is
    // needed; just its length has to be restored.
    warm.m_col0.mul(zvSimdDouble64(2.0));
    zvVector4d ev2;
    EXPECT_EQ(s.diagonalizeSymmetricWarmStart(warm, ev2, 50, 1e-6), ZV_SUCCESS);
    EXPECT_TRUE(warm.isApproximatelyEqual(v, 1e-6));
    // The eigenvalues come from V^T M V before the columns are normalised: the doubled column scales its value by 4.
    EXPECT_NEAR(ev2.getComponent<0>(), 4.0 * ev.getComponent<0>(), 1e-9);
    EXPECT_NEAR(ev2.getComponent<1>(), ev.getComponent<1>(), 1e-9);
    EXPECT_NEAR(ev2.getComponent<2>(), ev.getComponent<2>(), 1e-9);

    // Equal off-diagonal magnitudes: the first rotation acts on (0, 1), leaving (2, 2) alone.
    const double tie[9] = {1.0, 0.5, 0.5, 0.5, 2.0, 0.5, 0.5, 0.5, 3.0};
    // One iteration can't finish this matrix, so the return value is ignored and the partly
    // rotated v is what gets examined.
    makeD(tie).diagonalizeSymmetric(v, ev, 1);
    EXPECT_DOUBLE_EQ(v.getElement(2, 2), 1.0);

    zvTest::MessageCapture cap;
    // Holds the v left by the single rotation above, to show that both refused calls below don't
    // touch their output.
    zvMatrix3d before = v;
    EXPECT_EQ(makeD(kA).diagonalizeSymmetric(v, ev), ZV_FAILURE);
    EXPECT_EQ(makeD(kA).diagonalizeSymmetricWarmStart(v, ev), ZV_FAILURE);
    EXPECT_TRUE(v.isApproximatelyEqual(before, 0.0));
    EXPECT_TRUE(cap.hasId(0x15E84635));
    EXPECT_TRUE(cap.contains("Attempted to diagonalize an unsymmetric matrix in zvMatrix3d::diagonalizeSymmetric"));
    // Both entry points report the same id, so the function name in the text is what tells them
    // apart.
    EXPECT_TRUE(cap.contains("zvMatrix3d::diagonalizeSymmetricWarmStart"));
}

TEST(zvMatrix3d, AliasingAsserts)
{
    zvMatrix3d a = makeD(kA), b = makeD(kB);
    zvTest::MessageCapture cap;
    // The left operand is the destination, which the product doesn't allow. The assert reports and
    // the test carries on; the contents of a are not checked afterwards.
    a.setMul(a, b);
    EXPECT_TRUE(cap.contains("this != &aTb"));
    zvMatrix3d_setMul(&a, a, b);
    EXPECT_TRUE(cap.contains("thisMtx != &aTb"));
    a.setTransposeMul(a, b);
    EXPECT_TRUE(cap.hasId(0xF032E412));
    EXPECT_TRUE(cap.contains("this != (zvMatrix3d*)&bTa"));

    // The right operand may alias: the product goes through a temporary.
    zvTest::MessageCapture quiet;
    // Restores a after the aliased calls overwrote it, and expect is computed before b becomes a
    // destination.
    a = makeD(kA);
    zvMatrix3d expect;
    expect.setMul(a, b);
    b.setMul(a, b);
    EXPECT_TRUE(b.isApproximatelyEqual(expect, 0.0));
    EXPECT_TRUE(quiet.lines().empty());
}
