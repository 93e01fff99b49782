#pragma once

// A GSK vertex: position in x, y, z and the vertex id as an integer bit
// pattern in w (not a float).

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvcdVertex : public zvVector4f
{
public:
    zvcdVertex() = default;
    ZV_FORCE_INLINE zvcdVertex(const zvVector4f& v) : zvVector4f(v) {}
    ZV_FORCE_INLINE zvcdVertex& operator=(const zvVector4f& v)
    {
        m_quad = v.m_quad;
        return *this;
    }

    /// The low 16 bits of w.
    ZV_FORCE_INLINE int getId() const { return getWBits() & 0xFFFF; }
    /// The integer bit pattern of w.
    ZV_FORCE_INLINE int getWBits() const
    {
        return _mm_cvtsi128_si32(_mm_shuffle_epi32(_mm_castps_si128(m_quad), _MM_SHUFFLE(3, 3, 3, 3)));
    }
    /// w = the bit pattern of v.
    ZV_FORCE_INLINE void setWBits(int v)
    {
        const __m128 w = _mm_castsi128_ps(_mm_cvtsi32_si128(v));
        m_quad = _mm_shuffle_ps(m_quad, _mm_unpackhi_ps(m_quad, _mm_shuffle_ps(w, w, 0)), _MM_SHUFFLE(3, 0, 1, 0));
    }
};
static_assert(sizeof(zvcdVertex) == 16 && alignof(zvcdVertex) == 16);
