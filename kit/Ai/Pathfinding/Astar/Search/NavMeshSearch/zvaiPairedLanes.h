#pragma once

// Two three-lane dot products or distances at once, with the bits of one at a
// time: the products' x, y and z are added side by side in the order dot<3>
// adds them, ((x + y) + z), and a distance takes the same full-accuracy root,
// zero for a sum that is not above zero. The search's costing takes several of
// these per step; one shuffle pattern and one root serve two.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <xmmintrin.h>

namespace zvaiPairedLanes
{
    /// Lane 0: a0.dot<3>(b0), lane 1: a1.dot<3>(b1); lanes 2 and 3 are left over.
    ZV_FORCE_INLINE __m128 dotLanes(__m128 a0, __m128 b0, __m128 a1, __m128 b1)
    {
        const __m128 s0 = _mm_mul_ps(a0, b0);
        const __m128 s1 = _mm_mul_ps(a1, b1);
        const __m128 xy = _mm_unpacklo_ps(s0, s1);
        const __m128 zw = _mm_unpackhi_ps(s0, s1);
        return _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), zw);
    }

    ZV_FORCE_INLINE void dot(const zvVector4f& a0, const zvVector4f& b0, const zvVector4f& a1, const zvVector4f& b1,
                             zvReal& out0, zvReal& out1)
    {
        const __m128 sum = dotLanes(a0.m_quad, b0.m_quad, a1.m_quad, b1.m_quad);
        out0 = _mm_cvtss_f32(sum);
        out1 = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    /// a0.distanceTo<ZV_ACCURACY_FULL>(b0) and a1.distanceTo<ZV_ACCURACY_FULL>(b1).
    ZV_FORCE_INLINE void distance(const zvVector4f& a0, const zvVector4f& b0, const zvVector4f& a1,
                                  const zvVector4f& b1, zvReal& out0, zvReal& out1)
    {
        const __m128 d0 = _mm_sub_ps(a0.m_quad, b0.m_quad);
        const __m128 d1 = _mm_sub_ps(a1.m_quad, b1.m_quad);
        const __m128 sum = dotLanes(d0, d0, d1, d1);
        const __m128 root = _mm_and_ps(_mm_cmpgt_ps(sum, _mm_setzero_ps()), _mm_sqrt_ps(sum));
        out0 = _mm_cvtss_f32(root);
        out1 = _mm_cvtss_f32(_mm_shuffle_ps(root, root, _MM_SHUFFLE(1, 1, 1, 1)));
    }
} // namespace zvaiPairedLanes
