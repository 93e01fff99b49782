#pragma once

// Exact predicates and rounded constructions on domain points. Products of
// two coordinate differences fit 32 bits; anything multiplied further is
// done in 64 bits.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterVec2.h>

namespace zvaiNewFaceCutterUtil
{
    inline zvInt32 cross(const Difference& u, const Difference& v)
    {
        return u.m_dx * v.m_dy - u.m_dy * v.m_dx;
    }
    inline zvInt32 dot(const Difference& u, const Difference& v)
    {
        return u.m_dx * v.m_dx + u.m_dy * v.m_dy;
    }

    /// Positive when c lies left of a->b (a counter-clockwise turn), zero when collinear.
    inline zvInt32 orientation3(int ax, int ay, int bx, int by, int cx, int cy)
    {
        ZV_ASSERT(0x2C4E0B01, ax >= 0 && ax <= DOMAIN_INT_MAX, "ax >= 0 && ax <= DOMAIN_INT_MAX");
        ZV_ASSERT(0x2C4E0B02, ay >= 0 && ay <= DOMAIN_INT_MAX, "ay >= 0 && ay <= DOMAIN_INT_MAX");
        ZV_ASSERT(0x2C4E0B03, bx >= 0 && bx <= DOMAIN_INT_MAX, "bx >= 0 && bx <= DOMAIN_INT_MAX");
        ZV_ASSERT(0x2C4E0B04, by >= 0 && by <= DOMAIN_INT_MAX, "by >= 0 && by <= DOMAIN_INT_MAX");
        ZV_ASSERT(0x2C4E0B05, cx >= 0 && cx <= DOMAIN_INT_MAX, "cx >= 0 && cx <= DOMAIN_INT_MAX");
        ZV_ASSERT(0x2C4E0B06, cy >= 0 && cy <= DOMAIN_INT_MAX, "cy >= 0 && cy <= DOMAIN_INT_MAX");
        return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    }
    inline zvInt32 orientation3(Vec2 a, Vec2 b, Vec2 c)
    {
        return cross(b - a, c - a);
    }

    /// The cross product of b - a and c - a, or their dot product when they are collinear.
    inline zvInt32 orientationOrDot(Vec2 a, Vec2 b, Vec2 c)
    {
        const Difference u = b - a;
        const Difference v = c - a;
        const zvInt32 o = cross(u, v);
        return o != 0 ? o : dot(u, v);
    }

    /// Orders directed segments by slope; a vertical one is the steepest, parallel ones by dx then dy.
    inline bool slopeLess(Vec2 a, Vec2 b, Vec2 c, Vec2 d)
    {
        const Difference d1 = b - a;
        const Difference d2 = d - c;
        const zvInt32 l = d1.m_dy * d2.m_dx;
        const zvInt32 r = d2.m_dy * d1.m_dx;
        if (l != r)
            return l < r;
        if (d1.m_dx != d2.m_dx)
            return d1.m_dx < d2.m_dx;
        return d1.m_dy < d2.m_dy;
    }

    /// Orders points by their direction seen from the pivot.
    struct AngleComparator
    {
        Vec2 m_pivot;
        bool operator()(Vec2 p, Vec2 q) const { return slopeLess(m_pivot, p, m_pivot, q); }
    };

    /// True when c lies on a->b strictly between its ends.
    inline bool isStrictlyInside(Vec2 a, Vec2 b, Vec2 c)
    {
        ZV_ASSERT(0x2C4E0B07, lessLex(a, b), "lessLex(a, b)");
        return orientation3(a, b, c) == 0 && lessLex(a, c) && lessLex(c, b);
    }

    /// 1 on the left side, 2 bottom, 4 right, 8 top.
    inline int getSideMask(Vec2 v)
    {
        const int x = v.getX();
        const int y = v.getY();
        return int(x == DOMAIN_INT_MIN) | (int(y == DOMAIN_INT_MIN) << 1) | (int(x == DOMAIN_INT_MAX) << 2) |
               (int(y == DOMAIN_INT_MAX) << 3);
    }

    namespace Internal
    {
        inline zvInt32 checkedQuotient(zvInt64 q)
        {
            ZV_ASSERT(0x2C4E0B08, zvInt64(zvInt32(q)) == q, "InternalInt(Q) == Q");
            return zvInt32(q);
        }
    } // namespace Internal

    /// floor(a * b / c).
    inline zvInt32 divFloor(zvInt32 a, zvInt32 b, zvInt32 c)
    {
        if (c == 0)
        {
            ZV_ASSERT(0x2C4E0B09, false, "z != 0");
            return 0;
        }
        zvInt64 p = zvInt64(a) * zvInt64(b);
        if (p != 0 && ((p < 0) != (c < 0)))
        {
            p -= zvInt64(c) - (c < 0 ? -1 : 1);
        }
        return Internal::checkedQuotient(p / c);
    }

    /// floor(a * b / c + 1/2): ties go towards positive infinity.
    inline zvInt32 divRound(zvInt32 a, zvInt32 b, zvInt32 c)
    {
        if (c == 0)
        {
            ZV_ASSERT(0x2C4E0B0A, false, "z != 0");
            return 0;
        }
        zvInt64 p = zvInt64(a) * zvInt64(b);
        zvInt64 z = c;
        if (p < 0)
        {
            p = -p;
            z = -z;
        }
        p += z > 0 ? z / 2 : (-z - 1) / 2;
        return Internal::checkedQuotient(p / z);
    }

    /// a * b / c towards zero.
    inline zvInt32 divTrunc(zvInt64 a, zvInt64 b, zvInt64 c)
    {
        if (c == 0)
        {
            ZV_ASSERT(0x2C4E0B0B, false, "z != 0");
            return 0;
        }
        return Internal::checkedQuotient(a * b / c);
    }

    /// c moved onto the line a->b when it lies to the right of it; never right of the line afterwards.
    inline Vec2 snapToLine(Vec2 a, Vec2 b, Vec2 c)
    {
        const zvInt32 o = orientation3(a, b, c);
        if (o >= 0)
            return c;
        const Difference d = b - a;
        const zvInt32 len = d.m_dx * d.m_dx + d.m_dy * d.m_dy;
        int cx = c.getX() + divRound(d.m_dy, o, len);
        int cy = c.getY() + divRound(-d.m_dx, o, len);
        auto clampToDomain = [](int& v, zvUint32 id)
        {
            if (v < 0 || v > DOMAIN_INT_MAX)
            {
                ZV_ASSERT(id, false, "cx >= 0 && cx <= DOMAIN_INT_MAX");
                v = v < 0 ? 0 : DOMAIN_INT_MAX;
            }
        };
        clampToDomain(cx, 0x2C4E0B0C);
        clampToDomain(cy, 0x2C4E0B0D);
        if (orientation3(a.getX(), a.getY(), b.getX(), b.getY(), cx, cy) < 0)
        {
            const int adx = d.m_dx < 0 ? -d.m_dx : d.m_dx;
            const int ady = d.m_dy < 0 ? -d.m_dy : d.m_dy;
            if (ady > adx)
                cx += d.m_dy < 0 ? 1 : -1;
            else
                cy += d.m_dx > 0 ? 1 : -1;
            clampToDomain(cx, 0x2C4E0B0C);
            clampToDomain(cy, 0x2C4E0B0D);
        }
        ZV_ASSERT(0x2C4E0B0E, orientation3(a.getX(), a.getY(), b.getX(), b.getY(), cx, cy) >= 0,
                  "orientation3(ax, ay, bx, by, pPrimeX, pPrimeY) >= 0");
        return Vec2(cx, cy);
    }

    /// The pair i < j of largest squared distance, the first found on ties; (0, 0) below two points.
    inline void findFarthestPair(const Vec2* points, int n, int& iOut, int& jOut)
    {
        iOut = 0;
        jOut = 0;
        zvInt64 best = -1;
        for (int i = 0; i < n; ++i)
        {
            for (int j = i + 1; j < n; ++j)
            {
                const Difference d = points[j] - points[i];
                const zvInt64 l = zvInt64(d.m_dx) * d.m_dx + zvInt64(d.m_dy) * d.m_dy;
                if (l > best)
                {
                    best = l;
                    iOut = i;
                    jOut = j;
                }
            }
        }
    }

    /// Insertion sort by direction around the pivot (the loops it sorts are short).
    inline void sortByAngle(Vec2* points, int n, Vec2 pivot)
    {
        const AngleComparator less{pivot};
        for (int i = 1; i < n; ++i)
        {
            const Vec2 v = points[i];
            int j = i - 1;
            while (j >= 0 && less(v, points[j]))
            {
                points[j + 1] = points[j];
                --j;
            }
            points[j + 1] = v;
        }
    }
} // namespace zvaiNewFaceCutterUtil
