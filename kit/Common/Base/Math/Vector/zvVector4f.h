#pragma once

// Four single-precision lanes x, y, z, w in a 128-bit SIMD register.
// Geometric code treats most vectors as 3-vectors: unless an operation says
// otherwise, its w lane is unspecified.

#include <Common/Base/Math/Vector/zvSimdReal.h>
#include <Common/Base/Math/Types/zvHalf.h>

class zvMatrix3f;
class zvTransformf;
class zvQuaternionf;
class zvQTransformf;
class zvQsTransformf;

class zvVector4f
{
public:
    zvVector4f() = default;
    ZV_FORCE_INLINE explicit zvVector4f(__m128 q) : m_quad(q) {}
    ZV_FORCE_INLINE zvVector4f(zvReal x, zvReal y, zvReal z, zvReal w = 0.0f) : m_quad(_mm_setr_ps(x, y, z, w)) {}

    ZV_FORCE_INLINE static zvVector4f convert(__m128 q) { return zvVector4f(q); }

    // Setting lanes
    ZV_FORCE_INLINE void set(zvReal x, zvReal y, zvReal z, zvReal w = 0.0f) { m_quad = _mm_setr_ps(x, y, z, w); }
    ZV_FORCE_INLINE void set(zvSimdReal x, zvSimdReal y, zvSimdReal z, zvSimdReal w)
    {
        m_quad = _mm_movelh_ps(_mm_unpacklo_ps(x.m_real, y.m_real), _mm_unpacklo_ps(z.m_real, w.m_real));
    }
    ZV_FORCE_INLINE void setAll(zvReal a) { m_quad = _mm_set1_ps(a); }
    ZV_FORCE_INLINE void setAll(zvSimdReal a) { m_quad = a.m_real; }
    ZV_FORCE_INLINE void setZero() { m_quad = _mm_setzero_ps(); }
    /// x, y, z of a and w of b.
    ZV_FORCE_INLINE void setXYZ_W(const zvVector4f& a, const zvVector4f& b)
    {
        m_quad = _mm_shuffle_ps(a.m_quad, _mm_unpackhi_ps(a.m_quad, b.m_quad), _MM_SHUFFLE(3, 0, 1, 0));
    }
    ZV_FORCE_INLINE void setXYZ_W(const zvVector4f& a, zvSimdReal w)
    {
        m_quad = _mm_shuffle_ps(a.m_quad, _mm_unpackhi_ps(a.m_quad, w.m_real), _MM_SHUFFLE(3, 0, 1, 0));
    }
    /// x, y, z of a and w = 0.
    ZV_FORCE_INLINE void setXYZ_0(const zvVector4f& a) { m_quad = _mm_and_ps(a.m_quad, zvSseMath::constantMaskXYZ()); }
    /// x, y, z of a, w kept.
    ZV_FORCE_INLINE void setXYZ(const zvVector4f& a) { setXYZ_W(a, *this); }
    ZV_FORCE_INLINE void setW(zvSimdReal w) { setXYZ_W(*this, w); }
    ZV_FORCE_INLINE void setW(const zvVector4f& w) { setXYZ_W(*this, w); }
    ZV_FORCE_INLINE void zeroComponent3() { setXYZ_0(*this); }

    // Lane access
    template <int I> ZV_FORCE_INLINE zvReal getComponent() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        return _mm_cvtss_f32(_mm_shuffle_ps(m_quad, m_quad, _MM_SHUFFLE(I, I, I, I)));
    }
    ZV_FORCE_INLINE zvReal getComponent(int i) const;
    template <int I> ZV_FORCE_INLINE void setComponent(zvReal v)
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        // In registers: a lane written through memory makes the next load of the whole vector wait
        // for the store to retire. Lane I is swapped into lane 0, replaced and swapped back.
        const __m128 s = _mm_set_ss(v);
        if constexpr (I == 0)
        {
            m_quad = _mm_move_ss(m_quad, s);
        }
        else
        {
            constexpr int swap = I == 1 ? _MM_SHUFFLE(3, 2, 0, 1) : I == 2 ? _MM_SHUFFLE(3, 0, 1, 2) : _MM_SHUFFLE(0, 2, 1, 3);
            const __m128 swapped = _mm_shuffle_ps(m_quad, m_quad, swap);
            const __m128 replaced = _mm_move_ss(swapped, s);
            m_quad = _mm_shuffle_ps(replaced, replaced, swap);
        }
    }
    ZV_FORCE_INLINE void setComponent(int i, zvReal v);
    /// One lane as a scalar.
    template <int I> ZV_FORCE_INLINE zvSimdReal broadcast() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        return zvSimdReal(_mm_shuffle_ps(m_quad, m_quad, _MM_SHUFFLE(I, I, I, I)));
    }
    /// All lanes = lane I of v.
    template <int I> ZV_FORCE_INLINE void setBroadcast(const zvVector4f& v) { m_quad = v.broadcast<I>().m_real; }
    ZV_FORCE_INLINE zvSimdReal getX() const { return broadcast<0>(); }
    ZV_FORCE_INLINE zvSimdReal getY() const { return broadcast<1>(); }
    ZV_FORCE_INLINE zvSimdReal getZ() const { return broadcast<2>(); }
    ZV_FORCE_INLINE zvSimdReal getW() const { return broadcast<3>(); }

    // Constants
    template <int K> ZV_FORCE_INLINE static const zvVector4f& getConstant()
    {
        static_assert(K > ZV_QUADREAL_BEGIN && K < ZV_QUADREAL_END, "unknown vector constant");
        return *reinterpret_cast<const zvVector4f*>(&g_vectorConstants[K]);
    }
    /// Asserts "unknown vector constant" outside the table (and gives entry 0).
    static const zvVector4f& getConstant(int k);

    // Arithmetic
    ZV_FORCE_INLINE void setAdd(const zvVector4f& a, const zvVector4f& b) { m_quad = _mm_add_ps(a.m_quad, b.m_quad); }
    ZV_FORCE_INLINE void setSub(const zvVector4f& a, const zvVector4f& b) { m_quad = _mm_sub_ps(a.m_quad, b.m_quad); }
    ZV_FORCE_INLINE void setMul(const zvVector4f& a, const zvVector4f& b) { m_quad = _mm_mul_ps(a.m_quad, b.m_quad); }
    ZV_FORCE_INLINE void setMul(const zvVector4f& a, zvSimdReal s) { m_quad = _mm_mul_ps(a.m_quad, s.m_real); }
    ZV_FORCE_INLINE void setMul(zvSimdReal s, const zvVector4f& a) { m_quad = _mm_mul_ps(s.m_real, a.m_quad); }
    ZV_FORCE_INLINE void setAdd(const zvVector4f& a, zvSimdReal s) { m_quad = _mm_add_ps(a.m_quad, s.m_real); }
    ZV_FORCE_INLINE void setSub(const zvVector4f& a, zvSimdReal s) { m_quad = _mm_sub_ps(a.m_quad, s.m_real); }
    ZV_FORCE_INLINE void add(const zvVector4f& b) { m_quad = _mm_add_ps(m_quad, b.m_quad); }
    ZV_FORCE_INLINE void sub(const zvVector4f& b) { m_quad = _mm_sub_ps(m_quad, b.m_quad); }
    ZV_FORCE_INLINE void mul(const zvVector4f& b) { m_quad = _mm_mul_ps(m_quad, b.m_quad); }
    ZV_FORCE_INLINE void mul(zvSimdReal s) { m_quad = _mm_mul_ps(m_quad, s.m_real); }
    ZV_FORCE_INLINE void add(zvSimdReal s) { m_quad = _mm_add_ps(m_quad, s.m_real); }
    ZV_FORCE_INLINE void sub(zvSimdReal s) { m_quad = _mm_sub_ps(m_quad, s.m_real); }
    /// a + b*c
    ZV_FORCE_INLINE void setAddMul(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) { m_quad = _mm_add_ps(a.m_quad, _mm_mul_ps(b.m_quad, c.m_quad)); }
    ZV_FORCE_INLINE void setAddMul(const zvVector4f& a, const zvVector4f& b, zvSimdReal c) { m_quad = _mm_add_ps(a.m_quad, _mm_mul_ps(b.m_quad, c.m_real)); }
    /// a - b*c
    ZV_FORCE_INLINE void setSubMul(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) { m_quad = _mm_sub_ps(a.m_quad, _mm_mul_ps(b.m_quad, c.m_quad)); }
    ZV_FORCE_INLINE void setSubMul(const zvVector4f& a, const zvVector4f& b, zvSimdReal c) { m_quad = _mm_sub_ps(a.m_quad, _mm_mul_ps(b.m_quad, c.m_real)); }
    ZV_FORCE_INLINE void addMul(const zvVector4f& b, const zvVector4f& c) { m_quad = _mm_add_ps(m_quad, _mm_mul_ps(b.m_quad, c.m_quad)); }
    ZV_FORCE_INLINE void addMul(const zvVector4f& b, zvSimdReal c) { m_quad = _mm_add_ps(m_quad, _mm_mul_ps(b.m_quad, c.m_real)); }
    ZV_FORCE_INLINE void addMul(zvSimdReal b, const zvVector4f& c) { m_quad = _mm_add_ps(m_quad, _mm_mul_ps(b.m_real, c.m_quad)); }
    ZV_FORCE_INLINE void subMul(const zvVector4f& b, const zvVector4f& c) { m_quad = _mm_sub_ps(m_quad, _mm_mul_ps(b.m_quad, c.m_quad)); }
    ZV_FORCE_INLINE void subMul(const zvVector4f& b, zvSimdReal c) { m_quad = _mm_sub_ps(m_quad, _mm_mul_ps(b.m_quad, c.m_real)); }
    ZV_FORCE_INLINE void subMul(zvSimdReal b, const zvVector4f& c) { m_quad = _mm_sub_ps(m_quad, _mm_mul_ps(b.m_real, c.m_quad)); }
    /// a + (b - a) * t
    ZV_FORCE_INLINE void setInterpolate(const zvVector4f& a, const zvVector4f& b, zvSimdReal t)
    {
        m_quad = _mm_add_ps(a.m_quad, _mm_mul_ps(_mm_sub_ps(b.m_quad, a.m_quad), t.m_real));
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setDiv(const zvVector4f& a, const zvVector4f& b) { m_quad = zvSseMath::quadDiv<A, D>(a.m_quad, b.m_quad); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void div(const zvVector4f& b) { m_quad = zvSseMath::quadDiv<A, D>(m_quad, b.m_quad); }

    /// Sign bits of the first N lanes flipped.
    template <int N> ZV_FORCE_INLINE void setNeg(const zvVector4f& v)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        const __m128 m = _mm_castsi128_ps(_mm_setr_epi32(int(0x80000000u), N > 1 ? int(0x80000000u) : 0,
                                                         N > 2 ? int(0x80000000u) : 0, N > 3 ? int(0x80000000u) : 0));
        m_quad = _mm_xor_ps(v.m_quad, m);
    }
    ZV_FORCE_INLINE void setAbs(const zvVector4f& v) { m_quad = zvSseMath::quadAbs(v.m_quad); }
    ZV_FORCE_INLINE void setMin(const zvVector4f& a, const zvVector4f& b) { m_quad = _mm_min_ps(a.m_quad, b.m_quad); }
    ZV_FORCE_INLINE void setMax(const zvVector4f& a, const zvVector4f& b) { m_quad = _mm_max_ps(a.m_quad, b.m_quad); }
    ZV_FORCE_INLINE void setClamped(const zvVector4f& a, const zvVector4f& lo, const zvVector4f& hi)
    {
        m_quad = _mm_max_ps(lo.m_quad, _mm_min_ps(a.m_quad, hi.m_quad));
    }
    /// a with its sign bits exclusive-or'ed with those of s.
    ZV_FORCE_INLINE void setFlipSign(const zvVector4f& a, const zvVector4f& s) { m_quad = _mm_xor_ps(a.m_quad, _mm_and_ps(s.m_quad, zvSseMath::signMask())); }
    ZV_FORCE_INLINE void setFlipSign(const zvVector4f& a, zvSimdReal s) { m_quad = _mm_xor_ps(a.m_quad, _mm_and_ps(s.m_real, zvSseMath::signMask())); }
    /// Sign bits flipped in the lanes where the comparison is set.
    ZV_FORCE_INLINE void setFlipSign(const zvVector4f& a, zvVector4fComparison c) { m_quad = _mm_xor_ps(a.m_quad, _mm_and_ps(c.m_mask, zvSseMath::signMask())); }
    /// a where the lane is set, else b.
    ZV_FORCE_INLINE void setSelect(zvVector4fComparison c, const zvVector4f& a, const zvVector4f& b) { m_quad = zvSseMath::select(c.m_mask, a.m_quad, b.m_quad); }
    template <int M> ZV_FORCE_INLINE void setSelect(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4fComparison c;
        c.set<M>();
        setSelect(c, a, b);
    }
    /// Lanes whose mask is clear become 0.
    ZV_FORCE_INLINE void zeroIfFalse(zvVector4fComparison c) { m_quad = _mm_and_ps(c.m_mask, m_quad); }
    ZV_FORCE_INLINE void zeroIfTrue(zvVector4fComparison c) { m_quad = _mm_andnot_ps(c.m_mask, m_quad); }

    /// a x b in x, y, z; w = a.w*b.w - a.w*b.w (0 for finite input).
    ZV_FORCE_INLINE void setCross(const zvVector4f& a, const zvVector4f& b) { m_quad = zvSseMath::cross(a.m_quad, b.m_quad); }

    // Reductions
    template <int N> ZV_FORCE_INLINE zvSimdReal dot(const zvVector4f& b) const { return zvSimdReal(zvSseMath::dot<N>(m_quad, b.m_quad)); }
    /// this.xyz . p.xyz + this.w (a plane evaluated at a point).
    ZV_FORCE_INLINE zvSimdReal dot4xyz1(const zvVector4f& p) const { return zvSimdReal(_mm_add_ps(zvSseMath::dot<3>(m_quad, p.m_quad), broadcast<3>().m_real)); }
    template <int N> ZV_FORCE_INLINE zvSimdReal horizontalAdd() const { return zvSimdReal(zvSseMath::horizontalAdd<N>(m_quad)); }
    /// Lane i = vi.horizontalAdd<3>(), bit for bit (each lane sums (x + y) + z):
    /// one transpose instead of a horizontal sum per vector.
    ZV_FORCE_INLINE void setHorizontalAdd3(const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2,
                                           const zvVector4f& v3)
    {
        const __m128 xy01 = _mm_unpacklo_ps(v0.m_quad, v1.m_quad);
        const __m128 xy23 = _mm_unpacklo_ps(v2.m_quad, v3.m_quad);
        const __m128 z01 = _mm_unpackhi_ps(v0.m_quad, v1.m_quad);
        const __m128 z23 = _mm_unpackhi_ps(v2.m_quad, v3.m_quad);
        const __m128 x = _mm_movelh_ps(xy01, xy23);
        const __m128 y = _mm_movehl_ps(xy23, xy01);
        const __m128 z = _mm_movelh_ps(z01, z23);
        m_quad = _mm_add_ps(_mm_add_ps(x, y), z);
    }
    /// The same for two vectors, in lanes 0 and 1; lanes 2 and 3 are not meaningful.
    ZV_FORCE_INLINE void setHorizontalAdd3(const zvVector4f& v0, const zvVector4f& v1)
    {
        const __m128 xy = _mm_unpacklo_ps(v0.m_quad, v1.m_quad);
        const __m128 z = _mm_unpackhi_ps(v0.m_quad, v1.m_quad);
        m_quad = _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), z);
    }
    /// Lane i = ai.dot<3>(bi), bit for bit.
    ZV_FORCE_INLINE void setDot3(const zvVector4f& a0, const zvVector4f& b0, const zvVector4f& a1, const zvVector4f& b1,
                                 const zvVector4f& a2, const zvVector4f& b2, const zvVector4f& a3, const zvVector4f& b3)
    {
        setHorizontalAdd3(zvVector4f(_mm_mul_ps(a0.m_quad, b0.m_quad)), zvVector4f(_mm_mul_ps(a1.m_quad, b1.m_quad)),
                          zvVector4f(_mm_mul_ps(a2.m_quad, b2.m_quad)), zvVector4f(_mm_mul_ps(a3.m_quad, b3.m_quad)));
    }
    template <int N> ZV_FORCE_INLINE zvSimdReal horizontalMax() const { return zvSimdReal(zvSseMath::horizontalMax<N>(m_quad)); }
    template <int N> ZV_FORCE_INLINE zvSimdReal horizontalMin() const { return zvSimdReal(zvSseMath::horizontalMin<N>(m_quad)); }
    template <int N> ZV_FORCE_INLINE zvSimdReal lengthSquared() const { return dot<N>(*this); }
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdReal length() const { return zvSimdReal(zvSseMath::quadSqrt<A, S>(zvSseMath::dot<N>(m_quad, m_quad))); }
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdReal lengthInverse() const { return zvSimdReal(zvSseMath::quadSqrtInverse<A, S>(zvSseMath::dot<N>(m_quad, m_quad))); }
    /// All four lanes scaled by lengthInverse<N>.
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void normalize() { m_quad = _mm_mul_ps(m_quad, zvSseMath::quadSqrtInverse<A, S>(zvSseMath::dot<N>(m_quad, m_quad))); }
    template <int N, zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setNormalized(const zvVector4f& v)
    {
        m_quad = _mm_mul_ps(v.m_quad, zvSseMath::quadSqrtInverse<A, S>(zvSseMath::dot<N>(v.m_quad, v.m_quad)));
    }
    /// Normalises and returns the length before (fast, zero rule: a zero vector stays zero with length 0).
    template <int N> ZV_FORCE_INLINE zvSimdReal normalizeWithLength()
    {
        const __m128 len2 = zvSseMath::dot<N>(m_quad, m_quad);
        const __m128 inv = zvSseMath::quadSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(len2);
        m_quad = _mm_mul_ps(m_quad, inv);
        return zvSimdReal(_mm_mul_ps(len2, inv));
    }
    ZV_FORCE_INLINE zvSimdReal distanceToSquared(const zvVector4f& p) const
    {
        const __m128 d = _mm_sub_ps(m_quad, p.m_quad);
        return zvSimdReal(zvSseMath::dot<3>(d, d));
    }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE zvSimdReal distanceTo(const zvVector4f& p) const { return zvSimdReal(zvSseMath::quadSqrt<A, S>(distanceToSquared(p).m_real)); }

    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathDivByZeroMode D = ZV_DIV_RESULT_ZERO>
    ZV_FORCE_INLINE void setReciprocal(const zvVector4f& v) { m_quad = zvSseMath::quadReciprocal<A, D>(v.m_quad); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrt(const zvVector4f& v) { m_quad = zvSseMath::quadSqrt<A, S>(v.m_quad); }
    template <zvMathAccuracyMode A = ZV_ACCURACY_FAST, zvMathNegSqrtMode S = ZV_SQRT_RESULT_ZERO>
    ZV_FORCE_INLINE void setSqrtInverse(const zvVector4f& v) { m_quad = zvSseMath::quadSqrtInverse<A, S>(v.m_quad); }
    /// Lane-wise largest integer not above the lane, as float.
    ZV_FORCE_INLINE void setFloor(const zvVector4f& v) { m_quad = zvSseMath::quadFloor(v.m_quad); }

    // Comparisons
    ZV_FORCE_INLINE zvVector4fComparison less(const zvVector4f& b) const { return zvVector4fComparison(_mm_cmplt_ps(m_quad, b.m_quad)); }
    ZV_FORCE_INLINE zvVector4fComparison lessEqual(const zvVector4f& b) const { return zvVector4fComparison(_mm_cmple_ps(m_quad, b.m_quad)); }
    ZV_FORCE_INLINE zvVector4fComparison greater(const zvVector4f& b) const { return zvVector4fComparison(_mm_cmpgt_ps(m_quad, b.m_quad)); }
    ZV_FORCE_INLINE zvVector4fComparison greaterEqual(const zvVector4f& b) const { return zvVector4fComparison(_mm_cmpge_ps(m_quad, b.m_quad)); }
    ZV_FORCE_INLINE zvVector4fComparison equal(const zvVector4f& b) const { return zvVector4fComparison(_mm_cmpeq_ps(m_quad, b.m_quad)); }
    ZV_FORCE_INLINE zvVector4fComparison notEqual(const zvVector4f& b) const { return zvVector4fComparison(_mm_cmpneq_ps(m_quad, b.m_quad)); }
    ZV_FORCE_INLINE zvVector4fComparison lessZero() const { return zvVector4fComparison(_mm_cmplt_ps(m_quad, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison lessEqualZero() const { return zvVector4fComparison(_mm_cmple_ps(m_quad, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison greaterZero() const { return zvVector4fComparison(_mm_cmpgt_ps(m_quad, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison greaterEqualZero() const { return zvVector4fComparison(_mm_cmpge_ps(m_quad, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison equalZero() const { return zvVector4fComparison(_mm_cmpeq_ps(m_quad, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison notEqualZero() const { return zvVector4fComparison(_mm_cmpneq_ps(m_quad, _mm_setzero_ps())); }
    ZV_FORCE_INLINE zvVector4fComparison signBitSet() const { return zvVector4fComparison(_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(m_quad), 31))); }
    ZV_FORCE_INLINE zvVector4fComparison isNan() const { return zvVector4fComparison(_mm_cmpunord_ps(m_quad, m_quad)); }

    /// True when none of the first N lanes is NaN.
    template <int N> ZV_FORCE_INLINE bool isOk() const { return (_mm_movemask_ps(_mm_cmpunord_ps(m_quad, m_quad)) & ((1 << N) - 1)) == 0; }
    /// True when none of the first N lanes is NaN or infinite: a lane whose exponent bits are all set is one.
    template <int N> ZV_FORCE_INLINE bool isFinite() const
    {
        const __m128i exponentBits = _mm_set1_epi32(0x7F800000);
        const __m128i exponents = _mm_and_si128(_mm_castps_si128(m_quad), exponentBits);
        return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponents, exponentBits))) & ((1 << N) - 1)) == 0;
    }
    /// abs(this - b) <= eps in each of the first N lanes.
    template <int N> ZV_FORCE_INLINE bool allEqual(const zvVector4f& b, zvSimdReal eps) const
    {
        const __m128 d = zvSseMath::quadAbs(_mm_sub_ps(m_quad, b.m_quad));
        return (_mm_movemask_ps(_mm_cmple_ps(d, eps.m_real)) & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    template <int N> ZV_FORCE_INLINE bool allExactlyEqual(const zvVector4f& b) const
    {
        return (_mm_movemask_ps(_mm_cmpeq_ps(m_quad, b.m_quad)) & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    template <int N> ZV_FORCE_INLINE bool allEqualZero(zvSimdReal eps) const
    {
        return (_mm_movemask_ps(_mm_cmple_ps(zvSseMath::quadAbs(m_quad), eps.m_real)) & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    /// Each of x, y, z <= s.
    ZV_FORCE_INLINE bool allLessEqual3(zvSimdReal s) const { return (_mm_movemask_ps(_mm_cmple_ps(m_quad, s.m_real)) & 7) == 7; }
    template <int N> ZV_FORCE_INLINE bool allLess(const zvVector4f& b) const
    {
        return (_mm_movemask_ps(_mm_cmplt_ps(m_quad, b.m_quad)) & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    /// No NaN lane and abs(lengthSquared<N> - 1) < eps.
    template <int N> ZV_FORCE_INLINE bool isNormalized(zvSimdReal eps) const
    {
        if (!isOk<N>())
            return false;
        const __m128 d = zvSseMath::quadAbs(_mm_sub_ps(zvSseMath::dot<N>(m_quad, m_quad), _mm_set1_ps(1.0f)));
        return _mm_comilt_ss(d, eps.m_real);
    }

    /// Index 0..N-1 of the largest lane; ties give the highest index.
    template <int N> ZV_FORCE_INLINE int getIndexOfMaxComponent() const;
    /// Index 0..N-1 of the largest absolute lane; ties give the highest index.
    template <int N> ZV_FORCE_INLINE int getIndexOfMaxAbsComponent() const;
    /// Index 0..N-1 of the smallest lane; ties give the lowest index.
    template <int N> ZV_FORCE_INLINE int getIndexOfMinComponent() const;

    // Loads and stores of the first N lanes
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvFloat32* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvDouble64* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvHalf* p);
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvFloat32* p) const;
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvDouble64* p) const;
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvHalf* p) const;

    /// An integer of at most 24 bits in the w lane, stored as the pattern 0x3F000000 | v.
    ZV_FORCE_INLINE void setInt24W(int v);
    /// The w lane's pattern with the bits 0x3F000000 cleared.
    ZV_FORCE_INLINE int getInt24W() const { return _mm_cvtsi128_si32(_mm_shuffle_epi32(_mm_castps_si128(m_quad), _MM_SHUFFLE(3, 3, 3, 3))) & int(0xC0FFFFFF); }
    ZV_FORCE_INLINE void storeInt24InW(int v) { setInt24W(v); }
    ZV_FORCE_INLINE int loadInt24FromW() const { return getInt24W(); }

    // Rotations and transforms (defined with the matrix, quaternion and transform types)
    /// R * v
    ZV_FORCE_INLINE void setRotatedDir(const zvMatrix3f& r, const zvVector4f& v);
    /// R^T * v
    ZV_FORCE_INLINE void setRotatedInverseDir(const zvMatrix3f& r, const zvVector4f& v);
    /// R p + t
    ZV_FORCE_INLINE void setTransformedPos(const zvTransformf& t, const zvVector4f& p);
    /// R^T (p - t)
    ZV_FORCE_INLINE void setTransformedInversePos(const zvTransformf& t, const zvVector4f& p);
    ZV_FORCE_INLINE void setRotatedDirQuaternion(const zvQuaternionf& q, const zvVector4f& v);
    ZV_FORCE_INLINE void setRotatedInverseDirQuaternion(const zvQuaternionf& q, const zvVector4f& v);
    /// rotate(q, p) + t
    ZV_FORCE_INLINE void setTransformedPos(const zvQTransformf& t, const zvVector4f& p);
    /// rotate(conj(q), p - t)
    ZV_FORCE_INLINE void setTransformedInversePos(const zvQTransformf& t, const zvVector4f& p);
    /// t + rotate(q, s * p)
    ZV_FORCE_INLINE void setTransformedPosQs(const zvQsTransformf& t, const zvVector4f& p);
    /// (1/s) * rotate(conj(q), p - t), 1/s by the fast reciprocal without zero check
    ZV_FORCE_INLINE void setTransformedInversePosQs(const zvQsTransformf& t, const zvVector4f& p);

    __m128 m_quad;
};
static_assert(sizeof(zvVector4f) == 16 && alignof(zvVector4f) == 16);

typedef const zvVector4f& zvVector4fParameter;

#include <Common/Base/Math/Vector/Sse/zvSseVector4.inl>
