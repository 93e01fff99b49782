#pragma once

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace zvSseMathD
{
    /// Alignment check of a load or store: the whole vector (VectorAlign bytes) or one element.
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
} // namespace zvSseMathD

ZV_FORCE_INLINE zvDouble64 zvVector4d::getComponent(int i) const
{
    ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
    alignas(32) zvDouble64 t[4];
    storeTo(t);
    return t[i & 3];
}

ZV_FORCE_INLINE void zvVector4d::setComponent(int i, zvDouble64 v)
{
    ZV_ASSERT(0x6D0C31D7, i >= 0 && i < 4, "index out of bounds for component access");
    alignas(32) zvDouble64 t[4];
    storeTo(t);
    t[i & 3] = v;
    m_xy = _mm_load_pd(t);
    m_zw = _mm_load_pd(t + 2);
}

// The accesses go through memcpy so that a misaligned pointer (reported
// above) stays well defined.

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4d::load(const zvDouble64* p)
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMathD::checkIoAlignment<IO, 32, 8>(p, "pointer must be aligned to native size of zvDouble64.");
    alignas(32) zvDouble64 t[4] = {0.0, 0.0, 0.0, 0.0};
    std::memcpy(t, p, N * sizeof(zvDouble64));
    m_xy = _mm_load_pd(t);
    m_zw = _mm_load_pd(t + 2);
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4d::load(const zvFloat32* p)
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMathD::checkIoAlignment<IO, 16, 4>(p, "pointer must be aligned to native size of zvFloat32.");
    alignas(16) zvFloat32 t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(t, p, N * sizeof(zvFloat32));
    const __m128 f = _mm_load_ps(t);
    m_xy = _mm_cvtps_pd(f);
    m_zw = _mm_cvtps_pd(_mm_movehl_ps(f, f));
}

/// A half is the upper 16 bits of a float; it is widened through that float.
template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4d::load(const zvHalf* p)
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMathD::checkIoAlignment<IO, 8, 2>(p, "pointer must be aligned to native size of zvHalf.");
    zvUint16 h[4] = {0, 0, 0, 0};
    std::memcpy(h, p, N * sizeof(zvHalf));
    alignas(16) zvUint32 bits[4];
    for (int i = 0; i < 4; i++)
        bits[i] = zvUint32(h[i]) << 16;
    const __m128 f = _mm_load_ps(reinterpret_cast<const float*>(bits));
    m_xy = _mm_cvtps_pd(f);
    m_zw = _mm_cvtps_pd(_mm_movehl_ps(f, f));
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4d::store(zvDouble64* p) const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMathD::checkIoAlignment<IO, 32, 8>(p, "pointer must be aligned to native size of zvDouble64.");
    alignas(32) zvDouble64 t[4];
    storeTo(t);
    std::memcpy(p, t, N * sizeof(zvDouble64));
}

template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4d::store(zvFloat32* p) const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMathD::checkIoAlignment<IO, 16, 4>(p, "pointer must be aligned to native size of zvFloat32.");
    alignas(16) zvFloat32 t[4];
    _mm_store_ps(t, _mm_movelh_ps(_mm_cvtpd_ps(m_xy), _mm_cvtpd_ps(m_zw)));
    std::memcpy(p, t, N * sizeof(zvFloat32));
}

/// Narrowed to float (rounded), then the upper 16 bits of the float are kept.
template <int N, zvMathIoMode IO> ZV_FORCE_INLINE void zvVector4d::store(zvHalf* p) const
{
    static_assert(N >= 1 && N <= 4, "component count");
    zvSseMathD::checkIoAlignment<IO, 8, 2>(p, "pointer must be aligned to native size of zvHalf.");
    alignas(16) zvUint32 bits[4];
    _mm_store_ps(reinterpret_cast<float*>(bits), _mm_movelh_ps(_mm_cvtpd_ps(m_xy), _mm_cvtpd_ps(m_zw)));
    zvUint16 h[4];
    for (int i = 0; i < 4; i++)
        h[i] = zvUint16(bits[i] >> 16);
    std::memcpy(p, h, N * sizeof(zvHalf));
}
