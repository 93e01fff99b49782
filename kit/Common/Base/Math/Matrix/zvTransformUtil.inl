#pragma once

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE void zvTransformf::setMul(const zvTransformf& a, const zvTransformf& b)
{
    ZV_ASSERT(0x4763DA71, this != &a, "tOut != &aTb");
    zvVector4f t;
    t.setTransformedPos(a, b.m_translation);
    m_rotation.setMul(a.m_rotation, b.m_rotation);
    m_translation = t;
}
