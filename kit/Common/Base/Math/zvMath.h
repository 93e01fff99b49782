#pragma once

// Scalar helpers of the math layer and the polynomial sine, cosine and arc
// functions on vectors and simd reals.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvMath
{
    /// Full-accuracy square root.
    ZV_FORCE_INLINE zvReal sqrt(zvReal x)
    {
        return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
    }
    /// Full-accuracy 1 / sqrt(x).
    ZV_FORCE_INLINE zvReal sqrtInverse(zvReal x)
    {
        return 1.0f / sqrt(x);
    }
    /// The sign bit cleared.
    ZV_FORCE_INLINE zvReal fabs(zvReal x)
    {
        return std::bit_cast<zvReal>(std::bit_cast<zvUint32>(x) & 0x7FFFFFFFu);
    }
    /// abs(a - b) <= eps.
    ZV_FORCE_INLINE bool equal(zvReal a, zvReal b, zvReal eps = 1e-5f)
    {
        return fabs(a - b) <= eps;
    }
    /// Truncation toward zero.
    ZV_FORCE_INLINE int truncateToInt(zvReal x)
    {
        return _mm_cvtt_ss2si(_mm_set_ss(x));
    }
    /// Floor by the same float steps as zvVector4f::setFloor.
    ZV_FORCE_INLINE zvReal floor(zvReal x)
    {
        return _mm_cvtss_f32(zvSseMath::quadFloor(_mm_set1_ps(x)));
    }
    /// Neither NaN nor infinite.
    ZV_FORCE_INLINE bool isFinite(zvReal x)
    {
        return (std::bit_cast<zvUint32>(x) & 0x7F800000u) != 0x7F800000u;
    }
    ZV_FORCE_INLINE bool isPower2(zvUint32 v)
    {
        return v != 0 && (v & (v - 1)) == 0;
    }
    template <typename T> ZV_FORCE_INLINE T min2(T a, T b)
    {
        return a < b ? a : b;
    }
    template <typename T> ZV_FORCE_INLINE T max2(T a, T b)
    {
        return a > b ? a : b;
    }
    /// Greatest common divisor by Stein's binary method; gcd64(0, b) = b.
    ZV_FORCE_INLINE zvUint64 gcd64(zvUint64 a, zvUint64 b)
    {
        if (a == 0 || b == 0)
        {
            return a | b;
        }
        const int k = __builtin_ctzll(a | b);
        a >>= __builtin_ctzll(a);
        do
        {
            b >>= __builtin_ctzll(b);
            if (b < a)
            {
                const zvUint64 t = a;
                a = b;
                b = t;
            }
            b -= a;
        } while (b != 0);
        return a << k;
    }

    /// Warns once (id 0xDE404A11, then disabled) when the flush-to-zero bit is clear.
    void checkFlushDenormals();

    // Accurate sine and cosine (Cephes single-precision form), lane-wise.
    void sinCos(const zvVector4f& x, zvVector4f& sinOut, zvVector4f& cosOut);
    zvVector4f sin(const zvVector4f& x);
    zvVector4f cos(const zvVector4f& x);
    zvSimdReal sin(zvSimdReal x);
    zvSimdReal cos(zvSimdReal x);
    void sinCos(zvSimdReal x, zvSimdReal& sinOut, zvSimdReal& cosOut);

    /// Parabola approximation of sine and cosine, for x in [-pi, pi).
    void sinCosApproximation(zvSimdReal x, zvSimdReal& sinOut, zvSimdReal& cosOut);

    // Polynomial arc sine and arc cosine; arguments are clamped to [-1, 1].
    zvVector4f asin(const zvVector4f& x);
    zvVector4f acos(const zvVector4f& x);
    zvSimdReal asin(zvSimdReal x);
    zvSimdReal acos(zvSimdReal x);

    /// Wraps an angle into [-pi, pi]; a non-finite angle gives a non-finite result.
    zvSimdReal wrapAngle(zvSimdReal x);
} // namespace zvMath
