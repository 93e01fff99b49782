#pragma once

// Compact rigid double transform: rotation quaternion, then translation.

#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

class zvTransformd;

class zvQTransformd
{
public:
    zvQTransformd() = default;
    ZV_FORCE_INLINE zvQTransformd(const zvQuaterniond& q, const zvVector4d& t) : m_rotation(q), m_translation(t) {}

    ZV_FORCE_INLINE void set(const zvQuaterniond& q, const zvVector4d& t)
    {
        m_rotation = q;
        m_translation = t;
    }
    ZV_FORCE_INLINE void setIdentity()
    {
        m_rotation.setIdentity();
        m_translation.setZero();
    }
    ZV_FORCE_INLINE const zvQuaterniond& getRotation() const { return m_rotation; }
    ZV_FORCE_INLINE const zvVector4d& getTranslation() const { return m_translation; }
    /// Rotation by setFromRotation (normalised, asserted), translation copied.
    void setFromTransform(const zvTransformd& t);
    /// q' = conj(q), t' = -rotate(conj(q), t); this must not be t.
    void setInverse(const zvQTransformd& t);
    /// q = qa qb, t = rotate(qa, tb) + ta; a transform operand is first turned into a quaternion.
    void setMul(const zvQTransformd& a, const zvQTransformd& b);
    void setMul(const zvTransformd& a, const zvQTransformd& b);
    void setMul(const zvQTransformd& a, const zvTransformd& b);
    void setMul(const zvTransformd& a, const zvTransformd& b);
    /// q = conj(qa) qb, t = rotate(conj(qa), tb - ta)
    void setMulInverseMul(const zvQTransformd& a, const zvQTransformd& b);
    void setMulInverseMul(const zvTransformd& a, const zvQTransformd& b);
    void setMulInverseMul(const zvQTransformd& a, const zvTransformd& b);
    void setMulInverseMul(const zvTransformd& a, const zvTransformd& b);
    /// q = qa conj(qb), t = ta - rotate(q, tb)
    void setMulMulInverse(const zvQTransformd& a, const zvQTransformd& b);
    /// Normalised linear blend of the sign-matched rotations (fast, no zero check), linear translation.
    void setInterpolate(const zvQTransformd& a, const zvQTransformd& b, zvSimdDouble64 t);
    /// rotate(q, p) + t
    void transformPosition(const zvVector4d& p, zvVector4d& out) const;
    /// Rotations equal up to sign within eps (four lanes), translations within eps (x, y, z).
    bool isApproximatelyEqual(const zvQTransformd& b, zvDouble64 eps = 0.0010000000474974513) const;
    /// Translation x, y, z not NaN and the rotation normalised within 0.001.
    bool isOk() const;

    zvQuaterniond m_rotation;
    zvVector4d m_translation;
};
static_assert(sizeof(zvQTransformd) == 64 && alignof(zvQTransformd) == 32);
