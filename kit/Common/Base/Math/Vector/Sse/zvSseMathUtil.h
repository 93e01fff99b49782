/*
 * Computes reciprocals, quotients, roots and floors in four float lanes at once, plus sums,
 * extremes and products across the lanes of a vector. The accuracy mode picks at compile time
 * between the full-precision instruction and a hardware estimate refined by one Newton-Raphson
 * step; the zero or negative-root mode then overwrites lanes whose argument was out of domain.
 * That order matters, because the raw result in such a lane is infinity or NaN and has to be
 * masked out afterwards. The functions keep no state and never branch on a lane value.
 */
#pragma once

// Lane-wise kernels shared by the vector and scalar types: reciprocals,
// square roots, divides and floor under the accuracy and zero rules.
// Nothing here asserts, so every header may use it.

#include <Common/Base/Math/Vector/zvVectorConstants.h>

#include <emmintrin.h>

namespace zvSseMath
{
    // The aligned load requires table entries on 16-byte boundaries, and k must be a valid index,
    // since it is not checked here.
    ZV_FORCE_INLINE __m128 constant(int k) { return _mm_load_ps(g_vectorConstants[k].v); }
    ZV_FORCE_INLINE __m128 signMask() { return _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u))); }
    ZV_FORCE_INLINE __m128 absMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)); }
    // An AND with this mask keeps x, y and z bit for bit and clears w to +0.
    ZV_FORCE_INLINE __m128 constantMaskXYZ() { return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)); }
    ZV_FORCE_INLINE __m128 quadAbs(__m128 a) { return _mm_and_ps(a, absMask()); }
    // Works bit by bit, so a mask lane must be all ones or all zeros, as the compare intrinsics
    // produce; a partly set lane would mix the bits of a and b.
    ZV_FORCE_INLINE __m128 select(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    /// r0 * (2 - a*r0) from the hardware estimate r0.
    ZV_FORCE_INLINE __m128 reciprocalFast(__m128 a)
    {
        // With a = 4 and an estimate of 0.2499 the step gives 0.2499 * 1.0004 = 0.24999996. For a
        // = 0 the estimate is infinity and 0 * infinity is NaN, so zero lanes need the caller's
        // mask.
        const __m128 r0 = _mm_rcp_ps(a);
        return _mm_mul_ps(r0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a, r0)));
    }

    /// (3 - a*r0*r0) * (0.5*r0) from the hardware estimate r0.
    ZV_FORCE_INLINE __m128 sqrtInverseFast(__m128 a)
    {
        const __m128 r0 = _mm_rsqrt_ps(a);
        const __m128 t = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(a, r0), r0));
        return _mm_mul_ps(t, _mm_mul_ps(_mm_set1_ps(0.5f), r0));
    }

    template <zvMathAccuracyMode A, zvMathDivByZeroMode D> ZV_FORCE_INLINE __m128 quadReciprocal(__m128 a)
    {
        __m128 r;
        if constexpr (A == ZV_ACCURACY_FULL)
            r = _mm_div_ps(_mm_set1_ps(1.0f), a);
        else
            r = reciprocalFast(a);
        // The test is on a, and -0 compares equal to 0, so both zeros give 0, or the same maximum
        // in the other mode. With neither mode the divide leaves a signed infinity and the fast
        // form NaN.
        if constexpr (D == ZV_DIV_RESULT_ZERO)
            r = _mm_andnot_ps(_mm_cmpeq_ps(a, _mm_setzero_ps()), r);
        else if constexpr (D == ZV_DIV_RESULT_MAX)
            r = select(_mm_cmpeq_ps(a, _mm_setzero_ps()), constant(ZV_QUADREAL_MAX), r);
        return r;
    }

    template <zvMathAccuracyMode A, zvMathDivByZeroMode D> ZV_FORCE_INLINE __m128 quadDiv(__m128 a, __m128 b)
    {
        __m128 r;
        if constexpr (A == ZV_ACCURACY_FULL)
            r = _mm_div_ps(a, b);
        else
            r = _mm_mul_ps(a, reciprocalFast(b));
        if constexpr (D == ZV_DIV_RESULT_ZERO)
            r = _mm_andnot_ps(_mm_cmpeq_ps(b, _mm_setzero_ps()), r);
        else if constexpr (D == ZV_DIV_RESULT_MAX)
        {
            // The sign comes from the dividend alone: -3 / 0 and -3 / -0 both give the negative
            // maximum.
            const __m128 signedMax = _mm_or_ps(constant(ZV_QUADREAL_MAX), _mm_and_ps(a, signMask()));
            r = select(_mm_cmpeq_ps(b, _mm_setzero_ps()), signedMax, r);
        }
        return r;
    }

    template <zvMathAccuracyMode A, zvMathNegSqrtMode S> ZV_FORCE_INLINE __m128 quadSqrtInverse(__m128 a)
    {
        __m128 r;
        if constexpr (A == ZV_ACCURACY_FULL)
            r = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(a));
        else
            r = sqrtInverseFast(a);
        // Greater-than is false for zero, negative and NaN lanes, so all three become 0.
        if constexpr (S == ZV_SQRT_RESULT_ZERO)
            r = _mm_and_ps(_mm_cmpgt_ps(a, _mm_setzero_ps()), r);
        return r;
    }

    /// The fast form always gives 0 for arguments <= 0 (a * rsqrt(a) would be 0 * inf).
    template <zvMathAccuracyMode A, zvMathNegSqrtMode S> ZV_FORCE_INLINE __m128 quadSqrt(__m128 a)
    {
        if constexpr (A == ZV_ACCURACY_FULL)
        {
            __m128 r = _mm_sqrt_ps(a);
            if constexpr (S == ZV_SQRT_RESULT_ZERO)
                r = _mm_and_ps(_mm_cmpgt_ps(a, _mm_setzero_ps()), r);
            return r;
        }
        else
        {
            return _mm_and_ps(_mm_cmpgt_ps(a, _mm_setzero_ps()), _mm_mul_ps(a, sqrtInverseFast(a)));
        }
    }

    /// Floor by adding and removing 2^23 in float arithmetic; lanes above 2^23 in magnitude keep a.
    ZV_FORCE_INLINE __m128 quadFloor(__m128 a)
    {
        const __m128 c = constant(ZV_QUADREAL_2_POW_23);
        // From 2^23 to 2^24 floats are spaced 1 apart, so a sum landing there is rounded to an
        // integer. The first subtraction does this for negative lanes, the second addition for
        // positive ones, and the step after each removes c again. The four steps must stay
        // separate and in this order, and they rely on the default round-to-nearest mode.
        __m128 r = _mm_sub_ps(a, c);
        r = _mm_add_ps(r, c);
        r = _mm_add_ps(r, c);
        r = _mm_sub_ps(r, c);
        const __m128 tooBig = _mm_cmpgt_ps(quadAbs(a), c);
        // Rounding to nearest may land one above the floor: 3.7 becomes 4, a < r holds and 1 comes
        // off, giving 3, whereas 2.2 is already 2.
        r = _mm_sub_ps(r, _mm_and_ps(_mm_cmplt_ps(a, r), _mm_set1_ps(1.0f)));
        return select(tooBig, a, r);
    }

    /// Sum of lanes 0..N-1, replicated.
    template <int N> ZV_FORCE_INLINE __m128 horizontalAdd(__m128 v)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        if constexpr (N == 1)
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        else if constexpr (N == 2)
        {
            const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 s = _mm_add_ss(v, y);
            return _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
        }
        else if constexpr (N == 3)
        {
            const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
            const __m128 s = _mm_add_ss(_mm_add_ss(v, y), z);
            return _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
        }
        else
        {
            // Pairs first, then halves: (1, 2, 3, 4) becomes (3, 3, 7, 7) and then 10 in each
            // lane.
            const __m128 s1 = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
            return _mm_add_ps(s1, _mm_shuffle_ps(s1, s1, _MM_SHUFFLE(1, 0, 3, 2)));
        }
    }

    // Lanes from N up are ignored. The max instruction returns its second operand when either is
    // NaN, so for N = 3 a NaN in z reaches the result but one in x or y is dropped.
    template <int N> ZV_FORCE_INLINE __m128 horizontalMax(__m128 v)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        if constexpr (N == 1)
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        else if constexpr (N == 2)
            return _mm_max_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        else if constexpr (N == 3)
        {
            const __m128 xy = _mm_max_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
            return _mm_max_ps(xy, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
        }
        else
        {
            const __m128 s1 = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
            return _mm_max_ps(s1, _mm_shuffle_ps(s1, s1, _MM_SHUFFLE(1, 0, 3, 2)));
        }
    }

    // For (4, 2, 7, -1) the result is 2 with N = 3 and -1 with N = 4.
    template <int N> ZV_FORCE_INLINE __m128 horizontalMin(__m128 v)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        if constexpr (N == 1)
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        else if constexpr (N == 2)
            return _mm_min_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        else if constexpr (N == 3)
        {
            const __m128 xy = _mm_min_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
            return _mm_min_ps(xy, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
        }
        else
        {
            const __m128 s1 = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
            return _mm_min_ps(s1, _mm_shuffle_ps(s1, s1, _MM_SHUFFLE(1, 0, 3, 2)));
        }
    }

    /// Dot product of the first N lanes, replicated.
    template <int N> ZV_FORCE_INLINE __m128 dot(__m128 a, __m128 b) { return horizontalAdd<N>(_mm_mul_ps(a, b)); }

    /// a x b in x, y, z; w = a.w*b.w - a.w*b.w.
    ZV_FORCE_INLINE __m128 cross(__m128 a, __m128 b)
    {
        // The shuffles rotate the lanes to (y, z, x, w) and (z, x, y, w), so lane x becomes
        // a.y*b.z - a.z*b.y. For the x axis and the y axis this gives (0, 0, 1).
        const __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
        return _mm_sub_ps(_mm_mul_ps(a1, b2), _mm_mul_ps(a2, b1));
    }
}
