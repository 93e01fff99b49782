#pragma once

// Points of the sweep-line cutter's integer domain: 14 bits a coordinate, so
// that a point shifted left by two still fits an event key and every cross
// product of two coordinate differences fits a signed 32-bit integer.

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/zvBaseTypes.h>

namespace zvaiNewFaceCutterUtil
{
    constexpr int DOMAIN_INT_MIN = 0;
    constexpr int DOMAIN_INT_MAX = 16383;

    /// x in bits 16-31, y in bits 0-15; the packed word orders points x first, then y.
    struct Vec2
    {
        zvUint32 m_word;

        Vec2() = default;
        Vec2(int x, int y)
        {
            ZV_ASSERT(0x2C4E0A01, x >= DOMAIN_INT_MIN && x <= DOMAIN_INT_MAX,
                      "x >= DOMAIN_INT_MIN && x <= DOMAIN_INT_MAX");
            ZV_ASSERT(0x2C4E0A02, y >= DOMAIN_INT_MIN && y <= DOMAIN_INT_MAX,
                      "y >= DOMAIN_INT_MIN && y <= DOMAIN_INT_MAX");
            m_word = (zvUint32(x) << 16) | (zvUint32(y) & 0xFFFF);
        }
        static Vec2 fromWord(zvUint32 word)
        {
            Vec2 v;
            v.m_word = word;
            return v;
        }

        int getX() const { return int(m_word >> 16); }
        int getY() const { return int(m_word & 0xFFFF); }
        bool isOk() const { return (m_word & 0xC000C000u) == 0; }
        bool operator==(const Vec2& o) const { return m_word == o.m_word; }
        bool operator!=(const Vec2& o) const { return m_word != o.m_word; }
    };

    /// The exact signed difference of two points, each part in [-16383, 16383].
    struct Difference
    {
        zvInt32 m_dx;
        zvInt32 m_dy;

        Difference(Vec2 a, Vec2 b)
        {
            // A negative y difference borrows from the x half; adding the borrow back repairs it.
            zvUint32 t = a.m_word - b.m_word;
            t += 2 * (t & 0x8000u);
            m_dx = zvInt32(t) >> 16;
            m_dy = zvInt16(zvUint16(a.m_word - b.m_word));
        }
    };

    inline Difference operator-(Vec2 a, Vec2 b)
    {
        return Difference(a, b);
    }

    /// The floor of the average of each coordinate.
    inline Vec2 midpoint(Vec2 a, Vec2 b)
    {
        return Vec2::fromWord(((a.m_word + b.m_word) >> 1) & 0x3FFF3FFFu);
    }

    inline bool lessLex(Vec2 a, Vec2 b)
    {
        return a.m_word < b.m_word;
    }
    inline bool lessLex(int ax, int ay, int bx, int by)
    {
        return ax < bx || (ax == bx && ay < by);
    }

    struct LessLexComparator
    {
        bool operator()(Vec2 a, Vec2 b) const { return lessLex(a, b); }
    };
} // namespace zvaiNewFaceCutterUtil
