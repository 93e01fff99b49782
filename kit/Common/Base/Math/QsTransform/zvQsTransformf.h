#pragma once

// Scaled transform for poses: translation, rotation, scale.
// p' = t + rotate(q, s * p): scale first, then rotation, then translation.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class zvTransformf;
class zvQTransformf;
class zvMatrix4f;

class zvQsTransformf
{
public:
    zvQsTransformf() = default;

    ZV_FORCE_INLINE void set(const zvVector4f& t, const zvQuaternionf& q, const zvVector4f& s)
    {
        m_translation = t;
        m_rotation = q;
        m_scale = s;
    }
    ZV_FORCE_INLINE void setIdentity()
    {
        m_translation.setZero();
        m_rotation.setIdentity();
        m_scale = zvVector4f::getConstant<ZV_QUADREAL_1>();
    }
    ZV_FORCE_INLINE const zvVector4f& getTranslation() const { return m_translation; }
    ZV_FORCE_INLINE const zvQuaternionf& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE const zvVector4f& getScale() const { return m_scale; }

    /// Translation copied, rotation by setFromRotationNoCheck, scale (1, 1, 1, 1).
    void setFromTransformNoScale(const zvTransformf& t);
    /// Rotation and translation copied, scale (1, 1, 1, 1).
    void setFromTransform(const zvQTransformf& t);

    /// Columns R(q) * diag(s) and (t, 1), sixteen 16-byte-aligned floats.
    void get4x4ColumnMajor(zvFloat32* p) const;

    /// Translation and scale within eps in x, y, z; rotations equal up to sign within eps.
    bool isApproximatelyEqual(const zvQsTransformf& b, zvReal eps = 1e-3f) const;
    /// Translation and scale x, y, z not NaN and the rotation normalised within eps.
    bool isOk(zvReal eps = 1e-3f) const;

    /// Decomposition of a 4x4 matrix; true when it has no skew.
    bool setFromMatrix4(const zvMatrix4f& m);
    bool setFromMatrix4(const zvFloat32* m);

    /// Divides translation and scale of each pose by its weight and normalises the rotations.
    static void renormalizeBatch(zvQsTransformf* poses, const zvReal* weights, int n);
    /// The same with one total weight.
    static void renormalizeBatchUniform(zvQsTransformf* poses, zvReal totalWeight, int n);

    zvVector4f m_translation;
    zvQuaternionf m_rotation;
    zvVector4f m_scale;
};
static_assert(sizeof(zvQsTransformf) == 48 && alignof(zvQsTransformf) == 16);

ZV_FORCE_INLINE void zvVector4f::setTransformedPosQs(const zvQsTransformf& t, const zvVector4f& p)
{
    zvVector4f s;
    s.setMul(t.m_scale, p);
    zvVector4f r;
    r.setRotatedDirQuaternion(t.m_rotation, s);
    m_quad = _mm_add_ps(t.m_translation.m_quad, r.m_quad);
}

ZV_FORCE_INLINE void zvVector4f::setTransformedInversePosQs(const zvQsTransformf& t, const zvVector4f& p)
{
    const zvVector4f d(_mm_sub_ps(p.m_quad, t.m_translation.m_quad));
    zvVector4f r;
    r.setRotatedInverseDirQuaternion(t.m_rotation, d);
    zvVector4f inv;
    inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(t.m_scale);
    setMul(inv, r);
}
