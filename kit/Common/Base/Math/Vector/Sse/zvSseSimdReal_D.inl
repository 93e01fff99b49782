#pragma once

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

/// Range-checked table entry; asserts "unknown vector constant" and gives entry 0 outside the table.
const zvQuadDoubleConstant& zvGetVectorConstantDoubleChecked(int k);

inline zvSimdDouble64 zvSimdDouble64::getConstant(int k)
{
    const zvQuadDoubleConstant& c = zvGetVectorConstantDoubleChecked(k);
    if (k > ZV_QUADREAL_BEGIN && k < ZV_QUADREAL_END)
    {
        ZV_ASSERT(0x909FF234, zvIsSimdRealConstant(k), "not a simdreal constant");
    }
    return zvSimdDouble64(_mm_load_pd(c.v));
}

ZV_FORCE_INLINE void zvSimdDouble64::assertCompareMask(const zvVector4dComparison& c, int id)
{
    const int m = c.getMask();
    ZV_ASSERT(id, m == 0 || m == 0xF, "illegal compare mask");
}

ZV_FORCE_INLINE void zvSimdDouble64::setSelect(const zvVector4dComparison& c, zvSimdDouble64 a, zvSimdDouble64 b)
{
    assertCompareMask(c);
    m_real = zvSseMathD::select(c.m_xy, a.m_real, b.m_real);
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvSimdDouble64::load(const zvDouble64* p)
{
    static_assert(N == 1, "a simd double loads one double");
    if constexpr (IO == ZV_IO_VECTOR_ALIGNED)
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0xF) == 0, "pointer must be aligned for SIMD.");
    }
    else
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0x7) == 0, "pointer must be aligned to native size of zvDouble64.");
    }
    zvDouble64 d;
    std::memcpy(&d, p, sizeof(d));
    m_real = _mm_set1_pd(d);
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvSimdDouble64::store(zvDouble64* p) const
{
    static_assert(N == 1, "a simd double stores one double");
    if constexpr (IO == ZV_IO_VECTOR_ALIGNED)
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0xF) == 0, "pointer must be aligned for SIMD.");
    }
    else
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0x7) == 0, "pointer must be aligned to native size of zvDouble64.");
    }
    const zvDouble64 d = _mm_cvtsd_f64(m_real);
    std::memcpy(p, &d, sizeof(d));
}
