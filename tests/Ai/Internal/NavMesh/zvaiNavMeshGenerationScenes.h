#pragma once

// Small scenes for whole generations: floors, boxes and risers as triangle soups, faces outward.

#include <Common/Base/Types/Geometry/zvGeometry.h>

namespace zvaiGenerationScenes
{
    inline zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    inline void addQuad(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                        const zvVector4f& d)
    {
        const int base = g.m_vertices.getSize();
        for (const zvVector4f& p : {a, b, c, d})
            g.m_vertices.pushBack(p);
        zvGeometry::Triangle t;
        t.set(base, base + 1, base + 2, 0);
        g.m_triangles.pushBack(t);
        t.set(base, base + 2, base + 3, 0);
        g.m_triangles.pushBack(t);
    }

    /// A horizontal rectangle facing up at height z.
    inline void addFloor(zvGeometry& g, float x0, float y0, float x1, float y1, float z)
    {
        addQuad(g, v(x0, y0, z), v(x1, y0, z), v(x1, y1, z), v(x0, y1, z));
    }

    /// A closed box.
    inline void addBox(zvGeometry& g, float x0, float y0, float z0, float x1, float y1, float z1)
    {
        addFloor(g, x0, y0, x1, y1, z1);
        addQuad(g, v(x0, y0, z0), v(x0, y1, z0), v(x1, y1, z0), v(x1, y0, z0));
        addQuad(g, v(x0, y0, z0), v(x1, y0, z0), v(x1, y0, z1), v(x0, y0, z1));
        addQuad(g, v(x1, y1, z0), v(x0, y1, z0), v(x0, y1, z1), v(x1, y1, z1));
        addQuad(g, v(x0, y1, z0), v(x0, y0, z0), v(x0, y0, z1), v(x0, y1, z1));
        addQuad(g, v(x1, y0, z0), v(x1, y1, z0), v(x1, y1, z1), v(x1, y0, z1));
    }
} // namespace zvaiGenerationScenes
