#pragma once

// Exact crossing tests of two domain segments, each given with its start
// lexicographically before its end.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterOps.h>

namespace zvaiNewFaceCutterUtil
{
    /// True when, at the sweep point's x, the lower segment c->d lies strictly above the upper one a->b.
    inline bool intersectsBefore(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2 sweepLine)
    {
        ZV_ASSERT(0x2C4E0C01, lessLex(a, b), "lessLex(ax, ay, bx, by)");
        ZV_ASSERT(0x2C4E0C02, lessLex(c, d), "lessLex(cx, cy, dx, dy)");
        // Height at x as numerator / denominator; a vertical segment has the sweep point's height.
        auto height = [&sweepLine](Vec2 p, Vec2 q, zvInt64& num, zvInt64& den)
        {
            const zvInt64 dx = q.getX() - p.getX();
            if (dx == 0)
            {
                num = sweepLine.getY();
                den = 1;
                return;
            }
            num = zvInt64(p.getY()) * dx + zvInt64(sweepLine.getX() - p.getX()) * (q.getY() - p.getY());
            den = dx;
        };
        zvInt64 upperNum, upperDen, lowerNum, lowerDen;
        height(a, b, upperNum, upperDen);
        height(c, d, lowerNum, lowerDen);
        return lowerNum * upperDen > upperNum * lowerDen;
    }

    /// The proper crossing of a->b and c->d, each coordinate rounded down; shared ends never cross.
    inline bool computeIntersection(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2& out)
    {
        ZV_ASSERT(0x2C4E0C03, lessLex(a, b), "lessLex(a, b)");
        ZV_ASSERT(0x2C4E0C04, lessLex(c, d), "lessLex(c, d)");
        if (b == d)
            return false;
        const Difference ab = b - a;
        const zvInt32 g = cross(ab, d - a);
        const zvInt32 f = cross(ab, c - a);
        if (g == 0 || (f != 0 && ((f < 0) == (g < 0))))
            return false;
        const Difference cd = d - c;
        const zvInt32 r = cross(cd, b - c);
        const zvInt32 e = cross(cd, a - c);
        if (r == 0 || (e != 0 && ((e < 0) == (r < 0))))
            return false;
        const int ix = a.getX() + divFloor(ab.m_dx, e, e - r);
        const int iy = a.getY() + divFloor(ab.m_dy, e, e - r);
        const int ix2 = c.getX() + divFloor(cd.m_dx, f, f - g);
        const int iy2 = c.getY() + divFloor(cd.m_dy, f, f - g);
        ZV_ASSERT(0x2C4E0C05, ix == ix2 && iy == iy2, "ix == ix2 && iy == iy2");
        if (ix < DOMAIN_INT_MIN || ix > DOMAIN_INT_MAX || iy < DOMAIN_INT_MIN || iy > DOMAIN_INT_MAX)
        {
            ZV_ASSERT(0x2C4E0C06, false, "intersection inside the domain");
            return false;
        }
        out = Vec2(ix, iy);
        ZV_ASSERT(0x2C4E0C07, !((out == b) || (out == d)), "!((intersectionOut == b) || (intersectionOut == d))");
        return true;
    }
} // namespace zvaiNewFaceCutterUtil
