#pragma once

#include <Common/Base/System/Error/zvError.h>

ZV_FORCE_INLINE void zvTransformf::setInverse(const zvTransformf& t)
{
    zvMatrix3f rt;
    rt.setTranspose(t.m_rotation);
    zvVector4f p;
    p.setRotatedDir(rt, t.m_translation);
    m_translation.setNeg<4>(p);
    static_cast<zvMatrix3f&>(m_rotation) = rt;
}

ZV_FORCE_INLINE void zvTransformf::setMulInverseMul(const zvTransformf& a, const zvTransformf& b)
{
    ZV_ASSERT(0xF0345456, &a != this, "&bTa != this");
    zvVector4f d;
    d.setSub(b.m_translation, a.m_translation);
    m_rotation.setTransposeMul(a.m_rotation, b.m_rotation);
    m_translation.setRotatedInverseDir(a.m_rotation, d);
}

ZV_FORCE_INLINE void zvTransformf::setMulMulInverse(const zvTransformf& a, const zvTransformf& b)
{
    zvMatrix3f r;
    r.setMulByTranspose(a.m_rotation, b.m_rotation);
    zvVector4f p;
    p.setRotatedDir(r, b.m_translation);
    m_translation.setSub(a.m_translation, p);
    static_cast<zvMatrix3f&>(m_rotation) = r;
}

ZV_FORCE_INLINE void zvVector4f::setTransformedPos(const zvTransformf& t, const zvVector4f& p)
{
    m_quad = _mm_add_ps(zvSseMath::mulColumns(t.m_rotation.m_col0.m_quad, t.m_rotation.m_col1.m_quad,
                                              t.m_rotation.m_col2.m_quad, p.m_quad),
                        t.m_translation.m_quad);
}

ZV_FORCE_INLINE void zvVector4f::setTransformedInversePos(const zvTransformf& t, const zvVector4f& p)
{
    const zvVector4f d(_mm_sub_ps(p.m_quad, t.m_translation.m_quad));
    setRotatedInverseDir(t.m_rotation, d);
}
