#pragma once

// Several sums x + y + z at once, for the ray casts of the convex primitives:
// one transpose instead of a horizontal sum (two shuffles, two adds and a
// broadcast) per dot product. Each lane sums (x + y) + z, the order of
// zvVector4f::horizontalAdd<3> and dot<3>, so the bits are the same.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvpHorizontalSums
{
    /// Lane i holds (v_i.x + v_i.y) + v_i.z.
    ZV_FORCE_INLINE zvVector4f sum3(const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2,
                                    const zvVector4f& v3)
    {
        const __m128 xy01 = _mm_unpacklo_ps(v0.m_quad, v1.m_quad);
        const __m128 xy23 = _mm_unpacklo_ps(v2.m_quad, v3.m_quad);
        const __m128 z01 = _mm_unpackhi_ps(v0.m_quad, v1.m_quad);
        const __m128 z23 = _mm_unpackhi_ps(v2.m_quad, v3.m_quad);
        const __m128 x = _mm_movelh_ps(xy01, xy23);
        const __m128 y = _mm_movehl_ps(xy23, xy01);
        const __m128 z = _mm_movelh_ps(z01, z23);
        return zvVector4f(_mm_add_ps(_mm_add_ps(x, y), z));
    }

    /// Lanes 0 and 1 hold (v_i.x + v_i.y) + v_i.z; lanes 2 and 3 are not meaningful.
    ZV_FORCE_INLINE zvVector4f sum3(const zvVector4f& v0, const zvVector4f& v1)
    {
        const __m128 xy = _mm_unpacklo_ps(v0.m_quad, v1.m_quad);
        const __m128 z = _mm_unpackhi_ps(v0.m_quad, v1.m_quad);
        return zvVector4f(_mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), z));
    }

    /// Lane i holds a_i.dot<3>(b_i).
    ZV_FORCE_INLINE zvVector4f dot3(const zvVector4f& a0, const zvVector4f& b0, const zvVector4f& a1,
                                    const zvVector4f& b1, const zvVector4f& a2, const zvVector4f& b2,
                                    const zvVector4f& a3, const zvVector4f& b3)
    {
        zvVector4f p0, p1, p2, p3;
        p0.setMul(a0, b0);
        p1.setMul(a1, b1);
        p2.setMul(a2, b2);
        p3.setMul(a3, b3);
        return sum3(p0, p1, p2, p3);
    }
} // namespace zvpHorizontalSums
