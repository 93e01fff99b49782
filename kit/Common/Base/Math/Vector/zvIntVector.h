#pragma once

// Four 32-bit integer lanes, and the check of the 24-bit integers that
// vectors carry in their w lane.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/System/Error/zvError.h>

#include <emmintrin.h>

/// Asserts that the value fits in 24 bits (a float w lane 0x3F000000 | v stays in [0.5, 1)).
ZV_FORCE_INLINE void zvCheckInt24(int value)
{
    ZV_ASSERT(0xF0781100, (zvUint32(value) & 0xFF000000u) == 0, "can only store 24 bit integer");
}

class zvIntVector
{
public:
    zvIntVector() = default;
    ZV_FORCE_INLINE explicit zvIntVector(__m128i q) : m_quad(q) {}

    ZV_FORCE_INLINE void set(int x, int y, int z, int w) { m_quad = _mm_setr_epi32(x, y, z, w); }
    ZV_FORCE_INLINE void setAll(int v) { m_quad = _mm_set1_epi32(v); }
    ZV_FORCE_INLINE void setZero() { m_quad = _mm_setzero_si128(); }
    template <int I> ZV_FORCE_INLINE int getComponent() const
    {
        static_assert(I >= 0 && I <= 3, "index out of bounds for component access");
        return _mm_cvtsi128_si32(_mm_shuffle_epi32(m_quad, _MM_SHUFFLE(I, I, I, I)));
    }
    ZV_FORCE_INLINE void load(const zvInt32* p) { m_quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    ZV_FORCE_INLINE void store(zvInt32* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), m_quad); }

    /// Copies the four lanes after checking that each fits in 24 bits.
    ZV_FORCE_INLINE void storeInt24(zvInt32* p) const
    {
        alignas(16) zvInt32 v[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), m_quad);
        for (int i = 0; i < 4; i++)
        {
            zvCheckInt24(v[i]);
            p[i] = v[i];
        }
    }

    /// x x' + y y' + z z' with the products and the sum in 64 bits (the sum wraps).
    ZV_FORCE_INLINE zvInt64 dot3(const zvIntVector& b) const
    {
        return zvInt64(zvUint64(zvInt64(getComponent<0>()) * b.getComponent<0>()) +
                       zvUint64(zvInt64(getComponent<1>()) * b.getComponent<1>()) +
                       zvUint64(zvInt64(getComponent<2>()) * b.getComponent<2>()));
    }

    __m128i m_quad;
};
static_assert(sizeof(zvIntVector) == 16 && alignof(zvIntVector) == 16);
