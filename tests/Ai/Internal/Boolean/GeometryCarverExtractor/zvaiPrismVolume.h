/*
 * Answers volume queries straight from a stored footprint and z range, with nothing cached between
 * calls. The point test in inside() serves both calcPointsInside and containsTriangle, while
 * getGeometry builds a fresh triangle mesh from the same data.
 */
#pragma once

// A vertical prism over a simple polygon footprint (either winding), from
// zMin to zMax: the volume the carver tests hand to carvers and painters.

#include <Ai/Pathfinding/Common/zvaiVolume.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>
#include <vector>

class zvaiTestPrismVolume : public zvaiVolume
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTestPrismVolume)

    zvaiTestPrismVolume(const std::vector<std::pair<float, float>>& footprint, float zMin, float zMax)
        : m_footprint(footprint), m_zMin(zMin), m_zMax(zMax)
    {
    }

    void getAabb(zvAabb& out) const override
    {
        // Inverted start values let the first point set both bounds; an empty footprint would
        // leave the box inverted.
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const auto& p : m_footprint)
        {
            x0 = std::min(x0, p.first);
            x1 = std::max(x1, p.first);
            y0 = std::min(y0, p.second);
            y1 = std::max(y1, p.second);
        }
        out.m_min.set(x0, y0, m_zMin, 0.0f);
        out.m_max.set(x1, y1, m_zMax, 0.0f);
    }

    // Both z ends count as inside, but the footprint test is half open: for the square 0..2, x = 0
    // is inside and x = 2 is outside, and the same holds in y.
    bool inside(const zvVector4f& p) const
    {
        const float z = p.getComponent<2>();
        if (z < m_zMin || z > m_zMax)
        {
            return false;
        }
        const float x = p.getComponent<0>();
        const float y = p.getComponent<1>();
        bool in = false;
        const size_t n = m_footprint.size();
        // j trails i and starts at the last point, which covers the closing edge. The
        // differing-sides check also keeps the division away from horizontal edges.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
        {
            const auto& a = m_footprint[i];
            const auto& b = m_footprint[j];
            if ((a.second > y) != (b.second > y) &&
                x < (b.first - a.first) * (y - a.second) / (b.second - a.second) + a.first)
            {
                in = !in;
            }
        }
        return in;
    }

    // Bits are set but never cleared, so the caller must pass a cleared field with room for n
    // bits.
    void calcPointsInside(const zvVector4f* points, int n, zvBitField& out) const override
    {
        for (int i = 0; i < n; i++)
        {
            if (inside(points[i]))
            {
                out.set(i);
            }
        }
    }

    /// Side walls and fan caps (the caps are right for convex footprints only).
    zvResult getGeometry(zvGeometry& g) const override
    {
        g.clear();
        const int n = int(m_footprint.size());
        // Bottom ring first, then top: vertex i has its upper partner at n + i.
        for (int k = 0; k < 2; k++)
        {
            for (const auto& p : m_footprint)
            {
                zvVector4f v;
                v.set(p.first, p.second, k ? m_zMax : m_zMin, 0.0f);
                g.m_vertices.pushBack(v);
            }
        }
        zvGeometry::Triangle t;
        for (int i = 0; i < n; i++)
        {
            // The modulo closes the ring: with n = 4 and i = 3 the wall is (3, 0, 4) and (4, 7,
            // 3).
            const int j = (i + 1) % n;
            t.set(i, j, n + j);
            g.m_triangles.pushBack(t);
            t.set(n + j, n + i, i);
            g.m_triangles.pushBack(t);
        }
        // Gives n - 2 triangles per cap, wound oppositely at bottom and top. Four points make 8
        // side and 4 cap triangles.
        for (int i = 1; i + 1 < n; i++)
        {
            t.set(0, i + 1, i);
            g.m_triangles.pushBack(t);
            t.set(n, n + i, n + i + 1);
            g.m_triangles.pushBack(t);
        }
        return ZV_SUCCESS;
    }

    // Decides by the three corners alone, which settles it for convex footprints.
    bool containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const override
    {
        return inside(a) && inside(b) && inside(c);
    }

    std::vector<std::pair<float, float>> m_footprint;
    float m_zMin;
    float m_zMax;
};
