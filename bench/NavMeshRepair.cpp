// Nav-mesh repair and retriangulation: the vertex weld of a grid whose every
// face holds its own jittered copy of each corner (10^4 to 10^6 vertices, two
// seeds); the degenerate-face collapse of a grid instance with 1 % of its rows
// slivers (10^4 and 10^5 faces); and the retriangulation of seeded groups of
// 2 to 1,000 overlapping triangles against CGAL's constrained Delaunay
// triangulation (exact predicates, exact intersections) of the same sides in
// the same integer domain. Counters: vertices after the weld, faces hidden,
// triangles out.

#include <Support/BenchSupport.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Support/Ai/zvaiOverlapGroups.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_CGAL)
#define CGAL_NO_CDT_2_WARNING
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#endif

namespace
{
    /// An n x n grid of unit quads whose faces each own a copy of their corners, moved by up to jitter.
    void buildUnweldedGrid(zvaiNavMesh& mesh, int n, unsigned seed, float jitter)
    {
        zvaiTest::buildGrid(mesh, n, n);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-jitter, jitter);
        // One copy per edge, because an edge's start corner is the corner its face owns there:
        // four copies a quad. The reservation has to cover them all, since pushBackUnchecked below
        // relies on it.
        zvArray<zvVector4f> copies;
        copies.reserve(mesh.getNumEdges());
        for (int e = 0; e < mesh.getNumEdges(); e++)
        {
            const zvVector4f& p = mesh.m_vertices[mesh.m_edges[e].m_a];
            copies.pushBackUnchecked(zvVector4f(p.getComponent<0>() + d(rng), p.getComponent<1>() + d(rng), 0.0f));
        }
        // The copies were read through the old shared indices above, so the edges may be
        // renumbered only now. Copy e came from the start of edge e, so the vertex index equals
        // the edge index: a quad whose first edge is 8 becomes 8-9, 9-10, 10-11, 11-8.
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const int e0 = mesh.m_faces[f].m_startEdgeIndex;
            for (int k = 0; k < 4; k++)
            {
                mesh.m_edges[e0 + k].m_a = e0 + k;
                mesh.m_edges[e0 + k].m_b = e0 + (k + 1) % 4;
            }
        }
        mesh.m_vertices.swap(copies);
        // The jitter can push rim corners past the old bounds, so the box is taken again from the
        // swapped-in vertices.
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    }

    void BM_KitWeldVertices(benchmark::State& state)
    {
        const int numVertices = int(state.range(0));
        // n x n quads with four corners each hold 4n² vertices, so n is the rounded root of a
        // quarter of the request. 10,000 gives n = 50 exactly; 100,000 gives n = 158 and 99,856
        // vertices, which is why the counters read the mesh and not the argument.
        const int n = int(std::lround(std::sqrt(double(numVertices) / 4.0)));
        zvaiNavMesh source;
        // With a jitter of 0.002 two copies of one corner lie at most 0.004 apart on an axis,
        // about 0.0057 on the diagonal. That stays below the 0.01 given to the weld, while
        // different corners are about 1 apart.
        buildUnweldedGrid(source, n, unsigned(state.range(1)), 0.002f);
        int after = 0;
        for (auto _ : state)
        {
            // The weld changes its mesh in place, so each iteration needs a fresh unwelded copy,
            // made with the clock stopped.
            state.PauseTiming();
            zvaiNavMesh mesh;
            mesh.copy(source);
            state.ResumeTiming();
            zvReal q = 0.0f;
            zvaiVertexWelding::weldVertices(mesh, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), 0.01f, q);
            after = mesh.getNumVertices();
            benchmark::DoNotOptimize(after);
        }
        state.SetItemsProcessed(state.iterations() * source.getNumVertices());
        state.counters["vertices"] = source.getNumVertices();
        state.counters["welded"] = after;
    }

    /// An n-column grid of unit rows where one row in a hundred is a sliver 0.001 high.
    zvaiNavMesh* slicedGrid(int numFaces, unsigned seed)
    {
        const int nx = 100;
        const int rows = numFaces / nx;
        std::mt19937 rng(seed);
        std::vector<float> ys = {0.0f};
        for (int r = 0; r < rows; r++)
        {
            // Row 50 of every hundred is the sliver: 10,000 faces make 100 rows and one sliver row
            // of 100 faces, 100,000 faces make ten such rows. The height of 0.001 lies below the
            // 0.005 that the collapse benchmark passes.
            const bool sliver = r % 100 == 50;
            ys.push_back(ys.back() + (sliver ? 0.001f : 1.0f));
        }
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, rows);
        std::uniform_real_distribution<float> d(-0.2f, 0.2f);
        for (int v = 0; v < mesh->getNumVertices(); v++)
        {
            const int row = v / (nx + 1);
            zvVector4f& p = mesh->m_vertices[v];
            // Columns shifted per row line so a sliver's two sides do not line up.
            p.setComponent<0>(p.getComponent<0>() + (row % 2 == 0 ? 0.0f : d(rng)));
            p.setComponent<1>(ys[size_t(row)]);
        }
        zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
        return mesh;
    }

    void BM_KitCollapseDegenerateFaces(benchmark::State& state)
    {
        zvaiNavMesh* mesh = slicedGrid(int(state.range(0)), unsigned(state.range(1)));
        int hidden = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Faces are hidden on the instance, so every iteration starts from a new one over the
            // same mesh. Setting it up, counting and releasing it are all kept off the clock.
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(mesh, 0, false);
            instance->setRuntimeId(0);
            state.ResumeTiming();
            zvaiVertexWelding::collapseDegenerateFaces(*instance, 0.005f);
            state.PauseTiming();
            // Reset so that the counter holds one collapse's result and not a sum over the
            // iterations.
            hidden = 0;
            for (int f = 0; f < instance->getNumFaces(); f++)
            {
                hidden += (instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0 ? 1 : 0;
            }
            instance->removeReference();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * mesh->getNumFaces());
        state.counters["hidden"] = hidden;
        mesh->removeReference();
    }

    const zvVector4f kPlane(0.0f, 0.0f, 1.0f, 0.0f);

    void BM_KitRetriangulateGroup(benchmark::State& state)
    {
        // The same size and seed as in the CGAL benchmark, so both work on the same group.
        const zvaiTest::OverlapGroup g(int(state.range(0)), 1207u);
        int triangles = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvGeometry out;
            // The output starts with the input's vertices in their order. The reservation must
            // come first, as the unchecked push does not grow the array.
            out.m_vertices.reserve(g.m_input.m_vertices.getSize());
            for (int v = 0; v < g.m_input.m_vertices.getSize(); v++)
            {
                out.m_vertices.pushBackUnchecked(g.m_input.m_vertices[v]);
            }
            state.ResumeTiming();
            zvaiOverlappingTriangles::retriangulateGroup(g.m_input, g.m_group, kPlane, out);
            triangles = out.m_triangles.getSize();
            benchmark::DoNotOptimize(triangles);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["triangles"] = triangles;
    }

#if defined(ZV_BENCH_HAVE_CGAL)
    typedef CGAL::Exact_predicates_exact_constructions_kernel K;
    // Sides of overlapping triangles cross, and the intersections tag makes CGAL split them at a
    // computed point. That point must be exact, hence a kernel with exact constructions and not
    // just exact predicates.
    typedef CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_intersections_tag> Cdt;

    /// The same sides in the kit's integer domain (its quantisation), with the domain's four corners.
    void BM_CgalRetriangulateGroup(benchmark::State& state)
    {
        const zvaiTest::OverlapGroup g(int(state.range(0)), 1207u);
        zvaiOverlappingTriangles::Triangulator tri;
        zvaiOverlappingTriangles::VertexMap map;
        // Run once, untimed, to set up the triangulator whose domain quantizeInDomain uses below.
        zvaiOverlappingTriangles::triangulateGroup(g.m_input, g.m_group, kPlane, tri, map);
        std::vector<std::pair<K::Point_2, K::Point_2>> sides;
        for (int t = 0; t < g.m_input.m_triangles.getSize(); t++)
        {
            const zvGeometry::Triangle& r = g.m_input.m_triangles[t];
            std::pair<int, int> q[3];
            const int idx[3] = {r.m_a, r.m_b, r.m_c};
            for (int k = 0; k < 3; k++)
            {
                q[k] = zvaiTest::quantizeInDomain(tri, g.m_input.m_vertices[idx[k]]);
            }
            for (int k = 0; k < 3; k++)
            {
                const std::pair<int, int>& a = q[k];
                const std::pair<int, int>& b = q[(k + 1) % 3];
                sides.push_back({K::Point_2(a.first, a.second), K::Point_2(b.first, b.second)});
            }
        }
        const int m = zvaiOverlappingTriangles::Triangulator::MAX_COORD;
        int triangles = 0;
        for (auto _ : state)
        {
            Cdt cdt;
            // The corners enclose the sides in the domain's square. number_of_faces therefore also
            // counts triangles of the square that no input triangle covers.
            for (const K::Point_2& c : {K::Point_2(0, 0), K::Point_2(m, 0), K::Point_2(m, m), K::Point_2(0, m)})
            {
                cdt.insert(c);
            }
            for (const auto& s : sides)
            {
                // Two corners can quantise to the same integer point; such a side has no length
                // and constrains nothing.
                if (s.first != s.second)
                {
                    cdt.insert_constraint(s.first, s.second);
                }
            }
            triangles = int(cdt.number_of_faces());
            benchmark::DoNotOptimize(triangles);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
        state.counters["triangles"] = triangles;
    }
#endif

    void weldSizes(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"vertices", "seed"})->Unit(benchmark::kMillisecond);
        for (int n : {10000, 100000, 1000000})
        {
            for (int seed : {1, 2})
            {
                b->Args({n, seed});
            }
        }
    }
    void collapseSizes(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"faces", "seed"})->Unit(benchmark::kMillisecond);
        for (int n : {10000, 100000})
        {
            for (int seed : {1, 2})
            {
                b->Args({n, seed});
            }
        }
    }
    void groupSizes(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"triangles"})->Unit(benchmark::kMicrosecond);
        for (int n : {2, 10, 100, 1000})
        {
            b->Args({n});
        }
    }
} // namespace

BENCHMARK(BM_KitWeldVertices)->Apply(weldSizes);
BENCHMARK(BM_KitCollapseDegenerateFaces)->Apply(collapseSizes);
BENCHMARK(BM_KitRetriangulateGroup)->Apply(groupSizes);
#if defined(ZV_BENCH_HAVE_CGAL)
BENCHMARK(BM_CgalRetriangulateGroup)->Apply(groupSizes);
#endif

ZV_BENCHMARK_MAIN();
