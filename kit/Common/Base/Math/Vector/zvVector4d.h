#pragma once

// Four doubles x, y, z, w as two 16-byte halves (x, y) and (z, w), 32-byte
// aligned: the double-precision twin of zvVector4f, with the same names,
// argument orders, modes and defaults. Fast reciprocals and inverse square
// roots go through the single-precision estimate, so fast lengths and
// normalisations carry about 23 correct bits; the full-accuracy forms use
// double divide and square root.

#include <Common/Base/Math/Vector/zvSimdDouble64.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Math/zvMathTypes.h>

class zvVector4f;
class zvMatrix3d;
class zvTransformd;
class zvQuaterniond;
class zvQTransformd;
class zvQsTransformd;

class alignas(32) zvVector4d
{
public:
    zvVector4d() = default;
    ZV_FORCE_INLINE zvVector4d(zvDouble64 x, zvDouble64 y, zvDouble64 z, zvDouble64 w = 0.0)
        : m_xy(_mm_setr_pd(x, y)), m_zw(_mm_setr_pd(z, w))
    {
    }
    ZV_FORCE_INLINE zvVector4d(__m128d xy, __m128d zw) : m_xy(xy), m_zw(zw) {}

    // Setting lanes
    ZV_FORCE_INLINE void set(zvDouble64 x, zvDouble64 y, zvDouble64 z, zvDouble64 w = 0.0)
    {
        m_xy = _mm_setr_pd(x, y);
        m_zw = _mm_setr_pd(z, w);
    }
    ZV_FORCE_INLINE void set(zvSimdDouble64 x, zvSimdDouble64 y, zvSimdDouble64 z, zvSimdDouble64 w)
    {
        m_xy = _mm_unpacklo_pd(x.m_real, y.m_real);
        m_zw = _mm_unpacklo_pd(z.m_real, w.m_real);
    }
    /// The widened floats of v.
    void set(const zvVector4f& v);
    ZV_FORCE_INLINE void setAll(zvDouble64 a) { m_xy = m_zw = _mm_set1_pd(a); }
    ZV_FORCE_INLINE void setAll(zvSimdDouble64 a) { m_xy = m_zw = a.m_real; }
    ZV_FORCE_INLINE void setZero() { m_xy = m_zw = _mm_setzero_pd(); }
    /// x, y, z of a and w of b.
    ZV_FORCE_INLINE void setXYZ_W(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = a.m_xy;
        m_zw = _mm_shuffle_pd(a.m_zw, b.m_zw, 2);
    }
    ZV_FORCE_INLINE void setXYZ_W(const zvVector4d& a, zvSimdDouble64 w)
    {
        m_xy = a.m_xy;
        m_zw = _mm_shuffle_pd(a.m_zw, w.m_real, 2);
    }
    /// x, y, z of a and w = 0.
    ZV_FORCE_INLINE void setXYZ_0(const zvVector4d& a)
    {
        m_xy = a.m_xy;
        m_zw = _mm_move_sd(_mm_setzero_pd(), a.m_zw);
    }
    /// x, y, z of a, w kept.
    ZV_FORCE_INLINE void setXYZ(const zvVector4d& a) { setXYZ_W(a, *this); }
    ZV_FORCE_INLINE void setW(zvSimdDouble64 w) { setXYZ_W(*this, w); }
    ZV_FORCE_INLINE void setW(const zvVector4d& w) { setXYZ_W(*this, w); }
    ZV_FORCE_INLINE void zeroComponent3() { setXYZ_0(*this); }

    // Lane access
    template <int I> ZV_FORCE_INLINE zvDouble64 getComponent() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        const __m128d h = I < 2 ? m_xy : m_zw;
        return (I & 1) ? _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)) : _mm_cvtsd_f64(h);
    }
    /// A run-time index outside 0..3 asserts (and reads lane i & 3).
    ZV_FORCE_INLINE zvDouble64 getComponent(int i) const;
    ZV_FORCE_INLINE void setComponent(int i, zvDouble64 v);
    template <int I> ZV_FORCE_INLINE void setComponent(zvDouble64 v)
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        const __m128d s = _mm_set1_pd(v);
        if constexpr (I == 0)
            m_xy = _mm_move_sd(m_xy, s);
        else if constexpr (I == 1)
            m_xy = _mm_unpacklo_pd(m_xy, s);
        else if constexpr (I == 2)
            m_zw = _mm_move_sd(m_zw, s);
        else
            m_zw = _mm_unpacklo_pd(m_zw, s);
    }
    /// One lane as a scalar.
    template <int I> ZV_FORCE_INLINE zvSimdDouble64 broadcast() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        const __m128d h = I < 2 ? m_xy : m_zw;
        return zvSimdDouble64(_mm_shuffle_pd(h, h, (I & 1) ? 3 : 0));
    }
    /// All lanes = lane I of v.
    template <int I> ZV_FORCE_INLINE void setBroadcast(const zvVector4d& v) { setAll(v.broadcast<I>()); }
    ZV_FORCE_INLINE zvSimdDouble64 getX() const { return broadcast<0>(); }
    ZV_FORCE_INLINE zvSimdDouble64 getY() const { return broadcast<1>(); }
    ZV_FORCE_INLINE zvSimdDouble64 getZ() const { return broadcast<2>(); }
    ZV_FORCE_INLINE zvSimdDouble64 getW() const { return broadcast<3>(); }

    // Constants
    template <int K> ZV_FORCE_INLINE static const zvVector4d& getConstant()
    {
        static_assert(K > ZV_QUADREAL_BEGIN && K < ZV_QUADREAL_END, "unknown vector constant");
        return *reinterpret_cast<const zvVector4d*>(&g_vectorConstantsDouble[K]);
    }
    /// Asserts "unknown vector constant" outside the table (and gives entry 0).
    static const zvVector4d& getConstant(int k);

    // Arithmetic
    ZV_FORCE_INLINE void setAdd(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = _mm_add_pd(a.m_xy, b.m_xy);
        m_zw = _mm_add_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setSub(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = _mm_sub_pd(a.m_xy, b.m_xy);
        m_zw = _mm_sub_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setMul(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = _mm_mul_pd(a.m_xy, b.m_xy);
        m_zw = _mm_mul_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setMul(const zvVector4d& a, zvSimdDouble64 s)
    {
        m_xy = _mm_mul_pd(a.m_xy, s.m_real);
        m_zw = _mm_mul_pd(a.m_zw, s.m_real);
    }
    ZV_FORCE_INLINE void setMul(zvSimdDouble64 s, const zvVector4d& a)
    {
        m_xy = _mm_mul_pd(s.m_real, a.m_xy);
        m_zw = _mm_mul_pd(s.m_real, a.m_zw);
    }
    ZV_FORCE_INLINE void setAdd(const zvVector4d& a, zvSimdDouble64 s)
    {
        m_xy = _mm_add_pd(a.m_xy, s.m_real);
        m_zw = _mm_add_pd(a.m_zw, s.m_real);
    }
    ZV_FORCE_INLINE void setSub(const zvVector4d& a, zvSimdDouble64 s)
    {
        m_xy = _mm_sub_pd(a.m_xy, s.m_real);
        m_zw = _mm_sub_pd(a.m_zw, s.m_real);
    }
    ZV_FORCE_INLINE void add(const zvVector4d& b) { setAdd(*this, b); }
    ZV_FORCE_INLINE void sub(const zvVector4d& b) { setSub(*this, b); }
    ZV_FORCE_INLINE void mul(const zvVector4d& b) { setMul(*this, b); }
    ZV_FORCE_INLINE void mul(zvSimdDouble64 s) { setMul(*this, s); }
    ZV_FORCE_INLINE void add(zvSimdDouble64 s) { setAdd(*this, s); }
    ZV_FORCE_INLINE void sub(zvSimdDouble64 s) { setSub(*this, s); }
    /// a + b*c
    ZV_FORCE_INLINE void setAddMul(const zvVector4d& a, const zvVector4d& b, const zvVector4d& c)
    {
        m_xy = _mm_add_pd(a.m_xy, _mm_mul_pd(b.m_xy, c.m_xy));
        m_zw = _mm_add_pd(a.m_zw, _mm_mul_pd(b.m_zw, c.m_zw));
    }
    ZV_FORCE_INLINE void setAddMul(const zvVector4d& a, const zvVector4d& b, zvSimdDouble64 c)
    {
        m_xy = _mm_add_pd(a.m_xy, _mm_mul_pd(b.m_xy, c.m_real));
        m_zw = _mm_add_pd(a.m_zw, _mm_mul_pd(b.m_zw, c.m_real));
    }
    /// a - b*c
    ZV_FORCE_INLINE void setSubMul(const zvVector4d& a, const zvVector4d& b, const zvVector4d& c)
    {
        m_xy = _mm_sub_pd(a.m_xy, _mm_mul_pd(b.m_xy, c.m_xy));
        m_zw = _mm_sub_pd(a.m_zw, _mm_mul_pd(b.m_zw, c.m_zw));
    }
    ZV_FORCE_INLINE void setSubMul(const zvVector4d& a, const zvVector4d& b, zvSimdDouble64 c)
    {
        m_xy = _mm_sub_pd(a.m_xy, _mm_mul_pd(b.m_xy, c.m_real));
        m_zw = _mm_sub_pd(a.m_zw, _mm_mul_pd(b.m_zw, c.m_real));
    }
    ZV_FORCE_INLINE void addMul(const zvVector4d& b, const zvVector4d& c) { setAddMul(*this, b, c); }
    ZV_FORCE_INLINE void addMul(const zvVector4d& b, zvSimdDouble64 c) { setAddMul(*this, b, c); }
    ZV_FORCE_INLINE void addMul(zvSimdDouble64 b, const zvVector4d& c) { setAddMul(*this, c, b); }
    ZV_FORCE_INLINE void subMul(const zvVector4d& b, const zvVector4d& c) { setSubMul(*this, b, c); }
    ZV_FORCE_INLINE void subMul(const zvVector4d& b, zvSimdDouble64 c) { setSubMul(*this, b, c); }
    ZV_FORCE_INLINE void subMul(zvSimdDouble64 b, const zvVector4d& c) { setSubMul(*this, c, b); }
    /// a + (b - a) * t
    ZV_FORCE_INLINE void setInterpolate(const zvVector4d& a, const zvVector4d& b, zvSimdDouble64 t)
    {
        m_xy = _mm_add_pd(a.m_xy, _mm_mul_pd(_mm_sub_pd(b.m_xy, a.m_xy), t.m_real));
        m_zw = _mm_add_pd(a.m_zw, _mm_mul_pd(_mm_sub_pd(b.m_zw, a.m_zw), t.m_real));
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setDiv(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = zvSseMathD::quadDiv<A, D>(a.m_xy, b.m_xy);
        m_zw = zvSseMathD::quadDiv<A, D>(a.m_zw, b.m_zw);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void div(const zvVector4d& b)
    {
        setDiv<A, D>(*this, b);
    }

    /// Sign bits of the first N lanes flipped.
    template <int N> ZV_FORCE_INLINE void setNeg(const zvVector4d& v)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        const __m128d s = zvSseMathD::signMask();
        const __m128d z = _mm_setzero_pd();
        m_xy = _mm_xor_pd(v.m_xy, N >= 2 ? s : _mm_move_sd(z, s));
        m_zw = _mm_xor_pd(v.m_zw, N == 4 ? s : (N == 3 ? _mm_move_sd(z, s) : z));
    }
    ZV_FORCE_INLINE void setAbs(const zvVector4d& v)
    {
        m_xy = zvSseMathD::quadAbs(v.m_xy);
        m_zw = zvSseMathD::quadAbs(v.m_zw);
    }
    ZV_FORCE_INLINE void setMin(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = _mm_min_pd(a.m_xy, b.m_xy);
        m_zw = _mm_min_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setMax(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = _mm_max_pd(a.m_xy, b.m_xy);
        m_zw = _mm_max_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setClamped(const zvVector4d& a, const zvVector4d& lo, const zvVector4d& hi)
    {
        m_xy = _mm_max_pd(lo.m_xy, _mm_min_pd(a.m_xy, hi.m_xy));
        m_zw = _mm_max_pd(lo.m_zw, _mm_min_pd(a.m_zw, hi.m_zw));
    }
    /// a with its sign bits exclusive-or'ed with those of s.
    ZV_FORCE_INLINE void setFlipSign(const zvVector4d& a, const zvVector4d& s)
    {
        m_xy = _mm_xor_pd(a.m_xy, _mm_and_pd(s.m_xy, zvSseMathD::signMask()));
        m_zw = _mm_xor_pd(a.m_zw, _mm_and_pd(s.m_zw, zvSseMathD::signMask()));
    }
    ZV_FORCE_INLINE void setFlipSign(const zvVector4d& a, zvSimdDouble64 s)
    {
        const __m128d m = _mm_and_pd(s.m_real, zvSseMathD::signMask());
        m_xy = _mm_xor_pd(a.m_xy, m);
        m_zw = _mm_xor_pd(a.m_zw, m);
    }
    /// Sign bits flipped in the lanes where the comparison is set.
    ZV_FORCE_INLINE void setFlipSign(const zvVector4d& a, const zvVector4dComparison& c)
    {
        m_xy = _mm_xor_pd(a.m_xy, _mm_and_pd(c.m_xy, zvSseMathD::signMask()));
        m_zw = _mm_xor_pd(a.m_zw, _mm_and_pd(c.m_zw, zvSseMathD::signMask()));
    }
    /// a where the lane is set, else b.
    ZV_FORCE_INLINE void setSelect(const zvVector4dComparison& c, const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = zvSseMathD::select(c.m_xy, a.m_xy, b.m_xy);
        m_zw = zvSseMathD::select(c.m_zw, a.m_zw, b.m_zw);
    }
    template <int M> ZV_FORCE_INLINE void setSelect(const zvVector4d& a, const zvVector4d& b)
    {
        zvVector4dComparison c;
        c.set<M>();
        setSelect(c, a, b);
    }
    /// Lanes whose mask is clear become 0.
    ZV_FORCE_INLINE void zeroIfFalse(const zvVector4dComparison& c)
    {
        m_xy = _mm_and_pd(c.m_xy, m_xy);
        m_zw = _mm_and_pd(c.m_zw, m_zw);
    }
    ZV_FORCE_INLINE void zeroIfTrue(const zvVector4dComparison& c)
    {
        m_xy = _mm_andnot_pd(c.m_xy, m_xy);
        m_zw = _mm_andnot_pd(c.m_zw, m_zw);
    }

    /// a x b in x, y, z; w = a.w*b.w - a.w*b.w (0 for finite input).
    ZV_FORCE_INLINE void setCross(const zvVector4d& a, const zvVector4d& b)
    {
        // (y, z, x, w) * (z, x, y, w) - (z, x, y, w) * (y, z, x, w), half by half.
        const __m128d a1xy = _mm_shuffle_pd(a.m_xy, a.m_zw, 1), a1zw = _mm_shuffle_pd(a.m_xy, a.m_zw, 2);
        const __m128d b1xy = _mm_shuffle_pd(b.m_xy, b.m_zw, 1), b1zw = _mm_shuffle_pd(b.m_xy, b.m_zw, 2);
        const __m128d a2xy = _mm_shuffle_pd(a.m_zw, a.m_xy, 0), a2zw = _mm_shuffle_pd(a.m_xy, a.m_zw, 3);
        const __m128d b2xy = _mm_shuffle_pd(b.m_zw, b.m_xy, 0), b2zw = _mm_shuffle_pd(b.m_xy, b.m_zw, 3);
        m_xy = _mm_sub_pd(_mm_mul_pd(a1xy, b2xy), _mm_mul_pd(a2xy, b1xy));
        m_zw = _mm_sub_pd(_mm_mul_pd(a1zw, b2zw), _mm_mul_pd(a2zw, b1zw));
    }

    // Reductions
    /// Scalar dot product of the first N lanes.
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 dot(const zvVector4d& b) const
    {
        static_assert(N >= 1 && N <= 4, "component count");
        const __m128d xy = _mm_mul_pd(m_xy, b.m_xy);
        __m128d s = xy;
        if constexpr (N >= 2)
            s = _mm_add_sd(xy, _mm_unpackhi_pd(xy, xy));
        if constexpr (N >= 3)
        {
            const __m128d zw = _mm_mul_pd(m_zw, b.m_zw);
            s = _mm_add_sd(s, zw);
            if constexpr (N == 4)
                s = _mm_add_sd(s, _mm_unpackhi_pd(zw, zw));
        }
        return zvSimdDouble64(_mm_unpacklo_pd(s, s));
    }
    /// this.xyz . p.xyz + this.w (a plane evaluated at a point).
    ZV_FORCE_INLINE zvSimdDouble64 dot4xyz1(const zvVector4d& p) const { return dot<3>(p) + broadcast<3>(); }
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 horizontalAdd() const
    {
        return dot<N>(getConstant<ZV_QUADREAL_1>());
    }
    /// Largest of the first N lanes.
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 horizontalMax() const
    {
        static_assert(N >= 1 && N <= 4, "component count");
        // The pairing of the single-precision form: ((x, y), z) and ((x, y), (z, w)).
        __m128d r = _mm_unpacklo_pd(m_xy, m_xy);
        if constexpr (N >= 2)
            r = _mm_max_pd(r, _mm_unpackhi_pd(m_xy, m_xy));
        if constexpr (N == 3)
            r = _mm_max_pd(r, _mm_unpacklo_pd(m_zw, m_zw));
        if constexpr (N == 4)
            r = _mm_max_pd(r, _mm_max_pd(_mm_unpacklo_pd(m_zw, m_zw), _mm_unpackhi_pd(m_zw, m_zw)));
        return zvSimdDouble64(r);
    }
    /// Smallest of the first N lanes.
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 horizontalMin() const
    {
        static_assert(N >= 1 && N <= 4, "component count");
        // The pairing of the single-precision form: ((x, y), z) and ((x, y), (z, w)).
        __m128d r = _mm_unpacklo_pd(m_xy, m_xy);
        if constexpr (N >= 2)
            r = _mm_min_pd(r, _mm_unpackhi_pd(m_xy, m_xy));
        if constexpr (N == 3)
            r = _mm_min_pd(r, _mm_unpacklo_pd(m_zw, m_zw));
        if constexpr (N == 4)
            r = _mm_min_pd(r, _mm_min_pd(_mm_unpacklo_pd(m_zw, m_zw), _mm_unpackhi_pd(m_zw, m_zw)));
        return zvSimdDouble64(r);
    }
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 lengthSquared() const { return dot<N>(*this); }
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdDouble64 length() const
    {
        return zvSimdDouble64(zvSseMathD::quadSqrt<A, S>(lengthSquared<N>().m_real));
    }
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdDouble64 lengthInverse() const
    {
        return zvSimdDouble64(zvSseMathD::quadSqrtInverse<A, S>(lengthSquared<N>().m_real));
    }
    /// All four lanes scaled by lengthInverse<N>; under the zero rule a zero vector stays zero.
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void normalize()
    {
        mul(lengthInverse<N, A, S>());
    }
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setNormalized(const zvVector4d& v)
    {
        setMul(v, v.lengthInverse<N, A, S>());
    }
    /// Normalises and returns the length before (fast, zero rule: a zero vector stays zero with length 0).
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 normalizeWithLength()
    {
        const zvSimdDouble64 len2 = lengthSquared<N>();
        const zvSimdDouble64 inv(zvSseMathD::sqrtInverseFastZero(len2.m_real));
        mul(inv);
        return len2 * inv;
    }
    ZV_FORCE_INLINE zvSimdDouble64 distanceToSquared(const zvVector4d& p) const
    {
        zvVector4d d;
        d.setSub(*this, p);
        return d.lengthSquared<3>();
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdDouble64 distanceTo(const zvVector4d& p) const
    {
        return zvSimdDouble64(zvSseMathD::quadSqrt<A, S>(distanceToSquared(p).m_real));
    }

    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setReciprocal(const zvVector4d& v)
    {
        m_xy = zvSseMathD::quadReciprocal<A, D>(v.m_xy);
        m_zw = zvSseMathD::quadReciprocal<A, D>(v.m_zw);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrt(const zvVector4d& v)
    {
        m_xy = zvSseMathD::quadSqrt<A, S>(v.m_xy);
        m_zw = zvSseMathD::quadSqrt<A, S>(v.m_zw);
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrtInverse(const zvVector4d& v)
    {
        m_xy = zvSseMathD::quadSqrtInverse<A, S>(v.m_xy);
        m_zw = zvSseMathD::quadSqrtInverse<A, S>(v.m_zw);
    }
    /// Lane-wise largest integer not above the lane.
    ZV_FORCE_INLINE void setFloor(const zvVector4d& v)
    {
        m_xy = zvSseMathD::quadFloor(v.m_xy);
        m_zw = zvSseMathD::quadFloor(v.m_zw);
    }

    // Comparisons
    ZV_FORCE_INLINE zvVector4dComparison less(const zvVector4d& b) const
    {
        return {_mm_cmplt_pd(m_xy, b.m_xy), _mm_cmplt_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison lessEqual(const zvVector4d& b) const
    {
        return {_mm_cmple_pd(m_xy, b.m_xy), _mm_cmple_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison greater(const zvVector4d& b) const
    {
        return {_mm_cmpgt_pd(m_xy, b.m_xy), _mm_cmpgt_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison greaterEqual(const zvVector4d& b) const
    {
        return {_mm_cmpge_pd(m_xy, b.m_xy), _mm_cmpge_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison equal(const zvVector4d& b) const
    {
        return {_mm_cmpeq_pd(m_xy, b.m_xy), _mm_cmpeq_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison notEqual(const zvVector4d& b) const
    {
        return {_mm_cmpneq_pd(m_xy, b.m_xy), _mm_cmpneq_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison lessZero() const
    {
        return {_mm_cmplt_pd(m_xy, _mm_setzero_pd()), _mm_cmplt_pd(m_zw, _mm_setzero_pd())};
    }
    ZV_FORCE_INLINE zvVector4dComparison lessEqualZero() const
    {
        return {_mm_cmple_pd(m_xy, _mm_setzero_pd()), _mm_cmple_pd(m_zw, _mm_setzero_pd())};
    }
    ZV_FORCE_INLINE zvVector4dComparison greaterZero() const
    {
        return {_mm_cmpgt_pd(m_xy, _mm_setzero_pd()), _mm_cmpgt_pd(m_zw, _mm_setzero_pd())};
    }
    ZV_FORCE_INLINE zvVector4dComparison greaterEqualZero() const
    {
        return {_mm_cmpge_pd(m_xy, _mm_setzero_pd()), _mm_cmpge_pd(m_zw, _mm_setzero_pd())};
    }
    ZV_FORCE_INLINE zvVector4dComparison equalZero() const
    {
        return {_mm_cmpeq_pd(m_xy, _mm_setzero_pd()), _mm_cmpeq_pd(m_zw, _mm_setzero_pd())};
    }
    ZV_FORCE_INLINE zvVector4dComparison notEqualZero() const
    {
        return {_mm_cmpneq_pd(m_xy, _mm_setzero_pd()), _mm_cmpneq_pd(m_zw, _mm_setzero_pd())};
    }
    /// Lanes whose sign bit is set (true for -0).
    ZV_FORCE_INLINE zvVector4dComparison signBitSet() const
    {
        const auto spread = [](__m128d h)
        {
            const __m128i s = _mm_srai_epi32(_mm_castpd_si128(h), 31);
            return _mm_castsi128_pd(_mm_shuffle_epi32(s, _MM_SHUFFLE(3, 3, 1, 1)));
        };
        return {spread(m_xy), spread(m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison isNan() const
    {
        return {_mm_cmpunord_pd(m_xy, m_xy), _mm_cmpunord_pd(m_zw, m_zw)};
    }

    /// True when none of the first N lanes is NaN.
    template <int N> ZV_FORCE_INLINE bool isOk() const { return (isNan().getMask() & ((1 << N) - 1)) == 0; }
    /// abs(this - b) <= eps in each of the first N lanes.
    template <int N> ZV_FORCE_INLINE bool allEqual(const zvVector4d& b, zvSimdDouble64 eps) const
    {
        zvVector4d d;
        d.setSub(*this, b);
        return d.allEqualZero<N>(eps);
    }
    template <int N> ZV_FORCE_INLINE bool allExactlyEqual(const zvVector4d& b) const
    {
        return (equal(b).getMask() & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    /// abs(lane) <= eps in each of the first N lanes.
    template <int N> ZV_FORCE_INLINE bool allEqualZero(zvSimdDouble64 eps) const
    {
        const int m = _mm_movemask_pd(_mm_cmple_pd(zvSseMathD::quadAbs(m_xy), eps.m_real)) |
                      (_mm_movemask_pd(_mm_cmple_pd(zvSseMathD::quadAbs(m_zw), eps.m_real)) << 2);
        return (m & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    /// Each of x, y, z <= s.
    ZV_FORCE_INLINE bool allLessEqual3(zvSimdDouble64 s) const
    {
        const int m =
            _mm_movemask_pd(_mm_cmple_pd(m_xy, s.m_real)) | (_mm_movemask_pd(_mm_cmple_pd(m_zw, s.m_real)) << 2);
        return (m & 7) == 7;
    }
    template <int N> ZV_FORCE_INLINE bool allLess(const zvVector4d& b) const
    {
        return (less(b).getMask() & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    /// No NaN lane and abs(lengthSquared<N> - 1) < eps.
    template <int N> ZV_FORCE_INLINE bool isNormalized(zvSimdDouble64 eps) const
    {
        if (!isOk<N>())
            return false;
        zvSimdDouble64 d;
        d.setAbs(lengthSquared<N>() - zvSimdDouble64(1.0));
        return d.isLess(eps);
    }

    /// Index 0..N-1 of the largest lane; ties give the highest index.
    template <int N> ZV_FORCE_INLINE int getIndexOfMaxComponent() const;
    /// Index 0..N-1 of the largest absolute lane; ties give the highest index.
    template <int N> ZV_FORCE_INLINE int getIndexOfMaxAbsComponent() const;
    /// Index 0..N-1 of the smallest lane; ties give the lowest index.
    template <int N> ZV_FORCE_INLINE int getIndexOfMinComponent() const;

    // Loads and stores of the first N lanes; vector-aligned double access requires 32 bytes.
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvDouble64* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvFloat32* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvHalf* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvDouble64* p) const;
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvFloat32* p) const;
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvHalf* p) const;

    // Rotations and transforms (w lanes of the results unspecified)
    /// R * v
    void setRotatedDir(const zvMatrix3d& r, const zvVector4d& v);
    /// R^T * v
    void setRotatedInverseDir(const zvMatrix3d& r, const zvVector4d& v);
    /// R p + t
    void setTransformedPos(const zvTransformd& t, const zvVector4d& p);
    /// R^T (p - t)
    void setTransformedInversePos(const zvTransformd& t, const zvVector4d& p);
    void setRotatedDirQuaternion(const zvQuaterniond& q, const zvVector4d& v);
    void setRotatedInverseDirQuaternion(const zvQuaterniond& q, const zvVector4d& v);
    /// rotate(q, p) + t
    void setTransformedPos(const zvQTransformd& t, const zvVector4d& p);
    /// rotate(conj(q), p - t)
    void setTransformedInversePos(const zvQTransformd& t, const zvVector4d& p);
    /// t + rotate(q, s * p)
    void setTransformedPosQs(const zvQsTransformd& t, const zvVector4d& p);
    /// (1/s) * rotate(conj(q), p - t), 1/s by the fast reciprocal without zero check
    void setTransformedInversePosQs(const zvQsTransformd& t, const zvVector4d& p);

    __m128d m_xy;
    __m128d m_zw;

private:
    ZV_FORCE_INLINE void storeTo(zvDouble64* t) const
    {
        _mm_store_pd(t, m_xy);
        _mm_store_pd(t + 2, m_zw);
    }
};
static_assert(sizeof(zvVector4d) == 32 && alignof(zvVector4d) == 32, "two 16-byte halves, 32-byte aligned");

typedef const zvVector4d& zvVector4dParameter;

#include <Common/Base/Math/Vector/Sse/zvSseVector4_D.inl>
#include <Common/Base/Math/Vector/zvVector4d.inl>
