#pragma once

// One 128-bit two's-complement integer in an SSE2 register: lane 0 holds bits
// 0-63, lane 1 bits 64-127, little-endian. Arithmetic wraps modulo 2^128.
// The exact planar predicates keep many of these on the stack, so every
// operation writes through this object and allocates nothing.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Math/Vector/zvVector4dComparison.h>
#include <Common/Base/Math/Vector/zvVector4fComparison.h>

#include <cstring>
#include <emmintrin.h>

class zvSimdInt256;

/// Leading zero bits of the 64-bit value hi:lo (32-bit halves), 0..64.
ZV_FORCE_INLINE int zvCountLeadingZeros64(zvUint32 lo, zvUint32 hi)
{
    const zvUint64 v = (zvUint64(hi) << 32) | lo;
    return v ? __builtin_clzll(v) : 64;
}

class alignas(16) zvSimdInt128
{
public:
    ZV_FORCE_INLINE void setZero() { m_quad = _mm_setzero_si128(); }
    /// i sign-extended.
    ZV_FORCE_INLINE void setFromInt32(zvInt32 i) { m_quad = _mm_set_epi32(i >> 31, i >> 31, i >> 31, i); }
    ZV_FORCE_INLINE void setFromUint32(zvUint32 u) { m_quad = _mm_cvtsi32_si128(int(u)); }
    ZV_FORCE_INLINE void setFromUint64(zvUint64 u) { m_quad = _mm_cvtsi64_si128(zvInt64(u)); }
    ZV_FORCE_INLINE void copy(const zvSimdInt128& a) { m_quad = a.m_quad; }

    /// a + b with the carry from lane 0 into lane 1. SSE2 has no 64-bit
    /// compare to find the carry with; the scalar add-with-carry is faster.
    ZV_FORCE_INLINE void add(const zvSimdInt128& a, const zvSimdInt128& b) { setU128(a.getU128() + b.getU128()); }
    /// This + 1.
    ZV_FORCE_INLINE void increment() { setU128(getU128() + 1); }
    ZV_FORCE_INLINE void setNeg(const zvSimdInt128& a)
    {
        setNot(a);
        increment();
    }
    /// |a|; the most negative value maps to itself.
    ZV_FORCE_INLINE void setAbs(const zvSimdInt128& a)
    {
        zvSimdInt128 n;
        n.setNeg(a);
        const __m128i sign = a.signWords();
        m_quad = _mm_or_si128(_mm_and_si128(sign, n.m_quad), _mm_andnot_si128(sign, a.m_quad));
    }

    ZV_FORCE_INLINE void setOr(const zvSimdInt128& a, const zvSimdInt128& b)
    {
        m_quad = _mm_or_si128(a.m_quad, b.m_quad);
    }
    ZV_FORCE_INLINE void setAnd(const zvSimdInt128& a, const zvSimdInt128& b)
    {
        m_quad = _mm_and_si128(a.m_quad, b.m_quad);
    }
    ZV_FORCE_INLINE void setNot(const zvSimdInt128& a) { m_quad = _mm_xor_si128(a.m_quad, _mm_set1_epi32(-1)); }
    /// Bitwise: a where the 32-bit words of m are set, else b.
    ZV_FORCE_INLINE void setSelect(const zvVector4fComparison& m, const zvSimdInt128& a, const zvSimdInt128& b)
    {
        const __m128i k = _mm_castps_si128(m.m_mask);
        m_quad = _mm_or_si128(_mm_and_si128(k, a.m_quad), _mm_andnot_si128(k, b.m_quad));
    }

    /// Every word (lane) of the mask is the sign of this value.
    ZV_FORCE_INLINE void lessZero(zvVector4fComparison& maskOut) const
    {
        maskOut.m_mask = _mm_castsi128_ps(signWords());
    }
    ZV_FORCE_INLINE void lessZero(zvVector4dComparison& maskOut) const
    {
        const __m128d s = _mm_castsi128_pd(signWords());
        maskOut = zvVector4dComparison(s, s);
    }

    /// a << N bits across the halves, 0 < N < 64.
    template <int N> ZV_FORCE_INLINE void setShiftLeftBits(const zvSimdInt128& a)
    {
        static_assert(N > 0 && N < 64, "bit shift below one lane");
        m_quad = shiftLeftConst<N>(a.m_quad);
    }
    template <int N> ZV_FORCE_INLINE void setShiftLeftBytes(const zvSimdInt128& a)
    {
        m_quad = _mm_slli_si128(a.m_quad, N);
    }
    /// a >> 8N, zero fill.
    template <int N> ZV_FORCE_INLINE void setShiftRightBytes(const zvSimdInt128& a)
    {
        m_quad = _mm_srli_si128(a.m_quad, N);
    }
    /// a >> N, zero fill, 0 < N < 128.
    template <int N> ZV_FORCE_INLINE void setShiftRightU(const zvSimdInt128& a) { m_quad = shiftRightU<N>(a.m_quad); }
    /// a >> N, sign fill, 0 < N < 128.
    template <int N> ZV_FORCE_INLINE void setShiftRightS(const zvSimdInt128& a)
    {
        m_quad = _mm_or_si128(shiftRightU<N>(a.m_quad), shiftLeftConst<128 - N>(a.signWords()));
    }

    /// a << n: exact for 0 <= n < 128, 0 for n >= 128, a unchanged for n < 0.
    ZV_FORCE_INLINE void shiftLeft(const zvSimdInt128& a, int n)
    {
        __m128i v = a.m_quad;
        __m128i cnt = _mm_set1_epi32(n);
        // Steps of 64, 32, 16, 8, 4, 2, 1 and 1 bits add up to 128.
        ladderStep<64>(v, cnt);
        ladderStep<32>(v, cnt);
        ladderStep<16>(v, cnt);
        ladderStep<8>(v, cnt);
        ladderStep<4>(v, cnt);
        ladderStep<2>(v, cnt);
        ladderStep<1>(v, cnt);
        ladderStep<1>(v, cnt);
        m_quad = v;
    }

    /// Leading zero bits, 0..128 (0 for any negative value).
    ZV_FORCE_INLINE int countLeadingZeros() const
    {
        const zvUint64 lo = zvUint64(_mm_cvtsi128_si64(m_quad));
        const zvUint64 hi = zvUint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(m_quad, m_quad)));
        const int e = zvCountLeadingZeros64(zvUint32(hi), zvUint32(hi >> 32));
        return e + (e >> 6) * zvCountLeadingZeros64(zvUint32(lo), zvUint32(lo >> 32));
    }

    /// For lanes i = 0, 1: the unsigned lane i of a times the low 32 bits of
    /// lane i of b, as the 128-bit p0 (lane 0) and p1 (lane 1).
    static ZV_FORCE_INLINE void mulU64U32(const zvSimdInt128& a, const zvSimdInt128& b, zvSimdInt128& p0,
                                          zvSimdInt128& p1)
    {
        const __m128i bl = _mm_and_si128(b.m_quad, _mm_set_epi32(0, -1, 0, -1));
        const __m128i lo = _mm_mul_epu32(a.m_quad, bl);
        const __m128i hi = _mm_mul_epu32(_mm_srli_epi64(a.m_quad, 32), bl);
        // mid = (hi mod 2^32) + (lo >> 32) has at most 33 bits.
        const __m128i mid = _mm_add_epi64(_mm_and_si128(hi, _mm_set_epi32(0, -1, 0, -1)), _mm_srli_epi64(lo, 32));
        const __m128i low64 = _mm_or_si128(_mm_slli_epi64(mid, 32), _mm_and_si128(lo, _mm_set_epi32(0, -1, 0, -1)));
        const __m128i high = _mm_add_epi64(_mm_srli_epi64(hi, 32), _mm_srli_epi64(mid, 32));
        p0.m_quad = _mm_unpacklo_epi64(low64, high);
        p1.m_quad = _mm_unpackhi_epi64(low64, high);
    }
    /// Per lane: the low 64 bits of the products of mulU64U32.
    ZV_FORCE_INLINE void mulLowU64U32(const zvSimdInt128& a, const zvSimdInt128& b)
    {
        const __m128i lo = _mm_mul_epu32(a.m_quad, b.m_quad);
        const __m128i hi = _mm_mul_epu32(_mm_srli_epi64(a.m_quad, 32), b.m_quad);
        m_quad = _mm_add_epi64(lo, _mm_slli_epi64(hi, 32));
    }

    /// a - b, borrowing from lane 1 into lane 0.
    ZV_FORCE_INLINE void sub(const zvSimdInt128& a, const zvSimdInt128& b) { setU128(a.getU128() - b.getU128()); }
    /// -a where the words of m are set (m all ones or all zeros), else a.
    ZV_FORCE_INLINE void setNegIf(const zvSimdInt128& a, const zvVector4fComparison& m)
    {
        zvSimdInt128 n;
        n.setNeg(a);
        setSelect(m, n, a);
    }
    /// Three values negated by their own masks at once.
    static ZV_FORCE_INLINE void setNegIf(zvSimdInt128& a, zvSimdInt128& b, zvSimdInt128& c,
                                         const zvVector4fComparison& ma, const zvVector4fComparison& mb,
                                         const zvVector4fComparison& mc)
    {
        a.setNegIf(a, ma);
        b.setNegIf(b, mb);
        c.setNegIf(c, mc);
    }
    /// All words set when both halves are zero.
    ZV_FORCE_INLINE zvVector4fComparison equalZero() const
    {
        const __m128i z = _mm_cmpeq_epi32(m_quad, _mm_setzero_si128());
        const __m128i all = _mm_and_si128(z, _mm_shuffle_epi32(z, _MM_SHUFFLE(1, 0, 3, 2)));
        return zvVector4fComparison(
            _mm_castsi128_ps(_mm_and_si128(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(2, 3, 0, 1)))));
    }
    /// Words 0, 1 for a, words 2, 3 for b: set when that value is zero.
    static ZV_FORCE_INLINE zvVector4fComparison equalZero(const zvSimdInt128& a, const zvSimdInt128& b)
    {
        const __m128 ma = a.equalZero().m_mask;
        const __m128 mb = b.equalZero().m_mask;
        return zvVector4fComparison(_mm_shuffle_ps(ma, mb, _MM_SHUFFLE(0, 0, 0, 0)));
    }
    /// True when this is below b as unsigned values.
    ZV_FORCE_INLINE bool lessUnsigned(const zvSimdInt128& b) const { return getU128() < b.getU128(); }

    /// p0 = lane 0 of a times lane 0 of b, p1 = lane 1 of a times lane 1 of b, unsigned and exact.
    static ZV_FORCE_INLINE void mulUnsigned64(const zvSimdInt128& a, const zvSimdInt128& b, zvSimdInt128& p0,
                                              zvSimdInt128& p1)
    {
        const unsigned __int128 ua = a.getU128(), ub = b.getU128();
        p0.setU128((ua & ~zvUint64(0)) * (ub & ~zvUint64(0)));
        p1.setU128((ua >> 64) * (ub >> 64));
    }
    /// a * m for signed a and m; reports a product whose magnitude needs more than 128 bits and keeps its low bits.
    void mulInt64(const zvSimdInt128& a, zvInt64 m);
    /// The exact 256-bit product of unsigned a and b.
    static void mulUnsigned256(const zvSimdInt128& a, const zvSimdInt128& b, zvSimdInt256& out);

    /// Unsigned a >> n, 0 <= n <= 127.
    ZV_FORCE_INLINE void shiftRightLogical(const zvSimdInt128& a, int n) { setU128(a.getU128() >> (n & 127)); }
    /// Trailing zero bits, 128 for zero.
    ZV_FORCE_INLINE int countTrailingZeros() const
    {
        const unsigned __int128 v = getU128();
        const zvUint64 lo = zvUint64(v), hi = zvUint64(v >> 64);
        return lo ? __builtin_ctzll(lo) : (hi ? 64 + __builtin_ctzll(hi) : 128);
    }
    /// Greatest common divisor of unsigned a and b; gcd(0, b) = b.
    void gcd(const zvSimdInt128& a, const zvSimdInt128& b);
    /// floor(a / b), unsigned. A zero b is reported and gives 0.
    void divUnsigned(const zvSimdInt128& a, const zvSimdInt128& b);

    ZV_FORCE_INLINE zvUint64 getLow64() const { return zvUint64(_mm_cvtsi128_si64(m_quad)); }
    ZV_FORCE_INLINE zvUint64 getHigh64() const
    {
        return zvUint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(m_quad, m_quad)));
    }
    /// The halves exchanged: the high-first order of stored plane offsets.
    ZV_FORCE_INLINE void setSwapHalves(const zvSimdInt128& a)
    {
        m_quad = _mm_shuffle_epi32(a.m_quad, _MM_SHUFFLE(1, 0, 3, 2));
    }

    ZV_FORCE_INLINE unsigned __int128 getU128() const
    {
        unsigned __int128 v;
        std::memcpy(&v, &m_quad, sizeof(v));
        return v;
    }
    ZV_FORCE_INLINE void setU128(unsigned __int128 v) { std::memcpy(&m_quad, &v, sizeof(v)); }

    __m128i m_quad;

private:
    /// Sign word broadcast to all four words.
    ZV_FORCE_INLINE __m128i signWords() const
    {
        return _mm_shuffle_epi32(_mm_srai_epi32(m_quad, 31), _MM_SHUFFLE(3, 3, 3, 3));
    }

    template <int N> static ZV_FORCE_INLINE __m128i shiftRightU(__m128i a)
    {
        static_assert(N > 0 && N < 128, "shift inside the value");
        if constexpr (N >= 64)
        {
            return _mm_srli_epi64(_mm_srli_si128(a, 8), N - 64);
        }
        else
        {
            return _mm_or_si128(_mm_srli_epi64(a, N), _mm_srli_si128(_mm_slli_epi64(a, 64 - N), 8));
        }
    }
    template <int N> static ZV_FORCE_INLINE __m128i shiftLeftConst(__m128i a)
    {
        static_assert(N > 0 && N < 128, "shift inside the value");
        if constexpr (N >= 64)
        {
            return _mm_slli_epi64(_mm_slli_si128(a, 8), N - 64);
        }
        else
        {
            return _mm_or_si128(_mm_slli_epi64(a, N), _mm_slli_si128(_mm_srli_epi64(a, 64 - N), 8));
        }
    }
    /// v <<= T and cnt -= T where cnt >= T (signed), branch-free.
    template <int T> static ZV_FORCE_INLINE void ladderStep(__m128i& v, __m128i& cnt)
    {
        const __m128i take = _mm_cmpgt_epi32(cnt, _mm_set1_epi32(T - 1));
        const __m128i shifted = shiftLeftConst<T>(v);
        v = _mm_or_si128(_mm_and_si128(take, shifted), _mm_andnot_si128(take, v));
        cnt = _mm_sub_epi32(cnt, _mm_and_si128(take, _mm_set1_epi32(T)));
    }
};

static_assert(sizeof(zvSimdInt128) == 16 && alignof(zvSimdInt128) == 16, "zvSimdInt128 is one aligned register");
