// Nav-mesh simplification, step 16 (the segment pass: twins, hole boxes, convex and concave
// vertex removal) on the borders that steps 12 to 15 trace from floors of 10^4, 10^5 and 10^6
// triangles of 0.25 m cells with one-cell holes (2 %) and terraces 0.2 m apart, every seam
// unwelded by up to 10^-4 m; beside Recast's rcBuildContours on the same floor rasterised at cell
// size 0.1 with its watershed regions, maxError equal to the kit's maxBorderDistanceError. Items:
// border vertices (each border counted once per side, as Recast counts each region's raw contour).
// The kit runs with and without notch filling (second argument 1, 0).
// Counters: ms per 10^4 border vertices, border vertices, vertices kept and the largest distance
// (m, seen from above) of a border vertex from the simplified border, over all borders and over
// the mesh boundary (Recast: walls) alone.

#include <Support/BenchSupport.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Support/Ai/zvaiTestMeshes.h>

#if defined(ZV_BENCH_HAVE_RECAST)
#include <Recast.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;

    const float s_cell = 0.25f;
    /// The kit's maxBorderDistanceError and Recast's maxError: 1.3 of Recast's cells.
    const float s_maxError = 0.13f;

    /// n x n cells of two triangles each over shared corners, terraced along x, with seeded holes.
    struct Floor
    {
        explicit Floor(int triangles)
        {
            const int n = int(std::lround(std::sqrt(triangles / 2.0)));
            std::mt19937 random(204);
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

    double msSince(std::chrono::steady_clock::time_point t0)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }

    /// Distance seen from above from (px, py) to the piece (ax, ay)-(bx, by).
    double pieceDistance(double px, double py, double ax, double ay, double bx, double by)
    {
        const double ux = bx - ax, uy = by - ay, len = ux * ux + uy * uy;
        const double t = len > 0 ? std::clamp(((px - ax) * ux + (py - ay) * uy) / len, 0.0, 1.0) : 0.0;
        return std::hypot(px - ax - t * ux, py - ay - t * uy);
    }

    /// The traced borders of the floor, ready for step 16.
    struct Traced
    {
        explicit Traced(const Floor& floor)
        {
            m_settings.m_up = zvVector4f(0, 0, 1, 0);
            Utils::Settings& s = m_settings.m_simplificationSettings;
            s.m_maxSharedVertexHorizontalError = 0.01f;
            s.m_maxSharedVertexVerticalError = 0.01f;
            s.m_maxBoundaryVertexHorizontalError = 0.01f;
            s.m_maxBoundaryVertexVerticalError = 0.01f;
            s.m_boundaryEdgeFilterThreshold = 0.0f;
            s.m_maxBorderDistanceError = s_maxError;
            s.m_maxBorderSimplifyArea = 1.0f;
            s.m_maxConcaveBorderSimplifyArea = 0.5f;
            s.m_maxBorderHeightError = 0.1f;
            s.m_holeReplacementArea = 1.0f;
            s.m_aabbReplacementAreaFraction = 1.0f;
            s.m_maxLoopShrinkFraction = 0.5f;
            s.m_minCorridorWidth = 0.2f;
            s.m_maxCorridorWidth = 0.5f;

            std::vector<zvVector4f> corners;
            std::vector<std::vector<int>> faces;
            for (const auto& p : floor.m_points)
                corners.push_back(zvVector4f(p[0], p[1], p[2], 0.0f));
            for (const auto& t : floor.m_triangles)
                faces.push_back({t[0], t[1], t[2]});
            zvaiTest::buildIndexedMesh(m_mesh, corners, faces);
            // Every face gets its own corners, jittered: the clean-up welds them again.
            std::mt19937 random(7);
            std::uniform_real_distribution<float> jitter(-1e-4f, 1e-4f);
            zvArray<zvVector4f> own;
            for (int f = 0; f < m_mesh.getNumFaces(); ++f)
            {
                const zvaiNavMesh::Face& face = m_mesh.getFace(f);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const float dx = jitter(random);
                    const float dy = jitter(random);
                    zvVector4f v = m_mesh.getVertex(m_mesh.getEdge(e).m_a);
                    v.add(zvVector4f(dx, dy, 0.0f, 0.0f));
                    m_mesh.getEdge(e).m_a = own.getSize();
                    own.pushBack(v);
                }
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                    m_mesh.getEdge(e).m_b =
                        m_mesh.getEdge(e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex).m_a;
            }
            m_mesh.m_vertices.swap(own);

            zvaiNavMesh reference;
            zvArray<int> sizes, removable, perPartition, partitionFaces, inputToOutput;
            zvaiPartitionTimers timers;
            m_ok = reference.copy(m_mesh).isSuccess() &&
                   Utils::mergeSharedVerticesSelectively(m_settings, m_mesh).isSuccess();
            Utils::matchDegenerateTwins(m_mesh);
            m_ok = m_ok && Utils::removeDegenerateEdges(m_mesh).isSuccess() &&
                   Utils::filterBoundaryEdges(m_settings, m_mesh, ZV_NULL, &sizes, &removable, ZV_NULL).isSuccess() &&
                   Utils::partitionNavMesh(m_mesh, reference, m_settings, timers, perPartition, partitionFaces, sizes,
                                           removable)
                       .isSuccess() &&
                   Utils::traceSegments(m_mesh, perPartition, partitionFaces, m_segments, removable).isSuccess() &&
                   Utils::assignSegmentVertices(m_mesh, m_segments, m_vertices, inputToOutput).isSuccess();
            zvBitField unremovable(m_mesh.getNumVertices(), 0);
            m_ok =
                m_ok &&
                Utils::findUnremovableVertices(m_mesh, perPartition, partitionFaces, m_segments, unremovable)
                    .isSuccess() &&
                Utils::assignSegmentMaterialsAndSettings(m_settings, m_mesh, perPartition, partitionFaces, m_segments)
                    .isSuccess();
            m_locked.setSizeAndFill(m_vertices.getSize(), 0);
            for (int v = 0; m_ok && v < m_mesh.getNumVertices(); ++v)
                if (unremovable.get(v) && inputToOutput[v] >= 0)
                    m_locked.set(inputToOutput[v]);
        }

        zvaiNavMeshGenerationSettings m_settings;
        zvaiNavMesh m_mesh;
        zvArray<Utils::Segment> m_segments;
        zvArray<zvVector4f> m_vertices;
        zvBitField m_locked;
        bool m_ok = false;
    };

    /// Vertices of the borders, each border once per side: a segment's entries but its last.
    double borderVertices(const zvArrayBase<Utils::Segment>& segments)
    {
        double n = 0;
        for (const Utils::Segment& seg : segments)
            n += std::max(seg.m_indices.getSize() - 1, 0);
        return n;
    }

    void BM_KitSimplifySegments(benchmark::State& state)
    {
        zvBench::init();
        const Floor floor(int(state.range(0)));
        Traced traced(floor);
        // Second argument 0: no notch filling, which moves a border by up to the notch's depth.
        if (state.range(1) == 0)
            traced.m_settings.m_simplificationSettings.m_maxConcaveBorderSimplifyArea = 0.0f;
        if (!traced.m_ok)
        {
            state.SkipWithError("steps 12 to 15 failed");
            return;
        }
        zvArray<zvVector4f> vertices;
        zvArray<Utils::Segment> segments;
        double ms = 0;
        for (auto _ : state)
        {
            vertices = traced.m_vertices;
            segments = traced.m_segments;
            zvArray<int> twins;
            zvaiSimplifySegmentsTimers timers;
            const auto t0 = std::chrono::steady_clock::now();
            const zvResult result = Utils::simplifySegments(traced.m_settings, vertices, segments, twins, traced.m_mesh,
                                                            traced.m_locked, timers, ZV_NULL, ZV_NULL);
            const double t = msSince(t0);
            state.SetIterationTime(t / 1000.0);
            ms += t;
            if (result.isFailure())
            {
                state.SkipWithError("the segment pass failed");
                return;
            }
        }
        // How far each traced vertex lies from its segment's simplified border.
        double worst = 0.0, worstWall = 0.0;
        int boxes = 0;
        for (int s = 0; s < segments.getSize(); ++s)
        {
            const zvArray<int>& before = traced.m_segments[s].m_indices;
            const zvArray<int>& after = segments[s].m_indices;
            // A hole replaced by a box has only new corners and is measured by its area, not here.
            if (segments[s].isClosed() && after.getSize() == 5 && after[0] >= traced.m_vertices.getSize())
            {
                boxes++;
                continue;
            }
            for (int v : before)
            {
                const zvVector4f& p = traced.m_vertices[v];
                double best = 1e30;
                for (int i = 0; i + 1 < after.getSize(); ++i)
                {
                    const zvVector4f& a = vertices[after[i]];
                    const zvVector4f& b = vertices[after[i + 1]];
                    best = std::min(best, pieceDistance(p.getComponent<0>(), p.getComponent<1>(), a.getComponent<0>(),
                                                        a.getComponent<1>(), b.getComponent<0>(), b.getComponent<1>()));
                }
                if (after.getSize() > 1)
                {
                    worst = std::max(worst, best);
                    if (segments[s].m_oppositePartition == -1)
                        worstWall = std::max(worstWall, best);
                }
            }
        }
        const double n = borderVertices(traced.m_segments);
        state.SetItemsProcessed(state.iterations() * int64_t(n));
        state.counters["ms_per_1e4_border_vertices"] = ms / double(state.iterations()) / (n / 1e4);
        state.counters["border_vertices"] = n;
        state.counters["vertices_kept"] = borderVertices(segments);
        state.counters["kept_fraction"] = borderVertices(segments) / n;
        state.counters["max_distance_m"] = worst;
        state.counters["max_boundary_distance_m"] = worstWall;
        state.counters["segments"] = segments.getSize();
        state.counters["boxes"] = boxes;
    }
    BENCHMARK(BM_KitSimplifySegments)
        ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_RECAST)
    /// The same floor rasterised at 0.1 (Recast is y-up), watershed regions, then contours.
    void BM_RecastBuildContours(benchmark::State& state)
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
                        rcBuildCompactHeightfield(&ctx, 40, 6, *hf, *chf) && rcBuildDistanceField(&ctx, *chf) &&
                        rcBuildRegions(&ctx, *chf, 0, 8, 20);
        if (!ok)
        {
            state.SkipWithError("Recast could not build the regions");
        }
        rcContourSet* cset = ZV_NULL;
        double ms = 0;
        for (auto _ : state)
        {
            rcFreeContourSet(cset);
            cset = rcAllocContourSet();
            const auto t0 = std::chrono::steady_clock::now();
            // No long-edge splitting: only the simplification to maxError.
            const bool built = rcBuildContours(&ctx, *chf, s_maxError, 0, *cset, 0);
            const double t = msSince(t0);
            state.SetIterationTime(t / 1000.0);
            ms += t;
            if (!built)
            {
                state.SkipWithError("rcBuildContours failed");
                break;
            }
        }
        // How far each raw contour vertex lies from its simplified contour, in metres.
        // Recast refines only walls to maxError; a border between two regions keeps just the
        // vertices where the neighbour changes, so the walls' figure is given apart.
        double raw = 0, kept = 0, worst = 0, worstWall = 0;
        for (int c = 0; cset && c < cset->nconts; ++c)
        {
            const rcContour& k = cset->conts[c];
            raw += k.nrverts;
            kept += k.nverts;
            for (int i = 0; i < k.nrverts && k.nverts > 1; ++i)
            {
                double best = 1e30;
                for (int j = 0; j < k.nverts; ++j)
                {
                    const int* a = &k.verts[4 * j];
                    const int* b = &k.verts[4 * ((j + 1) % k.nverts)];
                    best = std::min(best, pieceDistance(k.rverts[4 * i], k.rverts[4 * i + 2], a[0], a[2], b[0], b[2]));
                }
                worst = std::max(worst, best * cs);
                if ((k.rverts[4 * i + 3] & RC_CONTOUR_REG_MASK) == 0)
                    worstWall = std::max(worstWall, best * cs);
            }
        }
        const int contours = cset ? cset->nconts : 0;
        rcFreeContourSet(cset);
        state.SetItemsProcessed(state.iterations() * int64_t(raw));
        state.counters["ms_per_1e4_border_vertices"] = raw > 0 ? ms / double(state.iterations()) / (raw / 1e4) : 0.0;
        state.counters["border_vertices"] = raw;
        state.counters["vertices_kept"] = kept;
        state.counters["kept_fraction"] = raw > 0 ? kept / raw : 0.0;
        state.counters["max_distance_m"] = worst;
        state.counters["max_boundary_distance_m"] = worstWall;
        state.counters["contours"] = contours;
        rcFreeCompactHeightfield(chf);
        rcFreeHeightField(hf);
    }
    BENCHMARK(BM_RecastBuildContours)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
