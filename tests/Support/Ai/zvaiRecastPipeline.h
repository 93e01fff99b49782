#pragma once

// Recast's whole pipeline, rasterisation to the detail mesh, over a kit triangle soup, as the generation
// benchmarks and the differential tests run it: 0.1 m cells, 0.05 m layers, walkable height 1.75 m, climb
// 0.5 m, slope 60 degrees, radius 0. Include it only where Recast is linked.

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <recastnavigation/Recast.h>

#include <cmath>
#include <vector>

namespace zvaiRecastPeer
{
    /// The soup in Recast's frame: y is up, so (x, y, z) becomes (x, z, y), and each winding turns to keep
    /// its side.
    struct Input
    {
        explicit Input(const zvGeometry& g)
        {
            for (const zvVector4f& p : g.m_vertices)
                xyz.insert(xyz.end(), {p.getComponent<0>(), p.getComponent<2>(), p.getComponent<1>()});
            for (const zvGeometry::Triangle& t : g.m_triangles)
                idx.insert(idx.end(), {t.m_a, t.m_c, t.m_b});
            numVerts = int(xyz.size() / 3);
            numTris = int(idx.size() / 3);
            rcCalcBounds(xyz.data(), numVerts, lo, hi);
        }
        std::vector<float> xyz;
        std::vector<int> idx;
        int numVerts = 0, numTris = 0;
        float lo[3], hi[3];
    };

    /// Recast's objects, freed together whatever stage stops.
    struct Run
    {
        Run() = default;
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run()
        {
            rcFreePolyMeshDetail(dmesh);
            rcFreePolyMesh(pmesh);
            rcFreeContourSet(cset);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(hf);
        }
        rcContext ctx{false};
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    };

    constexpr float cellSize = 0.1f, cellHeight = 0.05f;

    /// Runs every stage into run; false where one failed.
    inline bool build(const Input& in, Run& run)
    {
        const int height = int(std::ceil(1.75f / cellHeight)), climb = int(std::floor(0.5f / cellHeight));
        int w = 0, h = 0;
        rcCalcGridSize(in.lo, in.hi, cellSize, &w, &h);
        std::vector<unsigned char> walkable(size_t(in.numTris), 0);
        rcMarkWalkableTriangles(&run.ctx, 60.0f, in.xyz.data(), in.numVerts, in.idx.data(), in.numTris,
                                walkable.data());
        bool built = rcCreateHeightfield(&run.ctx, *run.hf, w, h, in.lo, in.hi, cellSize, cellHeight) &&
                     rcRasterizeTriangles(&run.ctx, in.xyz.data(), in.numVerts, in.idx.data(), walkable.data(),
                                          in.numTris, *run.hf, climb);
        if (built)
        {
            rcFilterLowHangingWalkableObstacles(&run.ctx, climb, *run.hf);
            rcFilterLedgeSpans(&run.ctx, height, climb, *run.hf);
            rcFilterWalkableLowHeightSpans(&run.ctx, height, *run.hf);
        }
        return built && rcBuildCompactHeightfield(&run.ctx, height, climb, *run.hf, *run.chf) &&
               rcBuildDistanceField(&run.ctx, *run.chf) && rcBuildRegions(&run.ctx, *run.chf, 0, 8, 20) &&
               rcBuildContours(&run.ctx, *run.chf, 0.01f, 0, *run.cset) &&
               rcBuildPolyMesh(&run.ctx, *run.cset, 6, *run.pmesh) &&
               rcBuildPolyMeshDetail(&run.ctx, *run.pmesh, *run.chf, 0.6f, 0.1f, *run.dmesh);
    }

    /// Walkable area: the compact heightfield's walkable cells, square metres.
    inline double walkableArea(const Run& run)
    {
        int cells = 0;
        for (int s = 0; s < run.chf->spanCount; ++s)
            cells += run.chf->areas[s] != RC_NULL_AREA;
        return double(cells) * double(cellSize) * double(cellSize);
    }
} // namespace zvaiRecastPeer
