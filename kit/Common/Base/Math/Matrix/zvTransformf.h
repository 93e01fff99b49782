#pragma once

// Rigid transform: rotation columns, then translation. It applies its
// rotation, then its translation; as a 4x4 matrix its columns are
// (c0, 0), (c1, 0), (c2, 0), (t, 1).

#include <Common/Base/Math/Matrix/zvRotationf.h>

class zvQsTransformf;

class zvTransformf
{
public:
    zvTransformf() = default;
    ZV_FORCE_INLINE zvTransformf(const zvRotationf& r, const zvVector4f& t) : m_rotation(r), m_translation(t) {}

    ZV_FORCE_INLINE void set(const zvRotationf& r, const zvVector4f& t)
    {
        m_rotation = r;
        m_translation = t;
    }
    /// Rotation from a unit quaternion (asserts when not normalised).
    ZV_FORCE_INLINE void set(const zvQuaternionf& q, const zvVector4f& t)
    {
        m_rotation.setFromQuaternion(q);
        m_translation = t;
    }
    ZV_FORCE_INLINE void setIdentity()
    {
        m_rotation.setIdentity();
        m_translation.setZero();
    }
    ZV_FORCE_INLINE static const zvTransformf& getIdentity()
    {
        return *reinterpret_cast<const zvTransformf*>(&g_vectorConstants[ZV_QUADREAL_1000]);
    }
    ZV_FORCE_INLINE const zvRotationf& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE zvRotationf& getRotation() { return m_rotation; }
    ZV_FORCE_INLINE const zvVector4f& getTranslation() const { return m_translation; }
    ZV_FORCE_INLINE zvVector4f& getTranslation() { return m_translation; }
    ZV_FORCE_INLINE void setRotation(const zvRotationf& r) { m_rotation = r; }
    ZV_FORCE_INLINE void setRotation(const zvQuaternionf& q) { m_rotation.setFromQuaternion(q); }
    ZV_FORCE_INLINE void setTranslation(const zvVector4f& t) { m_translation = t; }
    template <int I> ZV_FORCE_INLINE const zvVector4f& getColumn() const
    {
        static_assert(I >= 0 && I <= 3, "column index");
        if constexpr (I == 3)
            return m_translation;
        else
            return m_rotation.getColumn<I>();
    }

    /// Rotation R^T, translation -(R^T t).
    ZV_FORCE_INLINE void setInverse(const zvTransformf& t);
    /// this = a * b (b first); this must not be a.
    ZV_FORCE_INLINE void setMul(const zvTransformf& a, const zvTransformf& b);
    /// this = this * b
    ZV_FORCE_INLINE void setMulEq(const zvTransformf& b)
    {
        const zvTransformf a = *this;
        setMul(a, b);
    }
    /// this = inverse(a) * b; this must not be a.
    ZV_FORCE_INLINE void setMulInverseMul(const zvTransformf& a, const zvTransformf& b);
    /// this = a * inverse(b)
    ZV_FORCE_INLINE void setMulMulInverse(const zvTransformf& a, const zvTransformf& b);

    /// Scalar eps: the largest absolute difference of the four columns in x, y, z.
    bool isApproximatelyEqual(const zvTransformf& b, zvSimdReal eps) const;
    /// Float eps: rotation columns and translation each within eps in x, y, z.
    bool isApproximatelyEqual(const zvTransformf& b, zvReal eps = 1e-3f) const;
    /// Translation x, y, z not NaN and the rotation isOk.
    bool isOk() const;

    /// Sixteen floats (16-byte aligned), columns (c0, 0), (c1, 0), (c2, 0), (t, 1).
    void get4x4ColumnMajor(zvFloat32* p) const;
    /// Sixteen doubles (32-byte aligned).
    void get4x4ColumnMajor(zvDouble64* p) const;
    /// From sixteen doubles (32-byte aligned); the w lanes become 0, 0, 0, 1.
    void set4x4ColumnMajor(const zvDouble64* p);

    /// Rotation from the quaternion (asserted), translation copied, scale ignored.
    void setFromQsTransformNoScale(const zvQsTransformf& qs);

    zvRotationf m_rotation;
    zvVector4f m_translation;
};
static_assert(sizeof(zvTransformf) == 64 && alignof(zvTransformf) == 16);

#include <Common/Base/Math/Matrix/zvTransformf.inl>
#include <Common/Base/Math/Matrix/zvTransformUtil.inl>
