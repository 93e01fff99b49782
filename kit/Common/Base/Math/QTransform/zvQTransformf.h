#pragma once

// Compact rigid transform: rotation quaternion, then translation.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class zvTransformf;

class zvQTransformf
{
public:
    zvQTransformf() = default;
    ZV_FORCE_INLINE zvQTransformf(const zvQuaternionf& q, const zvVector4f& t) : m_rotation(q), m_translation(t) {}

    ZV_FORCE_INLINE void set(const zvQuaternionf& q, const zvVector4f& t)
    {
        m_rotation = q;
        m_translation = t;
    }
    ZV_FORCE_INLINE void setIdentity()
    {
        m_rotation.setIdentity();
        m_translation.setZero();
    }
    ZV_FORCE_INLINE const zvQuaternionf& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE const zvVector4f& getTranslation() const { return m_translation; }
    ZV_FORCE_INLINE void setRotation(const zvQuaternionf& q) { m_rotation = q; }
    ZV_FORCE_INLINE void setTranslation(const zvVector4f& t) { m_translation = t; }

    /// From a transform; the rotation is converted with zvQuaternionf::setFromRotation (asserted).
    void setFromTransform(const zvTransformf& t);

    /// q' = conj(q), t' = -rotate(conj(q), t); this must not be t.
    void setInverse(const zvQTransformf& t);
    /// q = qa qb, t = rotate(qa, tb) + ta
    void setMul(const zvQTransformf& a, const zvQTransformf& b);
    void setMul(const zvTransformf& a, const zvQTransformf& b);
    void setMul(const zvQTransformf& a, const zvTransformf& b);
    void setMul(const zvTransformf& a, const zvTransformf& b);
    /// q = conj(qa) qb, t = rotate(conj(qa), tb - ta)
    void setMulInverseMul(const zvQTransformf& a, const zvQTransformf& b);
    void setMulInverseMul(const zvTransformf& a, const zvQTransformf& b);
    void setMulInverseMul(const zvQTransformf& a, const zvTransformf& b);
    void setMulInverseMul(const zvTransformf& a, const zvTransformf& b);
    /// q = qa conj(qb), t = ta - rotate(q, tb)
    void setMulMulInverse(const zvQTransformf& a, const zvQTransformf& b);

    /// Normalised linear blend of the sign-matched rotations; linear blend of the translations.
    void setInterpolate(const zvQTransformf& a, const zvQTransformf& b, zvSimdReal t);

    /// Rotations equal up to sign within eps (four lanes), translations within eps (x, y, z).
    bool isApproximatelyEqual(const zvQTransformf& b, zvReal eps = 1e-3f) const;
    /// Translation x, y, z not NaN and the rotation normalised within 0.001.
    bool isOk() const;

    zvQuaternionf m_rotation;
    zvVector4f m_translation;
};
static_assert(sizeof(zvQTransformf) == 32 && alignof(zvQTransformf) == 16);

ZV_FORCE_INLINE void zvVector4f::setTransformedPos(const zvQTransformf& t, const zvVector4f& p)
{
    zvVector4f r;
    r.setRotatedDirQuaternion(t.m_rotation, p);
    m_quad = _mm_add_ps(r.m_quad, t.m_translation.m_quad);
}

ZV_FORCE_INLINE void zvVector4f::setTransformedInversePos(const zvQTransformf& t, const zvVector4f& p)
{
    const zvVector4f d(_mm_sub_ps(p.m_quad, t.m_translation.m_quad));
    setRotatedInverseDirQuaternion(t.m_rotation, d);
}
