// Geometry helpers on a million items: welding a vertex soup exactly
// (against meshoptimizer's vertex remap when the build finds it; both report
// their distinct count, which should agree) and at a tolerance of 0.001,
// removing duplicate triangles, and inserting into and querying the
// closest-position grid.

#include <Common/GeometryUtilities/Mesh/Utils/FindClosestPositionUtil/zvFindClosestPositionUtil.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
#include <meshoptimizer.h>
#endif

namespace
{
    // Used as vertex count, triangle count and point count, and as the factor in the item rates,
    // so the arrays and the reported rates change together.
    constexpr int NUM_ITEMS = 1000000;

    /// A soup where every vertex appears about three times: a grid of 333,334 distinct positions,
    /// in shuffled order so the sweep sees them unsorted.
    const std::vector<zvVector4f>& soup()
    {
        // Built once, by the first caller, from a fixed seed. The callers reach it outside their
        // timed regions, so the cost does not show in a result.
        static const std::vector<zvVector4f> s_soup = []
        {
            std::mt19937 rng(7);
            std::vector<zvVector4f> v;
            v.reserve(NUM_ITEMS);
            // 1000000 / 3 + 1 = 333334. Indices 0, 333334 and 666668 all give k = 0. Three full
            // rounds would need 1000002 items, so the last two positions occur only twice.
            const int distinct = NUM_ITEMS / 3 + 1;
            for (int i = 0; i < NUM_ITEMS; ++i)
            {
                const int k = i % distinct;
                // Splits k into base-100 digits: k = 123456 gives x = 0.56, y = 0.34, z = 0.12.
                // Copies of a position come from the same expression and so match bit for bit,
                // which an exact weld needs. Neighbours are 0.01 apart, ten times the welding
                // tolerance, so the tolerant run has no reason to join different positions.
                v.push_back(
                    zvVector4f(float(k % 100) * 0.01f, float((k / 100) % 100) * 0.01f, float(k / 10000) * 0.01f, 0.0f));
            }
            std::shuffle(v.begin(), v.end(), rng);
            return v;
        }();
        return s_soup;
    }

    // Restores g to the full, unwelded soup. Each run of three consecutive vertices becomes a
    // triangle, 333333 in all; vertex 999999 is left over and belongs to none.
    void fillGeometry(zvGeometry& g)
    {
        const std::vector<zvVector4f>& v = soup();
        g.m_vertices.clear();
        g.m_vertices.append(v.data(), int(v.size()));
        g.m_triangles.clear();
        for (int i = 0; i + 2 < NUM_ITEMS; i += 3)
        {
            zvGeometry::Triangle t;
            t.set(i, i + 1, i + 2);
            g.m_triangles.pushBack(t);
        }
    }

    // Welding changes the geometry in place, so the soup must be restored before each iteration or
    // later ones would measure input that is already welded. The refill is kept out of the timing.
    // The distinct count is the number of vertices left after the last weld.
    void weld(benchmark::State& state, float tolerance)
    {
        zvBench::init();
        zvGeometry g;
        int distinct = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            fillGeometry(g);
            state.ResumeTiming();
            zvGeometryUtils::weldVertices(g, tolerance);
            distinct = g.m_vertices.getSize();
        }
        state.SetItemsProcessed(state.iterations() * NUM_ITEMS);
        state.counters["distinct"] = distinct;
    }

    void BM_WeldVertices(benchmark::State& state)
    {
        weld(state, 0.0f);
    }
    BENCHMARK(BM_WeldVertices)->Unit(benchmark::kMillisecond);

    void BM_WeldVerticesTolerance(benchmark::State& state)
    {
        weld(state, 0.001f);
    }
    BENCHMARK(BM_WeldVerticesTolerance)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
    void BM_MeshoptGenerateVertexRemap(benchmark::State& state)
    {
        const std::vector<zvVector4f>& v = soup();
        // One entry per input vertex, allocated once ahead of the loop. The call only reads the
        // soup, so nothing has to be restored between iterations.
        std::vector<unsigned int> remap(v.size());
        size_t distinct = 0;
        for (auto _ : state)
        {
            // A null index pointer makes the call treat the input as unindexed, so the index count
            // equals the vertex count. Vertices are compared by their bytes, w included, which is
            // why soup() gives w a fixed value. The call fills the table only; it does not move
            // vertices.
            distinct =
                meshopt_generateVertexRemap(remap.data(), nullptr, v.size(), v.data(), v.size(), sizeof(zvVector4f));
            benchmark::DoNotOptimize(remap.data());
        }
        state.SetItemsProcessed(state.iterations() * NUM_ITEMS);
        state.counters["distinct"] = double(distinct);
    }
    BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMillisecond);
#endif

    void BM_RemoveDuplicateTriangles(benchmark::State& state)
    {
        zvBench::init();
        // A million triangles over 1,000 vertices: many repeats and rotations.
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> index(0, 999);
        std::vector<zvGeometry::Triangle> source(NUM_ITEMS);
        for (zvGeometry::Triangle& t : source)
        {
            const int a = index(rng);
            // The second index is 1 to 7 past a and the third 9 to 13 past it, so the three always
            // differ. The modulo wraps them: a = 995 with offsets 7 and 13 gives 2 and 8. At most
            // 1000 * 7 * 5 = 35000 different triples exist, so the million entries repeat heavily.
            t.set(a, (a + 1 + index(rng) % 7) % 1000, (a + 9 + index(rng) % 5) % 1000);
        }
        zvGeometry g;
        g.m_vertices.setSize(1000);
        zvArray<zvGeometry::Triangle> scratch;
        int kept = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            g.m_triangles.clear();
            g.m_triangles.append(source.data(), int(source.size()));
            // Reserved while the clock is stopped, so growing the buffer to the full triangle
            // count is not charged to the removal.
            scratch.reserve(NUM_ITEMS);
            state.ResumeTiming();
            zvGeometryUtils::removeDuplicateTriangles(g, scratch);
            kept = g.m_triangles.getSize();
        }
        state.SetItemsProcessed(state.iterations() * NUM_ITEMS);
        state.counters["kept"] = kept;
    }
    BENCHMARK(BM_RemoveDuplicateTriangles)->Unit(benchmark::kMillisecond);

    std::vector<zvVector4f> randomPoints(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> c(-100.0f, 100.0f);
        std::vector<zvVector4f> v(NUM_ITEMS);
        for (zvVector4f& p : v)
            p = zvVector4f(c(rng), c(rng), c(rng));
        return v;
    }

    // Matches the range randomPoints draws from; change both together so that the points stay
    // inside the grid's domain.
    const zvAabb s_domain(zvVector4f(-100, -100, -100), zvVector4f(100, 100, 100));

    void BM_ClosestPositionInsert(benchmark::State& state)
    {
        zvBench::init();
        const std::vector<zvVector4f> points = randomPoints(1);
        zvFindClosestPositionUtil grid;
        for (auto _ : state)
        {
            // The same object is restarted in each iteration, so the measured time covers start()
            // as well as the million inserts.
            grid.start(s_domain, 0.1f);
            grid.addPoints(points.data(), NUM_ITEMS);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_ITEMS);
    }
    BENCHMARK(BM_ClosestPositionInsert)->Unit(benchmark::kMillisecond);

    void BM_ClosestPositionQuery(benchmark::State& state)
    {
        zvBench::init();
        const std::vector<zvVector4f> points = randomPoints(1);
        // A different seed from the stored points, so queries are not exact copies of them. With a
        // million points in 200^3 units there is one per 8 cubic units, and a query seldom has a
        // point within 0.1.
        const std::vector<zvVector4f> queries = randomPoints(2);
        zvFindClosestPositionUtil grid;
        grid.start(s_domain, 0.1f);
        grid.addPoints(points.data(), NUM_ITEMS);
        int found = 0;
        for (auto _ : state)
        {
            // Reset for each pass so the counter tells how many of the million queries succeeded
            // in one pass. A result of zero or more counts as found.
            found = 0;
            for (const zvVector4f& q : queries)
                found += grid.findClosest(q) >= 0;
            benchmark::DoNotOptimize(found);
        }
        state.SetItemsProcessed(state.iterations() * NUM_ITEMS);
        state.counters["found"] = found;
    }
    BENCHMARK(BM_ClosestPositionQuery)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
