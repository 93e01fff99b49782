#pragma once

// Lane masks of the double-precision layer: two 128-bit masks, (x, y) and
// (z, w), each lane all ones (true) or all zeros (false). The 4-bit mask is
// mask(x, y) + 4 * mask(z, w), so it reads like the single-precision one.

#include <Common/Base/Math/Vector/zvVector4fComparison.h>

class zvVector4dComparison
{
public:
    typedef zvVector4ComparisonMask::Mask Mask;

    zvVector4dComparison() = default;
    ZV_FORCE_INLINE zvVector4dComparison(__m128d xy, __m128d zw) : m_xy(xy), m_zw(zw) {}

    ZV_FORCE_INLINE static zvVector4dComparison convert(__m128d xy, __m128d zw) { return zvVector4dComparison(xy, zw); }

    /// From a 4-bit value; outside 0..15 asserts.
    ZV_FORCE_INLINE void set(int mask);
    template <int M> ZV_FORCE_INLINE void set()
    {
        static_assert(M >= 0 && M <= 15, "illegal mask value handed in");
        setFromLaneMaskTable(M);
    }

    ZV_FORCE_INLINE void setAnd(const zvVector4dComparison& a, const zvVector4dComparison& b)
    {
        m_xy = _mm_and_pd(a.m_xy, b.m_xy);
        m_zw = _mm_and_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setOr(const zvVector4dComparison& a, const zvVector4dComparison& b)
    {
        m_xy = _mm_or_pd(a.m_xy, b.m_xy);
        m_zw = _mm_or_pd(a.m_zw, b.m_zw);
    }
    /// a and not b.
    ZV_FORCE_INLINE void setAndNot(const zvVector4dComparison& a, const zvVector4dComparison& b)
    {
        m_xy = _mm_andnot_pd(b.m_xy, a.m_xy);
        m_zw = _mm_andnot_pd(b.m_zw, a.m_zw);
    }
    ZV_FORCE_INLINE void setXor(const zvVector4dComparison& a, const zvVector4dComparison& b)
    {
        m_xy = _mm_xor_pd(a.m_xy, b.m_xy);
        m_zw = _mm_xor_pd(a.m_zw, b.m_zw);
    }
    ZV_FORCE_INLINE void setNot(const zvVector4dComparison& a)
    {
        const __m128d ones = _mm_castsi128_pd(_mm_set1_epi32(-1));
        m_xy = _mm_xor_pd(a.m_xy, ones);
        m_zw = _mm_xor_pd(a.m_zw, ones);
    }
    /// a where c is set, else b.
    ZV_FORCE_INLINE void setSelect(const zvVector4dComparison& c, const zvVector4dComparison& a,
                                   const zvVector4dComparison& b)
    {
        m_xy = _mm_or_pd(_mm_and_pd(c.m_xy, a.m_xy), _mm_andnot_pd(c.m_xy, b.m_xy));
        m_zw = _mm_or_pd(_mm_and_pd(c.m_zw, a.m_zw), _mm_andnot_pd(c.m_zw, b.m_zw));
    }

    /// Sign bits of the four lanes, x = bit 0 ... w = bit 3.
    ZV_FORCE_INLINE int getMask() const { return _mm_movemask_pd(m_xy) | (_mm_movemask_pd(m_zw) << 2); }
    template <int M> ZV_FORCE_INLINE int getMask() const { return getMask() & M; }

    ZV_FORCE_INLINE bool anyIsSet() const { return getMask() != 0; }
    ZV_FORCE_INLINE bool allAreSet() const { return getMask() == 0xF; }
    template <int M> ZV_FORCE_INLINE bool anyIsSet() const { return (getMask() & M) != 0; }
    template <int M> ZV_FORCE_INLINE bool allAreSet() const { return (getMask() & M) == M; }

    /// Index of the highest, lowest set lane (0 when none is set).
    ZV_FORCE_INLINE int getIndexOfLastComponentSet() const { return g_vectorHighestLane[getMask()]; }
    ZV_FORCE_INLINE int getIndexOfFirstComponentSet() const { return g_vectorLowestLane[getMask()]; }

    __m128d m_xy;
    __m128d m_zw;

private:
    /// Entry m of the 32-bit lane-mask table, each lane widened to 64 bits.
    ZV_FORCE_INLINE void setFromLaneMaskTable(int m)
    {
        const __m128 f = _mm_load_ps(reinterpret_cast<const float*>(g_vectorLaneMasks[m & 15].v));
        m_xy = _mm_castps_pd(_mm_unpacklo_ps(f, f));
        m_zw = _mm_castps_pd(_mm_unpackhi_ps(f, f));
    }
};
static_assert(sizeof(zvVector4dComparison) == 32 && alignof(zvVector4dComparison) == 16);

#include <Common/Base/Math/Vector/Sse/zvSseVector4Comparison_D.inl>
