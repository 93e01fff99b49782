// The constrained Delaunay triangulator against CGAL's constrained Delaunay
// triangulation (exact predicates) on the same input, at 15 and 23 domain
// bits: 10^4 to 10^6 random points inserted one by one with Delaunay
// restoration; then 10^3 to 10^5 constraints on 10^5 points, first
// non-crossing (horizontal runs on rows no point lies on) and then short
// random segments that cross one another. Both sides insert points in the
// same order, one at a time (CGAL's walk starts at the last vertex; its
// spatially sorted range insertion is timed beside, as is the triangulator's
// own spatially sorted insertVertices). Counters: triangles, tri_hash (a hash of the points rows' output),
// tri_set_hash (a hash of the triangles whatever their order, the same for CGAL where the triangulation is unique),
// vertices (crossings add some) and, for the wide domain, the warnings of flip drivers that ran out of budget because
// single precision called a diagonal bad both ways.

#include <Support/BenchSupport.h>

#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_CGAL)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace
{
    typedef zvgpTriangulatorBase TB;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::SparseEdgeDataPolicy, -1, 4, 15, 0>
        Tri15;
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, TB::VertexBase, TB::TriangleBase, TB::DefaultEdgeData,
                                 TB::DenseEdgeDataPolicy, -1, 4, 23, 0>
        Tri23;

    struct Pt
    {
        int x, y;
    };
    struct Seg
    {
        Pt a, b;
    };

    int maxCoord(int bits)
    {
        return (1 << bits) - 1;
    }

    /// Random points with even y, so that the odd rows carry the non-crossing constraints.
    std::vector<Pt> makePoints(int bits, int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> x(1, maxCoord(bits) - 1);
        std::uniform_int_distribution<int> y(1, maxCoord(bits) / 2 - 1);
        std::vector<Pt> p(n);
        for (Pt& q : p)
        {
            q = {x(rng), 2 * y(rng)};
        }
        return p;
    }

    /// Horizontal runs on odd rows; runs sharing a row cover disjoint spans.
    std::vector<Seg> makeRuns(int bits, int n)
    {
        const int m = maxCoord(bits);
        const int rows = m / 2 - 2;
        const int slots = (n + rows - 1) / rows;
        const int width = m / slots;
        std::vector<Seg> s;
        for (int k = 0; k < n; k++)
        {
            const int row = 2 * (1 + (int(std::uint64_t(k) * 7919u) % rows)) + 1;
            const int slot = k / rows;
            s.push_back({{slot * width + 2, row}, {slot * width + width - 2, row}});
        }
        return s;
    }

    /// Short random segments that cross one another a few times each.
    std::vector<Seg> makeCrossing(int bits, int n, unsigned seed)
    {
        const int m = maxCoord(bits);
        std::mt19937 rng(seed);
        const double len = 3.0 * m / std::sqrt(double(n));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<Seg> s;
        while (int(s.size()) < n)
        {
            const double cx = 1 + u(rng) * (m - 2), cy = 1 + u(rng) * (m - 2), ang = u(rng) * 6.283185307;
            const int ax = int(cx), ay = int(cy);
            const int bx = int(cx + len * std::cos(ang)), by = int(cy + len * std::sin(ang));
            if (bx > 0 && bx < m && by > 0 && by < m && (ax != bx || ay != by))
            {
                s.push_back({{ax, ay}, {bx, by}});
            }
        }
        return s;
    }

    /// Counts the flip drivers' budget warnings while it lives.
    class WarningCounter
    {
    public:
        WarningCounter()
        {
            m_previous = zvError::getInstancePtr();
            if (m_previous)
            {
                m_previous->addReference();
            }
            zvError::replaceInstance(new zvDefaultError(&WarningCounter::onReport, this));
        }
        ~WarningCounter() { zvError::replaceInstance(m_previous); }
        int m_cycles = 0;
        int m_other = 0;

    private:
        static int onReport(const char* text, void* self)
        {
            WarningCounter* c = static_cast<WarningCounter*>(self);
            if (std::strstr(text, "0x0D26E67E") || std::strstr(text, "0x0D26E67D"))
            {
                c->m_cycles++;
            }
            else
            {
                c->m_other++;
            }
            return 0;
        }
        zvError* m_previous = nullptr;
    };

    template <typename TRI> void insertPoints(TRI& tri, const std::vector<Pt>& pts)
    {
        for (const Pt& p : pts)
        {
            tri.insertVertex(p.x, p.y, true);
        }
    }

    /// FNV-1a over the triangle list (vertex coordinates in each triangle's own order) and the
    /// vertex list, folded to 32 bits so the counter holds it exactly: a change of the located
    /// triangle or of the edge the walk entered it by shows up here.
    template <typename TRI> std::uint32_t outputHash(const TRI& tri)
    {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        for (const typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                mix(std::uint64_t(std::uint32_t(t->vertices[k]->m_x)) << 32 | std::uint32_t(t->vertices[k]->m_y));
            }
        }
        for (const typename TRI::Vertex* v = tri.m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            mix(std::uint64_t(std::uint32_t(v->m_x)) << 32 | std::uint32_t(v->m_y));
        }
        return std::uint32_t(h ^ (h >> 32));
    }

    /// One triangle's share of setHash: its corners from the smallest (x, then y) on, in their
    /// counter-clockwise order, mixed into 64 bits.
    std::uint64_t triangleHash(Pt a, Pt b, Pt c)
    {
        auto less = [](Pt p, Pt q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
        while (less(b, a) || less(c, a))
        {
            const Pt t = a;
            a = b;
            b = c;
            c = t;
        }
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const Pt p : {a, b, c})
        {
            h ^= std::uint64_t(std::uint32_t(p.x)) << 32 | std::uint32_t(p.y);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        }
        return h;
    }

    /// The sum of triangleHash over the triangles, folded to 32 bits: the same for every list and
    /// corner order, so two insertion orders (or CGAL) that give the same triangles agree on it.
    template <typename TRI> std::uint32_t setHash(const TRI& tri)
    {
        std::uint64_t h = 0;
        for (const typename TRI::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            const auto* v = t->vertices;
            h += triangleHash({v[0]->m_x, v[0]->m_y}, {v[1]->m_x, v[1]->m_y}, {v[2]->m_x, v[2]->m_y});
        }
        return std::uint32_t(h ^ (h >> 32));
    }

    /// Point by point in the given order, or all at once along the triangulator's own spatial order.
    template <typename TRI> void runPoints(benchmark::State& state, bool bulk)
    {
        const int n = int(state.range(1));
        const std::vector<Pt> pts = makePoints(TRI::DOMAIN_BITS, n, 17);
        std::vector<int> xy;
        for (const Pt& p : pts)
        {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        WarningCounter warnings;
        int triangles = 0;
        std::uint32_t hash = 0, trianglesHash = 0;
        for (auto _ : state)
        {
            TRI tri;
            if (bulk)
            {
                tri.insertVertices(xy.data(), n);
            }
            else
            {
                insertPoints(tri, pts);
            }
            triangles = tri.getNumTriangles();
            benchmark::DoNotOptimize(triangles);
            state.PauseTiming();
            hash = outputHash(tri);
            trianglesHash = setHash(tri);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * n);
        state.counters["triangles"] = triangles;
        state.counters["tri_hash"] = double(hash);
        state.counters["tri_set_hash"] = double(trianglesHash);
        state.counters["cycle_warnings"] = warnings.m_cycles;
    }

    template <typename TRI> void runConstraints(benchmark::State& state, bool crossing)
    {
        const int n = int(state.range(1));
        const int bits = TRI::DOMAIN_BITS;
        const std::vector<Pt> pts = makePoints(bits, 100000, 23);
        const std::vector<Seg> segs = crossing ? makeCrossing(bits, n, 29) : makeRuns(bits, n);
        WarningCounter warnings;
        int triangles = 0, vertices = 0, failed = 0;
        std::uint32_t trianglesHash = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            TRI tri;
            insertPoints(tri, pts);
            for (const Seg& s : segs)
            {
                tri.insertVertex(s.a.x, s.a.y, true);
                tri.insertVertex(s.b.x, s.b.y, true);
            }
            failed = 0;
            state.ResumeTiming();
            for (const Seg& s : segs)
            {
                const typename TRI::Insertion r = crossing ? tri.insertCrossingEdge(s.a.x, s.a.y, s.b.x, s.b.y, true)
                                                           : tri.insertEdge(s.a.x, s.a.y, s.b.x, s.b.y, true);
                failed += r.isSuccess() ? 0 : 1;
            }
            triangles = tri.getNumTriangles();
            vertices = tri.getNumVertices();
            state.PauseTiming();
            trianglesHash = setHash(tri);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * n);
        state.counters["triangles"] = triangles;
        state.counters["vertices"] = vertices;
        state.counters["tri_set_hash"] = double(trianglesHash);
        state.counters["failed"] = failed;
        state.counters["cycle_warnings"] = warnings.m_cycles;
    }

    void BM_ZvTriangulatorPoints(benchmark::State& state)
    {
        state.range(0) == 15 ? runPoints<Tri15>(state, false) : runPoints<Tri23>(state, false);
    }
    void BM_ZvTriangulatorPointsBulk(benchmark::State& state)
    {
        state.range(0) == 15 ? runPoints<Tri15>(state, true) : runPoints<Tri23>(state, true);
    }
    void BM_ZvTriangulatorRuns(benchmark::State& state)
    {
        state.range(0) == 15 ? runConstraints<Tri15>(state, false) : runConstraints<Tri23>(state, false);
    }
    void BM_ZvTriangulatorCrossing(benchmark::State& state)
    {
        state.range(0) == 15 ? runConstraints<Tri15>(state, true) : runConstraints<Tri23>(state, true);
    }

#if defined(ZV_BENCH_HAVE_CGAL)
    typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
    typedef CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_predicates_tag> Cdt;

    /// One by one in the given order, each walk starting at the last vertex; or, sorted, the
    /// whole range at once along CGAL's spatial sort.
    void cgalPoints(Cdt& cdt, int bits, const std::vector<Pt>& pts, bool sorted)
    {
        const int m = maxCoord(bits);
        for (const Pt& c : {Pt{0, 0}, Pt{m, 0}, Pt{0, m}, Pt{m, m}})
        {
            cdt.insert(K::Point_2(c.x, c.y));
        }
        if (sorted)
        {
            std::vector<K::Point_2> p;
            p.reserve(pts.size());
            for (const Pt& q : pts)
            {
                p.emplace_back(q.x, q.y);
            }
            cdt.insert(p.begin(), p.end());
            return;
        }
        Cdt::Face_handle hint;
        for (const Pt& p : pts)
        {
            hint = cdt.insert(K::Point_2(p.x, p.y), hint)->face();
        }
    }

    void cgalPointsBench(benchmark::State& state, bool sorted)
    {
        const int bits = int(state.range(0)), n = int(state.range(1));
        const std::vector<Pt> pts = makePoints(bits, n, 17);
        int triangles = 0;
        std::uint32_t trianglesHash = 0;
        for (auto _ : state)
        {
            Cdt cdt;
            cgalPoints(cdt, bits, pts, sorted);
            triangles = int(cdt.number_of_faces());
            benchmark::DoNotOptimize(triangles);
            state.PauseTiming();
            std::uint64_t h = 0;
            for (Cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
            {
                Pt c[3];
                for (int k = 0; k < 3; k++)
                {
                    c[k] = {int(f->vertex(k)->point().x()), int(f->vertex(k)->point().y())};
                }
                h += triangleHash(c[0], c[1], c[2]);
            }
            trianglesHash = std::uint32_t(h ^ (h >> 32));
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * n);
        state.counters["triangles"] = triangles;
        state.counters["tri_set_hash"] = double(trianglesHash);
    }
    void BM_CgalPoints(benchmark::State& state)
    {
        cgalPointsBench(state, false);
    }
    void BM_CgalPointsSorted(benchmark::State& state)
    {
        cgalPointsBench(state, true);
    }

    void cgalConstraints(benchmark::State& state, bool crossing)
    {
        const int bits = int(state.range(0)), n = int(state.range(1));
        const std::vector<Pt> pts = makePoints(bits, 100000, 23);
        const std::vector<Seg> segs = crossing ? makeCrossing(bits, n, 29) : makeRuns(bits, n);
        int triangles = 0, vertices = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            Cdt cdt;
            cgalPoints(cdt, bits, pts, true);
            std::vector<std::pair<Cdt::Vertex_handle, Cdt::Vertex_handle>> ends;
            for (const Seg& s : segs)
            {
                ends.push_back({cdt.insert(K::Point_2(s.a.x, s.a.y)), cdt.insert(K::Point_2(s.b.x, s.b.y))});
            }
            state.ResumeTiming();
            for (const auto& e : ends)
            {
                cdt.insert_constraint(e.first, e.second);
            }
            triangles = int(cdt.number_of_faces());
            vertices = int(cdt.number_of_vertices());
        }
        state.SetItemsProcessed(state.iterations() * n);
        state.counters["triangles"] = triangles;
        state.counters["vertices"] = vertices;
    }
    void BM_CgalRuns(benchmark::State& state)
    {
        cgalConstraints(state, false);
    }
    void BM_CgalCrossing(benchmark::State& state)
    {
        cgalConstraints(state, true);
    }
#endif

    void pointSizes(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"bits", "points"})->Unit(benchmark::kMillisecond)->Iterations(1);
        for (int bits : {15, 23})
        {
            for (int n : {10000, 100000, 1000000})
            {
                b->Args({bits, n});
            }
        }
    }
    void constraintSizes(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"bits", "constraints"})->Unit(benchmark::kMillisecond)->Iterations(1);
        for (int bits : {15, 23})
        {
            for (int n : {1000, 10000, 100000})
            {
                b->Args({bits, n});
            }
        }
    }
} // namespace

BENCHMARK(BM_ZvTriangulatorPoints)->Apply(pointSizes);
BENCHMARK(BM_ZvTriangulatorPointsBulk)->Apply(pointSizes);
BENCHMARK(BM_ZvTriangulatorRuns)->Apply(constraintSizes);
BENCHMARK(BM_ZvTriangulatorCrossing)->Apply(constraintSizes);
#if defined(ZV_BENCH_HAVE_CGAL)
BENCHMARK(BM_CgalPoints)->Apply(pointSizes);
BENCHMARK(BM_CgalPointsSorted)->Apply(pointSizes);
BENCHMARK(BM_CgalRuns)->Apply(constraintSizes);
BENCHMARK(BM_CgalCrossing)->Apply(constraintSizes);
#endif

ZV_BENCHMARK_MAIN();
