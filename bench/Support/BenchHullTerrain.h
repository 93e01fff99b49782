#pragma once

// The terrain scene the world benchmarks share: 1,764 chamfered-box hulls
// (42 x 42) over a 100 x 100-quad waved grid mesh.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Support/BenchGridMesh.h>

#include <cmath>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <btBulletCollisionCommon.h>
#endif

namespace zvBench::HullTerrain
{
    constexpr int TERRAIN_SIDE = 100;
    constexpr float TERRAIN_CELL = 0.6f;
    constexpr int HULLS_SIDE = 42;
    constexpr float HULL_SPACING = 1.3f;

    inline zvReal terrainHeight(zvReal x, zvReal z)
    {
        return 0.8f * std::sin(0.15f * x) * std::cos(0.12f * z) + 0.2f * std::sin(0.5f * x + 0.3f * z);
    }

    struct Terrain : GridMesh
    {
        Terrain() : GridMesh(TERRAIN_SIDE, TERRAIN_SIDE, TERRAIN_CELL, terrainHeight) {}
    };

    /// A chamfered box of half extents 0.4 x 0.3 x 0.35: each corner cut into three points.
    inline std::vector<zvVector4f> hullPoints()
    {
        const float h[3] = {0.4f, 0.3f, 0.35f};
        const float cut = 0.1f;
        std::vector<zvVector4f> points;
        for (int c = 0; c < 8; ++c)
        {
            const float s[3] = {c & 1 ? 1.0f : -1.0f, c & 2 ? 1.0f : -1.0f, c & 4 ? 1.0f : -1.0f};
            for (int k = 0; k < 3; ++k)
            {
                float p[3] = {s[0] * h[0], s[1] * h[1], s[2] * h[2]};
                p[k] -= s[k] * cut;
                points.emplace_back(p[0], p[1], p[2], 0.0f);
            }
        }
        return points;
    }

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The peer's side of the scene's shapes: the mesh under its quantised tree and the hull.
    struct BulletShapes
    {
        BulletShapes()
        {
            for (const zvVector4f& p : hullPoints())
                hull.addPoint(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()), false);
            hull.recalcLocalAabb();
            hull.setMargin(0.05f);
        }
        Terrain mesh;
        btTriangleIndexVertexArray arrays{mesh.numTriangles(), mesh.m_indices.data(),  int(3 * sizeof(int)),
                                          mesh.numVertices(),  mesh.m_vertices.data(), int(3 * sizeof(float))};
        btBvhTriangleMeshShape meshShape{&arrays, true};
        btConvexHullShape hull;
    };
#endif
} // namespace zvBench::HullTerrain
