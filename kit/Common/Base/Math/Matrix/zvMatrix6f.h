#pragma once

// 6x6 single-precision matrix of four 3x3 blocks (block row, block column):
// m00, m01, m10, m11. It couples linear and angular quantities in the
// constraint solver; a 6-vector is two zvVector4f (components 0-2, 3-5).

#include <Common/Base/Math/Matrix/zvMatrix3f.h>

class zvMatrix6f
{
public:
    zvMatrix6f() = default;

    void setIdentity();
    void setZero();

    /// Element (row r, column c), 0 <= r, c < 6.
    zvReal getElement(int r, int c) const;
    void setElement(int r, int c, zvReal v);

    /// Each block transposed and the off-diagonal blocks exchanged.
    void setTranspose(const zvMatrix6f& m);
    void transpose();

    void add(const zvMatrix6f& m);
    void sub(const zvMatrix6f& m);

    /// Block product a * b; this may alias a or b.
    void setMul(const zvMatrix6f& a, const zvMatrix6f& b);

    /// (outA, outB) = this * (a, b).
    void multiplyVector(const zvVector4f& a, const zvVector4f& b, zvVector4f& outA, zvVector4f& outB) const;

    /// Gauss-Jordan inversion with partial pivoting. A singular m is reported
    /// and gives ZV_FAILURE with this unchanged.
    zvResult setInverse(const zvMatrix6f& m);

    bool isApproximatelyEqual(const zvMatrix6f& m, zvReal eps) const;

    zvMatrix3f m_m00;
    zvMatrix3f m_m01;
    zvMatrix3f m_m10;
    zvMatrix3f m_m11;
};
static_assert(sizeof(zvMatrix6f) == 192 && alignof(zvMatrix6f) == 16);
