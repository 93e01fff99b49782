#pragma once

// 3x3 matrix of three column vectors; element (row r, column k) is lane r
// of column k. Only lanes 0-2 belong to the matrix; w lanes are unspecified
// unless an operation sets them.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvMatrix3f
{
public:
    zvMatrix3f() = default;

    ZV_FORCE_INLINE void setIdentity()
    {
        m_col0 = zvVector4f::getConstant<ZV_QUADREAL_1000>();
        m_col1 = zvVector4f::getConstant<ZV_QUADREAL_0100>();
        m_col2 = zvVector4f::getConstant<ZV_QUADREAL_0010>();
    }
    ZV_FORCE_INLINE static const zvMatrix3f& getIdentity()
    {
        return *reinterpret_cast<const zvMatrix3f*>(&g_vectorConstants[ZV_QUADREAL_1000]);
    }
    ZV_FORCE_INLINE void setZero()
    {
        m_col0.setZero();
        m_col1.setZero();
        m_col2.setZero();
    }
    /// diag(v.x, v.y, v.z) with zero w lanes.
    ZV_FORCE_INLINE void setDiagonal(const zvVector4f& v)
    {
        m_col0.m_quad = _mm_and_ps(v.m_quad, _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0)));
        m_col1.m_quad = _mm_and_ps(v.m_quad, _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0)));
        m_col2.m_quad = _mm_and_ps(v.m_quad, _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0)));
    }
    ZV_FORCE_INLINE void setDiagonal(zvReal a, zvReal b, zvReal c) { setDiagonal(zvVector4f(a, b, c, 0.0f)); }
    ZV_FORCE_INLINE void setColumns(const zvVector4f& c0, const zvVector4f& c1, const zvVector4f& c2)
    {
        m_col0 = c0;
        m_col1 = c1;
        m_col2 = c2;
    }
    /// The three rows as vectors (w lanes unspecified).
    ZV_FORCE_INLINE void getRows(zvVector4f& r0, zvVector4f& r1, zvVector4f& r2) const;

    template <int I> ZV_FORCE_INLINE const zvVector4f& getColumn() const
    {
        static_assert(I >= 0 && I <= 2, "column index");
        return I == 0 ? m_col0 : (I == 1 ? m_col1 : m_col2);
    }
    template <int I> ZV_FORCE_INLINE zvVector4f& getColumn()
    {
        static_assert(I >= 0 && I <= 2, "column index");
        return I == 0 ? m_col0 : (I == 1 ? m_col1 : m_col2);
    }
    template <int I> ZV_FORCE_INLINE void setColumn(const zvVector4f& c) { getColumn<I>() = c; }
    ZV_FORCE_INLINE const zvVector4f& getColumn(int i) const;
    ZV_FORCE_INLINE zvVector4f& getColumn(int i);
    ZV_FORCE_INLINE void setColumn(int i, const zvVector4f& c) { getColumn(i) = c; }

    /// Element (row, column); a row outside 0..3 asserts.
    ZV_FORCE_INLINE zvReal getElement(int row, int column) const { return getColumn(column).getComponent(row); }
    ZV_FORCE_INLINE void setElement(int row, int column, zvReal v) { getColumn(column).setComponent(row, v); }
    ZV_FORCE_INLINE zvReal operator()(int row, int column) const { return getElement(row, column); }
    /// One element as a scalar.
    template <int R, int C> ZV_FORCE_INLINE zvSimdReal getElement() const { return getColumn<C>().template broadcast<R>(); }

    ZV_FORCE_INLINE void transpose();
    ZV_FORCE_INLINE void setTranspose(const zvMatrix3f& m);

    /// this = a * b; this must not be a.
    ZV_FORCE_INLINE void setMul(const zvMatrix3f& a, const zvMatrix3f& b);
    /// this = this * b
    ZV_FORCE_INLINE void mul(const zvMatrix3f& b);
    /// this = a^T * b; this must not be a.
    ZV_FORCE_INLINE void setTransposeMul(const zvMatrix3f& a, const zvMatrix3f& b);
    /// this = a * b^T
    ZV_FORCE_INLINE void setMulByTranspose(const zvMatrix3f& a, const zvMatrix3f& b);
    /// this = R * this * R^T
    void changeBasis(const zvMatrix3f& r);
    ZV_FORCE_INLINE void mulScalar(zvSimdReal s)
    {
        m_col0.mul(s);
        m_col1.mul(s);
        m_col2.mul(s);
    }
    ZV_FORCE_INLINE void setMulScalar(const zvMatrix3f& m, zvSimdReal s)
    {
        m_col0.setMul(m.m_col0, s);
        m_col1.setMul(m.m_col1, s);
        m_col2.setMul(m.m_col2, s);
    }
    ZV_FORCE_INLINE void add(const zvMatrix3f& m)
    {
        m_col0.add(m.m_col0);
        m_col1.add(m.m_col1);
        m_col2.add(m.m_col2);
    }
    ZV_FORCE_INLINE void sub(const zvMatrix3f& m)
    {
        m_col0.sub(m.m_col0);
        m_col1.sub(m.m_col1);
        m_col2.sub(m.m_col2);
    }
    /// this += diag(v) * m
    ZV_FORCE_INLINE void addDiagonalMul(const zvVector4f& v, const zvMatrix3f& m)
    {
        m_col0.addMul(v, m.m_col0);
        m_col1.addMul(v, m.m_col1);
        m_col2.addMul(v, m.m_col2);
    }
    /// Columns (0, vz, -vy), (-vz, 0, vx), (vy, -vx, 0), so that M*u = v x u.
    void setCrossSkewSymmetric(const zvVector4f& v);

    /// row0 . (row1 x row2)
    ZV_FORCE_INLINE zvSimdReal getDeterminant() const;
    ZV_FORCE_INLINE zvSimdReal getFrobeniusNormSquared() const
    {
        return m_col0.lengthSquared<3>() + m_col1.lengthSquared<3>() + m_col2.lengthSquared<3>();
    }

    /// In place; fails and leaves the matrix unchanged when abs(det) <= eps^3.
    zvResult invert(zvReal eps);
    zvResult invert(zvSimdReal eps);
    /// From m, no tolerance; a determinant of exactly 0 gives the zero matrix.
    void setInverse(const zvMatrix3f& m);
    /// Inverse of a symmetric matrix, the zero matrix when nearly singular.
    void invertSymmetric();
    void setInverseSymmetric(const zvMatrix3f& m);

    /// Every element within eps.
    bool isApproximatelyEqual(const zvMatrix3f& b, zvReal eps) const;
    bool isApproximatelyEqual(const zvMatrix3f& b, zvSimdReal eps) const;
    /// Equal to its transpose within eps.
    bool isSymmetric(zvReal eps = 1e-3f) const;
    /// No NaN among the nine elements.
    ZV_FORCE_INLINE bool isOk() const { return m_col0.isOk<3>() && m_col1.isOk<3>() && m_col2.isOk<3>(); }

    /// Jacobi eigen-decomposition with largest-element pivoting.
    zvResult diagonalizeSymmetric(zvMatrix3f& eigenVectors, zvVector4f& eigenValues, int maxIterations = 20,
                                  zvReal eps = ZV_REAL_EPSILON) const;
    /// The same from the given eigenvectors as a start.
    zvResult diagonalizeSymmetricWarmStart(zvMatrix3f& eigenVectors, zvVector4f& eigenValues, int maxIterations = 20,
                                           zvReal eps = ZV_REAL_EPSILON) const;
    /// No symmetry test and no result; stops at maxIterations or when the pivot is negligible.
    void diagonalizeSymmetricUnchecked(zvMatrix3f& eigenVectors, zvVector4f& eigenValues, int maxIterations = 20) const;

    zvVector4f m_col0;
    zvVector4f m_col1;
    zvVector4f m_col2;
};
static_assert(sizeof(zvMatrix3f) == 48 && alignof(zvMatrix3f) == 16);

/// out = a * b; out must not be a.
ZV_FORCE_INLINE void zvMatrix3f_setMul(zvMatrix3f* thisMtx, const zvMatrix3f& a, const zvMatrix3f& b);

#include <Common/Base/Math/Matrix/zvMatrix3f.inl>
