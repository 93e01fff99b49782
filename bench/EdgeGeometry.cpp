// Edge geometries as nav-mesh generation builds them: converting a 10^6
// triangle terrain of flat patches and slopes into faces, converting a flat
// 10^5 triangle grid (peer: the polygon clipper's union of the same
// triangles), and extruding neighbourhoods of 10 to 100 faces with one
// reused work record (time per call; the counter gives the heap blocks
// taken per call after warm-up).

#include <Support/BenchCountingHeap.h>
#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

#include <random>

namespace
{
    typedef zvaiEdgeGeometry EG;

    /// A (n+1)^2 vertex grid of 2n^2 triangles; height(x, y) gives z.
    template <typename HEIGHT> void makeGrid(zvGeometry& g, int n, HEIGHT height)
    {
        g.clear();
        // Rows of n + 1 vertices, x running fastest. The index formula in the triangle loop
        // depends on this order.
        for (int y = 0; y <= n; y++)
        {
            for (int x = 0; x <= n; x++)
            {
                g.m_vertices.pushBack(zvVector4f(float(x), float(y), height(x, y)));
            }
        }
        for (int y = 0; y < n; y++)
        {
            for (int x = 0; x < n; x++)
            {
                // Corner indices of the cell. With n = 8 and the cell at x = 2, y = 1, v00 is 1 *
                // 9 + 2 = 11, v10 is 12, v01 is 20 and v11 is 21, giving the triangles 11, 12, 21
                // and 11, 21, 20. They share the diagonal and both run counterclockwise in x, y.
                const int v00 = y * (n + 1) + x, v10 = v00 + 1, v01 = v00 + n + 1, v11 = v01 + 1;
                zvGeometry::Triangle t;
                t.set(v00, v10, v11, 0);
                g.m_triangles.pushBack(t);
                t.set(v00, v11, v01, 0);
                g.m_triangles.pushBack(t);
            }
        }
    }

    /// Patches of 16 x 16 cells: flat at one of four levels, or sloping in x.
    float terrainHeight(int x, int y)
    {
        // Integer division finds the patch, and the mix of both indices varies the kind between
        // neighbours. The vertex (35, 20) lies in patch (2, 1): (14 + 13) % 5 = 2, so it is flat
        // at height 2.
        const int px = x / 16, py = y / 16;
        const int kind = (px * 7 + py * 13) % 5;
        if (kind == 4)
        {
            // Depends on x alone, so the inside of the patch is one tilted plane, rising from 0 to
            // 3.75 over its 16 vertex columns. The cells after the last column lead over to the
            // next patch's height.
            return 0.25f * float(x % 16);
        }
        return float(kind);
    }

    void BM_ConvertTerrain(benchmark::State& state)
    {
        zvGeometry g;
        // 707 cells a side make 2 * 707 * 707 = 999698 triangles, close to the million aimed at.
        makeGrid(g, 707, terrainHeight);
        // Converter and output live outside the loop, so later passes can work in storage that
        // already exists.
        zvaiGeometryToEdgeGeometryConverter converter;
        EG out;
        for (auto _ : state)
        {
            converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, out);
            benchmark::DoNotOptimize(out.m_edges.begin());
        }
        state.counters["triangles"] = double(g.m_triangles.getSize());
        state.counters["faces"] = double(out.getNumFaces() - 1);
    }
    // A fixed count of three passes, in place of letting the library choose one by running time.
    BENCHMARK(BM_ConvertTerrain)->Unit(benchmark::kMillisecond)->Iterations(3);

    constexpr int s_flatCells = 224; // 100352 triangles

    void BM_ConvertFlatGrid_Zv(benchmark::State& state)
    {
        zvGeometry g;
        // With every height at zero the whole grid lies in one plane, so no fold separates
        // neighbouring triangles.
        makeGrid(g, s_flatCells, [](int, int) { return 0.0f; });
        zvaiGeometryToEdgeGeometryConverter converter;
        EG out;
        for (auto _ : state)
        {
            converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, out);
            benchmark::DoNotOptimize(out.m_edges.begin());
        }
        state.counters["edges"] = double(out.getNumEdges());
    }
    BENCHMARK(BM_ConvertFlatGrid_Zv)->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_CLIPPER
    void BM_ConvertFlatGrid_Clipper(benchmark::State& state)
    {
        zvGeometry g;
        makeGrid(g, s_flatCells, [](int, int) { return 0.0f; });
        // The integer paths are prepared before the loop; only the clipper's own work is timed.
        ClipperLib::Paths triangles;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            ClipperLib::Path p;
            for (int v : {t.m_a, t.m_b, t.m_c})
            {
                // No scale factor is needed: grid coordinates are whole numbers from 0 to 224, so
                // the conversion to integers is exact. The height is dropped, being zero.
                p.push_back({ClipperLib::cInt(g.m_vertices[v].getComponent<0>()),
                             ClipperLib::cInt(g.m_vertices[v].getComponent<1>())});
            }
            triangles.push_back(p);
        }
        ClipperLib::Paths out;
        for (auto _ : state)
        {
            // A new clipper for each pass, so loading the paths is part of the measured time.
            ClipperLib::Clipper c;
            c.AddPaths(triangles, ClipperLib::ptSubject, true);
            // The triangles are all wound the same way, so under the non-zero rule the area on
            // both sides of a shared edge is filled and the edge drops out of the union.
            c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["paths"] = double(out.size());
    }
    BENCHMARK(BM_ConvertFlatGrid_Clipper)->Unit(benchmark::kMillisecond);
#endif

    void BM_ExtrudeNeighbourhood(benchmark::State& state)
    {
        const int numFaces = int(state.range(0));
        std::mt19937 rng(7);
        zvGeometry g;
        // Captures the generator by reference, so that each vertex takes the next draw and gets
        // one of ten heights from 0 to 0.9. Neighbouring triangles are thus mostly tilted against
        // each other.
        makeGrid(g, 8, [&](int, int) { return 0.1f * float(rng() % 10); });
        // Keeps the first numFaces triangles of the 128 that an 8 x 8 grid has. An argument above
        // 128 would make the array grow by entries that nobody has filled in; the vertices stay at
        // 81 in any case.
        g.m_triangles.setSize(numFaces);
        EG source;
        source.setFromGeometry(g, EG::FLAGS_INPUT_GEOMETRY, false);
        zvaiGeometryExtrudeUtil work;
        EG dst;
        const zvVector4f x(0.0f, 0.0f, -2.0f);
        // An untimed first call lets the work record and the output grow before the heap starts
        // counting.
        zvaiEdgeGeometryExtrudeUtil::extrude(work, source, x, dst);
        zvBenchCountingHeap heap;
        for (auto _ : state)
        {
            // Emptied before each call so that every pass starts with the same output state.
            dst.clear();
            zvaiEdgeGeometryExtrudeUtil::extrude(work, source, x, dst);
            benchmark::DoNotOptimize(dst.m_edges.begin());
        }
        state.counters["allocs/call"] = double(heap.m_count) / double(state.iterations());
    }
    BENCHMARK(BM_ExtrudeNeighbourhood)->Arg(10)->Arg(30)->Arg(100);
} // namespace

ZV_BENCHMARK_MAIN();
