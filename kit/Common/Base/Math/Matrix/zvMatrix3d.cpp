/*
 * Does 3x3 double-precision algebra column by column: products, transposes, inverses by cross
 * products, Jacobi eigen-decomposition and rotations rebuilt through quaternions. The matrix
 * products build their result in a local and assign it last, so a target that is also read is not
 * overwritten half way. Inversion takes cross products of column pairs as rows, divides by the
 * determinant and then transposes. The eigen solvers share the helpers in the unnamed namespace:
 * pick a pivot, rotate it to zero, measure what is left off the diagonal, and finally read the
 * eigenvalues from the diagonal.
 */
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtild.h>

#include <cmath>
#include <initializer_list>

void zvMatrix3d::setIdentity()
{
    m_col0 = zvVector4d::getConstant<ZV_QUADREAL_1000>();
    m_col1 = zvVector4d::getConstant<ZV_QUADREAL_0100>();
    m_col2 = zvVector4d::getConstant<ZV_QUADREAL_0010>();
}

void zvMatrix3d::setZero()
{
    m_col0.setZero();
    m_col1.setZero();
    m_col2.setZero();
}

const zvVector4d& zvMatrix3d::getColumn(int i) const
{
    // If the assert does not stop execution, an index below 0 selects column 0 and one above 2
    // selects column 2, so no access leaves the matrix.
    ZV_ASSERT(0x6D0C31DA, i >= 0 && i < 3, "column index");
    return i <= 0 ? m_col0 : (i == 1 ? m_col1 : m_col2);
}

zvVector4d& zvMatrix3d::getColumn(int i)
{
    ZV_ASSERT(0x6D0C31DA, i >= 0 && i < 3, "column index");
    return i <= 0 ? m_col0 : (i == 1 ? m_col1 : m_col2);
}

void zvMatrix3d::setTranspose(const zvMatrix3d& m)
{
    // Built in a local because transpose() passes this same matrix as m. The w lanes of the result
    // are set to 0 whatever m held there.
    zvMatrix3d t;
    t.m_col0.set(m.m_col0.getComponent<0>(), m.m_col1.getComponent<0>(), m.m_col2.getComponent<0>(), 0.0);
    t.m_col1.set(m.m_col0.getComponent<1>(), m.m_col1.getComponent<1>(), m.m_col2.getComponent<1>(), 0.0);
    t.m_col2.set(m.m_col0.getComponent<2>(), m.m_col1.getComponent<2>(), m.m_col2.getComponent<2>(), 0.0);
    *this = t;
}

void zvMatrix3d::transpose()
{
    setTranspose(*this);
}

void zvMatrix3d::multiplyVector(const zvVector4d& v, zvVector4d& out) const
{
    // The product is the sum of the columns weighted by v.x, v.y and v.z; v.w plays no part.
    // Collecting it in r lets out be v itself or a column of this matrix.
    zvVector4d r;
    r.setMul(m_col0, v.getX());
    r.addMul(m_col1, v.getY());
    r.addMul(m_col2, v.getZ());
    out = r;
}

void zvMatrix3d::setMul(const zvMatrix3d& a, const zvMatrix3d& b)
{
    ZV_ASSERT(0x6D9D1D43, this != &a, "this != &aTb");
    // Each column of the product is a applied to the matching column of b. Since r is assigned
    // last, b may be this matrix.
    zvMatrix3d r;
    a.multiplyVector(b.m_col0, r.m_col0);
    a.multiplyVector(b.m_col1, r.m_col1);
    a.multiplyVector(b.m_col2, r.m_col2);
    *this = r;
}

void zvMatrix3d::add(const zvMatrix3d& m)
{
    m_col0.add(m.m_col0);
    m_col1.add(m.m_col1);
    m_col2.add(m.m_col2);
}

void zvMatrix3d::sub(const zvMatrix3d& m)
{
    m_col0.sub(m.m_col0);
    m_col1.sub(m.m_col1);
    m_col2.sub(m.m_col2);
}

void zvMatrix3d::mulScalar(zvSimdDouble64 s)
{
    m_col0.mul(s);
    m_col1.mul(s);
    m_col2.mul(s);
}

zvSimdDouble64 zvMatrix3d::getDeterminant() const
{
    zvVector4d c;
    // Triple product (c0 x c1) . c2. For diag(2, 4, 5) the cross product is (0, 0, 8) and the
    // result 40.
    c.setCross(m_col0, m_col1);
    return c.dot<3>(m_col2);
}

zvResult zvMatrix3d::invert(zvSimdDouble64 eps)
{
    zvVector4d r0, r1, r2;
    r0.setCross(m_col1, m_col2);
    r1.setCross(m_col2, m_col0);
    r2.setCross(m_col0, m_col1);
    const zvSimdDouble64 det = m_col0.dot<3>(r0);
    zvSimdDouble64 absDet;
    absDet.setAbs(det);
    // The determinant scales with the cube of the element size, hence eps cubed: eps = 0.01 sets
    // the limit at 1e-6, and diag(0.1, 0.1, 0.1) with determinant 1e-3 still inverts. Nothing has
    // been written to the members yet, so a failure leaves them as they were.
    if (!absDet.isGreater(eps * eps * eps))
    {
        return ZV_FAILURE;
    }
    const zvSimdDouble64 inv(zvSseMathD::reciprocalFast(det.m_real));
    r0.mul(inv);
    r1.mul(inv);
    r2.mul(inv);
    // The cross products are the rows of the inverse.
    m_col0 = r0;
    m_col1 = r1;
    m_col2 = r2;
    transpose();
    return ZV_SUCCESS;
}

void zvMatrix3d::setInverse(const zvMatrix3d& m)
{
    // All reads of m finish before the first member is written, so m may be this matrix.
    zvVector4d r0, r1, r2;
    r0.setCross(m.m_col1, m.m_col2);
    r1.setCross(m.m_col2, m.m_col0);
    r2.setCross(m.m_col0, m.m_col1);
    zvSimdDouble64 inv;
    inv.setReciprocal(m.m_col0.dot<3>(r0));
    r0.mul(inv);
    r1.mul(inv);
    r2.mul(inv);
    m_col0 = r0;
    m_col1 = r1;
    m_col2 = r2;
    transpose();
}

void zvMatrix3d::setInverseSymmetric(const zvMatrix3d& m)
{
    zvVector4d a0, a1, a2;
    a0.setAbs(m.m_col0);
    a1.setAbs(m.m_col1);
    a2.setAbs(m.m_col2);
    // The tolerance is relative: the product of the three columns' absolute sums bounds abs(det)
    // from above and scales with the cube of the elements just as the determinant does. Scaling m
    // therefore does not change which branch is taken, apart from rounding, overflow or underflow.
    const zvSimdDouble64 tol = zvSimdDouble64::getConstant<ZV_QUADREAL_EPS>() * a0.horizontalAdd<3>() *
                               a1.horizontalAdd<3>() * a2.horizontalAdd<3>();
    zvVector4d r0, r1, r2;
    r0.setCross(m.m_col1, m.m_col2);
    r1.setCross(m.m_col2, m.m_col0);
    r2.setCross(m.m_col0, m.m_col1);
    const zvSimdDouble64 det = m.m_col0.dot<3>(r0);
    zvSimdDouble64 absDet;
    absDet.setAbs(det);
    // Both lanes of a replicated scalar agree, so the comparison mask is consistent by construction.
    if (tol.isLess(absDet))
    {
        const zvSimdDouble64 inv(zvSseMathD::reciprocalFast(det.m_real));
        // The rows of the inverse are stored as columns with no transpose, which is valid because
        // the inverse of a symmetric matrix is symmetric. An unsymmetric m would give the
        // transposed inverse. For diag(2, 4, 5), r0 is (20, 0, 0) and det is 40, so the first
        // column becomes (0.5, 0, 0).
        m_col0.setMul(r0, inv);
        m_col1.setMul(r1, inv);
        m_col2.setMul(r2, inv);
    }
    else
    {
        setZero();
    }
}

void zvMatrix3d::invertSymmetric()
{
    const zvMatrix3d m = *this;
    setInverseSymmetric(m);
}

bool zvMatrix3d::isApproximatelyEqual(const zvMatrix3d& b, zvDouble64 eps) const
{
    const zvSimdDouble64 e(eps);
    return m_col0.allEqual<3>(b.m_col0, e) && m_col1.allEqual<3>(b.m_col1, e) && m_col2.allEqual<3>(b.m_col2, e);
}

bool zvMatrix3d::isApproximatelyEqual(const zvMatrix3d& b, zvSimdDouble64 eps) const
{
    // The maximum over the columns first; a NaN difference must not pass, which allEqual ensures.
    return isApproximatelyEqual(b, eps.getReal());
}

bool zvMatrix3d::isSymmetric(zvDouble64 eps) const
{
    // eps is an absolute bound on the difference of mirrored elements, not scaled by the size of
    // the matrix.
    zvMatrix3d t;
    t.setTranspose(*this);
    return isApproximatelyEqual(t, eps);
}

void zvMatrix3d::setDiagonal(const zvVector4d& v)
{
    // v is read again after m_col0 and m_col1 are written, so it must not refer to either of them.
    m_col0.set(v.getComponent<0>(), 0.0, 0.0, 0.0);
    m_col1.set(0.0, v.getComponent<1>(), 0.0, 0.0);
    m_col2.set(0.0, 0.0, v.getComponent<2>(), 0.0);
}

void zvMatrix3d::getRows(zvVector4d& r0, zvVector4d& r1, zvVector4d& r2) const
{
    zvMatrix3d t;
    t.setTranspose(*this);
    r0 = t.m_col0;
    r1 = t.m_col1;
    r2 = t.m_col2;
}

void zvMatrix3d::mul(const zvMatrix3d& b)
{
    // The copy keeps the left operand distinct from the target, as the assert in setMul demands. b
    // may be this matrix.
    const zvMatrix3d a = *this;
    setMul(a, b);
}

void zvMatrix3d_setMul(zvMatrix3d* thisMtx, const zvMatrix3d& a, const zvMatrix3d& b)
{
    ZV_ASSERT(0x6D9D1D43, thisMtx != &a, "thisMtx != &aTb");
    zvMatrix3d r;
    a.multiplyVector(b.m_col0, r.m_col0);
    a.multiplyVector(b.m_col1, r.m_col1);
    a.multiplyVector(b.m_col2, r.m_col2);
    *thisMtx = r;
}

void zvMatrix3d::setTransposeMul(const zvMatrix3d& a, const zvMatrix3d& b)
{
    ZV_ASSERT(0xF032E412, this != &a, "this != (zvMatrix3d*)&bTa");
    zvMatrix3d r;
    // Element (r, k) is column r of a dotted with column k of b, so the transpose of a is never
    // formed.
    for (int k = 0; k < 3; k++)
    {
        const zvVector4d& bk = b.getColumn(k);
        r.getColumn(k).set(a.m_col0.dot<3>(bk).getReal(), a.m_col1.dot<3>(bk).getReal(), a.m_col2.dot<3>(bk).getReal(),
                           0.0);
    }
    *this = r;
}

void zvMatrix3d::setMulByTranspose(const zvMatrix3d& a, const zvMatrix3d& b)
{
    zvMatrix3d bt;
    bt.setTranspose(b);
    zvMatrix3d r;
    a.multiplyVector(bt.m_col0, r.m_col0);
    a.multiplyVector(bt.m_col1, r.m_col1);
    a.multiplyVector(bt.m_col2, r.m_col2);
    *this = r;
}

void zvMatrix3d::changeBasis(const zvMatrix3d& r)
{
    // The order matters: R * this goes into t first, then t is multiplied by R^T. For a rotation R
    // this re-expresses a tensor, such as an inertia, in the rotated axes.
    zvMatrix3d t;
    t.setMul(r, *this);
    setMulByTranspose(t, r);
}

void zvMatrix3d::setMulScalar(const zvMatrix3d& m, zvSimdDouble64 s)
{
    m_col0.setMul(m.m_col0, s);
    m_col1.setMul(m.m_col1, s);
    m_col2.setMul(m.m_col2, s);
}

void zvMatrix3d::addDiagonalMul(const zvVector4d& v, const zvMatrix3d& m)
{
    // Multiplying each column by v lane by lane scales row r of m by v[r]: v = (2, 3, 4) adds
    // twice row 0, three times row 1 and four times row 2. v must not be m_col0 or m_col1, which
    // change before its last use.
    zvVector4d t;
    t.setMul(v, m.m_col0);
    m_col0.add(t);
    t.setMul(v, m.m_col1);
    m_col1.add(t);
    t.setMul(v, m.m_col2);
    m_col2.add(t);
}

void zvMatrix3d::setCrossSkewSymmetric(const zvVector4d& v)
{
    // The components are copied out before any column is written, so v may be a column of this
    // matrix.
    const zvDouble64 x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
    m_col0.set(0.0, z, -y, 0.0);
    m_col1.set(-z, 0.0, x, 0.0);
    m_col2.set(y, -x, 0.0, 0.0);
}

zvSimdDouble64 zvMatrix3d::getFrobeniusNormSquared() const
{
    return m_col0.lengthSquared<3>() + m_col1.lengthSquared<3>() + m_col2.lengthSquared<3>();
}

namespace
{
    struct JacobiPivot
    {
        int p, q;
    };

    // Finds the largest off-diagonal magnitude in the upper triangle, so p < q holds for the
    // result. Ties keep the earlier pair. With magnitudes 1, 3, 2 for (0,1), (0,2), (1,2) it
    // returns (0, 2).
    JacobiPivot choosePivot(const zvMatrix3d& a)
    {
        const zvDouble64 a01 = std::fabs(a.getElement(0, 1));
        const zvDouble64 a02 = std::fabs(a.getElement(0, 2));
        const zvDouble64 a12 = std::fabs(a.getElement(1, 2));
        JacobiPivot r = {0, 1};
        if (a02 > a01)
            r = {0, 2};
        if (a12 > (a01 > a02 ? a01 : a02))
            r = {1, 2};
        return r;
    }

    zvDouble64 offDiagonal(const zvMatrix3d& a)
    {
        const zvDouble64 a01 = a.getElement(0, 1), a02 = a.getElement(0, 2), a12 = a.getElement(1, 2);
        // Doubled to count the mirrored lower elements, which makes the sum comparable with the
        // squared Frobenius norm used in the thresholds.
        return 2.0 * (a01 * a01 + a02 * a02 + a12 * a12);
    }

    /// A = J^T (A J), V = V J for the rotation zeroing a(p, q).
    void jacobiStep(zvMatrix3d& a, zvMatrix3d& v, JacobiPivot piv, bool testZero)
    {
        const int p = piv.p, q = piv.q;
        const zvDouble64 apq = a.getElement(p, q);
        zvDouble64 c = 1.0, s = 0.0;
        // With testZero set, a zero pivot keeps c = 1 and s = 0, an identity rotation, instead of
        // dividing by zero in theta. A caller passing false must rule out a zero pivot itself.
        if (!testZero || apq != 0.0)
        {
            const zvDouble64 theta = (a.getElement(q, q) - a.getElement(p, p)) / (2.0 * apq);
            const zvDouble64 root = std::sqrt(theta * theta + 1.0);
            // t is the tangent of the rotation angle, the smaller root of t^2 + 2 theta t - 1 = 0.
            // Matching the sign of root to theta avoids cancellation and keeps abs(t) at most 1, a
            // turn of at most 45 degrees. With a(p,p) = a(q,q) = 2 and apq = 1, theta is 0 and t
            // is 1, and the diagonal becomes 1 and 3.
            const zvDouble64 t = theta >= 0.0 ? 1.0 / (theta + root) : 1.0 / (theta - root);
            c = 1.0 / std::sqrt(t * t + 1.0);
            s = t * c;
        }
        zvMatrix3d j;
        j.setIdentity();
        j.setElement(p, p, c);
        j.setElement(p, q, s);
        j.setElement(q, p, -s);
        j.setElement(q, q, c);

        zvMatrix3d aj, jt;
        aj.setMul(a, j);
        jt.setTranspose(j);
        a.setMul(jt, aj);
        // A separate target is needed because setMul asserts that it is not the left operand.
        // Accumulating on the right keeps column k of v paired with diagonal element k of a.
        zvMatrix3d vj;
        vj.setMul(v, j);
        v = vj;
    }

    void writeEigenValues(const zvMatrix3d& a, zvVector4d& eigenValues)
    {
        const zvDouble64 a22 = a.getElement(2, 2);
        // The values are not sorted; value k belongs to eigenvector column k. The w lane repeats
        // the third value.
        eigenValues.set(a.getElement(0, 0), a.getElement(1, 1), a22, a22);
    }
} // namespace

zvResult zvMatrix3d::diagonalizeSymmetric(zvMatrix3d& eigenVectors, zvVector4d& eigenValues, int maxIterations,
                                          zvDouble64 eps) const
{
    if (!isSymmetric(eps))
    {
        ZV_WARN(0x15E84635, "Attempted to diagonalize an unsymmetric matrix in zvMatrix3d::diagonalizeSymmetric");
        return ZV_FAILURE;
    }
    zvMatrix3d a = *this;
    zvMatrix3d v;
    v.setIdentity();
    // Both sides are squared sums, so eps is relative to the matrix norm here, while the symmetry
    // test above uses it as an absolute bound. Rotations preserve the norm, so one computation
    // serves the whole loop.
    const zvDouble64 threshold = eps * eps * getFrobeniusNormSquared().getReal();
    zvDouble64 off = offDiagonal(a);
    for (int iter = 0; off > threshold && iter < maxIterations; iter++)
    {
        jacobiStep(a, v, choosePivot(a), true);
        off = offDiagonal(a);
    }
    writeEigenValues(a, eigenValues);
    eigenVectors = v;
    // Running out of iterations still writes the best result so far, whereas the symmetry failure
    // leaves both outputs untouched.
    return off > threshold ? ZV_FAILURE : ZV_SUCCESS;
}

zvResult zvMatrix3d::diagonalizeSymmetricWarmStart(zvMatrix3d& eigenVectors, zvVector4d& eigenValues, int maxIterations,
                                                   zvDouble64 eps) const
{
    if (!isSymmetric(eps))
    {
        ZV_WARN(0x15E84635,
                "Attempted to diagonalize an unsymmetric matrix in zvMatrix3d::diagonalizeSymmetricWarmStart");
        return ZV_FAILURE;
    }
    // eigenVectors is an input as well and must hold a near-orthonormal basis on entry. V^T M V is
    // then nearly diagonal when the start is close to the answer, and few steps remain.
    zvMatrix3d v = eigenVectors;
    zvMatrix3d mv, a;
    mv.setMul(*this, v);
    a.setTransposeMul(v, mv);
    const zvDouble64 threshold = eps * eps * getFrobeniusNormSquared().getReal();
    zvDouble64 off = offDiagonal(a);
    // Equality continues the loop, so a zero matrix, with both sides 0, reaches jacobiStep with a
    // zero pivot; testZero turns that into an identity rotation.
    for (int iter = 0; off >= threshold && iter < maxIterations; iter++)
    {
        jacobiStep(a, v, choosePivot(a), true);
        off = offDiagonal(a);
    }
    // Removes length drift carried in from the starting vectors or built up by the products. It
    // does not restore right angles between the columns.
    v.m_col0.normalize<3>();
    v.m_col1.normalize<3>();
    v.m_col2.normalize<3>();
    writeEigenValues(a, eigenValues);
    eigenVectors = v;
    return off > threshold ? ZV_FAILURE : ZV_SUCCESS;
}

void zvMatrix3d::diagonalizeSymmetricUnchecked(zvMatrix3d& eigenVectors, zvVector4d& eigenValues,
                                               int maxIterations) const
{
    zvMatrix3d a = *this;
    zvMatrix3d v;
    v.setIdentity();
    const zvDouble64 threshold =
        getFrobeniusNormSquared().getReal() * zvSimdDouble64::getConstant<ZV_QUADREAL_EPS_SQRD>().getReal();
    for (int iter = 0; iter < maxIterations; iter++)
    {
        const JacobiPivot piv = choosePivot(a);
        const zvDouble64 apq = a.getElement(piv.p, piv.q);
        // A zero pivot means the matrix is diagonal already (this also covers the zero matrix,
        // whose threshold is 0 and whose rotation would be 0/0).
        if (apq * apq < threshold || apq == 0.0)
            break;
        // The zero test can be skipped because the break above has already excluded a zero pivot.
        jacobiStep(a, v, piv, false);
    }
    writeEigenValues(a, eigenValues);
    eigenVectors = v;
}

void zvRotationd::setFromQuaternion(const zvQuaterniond& q)
{
    zvVector4Util::convertQuaternionToRotation(q, *this);
}

void zvRotationd::setAxisAngle(const zvVector4d& axis, zvSimdDouble64 angle)
{
    zvQuaterniond q;
    q.setAxisAngle(axis, angle);
    setFromQuaternion(q);
}

void zvRotationd::renormalize()
{
    zvQuaterniond q;
    q.setFromRotationNoCheck(*this);
    // Must come before the conversion back, which expects a unit quaternion. A unit quaternion
    // describes a pure rotation, so this one scaling corrects both the column lengths and the
    // angles between them.
    q.m_vec.mul(zvSimdDouble64(zvSseMathD::sqrtInverseFast(q.m_vec.lengthSquared<4>().m_real)));
    ZV_ASSERT(0x70DC41CC, q.isNormalized(), "zvRotationd used for zvQuaterniond construction is invalid.");
    setFromQuaternion(q);
}

bool zvRotationd::isOrthonormal(zvDouble64 eps) const
{
    const zvSimdDouble64 e(eps);
    for (const zvVector4d* c : {&m_col0, &m_col1, &m_col2})
    {
        // One-sided: a column shorter than unit length passes.
        if ((c->lengthSquared<3>() - zvSimdDouble64(1.0)).isGreater(e))
            return false;
    }
    // Besides right angles this checks handedness: for diag(1, 1, -1) the cross product is (0, 0,
    // 1) while column 2 is (0, 0, -1), so a reflection is rejected.
    zvVector4d cr;
    cr.setCross(m_col0, m_col1);
    return cr.allEqual<3>(m_col2, e);
}

bool zvRotationd::isOk() const
{
    // The base class must be named, since an unqualified isOk() would call this method again
    // without end.
    return zvMatrix3d::isOk() && isOrthonormal(1e-5);
}
