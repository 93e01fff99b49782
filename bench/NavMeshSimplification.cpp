// Nav-mesh simplification, steps 12 to 15 (clean-up, boundary edge filter,
// partitioning, border tracing) on floors of 10^4, 10^5 and 10^6 triangles of
// 0.25 m cells with one-cell holes (2 %) and terraces 0.2 m apart joined by
// sloped rows, every seam unwelded by up to 10^-4 m; beside Recast's
// rcBuildRegions on the same floor rasterised at cell size 0.1. Items:
// triangles. Counters: ms per stage, and ms per 10^4 triangles.
//
// The whole driver, simplifyNavMesh with the default settings, on the
// unsimplified meshes that generation gives for four scenes (a 100 m floor with
// 100 boxes, stairs and ramps up to decks, a rolling terrain of 10^4 to 10^6
// triangles, a three-storey building with stairwell holes); beside Recast's
// rcBuildContours + rcBuildPolyMesh (6 vertices a polygon) +
// rcBuildPolyMeshDetail on the same scenes, heightfield and regions built first
// and untimed, cell size 0.1. Items: input faces (the kit), input triangles
// (Recast). Counters: faces, walkable area projected on the ground and its
// error against the exact figure, the largest distance of a boundary edge from
// the exact boundary, ms per stage timer, ms per 10^4 input faces.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationScenes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/Ai/zvaiTestMeshes.h>

#if defined(ZV_BENCH_HAVE_RECAST)
#include <Recast.h>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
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
            // Two triangles a cell, so n is the rounded root of half the request: 10,000 gives n =
            // 71 and 10,082 triangles before the holes. Users of the floor read the real count
            // from m_triangles.
            const int n = int(std::lround(std::sqrt(triangles / 2.0)));
            std::mt19937 random(204);
            // Terraces 16 cells wide; the cell after each rises to the next.
            auto z = [](int x) -> float { return 0.2f * float(x / 16); };
            // Points go in row by row with x fastest, so point (x, y) has index y * (n + 1) + x;
            // the triangle indices below depend on this order. Integer division in z keeps columns
            // 0 to 15 at height 0 and puts column 16 at 0.2.
            for (int y = 0; y <= n; ++y)
                for (int x = 0; x <= n; ++x)
                    m_points.push_back({s_cell * float(x), s_cell * float(y), z(x)});
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                {
                    // Cells on the rim are never dropped, so the outer border stays whole. The
                    // random number is drawn last in the test, so rim cells use none up. The fixed
                    // seed gives the kit's and Recast's benchmarks the same holes.
                    if (x > 0 && y > 0 && x < n - 1 && y < n - 1 && random() % 50 == 0)
                        continue;
                    // Counter-clockwise corners seen from above. For n = 71 the first cell has a =
                    // 0, b = 1, c = 73, d = 72, and its two triangles share the diagonal a-c.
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
        // Built on shared corners first, because that is how sides of neighbouring faces can be
        // recognised and linked. The loop below changes only the vertex indices of the edges, so
        // the links outlive the split.
        zvaiTest::buildIndexedMesh(mesh, vertices, faces);
        zvArray<zvVector4f> own;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                // Taken by value, so the jitter does not reach the shared corner that other faces
                // still have to read. The old vertices stay in the mesh until the swap after the
                // loop.
                zvVector4f v = mesh.getVertex(mesh.getEdge(e).m_a);
                v.add(zvVector4f(jitter(random), jitter(random), 0.0f, 0.0f));
                mesh.getEdge(e).m_a = own.getSize();
                own.pushBack(v);
            }
            // A second pass, because an edge's end is the start of the next one, which must
            // already have its new index. The last edge wraps round: in a face of edges 3, 4 and
            // 5, edge 5 ends where edge 3 starts.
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
        // Copies of a corner differ by at most 0.0002 on an axis, far below these 0.01 tolerances,
        // while separate corners of the floor are at least 0.25 apart on the ground.
        s.m_maxSharedVertexHorizontalError = 0.01f;
        s.m_maxSharedVertexVerticalError = 0.01f;
        s.m_maxBoundaryVertexHorizontalError = 0.01f;
        s.m_maxBoundaryVertexVerticalError = 0.01f;
        s.m_boundaryEdgeFilterThreshold = 0.1f;
        // The edge filter is handed a raycaster, and that needs some geometry. A single small
        // triangle at (-50, -50, 5) serves, well away from the floor, which starts at the origin
        // and extends towards positive x and y.
        zvGeometry* cutting = new zvGeometry;
        for (const zvVector4f& v : {zvVector4f(-50, -50, 5), zvVector4f(-49, -50, 5), zvVector4f(-50, -49, 5)})
            cutting->m_vertices.pushBack(v);
        zvGeometry::Triangle t;
        t.set(0, 1, 2, 0);
        cutting->m_triangles.pushBack(t);
        zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
        // The bit field has one entry per triangle of the cutting geometry, here one.
        raycaster->buildFromGeometry(cutting, zvArray<const zvaiCarver*>(), zvBitField(1, 1));
        double clean = 0, filter = 0, partition = 0, trace = 0;
        int partitions = 0, segments = 0;
        for (auto _ : state)
        {
            // The clean-up and the filter work on mesh, while reference keeps the input as it was,
            // for the partitioning to compare with. Both copies are made before the first clock
            // reading.
            zvaiNavMesh mesh, reference;
            mesh.copy(input);
            reference.copy(input);
            // These arrays carry results from stage to stage: the filter is given sizes and
            // removable to fill, the partitioning takes them and adds perPartition and
            // partitionFaces, and the tracing reads those with removable. The stages therefore
            // cannot be reordered or run alone.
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
            // Manual time is in seconds and holds just the four measured stages, so the mesh
            // copies do not count.
            state.SetIterationTime((c + f + p + r) / 1000.0);
            clean += c;
            filter += f;
            partition += p;
            trace += r;
            // Overwritten, not summed: the input is the same in every iteration, so the last
            // counts stand for the run.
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
        // The mean time of an iteration scaled to 10,000 triangles: 30 ms on 20,000 triangles
        // reads as 15. It makes the three sizes comparable, as a constant value means linear cost.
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

    // Shared by the kit's settings and Recast's cell counts, so both sides plan for the same
    // character.
    const float s_characterHeight = 1.75f, s_maxStep = 0.5f;

    /// Scene 0: a 100 m floor, a 1 x 1 x 1.5 m box at the centre of every 10 m cell.
    /// Scene 1: a 40 m floor with four 8-step stairs and four 1 in 4 ramps up to 1.6 m decks.
    /// Scene 2: a rolling 100 m terrain of about size triangles.
    /// Scene 3: three 30 m storeys 3 m apart, the upper two with a 4 x 8 m stairwell hole.
    /// Returns the exact walkable area projected on the ground.
    double buildScene(zvGeometry& g, int scene, int size)
    {
        using namespace zvaiGenerationScenes;
        switch (scene)
        {
        case 0:
            addFloor(g, -50, -50, 50, 50, 0);
            for (int i = 0; i < 10; ++i)
                for (int j = 0; j < 10; ++j)
                {
                    // Centres run from -45 to 45 in steps of 10, which keeps all boxes clear of
                    // the floor's border.
                    const float cx = -45.0f + 10.0f * float(i), cy = -45.0f + 10.0f * float(j);
                    addBox(g, cx - 0.5f, cy - 0.5f, 0, cx + 0.5f, cy + 0.5f, 1.5f);
                }
            // Every box top gives back its footprint.
            return 100.0 * 100.0;
        case 1:
            addFloor(g, -20, -20, 20, 20, 0);
            for (int k = 0; k < 4; ++k)
            {
                // The four columns start at x = -18, -9, 0 and 9. The decks are 6 wide, so 3 m
                // stay free between them and the last one ends at x = 15, inside the floor.
                const float x0 = -18.0f + 9.0f * float(k), deck = 1.6f;
                // Stairs from y = -16 up to a deck at y = -12.8 .. -6.8.
                for (int s = 0; s < 8; ++s)
                    addBox(g, x0, -16.0f + 0.4f * float(s), 0, x0 + 3, -15.6f + 0.4f * float(s), 0.2f * float(s + 1));
                // The eighth tread ends at y = -12.8 with its top at 1.6, so it meets this deck
                // flush. Each tread rises 0.2, below the 0.5 step limit.
                addBox(g, x0, -12.8f, 0, x0 + 6, -6.8f, deck);
                // A ramp from y = 2 up to a deck at y = 8.4 .. 14.4.
                addQuad(g, v(x0, 2, 0), v(x0 + 3, 2, 0), v(x0 + 3, 8.4f, deck), v(x0, 8.4f, deck));
                // The ramp before it climbs 1.6 over 6.4 m. Headroom beneath it never reaches the
                // character's 1.75, so the floor there is not walkable as well and the ground area
                // is counted once.
                addBox(g, x0, 8.4f, 0, x0 + 6, 14.4f, deck);
            }
            // Treads, ramps and decks cover exactly the floor they stand on.
            return 40.0 * 40.0;
        case 2:
        {
            // Truncated, not rounded, and never below 2 cells a side: a size of 10,000 gives n =
            // 70. The other scenes ignore size.
            const int n = std::max(2, int(std::sqrt(size / 2.0)));
            const float d = 100.0f / float(n);
            // One height for each ground point, so the surface has no overhang and its projection
            // is the full square however much it rolls.
            auto h = [](float x, float y) { return 1.5f * std::sin(0.11f * x) * std::cos(0.07f * y); };
            addTerrain(g, n, d, -50, -50, h);
            return 100.0 * 100.0;
        }
        default:
            addStoreysWithStairwell(g, 15, 4);
            // The ground storey is 30 x 30 = 900; each upper one loses the 4 x 8 = 32 hole, giving
            // 2,636 in all. Storeys above one another are each counted.
            return 900.0 + 2.0 * (900.0 - 32.0);
        }
    }

    void configure(zvaiNavMeshGenerationSettings& s)
    {
        s.m_characterHeight = s_characterHeight;
        s.m_edgeMatchingParams.m_maxStepHeight = s_maxStep;
        // The exact areas reach right up to the walls and borders, so no margin for the
        // character's width is wanted. The Recast benchmark likewise makes no erosion call.
        s.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        // Below the 1 m² of a box top in scene 0, which the exact area includes.
        s.m_regionPruningSettings.m_minRegionArea = 0.5f;
    }

    /// The faces' area projected on the ground plane.
    double projectedArea(const zvaiNavMesh& mesh)
    {
        double area = 0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            const zvVector4f& a = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
            // Each face is cut into a fan around its first vertex: a quad gives two triangles, an
            // n-gon n - 2. Every triangle adds its absolute area, so the sum is right for convex
            // faces in either winding; the folded-back triangles of a concave one would be added
            // too.
            for (int e = face.m_startEdgeIndex + 1; e + 1 < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& c = mesh.getVertex(mesh.getEdge(e).m_b);
                area += 0.5 * std::fabs(double(b.getComponent<0>() - a.getComponent<0>()) *
                                            (c.getComponent<1>() - a.getComponent<1>()) -
                                        double(c.getComponent<0>() - a.getComponent<0>()) *
                                            (b.getComponent<1>() - a.getComponent<1>()));
            }
        }
        return area;
    }

    /// An edge projected on the ground plane.
    struct Segment
    {
        double m_ax, m_ay, m_bx, m_by;
    };

    /// The mesh's edges without an opposite, projected on the ground plane.
    std::vector<Segment> boundarySegments(const zvaiNavMesh& mesh)
    {
        std::vector<Segment> segments;
        for (int e = 0; e < mesh.getNumEdges(); ++e)
        {
            const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
            if (edge.hasOpposite())
                continue;
            const zvVector4f& a = mesh.getVertex(edge.m_a);
            const zvVector4f& b = mesh.getVertex(edge.m_b);
            segments.push_back({a.getComponent<0>(), a.getComponent<1>(), b.getComponent<0>(), b.getComponent<1>()});
        }
        return segments;
    }

    double distanceToSegments(double px, double py, const std::vector<Segment>& segments)
    {
        // Stays infinite if there are no segments, so a missing exact boundary shows up in the
        // result and does not pass for a perfect match.
        double best = std::numeric_limits<double>::infinity();
        for (const Segment& s : segments)
        {
            const double dx = s.m_bx - s.m_ax, dy = s.m_by - s.m_ay;
            const double len2 = dx * dx + dy * dy;
            // The nearest point of the segment's line, clamped to the segment. For the point (5,
            // 2) and the segment (0, 0)-(4, 0) the raw value 20 / 16 = 1.25 becomes 1, so the
            // distance is taken to (4, 0). A segment without length uses its first end, which
            // avoids dividing by zero.
            const double t = len2 > 0 ? std::clamp(((px - s.m_ax) * dx + (py - s.m_ay) * dy) / len2, 0.0, 1.0) : 0.0;
            const double ex = s.m_ax + t * dx - px, ey = s.m_ay + t * dy - py;
            // Squares are compared and the root is taken once at the end.
            best = std::min(best, ex * ex + ey * ey);
        }
        return std::sqrt(best);
    }

    /// The largest distance from the exact boundary of a point of the boundary edges, each edge
    /// measured at its ends and its quarter points.
    double largestEdgeError(const std::vector<Segment>& edges, const std::vector<Segment>& exact)
    {
        // Measured one way, from the given edges to the exact ones: a stretch of exact boundary
        // with no edge near it adds nothing. Without edges the result is 0. The cost is five
        // searches over all exact segments for each edge, so callers keep it off the clock.
        double worst = 0;
        for (const Segment& s : edges)
            for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
                worst = std::max(
                    worst, distanceToSegments(s.m_ax + t * (s.m_bx - s.m_ax), s.m_ay + t * (s.m_by - s.m_ay), exact));
        return worst;
    }

    /// The boundary of a scene's unsimplified mesh, which generation gives exactly on these scenes; kept
    /// once per scene so that the kit's and Recast's rows measure against the same edges.
    std::map<std::pair<int, int>, std::vector<Segment>> s_exactBoundaries;

    double timerMs(const zvMonitorStream::MultiTimerCommand& t)
    {
        // The stage counters are in milliseconds, so m_time0 is taken as microseconds.
        return double(t.m_timerCommand.m_time0) / 1000.0;
    }

    void BM_KitSimplifyNavMesh(benchmark::State& state)
    {
        zvBench::init();
        zvGeometry* g = new zvGeometry;
        const double exact = buildScene(*g, int(state.range(0)), int(state.range(1)));
        zvaiNavMeshGenerationSettings settings;
        configure(settings);
        // Off for generating the input, then on again below, because the same settings object is
        // passed to the timed simplification.
        settings.m_enableSimplification = false;
        zvaiNavMesh* input = new zvaiNavMesh;
        if (zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *g, *input, ZV_NULL) != GENERATION_SUCCESS)
        {
            state.SkipWithError("generation failed");
        }
        settings.m_enableSimplification = true;
        // The boundary edge filter asks the scene's triangles, as generation hands them over.
        zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
        raycaster->buildFromGeometry(g, zvArray<const zvaiCarver*>(), zvBitField(g->m_triangles.getSize(), 1));
        raycaster->configureForGeneration();
        // The pointer to member lets one loop read all eight stage timers; m_ms sums them over the
        // iterations until they are divided at the end.
        struct Stage
        {
            const char* m_name;
            zvMonitorStream::MultiTimerCommand zvaiSimplificationTimers::*m_timer;
            double m_ms;
        };
        Stage stages[] = {{"clean_ms", &zvaiSimplificationTimers::m_timer_mergeShared, 0},
                          {"filter_ms", &zvaiSimplificationTimers::m_timer_edgeFilter, 0},
                          {"partition_ms", &zvaiSimplificationTimers::m_timer_partition, 0},
                          {"trace_ms", &zvaiSimplificationTimers::m_timer_trace, 0},
                          {"segments_ms", &zvaiSimplificationTimers::m_timer_simplifySegments, 0},
                          {"border_vertices_ms", &zvaiSimplificationTimers::m_timer_addVertices, 0},
                          {"triangulate_ms", &zvaiSimplificationTimers::m_timer_triangulate, 0},
                          {"merge_ms", &zvaiSimplificationTimers::m_timer_hertelMehlhorn, 0}};
        // The library may call this function several times while it looks for an iteration count;
        // each call simply replaces the entry. References into a std::map survive later
        // insertions, so this one stays valid through the loop.
        const std::vector<Segment>& exactBoundary = s_exactBoundaries[{int(state.range(0)), int(state.range(1))}] =
            boundarySegments(*input);
        double total = 0;
        // 2 is the answer the check after the loop accepts as success. Only the last iteration's
        // answer is looked at.
        int answer = 2, faces = 0;
        double area = 0, edgeError = 0;
        for (auto _ : state)
        {
            zvaiNavMesh mesh, out;
            // A fresh copy each time, so the simplification cannot alter the input that later
            // iterations and the final counters read.
            mesh.copy(*input);
            out.setEdgeDataStriding(1, 0);
            zvaiSimplificationTimers timers;
            // Cleared for every iteration, since the stage sums add the whole timer value.
            timers.clear();
            const auto t0 = std::chrono::steady_clock::now();
            answer = zvaiNavMeshSimplificationUtils::simplifyNavMesh(settings, mesh, out, timers, raycaster, ZV_NULL);
            const double ms = msSince(t0);
            state.SetIterationTime(ms / 1000.0);
            total += ms;
            for (Stage& stage : stages)
                stage.m_ms += timerMs(timers.*stage.m_timer);
            faces = out.getNumFaces();
            area = projectedArea(out);
            // The edge comparison grows with the product of both edge counts and is no part of the
            // simplification. Manual time excludes it already; the pause keeps it out of the CPU
            // time too.
            state.PauseTiming();
            edgeError = largestEdgeError(boundarySegments(out), exactBoundary);
            state.ResumeTiming();
        }
        if (answer != 2)
            state.SkipWithError("simplification failed");
        const double n = double(state.iterations());
        const double inputFaces = double(input->getNumFaces());
        state.SetItemsProcessed(state.iterations() * int64_t(inputFaces));
        state.counters["input_faces"] = inputFaces;
        state.counters["faces"] = faces;
        state.counters["area"] = area;
        state.counters["area_err"] = std::fabs(area - exact) / exact;
        // The same error before simplification, so that a deviation already present in the input
        // can be told apart from one the simplification adds.
        state.counters["input_area_err"] = std::fabs(projectedArea(*input) - exact) / exact;
        state.counters["edge_err_m"] = edgeError;
        for (const Stage& stage : stages)
            state.counters[stage.m_name] = stage.m_ms / n;
        state.counters["ms_per_1e4_faces"] = total / n / (inputFaces / 1e4);
        raycaster->removeReference();
        input->removeReference();
        g->removeReference();
    }
    // The arguments are the scene and its size; the size is 0 where the scene ignores it. Manual
    // time must be enabled for SetIterationTime to count.
    BENCHMARK(BM_KitSimplifyNavMesh)
        ->Args({0, 0})
        ->Args({1, 0})
        ->Args({2, 10000})
        ->Args({2, 100000})
        ->Args({2, 1000000})
        ->Args({3, 0})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_RECAST)
    /// The same floor rasterised at 0.1 (Recast is y-up), regions by watershed.
    void BM_RecastBuildRegions(benchmark::State& state)
    {
        const Floor floor(int(state.range(0)));
        std::vector<float> verts;
        // Height goes to the second place. Swapping two axes mirrors the floor, so the triangles
        // below swap their last two corners to keep facing up.
        for (const auto& p : floor.m_points)
        {
            verts.push_back(p[0]);
            verts.push_back(p[2]);
            verts.push_back(p[1]);
        }
        std::vector<int> tris;
        for (const auto& t : floor.m_triangles)
            tris.insert(tris.end(), {t[0], t[2], t[1]});
        // All triangles are marked walkable directly, without a slope test, so the sloped rows
        // between terraces count as floor.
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
        // Each step needs the result of the one before, and && stops at the first failure. Height
        // limits are in cells of 0.05: 40 is 2 m of headroom and 6 is a climb of 0.3 m, enough for
        // the 0.2 m between terraces.
        const bool ok = rcCreateHeightfield(&ctx, *hf, w, h, bmin, bmax, cs, ch) &&
                        rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, 1) &&
                        rcBuildCompactHeightfield(&ctx, 40, 6, *hf, *chf) && rcBuildDistanceField(&ctx, *chf);
        if (!ok)
        {
            state.SkipWithError("Recast could not build the compact heightfield");
        }
        for (auto _ : state)
        {
            // Can be repeated on the same compact heightfield: it reads the distance field built
            // above and writes the region ids anew. The minimum and merge sizes, 8 and 20, are in
            // cells, 0.08 and 0.2 m² here.
            rcBuildRegions(&ctx, *chf, 0, 8, 20);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(nt));
        state.counters["cells"] = double(w) * double(h);
        state.counters["regions"] = chf->maxRegions;
        rcFreeCompactHeightfield(chf);
        rcFreeHeightField(hf);
    }
    BENCHMARK(BM_RecastBuildRegions)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

    /// The scene rasterised at 0.1 with the kit's character (Recast is y-up); regions by watershed,
    /// untimed; then contours with maxError (tenths of a cell), polygons of up to 6 vertices and
    /// the detail mesh, timed.
    void BM_RecastContoursToPolyMesh(benchmark::State& state)
    {
        zvGeometry* g = new zvGeometry;
        const double exact = buildScene(*g, int(state.range(0)), int(state.range(1)));
        std::vector<float> verts;
        for (const zvVector4f& p : g->m_vertices)
            verts.insert(verts.end(), {p.getComponent<0>(), p.getComponent<2>(), p.getComponent<1>()});
        std::vector<int> tris;
        for (const zvGeometry::Triangle& t : g->m_triangles)
            tris.insert(tris.end(), {t.m_a, t.m_c, t.m_b});
        const int nv = int(verts.size() / 3), nt = int(tris.size() / 3);
        float bmin[3], bmax[3];
        rcCalcBounds(verts.data(), nv, bmin, bmax);
        const float cs = 0.1f, ch = 0.05f;
        // Recast takes whole cells. Headroom is rounded up and climb down, so rounding never
        // admits more than the character can do: 1.75 / 0.05 gives 35 and 0.5 / 0.05 gives 10.
        const int walkableHeight = int(std::ceil(s_characterHeight / ch));
        const int walkableClimb = int(std::floor(s_maxStep / ch));
        int w = 0, h = 0;
        rcCalcGridSize(bmin, bmax, cs, &w, &h);
        rcContext ctx(false);
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        // Zero is Recast's unwalkable area. The marking raises only triangles of less than 60
        // degrees slope, so the vertical box sides stay unwalkable.
        std::vector<unsigned char> areas(size_t(nt), 0);
        rcMarkWalkableTriangles(&ctx, 60.0f, verts.data(), nv, tris.data(), nt, areas.data());
        bool ok = rcCreateHeightfield(&ctx, *hf, w, h, bmin, bmax, cs, ch) &&
                  rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, walkableClimb);
        if (ok)
        {
            // These filters change the area of spans, so they must run before the compact
            // heightfield, which takes over walkable spans alone.
            rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *hf);
            rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *hf);
            // A cell covers 0.01 m², so the 50-cell minimum is 0.5 m², the same as the kit's
            // minimum region area; regions below 2,000 cells, 20 m², may be merged into
            // neighbours.
            ok = rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *hf, *chf) &&
                 rcBuildDistanceField(&ctx, *chf) && rcBuildRegions(&ctx, *chf, 0, 50, 2000);
        }
        if (!ok)
            state.SkipWithError("Recast could not build the regions");
        // An argument of 13 means 1.3 cells, which is 0.13 m in the world units rcBuildContours
        // expects.
        const float maxError = float(state.range(2)) / 10.0f * cs;
        const std::pair<int, int> sceneKey(int(state.range(0)), int(state.range(1)));
        // The kit's benchmark may have stored this boundary already. If not, as when a filter runs
        // Recast's rows alone, it is generated here with the same settings.
        if (s_exactBoundaries.find(sceneKey) == s_exactBoundaries.end())
        {
            zvaiNavMeshGenerationSettings settings;
            configure(settings);
            settings.m_enableSimplification = false;
            zvaiNavMesh* unsimplified = new zvaiNavMesh;
            if (zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *g, *unsimplified, ZV_NULL) !=
                GENERATION_SUCCESS)
                state.SkipWithError("generation failed");
            s_exactBoundaries[sceneKey] = boundarySegments(*unsimplified);
            unsimplified->removeReference();
        }
        const std::vector<Segment>& exactBoundary = s_exactBoundaries[sceneKey];
        int polys = 0;
        double area = 0, edgeError = 0;
        for (auto _ : state)
        {
            rcContourSet* cset = rcAllocContourSet();
            rcPolyMesh* pmesh = rcAllocPolyMesh();
            rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
            // ok comes first, so nothing is built from failed regions. The longest contour edge is
            // 12 m, or 120 cells; the detail mesh samples every 0.6 m and allows a height error of
            // one cell, 0.05 m.
            const bool built = ok && rcBuildContours(&ctx, *chf, maxError, int(12.0f / cs), *cset) &&
                               rcBuildPolyMesh(&ctx, *cset, 6, *pmesh) &&
                               rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, 6.0f * cs, ch, *dmesh);
            if (built)
            {
                polys = pmesh->npolys;
                area = 0;
                for (int i = 0; i < pmesh->npolys; ++i)
                {
                    // A polygon takes 2 * nvp entries: first its vertex indices, then a neighbour
                    // entry for each side. With 6 vertices at most, polygon i starts at 12 * i.
                    const unsigned short* p = &pmesh->polys[i * pmesh->nvp * 2];
                    int k = 0;
                    // Polygons with fewer vertices are padded with the null index, so k is the
                    // real vertex count.
                    while (k < pmesh->nvp && p[k] != RC_MESH_NULL_IDX)
                        ++k;
                    for (int j = 1; j + 1 < k; ++j)
                    {
                        const unsigned short* a = &pmesh->verts[p[0] * 3];
                        const unsigned short* b = &pmesh->verts[p[j] * 3];
                        const unsigned short* c = &pmesh->verts[p[j + 1] * 3];
                        // Vertices are in whole cells, with x and z as the ground axes. Recast's
                        // polygons are convex, so the fan's triangles add up without overlap.
                        area += 0.5 * std::fabs(double(int(b[0]) - a[0]) * (int(c[2]) - a[2]) -
                                                double(int(c[0]) - a[0]) * (int(b[2]) - a[2]));
                    }
                }
                // From cells to square metres: 100 cells of 0.1 x 0.1 are 1 m².
                area *= double(cs) * cs;
                state.PauseTiming();
                // Edges without a neighbour polygon, in the kit's ground coordinates.
                std::vector<Segment> edges;
                for (int i = 0; i < pmesh->npolys; ++i)
                {
                    const unsigned short* p = &pmesh->polys[i * pmesh->nvp * 2];
                    int k = 0;
                    while (k < pmesh->nvp && p[k] != RC_MESH_NULL_IDX)
                        ++k;
                    for (int j = 0; j < k; ++j)
                    {
                        // The high bit is set both in the null index of a side without neighbour
                        // and in the mark of a side on the tile border. A clear bit means another
                        // polygon lies beyond.
                        if ((p[pmesh->nvp + j] & 0x8000) == 0)
                            continue;
                        const unsigned short* a = &pmesh->verts[p[j] * 3];
                        const unsigned short* b = &pmesh->verts[p[(j + 1) % k] * 3];
                        // Grid coordinates count from bmin, so the origin is added back. Recast's
                        // z is the kit's y, which makes these segments comparable with the exact
                        // boundary.
                        edges.push_back({bmin[0] + a[0] * double(cs), bmin[2] + a[2] * double(cs),
                                         bmin[0] + b[0] * double(cs), bmin[2] + b[2] * double(cs)});
                    }
                }
                edgeError = largestEdgeError(edges, exactBoundary);
                state.ResumeTiming();
            }
            rcFreePolyMeshDetail(dmesh);
            rcFreePolyMesh(pmesh);
            // The three results belong to one iteration and are freed here whether or not the
            // build succeeded.
            rcFreeContourSet(cset);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(nt));
        state.counters["faces"] = polys;
        state.counters["area"] = area;
        state.counters["area_err"] = std::fabs(area - exact) / exact;
        state.counters["edge_err_m"] = edgeError;
        rcFreeCompactHeightfield(chf);
        rcFreeHeightField(hf);
        g->removeReference();
    }
    BENCHMARK(BM_RecastContoursToPolyMesh)
        ->Args({0, 0, 13})
        ->Args({1, 0, 13})
        ->Args({2, 10000, 13})
        ->Args({2, 100000, 13})
        ->Args({2, 1000000, 13})
        ->Args({3, 0, 13})
        ->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
