// Whole nav-mesh generations from a triangle soup: a 100 m floor with 100 boxes of 1 x 1 x 1.5 m,
// and a rolling terrain of 10^4, 10^5 and 10^6 triangles, beside Recast's pipeline up to
// rcBuildPolyMesh (walkable marking, rasterising, the filters but the ledge filter, compact
// heightfield, distance field, regions, contours, polygons) at cell sizes 0.1 and 0.3 m.
// Both use the same character height, step and slope, no radius; the kit runs without
// simplification. Counters: faces (polygons for Recast), walkable area in square metres and, on
// the floor, the kit's error against the exact figure. Items: input triangles.

#include <Support/BenchNavMeshScenes.h>
#include <Support/BenchSupport.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_RECAST)
#include <recastnavigation/Recast.h>
#endif

namespace
{
    const float s_height = 1.75f, s_step = 0.5f, s_slopeDegrees = 60.0f;

    using zvBench::addQuad;
    using zvBench::terrain;
    using zvBench::walkableArea;

    /// A 100 m floor cut into a 10 x 10 grid of quads, with a 1 x 1 x 1.5 m box at each quad's centre.
    /// Returns the exact walkable area: the floor less the footprints plus the box tops.
    double floorWithBoxes(zvGeometry& g)
    {
        const float size = 100.0f, cell = 10.0f;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
            {
                const float x0 = i * cell - size / 2, y0 = j * cell - size / 2, x1 = x0 + cell, y1 = y0 + cell;
                addQuad(g, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
                const float cx = x0 + cell / 2, cy = y0 + cell / 2, h = 1.5f;
                const float a = cx - 0.5f, b = cy - 0.5f, c = cx + 0.5f, d = cy + 0.5f;
                addQuad(g, {{a, b, h}, {c, b, h}, {c, d, h}, {a, d, h}});
                addQuad(g, {{a, b, 0}, {c, b, 0}, {c, b, h}, {a, b, h}});
                addQuad(g, {{c, d, 0}, {a, d, 0}, {a, d, h}, {c, d, h}});
                addQuad(g, {{a, d, 0}, {a, b, 0}, {a, b, h}, {a, d, h}});
                addQuad(g, {{c, b, 0}, {c, d, 0}, {c, d, h}, {c, b, h}});
            }
        // Each box top gives back the walkable area its footprint takes.
        return double(size) * size;
    }

    /// Scene 0 is the floor with boxes; any other argument is a terrain of that many triangles.
    double buildScene(zvGeometry& g, int arg)
    {
        if (arg == 0)
            return floorWithBoxes(g);
        terrain(g, arg);
        return 0.0;
    }

    void BM_KitGenerateNavMesh(benchmark::State& state)
    {
        zvGeometry g;
        const double exact = buildScene(g, int(state.range(0)));
        zvaiNavMeshGenerationSettings s;
        s.m_characterHeight = s_height;
        s.m_maxWalkableSlope = s_slopeDegrees * 3.14159265f / 180.0f;
        s.m_edgeMatchingParams.m_maxStepHeight = s_step;
        s.m_enableSimplification = false;
        s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        // Recast's smallest region below is 0.5 m^2 too, so both keep the 1 m^2 box tops.
        s.m_regionPruningSettings.m_minRegionArea = 0.5f;
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiNavMeshGenerationResult r = GENERATION_SUCCESS;
        for (auto _ : state)
        {
            r = zvaiNavMeshGenerationUtils::generateNavMeshOnly(s, g, *mesh, ZV_NULL);
            benchmark::DoNotOptimize(r);
        }
        if (r != GENERATION_SUCCESS)
            state.SkipWithError("generation failed");
        state.SetItemsProcessed(state.iterations() * int64_t(g.m_triangles.getSize()));
        state.counters["faces"] = double(mesh->getNumFaces());
        const double area = walkableArea(*mesh);
        state.counters["area"] = area;
        if (exact > 0)
            state.counters["area_err"] = std::fabs(area - exact) / exact;
        state.counters["ms_per_1e4_tris"] =
            benchmark::Counter(1e-7 * double(g.m_triangles.getSize()),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        mesh->removeReference();
    }
    BENCHMARK(BM_KitGenerateNavMesh)->Arg(0)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_RECAST)
    /// Recast up to its polygon mesh at cell size cs (height cell 0.05), y up: the soup's (x, y, z)
    /// becomes (x, z, y) with the winding swapped so that upward faces stay upward.
    struct RecastRun
    {
        std::vector<float> verts;
        std::vector<int> tris;
        float bmin[3], bmax[3];
        int polys = 0;
        double area = 0;

        explicit RecastRun(const zvGeometry& g)
        {
            for (int i = 0; i < g.m_vertices.getSize(); ++i)
            {
                const zvVector4f& p = g.m_vertices[i];
                verts.insert(verts.end(), {p.getComponent<0>(), p.getComponent<2>(), p.getComponent<1>()});
            }
            for (int i = 0; i < g.m_triangles.getSize(); ++i)
            {
                const zvGeometry::Triangle& t = g.m_triangles[i];
                tris.insert(tris.end(), {t.m_a, t.m_c, t.m_b});
            }
            rcCalcBounds(verts.data(), int(verts.size() / 3), bmin, bmax);
        }

        bool build(float cs)
        {
            const float ch = 0.05f;
            const int walkableHeight = int(std::ceil(s_height / ch)), walkableClimb = int(std::floor(s_step / ch));
            const int nv = int(verts.size() / 3), nt = int(tris.size() / 3);
            int w = 0, h = 0;
            rcCalcGridSize(bmin, bmax, cs, &w, &h);
            rcContext ctx(false);
            rcHeightfield* solid = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcContourSet* cset = rcAllocContourSet();
            rcPolyMesh* pmesh = rcAllocPolyMesh();
            std::vector<unsigned char> areas(size_t(nt), 0);
            // Regions the size of the kit's pruning (0.5 m^2) and merged below 20 m^2.
            const int minRegion = std::max(1, int(0.5f / (cs * cs))), mergeRegion = int(20.0f / (cs * cs));
            bool ok = rcCreateHeightfield(&ctx, *solid, w, h, bmin, bmax, cs, ch);
            if (ok)
            {
                rcMarkWalkableTriangles(&ctx, s_slopeDegrees, verts.data(), nv, tris.data(), nt, areas.data());
                ok = rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, walkableClimb);
            }
            if (ok)
            {
                rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *solid);
                ok = rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *solid, *chf) &&
                     rcBuildDistanceField(&ctx, *chf) && rcBuildRegions(&ctx, *chf, 0, minRegion, mergeRegion) &&
                     rcBuildContours(&ctx, *chf, 1.3f, int(12.0f / cs), *cset) &&
                     rcBuildPolyMesh(&ctx, *cset, 6, *pmesh);
            }
            polys = ok ? pmesh->npolys : 0;
            area = ok ? polygonArea(*pmesh) : 0.0;
            rcFreePolyMesh(pmesh);
            rcFreeContourSet(cset);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(solid);
            return ok;
        }

        /// The polygons' area in the ground plane, in square metres.
        static double polygonArea(const rcPolyMesh& m)
        {
            double area = 0;
            for (int i = 0; i < m.npolys; ++i)
            {
                const unsigned short* p = &m.polys[i * m.nvp * 2];
                int n = 0;
                while (n < m.nvp && p[n] != RC_MESH_NULL_IDX)
                    ++n;
                for (int k = 1; k + 1 < n; ++k)
                {
                    const unsigned short* a = &m.verts[p[0] * 3];
                    const unsigned short* b = &m.verts[p[k] * 3];
                    const unsigned short* c = &m.verts[p[k + 1] * 3];
                    area += 0.5 * std::fabs(double(int(b[0]) - a[0]) * (int(c[2]) - a[2]) -
                                            double(int(c[0]) - a[0]) * (int(b[2]) - a[2]));
                }
            }
            return area * double(m.cs) * m.cs;
        }
    };

    void BM_RecastGenerateNavMesh(benchmark::State& state)
    {
        zvGeometry g;
        buildScene(g, int(state.range(0)));
        RecastRun run(g);
        const float cs = float(state.range(1)) / 10.0f;
        bool ok = true;
        for (auto _ : state)
        {
            ok = run.build(cs);
            benchmark::DoNotOptimize(ok);
        }
        if (!ok)
            state.SkipWithError("Recast failed");
        state.SetItemsProcessed(state.iterations() * int64_t(g.m_triangles.getSize()));
        state.counters["faces"] = double(run.polys);
        state.counters["area"] = run.area;
    }
    BENCHMARK(BM_RecastGenerateNavMesh)
        ->Args({0, 1})
        ->Args({0, 3})
        ->Args({10000, 1})
        ->Args({10000, 3})
        ->Args({100000, 1})
        ->Args({100000, 3})
        ->Args({1000000, 3})
        ->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
