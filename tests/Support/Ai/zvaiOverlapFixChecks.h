#pragma once

// Checks of the overlapping-triangle fixer's output in the plane z = const:
// triangle areas, and a brute-force test that two triangles share interior.

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>
#include <cmath>

namespace zvaiTest
{
    struct Xy
    {
        double x, y;
    };

    inline Xy xyOf(const zvGeometry& g, int v)
    {
        return {double(g.m_vertices[v].getComponent<0>()), double(g.m_vertices[v].getComponent<1>())};
    }

    inline void trianglePoints(const zvGeometry& g, int t, Xy* p)
    {
        const zvGeometry::Triangle& r = g.m_triangles[t];
        p[0] = xyOf(g, r.m_a);
        p[1] = xyOf(g, r.m_b);
        p[2] = xyOf(g, r.m_c);
    }

    /// Signed area in x, y: positive for a triangle facing +z.
    inline double signedArea(const Xy* p)
    {
        return 0.5 * ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y));
    }

    /// Triangles a and b overlap by more than slack in x, y: no side of either has the other on its far
    /// side (all points within slack of the side line count as far).
    inline bool interiorsOverlap(const Xy* a, const Xy* b, double slack)
    {
        const Xy* tris[2] = {a, b};
        for (int which = 0; which < 2; which++)
        {
            const Xy* t = tris[which];
            const Xy* o = tris[1 - which];
            const double orient = signedArea(t) >= 0.0 ? 1.0 : -1.0;
            for (int k = 0; k < 3; k++)
            {
                const Xy p = t[k], q = t[(k + 1) % 3];
                const double len = std::hypot(q.x - p.x, q.y - p.y);
                if (len == 0.0)
                {
                    return false;
                }
                double most = -1e300;
                for (int i = 0; i < 3; i++)
                {
                    const double d = orient * ((q.x - p.x) * (o[i].y - p.y) - (q.y - p.y) * (o[i].x - p.x)) / len;
                    most = std::max(most, d);
                }
                if (most <= slack)
                {
                    return false;
                }
            }
        }
        return true;
    }

    /// Pairs of triangles from first on that overlap, brute force.
    inline int countOverlappingPairs(const zvGeometry& g, int first, double slack)
    {
        int count = 0;
        for (int i = first; i < g.m_triangles.getSize(); i++)
        {
            Xy a[3];
            trianglePoints(g, i, a);
            for (int j = i + 1; j < g.m_triangles.getSize(); j++)
            {
                Xy b[3];
                trianglePoints(g, j, b);
                count += interiorsOverlap(a, b, slack) ? 1 : 0;
            }
        }
        return count;
    }
} // namespace zvaiTest
