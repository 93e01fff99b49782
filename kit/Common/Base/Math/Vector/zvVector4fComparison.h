#pragma once

// A 128-bit lane mask: each lane all ones (true) or all zeros (false).

#include <Common/Base/Math/Vector/zvVectorConstants.h>

#include <emmintrin.h>

/// Four-bit lane selections of comparisons.
struct zvVector4ComparisonMask
{
    enum Mask
    {
        MASK_NONE = 0,
        MASK_X = 1,
        MASK_Y = 2,
        MASK_XY = 3,
        MASK_Z = 4,
        MASK_XZ = 5,
        MASK_YZ = 6,
        MASK_XYZ = 7,
        MASK_W = 8,
        MASK_XW = 9,
        MASK_YW = 10,
        MASK_XYW = 11,
        MASK_ZW = 12,
        MASK_XZW = 13,
        MASK_YZW = 14,
        MASK_XYZW = 15
    };
};

class zvVector4fComparison
{
public:
    typedef zvVector4ComparisonMask::Mask Mask;

    zvVector4fComparison() = default;
    ZV_FORCE_INLINE explicit zvVector4fComparison(__m128 m) : m_mask(m) {}

    ZV_FORCE_INLINE static zvVector4fComparison convert(__m128 m) { return zvVector4fComparison(m); }

    /// From a 4-bit value; outside 0..15 asserts.
    ZV_FORCE_INLINE void set(int mask);
    template <int M> ZV_FORCE_INLINE void set()
    {
        static_assert(M >= 0 && M <= 15, "illegal mask value handed in");
        m_mask = _mm_load_ps(reinterpret_cast<const float*>(g_vectorLaneMasks[M].v));
    }

    ZV_FORCE_INLINE void setAnd(zvVector4fComparison a, zvVector4fComparison b) { m_mask = _mm_and_ps(a.m_mask, b.m_mask); }
    ZV_FORCE_INLINE void setOr(zvVector4fComparison a, zvVector4fComparison b) { m_mask = _mm_or_ps(a.m_mask, b.m_mask); }
    /// a and not b.
    ZV_FORCE_INLINE void setAndNot(zvVector4fComparison a, zvVector4fComparison b) { m_mask = _mm_andnot_ps(b.m_mask, a.m_mask); }
    ZV_FORCE_INLINE void setXor(zvVector4fComparison a, zvVector4fComparison b) { m_mask = _mm_xor_ps(a.m_mask, b.m_mask); }
    ZV_FORCE_INLINE void setNot(zvVector4fComparison a) { m_mask = _mm_xor_ps(a.m_mask, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
    /// a where c is set, else b.
    ZV_FORCE_INLINE void setSelect(zvVector4fComparison c, zvVector4fComparison a, zvVector4fComparison b)
    {
        m_mask = _mm_or_ps(_mm_and_ps(c.m_mask, a.m_mask), _mm_andnot_ps(c.m_mask, b.m_mask));
    }

    /// Sign bits of the four lanes, x = bit 0 ... w = bit 3.
    ZV_FORCE_INLINE int getMask() const { return _mm_movemask_ps(m_mask); }
    template <int M> ZV_FORCE_INLINE int getMask() const { return _mm_movemask_ps(m_mask) & M; }

    ZV_FORCE_INLINE bool anyIsSet() const { return getMask() != 0; }
    ZV_FORCE_INLINE bool allAreSet() const { return getMask() == 0xF; }
    template <int M> ZV_FORCE_INLINE bool anyIsSet() const { return (getMask() & M) != 0; }
    template <int M> ZV_FORCE_INLINE bool allAreSet() const { return (getMask() & M) == M; }

    /// Index of the highest, lowest set lane (0 when none is set).
    ZV_FORCE_INLINE int getIndexOfLastComponentSet() const { return g_vectorHighestLane[getMask()]; }
    ZV_FORCE_INLINE int getIndexOfFirstComponentSet() const { return g_vectorLowestLane[getMask()]; }

    __m128 m_mask;
};
static_assert(sizeof(zvVector4fComparison) == 16 && alignof(zvVector4fComparison) == 16);

#include <Common/Base/Math/Vector/Sse/zvSseVector4Comparison.inl>
