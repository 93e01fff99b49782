// The collision-geometry optimiser on noisy unit spheres of 10^4, 10^5 and 10^6
// triangles at an error limit of 0.01, against meshoptimizer's simplifier driven to
// the same triangle count: time, input triangles per second, the output size and how
// many sampled input vertices end outside the output by more than 1e-3 (the kit's
// promise is none). Spheres and noisy terrains of 10^4 and 10^5 triangles taken to half
// their triangles by both, with the largest distance of an input vertex from the output
// (located on the output's processing mesh); the kit's rows report out_hash, a hash of
// the output's vertex and triangle lists. The re-evaluation of every edge inline
// against boxed update jobs on the optimiser's own queue, concave-edge sampling of a
// terrain on 1, 2, 4 and 8 queue threads, and the corners of 6 to 64 tangent planes
// through the hull against qhull's half-space intersection (the counter kitDeviation is
// the farthest kit corner from qhull's nearest one).

#include <Support/BenchCountingHeap.h>
#include <Support/BenchSupport.h>

#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgo.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
#include <meshoptimizer.h>
#endif
#if defined(ZV_BENCH_HAVE_QHULL)
extern "C"
{
#include <libqhull_r/qhull_ra.h>
}
#endif

namespace
{
    // The optimiser receives the limit as m_maxError. The sphere's radial noise of about 0.003 at
    // most stays well under it, and SLACK, a tenth of it, is how far an input vertex may lie
    // outside before countOutside() counts it.
    constexpr float MAX_DISTANCE = 0.01f;
    constexpr float NOISE = 0.003f;
    constexpr float SLACK = 1e-3f;

    // Hashes i to a value from -1 to about 1: the low 24 bits give -1 for 0, 0 for 0x7FFFFF and
    // about 1 for 0xFFFFFF. No state is kept, so a vertex index gets the same noise on each run,
    // and the counts and hashes reported for an input stay comparable.
    float noiseAt(int i)
    {
        std::uint32_t h = std::uint32_t(i) * 0x9E3779B9u + 0x7F4A7C15u;
        h ^= h >> 15;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        return float(h & 0xFFFFFF) / float(0x7FFFFF) - 1.0f;
    }

    /// A UV sphere of about the given triangle count with radial noise; outward normals.
    void makeSphere(int triangles, zvGeometry& g)
    {
        // The mesh has 2 * slices * (rings - 1) = 4 * rings * (rings - 1) triangles, so rings is
        // the root of a quarter of the request, rounded down. A request for 10000 gives 50 rings
        // and 100 slices: 9800 triangles on 4902 vertices. The minimum of 3 keeps at least one
        // band of quads between the two pole fans.
        const int rings = std::max(3, int(std::sqrt(float(triangles) / 4.0f)));
        const int slices = 2 * rings;
        const float pi = 3.14159265f;
        g.m_vertices.clear();
        g.m_triangles.clear();
        g.m_vertices.pushBack(zvVector4f(0, 0, 1.0f + NOISE * noiseAt(0), 0));
        for (int r = 1; r < rings; r++)
        {
            const float th = pi * float(r) / float(rings);
            for (int s = 0; s < slices; s++)
            {
                const float ph = 2.0f * pi * float(s) / float(slices);
                // The size before the push is the index the new vertex gets, so each vertex takes
                // the noise of its own index. The factor scales the whole position and so moves
                // the vertex along its radius only.
                const float k = 1.0f + NOISE * noiseAt(g.m_vertices.getSize());
                g.m_vertices.pushBack(
                    zvVector4f(k * std::sin(th) * std::cos(ph), k * std::sin(th) * std::sin(ph), k * std::cos(th), 0));
            }
        }
        g.m_vertices.pushBack(zvVector4f(0, 0, -1.0f - NOISE * noiseAt(g.m_vertices.getSize()), 0));
        const int south = g.m_vertices.getSize() - 1;
        // Index of slice s on inner ring r, from 1 to rings - 1; the poles sit outside this
        // scheme, at 0 and at south. The modulo closes the ring: with 100 slices, at(2, 100) is 1
        // + 100 + 0 = 101, the same vertex as at(2, 0), so the sphere is closed without doubled
        // vertices.
        auto at = [&](int r, int s) { return 1 + (r - 1) * slices + (s % slices); };
        zvGeometry::Triangle t;
        for (int s = 0; s < slices; s++)
        {
            t.set(0, at(1, s), at(1, s + 1), 0);
            g.m_triangles.pushBack(t);
            // Seen from outside, rising s runs counterclockwise around the north pole but
            // clockwise around the south one, so this fan swaps its two ring corners to keep its
            // normals outward.
            t.set(south, at(rings - 1, s + 1), at(rings - 1, s), 0);
            g.m_triangles.pushBack(t);
        }
        for (int r = 1; r < rings - 1; r++)
        {
            for (int s = 0; s < slices; s++)
            {
                t.set(at(r, s), at(r + 1, s), at(r + 1, s + 1), 0);
                g.m_triangles.pushBack(t);
                t.set(at(r, s), at(r + 1, s + 1), at(r, s + 1), 0);
                g.m_triangles.pushBack(t);
            }
        }
    }

    /// One input per maker and size, made on first use and kept for the whole run.
    const zvGeometry& cachedInput(void (*make)(int, zvGeometry&), int triangles)
    {
        // The maker's address is part of the key, which keeps a sphere and a terrain of the same
        // count apart. A new key gets a null pointer from operator[], and that sends its first
        // lookup into the build below. The geometries are not freed, so the references handed out
        // hold until the process ends.
        static std::map<std::pair<void (*)(int, zvGeometry&), int>, zvGeometry*> cache;
        zvGeometry*& g = cache[std::make_pair(make, triangles)];
        if (!g)
        {
            g = new zvGeometry();
            make(triangles, *g);
        }
        return *g;
    }

    const zvGeometry& sphere(int triangles)
    {
        return cachedInput(makeSphere, triangles);
    }

    // The optimiser works on its geometry in place, so each run needs a fresh copy of the cached
    // input. Clearing first replaces whatever an earlier run left in the target instead of
    // appending to it.
    void copyGeometry(const zvGeometry& from, zvGeometry& to)
    {
        to.m_vertices.clear();
        to.m_triangles.clear();
        to.m_vertices.append(from.m_vertices.begin(), from.m_vertices.getSize());
        to.m_triangles.append(from.m_triangles.begin(), from.m_triangles.getSize());
    }

    /// The optimiser's front end at the benchmark's error limit.
    void optimise(zvGeometry& g)
    {
        zvgpCgo::Config config;
        config.m_maxError = MAX_DISTANCE;
        zvgpCgo::optimize(config, g, ZV_NULL, ZV_NULL);
    }

    /// Winding number of a closed triangle list around p.
    double winding(const std::vector<float>& pos, const std::vector<unsigned>& idx, const float* p)
    {
        // Each triangle adds its signed solid angle seen from p. The full sphere is 4 pi, so a
        // closed surface with outward normals sums to about 1 inside and 0 outside. From the
        // centre of an octahedron with corners at distance 1, a face has det 1 and second argument
        // 1, hence 2 * atan2(1, 1) = pi / 2, and its eight faces make 4 pi.
        double total = 0.0;
        for (size_t t = 0; t < idx.size(); t += 3)
        {
            double v[3][3], l[3];
            for (int c = 0; c < 3; c++)
            {
                for (int k = 0; k < 3; k++)
                {
                    v[c][k] = double(pos[3 * idx[t + c] + k]) - double(p[k]);
                }
                l[c] = std::sqrt(v[c][0] * v[c][0] + v[c][1] * v[c][1] + v[c][2] * v[c][2]);
            }
            auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
            const double det = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                               v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                               v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
            // A plain quotient would not do: the second argument turns negative once a triangle
            // covers more than pi of solid angle, and atan2 still finds the right angle then. The
            // sign of det makes faces seen from behind subtract.
            total += 2.0 * std::atan2(det, l[0] * l[1] * l[2] + dot(v[0], v[1]) * l[2] + dot(v[1], v[2]) * l[0] +
                                               dot(v[2], v[0]) * l[1]);
        }
        return total / (4.0 * 3.14159265358979323846);
    }

    /// Sampled input vertices outside the output by more than SLACK: outside by winding,
    /// then farther than SLACK from every output triangle.
    int countOutside(const zvGeometry& input, const std::vector<float>& pos, const std::vector<unsigned>& idx)
    {
        const int n = input.m_vertices.getSize();
        // Integer division keeps inputs of 2000 vertices or more at 2000 to 3999 samples: 4902
        // vertices give step 2 and 2451 samples, 499002 give step 249 and 2005. For smaller inputs
        // the quotient is 0, and without the minimum of 1 the loop would not advance.
        const int step = std::max(1, n / 2000);
        int outside = 0;
        for (int i = 0; i < n; i += step)
        {
            float p[3];
            for (int k = 0; k < 3; k++)
            {
                p[k] = input.m_vertices[i].getComponent(k);
            }
            // A vertex inside passes however deep it lies. One right on the surface may fall on
            // either side of 0.5 without harm, because the distance test then finds it close to 0.
            if (winding(pos, idx, p) > 0.5)
            {
                continue;
            }
            // With no output triangles the winding number is 0 and best keeps this huge start
            // value, so every sample counts as outside.
            float best = 3.4e38f;
            const zvVector4f q(p[0], p[1], p[2], 0);
            for (size_t t = 0; t < idx.size(); t += 3)
            {
                zvVector4f c[3];
                for (int k = 0; k < 3; k++)
                {
                    c[k] = zvVector4f(pos[3 * idx[t + k]], pos[3 * idx[t + k] + 1], pos[3 * idx[t + k] + 2], 0);
                }
                zvSimdReal d2;
                zvVector4f dir;
                zvGeometryProcessing::pointTriangleDistanceSquared(d2, q, c[0], c[1], c[2], dir);
                best = std::min(best, d2.getReal());
            }
            outside += std::sqrt(best) > SLACK;
        }
        return outside;
    }

    /// FNV-1a of an output: its vertices' x, y, z bits, then its triangles' corners and materials.
    double geometryHash(const zvGeometry& g)
    {
        // The hash depends on order: the same surface with its vertices or triangles listed
        // differently gives another value. Each number goes in as four bytes, lowest first, and
        // the product wraps modulo 2^32.
        zvUint32 h = 2166136261u;
        auto mix = [&h](zvUint32 v)
        {
            for (int k = 0; k < 4; k++)
            {
                h = (h ^ ((v >> (8 * k)) & 0xFFu)) * 16777619u;
            }
        };
        for (const zvVector4f& v : g.m_vertices)
        {
            for (int k = 0; k < 3; k++)
            {
                // Hashing the raw bits makes even a change in the last bit show, and tells 0 from
                // -0. The fourth component is left out.
                mix(std::bit_cast<zvUint32>(v.getComponent(k)));
            }
        }
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            mix(zvUint32(t.m_a));
            mix(zvUint32(t.m_b));
            mix(zvUint32(t.m_c));
            mix(zvUint32(t.m_material));
        }
        // A double holds every 32-bit integer exactly, so the counter loses nothing of the hash.
        return double(h);
    }

    // Flattens a geometry to three floats per vertex and three indices per triangle, the layout
    // that countOutside(), winding() and the peer's simplifier read. Materials and the fourth
    // component are dropped.
    void toArrays(const zvGeometry& g, std::vector<float>& pos, std::vector<unsigned>& idx)
    {
        pos.clear();
        idx.clear();
        for (const zvVector4f& v : g.m_vertices)
        {
            pos.insert(pos.end(), {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()});
        }
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            idx.insert(idx.end(), {unsigned(t.m_a), unsigned(t.m_b), unsigned(t.m_c)});
        }
    }

    /// The kit's output triangle count per input size, the peer's target.
    std::map<int, int>& kitOutputSizes()
    {
        static std::map<int, int> sizes;
        return sizes;
    }

    // Uses the count BM_ZvCgo has stored. If that benchmark has not run, for instance because a
    // filter left it out, the optimiser runs here on the same input with the same limit, and the
    // result is stored for later calls.
    int kitOutputSize(int triangles)
    {
        auto it = kitOutputSizes().find(triangles);
        if (it != kitOutputSizes().end())
        {
            return it->second;
        }
        zvGeometry g;
        copyGeometry(sphere(triangles), g);
        optimise(g);
        return kitOutputSizes()[triangles] = g.m_triangles.getSize();
    }

    void BM_ZvCgo(benchmark::State& state)
    {
        const zvGeometry& input = sphere(int(state.range(0)));
        zvGeometry g;
        for (auto _ : state)
        {
            // Each pass must start from the untouched input, as the previous one has left its
            // output in g; the pause keeps that copy off the clock.
            state.PauseTiming();
            copyGeometry(input, g);
            state.ResumeTiming();
            optimise(g);
        }
        // After the loop g holds the output of the last pass. Its count becomes the target of
        // BM_MeshoptSimplify, which is registered later and so runs later. The checks and the hash
        // below fall outside the timing.
        kitOutputSizes()[int(state.range(0))] = g.m_triangles.getSize();
        std::vector<float> pos;
        std::vector<unsigned> idx;
        toArrays(g, pos, idx);
        state.counters["inTriangles"] = input.m_triangles.getSize();
        state.counters["outTriangles"] = g.m_triangles.getSize();
        state.counters["outside"] = countOutside(input, pos, idx);
        state.counters["out_hash"] = geometryHash(g);
        state.counters["triangles/s"] =
            benchmark::Counter(double(input.m_triangles.getSize()) * state.iterations(), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_ZvCgo)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
    /// The peer's simplifier timed down to the target triangle count, without an error bound;
    /// out receives the kept indices.
    void runMeshoptSimplify(benchmark::State& state, const zvGeometry& input, int target, std::vector<float>& pos,
                            std::vector<unsigned>& out)
    {
        // Converting before the loop leaves only the simplifier itself on the clock.
        std::vector<unsigned> idx;
        toArrays(input, pos, idx);
        out.resize(idx.size());
        size_t n = 0;
        for (auto _ : state)
        {
            // The sizes passed and returned count indices, not triangles, hence the factor 3 on
            // the target. The simplifier picks among the input's vertices and makes no new ones,
            // so its result still indexes pos. The buffer was sized to the whole input, the most
            // the call may need.
            n = meshopt_simplify(out.data(), idx.data(), idx.size(), pos.data(), pos.size() / 3, 3 * sizeof(float),
                                 size_t(target) * 3, 1.0f);
        }
        out.resize(n);
    }

    void BM_MeshoptSimplify(benchmark::State& state)
    {
        const zvGeometry& input = sphere(int(state.range(0)));
        std::vector<float> pos;
        std::vector<unsigned> out;
        // This argument may run the whole optimiser, but it is evaluated before the call and
        // therefore before the timing loop.
        runMeshoptSimplify(state, input, kitOutputSize(int(state.range(0))), pos, out);
        const size_t n = out.size();
        state.counters["inTriangles"] = input.m_triangles.getSize();
        state.counters["outTriangles"] = double(n / 3);
        state.counters["outside"] = countOutside(input, pos, out);
        state.counters["triangles/s"] =
            benchmark::Counter(double(input.m_triangles.getSize()) * state.iterations(), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_MeshoptSimplify)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

    /// Every edge of a 10^5-triangle sphere evaluated again: inline batches (0) or boxed
    /// update jobs on the optimiser's queue (1).
    void BM_ZvCgoUpdate(benchmark::State& state)
    {
        zvGeometry g;
        copyGeometry(sphere(100000), g);
        zvgpCgoInternal cgo;
        cgo.initialize(g);
        const bool boxed = state.range(0) != 0;
        for (auto _ : state)
        {
            // Every edge is invalidated again on each pass, so both variants have the full set to
            // work through.
            for (zvgpCgoInternal::EdgeInfo& e : cgo.m_edgesStorage)
            {
                cgo.invalidateEdge(&e);
            }
            if (!boxed)
            {
                cgo.updateDirtyEdges();
                continue;
            }
            const int n = cgo.m_invalidEdges.getSize();
            // Jobs take 16 edges each and the last one takes the rest: 40 edges give jobs of 16,
            // 16 and 8.
            for (int first = 0; first < n; first += 16)
            {
                zvgpCgoInternal::UpdateJob job;
                job.m_instance = &cgo;
                // The job carries a pointer into m_invalidEdges rather than copies of its entries.
                // The array must therefore not grow or be emptied until waitForJobs() has
                // returned, which is why setSize(0) comes last.
                job.m_edges = cgo.m_invalidEdges.begin() + first;
                job.m_count = std::min(16, n - first);
                cgo.m_jobQueue.pushValue(job, 1);
            }
            cgo.m_jobQueue.waitForJobs();
            cgo.m_invalidEdges.setSize(0);
        }
        state.counters["edges"] = cgo.m_edgesStorage.getSize();
        state.SetItemsProcessed(state.iterations() * int64_t(cgo.m_edgesStorage.getSize()));
    }
    BENCHMARK(BM_ZvCgoUpdate)->ArgName("boxed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

    /// A height field over [0, 1]^2 of about the given triangle count: two hills and noise.
    void makeTerrain(int triangles, zvGeometry& g)
    {
        // There are n quads to a side with two triangles each. A request for 100000 gives n = 223,
        // so 2 * 223 * 223 = 99458 triangles on 224 * 224 = 50176 vertices; the extra row and
        // column of vertices explain the <= in the loops below.
        const int n = std::max(2, int(std::sqrt(float(triangles) / 2.0f)));
        g.m_vertices.clear();
        g.m_triangles.clear();
        for (int j = 0; j <= n; j++)
        {
            for (int i = 0; i <= n; i++)
            {
                const float x = float(i) / float(n), y = float(j) / float(n);
                const float h = 0.1f * std::sin(6.0f * x) * std::cos(5.0f * y) + 0.01f * noiseAt(j * (n + 1) + i);
                g.m_vertices.pushBack(zvVector4f(x, y, h, 0));
            }
        }
        zvGeometry::Triangle t;
        for (int j = 0; j < n; j++)
        {
            for (int i = 0; i < n; i++)
            {
                // Here b is a's neighbour in x, c its neighbour in y and d the corner across. With
                // n = 70 the first quad is 0, 1, 71, 72. Both triangles run counterclockwise seen
                // from +z, so their normals point up.
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                t.set(a, b, d, 0);
                g.m_triangles.pushBack(t);
                t.set(a, d, c, 0);
                g.m_triangles.pushBack(t);
            }
        }
    }

    const zvGeometry& terrain(int triangles)
    {
        return cachedInput(makeTerrain, triangles);
    }

    /// kind 0: noisy sphere, 1: noisy terrain.
    const zvGeometry& halvingInput(int kind, int triangles)
    {
        return kind == 0 ? sphere(triangles) : terrain(triangles);
    }

    // The identity transform keeps the positions of g. The caller takes over the new mesh's
    // reference: largestDistance() drops it after use, while BM_ZvConcaveEdges keeps its mesh for
    // the whole run.
    zvgpMesh* locatedMesh(const zvGeometry& g)
    {
        zvgpMesh* mesh = new zvgpMesh();
        zvTransformf identity;
        identity.setIdentity();
        mesh->appendGeometry(g, identity);
        mesh->assignVertexNormals();
        mesh->rebuildTrianglesTree(0.0f);
        return mesh;
    }

    /// The largest distance of an input vertex from the simplified surface.
    float largestDistance(const zvGeometry& input, const zvGeometry& output)
    {
        zvgpMesh* mesh = locatedMesh(output);
        float largest = 0.0f;
        for (const zvVector4f& v : input.m_vertices)
        {
            zvVector4f direction;
            zvVector4fComparison inside;
            // locate() yields a squared distance, hence the root. The inside flag is not read, so
            // lying below the surface counts as much as lying above it. The measure runs one way
            // only: a bulge of the output far from every input vertex does not show.
            largest = std::max(largest, std::sqrt(mesh->locate(v, direction, inside).getReal()));
        }
        mesh->removeReference();
        return largest;
    }

    /// The kit's halved triangle count per input, the peer's target.
    std::map<std::pair<int, int>, int>& halvedSizes()
    {
        static std::map<std::pair<int, int>, int> sizes;
        return sizes;
    }

    // These meshes have about twice as many triangles as vertices, so half the vertices means
    // about half the triangles: the terrain of 9800 triangles has 5041 vertices and gets a minimum
    // of 2520. The error limit keeps its default here, unlike in optimise().
    void halve(zvGeometry& g)
    {
        zvgpCgo::Config config;
        config.m_minVertices = g.m_vertices.getSize() / 2;
        zvgpCgo::optimize(config, g, ZV_NULL, ZV_NULL);
    }

    // Works like kitOutputSize(): it takes the count BM_ZvCgoHalf has stored, or halves the input
    // itself and stores the result.
    int halvedSize(int kind, int triangles)
    {
        const auto key = std::make_pair(kind, triangles);
        auto it = halvedSizes().find(key);
        if (it != halvedSizes().end())
        {
            return it->second;
        }
        zvGeometry g;
        copyGeometry(halvingInput(kind, triangles), g);
        halve(g);
        return halvedSizes()[key] = g.m_triangles.getSize();
    }

    void BM_ZvCgoHalf(benchmark::State& state)
    {
        const int kind = int(state.range(0)), triangles = int(state.range(1));
        const zvGeometry& input = halvingInput(kind, triangles);
        zvGeometry g;
        for (auto _ : state)
        {
            state.PauseTiming();
            copyGeometry(input, g);
            state.ResumeTiming();
            halve(g);
        }
        halvedSizes()[std::make_pair(kind, triangles)] = g.m_triangles.getSize();
        state.counters["inTriangles"] = input.m_triangles.getSize();
        state.counters["outTriangles"] = g.m_triangles.getSize();
        state.counters["maxDistance"] = largestDistance(input, g);
        state.counters["out_hash"] = geometryHash(g);
    }
    BENCHMARK(BM_ZvCgoHalf)
        ->ArgNames({"kind", "triangles"})
        ->Args({0, 10000})
        ->Args({0, 100000})
        ->Args({1, 10000})
        ->Args({1, 100000})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
    void BM_MeshoptHalf(benchmark::State& state)
    {
        const int kind = int(state.range(0)), triangles = int(state.range(1));
        const zvGeometry& input = halvingInput(kind, triangles);
        std::vector<float> pos;
        std::vector<unsigned> out;
        runMeshoptSimplify(state, input, halvedSize(kind, triangles), pos, out);
        const size_t n = out.size();
        zvGeometry g;
        // The kept indices refer to the input's vertex list, so g takes that list whole, even the
        // vertices that no kept triangle uses.
        g.m_vertices.append(input.m_vertices.begin(), input.m_vertices.getSize());
        for (size_t t = 0; t + 2 < n; t += 3)
        {
            zvGeometry::Triangle tri;
            tri.set(int(out[t]), int(out[t + 1]), int(out[t + 2]), 0);
            g.m_triangles.pushBack(tri);
        }
        state.counters["inTriangles"] = input.m_triangles.getSize();
        state.counters["outTriangles"] = double(n / 3);
        state.counters["maxDistance"] = largestDistance(input, g);
    }
    BENCHMARK(BM_MeshoptHalf)
        ->ArgNames({"kind", "triangles"})
        ->Args({0, 10000})
        ->Args({0, 100000})
        ->Args({1, 10000})
        ->Args({1, 100000})
        ->Unit(benchmark::kMillisecond);
#endif

    /// Concave-edge sampling of a 10^5-triangle terrain: every valley edge; threads 1 runs the
    /// jobs in place on the queue's push.
    void BM_ZvConcaveEdges(benchmark::State& state)
    {
        // Being static, the mesh is built once, ahead of the first timing loop, and shared by all
        // four thread counts. Only the queue is made anew for each.
        static zvgpMesh* mesh = locatedMesh(terrain(100000));
        zvgpJobQueue queue(int(state.range(0)));
        zvArray<zvVector4f> out;
        for (auto _ : state)
        {
            out.setSize(0);
            mesh->sampleConcaveEdges(0.005f, out, false, &queue);
        }
        state.counters["points"] = out.getSize();
        state.counters["workers"] = queue.getNumWorkers();
    }
    // Work done on the queue's threads is missing from the main thread's CPU time, so the rows go
    // by wall-clock time.
    BENCHMARK(BM_ZvConcaveEdges)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    // Spreads n unit normals over the sphere by turning the golden angle at each even step in z.
    // The -1 in w puts each plane at distance 1 from the origin, which therefore lies strictly
    // inside all of them, as qhull needs. For n = 6, z runs from 0.833 down to -0.833 and so
    // misses the poles.
    std::vector<zvVector4f> tangentPlanes(int n)
    {
        std::vector<zvVector4f> planes;
        const float golden = 2.39996323f;
        for (int i = 0; i < n; i++)
        {
            const float z = 1.0f - 2.0f * (float(i) + 0.5f) / float(n);
            const float r = std::sqrt(1.0f - z * z);
            planes.push_back(zvVector4f(r * std::cos(golden * float(i)), r * std::sin(golden * float(i)), z, -1.0f));
        }
        return planes;
    }

    void BM_ZvVerticesFromPlanes(benchmark::State& state)
    {
        const std::vector<zvVector4f> p = tangentPlanes(int(state.range(0)));
        zvArray<zvVector4f> planes, out;
        planes.append(p.data(), int(p.size()));
        for (auto _ : state)
        {
            out.clear();
            benchmark::DoNotOptimize(zvGeometryProcessing::computeVerticesFromPlanes(planes, out));
        }
        state.counters["vertices"] = out.getSize();
        // FNV-1a of the corners' bits in list order: a faster search must give the same list.
        zvUint32 h = 2166136261u;
        // Whole 32-bit words are mixed in here, not single bytes as in geometryHash(), so the two
        // kinds of hash cannot be compared.
        for (const zvVector4f& v : out)
        {
            for (int k = 0; k < 3; k++)
            {
                h = (h ^ std::bit_cast<zvUint32>(v.getComponent(k))) * 16777619u;
            }
        }
        state.counters["corners_hash"] = double(h);
        {
            // One more call, off the clock, with the counting heap alive for this scope only, so
            // the counter describes a single call and not the timed loop.
            zvBenchCountingHeap heap;
            out.clear();
            zvGeometryProcessing::computeVerticesFromPlanes(planes, out);
            state.counters["blocks"] = double(heap.m_count);
        }
        planes.clearAndDeallocate();
        out.clearAndDeallocate();
    }
    BENCHMARK(BM_ZvVerticesFromPlanes)->ArgName("planes")->Arg(6)->Arg(16)->Arg(32)->Arg(64)->Arg(1000);

#if defined(ZV_BENCH_HAVE_QHULL)
    /// The largest distance from a corner the kit finds to the nearest of qhull's
    /// intersection points (each dual facet gives -normal / offset, the feasible point being 0).
    double kitDeviation(const std::vector<zvVector4f>& planes, std::vector<coordT>& coords)
    {
        std::vector<std::array<double, 3>> peer;
        qhT qh;
        qh_zero(&qh, stderr);
        // The coordinates are four to a plane, normal then offset, and H0,0,0 names the origin as
        // the interior point. Passing False leaves the buffer with the caller, so the vector
        // remains its owner and can be used for further runs.
        if (qh_new_qhull(&qh, 4, int(planes.size()), coords.data(), False, const_cast<char*>("qhull H0,0,0 Qt"),
                         nullptr, stderr) == 0)
        {
            // qhull's facet list ends in a sentinel whose next is null, so the loop stops at it
            // without reading its normal. A facet with normal (0, 0, 1) and offset -0.5 gives the
            // corner (0, 0, 2).
            for (facetT* f = qh.facet_list; f && f->next; f = f->next)
            {
                peer.push_back({-f->normal[0] / f->offset, -f->normal[1] / f->offset, -f->normal[2] / f->offset});
            }
        }
        int curlong, totlong;
        // Freeing takes two calls in this order, long memory and then short, and both also run
        // after a failed build.
        qh_freeqhull(&qh, !qh_ALL);
        qh_memfreeshort(&qh, &curlong, &totlong);
        zvArray<zvVector4f> in, out;
        in.append(planes.data(), int(planes.size()));
        zvGeometryProcessing::computeVerticesFromPlanes(in, out);
        double worst = 0.0;
        for (const zvVector4f& v : out)
        {
            // If qhull failed, peer is empty and this start value survives, so the counter reads
            // 1e15 instead of a false match. A corner that only qhull finds does not show, since
            // the search starts from the kit's corners.
            double best = 1e30;
            for (const auto& q : peer)
            {
                double d2 = 0.0;
                for (int k = 0; k < 3; k++)
                {
                    const double d = double(v.getComponent(k)) - q[k];
                    d2 += d * d;
                }
                best = std::min(best, d2);
            }
            worst = std::max(worst, std::sqrt(best));
        }
        in.clearAndDeallocate();
        out.clearAndDeallocate();
        return worst;
    }

    void BM_QhullHalfspaces(benchmark::State& state)
    {
        const std::vector<zvVector4f> planes = tangentPlanes(int(state.range(0)));
        std::vector<coordT> coords;
        for (const zvVector4f& p : planes)
        {
            for (int k = 0; k < 4; k++)
            {
                coords.push_back(p.getComponent(k));
            }
        }
        int vertices = 0;
        for (auto _ : state)
        {
            // The state is built and freed within each pass, so the time includes qhull's own
            // setup and cleanup.
            qhT qh;
            qh_zero(&qh, stderr);
            if (qh_new_qhull(&qh, 4, int(planes.size()), coords.data(), False, const_cast<char*>("qhull H0,0,0 Qt"),
                             nullptr, stderr) == 0)
            {
                // Each dual facet stands for one corner. Because Qt splits facets into simplices,
                // a corner where more than three planes meet can be counted more than once.
                vertices = qh.num_facets;
            }
            int curlong, totlong;
            qh_freeqhull(&qh, !qh_ALL);
            qh_memfreeshort(&qh, &curlong, &totlong);
        }
        state.counters["vertices"] = vertices;
        state.counters["kitDeviation"] = kitDeviation(planes, coords);
    }
    BENCHMARK(BM_QhullHalfspaces)->ArgName("planes")->Arg(6)->Arg(16)->Arg(32)->Arg(64)->Arg(1000);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
