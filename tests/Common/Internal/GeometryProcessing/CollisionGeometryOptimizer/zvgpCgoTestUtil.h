#pragma once

// Seeded fixtures and the collapse driver for the optimiser tests.

#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zvgpCgoTest
{
    /// Sizes the queues made in its scope; the machine's own count is restored after.
    class ScopedThreadCount
    {
    public:
        explicit ScopedThreadCount(int n)
        {
            m_created = zvHardwareInfo::getInstancePtr() == ZV_NULL;
            if (m_created)
            {
                zvSingleton<zvHardwareInfo>::replaceInstance(new zvHardwareInfo());
            }
            zvHardwareInfo* info = zvHardwareInfo::getInstancePtr();
            m_saved = info->m_numThreads;
            info->m_numThreads = n;
        }
        ~ScopedThreadCount()
        {
            zvHardwareInfo::getInstancePtr()->m_numThreads = m_saved;
            if (m_created)
            {
                zvSingleton<zvHardwareInfo>::replaceInstance(ZV_NULL);
            }
        }

    private:
        bool m_created;
        int m_saved;
    };

    /// A noise value in [-1, 1] that depends only on the position's bits, so welded
    /// duplicates of one corner move alike.
    inline float positionNoise(float x, float y, float z, std::uint32_t seed)
    {
        std::uint32_t h = seed * 0x9E3779B9u;
        for (float f : {x, y, z})
        {
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            h ^= u + 0x7F4A7C15u + (h << 6) + (h >> 2);
            h *= 0x85EBCA6Bu;
            h ^= h >> 13;
        }
        return float(h & 0xFFFFFF) / float(0x7FFFFF) - 1.0f;
    }

    /// Unit sphere from slices x rings, radial noise of the given amplitude; outward normals.
    inline void makeSphere(zvGeometry& g, int slices, int rings, float noise, std::uint32_t seed)
    {
        g.m_vertices.clear();
        g.m_triangles.clear();
        const float pi = 3.14159265f;
        g.m_vertices.pushBack(zvVector4f(0, 0, 1.0f + noise * positionNoise(0, 0, 1, seed), 0));
        for (int r = 1; r < rings; r++)
        {
            const float th = pi * float(r) / float(rings);
            for (int s = 0; s < slices; s++)
            {
                const float ph = 2.0f * pi * float(s) / float(slices);
                const float x = std::sin(th) * std::cos(ph), y = std::sin(th) * std::sin(ph), z = std::cos(th);
                const float k = 1.0f + noise * positionNoise(x, y, z, seed);
                g.m_vertices.pushBack(zvVector4f(x * k, y * k, z * k, 0));
            }
        }
        g.m_vertices.pushBack(zvVector4f(0, 0, -1.0f - noise * positionNoise(0, 0, -1, seed), 0));
        const int south = g.m_vertices.getSize() - 1;
        auto at = [&](int r, int s) { return 1 + (r - 1) * slices + (s % slices); };
        zvGeometry::Triangle t;
        for (int s = 0; s < slices; s++)
        {
            t.set(0, at(1, s), at(1, s + 1), 0);
            g.m_triangles.pushBack(t);
            t.set(south, at(rings - 1, s + 1), at(rings - 1, s), 0);
            g.m_triangles.pushBack(t);
        }
        for (int r = 1; r < rings - 1; r++)
        {
            for (int s = 0; s < slices; s++)
            {
                t.set(at(r, s), at(r + 1, s), at(r + 1, s + 1), 0);
                g.m_triangles.pushBack(t);
                t.set(at(r, s), at(r + 1, s + 1), at(r, s + 1), 0);
                g.m_triangles.pushBack(t);
            }
        }
    }

    /// An n x n grid of quads on z = 0 spanning [0, 1]^2, normals +z, noise along z.
    inline void makeGrid(zvGeometry& g, int n, float noise, std::uint32_t seed)
    {
        g.m_vertices.clear();
        g.m_triangles.clear();
        for (int j = 0; j <= n; j++)
        {
            for (int i = 0; i <= n; i++)
            {
                const float x = float(i) / float(n), y = float(j) / float(n);
                g.m_vertices.pushBack(zvVector4f(x, y, noise * positionNoise(x, y, 0, seed), 0));
            }
        }
        zvGeometry::Triangle t;
        for (int j = 0; j < n; j++)
        {
            for (int i = 0; i < n; i++)
            {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                t.set(a, b, d, 0);
                g.m_triangles.pushBack(t);
                t.set(a, d, c, 0);
                g.m_triangles.pushBack(t);
            }
        }
    }

    /// A cube [-1, 1]^3 of six n x n face grids, corners shared by equal positions (the
    /// optimiser's weld joins them), noise along each face normal; outward normals.
    inline void makeBox(zvGeometry& g, int n, float noise, std::uint32_t seed)
    {
        g.m_vertices.clear();
        g.m_triangles.clear();
        for (int axis = 0; axis < 3; axis++)
        {
            for (int side = -1; side <= 1; side += 2)
            {
                const int base = g.m_vertices.getSize();
                for (int j = 0; j <= n; j++)
                {
                    for (int i = 0; i <= n; i++)
                    {
                        const float u = -1.0f + 2.0f * float(i) / float(n), v = -1.0f + 2.0f * float(j) / float(n);
                        float p[3];
                        p[axis] = float(side);
                        p[(axis + 1) % 3] = u;
                        p[(axis + 2) % 3] = v;
                        // Edges and corners of the cube stay put so the faces keep meeting.
                        const bool inner = i > 0 && i < n && j > 0 && j < n;
                        if (inner)
                        {
                            p[axis] += float(side) * noise * positionNoise(p[0], p[1], p[2], seed);
                        }
                        g.m_vertices.pushBack(zvVector4f(p[0], p[1], p[2], 0));
                    }
                }
                zvGeometry::Triangle t;
                for (int j = 0; j < n; j++)
                {
                    for (int i = 0; i < n; i++)
                    {
                        const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                        // (u, v, axis) is right-handed for side +1.
                        if (side > 0)
                        {
                            t.set(a, b, d, 0);
                            g.m_triangles.pushBack(t);
                            t.set(a, d, c, 0);
                        }
                        else
                        {
                            t.set(a, d, b, 0);
                            g.m_triangles.pushBack(t);
                            t.set(a, c, d, 0);
                        }
                        g.m_triangles.pushBack(t);
                    }
                }
            }
        }
    }

    /// Records every collapse the optimiser reports.
    class RecordingTracker : public zvgpCgo::Tracker
    {
    public:
        void flipped(int a, int b) override { m_flips.push_back({a, b}); }
        void collapsed(int, int, const zvVector4f&, float cost) override { m_costs.push_back(cost); }
        void clusterChanged(const int*, int count, int) override { m_clusterCalls += count > 0; }

        std::vector<std::pair<int, int>> m_flips;
        std::vector<float> m_costs;
        int m_clusterCalls = 0;
    };

    /// The front end's loop: rounds of cheapest-first collapses below the limit, each
    /// followed by an update, then the write-back. Calls check after every update.
    template <typename CHECK> int drive(zvgpCgoInternal& cgo, zvGeometry& g, CHECK check)
    {
        cgo.initialize(g);
        int numCollapses = 0;
        while (zvgpCgoInternal::EdgeInfo* e = cgo.getBestCollapse())
        {
            if (!(cgo.m_config.m_maxError > e->m_cost))
            {
                break;
            }
            while ((e = cgo.getBestCollapse()) != ZV_NULL && cgo.m_config.m_maxError > e->m_cost)
            {
                numCollapses += cgo.collapseEdge(e) ? 1 : 0;
            }
            cgo.updateDirtyEdges();
            check(cgo);
        }
        cgo.writeBackGeometry();
        return numCollapses;
    }
    inline int drive(zvgpCgoInternal& cgo, zvGeometry& g)
    {
        return drive(cgo, g, [](zvgpCgoInternal&) {});
    }
} // namespace zvgpCgoTest
