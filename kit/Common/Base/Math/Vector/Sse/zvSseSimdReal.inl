#pragma once

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

/// Range-checked table entry; asserts "unknown vector constant" and gives entry 0 outside the table.
const zvQuadRealConstant& zvGetVectorConstantChecked(int k);

template <int K> ZV_FORCE_INLINE zvSimdReal zvSimdReal::getConstant()
{
    static_assert(K > ZV_QUADREAL_BEGIN && K < ZV_QUADREAL_END, "unknown vector constant");
    ZV_ASSERT(0x909FF234, zvIsSimdRealConstant(K), "not a simdreal constant");
    return zvSimdReal(_mm_load_ps(g_vectorConstants[K].v));
}

inline zvSimdReal zvSimdReal::getConstant(int k)
{
    const zvQuadRealConstant& c = zvGetVectorConstantChecked(k);
    if (k > ZV_QUADREAL_BEGIN && k < ZV_QUADREAL_END)
    {
        ZV_ASSERT(0x909FF234, zvIsSimdRealConstant(k), "not a simdreal constant");
    }
    return zvSimdReal(_mm_load_ps(c.v));
}

ZV_FORCE_INLINE void zvSimdReal::assertCompareMask(zvVector4fComparison c, int id)
{
    const int m = c.getMask();
    ZV_ASSERT(id, m == 0 || m == 0xF, "illegal compare mask");
}

ZV_FORCE_INLINE void zvSimdReal::setSelect(zvVector4fComparison c, zvSimdReal a, zvSimdReal b)
{
    assertCompareMask(c);
    m_real = zvSseMath::select(c.m_mask, a.m_real, b.m_real);
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvSimdReal::load(const zvFloat32* p)
{
    static_assert(N == 1, "a simd real loads one float");
    if constexpr (IO == ZV_IO_VECTOR_ALIGNED)
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0xF) == 0, "pointer must be aligned for SIMD.");
    }
    else
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0x3) == 0, "pointer must be aligned to native size of zvFloat32.");
    }
    zvFloat32 f;
    std::memcpy(&f, p, sizeof(f));
    m_real = _mm_set1_ps(f);
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvSimdReal::store(zvFloat32* p) const
{
    static_assert(N == 1, "a simd real stores one float");
    if constexpr (IO == ZV_IO_VECTOR_ALIGNED)
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0xF) == 0, "pointer must be aligned for SIMD.");
    }
    else
    {
        ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0x3) == 0, "pointer must be aligned to native size of zvFloat32.");
    }
    const zvFloat32 f = _mm_cvtss_f32(m_real);
    std::memcpy(p, &f, sizeof(f));
}
