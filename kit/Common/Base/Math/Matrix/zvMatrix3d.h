#pragma once

// 3x3 double matrix of three zvVector4d columns; element (r, k) is lane r
// of column k. zvRotationd is one expected to be orthonormal.

#include <Common/Base/Math/Vector/zvVector4d.h>

class zvQuaterniond;

class zvMatrix3d
{
public:
    zvMatrix3d() = default;

    void setIdentity();
    void setZero();
    ZV_FORCE_INLINE void setColumns(const zvVector4d& c0, const zvVector4d& c1, const zvVector4d& c2)
    {
        m_col0 = c0;
        m_col1 = c1;
        m_col2 = c2;
    }
    const zvVector4d& getColumn(int i) const;
    zvVector4d& getColumn(int i);
    ZV_FORCE_INLINE zvDouble64 getElement(int r, int c) const { return getColumn(c).getComponent(r); }
    ZV_FORCE_INLINE void setElement(int r, int c, zvDouble64 v) { getColumn(c).setComponent(r, v); }

    /// diag(v.x, v.y, v.z) with zero w lanes.
    void setDiagonal(const zvVector4d& v);
    ZV_FORCE_INLINE void setDiagonal(zvDouble64 a, zvDouble64 b, zvDouble64 c) { setDiagonal(zvVector4d(a, b, c, 0.0)); }
    /// The three rows as vectors (w = 0).
    void getRows(zvVector4d& r0, zvVector4d& r1, zvVector4d& r2) const;
    /// One element as a scalar.
    template <int R, int C> ZV_FORCE_INLINE zvSimdDouble64 getElement() const
    {
        static_assert(C >= 0 && C <= 2, "column index");
        return (C == 0 ? m_col0 : (C == 1 ? m_col1 : m_col2)).template broadcast<R>();
    }

    void transpose();
    void setTranspose(const zvMatrix3d& m);
    /// this = a * b; this must not be a.
    void setMul(const zvMatrix3d& a, const zvMatrix3d& b);
    /// this = this * b
    void mul(const zvMatrix3d& b);
    /// this = a^T * b; this must not be a.
    void setTransposeMul(const zvMatrix3d& a, const zvMatrix3d& b);
    /// this = a * b^T
    void setMulByTranspose(const zvMatrix3d& a, const zvMatrix3d& b);
    /// this = R * this * R^T
    void changeBasis(const zvMatrix3d& r);
    void add(const zvMatrix3d& m);
    void sub(const zvMatrix3d& m);
    void mulScalar(zvSimdDouble64 s);
    void setMulScalar(const zvMatrix3d& m, zvSimdDouble64 s);
    /// this += diag(v) * m
    void addDiagonalMul(const zvVector4d& v, const zvMatrix3d& m);
    /// Columns (0, vz, -vy), (-vz, 0, vx), (vy, -vx, 0), so that M*u = v x u.
    void setCrossSkewSymmetric(const zvVector4d& v);
    /// this * v (x, y, z; w = 0).
    void multiplyVector(const zvVector4d& v, zvVector4d& out) const;
    zvSimdDouble64 getDeterminant() const;
    zvSimdDouble64 getFrobeniusNormSquared() const;
    /// In place; fails and leaves the matrix unchanged when abs(det) <= eps^3.
    zvResult invert(zvSimdDouble64 eps);
    zvResult invert(zvDouble64 eps) { return invert(zvSimdDouble64(eps)); }
    /// From m, no tolerance; a determinant of exactly 0 gives the zero matrix.
    void setInverse(const zvMatrix3d& m);
    /// Inverse of a symmetric matrix, the zero matrix when nearly singular.
    void invertSymmetric();
    void setInverseSymmetric(const zvMatrix3d& m);
    /// Every element within eps.
    bool isApproximatelyEqual(const zvMatrix3d& b, zvDouble64 eps) const;
    bool isApproximatelyEqual(const zvMatrix3d& b, zvSimdDouble64 eps) const;
    /// Equal to its transpose within eps (default: the float 1e-3).
    bool isSymmetric(zvDouble64 eps = 0.0010000000474974513) const;
    ZV_FORCE_INLINE bool isOk() const { return m_col0.isOk<3>() && m_col1.isOk<3>() && m_col2.isOk<3>(); }

    /// Jacobi eigen-decomposition with largest-element pivoting.
    zvResult diagonalizeSymmetric(zvMatrix3d& eigenVectors, zvVector4d& eigenValues, int maxIterations = 20,
                                  zvDouble64 eps = zvDouble64(ZV_REAL_EPSILON)) const;
    /// The same from the given eigenvectors as a start.
    zvResult diagonalizeSymmetricWarmStart(zvMatrix3d& eigenVectors, zvVector4d& eigenValues, int maxIterations = 20,
                                           zvDouble64 eps = zvDouble64(ZV_REAL_EPSILON)) const;
    /// No symmetry test and no result; stops at maxIterations or when the pivot is negligible (2^-104).
    void diagonalizeSymmetricUnchecked(zvMatrix3d& eigenVectors, zvVector4d& eigenValues, int maxIterations = 20) const;

    zvVector4d m_col0;
    zvVector4d m_col1;
    zvVector4d m_col2;
};
static_assert(sizeof(zvMatrix3d) == 96 && alignof(zvMatrix3d) == 32);

/// out = a * b; out must not be a.
void zvMatrix3d_setMul(zvMatrix3d* thisMtx, const zvMatrix3d& a, const zvMatrix3d& b);

class zvRotationd : public zvMatrix3d
{
public:
    zvRotationd() = default;
    /// From a unit quaternion; asserts when it is not normalised within 0.001.
    void setFromQuaternion(const zvQuaterniond& q);
    /// Through zvQuaterniond::setAxisAngle (with its axis assert).
    void setAxisAngle(const zvVector4d& axis, zvSimdDouble64 angle);
    void setAxisAngle(const zvVector4d& axis, zvDouble64 angle) { setAxisAngle(axis, zvSimdDouble64(angle)); }
    /// Orthonormal again through a quaternion.
    void renormalize();
    /// Column squared lengths at most 1 + eps (one-sided) and c0 x c1 within eps of c2.
    bool isOrthonormal(zvDouble64 eps = 1e-5) const;
    /// isOrthonormal(1e-5) and no NaN.
    bool isOk() const;
};
static_assert(sizeof(zvRotationd) == 96);
