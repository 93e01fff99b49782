#pragma once

// Four doubles x, y, z, w as two 16-byte halves (x, y) and (z, w), 32-byte
// aligned: the double-precision twin of zvVector4f. Fast reciprocals and
// inverse square roots go through the single-precision estimate, so fast
// normalisations carry about 23 correct bits.

#include <Common/Base/Math/Vector/zvSimdDouble64.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

class zvVector4f;
class zvMatrix3d;
class zvTransformd;
class zvQuaterniond;
class zvQTransformd;
class zvQsTransformd;

/// Lane masks of the two halves; the 4-bit mask is mask(x, y) + 4 mask(z, w).
class zvVector4dComparison
{
public:
    ZV_FORCE_INLINE int getMask() const { return _mm_movemask_pd(m_xy) | (_mm_movemask_pd(m_zw) << 2); }
    template <int M> ZV_FORCE_INLINE bool allAreSet() const { return (getMask() & M) == M; }
    template <int M> ZV_FORCE_INLINE bool anyIsSet() const { return (getMask() & M) != 0; }

    __m128d m_xy;
    __m128d m_zw;
};

class alignas(32) zvVector4d
{
public:
    zvVector4d() = default;
    ZV_FORCE_INLINE zvVector4d(zvDouble64 x, zvDouble64 y, zvDouble64 z, zvDouble64 w = 0.0)
        : m_xy(_mm_setr_pd(x, y)), m_zw(_mm_setr_pd(z, w))
    {
    }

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
    ZV_FORCE_INLINE void setAll(zvDouble64 a) { m_xy = m_zw = _mm_set1_pd(a); }
    ZV_FORCE_INLINE void setAll(zvSimdDouble64 a) { m_xy = m_zw = a.m_real; }
    ZV_FORCE_INLINE void setZero() { m_xy = m_zw = _mm_setzero_pd(); }
    /// x, y, z of a and w of b.
    ZV_FORCE_INLINE void setXYZ_W(const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = a.m_xy;
        m_zw = _mm_shuffle_pd(a.m_zw, b.m_zw, 2);
    }
    ZV_FORCE_INLINE void setXYZ_0(const zvVector4d& a)
    {
        m_xy = a.m_xy;
        m_zw = _mm_move_sd(_mm_setzero_pd(), a.m_zw);
    }
    ZV_FORCE_INLINE void zeroComponent3() { setXYZ_0(*this); }
    /// The widened floats of v.
    void set(const zvVector4f& v);

    template <int I> ZV_FORCE_INLINE zvDouble64 getComponent() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        const __m128d h = I < 2 ? m_xy : m_zw;
        return (I & 1) ? _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)) : _mm_cvtsd_f64(h);
    }
    ZV_FORCE_INLINE zvDouble64 getComponent(int i) const
    {
        ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
        alignas(32) zvDouble64 t[4];
        storeTo(t);
        return t[i & 3];
    }
    ZV_FORCE_INLINE void setComponent(int i, zvDouble64 v)
    {
        ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
        alignas(32) zvDouble64 t[4];
        storeTo(t);
        t[i & 3] = v;
        m_xy = _mm_load_pd(t);
        m_zw = _mm_load_pd(t + 2);
    }
    template <int I> ZV_FORCE_INLINE void setComponent(zvDouble64 v)
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        setComponent(I, v);
    }
    template <int I> ZV_FORCE_INLINE zvSimdDouble64 broadcast() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        const __m128d h = I < 2 ? m_xy : m_zw;
        return zvSimdDouble64(_mm_shuffle_pd(h, h, (I & 1) ? 3 : 0));
    }
    ZV_FORCE_INLINE zvSimdDouble64 getX() const { return broadcast<0>(); }
    ZV_FORCE_INLINE zvSimdDouble64 getY() const { return broadcast<1>(); }
    ZV_FORCE_INLINE zvSimdDouble64 getZ() const { return broadcast<2>(); }
    ZV_FORCE_INLINE zvSimdDouble64 getW() const { return broadcast<3>(); }

    template <int K> ZV_FORCE_INLINE static const zvVector4d& getConstant()
    {
        static_assert(K > ZV_QUADREAL_BEGIN && K < ZV_QUADREAL_END, "unknown vector constant");
        return *reinterpret_cast<const zvVector4d*>(&g_vectorConstantsDouble[K]);
    }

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
    ZV_FORCE_INLINE void add(const zvVector4d& b) { setAdd(*this, b); }
    ZV_FORCE_INLINE void sub(const zvVector4d& b) { setSub(*this, b); }
    ZV_FORCE_INLINE void mul(const zvVector4d& b) { setMul(*this, b); }
    ZV_FORCE_INLINE void mul(zvSimdDouble64 s) { setMul(*this, s); }
    /// a + b*c
    ZV_FORCE_INLINE void setAddMul(const zvVector4d& a, const zvVector4d& b, zvSimdDouble64 c)
    {
        m_xy = _mm_add_pd(a.m_xy, _mm_mul_pd(b.m_xy, c.m_real));
        m_zw = _mm_add_pd(a.m_zw, _mm_mul_pd(b.m_zw, c.m_real));
    }
    ZV_FORCE_INLINE void addMul(const zvVector4d& b, zvSimdDouble64 c) { setAddMul(*this, b, c); }
    ZV_FORCE_INLINE void subMul(const zvVector4d& b, zvSimdDouble64 c) { setAddMul(*this, b, -c); }
    /// a + (b - a) t
    ZV_FORCE_INLINE void setInterpolate(const zvVector4d& a, const zvVector4d& b, zvSimdDouble64 t)
    {
        zvVector4d d;
        d.setSub(b, a);
        setAddMul(a, d, t);
    }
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
    /// Sign bits of a flipped where those of s are set (lane-wise).
    ZV_FORCE_INLINE void setFlipSign(const zvVector4d& a, zvSimdDouble64 s)
    {
        const __m128d m = _mm_and_pd(s.m_real, zvSseMathD::signMask());
        m_xy = _mm_xor_pd(a.m_xy, m);
        m_zw = _mm_xor_pd(a.m_zw, m);
    }
    /// Fast reciprocal (single-precision refinement), 0 for 0 lanes.
    ZV_FORCE_INLINE void setReciprocal(const zvVector4d& v)
    {
        const __m128d z = _mm_setzero_pd();
        m_xy = _mm_andnot_pd(_mm_cmpeq_pd(v.m_xy, z), zvSseMathD::reciprocalFast(v.m_xy));
        m_zw = _mm_andnot_pd(_mm_cmpeq_pd(v.m_zw, z), zvSseMathD::reciprocalFast(v.m_zw));
    }
    /// Full-accuracy divide, 0 where b is 0.
    ZV_FORCE_INLINE void setDiv(const zvVector4d& a, const zvVector4d& b)
    {
        const __m128d z = _mm_setzero_pd();
        m_xy = _mm_andnot_pd(_mm_cmpeq_pd(b.m_xy, z), _mm_div_pd(a.m_xy, b.m_xy));
        m_zw = _mm_andnot_pd(_mm_cmpeq_pd(b.m_zw, z), _mm_div_pd(a.m_zw, b.m_zw));
    }
    /// Full-accuracy square root, 0 for negative lanes.
    ZV_FORCE_INLINE void setSqrt(const zvVector4d& v)
    {
        const __m128d z = _mm_setzero_pd();
        m_xy = _mm_and_pd(_mm_cmpge_pd(v.m_xy, z), _mm_sqrt_pd(v.m_xy));
        m_zw = _mm_and_pd(_mm_cmpge_pd(v.m_zw, z), _mm_sqrt_pd(v.m_zw));
    }
    /// a where the comparison is set, else b.
    ZV_FORCE_INLINE void setSelect(const zvVector4dComparison& c, const zvVector4d& a, const zvVector4d& b)
    {
        m_xy = zvSseMathD::select(c.m_xy, a.m_xy, b.m_xy);
        m_zw = zvSseMathD::select(c.m_zw, a.m_zw, b.m_zw);
    }
    /// a x b in x, y, z; w = 0.
    ZV_FORCE_INLINE void setCross(const zvVector4d& a, const zvVector4d& b)
    {
        const zvDouble64 ax = a.getComponent<0>(), ay = a.getComponent<1>(), az = a.getComponent<2>();
        const zvDouble64 bx = b.getComponent<0>(), by = b.getComponent<1>(), bz = b.getComponent<2>();
        set(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 0.0);
    }

    // Reductions
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 dot(const zvVector4d& b) const
    {
        static_assert(N >= 2 && N <= 4, "component count");
        const __m128d xy = _mm_mul_pd(m_xy, b.m_xy);
        __m128d s = _mm_add_sd(xy, _mm_unpackhi_pd(xy, xy));
        if constexpr (N >= 3)
        {
            const __m128d zw = _mm_mul_pd(m_zw, b.m_zw);
            s = _mm_add_sd(s, zw);
            if constexpr (N == 4)
                s = _mm_add_sd(s, _mm_unpackhi_pd(zw, zw));
        }
        return zvSimdDouble64(_mm_unpacklo_pd(s, s));
    }
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 horizontalAdd() const
    {
        return dot<N>(getConstant<ZV_QUADREAL_1>());
    }
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 lengthSquared() const { return dot<N>(*this); }
    /// Full accuracy.
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 length() const
    {
        zvSimdDouble64 r;
        r.setSqrt(lengthSquared<N>());
        return r;
    }
    /// Fast, 0 for a zero vector.
    template <int N> ZV_FORCE_INLINE zvSimdDouble64 lengthInverse() const
    {
        return zvSimdDouble64(zvSseMathD::sqrtInverseFastZero(lengthSquared<N>().m_real));
    }
    /// All four lanes scaled by the fast lengthInverse<N>; a zero vector stays zero.
    template <int N> ZV_FORCE_INLINE void normalize() { mul(lengthInverse<N>()); }
    template <int N> ZV_FORCE_INLINE void setNormalized(const zvVector4d& v)
    {
        *this = v;
        normalize<N>();
    }
    /// Normalises and returns the length before (zero vector: stays zero, length 0).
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

    // Comparisons
    ZV_FORCE_INLINE zvVector4dComparison less(const zvVector4d& b) const
    {
        return {_mm_cmplt_pd(m_xy, b.m_xy), _mm_cmplt_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison lessEqual(const zvVector4d& b) const
    {
        return {_mm_cmple_pd(m_xy, b.m_xy), _mm_cmple_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison greater(const zvVector4d& b) const { return b.less(*this); }
    ZV_FORCE_INLINE zvVector4dComparison greaterEqual(const zvVector4d& b) const { return b.lessEqual(*this); }
    ZV_FORCE_INLINE zvVector4dComparison equal(const zvVector4d& b) const
    {
        return {_mm_cmpeq_pd(m_xy, b.m_xy), _mm_cmpeq_pd(m_zw, b.m_zw)};
    }
    ZV_FORCE_INLINE zvVector4dComparison isNan() const
    {
        return {_mm_cmpunord_pd(m_xy, m_xy), _mm_cmpunord_pd(m_zw, m_zw)};
    }
    template <int N> ZV_FORCE_INLINE bool isOk() const { return (isNan().getMask() & ((1 << N) - 1)) == 0; }
    template <int N> ZV_FORCE_INLINE bool allEqual(const zvVector4d& b, zvSimdDouble64 eps) const
    {
        zvVector4d d;
        d.setSub(*this, b);
        d.setAbs(d);
        const int m = _mm_movemask_pd(_mm_cmple_pd(d.m_xy, eps.m_real)) |
                      (_mm_movemask_pd(_mm_cmple_pd(d.m_zw, eps.m_real)) << 2);
        return (m & ((1 << N) - 1)) == ((1 << N) - 1);
    }
    template <int N> ZV_FORCE_INLINE bool allExactlyEqual(const zvVector4d& b) const
    {
        return (equal(b).getMask() & ((1 << N) - 1)) == ((1 << N) - 1);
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

    // Loads and stores of the first N lanes; vector-aligned access requires 32 bytes.
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvDouble64* p)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        checkAlignment<IO, 8>(p, "pointer must be aligned to native size of zvDouble64.");
        alignas(32) zvDouble64 t[4] = {0.0, 0.0, 0.0, 0.0};
        std::memcpy(t, p, N * sizeof(zvDouble64));
        m_xy = _mm_load_pd(t);
        m_zw = _mm_load_pd(t + 2);
    }
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void load(const zvFloat32* p)
    {
        static_assert(N >= 1 && N <= 4, "component count");
        checkAlignment<IO, 4>(p, "pointer must be aligned to native size of zvFloat32.");
        alignas(16) zvFloat32 t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(t, p, N * sizeof(zvFloat32));
        const __m128 f = _mm_load_ps(t);
        m_xy = _mm_cvtps_pd(f);
        m_zw = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    }
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvDouble64* p) const
    {
        static_assert(N >= 1 && N <= 4, "component count");
        checkAlignment<IO, 8>(p, "pointer must be aligned to native size of zvDouble64.");
        alignas(32) zvDouble64 t[4];
        storeTo(t);
        std::memcpy(p, t, N * sizeof(zvDouble64));
    }
    template <int N, zvMathIoMode IO = ZV_IO_ELEMENT_ALIGNED> ZV_FORCE_INLINE void store(zvFloat32* p) const
    {
        static_assert(N >= 1 && N <= 4, "component count");
        checkAlignment<IO, 4>(p, "pointer must be aligned to native size of zvFloat32.");
        alignas(16) zvFloat32 t[4];
        _mm_store_ps(t, _mm_movelh_ps(_mm_cvtpd_ps(m_xy), _mm_cvtpd_ps(m_zw)));
        std::memcpy(p, t, N * sizeof(zvFloat32));
    }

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
    template <zvMathIoMode IO, int ELEMENT_SIZE>
    static ZV_FORCE_INLINE void checkAlignment(const void* p, const char* elementMessage)
    {
        if constexpr (IO == ZV_IO_VECTOR_ALIGNED)
        {
            ZV_ASSERT(0x64211C2F, (zvUlong(p) & (ELEMENT_SIZE * 4 - 1)) == 0, "pointer must be aligned for SIMD.");
        }
        else
        {
            ZV_ASSERT(0x64211C2F, (zvUlong(p) & (ELEMENT_SIZE - 1)) == 0, elementMessage);
        }
    }
};
static_assert(sizeof(zvVector4d) == 32 && alignof(zvVector4d) == 32, "two 16-byte halves, 32-byte aligned");
