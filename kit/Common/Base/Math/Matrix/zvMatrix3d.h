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

    void transpose();
    void setTranspose(const zvMatrix3d& m);
    /// this = a * b; this must be neither a nor b.
    void setMul(const zvMatrix3d& a, const zvMatrix3d& b);
    void add(const zvMatrix3d& m);
    void sub(const zvMatrix3d& m);
    void mulScalar(zvSimdDouble64 s);
    /// this * v (x, y, z; w = 0).
    void multiplyVector(const zvVector4d& v, zvVector4d& out) const;
    zvSimdDouble64 getDeterminant() const;
    /// ZV_FAILURE (this unchanged) when |det| is not above eps.
    zvResult invert(zvSimdDouble64 eps);
    bool isApproximatelyEqual(const zvMatrix3d& b, zvDouble64 eps) const;
    ZV_FORCE_INLINE bool isOk() const { return m_col0.isOk<3>() && m_col1.isOk<3>() && m_col2.isOk<3>(); }

    zvVector4d m_col0;
    zvVector4d m_col1;
    zvVector4d m_col2;
};
static_assert(sizeof(zvMatrix3d) == 96 && alignof(zvMatrix3d) == 32);

class zvRotationd : public zvMatrix3d
{
public:
    zvRotationd() = default;
    /// From a unit quaternion; asserts when it is not normalised within 0.001.
    void setFromQuaternion(const zvQuaterniond& q);
    /// Columns unit length within eps and c0 x c1 within eps of c2.
    bool isOrthonormal(zvDouble64 eps = 1e-5) const;
    /// isOrthonormal(1e-5) and no NaN.
    bool isOk() const;
};
static_assert(sizeof(zvRotationd) == 96);
