#pragma once

#include <Common/Base/System/Error/zvError.h>

namespace zvSseMath
{
    /// Columns to rows of a 3x3 block (w lanes of the outputs 0).
    ZV_FORCE_INLINE void transpose3(__m128 c0, __m128 c1, __m128 c2, __m128& r0, __m128& r1, __m128& r2)
    {
        const __m128 t0 = _mm_unpacklo_ps(c0, c1); // c0x c1x c0y c1y
        const __m128 t1 = _mm_unpackhi_ps(c0, c1); // c0z c1z c0w c1w
        const __m128 z = _mm_setzero_ps();
        const __m128 t2 = _mm_unpacklo_ps(c2, z);  // c2x 0 c2y 0
        const __m128 t3 = _mm_unpackhi_ps(c2, z);  // c2z 0 c2w 0
        r0 = _mm_movelh_ps(t0, t2);
        r1 = _mm_movehl_ps(t2, t0);
        r2 = _mm_movelh_ps(t1, t3);
    }

    /// c0*v.x + c1*v.y + c2*v.z
    ZV_FORCE_INLINE __m128 mulColumns(__m128 c0, __m128 c1, __m128 c2, __m128 v)
    {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
    }
}

ZV_FORCE_INLINE const zvVector4f& zvMatrix3f::getColumn(int i) const
{
    ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 3, "index out of bounds for component access");
    return i == 0 ? m_col0 : (i == 1 ? m_col1 : m_col2);
}

ZV_FORCE_INLINE zvVector4f& zvMatrix3f::getColumn(int i)
{
    ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 3, "index out of bounds for component access");
    return i == 0 ? m_col0 : (i == 1 ? m_col1 : m_col2);
}

ZV_FORCE_INLINE void zvMatrix3f::getRows(zvVector4f& r0, zvVector4f& r1, zvVector4f& r2) const
{
    zvSseMath::transpose3(m_col0.m_quad, m_col1.m_quad, m_col2.m_quad, r0.m_quad, r1.m_quad, r2.m_quad);
}

ZV_FORCE_INLINE void zvMatrix3f::transpose()
{
    zvSseMath::transpose3(m_col0.m_quad, m_col1.m_quad, m_col2.m_quad, m_col0.m_quad, m_col1.m_quad, m_col2.m_quad);
}

ZV_FORCE_INLINE void zvMatrix3f::setTranspose(const zvMatrix3f& m)
{
    zvSseMath::transpose3(m.m_col0.m_quad, m.m_col1.m_quad, m.m_col2.m_quad, m_col0.m_quad, m_col1.m_quad, m_col2.m_quad);
}

ZV_FORCE_INLINE void zvMatrix3f::setMul(const zvMatrix3f& a, const zvMatrix3f& b)
{
    ZV_ASSERT(0x6D9D1D43, this != &a, "this != &aTb");
    const __m128 a0 = a.m_col0.m_quad, a1 = a.m_col1.m_quad, a2 = a.m_col2.m_quad;
    m_col0.m_quad = zvSseMath::mulColumns(a0, a1, a2, b.m_col0.m_quad);
    m_col1.m_quad = zvSseMath::mulColumns(a0, a1, a2, b.m_col1.m_quad);
    m_col2.m_quad = zvSseMath::mulColumns(a0, a1, a2, b.m_col2.m_quad);
}

ZV_FORCE_INLINE void zvMatrix3f_setMul(zvMatrix3f* thisMtx, const zvMatrix3f& a, const zvMatrix3f& b)
{
    ZV_ASSERT(0x6D9D1D43, thisMtx != &a, "thisMtx != &aTb");
    const __m128 a0 = a.m_col0.m_quad, a1 = a.m_col1.m_quad, a2 = a.m_col2.m_quad;
    thisMtx->m_col0.m_quad = zvSseMath::mulColumns(a0, a1, a2, b.m_col0.m_quad);
    thisMtx->m_col1.m_quad = zvSseMath::mulColumns(a0, a1, a2, b.m_col1.m_quad);
    thisMtx->m_col2.m_quad = zvSseMath::mulColumns(a0, a1, a2, b.m_col2.m_quad);
}

ZV_FORCE_INLINE void zvMatrix3f::mul(const zvMatrix3f& b)
{
    const zvMatrix3f a = *this;
    setMul(a, b);
}

ZV_FORCE_INLINE void zvMatrix3f::setTransposeMul(const zvMatrix3f& a, const zvMatrix3f& b)
{
    ZV_ASSERT(0xF032E412, this != &a, "this != (zvMatrix3f*)&bTa");
    __m128 r0, r1, r2;
    zvSseMath::transpose3(a.m_col0.m_quad, a.m_col1.m_quad, a.m_col2.m_quad, r0, r1, r2);
    m_col0.m_quad = zvSseMath::mulColumns(r0, r1, r2, b.m_col0.m_quad);
    m_col1.m_quad = zvSseMath::mulColumns(r0, r1, r2, b.m_col1.m_quad);
    m_col2.m_quad = zvSseMath::mulColumns(r0, r1, r2, b.m_col2.m_quad);
}

ZV_FORCE_INLINE void zvMatrix3f::setMulByTranspose(const zvMatrix3f& a, const zvMatrix3f& b)
{
    __m128 r0, r1, r2;
    zvSseMath::transpose3(b.m_col0.m_quad, b.m_col1.m_quad, b.m_col2.m_quad, r0, r1, r2);
    const __m128 a0 = a.m_col0.m_quad, a1 = a.m_col1.m_quad, a2 = a.m_col2.m_quad;
    m_col0.m_quad = zvSseMath::mulColumns(a0, a1, a2, r0);
    m_col1.m_quad = zvSseMath::mulColumns(a0, a1, a2, r1);
    m_col2.m_quad = zvSseMath::mulColumns(a0, a1, a2, r2);
}

ZV_FORCE_INLINE zvSimdReal zvMatrix3f::getDeterminant() const
{
    zvVector4f r0, r1, r2;
    getRows(r0, r1, r2);
    zvVector4f c;
    c.setCross(r1, r2);
    return r0.dot<3>(c);
}

ZV_FORCE_INLINE void zvVector4f::setRotatedDir(const zvMatrix3f& r, const zvVector4f& v)
{
    m_quad = zvSseMath::mulColumns(r.m_col0.m_quad, r.m_col1.m_quad, r.m_col2.m_quad, v.m_quad);
}

ZV_FORCE_INLINE void zvVector4f::setRotatedInverseDir(const zvMatrix3f& r, const zvVector4f& v)
{
    __m128 r0, r1, r2;
    zvSseMath::transpose3(r.m_col0.m_quad, r.m_col1.m_quad, r.m_col2.m_quad, r0, r1, r2);
    m_quad = zvSseMath::mulColumns(r0, r1, r2, v.m_quad);
}
