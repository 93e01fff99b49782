#pragma once

#include <Common/Base/System/Error/zvError.h>

// The index searches compare every lane with the horizontal extreme and read
// the lane tables; the asserts catch NaN lanes, which match no extreme.

template <int N> ZV_FORCE_INLINE int zvVector4d::getIndexOfMaxComponent() const
{
    static_assert(N >= 1 && N <= 4, "component count");
    const __m128d hm = horizontalMax<N>().m_real;
    const zvVector4d m(hm, hm);
    const int mask = m.lessEqual(*this).getMask() & ((1 << N) - 1);
    ZV_ASSERT(0x02842FB1, mask != 0, "inconsistent max value of self");
    ZV_ASSERT(0x02842FB2, (mask & ~((1 << N) - 1)) == 0, "selective compare failed");
    return g_vectorHighestLane[mask];
}

template <int N> ZV_FORCE_INLINE int zvVector4d::getIndexOfMaxAbsComponent() const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvVector4d a;
    a.setAbs(*this);
    const __m128d hm = a.horizontalMax<N>().m_real;
    const zvVector4d m(hm, hm);
    const int mask = m.lessEqual(a).getMask() & ((1 << N) - 1);
    ZV_ASSERT(0x02842FB1, mask != 0, "inconsistent max value of self");
    ZV_ASSERT(0x02842FB2, (mask & ~((1 << N) - 1)) == 0, "selective compare failed");
    return g_vectorHighestLane[mask];
}

template <int N> ZV_FORCE_INLINE int zvVector4d::getIndexOfMinComponent() const
{
    static_assert(N >= 1 && N <= 4, "component count");
    const __m128d hm = horizontalMin<N>().m_real;
    const zvVector4d m(hm, hm);
    const int mask = lessEqual(m).getMask() & ((1 << N) - 1);
    ZV_ASSERT(0x02842FB1, mask != 0, "inconsistent min value of self");
    return g_vectorLowestLane[mask];
}
