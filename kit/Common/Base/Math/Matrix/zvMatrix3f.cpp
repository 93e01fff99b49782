/*
 * Computes inverses, tolerance comparisons and eigen-decompositions of 3x3 matrices. The inverses
 * share one scheme, cross products of column pairs divided by the determinant, and differ in how
 * they treat a determinant near zero. The diagonalizers repeat choosePivot and jacobiStep on a
 * working copy until the off-diagonal part is negligible or the iteration limit is reached, while
 * the same rotations accumulate in the eigenvector matrix. Pivots are read from the upper triangle
 * alone, so the input has to be symmetric.
 */
#include <Common/Base/Math/Matrix/zvMatrix3f.h>

#include <cmath>

void zvMatrix3f::changeBasis(const zvMatrix3f& r)
{
    zvMatrix3f t;
    t.setMul(r, *this);
    setMulByTranspose(t, r);
}

void zvMatrix3f::setCrossSkewSymmetric(const zvVector4f& v)
{
    // For v = (1, 0, 0) the columns are (0, 0, 0), (0, 0, 1) and (0, -1, 0), so M * (0, 1, 0) =
    // (0, 0, 1). Reading v into locals first lets it be one of this matrix's own columns.
    const zvReal x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
    m_col0.set(0.0f, z, -y, 0.0f);
    m_col1.set(-z, 0.0f, x, 0.0f);
    m_col2.set(y, -x, 0.0f, 0.0f);
}

zvResult zvMatrix3f::invert(zvSimdReal eps)
{
    zvVector4f r0, r1, r2;
    // The cross products are the rows of the inverse times the determinant. For diag(2, 4, 5), r0
    // = (20, 0, 0) and det = 40, giving the row (0.5, 0, 0).
    r0.setCross(m_col1, m_col2);
    r1.setCross(m_col2, m_col0);
    r2.setCross(m_col0, m_col1);
    const zvSimdReal det = m_col0.dot<3>(r0);
    zvSimdReal absDet;
    absDet.setAbs(det);
    // The determinant grows with the cube of the element size, hence the cubed eps: 0.01 rejects
    // |det| up to 1e-6.
    if (absDet.isGreater(eps * eps * eps))
    {
        zvSimdReal inv;
        inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(det);
        r0.mul(inv);
        r1.mul(inv);
        r2.mul(inv);
        zvSseMath::transpose3(r0.m_quad, r1.m_quad, r2.m_quad, m_col0.m_quad, m_col1.m_quad, m_col2.m_quad);
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

zvResult zvMatrix3f::invert(zvReal eps) { return invert(zvSimdReal(eps)); }

void zvMatrix3f::setInverse(const zvMatrix3f& m)
{
    zvVector4f r0, r1, r2;
    r0.setCross(m.m_col1, m.m_col2);
    r1.setCross(m.m_col2, m.m_col0);
    r2.setCross(m.m_col0, m.m_col1);
    const zvSimdReal det = m.m_col0.dot<3>(r0);
    zvSimdReal inv;
    inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(det);
    r0.mul(inv);
    r1.mul(inv);
    r2.mul(inv);
    zvSseMath::transpose3(r0.m_quad, r1.m_quad, r2.m_quad, m_col0.m_quad, m_col1.m_quad, m_col2.m_quad);
}

void zvMatrix3f::setInverseSymmetric(const zvMatrix3f& m)
{
    zvVector4f a0, a1, a2;
    a0.setAbs(m.m_col0);
    a1.setAbs(m.m_col1);
    a2.setAbs(m.m_col2);
    // |det| cannot exceed the product of the column lengths, nor therefore this product of
    // absolute column sums. Scaling m by k scales both sides of the test by k^3, so the cut-off
    // does not depend on the matrix's magnitude. A zero matrix gives 0 < 0 and takes the else
    // branch.
    const zvSimdReal tol = zvSimdReal_Eps * a0.horizontalAdd<3>() * a1.horizontalAdd<3>() * a2.horizontalAdd<3>();

    zvVector4f r0, r1, r2;
    r0.setCross(m.m_col1, m.m_col2);
    r1.setCross(m.m_col2, m.m_col0);
    r2.setCross(m.m_col0, m.m_col1);
    const zvSimdReal det = m.m_col0.dot<3>(r0);
    zvSimdReal absDet;
    absDet.setAbs(det);
    const zvVector4fComparison ok = tol < absDet;
    zvSimdReal::assertCompareMask(ok);
    if (ok.allAreSet())
    {
        zvSimdReal inv;
        inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(det);
        // The inverse of a symmetric matrix is symmetric, so its rows serve as columns and no
        // transpose is needed.
        m_col0.setMul(r0, inv);
        m_col1.setMul(r1, inv);
        m_col2.setMul(r2, inv);
    }
    else
    {
        setZero();
    }
}

void zvMatrix3f::invertSymmetric()
{
    const zvMatrix3f m = *this;
    setInverseSymmetric(m);
}

bool zvMatrix3f::isApproximatelyEqual(const zvMatrix3f& b, zvSimdReal eps) const
{
    zvVector4f d0, d1, d2;
    d0.setSub(m_col0, b.m_col0);
    d1.setSub(m_col1, b.m_col1);
    d2.setSub(m_col2, b.m_col2);
    d0.setAbs(d0);
    d1.setAbs(d1);
    d2.setAbs(d2);
    zvVector4f m;
    m.setMax(d0, d1);
    m.setMax(m, d2);
    // A NaN difference must not pass: max would drop it, so test each column.
    return m.allLessEqual3(eps) && d0.isOk<3>() && d1.isOk<3>() && d2.isOk<3>();
}

bool zvMatrix3f::isApproximatelyEqual(const zvMatrix3f& b, zvReal eps) const
{
    const zvSimdReal e(eps);
    zvVector4f d;
    d.setSub(m_col0, b.m_col0);
    if (!d.allEqualZero<3>(e))
        return false;
    d.setSub(m_col1, b.m_col1);
    if (!d.allEqualZero<3>(e))
        return false;
    d.setSub(m_col2, b.m_col2);
    return d.allEqualZero<3>(e);
}

bool zvMatrix3f::isSymmetric(zvReal eps) const
{
    // The tolerance is absolute: mirrored elements 1000 and 1000.01 fail the default 1e-3.
    zvMatrix3f t;
    t.setTranspose(*this);
    return isApproximatelyEqual(t, eps);
}

namespace
{
    struct JacobiRotation
    {
        int p, q;
    };

    ZV_FORCE_INLINE JacobiRotation choosePivot(const zvMatrix3f& a)
    {
        // Strict comparisons keep the earlier pair on a tie: magnitudes 1, 3, 3 for (0,1), (0,2),
        // (1,2) select (0, 2). p < q holds for each result.
        const zvReal a01 = std::fabs(a.getElement(0, 1));
        const zvReal a02 = std::fabs(a.getElement(0, 2));
        const zvReal a12 = std::fabs(a.getElement(1, 2));
        JacobiRotation r = {0, 1};
        if (a02 > a01)
            r = {0, 2};
        if (a12 > (a01 > a02 ? a01 : a02))
            r = {1, 2};
        return r;
    }

    ZV_FORCE_INLINE zvReal offDiagonal(const zvMatrix3f& a)
    {
        const zvReal a01 = a.getElement(0, 1), a02 = a.getElement(0, 2), a12 = a.getElement(1, 2);
        // Doubled to count the mirrored lower elements, which makes the sum comparable with the
        // squared Frobenius norm.
        return 2.0f * (a01 * a01 + a02 * a02 + a12 * a12);
    }

    /// A = J^T (A J), V = V J for the rotation zeroing a(p, q).
    void jacobiStep(zvMatrix3f& a, zvMatrix3f& v, JacobiRotation piv, bool testZero)
    {
        const int p = piv.p, q = piv.q;
        const zvReal apq = a.getElement(p, q);
        zvReal c = 1.0f, s = 0.0f;
        if (!testZero || apq != 0.0f)
        {
            // With apq = 0 and equal diagonal elements this is 0/0, so a caller passing testZero =
            // false must have excluded a zero pivot.
            const zvReal theta = (a.getElement(q, q) - a.getElement(p, p)) / (2.0f * apq);
            const zvReal root = std::sqrt(theta * theta + 1.0f);
            // Takes the smaller root of t^2 + 2*theta*t - 1 = 0, so the angle stays within 45
            // degrees and the denominator never cancels. For app = aqq = 2 and apq = 1, theta = 0
            // and t = 1, and the diagonal becomes 1 and 3.
            const zvReal t = theta >= 0.0f ? 1.0f / (theta + root) : 1.0f / (theta - root);
            c = 1.0f / std::sqrt(t * t + 1.0f);
            s = t * c;
        }
        zvMatrix3f j;
        j.setIdentity();
        j.setElement(p, p, c);
        j.setElement(p, q, s);
        j.setElement(q, p, -s);
        j.setElement(q, q, c);

        // setMul may not write to its left operand, so the products go through temporaries.
        zvMatrix3f aj, jt;
        aj.setMul(a, j);
        jt.setTranspose(j);
        a.setMul(jt, aj);
        zvMatrix3f vj;
        vj.setMul(v, j);
        v = vj;
    }

    ZV_FORCE_INLINE void writeEigenValues(const zvMatrix3f& a, zvVector4f& eigenValues)
    {
        const zvReal a22 = a.getElement(2, 2);
        // Values follow the diagonal, unsorted, matching the eigenvector columns; w repeats the
        // third one.
        eigenValues.set(a.getElement(0, 0), a.getElement(1, 1), a22, a22);
    }
}

zvResult zvMatrix3f::diagonalizeSymmetric(zvMatrix3f& eigenVectors, zvVector4f& eigenValues, int maxIterations, zvReal eps) const
{
    if (!isSymmetric(eps))
    {
        ZV_WARN(0x15E84635, "Attempted to diagonalize an unsymmetric matrix in zvMatrix3f::diagonalizeSymmetric");
        return ZV_FAILURE;
    }
    zvMatrix3f a = *this;
    zvMatrix3f v;
    v.setIdentity();
    // Rotations preserve the Frobenius norm, so one threshold, relative to the input's size,
    // serves the whole loop.
    const zvReal threshold = eps * eps * getFrobeniusNormSquared().getReal();
    zvReal off = offDiagonal(a);
    for (int iter = 0; off > threshold && iter < maxIterations; iter++)
    {
        jacobiStep(a, v, choosePivot(a), true);
        off = offDiagonal(a);
    }
    // Results are written even when the iterations ran out; after a failed symmetry test the
    // outputs stay untouched.
    writeEigenValues(a, eigenValues);
    eigenVectors = v;
    return off > threshold ? ZV_FAILURE : ZV_SUCCESS;
}

zvResult zvMatrix3f::diagonalizeSymmetricWarmStart(zvMatrix3f& eigenVectors, zvVector4f& eigenValues, int maxIterations,
                                                   zvReal eps) const
{
    if (!isSymmetric(eps))
    {
        ZV_WARN(0x15E84635, "Attempted to diagonalize an unsymmetric matrix in zvMatrix3f::diagonalizeSymmetricWarmStart");
        return ZV_FAILURE;
    }
    zvMatrix3f v = eigenVectors;
    zvMatrix3f mv, a;
    // Expresses the matrix in the basis passed in, which must be orthonormal for a to keep the
    // same eigenvalues. A good guess leaves a nearly diagonal.
    mv.setMul(*this, v);
    a.setTransposeMul(v, mv);
    const zvReal threshold = eps * eps * getFrobeniusNormSquared().getReal();
    zvReal off = offDiagonal(a);
    // A zero matrix enters this loop (0 >= 0), so jacobiStep has to test for a zero pivot.
    for (int iter = 0; off >= threshold && iter < maxIterations; iter++)
    {
        jacobiStep(a, v, choosePivot(a), true);
        off = offDiagonal(a);
    }
    // Restores unit length lost to rounding, which would otherwise build up when the result seeds
    // the next call. It does not restore orthogonality.
    v.m_col0.normalize<3>();
    v.m_col1.normalize<3>();
    v.m_col2.normalize<3>();
    writeEigenValues(a, eigenValues);
    eigenVectors = v;
    return off > threshold ? ZV_FAILURE : ZV_SUCCESS;
}

void zvMatrix3f::diagonalizeSymmetricUnchecked(zvMatrix3f& eigenVectors, zvVector4f& eigenValues, int maxIterations) const
{
    zvMatrix3f a = *this;
    zvMatrix3f v;
    v.setIdentity();
    const zvReal threshold = getFrobeniusNormSquared().getReal() * ZV_REAL_EPSILON * ZV_REAL_EPSILON;
    for (int iter = 0; iter < maxIterations; iter++)
    {
        const JacobiRotation piv = choosePivot(a);
        const zvReal apq = a.getElement(piv.p, piv.q);
        // A zero pivot means the matrix is diagonal already (this also covers the zero matrix,
        // whose threshold is 0 and whose rotation would be 0/0).
        if (apq * apq < threshold || apq == 0.0f)
            break;
        // The break above has excluded a zero pivot, so the step can skip its own test.
        jacobiStep(a, v, piv, false);
    }
    writeEigenValues(a, eigenValues);
    eigenVectors = v;
}
