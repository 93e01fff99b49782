#pragma once

// Rigid double transform: rotation, then translation. As a 4x4 matrix its
// columns are (c0, 0), (c1, 0), (c2, 0), (t, 1).

#include <Common/Base/Math/Matrix/zvMatrix3d.h>

class zvQuaterniond;
class zvQsTransformd;

class zvTransformd
{
public:
    zvTransformd() = default;
    ZV_FORCE_INLINE zvTransformd(const zvRotationd& r, const zvVector4d& t) : m_rotation(r), m_translation(t) {}

    void setIdentity();
    ZV_FORCE_INLINE void set(const zvRotationd& r, const zvVector4d& t)
    {
        m_rotation = r;
        m_translation = t;
    }
    void set(const zvQuaterniond& q, const zvVector4d& t);
    ZV_FORCE_INLINE const zvRotationd& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE const zvVector4d& getTranslation() const { return m_translation; }
    /// a * b: b first, then a; this must not be a.
    void setMul(const zvTransformd& a, const zvTransformd& b);
    /// this = this * b
    void setMulEq(const zvTransformd& b);
    /// inverse(a) * b: R = Ra^T Rb, t = Ra^T (tb - ta); this must not be a.
    void setMulInverseMul(const zvTransformd& a, const zvTransformd& b);
    /// a * inverse(b): R = Ra Rb^T, t = ta - R tb.
    void setMulMulInverse(const zvTransformd& a, const zvTransformd& b);
    /// Transposed rotation, translation -(R^T t).
    void setInverse(const zvTransformd& t);
    /// R p + t.
    void transformPosition(const zvVector4d& p, zvVector4d& out) const;
    /// R^T (p - t).
    void transformInversePosition(const zvVector4d& p, zvVector4d& out) const;

    /// The largest absolute difference over the four columns within eps (x, y, z).
    bool isApproximatelyEqual(const zvTransformd& b, zvSimdDouble64 eps) const;
    /// Rotation columns and translation within eps (x, y, z), each on its own.
    bool isApproximatelyEqual(const zvTransformd& b, zvDouble64 eps = 0.0010000000474974513) const;
    /// Translation x, y, z not NaN and the rotation isOk.
    bool isOk() const;

    /// Sixteen floats (16-byte aligned) or doubles (32-byte aligned), column-major.
    void get4x4ColumnMajor(zvFloat32* p) const;
    void get4x4ColumnMajor(zvDouble64* p) const;
    /// From sixteen doubles (32-byte aligned); the w lanes become 0, 0, 0, 1.
    void set4x4ColumnMajor(const zvDouble64* p);
    /// Rotation from the quaternion (setFromQuaternion, with its assert), translation copied, scale ignored.
    void setFromQsTransformNoScale(const zvQsTransformd& qs);

    zvRotationd m_rotation;
    zvVector4d m_translation;
};
static_assert(sizeof(zvTransformd) == 128 && alignof(zvTransformd) == 32);
