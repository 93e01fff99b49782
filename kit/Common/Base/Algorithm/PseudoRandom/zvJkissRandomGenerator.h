#pragma once

// JKISS32: an xorshift, an add-with-carry pair and an additive step summed into one
// long-period 32-bit output. Small enough to sit inside containers whose shape must
// repeat for the same sequence of operations.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <cmath>

class zvJkissRandomGenerator
{
public:
    ZV_FORCE_INLINE zvJkissRandomGenerator() { reset(); }

    ZV_FORCE_INLINE void reset()
    {
        m_x = 123456789u;
        m_y = 234567891u;
        m_z = 345678912u;
        m_w = 456789123u;
        m_c = 0u;
    }

    ZV_FORCE_INLINE zvUint32 next()
    {
        m_y ^= m_y << 5;
        m_y ^= m_y >> 7;
        m_y ^= m_y << 22;
        const zvUint32 t = m_z + m_w + m_c;
        m_z = m_w;
        m_c = t >> 31;
        m_w = t & 0x7FFFFFFFu;
        m_x += 1411392427u;
        return m_x + m_y + m_w;
    }

    /// The output times 2^-32 rounded to float: in [0, 1], 1 for outputs of 4294967168 and above.
    ZV_FORCE_INLINE zvReal nextReal() { return zvReal(zvDouble64(next()) * (1.0 / 4294967296.0)); }
    ZV_FORCE_INLINE zvUint32 nextHalf() { return next() >> 1; }

    /// Uniform barycentric weights over a triangle in x, y, z; w is 0.
    ZV_FORCE_INLINE void nextBarycentric(zvVector4f& out)
    {
        const zvReal r = nextReal();
        const zvReal s = r > 0.0f ? std::sqrt(r) : 0.0f;
        const zvReal v = nextReal();
        out.set(1.0f - s, s * (1.0f - v), s * v, 0.0f);
    }

    zvUint32 m_x, m_y, m_z, m_w, m_c;
};
