#pragma once

// One double in both lanes of a 128-bit register: the scalar of the
// double-precision vector layer.

#include <Common/Base/Math/Vector/zvVectorConstantsDouble.h>

#include <emmintrin.h>

namespace zvSseMathD
{
    ZV_FORCE_INLINE __m128d signMask()
    {
        return _mm_castsi128_pd(_mm_set1_epi64x(zvInt64(0x8000000000000000ull)));
    }
    ZV_FORCE_INLINE __m128d quadAbs(__m128d a)
    {
        return _mm_andnot_pd(signMask(), a);
    }
    ZV_FORCE_INLINE __m128d select(__m128d mask, __m128d a, __m128d b)
    {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }
    /// The single-precision estimate refined by one Newton-Raphson step in
    /// float, widened back: about 23 correct bits.
    ZV_FORCE_INLINE __m128d reciprocalFast(__m128d a)
    {
        const __m128 f = _mm_cvtpd_ps(a);
        const __m128 r = _mm_rcp_ps(f);
        const __m128 refined = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(f, r)));
        return _mm_cvtps_pd(refined);
    }
    ZV_FORCE_INLINE __m128d sqrtInverseFast(__m128d a)
    {
        const __m128 f = _mm_cvtpd_ps(a);
        const __m128 r = _mm_rsqrt_ps(f);
        const __m128 refined = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r),
                                          _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(f, r), r)));
        return _mm_cvtps_pd(refined);
    }
    /// Fast inverse square root, 0 for arguments <= 0.
    ZV_FORCE_INLINE __m128d sqrtInverseFastZero(__m128d a)
    {
        return _mm_and_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), sqrtInverseFast(a));
    }
} // namespace zvSseMathD

class zvSimdDouble64
{
public:
    zvSimdDouble64() = default;
    ZV_FORCE_INLINE zvSimdDouble64(zvDouble64 d) : m_real(_mm_set1_pd(d)) {}
    ZV_FORCE_INLINE explicit zvSimdDouble64(__m128d q) : m_real(q) {}

    ZV_FORCE_INLINE zvDouble64 getReal() const { return _mm_cvtsd_f64(m_real); }
    ZV_FORCE_INLINE void setZero() { m_real = _mm_setzero_pd(); }
    template <int K> ZV_FORCE_INLINE static zvSimdDouble64 getConstant()
    {
        static_assert(zvIsSimdRealConstant(K), "only constants with four equal lanes");
        return zvSimdDouble64(_mm_load_pd(g_vectorConstantsDouble[K].v));
    }

    ZV_FORCE_INLINE zvSimdDouble64 operator+(zvSimdDouble64 b) const
    {
        return zvSimdDouble64(_mm_add_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvSimdDouble64 operator-(zvSimdDouble64 b) const
    {
        return zvSimdDouble64(_mm_sub_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvSimdDouble64 operator*(zvSimdDouble64 b) const
    {
        return zvSimdDouble64(_mm_mul_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvSimdDouble64 operator/(zvSimdDouble64 b) const
    {
        return zvSimdDouble64(_mm_div_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvSimdDouble64 operator-() const
    {
        return zvSimdDouble64(_mm_xor_pd(m_real, zvSseMathD::signMask()));
    }
    ZV_FORCE_INLINE void setAbs(zvSimdDouble64 a) { m_real = zvSseMathD::quadAbs(a.m_real); }
    ZV_FORCE_INLINE void setMin(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_min_pd(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setMax(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_max_pd(a.m_real, b.m_real); }
    /// Full-accuracy square root (negative: NaN).
    ZV_FORCE_INLINE void setSqrt(zvSimdDouble64 a) { m_real = _mm_sqrt_pd(a.m_real); }
    /// Fast reciprocal (single-precision refinement), 0 for 0.
    ZV_FORCE_INLINE void setReciprocal(zvSimdDouble64 a)
    {
        m_real = _mm_andnot_pd(_mm_cmpeq_pd(a.m_real, _mm_setzero_pd()), zvSseMathD::reciprocalFast(a.m_real));
    }
    /// Fast inverse square root, 0 for arguments <= 0.
    ZV_FORCE_INLINE void setSqrtInverse(zvSimdDouble64 a) { m_real = zvSseMathD::sqrtInverseFastZero(a.m_real); }

    ZV_FORCE_INLINE bool isLess(zvSimdDouble64 b) const { return _mm_comilt_sd(m_real, b.m_real); }
    ZV_FORCE_INLINE bool isLessEqual(zvSimdDouble64 b) const { return _mm_comile_sd(m_real, b.m_real); }
    ZV_FORCE_INLINE bool isGreater(zvSimdDouble64 b) const { return _mm_comigt_sd(m_real, b.m_real); }
    ZV_FORCE_INLINE bool isGreaterEqual(zvSimdDouble64 b) const { return _mm_comige_sd(m_real, b.m_real); }
    ZV_FORCE_INLINE bool isEqual(zvSimdDouble64 b) const { return _mm_comieq_sd(m_real, b.m_real); }
    ZV_FORCE_INLINE bool isLessZero() const { return isLess(zvSimdDouble64(0.0)); }

    __m128d m_real;
};
static_assert(sizeof(zvSimdDouble64) == 16);
