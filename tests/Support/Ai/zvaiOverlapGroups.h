#pragma once

// Seeded groups of overlapping triangles for the retriangulation's tests and
// benchmark, and the integer point a triangulator's domain gives a world point.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <cmath>
#include <random>
#include <utility>

namespace zvaiTest
{
    /// numTriangles triangles in the plane z = 0 over a 10 x 10 square, each about as large as their spacing
    /// so that it overlaps a few others; the group lists them all.
    struct OverlapGroup
    {
        zvGeometry m_input;
        zvArray<int> m_group;

        OverlapGroup(int numTriangles, unsigned seed)
        {
            std::mt19937 rng(seed);
            const double extent = 10.0;
            const double size = 2.5 * extent / std::sqrt(double(numTriangles));
            std::uniform_real_distribution<double> centre(0.0, extent), offset(-size, size);
            for (int t = 0; t < numTriangles; t++)
            {
                const double cx = centre(rng), cy = centre(rng);
                const int v0 = m_input.m_vertices.getSize();
                for (int k = 0; k < 3; k++)
                {
                    m_input.m_vertices.pushBack(
                        zvVector4f(float(cx + offset(rng)), float(cy + offset(rng)), 0.0f, 0.0f));
                }
                zvGeometry::Triangle tri;
                tri.set(v0, v0 + 1, v0 + 2, 1);
                m_input.m_triangles.pushBack(tri);
                m_group.pushBack(t);
            }
        }
    };

    /// The integer domain point of p, as the retriangulation quantises its corners.
    inline std::pair<int, int> quantizeInDomain(const zvaiOverlappingTriangles::Triangulator& tri, const zvVector4f& p)
    {
        const zvMatrix4f& m = tri.m_toDomain;
        zvVector4f q = m.getColumn<3>();
        q.addMul(m.getColumn<0>(), zvSimdReal(p.getComponent<0>()));
        q.addMul(m.getColumn<1>(), zvSimdReal(p.getComponent<1>()));
        q.addMul(m.getColumn<2>(), zvSimdReal(p.getComponent<2>()));
        std::pair<int, int> out;
        tri.quantize(q, out.first, out.second);
        return out;
    }
} // namespace zvaiTest
