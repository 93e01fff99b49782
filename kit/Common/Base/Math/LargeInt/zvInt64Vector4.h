#pragma once

// Four independent 64-bit two's-complement lanes in two SSE2 registers:
// x, y in the first and z, w in the second. Each lane wraps modulo 2^64 and
// never carries into its neighbour. The exact plane equations of the planar
// geometry are packed in these.

#include <Common/Base/Math/LargeInt/zvSimdInt128.h>
#include <Common/Base/Math/Vector/zvIntVector.h>
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/System/Error/zvError.h>

class alignas(16) zvInt64Vector4
{
public:
    ZV_FORCE_INLINE void set(zvInt64 x, zvInt64 y, zvInt64 z, zvInt64 w)
    {
        m_xy = _mm_set_epi64x(y, x);
        m_zw = _mm_set_epi64x(w, z);
    }
    ZV_FORCE_INLINE void setZero() { m_xy = m_zw = _mm_setzero_si128(); }
    ZV_FORCE_INLINE void copy(const zvInt64Vector4& v)
    {
        m_xy = v.m_xy;
        m_zw = v.m_zw;
    }

    template <int I> ZV_FORCE_INLINE zvInt64 getComponent() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        const __m128i h = I < 2 ? m_xy : m_zw;
        return _mm_cvtsi128_si64((I & 1) ? _mm_unpackhi_epi64(h, h) : h);
    }
    /// Lane i, 0..3; any other index is reported and reads 0.
    zvInt64 getComponent(int i) const;

    template <int I> ZV_FORCE_INLINE void setComponent(zvInt64 v)
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        __m128i& h = I < 2 ? m_xy : m_zw;
        const __m128i n = _mm_cvtsi64_si128(v);
        h = (I & 1) ? _mm_unpacklo_epi64(h, n) : _mm_unpackhi_epi64(_mm_unpacklo_epi64(n, n), h);
    }
    template <int I> ZV_FORCE_INLINE void zeroComponent() { setComponent<I>(0); }

    /// z = bits 64-127 of t, w = bits 0-63 of t; x, y kept.
    ZV_FORCE_INLINE void setZwFrom128(const zvSimdInt128& t)
    {
        m_zw = _mm_shuffle_epi32(t.m_quad, _MM_SHUFFLE(1, 0, 3, 2));
    }
    /// The 128-bit value with bits 0-63 from w and bits 64-127 from z.
    ZV_FORCE_INLINE zvSimdInt128 getWz128() const
    {
        zvSimdInt128 r;
        r.m_quad = _mm_shuffle_epi32(m_zw, _MM_SHUFFLE(1, 0, 3, 2));
        return r;
    }

    ZV_FORCE_INLINE void setNeg(const zvInt64Vector4& v)
    {
        m_xy = _mm_sub_epi64(_mm_setzero_si128(), v.m_xy);
        m_zw = _mm_sub_epi64(_mm_setzero_si128(), v.m_zw);
    }
    /// Per lane |v|; -2^63 stays -2^63.
    ZV_FORCE_INLINE void setAbs(const zvInt64Vector4& v)
    {
        m_xy = flipSign(v.m_xy, laneSigns(v.m_xy));
        m_zw = flipSign(v.m_zw, laneSigns(v.m_zw));
    }
    /// Per lane: negated where word i of m is set.
    ZV_FORCE_INLINE void setFlipSign(const zvInt64Vector4& v, const zvVector4fComparison& m)
    {
        const __m128i k = _mm_castps_si128(m.m_mask);
        m_xy = flipSign(v.m_xy, _mm_shuffle_epi32(k, _MM_SHUFFLE(1, 1, 0, 0)));
        m_zw = flipSign(v.m_zw, _mm_shuffle_epi32(k, _MM_SHUFFLE(3, 3, 2, 2)));
    }
    /// Per lane: a where word i of m is set, else b.
    ZV_FORCE_INLINE void setSelect(const zvVector4fComparison& m, const zvInt64Vector4& a, const zvInt64Vector4& b)
    {
        const __m128i k = _mm_castps_si128(m.m_mask);
        const __m128i kxy = _mm_shuffle_epi32(k, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128i kzw = _mm_shuffle_epi32(k, _MM_SHUFFLE(3, 3, 2, 2));
        m_xy = _mm_or_si128(_mm_and_si128(kxy, a.m_xy), _mm_andnot_si128(kxy, b.m_xy));
        m_zw = _mm_or_si128(_mm_and_si128(kzw, a.m_zw), _mm_andnot_si128(kzw, b.m_zw));
    }

    /// Lane signs as four 32-bit words.
    ZV_FORCE_INLINE void lessZero(zvVector4fComparison& maskOut) const
    {
        const __m128i s = _mm_srai_epi32(
            _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(m_xy), _mm_castsi128_ps(m_zw), _MM_SHUFFLE(3, 1, 3, 1))),
            31);
        maskOut.m_mask = _mm_castsi128_ps(s);
    }
    /// Lane signs as four 64-bit lanes.
    ZV_FORCE_INLINE void lessZero(zvVector4dComparison& maskOut) const
    {
        maskOut = zvVector4dComparison(_mm_castsi128_pd(laneSigns(m_xy)), _mm_castsi128_pd(laneSigns(m_zw)));
    }

    template <int N> ZV_FORCE_INLINE void setShiftLeft(const zvInt64Vector4& v)
    {
        m_xy = _mm_slli_epi64(v.m_xy, N);
        m_zw = _mm_slli_epi64(v.m_zw, N);
    }
    /// Per lane v << n; 0 when n >= 64.
    ZV_FORCE_INLINE void setShiftLeft(const zvInt64Vector4& v, int n)
    {
        const __m128i c = _mm_cvtsi32_si128(n);
        m_xy = _mm_sll_epi64(v.m_xy, c);
        m_zw = _mm_sll_epi64(v.m_zw, c);
    }
    /// Per lane v >> n with zero fill; 0 when n >= 64.
    ZV_FORCE_INLINE void setShiftRightU(const zvInt64Vector4& v, int n)
    {
        const __m128i c = _mm_cvtsi32_si128(n);
        m_xy = _mm_srl_epi64(v.m_xy, c);
        m_zw = _mm_srl_epi64(v.m_zw, c);
    }
    /// Per lane v >> n with sign fill, 0 <= n < 64.
    ZV_FORCE_INLINE void setShiftRightS64(const zvInt64Vector4& v, int n)
    {
        const __m128i c = _mm_cvtsi32_si128(n);
        // The sign words shifted by 64 - n fill the vacated bits; n = 0 shifts them out entirely.
        const __m128i back = _mm_cvtsi32_si128(64 - n);
        m_xy = _mm_or_si128(_mm_srl_epi64(v.m_xy, c), _mm_sll_epi64(laneSigns(v.m_xy), back));
        m_zw = _mm_or_si128(_mm_srl_epi64(v.m_zw, c), _mm_sll_epi64(laneSigns(v.m_zw), back));
    }

    /// Each lane rounded to the nearest double, ties to even.
    ZV_FORCE_INLINE void convertToDouble(zvVector4d& out) const
    {
        const __m128d x = _mm_cvtsi64_sd(_mm_setzero_pd(), _mm_cvtsi128_si64(m_xy));
        const __m128d y = _mm_cvtsi64_sd(_mm_setzero_pd(), _mm_cvtsi128_si64(_mm_unpackhi_epi64(m_xy, m_xy)));
        const __m128d z = _mm_cvtsi64_sd(_mm_setzero_pd(), _mm_cvtsi128_si64(m_zw));
        const __m128d w = _mm_cvtsi64_sd(_mm_setzero_pd(), _mm_cvtsi128_si64(_mm_unpackhi_epi64(m_zw, m_zw)));
        out = zvVector4d(_mm_unpacklo_pd(x, y), _mm_unpacklo_pd(z, w));
    }

    /// Words 0, 1, 2 = leading zero bits of x, y, z (0..64); word 3 = 0.
    ZV_FORCE_INLINE void countLeadingZeros(zvIntVector& out) const
    {
        out.set(clz(getComponent<0>()), clz(getComponent<1>()), clz(getComponent<2>()), 0);
    }

    /// Per lane the unsigned quotient a / b; a zero divisor is reported and gives 0 in its lane.
    void divUnsigned(const zvInt64Vector4& a, const zvInt64Vector4& b);
    /// x p.x + y p.y + z p.z of the normal lanes and an integer point, exact.
    ZV_FORCE_INLINE void dot3Exact(const zvIntVector& p, zvSimdInt128& out) const
    {
        const __int128 s = __int128(getComponent<0>()) * p.getComponent<0>() +
                           __int128(getComponent<1>()) * p.getComponent<1>() +
                           __int128(getComponent<2>()) * p.getComponent<2>();
        out.setU128(static_cast<unsigned __int128>(s));
    }
    /// The same sum modulo 2^64.
    ZV_FORCE_INLINE zvInt64 dot3(const zvIntVector& p) const
    {
        return zvInt64(zvUint64(getComponent<0>()) * zvUint64(zvInt64(p.getComponent<0>())) +
                       zvUint64(getComponent<1>()) * zvUint64(zvInt64(p.getComponent<1>())) +
                       zvUint64(getComponent<2>()) * zvUint64(zvInt64(p.getComponent<2>())));
    }

    /// Index 0..2 of the largest of x, y, z (signed), the lowest on ties; w takes no part.
    int getIndexOfMaxComponent() const;

    /// The 32-bit integer direction of a packed exact plane equation: the
    /// lanes shifted right by 14, negated when the dominant one is negative,
    /// then scaled so that the dominant lane keeps 31 significant bits.
    void getDirectionInt32(zvIntVector& out) const;

    __m128i m_xy;
    __m128i m_zw;

private:
    /// The high word's sign over both words of each lane.
    static ZV_FORCE_INLINE __m128i laneSigns(__m128i v)
    {
        return _mm_shuffle_epi32(_mm_srai_epi32(v, 31), _MM_SHUFFLE(3, 3, 1, 1));
    }
    /// v where m is clear, 0 - v where m is all ones.
    static ZV_FORCE_INLINE __m128i flipSign(__m128i v, __m128i m) { return _mm_sub_epi64(_mm_xor_si128(v, m), m); }
    static ZV_FORCE_INLINE int clz(zvInt64 v)
    {
        return zvCountLeadingZeros64(zvUint32(v), zvUint32(zvUint64(v) >> 32));
    }
};

static_assert(sizeof(zvInt64Vector4) == 32 && alignof(zvInt64Vector4) == 16, "zvInt64Vector4 is two aligned registers");
