// Nav-mesh simplification, steps 12 to 15 (clean-up, boundary edge filter,
// partitioning, border tracing) on floors of 10^4, 10^5 and 10^6 triangles of
// 0.25 m cells with one-cell holes (2 %) and terraces 0.2 m apart joined by
// sloped rows, every seam unwelded by up to 10^-4 m; beside Recast's
// rcBuildRegions on the same floor rasterised at cell size 0.1. Items:
// triangles. Counters: ms per stage, and ms per 10^4 triangles.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>

#if defined(ZV_BENCH_HAVE_RECAST)
#include <Recast.h>
#endif

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    const float s_cell = 0.25f;

    /// The floor as a triangle soup over shared corners: n x n cells, two triangles each.
    struct Floor
    {
        explicit Floor(int triangles)
        {
            const int n = int(std::lround(std::sqrt(triangles / 2.0)));
            std::mt19937 random(204);
            // Terraces 16 cells wide; the cell after each rises to the next.
            auto z = [](int x) -> float { return 0.2f * float(x / 16); };
            for (int y = 0; y <= n; ++y)
                for (int x = 0; x <= n; ++x)
                    m_points.push_back({s_cell * float(x), s_cell * float(y), z(x)});
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                {
                    if (x > 0 && y > 0 && x < n - 1 && y < n - 1 && random() % 50 == 0)
                        continue;
                    const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
                    m_triangles.push_back({a, b, c});
                    m_triangles.push_back({a, c, d});
                }
        }
        std::vector<std::array<float, 3>> m_points;
        std::vector<std::array<int, 3>> m_triangles;
    };

    /// The floor as a nav mesh of triangles, every face with its own corners (jittered), linked
    /// across shared sides.
    void buildMesh(const Floor& floor, zvaiNavMesh& mesh)
    {
        std::vector<zvVector4f> vertices;
        std::vector<std::vector<int>> faces;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> jitter(-1e-4f, 1e-4f);
        for (const auto& p : floor.m_points)
            vertices.push_back(zvVector4f(p[0], p[1], p[2], 0.0f));
        for (const auto& t : floor.m_triangles)
            faces.push_back({t[0], t[1], t[2]});
        zvaiTest::buildIndexedMesh(mesh, vertices, faces);
        zvArray<zvVector4f> own;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                zvVector4f v = mesh.getVertex(mesh.getEdge(e).m_a);
                v.add(zvVector4f(jitter(random), jitter(random), 0.0f, 0.0f));
                mesh.getEdge(e).m_a = own.getSize();
                own.pushBack(v);
            }
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                mesh.getEdge(e).m_b = mesh.getEdge(e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex).m_a;
        }
        mesh.m_vertices.swap(own);
    }

    double msSince(std::chrono::steady_clock::time_point t0)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }

    void BM_KitSimplifySteps12To15(benchmark::State& state)
    {
        zvBench::init();
        const Floor floor(int(state.range(0)));
        zvaiNavMesh input;
        buildMesh(floor, input);
        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0, 0, 1, 0);
        zvaiNavMeshSimplificationSettings& s = settings.m_simplificationSettings;
        s.m_maxSharedVertexHorizontalError = 0.01f;
        s.m_maxSharedVertexVerticalError = 0.01f;
        s.m_maxBoundaryVertexHorizontalError = 0.01f;
        s.m_maxBoundaryVertexVerticalError = 0.01f;
        s.m_boundaryEdgeFilterThreshold = 0.1f;
        zvGeometry* cutting = new zvGeometry;
        for (const zvVector4f& v : {zvVector4f(-50, -50, 5), zvVector4f(-49, -50, 5), zvVector4f(-50, -49, 5)})
            cutting->m_vertices.pushBack(v);
        zvGeometry::Triangle t;
        t.set(0, 1, 2, 0);
        cutting->m_triangles.pushBack(t);
        zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
        raycaster->buildFromGeometry(cutting, zvArray<const zvaiCarver*>(), zvBitField(1, 1));
        double clean = 0, filter = 0, partition = 0, trace = 0;
        int partitions = 0, segments = 0;
        for (auto _ : state)
        {
            zvaiNavMesh mesh, reference;
            mesh.copy(input);
            reference.copy(input);
            zvArray<int> sizes, removable, perPartition, partitionFaces;
            zvArray<zvaiNavMeshSimplificationUtils::Segment> traced;
            zvaiPartitionTimers timers;
            auto t0 = std::chrono::steady_clock::now();
            zvaiNavMeshSimplificationUtils::mergeSharedVerticesSelectively(settings, mesh);
            zvaiNavMeshSimplificationUtils::matchDegenerateTwins(mesh);
            zvaiNavMeshSimplificationUtils::removeDegenerateEdges(mesh);
            const double c = msSince(t0);
            t0 = std::chrono::steady_clock::now();
            zvaiNavMeshSimplificationUtils::filterBoundaryEdges(settings, mesh, raycaster, &sizes, &removable, ZV_NULL);
            const double f = msSince(t0);
            t0 = std::chrono::steady_clock::now();
            zvaiNavMeshSimplificationUtils::partitionNavMesh(mesh, reference, settings, timers, perPartition,
                                                             partitionFaces, sizes, removable);
            const double p = msSince(t0);
            t0 = std::chrono::steady_clock::now();
            zvaiNavMeshSimplificationUtils::traceSegments(mesh, perPartition, partitionFaces, traced, removable);
            const double r = msSince(t0);
            state.SetIterationTime((c + f + p + r) / 1000.0);
            clean += c;
            filter += f;
            partition += p;
            trace += r;
            partitions = perPartition.getSize();
            segments = traced.getSize();
        }
        const double n = double(state.iterations());
        const double triangles = double(floor.m_triangles.size());
        state.SetItemsProcessed(state.iterations() * int64_t(triangles));
        state.counters["clean_ms"] = clean / n;
        state.counters["filter_ms"] = filter / n;
        state.counters["partition_ms"] = partition / n;
        state.counters["trace_ms"] = trace / n;
        state.counters["ms_per_1e4_tri"] = (clean + filter + partition + trace) / n / (triangles / 1e4);
        state.counters["partitions"] = partitions;
        state.counters["segments"] = segments;
        raycaster->removeReference();
        cutting->removeReference();
    }
    BENCHMARK(BM_KitSimplifySteps12To15)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_RECAST)
    /// The same floor rasterised at 0.1 (Recast is y-up), regions by watershed.
    void BM_RecastBuildRegions(benchmark::State& state)
    {
        const Floor floor(int(state.range(0)));
        std::vector<float> verts;
        for (const auto& p : floor.m_points)
        {
            verts.push_back(p[0]);
            verts.push_back(p[2]);
            verts.push_back(p[1]);
        }
        std::vector<int> tris;
        for (const auto& t : floor.m_triangles)
            tris.insert(tris.end(), {t[0], t[2], t[1]});
        std::vector<unsigned char> areas(floor.m_triangles.size(), RC_WALKABLE_AREA);
        const int nv = int(floor.m_points.size()), nt = int(floor.m_triangles.size());
        float bmin[3], bmax[3];
        rcCalcBounds(verts.data(), nv, bmin, bmax);
        const float cs = 0.1f, ch = 0.05f;
        int w = 0, h = 0;
        rcCalcGridSize(bmin, bmax, cs, &w, &h);
        rcContext ctx(false);
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        const bool ok = rcCreateHeightfield(&ctx, *hf, w, h, bmin, bmax, cs, ch) &&
                        rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, 1) &&
                        rcBuildCompactHeightfield(&ctx, 40, 6, *hf, *chf) && rcBuildDistanceField(&ctx, *chf);
        if (!ok)
        {
            state.SkipWithError("Recast could not build the compact heightfield");
        }
        for (auto _ : state)
        {
            rcBuildRegions(&ctx, *chf, 0, 8, 20);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(nt));
        state.counters["cells"] = double(w) * double(h);
        state.counters["regions"] = chf->maxRegions;
        rcFreeCompactHeightfield(chf);
        rcFreeHeightField(hf);
    }
    BENCHMARK(BM_RecastBuildRegions)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
