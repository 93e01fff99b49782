// The edge-geometry boolean as nav-mesh generation runs it per walkable
// triangle: the shared-edge filter set up over the triangle and its extruded
// neighbourhood of 10, 30 and 100 faces, then the imprinting run, with one
// reused operation and filter (time per triangle; the counter gives the heap
// blocks taken per triangle after warm-up; the hash covers every output
// vertex bit, edge and range, so equal figures mean identical output). Peer:
// the polygon clipper's difference of the triangle and the same footprints.

#include <Support/BenchCountingHeap.h>
#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    typedef zvaiEdgeGeometry EG;

    // One input in two forms: edge geometries for the boolean, and the same footprints as flat x,
    // y pairs for the clipper, six floats per triangle.
    struct Scene
    {
        EG triangle;
        EG cutting;
        /// Footprint triangles in x, y.
        std::vector<float> feet;
    };

    /// The walkable triangle (0,0)-(10,0)-(0,10) at z = 0 and n neighbour
    /// triangles around and over it, each extruded from z = -1 to z = 1.
    void makeScene(Scene& s, int n)
    {
        s.triangle.clear();
        s.triangle.m_vertices.pushBack(zvVector4f(0.0f, 0.0f, 0.0f));
        s.triangle.m_vertices.pushBack(zvVector4f(10.0f, 0.0f, 0.0f));
        s.triangle.m_vertices.pushBack(zvVector4f(0.0f, 10.0f, 0.0f));
        // Works on the three vertices pushed just before, so it has to come after them.
        s.triangle.setSingleTriangle();

        // The fixed seed gives the same scene on every run with the same standard library, which
        // the hash needs in order to be comparable. The seed does not depend on n, so the 10
        // footprints of the small scene are also the first 10 of the larger ones.
        std::mt19937 rng(160);
        std::uniform_real_distribution<float> pos(-2.0f, 11.0f);
        std::uniform_real_distribution<float> ext(0.5f, 2.5f);
        EG footprints;
        // Leaves face slot 0 taken: the footprint pushed in round i is addressed as i + 1 below,
        // and face counts subtract one.
        footprints.clear();
        s.feet.clear();
        for (int i = 0; i < n; ++i)
        {
            // The declarators are evaluated from left to right, so the draws come in the order x,
            // y, r, a. Another order would change the scene and with it the hash. The angle moves
            // in thousandths of a full turn.
            const float x = pos(rng), y = pos(rng), r = ext(rng), a = 6.2831853f * float(rng() % 1000) / 1000.0f;
            // Index of this footprint's first corner, read before its vertices are added: 6 for
            // the third footprint.
            const zvUint32 base = zvUint32(footprints.getNumVertices());
            for (int k = 0; k < 3; ++k)
            {
                // 2.0943951 is a third of a turn, so the corners lie 120 degrees apart on a circle
                // of radius r and run counterclockwise.
                const float ang = a + 2.0943951f * float(k);
                const float px = x + r * std::cos(ang), py = y + r * std::sin(ang);
                footprints.m_vertices.pushBack(zvVector4f(px, py, -1.0f));
                s.feet.push_back(px);
                s.feet.push_back(py);
            }
            EG::Face face;
            face.set(0, zvUint32(i + 1), EG::FLAGS_INPUT_GEOMETRY);
            footprints.m_faces.pushBack(face);
            for (zvUint32 k = 0; k < 3; ++k)
            {
                EG::Edge e;
                // Closes the loop in corner order: with base 3 the edges are 3-4, 4-5 and 5-3.
                e.set(base + k, base + (k + 1) % 3, zvUint32(i + 1), 0);
                footprints.m_edges.pushBack(e);
            }
        }
        s.cutting.clear();
        // The footprints lie at z = -1 and are raised by 2, so each prism passes right through the
        // plane z = 0 of the walkable triangle instead of ending in it.
        zvaiEdgeGeometryExtrudeUtil::extrudeWithTempData(footprints, zvVector4f(0.0f, 0.0f, 2.0f), s.cutting);
    }

    /// FNV-1a over the output's vertex bits, edges and ranges, in order.
    zvUint32 outputHash(const EG& out, const zvArray<zvaiBooleanOperation::FaceFaceEdgeRange>& ranges)
    {
        zvUint32 h = 2166136261u;
        // Mixes whole 32-bit words, not bytes, and relies on unsigned multiplication wrapping
        // around.
        auto add = [&h](zvUint32 x) { h = (h ^ x) * 16777619u; };
        for (const zvVector4f& v : out.m_vertices)
        {
            zvUint32 w[4];
            // Copies the raw bits of the four components, so even 0.0 against -0.0, which compare
            // equal, gives another hash.
            std::memcpy(w, &v, sizeof(w));
            for (zvUint32 x : w)
                add(x);
        }
        for (const EG::Edge& e : out.m_edges)
        {
            add(e.m_a);
            add(e.m_b);
            add(e.m_face);
            add(e.m_data);
        }
        for (const auto& r : ranges)
        {
            add(zvUint32(r.m_faceA));
            add(zvUint32(r.m_faceB));
            add(zvUint32(r.m_startEdge));
            add(zvUint32(r.m_numEdges));
        }
        return h;
    }

    void BM_EdgeBoolean_Zv(benchmark::State& state)
    {
        Scene s;
        makeScene(s, int(state.range(0)));
        zvaiBooleanOperation op;
        zvaiSelfIntersectBooleanFilter2 filter;
        EG out;
        zvArray<zvaiBooleanOperation::FaceFaceEdgeRange> ranges;
        // One complete run on reused objects. The filter must be emptied and given both geometries
        // before the operation uses it, and the operation is reset so that nothing from the run
        // before remains.
        auto once = [&]() {
            zvResult r = ZV_FAILURE;
            filter.clear();
            filter.setGeometries(r, &s.triangle, &s.cutting);
            op.reset();
            op.run(r, s.triangle, s.cutting, out, &ranges, &filter);
            return r;
        };
        // Three untimed runs let the reused buffers grow to their working size and show whether
        // this input can be processed at all; on a failure the benchmark ends before its loop.
        for (int i = 0; i < 3; ++i)
        {
            if (once().isFailure())
            {
                state.SkipWithError("boolean run failed");
                return;
            }
        }
        // Created only after the warm-up, so that the first growth of the buffers is not counted.
        zvBenchCountingHeap heap;
        for (auto _ : state)
        {
            // The result is not checked here: the input is the same one that has just succeeded
            // three times.
            once();
            benchmark::DoNotOptimize(out.m_edges.begin());
        }
        state.counters["allocs/call"] = double(heap.m_count) / double(state.iterations());
        state.counters["edges"] = double(out.getNumEdges());
        // Face slot 0 is not a real face, hence the subtraction.
        state.counters["cutFaces"] = double(s.cutting.getNumFaces() - 1);
        // A double holds any 32-bit integer exactly, so no bit of the hash is lost. It is computed
        // after the loop and costs no measured time.
        state.counters["hash"] = double(outputHash(out, ranges));
    }
    BENCHMARK(BM_EdgeBoolean_Zv)->Arg(10)->Arg(30)->Arg(100);

#if ZV_BENCH_HAVE_CLIPPER
    void BM_EdgeBoolean_Clipper(benchmark::State& state)
    {
        Scene s;
        makeScene(s, int(state.range(0)));
        // The clipper works on integers, so coordinates are scaled by 2^20 and rounded to the
        // nearest: 10 becomes 10485760, and one unit of the integer grid is about a millionth.
        const double scale = 1 << 20;
        auto pt = [&](float x, float y) {
            return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(double(x) * scale)),
                                        ClipperLib::cInt(std::llround(double(y) * scale)));
        };
        // A plane problem is enough here: the prisms have upright sides and cross z = 0, so their
        // cut through the triangle's plane is the footprint itself.
        ClipperLib::Path tri = {pt(0, 0), pt(10, 0), pt(0, 10)};
        ClipperLib::Paths feet;
        // Takes six floats at a time; the bound on i + 5 keeps the last read inside the vector.
        // With 10 footprints there are 60 floats and i ends at 54.
        for (size_t i = 0; i + 5 < s.feet.size(); i += 6)
        {
            feet.push_back({pt(s.feet[i], s.feet[i + 1]), pt(s.feet[i + 2], s.feet[i + 3]),
                            pt(s.feet[i + 4], s.feet[i + 5])});
        }
        ClipperLib::Paths result;
        for (auto _ : state)
        {
            ClipperLib::Clipper c;
            c.AddPath(tri, ClipperLib::ptSubject, true);
            c.AddPaths(feet, ClipperLib::ptClip, true);
            // The non-zero rule treats overlapping footprints as one hole: where two of them cover
            // a point its winding is 2, which still counts as inside. An even-odd rule would leave
            // such spots uncut.
            c.Execute(ClipperLib::ctDifference, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            benchmark::DoNotOptimize(result.data());
        }
        state.counters["paths"] = double(result.size());
    }
    BENCHMARK(BM_EdgeBoolean_Clipper)->Arg(10)->Arg(30)->Arg(100);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
