#pragma once

// Seeded polygons with holes for the triangulation of cut faces: a star-shaped
// outer loop, holes on an inner ring, one hole touching the outer loop at a
// vertex and a seam from the outer loop inwards given both ways.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace zvaiGenerationTest
{
    struct Polygon
    {
        std::vector<std::pair<double, double>> m_points;
        /// Directed edges as point indices.
        std::vector<std::pair<int, int>> m_edges;

        int add(double x, double y)
        {
            m_points.push_back({x, y});
            return int(m_points.size()) - 1;
        }
        void loop(const std::vector<int>& v)
        {
            for (size_t i = 0; i < v.size(); i++)
            {
                m_edges.push_back({v[i], v[(i + 1) % v.size()]});
            }
        }
    };

    /// n outer vertices (radius 720 to 900), numHoles holes of holeVertices each (3 to 8 at random
    /// when 0), the touching triangle at outer vertex n / 2 and the seam: n + 5 + the holes' edges.
    inline Polygon makePolygon(std::mt19937& rng, int n, int numHoles, int holeVertices = 0)
    {
        const double pi = 3.14159265358979323846;
        const double R = 900.0;
        std::uniform_real_distribution<double> radius(0.8, 1.0);
        Polygon p;
        std::vector<int> outer;
        std::vector<double> r(n);
        for (int i = 0; i < n; i++)
        {
            r[i] = R * radius(rng);
            const double a = 2.0 * pi * i / n;
            outer.push_back(p.add(r[i] * std::cos(a), r[i] * std::sin(a)));
        }
        p.loop(outer);

        const int k = n / 2;
        const double ak = 2.0 * pi * k / n;
        const double d = 0.25 * pi / n;
        const int q1 = p.add(0.6 * r[k] * std::cos(ak + d), 0.6 * r[k] * std::sin(ak + d));
        const int q2 = p.add(0.6 * r[k] * std::cos(ak - d), 0.6 * r[k] * std::sin(ak - d));
        // Clockwise like a hole: the outer vertex, then inwards.
        p.loop({outer[k], q2, q1});

        for (int h = 0; h < numHoles; h++)
        {
            const double c = 2.0 * pi * (h + 0.5) / 5.0 + pi / 5.0;
            const double cx = 0.35 * R * std::cos(c), cy = 0.35 * R * std::sin(c);
            const int m = holeVertices > 0 ? holeVertices : 3 + int(rng() % 6);
            std::vector<int> hole;
            for (int i = 0; i < m; i++)
            {
                const double a = -2.0 * pi * i / m;
                const double hr = 0.1 * R * radius(rng);
                hole.push_back(p.add(cx + hr * std::cos(a), cy + hr * std::sin(a)));
            }
            p.loop(hole);
        }

        const int inner = p.add(0.2 * R, 0.0);
        p.m_edges.push_back({outer[0], inner});
        p.m_edges.push_back({inner, outer[0]});
        return p;
    }

    /// The polygon as face 1 of an edge geometry at height z.
    inline void toEdgeGeometry(const Polygon& p, zvReal z, zvaiEdgeGeometry& g)
    {
        g.clear();
        zvaiEdgeGeometry::Face face;
        face.set(0, 1, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY);
        g.m_faces.pushBack(face);
        for (const auto& q : p.m_points)
        {
            g.m_vertices.pushBack(zvVector4f(zvReal(q.first), zvReal(q.second), z, 0.0f));
        }
        for (const auto& e : p.m_edges)
        {
            zvaiEdgeGeometry::Edge edge;
            edge.set(zvUint32(e.first), zvUint32(e.second), 1, 0);
            g.m_edges.pushBack(edge);
        }
    }
} // namespace zvaiGenerationTest
