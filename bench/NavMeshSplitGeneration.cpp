// Split generation in 4 x 4 chunks of a rolling 100 m terrain of 10^5 and 10^6 triangles and of a
// three-storey building with ramps, walls and pillars: the multithreaded driver on 1, 2, 4 and 8
// threads (the calling thread and 0, 1, 3 or 7 pool workers) and the calling-thread driver, beside
// Recast's tiled build of the same scene in tiles of the chunks' size (rcRasterizeTriangles to
// rcBuildPolyMeshDetail per tile, the tiles on a TBB arena of 1, 2, 4 or 8 threads, then
// dtNavMesh::addTile) at cell sizes 0.1 and 0.3 m. Both use the character height, step and slope of
// the whole-generation benchmark, no radius and no simplification. Counters: faces (polygons for
// Recast), walkable area in square metres in the ground plane, ms per 10^4 input triangles. Items:
// input triangles. Scene 0 is the building.

#include <Support/BenchNavMeshScenes.h>
#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(ZV_BENCH_HAVE_RECAST) && defined(ZV_BENCH_HAVE_TBB)
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace
{
    // Both benchmarks read these three figures: lengths in metres, the slope in degrees.
    // kitSettings() turns the slope into radians, while Recast takes it as it stands.
    const float s_height = 1.75f, s_step = 0.5f, s_slopeDegrees = 60.0f;
    const int s_chunksPerSide = 4;

    using zvBench::addQuad;

    /// A closed box without its bottom.
    void box(zvGeometry& g, float x0, float y0, float z0, float x1, float y1, float z1)
    {
        // The corners run anticlockwise as seen from outside, so the normals point out of the box.
        // For the top, +x followed by +y gives +z; for the y0 side, +x followed by +z gives -y.
        addQuad(g, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}});
        addQuad(g, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}});
        addQuad(g, {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}});
        addQuad(g, {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}});
        addQuad(g, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}});
    }

    /// Three storeys of 60 x 60 m, 4 m apart, in 1 m floor tiles with 0.3 m slabs; a 20 m ramp of
    /// 10 x 20 m climbs from each storey through a hole in the next (the two holes apart), walls
    /// with door gaps and a pillar every 10 m reach from floor to slab.
    void building(zvGeometry& g)
    {
        // The ramp gains 4 m over a run of 20 m, about 11 degrees, far below the 60 degree limit.
        // Between floor and slab 3.7 m stay open, more than the character height of 1.75 m.
        const float size = 60.0f, storey = 4.0f, slab = 0.3f;
        const float rampX[2] = {40.0f, 10.0f}, rampY0 = 20.0f, rampY1 = 40.0f, rampWidth = 10.0f;
        for (int level = 0; level < 3; ++level)
        {
            const float z = level * storey;
            for (int j = 0; j < int(size); ++j)
                for (int i = 0; i < int(size); ++i)
                {
                    // Tile corners are whole numbers held in floats, so the comparisons with the
                    // hole's bounds are exact. On level 1 the hole spans x 40 to 50 and y 20 to
                    // 40, which drops 200 of the 3600 tiles.
                    const float x0 = float(i), y0 = float(j), x1 = x0 + 1, y1 = y0 + 1;
                    // The hole over the ramp that arrives from the storey below.
                    const bool hole = level > 0 && x0 >= rampX[level - 1] && x1 <= rampX[level - 1] + rampWidth &&
                                      y0 >= rampY0 && y1 <= rampY1;
                    if (hole)
                        continue;
                    // The floor tile faces up. The slab's underside below it lists its corners in
                    // the opposite turn and so faces down; the ground storey gets none.
                    addQuad(g, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
                    if (level > 0)
                        addQuad(g, {{x0, y0, z - slab}, {x0, y1, z - slab}, {x1, y1, z - slab}, {x1, y0, z - slab}});
                }
            // The top storey is floor and slab only: no ramp leaves it, and its pillars and walls
            // would have no slab to reach.
            if (level == 2)
                break;
            // Pillars and walls end at the underside of the next slab, 3.7 m on the ground storey.
            // The walls below run over x 0 to 14, 16 to 29, 31 to 44 and 46 to 60, which leaves
            // the 2 m gaps centred on 15, 30 and 45.
            const float top = z + storey - slab;
            const float rx = rampX[level];
            // The ramp's upper edge lies at the height of the next floor and on the edge of its
            // hole at y 40, so the two surfaces meet there. rampX must therefore serve both the
            // ramp of this level and the hole of the next.
            addQuad(g, {{rx, rampY0, z},
                        {rx + rampWidth, rampY0, z},
                        {rx + rampWidth, rampY1, z + storey},
                        {rx, rampY1, z + storey}});
            for (int p = 1; p < 6; ++p)
                for (int q = 1; q < 6; ++q)
                {
                    const float px = p * 10.0f, py = q * 10.0f;
                    // Pillars centred on the ramp or within 0.5 m of it are left out. On the
                    // ground storey that is x 40 and 50 with y 20, 30 and 40, so 19 of the 25 grid
                    // points get a pillar.
                    const bool onRamp =
                        px >= rx - 0.5f && px <= rx + rampWidth + 0.5f && py >= rampY0 - 0.5f && py <= rampY1 + 0.5f;
                    if (!onRamp)
                        box(g, px - 0.25f, py - 0.25f, z, px + 0.25f, py + 0.25f, top);
                }
            // Two walls across the storey, each with three door gaps of 2 m.
            for (const float wy : {12.0f, 48.0f})
                for (int s = 0; s < 4; ++s)
                    box(g, s * 15.0f + (s > 0 ? 1.0f : 0.0f), wy, z, (s + 1) * 15.0f - (s < 3 ? 1.0f : 0.0f), wy + 0.3f,
                        top);
        }
    }

    /// Scene 0 is the building; any other argument is a terrain of that many triangles.
    void buildScene(zvGeometry& g, int arg)
    {
        if (arg == 0)
            building(g);
        else
            zvBench::terrain(g, arg);
    }

    // The caller receives the only reference and has to release it with removeReference().
    zvaiNavMeshGenerationSettings* kitSettings()
    {
        zvaiNavMeshGenerationSettings* s = new zvaiNavMeshGenerationSettings();
        s->m_characterHeight = s_height;
        // 60 degrees become about 1.047 radians.
        s->m_maxWalkableSlope = s_slopeDegrees * 3.14159265f / 180.0f;
        s->m_edgeMatchingParams.m_maxStepHeight = s_step;
        s->m_enableSimplification = false;
        s->m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        // Square metres. The Recast build takes the same 0.5 and divides it by the area of a cell.
        s->m_regionPruningSettings.m_minRegionArea = 0.5f;
        return s;
    }

    // 4 x 4 gives 16 chunks. The Recast tiles are sized from the same s_chunksPerSide, so a change
    // here moves both sides of the comparison.
    zvaiSplitGenerationUtils::Settings splitSettings()
    {
        zvaiSplitGenerationUtils::Settings split;
        split.m_splitMethod = zvaiSplitGenerationUtils::SPLIT_UNIFORM;
        split.m_numX = s_chunksPerSide;
        split.m_numY = s_chunksPerSide;
        split.m_simplificationOptions = zvaiSplitGenerationUtils::SIMPLIFY_INDIVIDUALLY;
        return split;
    }

    // Call this after the timing loop, when the iteration count is final. The faces and area
    // passed in are those of the last iteration, not sums.
    void setCounters(benchmark::State& state, int triangles, double faces, double area)
    {
        state.SetItemsProcessed(state.iterations() * int64_t(triangles));
        state.counters["faces"] = faces;
        state.counters["area"] = area;
        // The rate flag multiplies by the iterations and divides by the seconds, and the invert
        // flag turns the result over. With 10^5 triangles at 2 s per iteration: 1e-7 * 10^5 =
        // 0.01, 0.01 / 2 = 0.005, inverted 200, which is 2000 ms over ten lots of 10^4 triangles.
        state.counters["ms_per_1e4_tris"] = benchmark::Counter(
            1e-7 * double(triangles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    /// threads 0: the calling-thread driver; otherwise the multithreaded one on that many threads.
    void BM_KitSplitGeneration(benchmark::State& state)
    {
        // The chunk borders are joined by the edge matching the module installs at start-up.
        zvModuleRegistration::registerModule();
        // The scene, settings, queue and pool are made once before the loop, so their cost stays
        // out of the timing.
        zvGeometry* g = new zvGeometry();
        buildScene(*g, int(state.range(0)));
        const int threads = int(state.range(1));
        zvaiNavMeshGenerationSettings* settings = kitSettings();
        const zvaiSplitGenerationUtils::Settings split = splitSettings();
        zvTaskQueue* queue = new zvTaskQueue();
        zvCpuThreadPoolCinfo info;
        // The calling thread counts as one of the threads, so 8 asks for 7 workers and 1 for an
        // empty pool. The clamp only matters for 0, where no pool is made from this info.
        info.m_numThreads = std::max(0, threads - 1);
        zvCpuThreadPool* pool = threads > 0 ? new zvCpuThreadPool(info) : ZV_NULL;
        // The context holds the queue and the pool by pointer, so both are released only after the
        // loop. With threads 0 the pool is null and the context is not passed on.
        zvaiSplitGenerationUtils::TaskContext context;
        context.m_taskQueue = queue;
        context.m_threadPool = pool;
        int faces = 0;
        double area = 0;
        bool ok = true;
        for (auto _ : state)
        {
            // Each iteration generates into a new mesh, and creating that mesh is part of the
            // measured time.
            zvaiNavMesh* mesh = new zvaiNavMesh();
            const zvResult r =
                threads > 0
                    ? zvaiSplitGenerationUtils::generateSplitNavMeshMultithreaded(*settings, split, context, *g, *mesh,
                                                                                  ZV_NULL)
                    : zvaiSplitGenerationUtils::generateSplitNavMesh(*settings, split, *g, *mesh, ZV_NULL, ZV_NULL);
            // One failed iteration is enough to mark the whole run as failed after the loop.
            ok = ok && r.isSuccess();
            // Counting faces, summing the area and releasing the mesh are kept out of the measured
            // time.
            state.PauseTiming();
            faces = mesh->getNumFaces();
            area = zvBench::walkableArea(*mesh);
            mesh->removeReference();
            state.ResumeTiming();
        }
        if (!ok)
            state.SkipWithError("split generation failed");
        setCounters(state, g->m_triangles.getSize(), double(faces), area);
        if (pool != ZV_NULL)
            pool->removeReference();
        queue->removeReference();
        settings->removeReference();
        g->removeReference();
    }
    // Three scenes by five thread counts make 15 runs. Wall time is needed because the default CPU
    // time covers the main thread alone and would miss the work of the pool.
    BENCHMARK(BM_KitSplitGeneration)
        ->ArgsProduct({{0, 100000, 1000000}, {0, 1, 2, 4, 8}})
        ->ArgNames({"scene", "threads"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

#if defined(ZV_BENCH_HAVE_RECAST) && defined(ZV_BENCH_HAVE_TBB)
    /// Recast's tiled build, y up: the soup's (x, y, z) becomes (x, z, y) with the winding swapped so
    /// that upward faces stay upward. Each tile rasterises the triangles that reach its box grown by
    /// the border Recast needs for seamless tiles.
    struct RecastTiles
    {
        // Flat arrays as Recast takes them: three floats per vertex, three vertex indices per
        // triangle and one area byte per triangle. The constructor fills them and the const
        // methods only read them, so tiles can be built from them concurrently.
        std::vector<float> m_verts;
        std::vector<int> m_tris;
        std::vector<unsigned char> m_areas;
        // Extent of each triangle in the ground plane, indexed like m_areas; buildTile() uses it
        // to pick the triangles of a tile.
        std::vector<float> m_triMinX, m_triMaxX, m_triMinZ, m_triMaxZ;
        float m_bmin[3], m_bmax[3];
        // Cell size in the ground plane and cell height, both in metres.
        float m_cs, m_ch = 0.05f;
        // Cells along one side of a tile, without the border.
        int m_tileCells = 0;
        // Border in cells on each side of a tile: 0.9 m at cell size 0.3.
        static constexpr int BORDER = 3;

        // Converts the soup and works out what the tiles share. The benchmark constructs this
        // before its loop, so neither the conversion nor the slope marking is timed.
        RecastTiles(const zvGeometry& g, float cs) : m_cs(cs)
        {
            for (const zvVector4f& p : g.m_vertices)
                m_verts.insert(m_verts.end(), {p.getComponent<0>(), p.getComponent<2>(), p.getComponent<1>()});
            // Exchanging two axes mirrors the scene and would turn upward faces downward. The
            // triangle (0,0,0), (1,0,0), (0,1,0) faces +z; after the exchange a, b, c would face
            // -y, and a, c, b faces +y, which the slope test needs.
            for (const zvGeometry::Triangle& t : g.m_triangles)
                m_tris.insert(m_tris.end(), {t.m_a, t.m_c, t.m_b});
            const int nt = int(m_tris.size() / 3);
            rcCalcBounds(m_verts.data(), int(m_verts.size() / 3), m_bmin, m_bmax);
            // rcMarkWalkableTriangles writes only the triangles it finds walkable, so the others
            // must already hold 0, Recast's null area.
            m_areas.assign(size_t(nt), 0);
            rcContext ctx(false);
            rcMarkWalkableTriangles(&ctx, s_slopeDegrees, m_verts.data(), int(m_verts.size() / 3), m_tris.data(), nt,
                                    m_areas.data());
            for (int t = 0; t < nt; ++t)
            {
                const float* a = &m_verts[size_t(m_tris[size_t(3 * t)]) * 3];
                const float* b = &m_verts[size_t(m_tris[size_t(3 * t + 1)]) * 3];
                const float* c = &m_verts[size_t(m_tris[size_t(3 * t + 2)]) * 3];
                m_triMinX.push_back(std::min({a[0], b[0], c[0]}));
                m_triMaxX.push_back(std::max({a[0], b[0], c[0]}));
                m_triMinZ.push_back(std::min({a[2], b[2], c[2]}));
                m_triMaxZ.push_back(std::max({a[2], b[2], c[2]}));
            }
            int w = 0, h = 0;
            rcCalcGridSize(m_bmin, m_bmax, m_cs, &w, &h);
            // Rounds up, so that four tiles cover the longer side, and uses one size for both
            // directions, so that tiles are square. The building at cell size 0.3 has 200 cells a
            // side, hence 50 per tile, or 15 m.
            m_tileCells = (std::max(w, h) + s_chunksPerSide - 1) / s_chunksPerSide;
        }

        /// Tile (tx, ty) as Detour tile data, or null.
        unsigned char* buildTile(int tx, int ty, int& sizeOut) const
        {
            sizeOut = 0;
            const float tileSize = float(m_tileCells) * m_cs;
            rcConfig cfg = {};
            cfg.cs = m_cs;
            cfg.ch = m_ch;
            cfg.walkableSlopeAngle = s_slopeDegrees;
            // Recast wants these in cells. The height is rounded up and the climb down, so
            // rounding never lets through a lower ceiling or a higher step: 1.75 / 0.05 gives 35
            // cells and 0.5 / 0.05 gives 10.
            cfg.walkableHeight = int(std::ceil(s_height / m_ch));
            cfg.walkableClimb = int(std::floor(s_step / m_ch));
            cfg.walkableRadius = 0;
            cfg.maxEdgeLen = int(12.0f / m_cs);
            cfg.maxSimplificationError = 1.3f;
            // Areas are counted in cells: at cell size 0.3, 0.5 square metres become 5 cells and
            // the 20 of the merge limit 222. The lower bound of 1 holds for cells larger than the
            // area.
            cfg.minRegionArea = std::max(1, int(0.5f / (m_cs * m_cs)));
            cfg.mergeRegionArea = int(20.0f / (m_cs * m_cs));
            cfg.maxVertsPerPoly = 6;
            cfg.tileSize = m_tileCells;
            cfg.borderSize = BORDER;
            // The grid includes the border on both sides, 50 + 6 = 56 cells in the example above.
            // It has to agree with the bounds set below.
            cfg.width = m_tileCells + 2 * BORDER;
            cfg.height = m_tileCells + 2 * BORDER;
            cfg.detailSampleDist = 6.0f * m_cs;
            cfg.detailSampleMaxError = m_ch;
            // The copies supply the vertical range of the whole scene; only x and z are then
            // narrowed to the tile.
            rcVcopy(cfg.bmin, m_bmin);
            rcVcopy(cfg.bmax, m_bmax);
            // With 50 cells of 0.3 m, tile 1 covers 15 to 30 m from the scene's corner and its
            // grown box 14.1 to 30.9 m, which is 16.8 m or the 56 cells of the grid.
            cfg.bmin[0] = m_bmin[0] + float(tx) * tileSize - float(BORDER) * m_cs;
            cfg.bmin[2] = m_bmin[2] + float(ty) * tileSize - float(BORDER) * m_cs;
            cfg.bmax[0] = m_bmin[0] + float(tx + 1) * tileSize + float(BORDER) * m_cs;
            cfg.bmax[2] = m_bmin[2] + float(ty + 1) * tileSize + float(BORDER) * m_cs;

            std::vector<int> tris;
            std::vector<unsigned char> areas;
            // Every tile scans the full triangle list. The test compares extents and keeps
            // triangles that merely touch the box, so some may be listed that cover no cell.
            for (size_t t = 0; t < m_triMinX.size(); ++t)
            {
                if (m_triMaxX[t] < cfg.bmin[0] || m_triMinX[t] > cfg.bmax[0] || m_triMaxZ[t] < cfg.bmin[2] ||
                    m_triMinZ[t] > cfg.bmax[2])
                    continue;
                // The indices still refer to the full vertex array, which is why the rasteriser
                // gets the total vertex count together with this tile's triangle count.
                tris.insert(tris.end(), {m_tris[3 * t], m_tris[3 * t + 1], m_tris[3 * t + 2]});
                areas.push_back(m_areas[t]);
            }
            // A context of its own per call, so tiles built at the same time share none.
            rcContext ctx(false);
            rcHeightfield* solid = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcContourSet* cset = rcAllocContourSet();
            rcPolyMesh* pmesh = rcAllocPolyMesh();
            rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
            const int nv = int(m_verts.size() / 3), nt = int(areas.size());
            bool ok = rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
                      rcRasterizeTriangles(&ctx, m_verts.data(), nv, tris.data(), areas.data(), nt, *solid,
                                           cfg.walkableClimb);
            unsigned char* data = nullptr;
            if (ok)
            {
                // The order matters: the first filter can make a low obstacle walkable again, and
                // the second then clears spans without enough headroom. The other way round, a
                // span cleared for headroom could be made walkable again.
                rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
                // Each stage reads the result of the one before, and the chain stops at the first
                // failure. The distance field must exist before the regions are grown from it.
                ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
                     rcBuildDistanceField(&ctx, *chf) &&
                     rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea) &&
                     rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
                     rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) &&
                     rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
            }
            if (ok && pmesh->npolys > 0)
            {
                // rcBuildPolyMesh leaves the flags at zero, and Detour's default query filter
                // rejects polygons without any flag.
                for (int i = 0; i < pmesh->npolys; ++i)
                    pmesh->flags[i] = 1;
                // Zeroed first, so the fields not set below, among them the off-mesh connections,
                // stay empty.
                dtNavMeshCreateParams params = {};
                params.verts = pmesh->verts;
                params.vertCount = pmesh->nverts;
                params.polys = pmesh->polys;
                params.polyAreas = pmesh->areas;
                params.polyFlags = pmesh->flags;
                params.polyCount = pmesh->npolys;
                params.nvp = pmesh->nvp;
                params.detailMeshes = dmesh->meshes;
                params.detailVerts = dmesh->verts;
                params.detailVertsCount = dmesh->nverts;
                params.detailTris = dmesh->tris;
                params.detailTriCount = dmesh->ntris;
                // Here the character's sizes are in metres, unlike the cell counts in cfg.
                params.walkableHeight = s_height;
                params.walkableRadius = 0.0f;
                params.walkableClimb = s_step;
                // The tile's grid position, by which addTile() finds the neighbours to link it
                // with.
                params.tileX = tx;
                params.tileY = ty;
                // The polygon mesh's bounds already exclude the border, so these are the tile's
                // own bounds and not those in cfg.
                rcVcopy(params.bmin, pmesh->bmin);
                rcVcopy(params.bmax, pmesh->bmax);
                params.cs = cfg.cs;
                params.ch = cfg.ch;
                params.buildBvTree = true;
                if (!dtCreateNavMeshData(&params, &data, &sizeOut))
                    data = nullptr;
            }
            // Reached on success and on failure alike. The tile data is a separate block with its
            // own copy of the polygons, so the intermediate results can go; the caller takes over
            // that block.
            rcFreePolyMeshDetail(dmesh);
            rcFreePolyMesh(pmesh);
            rcFreeContourSet(cset);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(solid);
            return data;
        }

        /// Every tile on the arena, then each added to a new nav mesh; false when a tile fails.
        bool build(tbb::task_arena& arena, dtNavMesh*& meshOut) const
        {
            const int n = s_chunksPerSide * s_chunksPerSide;
            // Sized before the tasks start, so each task writes only its own two slots and needs
            // no lock.
            std::vector<unsigned char*> data(size_t(n), nullptr);
            std::vector<int> sizes(size_t(n), 0);
            // Running inside the arena limits the loop to the arena's threads. Index 6 becomes
            // tile (2, 1).
            arena.execute(
                [&]
                {
                    tbb::parallel_for(0, n,
                                      [&](int t) {
                                          data[size_t(t)] =
                                              buildTile(t % s_chunksPerSide, t / s_chunksPerSide, sizes[size_t(t)]);
                                      });
                });
            // The origin and tile size must match those buildTile() used, or the tile positions
            // would not fit the geometry.
            dtNavMeshParams params = {};
            rcVcopy(params.orig, m_bmin);
            params.tileWidth = float(m_tileCells) * m_cs;
            params.tileHeight = float(m_tileCells) * m_cs;
            params.maxTiles = n;
            // Detour packs tile, polygon and salt into a 32-bit reference by default and wants at
            // least 10 salt bits. 16 tiles take 4 bits and 2^18 polygons 18, which leaves exactly
            // 10; with 25 tiles init() would fail.
            params.maxPolys = 1 << 18;
            meshOut = dtAllocNavMesh();
            bool ok = dtStatusSucceed(meshOut->init(&params));
            // Adding is done on the calling thread, since addTile() changes the shared mesh and
            // links the tile to neighbours already there.
            for (int t = 0; t < n; ++t)
            {
                if (data[size_t(t)] == nullptr)
                    continue;
                // DT_TILE_FREE_DATA hands the block to the mesh only when adding succeeds.
                // Otherwise it still belongs to this function and is freed here, as are the
                // remaining blocks after a first failure.
                if (!ok ||
                    dtStatusFailed(meshOut->addTile(data[size_t(t)], sizes[size_t(t)], DT_TILE_FREE_DATA, 0, nullptr)))
                {
                    dtFree(data[size_t(t)]);
                    ok = false;
                }
            }
            return ok;
        }

        /// Polygons and their area in the ground plane over every tile.
        static void measure(const dtNavMesh& mesh, int& polysOut, double& areaOut)
        {
            polysOut = 0;
            areaOut = 0;
            for (int i = 0; i < mesh.getMaxTiles(); ++i)
            {
                const dtMeshTile* tile = mesh.getTile(i);
                // Tile slots that are not in use have no header.
                if (tile == nullptr || tile->header == nullptr)
                    continue;
                polysOut += tile->header->polyCount;
                for (int p = 0; p < tile->header->polyCount; ++p)
                {
                    const dtPoly& poly = tile->polys[p];
                    const float* a = &tile->verts[poly.verts[0] * 3];
                    // Splits the convex polygon into a fan around its first vertex: four vertices
                    // give two triangles. Only components 0 and 2 enter the product, so slopes
                    // count by their ground projection, as heights lie in component 1.
                    for (int k = 1; k + 1 < poly.vertCount; ++k)
                    {
                        const float* b = &tile->verts[poly.verts[k] * 3];
                        const float* c = &tile->verts[poly.verts[k + 1] * 3];
                        areaOut +=
                            0.5 * std::fabs(double(b[0] - a[0]) * (c[2] - a[2]) - double(c[0] - a[0]) * (b[2] - a[2]));
                    }
                }
            }
        }
    };

    void BM_RecastTiledGeneration(benchmark::State& state)
    {
        zvGeometry* g = new zvGeometry();
        buildScene(*g, int(state.range(0)));
        // Benchmark arguments are integers, so the cell size is passed in tenths of a metre: 3
        // means 0.3.
        const RecastTiles tiles(*g, float(state.range(2)) / 10.0f);
        // The arena's size includes the calling thread, as the kit's thread count does.
        tbb::task_arena arena(int(state.range(1)));
        int polys = 0;
        double area = 0;
        bool ok = true;
        for (auto _ : state)
        {
            dtNavMesh* mesh = nullptr;
            // build() stands on the left so that it runs even after a failed iteration. With the
            // operands exchanged it would be skipped, and measure() would dereference a null mesh.
            ok = tiles.build(arena, mesh) && ok;
            state.PauseTiming();
            RecastTiles::measure(*mesh, polys, area);
            // Also frees the tile blocks the mesh took over.
            dtFreeNavMesh(mesh);
            state.ResumeTiming();
        }
        if (!ok)
            state.SkipWithError("Recast failed");
        setCounters(state, g->m_triangles.getSize(), double(polys), area);
        g->removeReference();
    }
    BENCHMARK(BM_RecastTiledGeneration)
        ->ArgsProduct({{0, 100000, 1000000}, {1, 2, 4, 8}, {1, 3}})
        ->ArgNames({"scene", "threads", "cs"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
} // namespace

ZV_BENCHMARK_MAIN();
