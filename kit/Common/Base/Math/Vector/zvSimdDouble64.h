/*
 * Provides a double scalar held in an SSE2 register, with the value in both lanes so that
 * lane-wise instructions give the same answer twice. The namespace kernels take raw registers and
 * resolve the accuracy and zero modes at compile time; the class wraps them, with fast accuracy
 * and a zero result for out-of-domain arguments as template defaults. The plain operators bypass
 * those modes and follow ordinary IEEE arithmetic. Comparisons come in two kinds that treat NaN
 * differently: one yields a lane mask, the other a bool taken from lane 0.
 */
#pragma once

// One double in both lanes of a 128-bit register: the scalar of the
// double-precision vector layer.

#include <Common/Base/Math/Vector/zvVectorConstantsDouble.h>
#include <Common/Base/Math/Vector/zvVector4dComparison.h>

#include <emmintrin.h>

// Lane-wise kernels of the double layer under the accuracy and zero rules.
// The fast forms go through the single-precision estimates: the argument is
// narrowed to float, refined by one Newton-Raphson step in float and widened
// back, so they carry about 23 correct bits. Nothing here asserts.
namespace zvSseMathD
{
    // An entry has four lanes, of which this load takes the first two. It needs 16-byte alignment
    // and a valid k, which is not checked here.
    ZV_FORCE_INLINE __m128d constant(int k)
    {
        return _mm_load_pd(g_vectorConstantsDouble[k].v);
    }
    ZV_FORCE_INLINE __m128d signMask()
    {
        return _mm_castsi128_pd(_mm_set1_epi64x(zvInt64(0x8000000000000000ull)));
    }
    // Clearing the sign bit turns -0 into 0 and leaves a NaN a NaN.
    ZV_FORCE_INLINE __m128d quadAbs(__m128d a)
    {
        return _mm_andnot_pd(signMask(), a);
    }
    ZV_FORCE_INLINE __m128d select(__m128d mask, __m128d a, __m128d b)
    {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }
    /// r0 * (2 - a*r0) in float from the single-precision estimate r0.
    ZV_FORCE_INLINE __m128d reciprocalFast(__m128d a)
    {
        // Narrowing fills the two low float lanes and zeroes the upper two. Those upper lanes work
        // out to NaN, but the widening at the end reads the low pair alone. The argument has to
        // lie in float's normal range: 1e300 narrows to infinity, whose estimate is 0, and
        // infinity * 0 makes the result NaN.
        const __m128 f = _mm_cvtpd_ps(a);
        const __m128 r = _mm_rcp_ps(f);
        const __m128 refined = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(f, r)));
        return _mm_cvtps_pd(refined);
    }
    /// (3 - a*r0*r0) * (0.5*r0) in float from the single-precision estimate r0.
    ZV_FORCE_INLINE __m128d sqrtInverseFast(__m128d a)
    {
        const __m128 f = _mm_cvtpd_ps(a);
        const __m128 r = _mm_rsqrt_ps(f);
        // The exact root is a fixed point of the step: for a = 4 and r = 0.5 it gives (3 - 4 *
        // 0.25) * 0.25 = 0.5. An argument of 0 gives 0 * infinity, hence NaN, and a negative one
        // gives NaN from the estimate on.
        const __m128 refined = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(f, r), r)),
                                          _mm_mul_ps(_mm_set1_ps(0.5f), r));
        return _mm_cvtps_pd(refined);
    }
    /// Fast inverse square root, 0 for arguments <= 0.
    ZV_FORCE_INLINE __m128d sqrtInverseFastZero(__m128d a)
    {
        // The compare is also false for NaN, so a NaN argument comes out as 0 too.
        return _mm_and_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), sqrtInverseFast(a));
    }

    template <zvMathAccuracyMode A, zvMathDivByZeroMode D> ZV_FORCE_INLINE __m128d quadReciprocal(__m128d a)
    {
        __m128d r;
        if constexpr (A == ZV_ACCURACY_FULL)
            r = _mm_div_pd(_mm_set1_pd(1.0), a);
        else
            r = reciprocalFast(a);
        // Zero lanes are replaced after the division, when they hold infinity or NaN. Since -0
        // equals 0 in the compare, 1 / -0 gives the same maximum as 1 / 0 under ZV_DIV_RESULT_MAX.
        if constexpr (D == ZV_DIV_RESULT_ZERO)
            r = _mm_andnot_pd(_mm_cmpeq_pd(a, _mm_setzero_pd()), r);
        else if constexpr (D == ZV_DIV_RESULT_MAX)
            r = select(_mm_cmpeq_pd(a, _mm_setzero_pd()), constant(ZV_QUADREAL_MAX), r);
        return r;
    }

    // In the fast form the product is formed in double, but the quotient is no more accurate than
    // the float reciprocal: 1 / 3 agrees with the full form to about seven digits.
    template <zvMathAccuracyMode A, zvMathDivByZeroMode D> ZV_FORCE_INLINE __m128d quadDiv(__m128d a, __m128d b)
    {
        __m128d r;
        if constexpr (A == ZV_ACCURACY_FULL)
            r = _mm_div_pd(a, b);
        else
            r = _mm_mul_pd(a, reciprocalFast(b));
        if constexpr (D == ZV_DIV_RESULT_ZERO)
            r = _mm_andnot_pd(_mm_cmpeq_pd(b, _mm_setzero_pd()), r);
        else if constexpr (D == ZV_DIV_RESULT_MAX)
        {
            // The sign of the dividend is copied onto the maximum and the sign of the zero divisor
            // is ignored, so -2 / 0 and -2 / -0 give the same negative value. 0 / 0 lands here as
            // well, because just b is tested.
            const __m128d signedMax = _mm_or_pd(constant(ZV_QUADREAL_MAX), _mm_and_pd(a, signMask()));
            r = select(_mm_cmpeq_pd(b, _mm_setzero_pd()), signedMax, r);
        }
        return r;
    }

    template <zvMathAccuracyMode A, zvMathNegSqrtMode S> ZV_FORCE_INLINE __m128d quadSqrtInverse(__m128d a)
    {
        __m128d r;
        if constexpr (A == ZV_ACCURACY_FULL)
            r = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(a));
        else
            r = sqrtInverseFast(a);
        // Turns the infinity of a zero argument and the NaN of a negative one into 0. A NaN
        // argument also fails the compare and becomes 0.
        if constexpr (S == ZV_SQRT_RESULT_ZERO)
            r = _mm_and_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), r);
        return r;
    }

    /// The fast form always gives 0 for arguments <= 0 (a * rsqrt(a) would be 0 * inf).
    template <zvMathAccuracyMode A, zvMathNegSqrtMode S> ZV_FORCE_INLINE __m128d quadSqrt(__m128d a)
    {
        if constexpr (A == ZV_ACCURACY_FULL)
        {
            __m128d r = _mm_sqrt_pd(a);
            // Without this mode the full form passes on what the instruction gives: NaN for a
            // negative lane and -0 for -0.
            if constexpr (S == ZV_SQRT_RESULT_ZERO)
                r = _mm_and_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), r);
            return r;
        }
        else
        {
            // Uses a * (1 / sqrt(a)) = sqrt(a), so 4 * 0.5 gives 2. The accuracy is that of the
            // float step, although the product is in double.
            return _mm_and_pd(_mm_cmpgt_pd(a, _mm_setzero_pd()), _mm_mul_pd(a, sqrtInverseFast(a)));
        }
    }

    /// Floor by adding and removing c in double arithmetic. c is 2^52, where
    /// the spacing of doubles is 1 (the float form's 2^23 would leave every
    /// double unrounded); lanes above c in magnitude are integers and keep a.
    ZV_FORCE_INLINE __m128d quadFloor(__m128d a)
    {
        const __m128d c = _mm_set1_pd(4503599627370496.0);
        // A negative lane is rounded to an integer by the first subtraction, whose result lies
        // between 2^52 and 2^53 in magnitude. For a positive lane that result stays below 2^52,
        // where halves still fit, so the second addition does the rounding. Merging or reordering
        // the four steps would cancel them and leave a unrounded.
        __m128d r = _mm_sub_pd(a, c);
        r = _mm_add_pd(r, c);
        r = _mm_add_pd(r, c);
        r = _mm_sub_pd(r, c);
        const __m128d tooBig = _mm_cmpgt_pd(quadAbs(a), c);
        // The rounding is to nearest, so r can be one too high: -1.25 becomes -1, a < r holds, and
        // subtracting 1 gives the floor -2.
        r = _mm_sub_pd(r, _mm_and_pd(_mm_cmplt_pd(a, r), _mm_set1_pd(1.0)));
        return select(tooBig, a, r);
    }
} // namespace zvSseMathD

// Both lanes must hold the same value. Arithmetic works on the pair and keeps them equal, while
// getReal() and the boolean tests read lane 0 alone, so a register with differing lanes would give
// answers that depend on the method used.
class zvSimdDouble64
{
public:
    // Leaves the register uninitialised; use setZero() or a value before reading.
    zvSimdDouble64() = default;
    // Not explicit, so a plain double can stand where a scalar is expected and is broadcast to
    // both lanes.
    ZV_FORCE_INLINE zvSimdDouble64(zvDouble64 d) : m_real(_mm_set1_pd(d)) {}
    // Takes the register as it is: the caller has to supply two equal lanes, as nothing here
    // checks or broadcasts them.
    ZV_FORCE_INLINE explicit zvSimdDouble64(__m128d q) : m_real(q) {}

    ZV_FORCE_INLINE static zvSimdDouble64 fromFloat(zvDouble64 d) { return zvSimdDouble64(_mm_set1_pd(d)); }
    ZV_FORCE_INLINE static zvSimdDouble64 convert(__m128d q) { return zvSimdDouble64(q); }
    ZV_FORCE_INLINE void setFromFloat(zvDouble64 d) { m_real = _mm_set1_pd(d); }
    ZV_FORCE_INLINE zvDouble64 getReal() const { return _mm_cvtsd_f64(m_real); }
    ZV_FORCE_INLINE void setZero() { m_real = _mm_setzero_pd(); }
    /// Entry K of the double constant table; only entries with four equal lanes.
    template <int K> ZV_FORCE_INLINE static zvSimdDouble64 getConstant()
    {
        // Rejects at compile time an entry that would put different values in the two lanes.
        static_assert(zvIsSimdRealConstant(K), "not a simdreal constant");
        return zvSimdDouble64(_mm_load_pd(g_vectorConstantsDouble[K].v));
    }
    /// Asserts "unknown vector constant" outside the table (giving entry 0) and
    /// "not a simdreal constant" for entries whose lanes differ.
    static inline zvSimdDouble64 getConstant(int k);

    // Arithmetic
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
    /// Full-accuracy divide.
    ZV_FORCE_INLINE zvSimdDouble64 operator/(zvSimdDouble64 b) const
    {
        // No zero rule applies: 1 / 0 gives infinity and 0 / 0 gives NaN, whereas setDiv() with
        // its defaults gives 0 for both.
        return zvSimdDouble64(_mm_div_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvSimdDouble64 operator-() const
    {
        // Flipping the sign bit turns 0 into -0, which a subtraction from 0 would not do.
        return zvSimdDouble64(_mm_xor_pd(m_real, zvSseMathD::signMask()));
    }
    ZV_FORCE_INLINE void operator+=(zvSimdDouble64 b) { m_real = _mm_add_pd(m_real, b.m_real); }
    ZV_FORCE_INLINE void operator-=(zvSimdDouble64 b) { m_real = _mm_sub_pd(m_real, b.m_real); }
    ZV_FORCE_INLINE void operator*=(zvSimdDouble64 b) { m_real = _mm_mul_pd(m_real, b.m_real); }
    ZV_FORCE_INLINE void operator/=(zvSimdDouble64 b) { m_real = _mm_div_pd(m_real, b.m_real); }

    ZV_FORCE_INLINE void setAdd(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_add_pd(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setSub(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_sub_pd(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setMul(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_mul_pd(a.m_real, b.m_real); }
    /// a + b*c
    ZV_FORCE_INLINE void setAddMul(zvSimdDouble64 a, zvSimdDouble64 b, zvSimdDouble64 c)
    {
        // The product is rounded before the addition, so this is not a fused multiply-add. The
        // operands are taken by value, so the target may also be one of them.
        m_real = _mm_add_pd(a.m_real, _mm_mul_pd(b.m_real, c.m_real));
    }
    /// a - b*c
    ZV_FORCE_INLINE void setSubMul(zvSimdDouble64 a, zvSimdDouble64 b, zvSimdDouble64 c)
    {
        m_real = _mm_sub_pd(a.m_real, _mm_mul_pd(b.m_real, c.m_real));
    }
    ZV_FORCE_INLINE void add(zvSimdDouble64 b) { m_real = _mm_add_pd(m_real, b.m_real); }
    ZV_FORCE_INLINE void sub(zvSimdDouble64 b) { m_real = _mm_sub_pd(m_real, b.m_real); }
    ZV_FORCE_INLINE void mul(zvSimdDouble64 b) { m_real = _mm_mul_pd(m_real, b.m_real); }
    ZV_FORCE_INLINE void addMul(zvSimdDouble64 b, zvSimdDouble64 c)
    {
        m_real = _mm_add_pd(m_real, _mm_mul_pd(b.m_real, c.m_real));
    }
    ZV_FORCE_INLINE void subMul(zvSimdDouble64 b, zvSimdDouble64 c)
    {
        m_real = _mm_sub_pd(m_real, _mm_mul_pd(b.m_real, c.m_real));
    }

    ZV_FORCE_INLINE void setAbs(zvSimdDouble64 a) { m_real = zvSseMathD::quadAbs(a.m_real); }
    ZV_FORCE_INLINE void setNeg(zvSimdDouble64 a) { m_real = _mm_xor_pd(a.m_real, zvSseMathD::signMask()); }
    // The min and max instructions return their second operand when either is NaN, so b is the
    // result in that case and swapping the arguments changes it.
    ZV_FORCE_INLINE void setMin(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_min_pd(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setMax(zvSimdDouble64 a, zvSimdDouble64 b) { m_real = _mm_max_pd(a.m_real, b.m_real); }
    ZV_FORCE_INLINE void setClamped(zvSimdDouble64 a, zvSimdDouble64 lo, zvSimdDouble64 hi)
    {
        // The upper bound is applied first: 5 in [0, 2] becomes 2 and then max(0, 2) = 2. A NaN in
        // a comes out as hi, and if lo exceeds hi the result is lo.
        m_real = _mm_max_pd(lo.m_real, _mm_min_pd(a.m_real, hi.m_real));
    }
    /// a with its sign bit exclusive-or'ed with that of s.
    ZV_FORCE_INLINE void setFlipSign(zvSimdDouble64 a, zvSimdDouble64 s)
    {
        // Acts like multiplying a by the sign of s: a = -3 and s = -2 give 3. A zero s does not
        // clear a; +0 keeps it and -0 flips it.
        m_real = _mm_xor_pd(a.m_real, _mm_and_pd(s.m_real, zvSseMathD::signMask()));
    }
    ZV_FORCE_INLINE void setFloor(zvSimdDouble64 a) { m_real = zvSseMathD::quadFloor(a.m_real); }
    /// a + (b - a) * t
    ZV_FORCE_INLINE void setInterpolate(zvSimdDouble64 a, zvSimdDouble64 b, zvSimdDouble64 t)
    {
        // t is not clamped, so values outside 0..1 extrapolate. For a = 2, b = 6 and t = 0.25 the
        // result is 3; at t = 1 rounding of b - a can leave it slightly off b.
        m_real = _mm_add_pd(a.m_real, _mm_mul_pd(_mm_sub_pd(b.m_real, a.m_real), t.m_real));
    }

    /// a where the comparison is set, else b; the lanes of the comparison must agree.
    ZV_FORCE_INLINE void setSelect(const zvVector4dComparison& c, zvSimdDouble64 a, zvSimdDouble64 b);
    /// Asserts that the four lanes of a scalar comparison agree.
    ZV_FORCE_INLINE static void assertCompareMask(const zvVector4dComparison& c, int id = 0x0C78F08E);

    // The defaults here and in the templates below favour speed and a 0 in place of infinity or
    // NaN. Code that needs full double precision must ask for ZV_ACCURACY_FULL, as the fast path
    // runs through float.
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setReciprocal(zvSimdDouble64 a)
    {
        m_real = zvSseMathD::quadReciprocal<A, D>(a.m_real);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setDiv(zvSimdDouble64 a, zvSimdDouble64 b)
    {
        m_real = zvSseMathD::quadDiv<A, D>(a.m_real, b.m_real);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void div(zvSimdDouble64 b)
    {
        m_real = zvSseMathD::quadDiv<A, D>(m_real, b.m_real);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrt(zvSimdDouble64 a)
    {
        m_real = zvSseMathD::quadSqrt<A, S>(a.m_real);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrtInverse(zvSimdDouble64 a)
    {
        m_real = zvSseMathD::quadSqrtInverse<A, S>(a.m_real);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdDouble64 reciprocal() const
    {
        return zvSimdDouble64(zvSseMathD::quadReciprocal<A, D>(m_real));
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdDouble64 sqrt() const
    {
        return zvSimdDouble64(zvSseMathD::quadSqrt<A, S>(m_real));
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdDouble64 sqrtInverse() const
    {
        return zvSimdDouble64(zvSseMathD::quadSqrtInverse<A, S>(m_real));
    }

    // Comparisons whose four lanes agree
    ZV_FORCE_INLINE zvVector4dComparison operator<(zvSimdDouble64 b) const
    {
        // This compare is ordered, so a NaN operand leaves the mask clear, while isLess() answers
        // true for the same operands. Replacing one form by the other changes the NaN case.
        return both(_mm_cmplt_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvVector4dComparison operator<=(zvSimdDouble64 b) const
    {
        return both(_mm_cmple_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvVector4dComparison operator>(zvSimdDouble64 b) const
    {
        return both(_mm_cmpgt_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvVector4dComparison operator>=(zvSimdDouble64 b) const
    {
        return both(_mm_cmpge_pd(m_real, b.m_real));
    }
    ZV_FORCE_INLINE zvVector4dComparison less(zvSimdDouble64 b) const { return *this < b; }
    ZV_FORCE_INLINE zvVector4dComparison lessEqual(zvSimdDouble64 b) const { return *this <= b; }
    ZV_FORCE_INLINE zvVector4dComparison greater(zvSimdDouble64 b) const { return *this > b; }
    ZV_FORCE_INLINE zvVector4dComparison greaterEqual(zvSimdDouble64 b) const { return *this >= b; }
    ZV_FORCE_INLINE zvVector4dComparison equal(zvSimdDouble64 b) const { return both(_mm_cmpeq_pd(m_real, b.m_real)); }
    ZV_FORCE_INLINE zvVector4dComparison lessZero() const { return both(_mm_cmplt_pd(m_real, _mm_setzero_pd())); }
    ZV_FORCE_INLINE zvVector4dComparison greaterZero() const { return both(_mm_cmpgt_pd(m_real, _mm_setzero_pd())); }
    ZV_FORCE_INLINE zvVector4dComparison equalZero() const { return both(_mm_cmpeq_pd(m_real, _mm_setzero_pd())); }

    // Boolean tests on lane 0. The comi intrinsics answer NaN differently from one
    // compiler to the next, so these spell out the answers the kit relies on: less,
    // less-equal and equal hold when an operand is NaN, greater and greater-equal do not.
    ZV_FORCE_INLINE static bool lane0(__m128d mask) { return (_mm_movemask_pd(mask) & 1) != 0; }
    // Not-greater-or-equal stands in for less-than, which makes NaN answer true. It also makes
    // isLess() the exact opposite of isGreaterEqual(), and isLessEqual() that of isGreater(), for
    // every input.
    ZV_FORCE_INLINE bool isLess(zvSimdDouble64 b) const { return lane0(_mm_cmpnge_sd(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isLessEqual(zvSimdDouble64 b) const { return lane0(_mm_cmpngt_sd(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isGreater(zvSimdDouble64 b) const { return lane0(_mm_cmpgt_sd(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isGreaterEqual(zvSimdDouble64 b) const { return lane0(_mm_cmpge_sd(m_real, b.m_real)); }
    ZV_FORCE_INLINE bool isEqual(zvSimdDouble64 b) const
    {
        // The unordered compare adds the NaN case. As a result isEqualZero() holds for NaN and
        // isNotEqualZero() does not, so a guard built on the latter also keeps NaN out.
        return lane0(_mm_or_pd(_mm_cmpeq_sd(m_real, b.m_real), _mm_cmpunord_sd(m_real, b.m_real)));
    }
    ZV_FORCE_INLINE bool isLessZero() const { return isLess(zvSimdDouble64(_mm_setzero_pd())); }
    ZV_FORCE_INLINE bool isLessEqualZero() const { return isLessEqual(zvSimdDouble64(_mm_setzero_pd())); }
    ZV_FORCE_INLINE bool isGreaterZero() const { return isGreater(zvSimdDouble64(_mm_setzero_pd())); }
    ZV_FORCE_INLINE bool isGreaterEqualZero() const { return isGreaterEqual(zvSimdDouble64(_mm_setzero_pd())); }
    ZV_FORCE_INLINE bool isEqualZero() const { return isEqual(zvSimdDouble64(_mm_setzero_pd())); }
    ZV_FORCE_INLINE bool isNotEqualZero() const { return !isEqualZero(); }
    /// Sign bit set (true for -0).
    ZV_FORCE_INLINE bool isSignBitSet() const { return (_mm_movemask_pd(m_real) & 1) != 0; }
    /// abs(this - b) <= eps
    ZV_FORCE_INLINE bool approxEqual(zvSimdDouble64 b, zvSimdDouble64 eps) const
    {
        // The subtraction touches lane 0 alone, which is enough because isLessEqual() reads no
        // other. If the difference is NaN, as with two equal infinities, the test answers true.
        return zvSimdDouble64(zvSseMathD::quadAbs(_mm_sub_sd(m_real, b.m_real))).isLessEqual(eps);
    }
    /// Not NaN.
    ZV_FORCE_INLINE bool isOk() const { return lane0(_mm_cmpord_sd(m_real, m_real)); }

    // Loads and stores of one double
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvDouble64* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvDouble64* p) const;

    // Public, so code that writes it directly takes on the duty of keeping both lanes equal.
    __m128d m_real;

private:
    // The two-lane mask is passed twice to fill a four-lane comparison. Since both lanes of the
    // scalars are equal, the four mask lanes agree, which setSelect() requires.
    ZV_FORCE_INLINE static zvVector4dComparison both(__m128d m) { return zvVector4dComparison(m, m); }
};
// A further data member would break this: the scalar has to stay exactly one 128-bit register.
static_assert(sizeof(zvSimdDouble64) == 16);

#include <Common/Base/Math/Vector/Sse/zvSseSimdReal_D.inl>
