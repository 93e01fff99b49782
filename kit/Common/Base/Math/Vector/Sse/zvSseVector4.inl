#pragma once

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Math/Vector/zvIntVector.h>

#include <cstring>

ZV_FORCE_INLINE zvReal zvVector4f::getComponent(int i) const
{
    ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
    alignas(16) zvReal t[4];
    _mm_store_ps(t, m_quad);
    return t[i & 3];
}

ZV_FORCE_INLINE void zvVector4f::setComponent(int i, zvReal v)
{
    ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
    alignas(16) zvReal t[4];
    _mm_store_ps(t, m_quad);
    t[i & 3] = v;
    m_quad = _mm_load_ps(t);
}

template <int N> ZV_FORCE_INLINE int zvVector4f::getIndexOfMaxComponent() const
{
    static_assert(N >= 1 && N <= 4, "component count");
    const __m128 m = zvSseMath::horizontalMax<N>(m_quad);
    const int mask = _mm_movemask_ps(_mm_cmple_ps(m, m_quad)) & ((1 << N) - 1);
    ZV_ASSERT(0x02842FB1, mask != 0, "inconsistent max value of self");
    ZV_ASSERT(0x02842FB2, (mask & ~((1 << N) - 1)) == 0, "selective compare failed");
    return g_vectorHighestLane[mask];
}

template <int N> ZV_FORCE_INLINE int zvVector4f::getIndexOfMaxAbsComponent() const
{
    static_assert(N >= 1 && N <= 4, "component count");
    const __m128 a = zvSseMath::quadAbs(m_quad);
    const __m128 m = zvSseMath::horizontalMax<N>(a);
    const int mask = _mm_movemask_ps(_mm_cmple_ps(m, a)) & ((1 << N) - 1);
    ZV_ASSERT(0x02842FB1, mask != 0, "inconsistent max value of self");
    ZV_ASSERT(0x02842FB2, (mask & ~((1 << N) - 1)) == 0, "selective compare failed");
    return g_vectorHighestLane[mask];
}

template <int N> ZV_FORCE_INLINE int zvVector4f::getIndexOfMinComponent() const
{
    static_assert(N >= 1 && N <= 4, "component count");
    const __m128 m = zvSseMath::horizontalMin<N>(m_quad);
    const int mask = _mm_movemask_ps(_mm_cmple_ps(m_quad, m)) & ((1 << N) - 1);
    ZV_ASSERT(0x02842FB1, mask != 0, "inconsistent min value of self");
    return g_vectorLowestLane[mask];
}

namespace zvSseMath
{
    template <zvMathIoMode IO, int VectorAlign, int ElementSize>
    ZV_FORCE_INLINE void checkIoAlignment(const void* p, const char* elementMessage)
    {
        if constexpr (IO == ZV_IO_VECTOR_ALIGNED)
        {
            ZV_ASSERT(0x64211C2F, (zvUlong(p) & (VectorAlign - 1)) == 0, "pointer must be aligned for SIMD.");
        }
        else
        {
            ZV_ASSERT(0x64211C2F, (zvUlong(p) & (ElementSize - 1)) == 0, elementMessage);
        }
    }
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4f::load(const zvFloat32* p)
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMath::checkIoAlignment<IO, 16, 4>(p, "pointer must be aligned to native size of zvFloat32.");
    if constexpr (N == 4)
        m_quad = _mm_loadu_ps(p); // as fast as the aligned form on aligned data, and safe after a reported misalignment
    else
    {
        // memcpy keeps a misaligned pointer (reported above) well defined.
        alignas(16) zvFloat32 t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(t, p, N * sizeof(zvFloat32));
        m_quad = _mm_load_ps(t);
    }
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4f::store(zvFloat32* p) const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMath::checkIoAlignment<IO, 16, 4>(p, "pointer must be aligned to native size of zvFloat32.");
    if constexpr (N == 4)
    {
        _mm_storeu_ps(p, m_quad);
    }
    else
    {
        alignas(16) zvFloat32 t[4];
        _mm_store_ps(t, m_quad);
        std::memcpy(p, t, N * sizeof(zvFloat32));
    }
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4f::load(const zvDouble64* p)
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMath::checkIoAlignment<IO, 32, 8>(p, "pointer must be aligned to native size of zvDouble64.");
    alignas(16) zvDouble64 t[4] = {0.0, 0.0, 0.0, 0.0};
    std::memcpy(t, p, N * sizeof(zvDouble64));
    m_quad = _mm_movelh_ps(_mm_cvtpd_ps(_mm_load_pd(t)), _mm_cvtpd_ps(_mm_load_pd(t + 2)));
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4f::store(zvDouble64* p) const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMath::checkIoAlignment<IO, 32, 8>(p, "pointer must be aligned to native size of zvDouble64.");
    alignas(16) zvDouble64 t[4];
    _mm_store_pd(t, _mm_cvtps_pd(m_quad));
    _mm_store_pd(t + 2, _mm_cvtps_pd(_mm_movehl_ps(m_quad, m_quad)));
    std::memcpy(p, t, N * sizeof(zvDouble64));
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4f::load(const zvHalf* p)
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMath::checkIoAlignment<IO, 8, 2>(p, "pointer must be aligned to native size of zvHalf.");
    zvUint16 h[4] = {0, 0, 0, 0};
    std::memcpy(h, p, N * sizeof(zvHalf));
    alignas(16) zvUint32 bits[4];
    for (int i = 0; i < 4; i++)
        bits[i] = zvUint32(h[i]) << 16;
    m_quad = _mm_load_ps(reinterpret_cast<const float*>(bits));
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4f::store(zvHalf* p) const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMath::checkIoAlignment<IO, 8, 2>(p, "pointer must be aligned to native size of zvHalf.");
    alignas(16) zvUint32 bits[4];
    _mm_store_ps(reinterpret_cast<float*>(bits), m_quad);
    zvUint16 h[4];
    for (int i = 0; i < 4; i++)
        h[i] = zvUint16(bits[i] >> 16);
    std::memcpy(p, h, N * sizeof(zvHalf));
}

ZV_FORCE_INLINE void zvVector4f::setInt24W(int v)
{
    zvCheckInt24(v);
    const __m128 w = _mm_castsi128_ps(_mm_cvtsi32_si128(0x3F000000 | v));
    m_quad = _mm_shuffle_ps(m_quad, _mm_unpackhi_ps(m_quad, _mm_shuffle_ps(w, w, 0)), _MM_SHUFFLE(3, 0, 1, 0));
}
