#pragma once

// Rigid double transform: rotation, then translation.

#include <Common/Base/Math/Matrix/zvMatrix3d.h>

class zvQuaterniond;

class zvTransformd
{
public:
    zvTransformd() = default;

    void setIdentity();
    void set(const zvQuaterniond& q, const zvVector4d& t);
    /// a * b: b first, then a.
    void setMul(const zvTransformd& a, const zvTransformd& b);
    /// Transposed rotation, translation -(R^T t).
    void setInverse(const zvTransformd& t);
    /// R p + t.
    void transformPosition(const zvVector4d& p, zvVector4d& out) const;

    zvRotationd m_rotation;
    zvVector4d m_translation;
};
static_assert(sizeof(zvTransformd) == 128 && alignof(zvTransformd) == 32);
