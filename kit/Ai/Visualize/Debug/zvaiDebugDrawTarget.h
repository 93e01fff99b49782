#pragma once

// Where the AI debug drawing sends its primitives: a caller's handler with the
// caller's tag, or, without a handler, the process-wide debug display with the
// tag of the debug display process. Every primitive is immediate (id 0).

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Visualize/zvDebugDisplay.h>

class zvStringBuf;

struct zvaiDebugDrawTarget
{
    zvDebugDisplayHandler* m_handler;
    int m_tag;

    zvaiDebugDrawTarget(zvDebugDisplayHandler* handler, int tag) : m_handler(handler), m_tag(tag) {}

    void line(const zvVector4f& a, const zvVector4f& b, zvUint32 color) const;
    void triangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvUint32 color) const;
    void text3d(const char* text, const zvVector4f& p, zvUint32 color) const;
    void star(const zvVector4f& p, float size, zvUint32 color) const;
    void arrow(const zvVector4f& start, const zvVector4f& dir, zvUint32 color) const;
    void geometry(const zvArrayBase<zvDisplayGeometry*>& geometries, zvUint32 color) const;
};

/// Small vector helpers over x, y, z (w kept 0) shared by the drawing units.
namespace zvaiDebugDrawMath
{
    ZV_FORCE_INLINE zvVector4f add(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setAdd(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f mul(const zvVector4f& a, float s)
    {
        zvVector4f r;
        r.setMul(a, zvSimdReal::fromFloat(s));
        return r;
    }
    /// a + (b - a) * t
    ZV_FORCE_INLINE zvVector4f lerp(const zvVector4f& a, const zvVector4f& b, float t)
    {
        return add(a, mul(sub(b, a), t));
    }
    ZV_FORCE_INLINE float dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }
    /// Unit vector along v, zero for a zero vector.
    zvVector4f normalized(const zvVector4f& v);
    ZV_FORCE_INLINE float length3(const zvVector4f& v)
    {
        return zvMath::sqrt(dot3(v, v));
    }
    ZV_FORCE_INLINE float clamp01(float x)
    {
        return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    }
    /// The byte of a colour at shift as a fraction of 255.
    ZV_FORCE_INLINE float channel(zvUint32 c, int shift)
    {
        return float((c >> shift) & 0xFF) / 255.0f;
    }
    /// True when max < min on any of x, y, z.
    bool isEmpty(const zvAabb& box);
    /// Appends "[w]" or "[w0, w1, ...]" (signed decimals); nothing when every word is 0.
    void appendWords(int numWords, zvStringBuf& text, const zvUint32* words);
    /// Ordered like the float: ((((u >> 31) arithmetic) OR 0x80000001) XOR u) >> 1.
    zvUint32 sortableKey(float f);
} // namespace zvaiDebugDrawMath
