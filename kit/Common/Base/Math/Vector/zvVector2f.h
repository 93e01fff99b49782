/*
 * Supplies scalar 2-D arithmetic and side-of-line tests without SIMD. Most setters funnel through
 * set, and the side tests share one cross product, so their signs agree.
 */
#pragma once

// Plain 2-D point or vector of two floats, x then y.

#include <Common/Base/Types/zvBaseTypes.h>

class zvVector2f
{
public:
    zvVector2f() = default;
    ZV_FORCE_INLINE constexpr zvVector2f(zvReal x, zvReal y) : m_x(x), m_y(y) {}

    // Coordinates arrive by value, so both are computed before either member is written. That lets
    // setters built on it take this as input, as mul does.
    ZV_FORCE_INLINE void set(zvReal x, zvReal y)
    {
        m_x = x;
        m_y = y;
    }
    ZV_FORCE_INLINE void setZero() { m_x = m_y = 0.0f; }
    ZV_FORCE_INLINE void setAdd(const zvVector2f& a, const zvVector2f& b) { set(a.m_x + b.m_x, a.m_y + b.m_y); }
    ZV_FORCE_INLINE void setSub(const zvVector2f& a, const zvVector2f& b) { set(a.m_x - b.m_x, a.m_y - b.m_y); }
    ZV_FORCE_INLINE void setMul(const zvVector2f& a, zvReal s) { set(a.m_x * s, a.m_y * s); }
    ZV_FORCE_INLINE void mul(zvReal s) { setMul(*this, s); }
    /// this += a * s
    ZV_FORCE_INLINE void addMul(const zvVector2f& a, zvReal s) { set(m_x + a.m_x * s, m_y + a.m_y * s); }
    /// (-y, x): a quarter turn counter-clockwise.
    ZV_FORCE_INLINE void setPerp(const zvVector2f& a) { set(-a.m_y, a.m_x); }
    ZV_FORCE_INLINE zvReal dot(const zvVector2f& b) const { return m_x * b.m_x + m_y * b.m_y; }
    ZV_FORCE_INLINE zvReal lengthSquared() const { return dot(*this); }

    /// (b - a) x (this - a): positive when this lies left of the line a -> b.
    ZV_FORCE_INLINE zvReal crossToLine(const zvVector2f& a, const zvVector2f& b) const
    {
        // With a = (0, 0), b = (2, 0) and the point (1, 3) this is 2 * 3 - 0 * 1 = 6, so the point
        // lies left.
        return (b.m_x - a.m_x) * (m_y - a.m_y) - (b.m_y - a.m_y) * (m_x - a.m_x);
    }
    // Strict, as is rightOfLine: a point exactly on the line is on neither side.
    ZV_FORCE_INLINE bool leftOfLine(const zvVector2f& a, const zvVector2f& b) const { return crossToLine(a, b) > 0.0f; }
    ZV_FORCE_INLINE bool rightOfLine(const zvVector2f& a, const zvVector2f& b) const
    {
        return crossToLine(a, b) < 0.0f;
    }

    ZV_FORCE_INLINE bool operator==(const zvVector2f& b) const { return m_x == b.m_x && m_y == b.m_y; }
    ZV_FORCE_INLINE bool operator!=(const zvVector2f& b) const { return !(*this == b); }

    zvReal m_x;
    zvReal m_y;
};
static_assert(sizeof(zvVector2f) == 8, "two floats");
