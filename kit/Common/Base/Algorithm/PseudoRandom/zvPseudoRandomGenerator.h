#pragma once

// Small deterministic linear congruential generator for reproducible jitter
// and sampling: state = state x 1664525 + 1013904223 (mod 2^32) per draw.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvQuaternionf;
class zvRotationf;

class zvPseudoRandomGenerator
{
public:
    /// Both words start at seed.
    explicit ZV_FORCE_INLINE zvPseudoRandomGenerator(zvUint32 seed = 0) : m_seed(seed), m_current(seed) {}

    ZV_FORCE_INLINE zvUint32 getRand32()
    {
        m_current = m_current * 1664525u + 1013904223u;
        return m_current;
    }
    /// (state >> 13) modulo x; 0 < x <= 256.
    zvUint32 getRandChar(int x);
    /// (state >> 11) modulo x; 0 < x <= 65536.
    zvUint32 getRandShort(int x);
    void getRandomBytes(void* buffer, int n);

    /// state x 2^-32 rounded to float: in [0, 1], 1 for states >= 4294967168.
    ZV_FORCE_INLINE zvReal nextReal01() { return zvReal(zvDouble64(getRand32()) * (1.0 / 4294967296.0)); }
    ZV_FORCE_INLINE zvReal nextReal11() { return 2.0f * nextReal01() - 1.0f; }
    /// min + r (max - min), r from one draw.
    ZV_FORCE_INLINE zvReal getRandRange(zvReal min, zvReal max) { return min + nextReal01() * (max - min); }

    /// Lanes x, y, z, w in draw order, each in [-1, 1].
    zvVector4f nextVector11();
    zvVector4f nextVector11Scaled(zvSimdReal s);
    zvVector4f nextVector01();
    /// a + (b - a) r per lane.
    zvVector4f nextVectorInRange(const zvVector4f& a, const zvVector4f& b);
    /// Four draws in [-1, 1] normalised as a 4-vector; a zero draw stays zero.
    void nextQuaternion(zvQuaternionf& q);
    void nextRotation(zvRotationf& r);
    /// Uniform in the triangle, all four lanes interpolated.
    zvVector4f nextPointInTriangle(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2);

    ZV_FORCE_INLINE zvUint32 getSeed() const { return m_seed; }
    ZV_FORCE_INLINE zvUint32 getCurrentState() const { return m_current; }
    ZV_FORCE_INLINE void setCurrentState(zvUint32 s) { m_current = s; }

    /// Not touched by the draws.
    zvUint32 m_seed;
    zvUint32 m_current;
};
static_assert(sizeof(zvPseudoRandomGenerator) == 8, "two 32-bit words");
