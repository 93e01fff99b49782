// The exact convex hull against two peers: 10^4, 10^5 and 10^6 points uniform
// in a ball and on a sphere, timed with their vertex and face counts and the
// volume; qhull (its reentrant C interface) and Bullet's btConvexHullComputer.
// The vertex sets are compared once on integer grid points, where both sides
// are exact: a point that only one hull keeps must lie on a face of the other
// (coplanar points are the peers' own choice), and the counters say how many.

#include <Support/BenchCountingHeap.h>
#include <Support/BenchSupport.h>

#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#if defined(ZV_BENCH_HAVE_QHULL)
// Builds convex hulls from points and from planes, and queries finished hulls for support points
// and ray hits; the peers' counterparts are compiled only where their macros are defined. The
// generators are seeded or computed, so each library gets the same data. Input is prepared before
// the timed loop and counters are written after it. The point sets and the 256-point sphere hulls
// are function-local statics, made on first use and shared by later calls. Where a counter needs
// more than the timed build gives, an extra untimed hull is built for it.
extern "C"
{
#include <libqhull_r/qhull_ra.h>
}
#endif
#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btConvexHullComputer.h>
#endif

namespace
{
    // The values are more than labels: they are the benchmark's "kind" argument, they shift the
    // random seed in makePoints and they index the first dimension of the cache in points(). A new
    // kind needs a larger cache there.
    enum Kind
    {
        BALL = 0,
        SPHERE = 1,
        GRID = 2
    };

    // Draws from the cube [-1, 1]^3 and rejects what falls outside the unit ball, so the loop runs
    // until n points are kept, not n times. The seed depends on the kind alone, so a smaller set
    // is a prefix of a larger one of the same kind.
    std::vector<zvVector4f> makePoints(int kind, int n)
    {
        std::mt19937 rng(1234 + kind);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<zvVector4f> p;
        p.reserve(n);
        while (int(p.size()) < n)
        {
            // Three separate declarators fix the order of the draws; as arguments of one call
            // their order would be unspecified and the sets could differ between compilers.
            const float a = u(rng), b = u(rng), c = u(rng);
            const float l2 = a * a + b * b + c * c;
            if (kind == GRID)
            {
                // Integers in a ball of radius 4000: exact for both sides, many on shared planes.
                if (l2 <= 1.0f)
                    p.emplace_back(std::round(4000.0f * a), std::round(4000.0f * b), std::round(4000.0f * c));
            }
            else if (l2 <= 1.0f && (kind == BALL || l2 > 0.01f))
            {
                // Dividing by the length puts the point on the unit sphere: (0.3, 0, 0.4) has l2 =
                // 0.25, so s = 2 and the point becomes (0.6, 0, 0.8). The l2 > 0.01 test above
                // drops points near the centre, where rounding in the coordinates would weigh
                // most.
                const float s = kind == SPHERE ? 1.0f / std::sqrt(l2) : 1.0f;
                p.emplace_back(a * s, b * s, c * s);
            }
        }
        return p;
    }

    // Hands out a reference into a static cache, so a set is generated once however often the
    // library calls a benchmark again to settle its iteration count. The reference stays valid
    // until the program ends.
    const std::vector<zvVector4f>& points(int kind, int n)
    {
        static std::vector<zvVector4f> cache[3][3];
        // The slot is a size class, not the size itself: 10000 goes to 0, 100000 to 1 and 1000000
        // to 2. Only the first n to reach a slot fills it, so a second size in the same class, say
        // 50000 after 100000, would get the 100000 points.
        const int slot = n <= 10000 ? 0 : (n <= 100000 ? 1 : 2);
        if (cache[kind][slot].empty())
            cache[kind][slot] = makePoints(kind, n);
        return cache[kind][slot];
    }

    /// FNV-1a over the vertex list's positions and the triangle list's corners, each in list order,
    /// folded to 32 bits so the counter holds it exactly: a change in the build's path shows here.
    std::uint32_t hullHash(const zvgpConvexHull& hull)
    {
        // This variant takes in a whole 32-bit word per step where the usual FNV-1a takes a byte,
        // so its values match only hashes made by this same function.
        std::uint64_t h = 1469598103934665603ull;
        auto mixPosition = [&h](const zvVector4f& q)
        {
            for (int k = 0; k < 3; k++)
            {
                const float f = q.getComponent(k);
                std::uint32_t bits;
                // Hashing the bit pattern makes the comparison exact: a change in the last bit of
                // a coordinate shows, and so does 0.0 turning into -0.0.
                std::memcpy(&bits, &f, 4);
                h = (h ^ bits) * 1099511628211ull;
            }
        };
        for (const zvgpConvexHull::Vertex* v = hull.getFirstVertex(); v; v = hull.getNext(v))
        {
            mixPosition(hull.getPosition(v));
        }
        // Corners go in by position rather than by index or address, so the hash depends on which
        // corner a triangle starts with and on the order of the triangles, but not on where the
        // hull lies in memory.
        for (const zvgpConvexHull::Triangle* t = hull.getFirstTriangle(); t; t = hull.getNext(t))
        {
            for (int i = 0; i < 3; i++)
            {
                mixPosition(hull.getPosition(hull.getVertex(t, i)));
            }
        }
        // A double holds integers exactly up to 2^53, so a 64-bit hash would lose its low bits as
        // a counter while 32 bits fit. The xor lets the upper half still have a say.
        return std::uint32_t(h ^ (h >> 32));
    }

    /// range(2) 0: the default configuration, which sorts the points; 1: the caller's order.
    void BM_ZvConvexHull(benchmark::State& state)
    {
        const auto& p = points(int(state.range(0)), int(state.range(1)));
        zvgpConvexHull::BuildConfig config;
        // The timed build leaves out the indices; the plane count and the volume come from the
        // second build below, which turns on indices and mass properties.
        config.m_buildIndices = false;
        config.m_sortPoints = state.range(2) == 0;
        int vertices = 0, triangles = 0;
        for (auto _ : state)
        {
            // The hull is declared inside the loop, so each iteration starts from an empty object
            // and its destruction is timed as well.
            zvgpConvexHull hull;
            benchmark::DoNotOptimize(hull.buildFromPoints(p.data(), int(p.size()), config));
            vertices = hull.getNumVertices();
            triangles = hull.getNumTriangles();
        }
        zvgpConvexHull hull;
        config.m_buildIndices = true;
        config.m_buildMassProperties = true;
        // This build sees the same points and the same sort setting as the timed ones. The faces,
        // volume and hash describe this hull, whereas the vertex and triangle counts were taken
        // from the last timed one.
        hull.buildFromPoints(p.data(), int(p.size()), config);
        state.counters["vertices"] = vertices;
        state.counters["triangles"] = triangles;
        state.counters["faces"] = hull.getNumPlanes();
        state.counters["volume"] = hull.getVolume().getReal();
        state.counters["hull_hash"] = double(hullHash(hull));
        state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
    }

#if defined(ZV_BENCH_HAVE_QHULL)
    // Ties a qhull run to a scope: the constructor converts the points and builds, the destructor
    // releases qhull's memory. The destructor's body runs before the members are destroyed, so
    // m_coords is still there while qhull cleans up.
    struct Qhull
    {
        qhT m_qh;
        bool m_ok = false;
        // qhull keeps pointers into the coordinates it is given (its vertices' points): they live
        // as long as the hull.
        std::vector<coordT> m_coords;
        Qhull(const std::vector<zvVector4f>& p, const char* flags) : m_coords(3 * p.size())
        {
            // Packs x, y and z without padding, since qhull expects dim values per point: point i
            // starts at 3 * i, so point 2 fills entries 6 to 8. This conversion is part of what
            // BM_Qhull times.
            for (size_t i = 0; i < p.size(); i++)
                for (int k = 0; k < 3; k++)
                    m_coords[3 * i + k] = p[i].getComponent(k);
            // The reentrant interface keeps all its state in this qhT, which has to be cleared
            // before the first qh_new_qhull on it.
            qh_zero(&m_qh, stderr);
            // False tells qhull that the coordinates were not malloc'ed for it, so it will not
            // free the vector's storage. qhull takes the command as a non-const char*, hence the
            // cast.
            m_ok = qh_new_qhull(&m_qh, 3, int(p.size()), m_coords.data(), False, const_cast<char*>(flags), nullptr,
                                stderr) == 0;
        }
        ~Qhull()
        {
            int curlong, totlong;
            // The order matters: qh_freeqhull with !qh_ALL frees the long blocks and leaves the
            // short ones to qh_memfreeshort, which drops them all at once. The two out values
            // report long memory still held and are not needed here.
            qh_freeqhull(&m_qh, !qh_ALL);
            qh_memfreeshort(&m_qh, &curlong, &totlong);
        }
    };

    void BM_Qhull(benchmark::State& state)
    {
        const auto& p = points(int(state.range(0)), int(state.range(1)));
        int vertices = 0, facets = 0;
        for (auto _ : state)
        {
            // Qt triangulates the facets, so num_facets is a triangle count that can be set beside
            // the "triangles" counter of BM_ZvConvexHull.
            Qhull q(p, "qhull Qt");
            vertices = q.m_qh.num_vertices;
            facets = q.m_qh.num_facets;
        }
        // Without Qt, coplanar pieces stay merged into one facet, so this hull's num_facets gives
        // the "faces" counter. totvol is filled in by the qh_getarea call and must be read after
        // it.
        Qhull volume(p, "qhull FA");
        qh_getarea(&volume.m_qh, volume.m_qh.facet_list);
        state.counters["vertices"] = vertices;
        state.counters["triangles"] = facets;
        state.counters["faces"] = volume.m_qh.num_facets;
        state.counters["volume"] = volume.m_qh.totvol;
        state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
    }

    /// The vertex sets on grid points: counted once, reported as counters.
    void BM_GridVertexSets(benchmark::State& state)
    {
        const auto& p = points(GRID, int(state.range(0)));
        typedef std::tuple<int, int, int> Key;
        zvgpConvexHull::BuildConfig config;
        // Both builds get their input as whole numbers, and the comparison below relies on the
        // positions coming back as the same whole numbers.
        config.m_identityDomain = true;
        // The caller's order, in which these counters have always been taken.
        config.m_sortPoints = false;
        zvgpConvexHull hull;
        hull.buildFromPoints(p.data(), int(p.size()), config);
        // Sets of integer triples make the comparison independent of vertex order and merge
        // repeated grid points, so the sizes reported below count distinct positions.
        std::set<Key> ours, theirs;
        for (auto* v = hull.getFirstVertex(); v; v = hull.getNext(v))
        {
            const zvVector4f& s = hull.getPosition(v);
            ours.insert(Key(int(s.getComponent<0>()), int(s.getComponent<1>()), int(s.getComponent<2>())));
        }
        Qhull q(p, "qhull Qt");
        std::vector<std::vector<double>> planes;
        // qhull ends its facet and vertex lists with a sentinel whose next is null. Testing
        // f->next skips that entry, which has no plane to read.
        for (facetT* f = q.m_qh.facet_list; f && f->next; f = f->next)
            planes.push_back({f->normal[0], f->normal[1], f->normal[2], f->offset});
        for (vertexT* v = q.m_qh.vertex_list; v && v->next; v = v->next)
            theirs.insert(
                Key(int(std::lround(v->point[0])), int(std::lround(v->point[1])), int(std::lround(v->point[2]))));
        const zvgpConvexHullImpl& impl = *hull.getData();
        int onlyOurs = 0, onlyTheirs = 0, onlyOursOnTheirFace = 0, onlyTheirsOnOurFace = 0, onlyTheirsOutsideOurs = 0;
        for (const Key& k : ours)
        {
            if (theirs.count(k))
                continue;
            onlyOurs++;
            // The largest signed distance over the planes tells where a point lies: negative is
            // inside, zero on the surface, positive outside. With normal (0.6, 0.8, 0) and offset
            // -5, the point (3, 4, 0) gives 1.8 + 3.2 - 5 = 0 and lies on that plane.
            double worst = -1e300;
            for (const auto& pl : planes)
                worst =
                    std::max(worst, pl[0] * std::get<0>(k) + pl[1] * std::get<1>(k) + pl[2] * std::get<2>(k) + pl[3]);
            // qhull's normals are rounded doubles, so a point on a face is recognised with a
            // tolerance. A point that fails the test counts in onlyOurs alone.
            onlyOursOnTheirFace += std::fabs(worst) < 1e-6;
        }
        for (const Key& k : theirs)
        {
            if (ours.count(k))
                continue;
            onlyTheirs++;
            int pos[3];
            // The point must go through the hull's own quantize first, because planeValue works on
            // integer coordinates of that hull and not on the floats.
            impl.quantize(zvVector4f(float(std::get<0>(k)), float(std::get<1>(k)), float(std::get<2>(k))), pos);
            std::int64_t worst = std::numeric_limits<std::int64_t>::min();
            for (const zvgpConvexHullImpl::Triangle* t = impl.m_mesh.m_triangles.getFirst(); t; t = t->next)
                worst = std::max(worst, t->planeValue(pos));
            // The plane values are integers, so zero can be tested exactly, unlike on the qhull
            // side. A largest value below zero means the point lies strictly inside, which neither
            // of these two counters records.
            onlyTheirsOnOurFace += worst == 0;
            onlyTheirsOutsideOurs += worst > 0;
        }
        // The comparison is already finished here; the loop is present because the library expects
        // each benchmark to run one. The time shown for this benchmark therefore says nothing
        // about the hulls.
        for (auto _ : state)
            benchmark::DoNotOptimize(onlyOurs);
        state.counters["vertices"] = double(ours.size());
        state.counters["qhull_vertices"] = double(theirs.size());
        state.counters["only_ours"] = onlyOurs;
        state.counters["only_ours_on_qhull_face"] = onlyOursOnTheirFace;
        state.counters["only_qhull"] = onlyTheirs;
        state.counters["only_qhull_on_our_face"] = onlyTheirsOnOurFace;
        state.counters["only_qhull_outside_ours"] = onlyTheirsOutsideOurs;
    }
#endif

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletConvexHullComputer(benchmark::State& state)
    {
        const auto& p = points(int(state.range(0)), int(state.range(1)));
        int vertices = 0, faces = 0;
        for (auto _ : state)
        {
            btConvexHullComputer computer;
            // Bullet steps through the array by the given stride and reads three floats at each
            // stop, so the fourth component is skipped without a copy. The two zeros turn
            // shrinking off, which leaves the hull at its true size.
            computer.compute(reinterpret_cast<const float*>(p.data()), int(sizeof(zvVector4f)), int(p.size()), 0.0f,
                             0.0f);
            vertices = computer.vertices.size();
            faces = computer.faces.size();
        }
        state.counters["vertices"] = vertices;
        state.counters["faces"] = faces;
        state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
    }
#endif

    // Yields six runs, two kinds times three sizes. Each size falls in its own slot of the cache
    // in points(), and that has to stay so if sizes are added.
    void sizes(benchmark::internal::Benchmark* b)
    {
        for (int kind : {BALL, SPHERE})
            for (int n : {10000, 100000, 1000000})
                b->Args({kind, n});
        b->ArgNames({"kind", "points"})->Unit(benchmark::kMillisecond);
    }
    // Runs the same six inputs twice, first with order 0 and then with 1. The order is appended as
    // the third argument because BM_ZvConvexHull reads it as range(2).
    void sizesAndOrders(benchmark::internal::Benchmark* b)
    {
        for (int order : {0, 1})
            for (int kind : {BALL, SPHERE})
                for (int n : {10000, 100000, 1000000})
                    b->Args({kind, n, order});
        b->ArgNames({"kind", "points", "unsorted"})->Unit(benchmark::kMillisecond);
    }
} // namespace

BENCHMARK(BM_ZvConvexHull)->Apply(sizesAndOrders);
#if defined(ZV_BENCH_HAVE_QHULL)
BENCHMARK(BM_Qhull)->Apply(sizes);
// One iteration is enough, since the loop of this benchmark does no work worth repeating.
BENCHMARK(BM_GridVertexSets)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#if defined(ZV_BENCH_HAVE_BULLET)
BENCHMARK(BM_BulletConvexHullComputer)->Apply(sizes);
#endif

namespace
{
    /// Tangent planes of the unit sphere at golden-spiral points: every plane is a face.
    std::vector<zvVector4f> tangentPlanes(int n)
    {
        std::vector<zvVector4f> planes;
        for (int i = 0; i < n; i++)
        {
            // The half step centres each point in one of n bands of equal height, so z never
            // reaches 1 or -1 and r stays above zero. For n = 20 and i = 0, z = 1 - 2 * 0.5 / 20 =
            // 0.95 and r is about 0.31.
            const float z = 1.0f - 2.0f * (i + 0.5f) / float(n);
            const float r = std::sqrt(1.0f - z * z);
            // Turning by the golden angle, in radians, from one point to the next keeps
            // neighbouring bands from lining up.
            const float f = 2.3999632f * float(i);
            // The normal has unit length and the offset is -1, so the plane touches the unit
            // sphere at the point equal to its normal. The origin gives -1, which puts it on the
            // inner side of every plane.
            planes.emplace_back(r * std::cos(f), r * std::sin(f), z, -1.0f);
        }
        return planes;
    }

    void planeCounts(benchmark::internal::Benchmark* b)
    {
        for (int n : {20, 32, 100, 200, 1000})
            b->Arg(n);
        b->ArgNames({"planes"})->Unit(benchmark::kMicrosecond);
    }

    // Unlike BM_ZvConvexHull, this keeps one hull across all iterations, so what is timed is
    // rebuilding into an object that has been used before.
    void BM_ZvBuildFromPlanes(benchmark::State& state)
    {
        const std::vector<zvVector4f> planes = tangentPlanes(int(state.range(0)));
        zvgpConvexHull hull;
        for (auto _ : state)
            benchmark::DoNotOptimize(hull.buildFromPlanes(planes.data(), int(planes.size())));
        state.counters["vertices"] = hull.getNumVertices();
        state.counters["hull_hash"] = double(hullHash(hull));
        // The heap blocks one more build of the same hull takes: its scratch should stay.
        zvBenchCountingHeap heap;
        hull.buildFromPlanes(planes.data(), int(planes.size()));
        state.counters["blocks"] = double(heap.m_count);
    }

    // Takes the same planes as BM_ZvBuildFromPlanes, so the times, vertex counts and hashes of the
    // two can be set side by side.
    void BM_ZvBuildFromBoundedPlanes(benchmark::State& state)
    {
        const std::vector<zvVector4f> planes = tangentPlanes(int(state.range(0)));
        // Each face lies within a cap about its tangent point; 1.0 covers the coarsest set.
        std::vector<zvVector4f> spheres;
        // Sphere i belongs to plane i, so the two arrays must keep the same order and length. Its
        // centre is the plane's normal, which is also the tangent point because the plane lies at
        // distance 1.
        for (const zvVector4f& p : planes)
            spheres.emplace_back(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), 1.0f);
        zvgpConvexHull hull;
        for (auto _ : state)
            benchmark::DoNotOptimize(hull.buildFromBoundedPlanes(planes.data(), spheres.data(), int(planes.size())));
        state.counters["vertices"] = hull.getNumVertices();
        state.counters["hull_hash"] = double(hullHash(hull));
    }

    // Built on the first call and shared by the support and ray benchmarks. The object is never
    // deleted, so no destructor runs for it while the program shuts down.
    zvgpConvexHull& sphereHull256()
    {
        static zvgpConvexHull* hull = []
        {
            zvgpConvexHull* h = new zvgpConvexHull();
            const std::vector<zvVector4f> p = tangentPlanes(256);
            std::vector<zvVector4f> points;
            // Only the normals are used here: as points they lie on the unit sphere. The plane
            // offset of -1 is replaced by 0 so that it does not travel along as a fourth
            // component.
            for (const zvVector4f& q : p)
                points.emplace_back(q.getComponent<0>(), q.getComponent<1>(), q.getComponent<2>(), 0.0f);
            h->buildFromPoints(points.data(), int(points.size()));
            return h;
        }();
        return *hull;
    }

    // The fixed seed gives the Bullet benchmarks the same queries in the same order. The vectors
    // fill a cube and are not normalised, so their lengths differ.
    std::vector<zvVector4f> directions(int n)
    {
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<zvVector4f> d;
        for (int i = 0; i < n; i++)
            d.emplace_back(u(rng), u(rng), u(rng), 0.0f);
        return d;
    }

    void BM_ZvHullSupport(benchmark::State& state)
    {
        const zvgpConvexHull& hull = sphereHull256();
        const std::vector<zvVector4f> d = directions(1024);
        size_t i = 0;
        zvVector4f s;
        for (auto _ : state)
        {
            // The mask wraps the index after 1024 entries without a division; it works because the
            // number of directions is a power of two, and both must change together.
            hull.getSupportingVertex(d[i++ & 1023], s);
            benchmark::DoNotOptimize(s);
        }
    }

    void BM_ZvHullCastRay(benchmark::State& state)
    {
        const zvgpConvexHull& hull = sphereHull256();
        const std::vector<zvVector4f> d = directions(1024);
        size_t i = 0;
        for (auto _ : state)
        {
            // From outside towards the centre, slightly off axis.
            const zvVector4f& dir = d[i++ & 1023];
            // The start lies three times dir behind the centre. For a dir of length 1 and no tilt,
            // the ray meets the unit sphere at a fraction of about 2 and the centre at 3, well
            // within the limit of 10.
            zvVector4f origin;
            origin.setMul(dir, zvSimdReal(-3.0f));
            zvVector4f ray = dir;
            // i has already moved on by one, so the tilt comes from the entry eight places after
            // dir: the first cast uses entries 0 and 8.
            ray.setAddMul(ray, d[(i + 7) & 1023], zvSimdReal(0.05f));
            // Set afresh for every cast, so that no cast starts with a limit left by the one
            // before.
            float fraction = 10.0f;
            benchmark::DoNotOptimize(hull.castRay(origin, ray, fraction));
        }
    }

#if defined(ZV_BENCH_HAVE_QHULL)
    void BM_QhullHalfspaces(benchmark::State& state)
    {
        const std::vector<zvVector4f> planes = tangentPlanes(int(state.range(0)));
        std::vector<coordT> coords;
        // A halfspace takes four numbers, the normal and then the offset, which is why the
        // dimension passed to qhull below is 4 although the problem is in 3D.
        for (const zvVector4f& p : planes)
            for (int k = 0; k < 4; k++)
                coords.push_back(p.getComponent(k));
        int vertices = 0;
        for (auto _ : state)
        {
            qhT qh;
            qh_zero(&qh, stderr);
            // H0,0,0 asks for the intersection of the halfspaces about the origin, which must lie
            // strictly inside them all, as it does here. qhull solves the dual problem, so each
            // facet it finds stands for a vertex of the intersection.
            if (qh_new_qhull(&qh, 4, int(planes.size()), coords.data(), False, const_cast<char*>("qhull H0,0,0 Qt"),
                             nullptr, stderr) == 0)
                vertices = qh.num_facets;
            int curlong, totlong;
            // Runs whether or not the build succeeded, and inside the loop, so freeing is part of
            // the time just as in BM_Qhull.
            qh_freeqhull(&qh, !qh_ALL);
            qh_memfreeshort(&qh, &curlong, &totlong);
        }
        state.counters["vertices"] = vertices;
    }
#endif

#if defined(ZV_BENCH_HAVE_BULLET)
    btConvexHullShape& bulletSphere256()
    {
        static btConvexHullShape* shape = []
        {
            btConvexHullShape* s = new btConvexHullShape();
            // Uses the same 256 sphere points as sphereHull256. Passing false puts off the
            // bounding box update, and the single recalcLocalAabb call after the loop does it once
            // for all points.
            for (const zvVector4f& q : tangentPlanes(256))
                s->addPoint(btVector3(q.getComponent<0>(), q.getComponent<1>(), q.getComponent<2>()), false);
            s->recalcLocalAabb();
            // Bullet pads convex shapes by a collision margin; with zero the casts meet the hull
            // itself.
            s->setMargin(0.0f);
            return s;
        }();
        return *shape;
    }

    void BM_BulletHullSupport(benchmark::State& state)
    {
        const btConvexHullShape& shape = bulletSphere256();
        const std::vector<zvVector4f> d = directions(1024);
        size_t i = 0;
        for (auto _ : state)
        {
            const zvVector4f& v = d[i++ & 1023];
            btVector3 s = shape.localGetSupportingVertexWithoutMargin(
                btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()));
            benchmark::DoNotOptimize(s);
        }
    }

    // Bullet's convex cast sweeps one shape against another, so the ray is played by a sphere of
    // radius 0 moved along it. The hull stays in place, as both of its transforms are the
    // identity.
    void BM_BulletHullCastRay(benchmark::State& state)
    {
        btConvexHullShape& shape = bulletSphere256();
        btSphereShape point(0.0f);
        const std::vector<zvVector4f> d = directions(1024);
        size_t i = 0;
        btTransform identity;
        identity.setIdentity();
        for (auto _ : state)
        {
            const zvVector4f& dir = d[i++ & 1023];
            const btVector3 dv(dir.getComponent<0>(), dir.getComponent<1>(), dir.getComponent<2>());
            const zvVector4f& jitter = d[(i + 7) & 1023];
            const btVector3 ray =
                dv + 0.05f * btVector3(jitter.getComponent<0>(), jitter.getComponent<1>(), jitter.getComponent<2>());
            btTransform from, to;
            from.setIdentity();
            to.setIdentity();
            from.setOrigin(-3.0f * dv);
            // The sweep ends at the start plus ten times the ray, which matches the fraction limit
            // of 10 in BM_ZvHullCastRay. Bullet's own fraction runs from 0 to 1 over that same
            // length.
            to.setOrigin(-3.0f * dv + 10.0f * ray);
            // The solver gathers simplex points during a cast, so each cast gets a new one, and
            // its setup is part of the time.
            btVoronoiSimplexSolver simplex;
            btSubsimplexConvexCast cast(&point, &shape, &simplex);
            btConvexCast::CastResult result;
            benchmark::DoNotOptimize(cast.calcTimeOfImpact(from, to, identity, identity, result));
        }
    }
#endif
} // namespace

BENCHMARK(BM_ZvBuildFromPlanes)->Apply(planeCounts);
BENCHMARK(BM_ZvBuildFromBoundedPlanes)->Apply(planeCounts);
BENCHMARK(BM_ZvHullSupport);
BENCHMARK(BM_ZvHullCastRay);
#if defined(ZV_BENCH_HAVE_QHULL)
BENCHMARK(BM_QhullHalfspaces)->Apply(planeCounts);
#endif
#if defined(ZV_BENCH_HAVE_BULLET)
BENCHMARK(BM_BulletHullSupport);
BENCHMARK(BM_BulletHullCastRay);
#endif

ZV_BENCHMARK_MAIN();
