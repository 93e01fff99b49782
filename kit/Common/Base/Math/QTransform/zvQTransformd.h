#pragma once

// Compact rigid double transform: rotation quaternion, then translation.

#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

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
    /// q' = conj(q), t' = -rotate(conj(q), t)
    void setInverse(const zvQTransformd& t);
    /// q = qa qb, t = rotate(qa, tb) + ta
    void setMul(const zvQTransformd& a, const zvQTransformd& b);
    /// rotate(q, p) + t
    void transformPosition(const zvVector4d& p, zvVector4d& out) const;
    /// Translation x, y, z not NaN and the rotation normalised within 0.001.
    bool isOk() const;

    zvQuaterniond m_rotation;
    zvVector4d m_translation;
};
static_assert(sizeof(zvQTransformd) == 64 && alignof(zvQTransformd) == 32);
