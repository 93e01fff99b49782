#pragma once

// Double transform with scale: translation, rotation, scale; a point is
// scaled, then rotated, then translated.

#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

class zvQsTransformd
{
public:
    zvQsTransformd() = default;

    ZV_FORCE_INLINE void setIdentity()
    {
        m_translation.setZero();
        m_rotation.setIdentity();
        m_scale = zvVector4d::getConstant<ZV_QUADREAL_1>();
    }
    ZV_FORCE_INLINE void set(const zvVector4d& t, const zvQuaterniond& q, const zvVector4d& s)
    {
        m_translation = t;
        m_rotation = q;
        m_scale = s;
    }
    /// rotate(q, s * p) + t
    ZV_FORCE_INLINE void transformPosition(const zvVector4d& p, zvVector4d& out) const
    {
        zvVector4d sp;
        sp.setMul(p, m_scale);
        m_rotation.rotateDirection(sp, out);
        out.add(m_translation);
    }

    zvVector4d m_translation;
    zvQuaterniond m_rotation;
    zvVector4d m_scale;
};
static_assert(sizeof(zvQsTransformd) == 96 && alignof(zvQsTransformd) == 32);
