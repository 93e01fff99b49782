#pragma once

// Double-precision polygon areas for checking cuts: half-plane clipping of
// convex polygons and the area of a polygon minus a union by inclusion and
// exclusion.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zvaiTest
{
    struct P2
    {
        double x, y;
    };
    typedef std::vector<P2> Poly;

    inline double area(const Poly& p)
    {
        double a = 0.0;
        for (size_t i = 0; i < p.size(); ++i)
        {
            const P2& u = p[i];
            const P2& v = p[(i + 1) % p.size()];
            a += u.x * v.y - v.x * u.y;
        }
        return 0.5 * a;
    }

    /// The part of subject inside the convex counter-clockwise clip polygon.
    inline Poly intersect(const Poly& subject, const Poly& clip)
    {
        Poly out = subject;
        for (size_t i = 0; i < clip.size() && !out.empty(); ++i)
        {
            const P2 a = clip[i];
            const P2 b = clip[(i + 1) % clip.size()];
            if (a.x == b.x && a.y == b.y)
            {
                continue;
            }
            Poly in;
            in.swap(out);
            for (size_t k = 0; k < in.size(); ++k)
            {
                const P2 p = in[k];
                const P2 q = in[(k + 1) % in.size()];
                const double sp = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                const double sq = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
                if (sp >= 0.0)
                {
                    out.push_back(p);
                }
                if ((sp >= 0.0) != (sq >= 0.0))
                {
                    const double t = sp / (sp - sq);
                    out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
                }
            }
        }
        return out;
    }

    /// Area of base minus the union of the removers, by inclusion-exclusion.
    inline double areaMinusUnion(const Poly& base, const std::vector<Poly>& removers)
    {
        double total = 0.0;
        const size_t n = removers.size();
        for (size_t mask = 0; mask < (size_t(1) << n); ++mask)
        {
            Poly p = base;
            int bits = 0;
            for (size_t i = 0; i < n && p.size() >= 3; ++i)
            {
                if (mask & (size_t(1) << i))
                {
                    p = intersect(p, removers[i]);
                    ++bits;
                }
            }
            total += (bits % 2 ? -1.0 : 1.0) * (p.size() >= 3 ? area(p) : 0.0);
        }
        return total;
    }
} // namespace zvaiTest
