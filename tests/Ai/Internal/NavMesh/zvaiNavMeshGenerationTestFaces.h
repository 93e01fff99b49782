#pragma once

// Cut-face geometries for the triangulation and creation tests: faces given
// as loops of points, every loop with vertices of its own.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>

#include <vector>

namespace zvaiGenerationTest
{
    struct Point
    {
        zvReal x, y, z;
    };
    typedef std::vector<Point> Loop;

    struct Face
    {
        std::vector<Loop> m_loops;
        zvUint32 m_data = 0;
    };

    inline zvVector4f toVector(const Point& p)
    {
        return zvVector4f(p.x, p.y, p.z, 0.0f);
    }

    /// Faces 1.. in order, each loop's edges running from point i to point i + 1.
    inline void buildFaces(zvaiEdgeGeometry& g, const std::vector<Face>& faces)
    {
        g.clear();
        for (size_t f = 0; f < faces.size(); f++)
        {
            zvaiEdgeGeometry::Face face;
            face.set(faces[f].m_data, zvUint32(f + 1), zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY);
            g.m_faces.pushBack(face);
            for (const Loop& loop : faces[f].m_loops)
            {
                const zvUint32 first = zvUint32(g.m_vertices.getSize());
                for (const Point& p : loop)
                {
                    g.m_vertices.pushBack(toVector(p));
                }
                for (size_t i = 0; i < loop.size(); i++)
                {
                    zvaiEdgeGeometry::Edge e;
                    e.set(first + zvUint32(i), first + zvUint32((i + 1) % loop.size()), zvUint32(f + 1), 0);
                    g.m_edges.pushBack(e);
                }
            }
        }
    }

    /// The square [x0, x1] x [y0, y1] at height z, counter-clockwise seen from above.
    inline Loop square(zvReal x0, zvReal y0, zvReal x1, zvReal y1, zvReal z = 0.0f)
    {
        return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    }
} // namespace zvaiGenerationTest
