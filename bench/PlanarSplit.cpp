// Exact polygon splitting as a space partition drives it: 10^4 convex
// polygons on random support planes classified against 64 random planes in
// turn, each crossing polygon split in two and both parts kept for the next
// plane. The counters give splits per second, the share of vertex tests that
// reach the exact stage and the cache's hit rate. Also clipping integer
// 8-gons by the 8 edge planes of another (peer: the polygon clipper's
// intersection of the same integer polygons) and extracting 10^5 polygons
// into a triangle soup.

#include <Support/BenchSupport.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometry Geometry;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates P;
    typedef Geometry::PolygonId PolygonId;
    // Placeholder stored for a corner until computePolygonVertices is called on the polygon.
    const zvUint32 NO_VERTEX = zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID;

    // Appends the plane n.x + w = 0 with n = (a, b, c) and returns its index as the plane id.
    // Equal planes are not searched for, so adding one twice gives two ids.
    zvUint32 addPlane(zvcdPlanarGeometryPlanesCollection& planes, zvInt64 a, zvInt64 b, zvInt64 c, __int128 w)
    {
        zvInt64Vector4 n;
        n.set(a, b, c, 0);
        zvSimdInt128 o;
        // The cast keeps the two's complement bits, so a negative offset reaches the 128-bit type
        // unchanged.
        o.setU128((unsigned __int128)w);
        Plane p;
        p.setExactEquation(n, o, false);
        planes.accessPlanes().pushBack(p);
        return zvUint32(planes.getNumPlanes() - 1);
    }
    // Offset w that makes m.x + w zero at p: m = (0, 0, 1) and p = (0, 0, 5) give -5. The factors
    // are widened before multiplying, so the sum is formed in 128 bits.
    __int128 through(const zvInt64* m, const zvInt64* p)
    {
        return -(__int128(m[0]) * p[0] + __int128(m[1]) * p[1] + __int128(m[2]) * p[2]);
    }

    /// A convex k-gon around the integer point c: its support plane has a
    /// random normal n, its boundaries normals u cos t + v sin t (u, v across n).
    PolygonId addPolygon(Geometry& g, std::mt19937_64& rng, int k)
    {
        zvcdPlanarGeometryPlanesCollection& planes = *g.getPlanesCollection();
        std::uniform_int_distribution<zvInt64> nd(-200, 200), cd(-1000000, 1000000);
        zvInt64 n[3] = {nd(rng), nd(rng), nd(rng)};
        // With n[1] and n[2] both zero, u below would be the zero vector and the division by lu
        // would fail. This also catches the all-zero normal.
        if (n[1] == 0 && n[2] == 0)
            n[1] = 1;
        const zvInt64 c[3] = {cd(rng), cd(rng), cd(rng)};
        // u is the x axis crossed with n and v is n crossed with u, so both are exactly
        // perpendicular to n and to each other, in integers.
        const zvInt64 u[3] = {0, -n[2], n[1]};
        const zvInt64 v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        // u and v differ in length, |v| being |n| times |u|. Dividing by lu and lv gives both unit
        // length, so equal steps of t turn the boundary normal by equal angles.
        const double lu = std::sqrt(double(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]));
        const double lv = std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        const zvUint32 support = addPlane(planes, n[0], n[1], n[2], through(n, c));
        const PolygonId id = g.getPolygons()->addPolygon(support, 1, k);
        Geometry::Polygon polygon = g.getPolygons()->getPolygon(id);
        for (int j = 0; j < k; j++)
        {
            // Normals sit half a step off the u axis: k = 4 gives 45, 135, 225 and 315 degrees.
            const double t = 6.283185307179586 * (j + 0.5) / k;
            zvInt64 m[3];
            // Scaling by 4096 before rounding keeps the direction close to the unit vector. The
            // rounded normal is in general only nearly perpendicular to n, so boundaries may lean
            // slightly against the support plane.
            for (int i = 0; i < 3; i++)
                m[i] = zvInt64(std::llround(4096.0 * (std::cos(t) * u[i] / lu + std::sin(t) * v[i] / lv)));
            // Subtracting len * 50000 moves the plane 50000 units out along m, since the offset is
            // measured in lengths of m. At c the equation then gives about -50000 * len, so c lies
            // behind each boundary and the polygon encloses it.
            const double len = std::sqrt(double(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
            polygon.setBoundaryPlaneId(j, addPlane(planes, m[0], m[1], m[2], through(m, c) - __int128(len * 50000.0)));
            polygon.setVertexId(j, NO_VERTEX);
        }
        // Has to follow the loop, because the corners depend on boundary planes that are set one
        // by one above.
        g.computePolygonVertices(id);
        return id;
    }

    // Each iteration rebuilds the same scene with the timer stopped, because splitting changes the
    // polygon collection. The timed part covers classification, splitting and the upkeep of the id
    // lists.
    void BM_BspSplit(benchmark::State& state)
    {
        const int numPolygons = 10000, numPlanes = 64;
        // Sums over all iterations; the ratios at the end are therefore averages of the whole run.
        double splits = 0, tests = 0, exact = 0, hits = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Seeding inside the loop gives each iteration the same polygons and the same cuts.
            std::mt19937_64 rng(0xB5B5ull);
            zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
            Geometry* g = new Geometry(planes);
            std::vector<PolygonId> live;
            for (int i = 0; i < numPolygons; i++)
                live.push_back(addPolygon(*g, rng, 4 + i % 5));
            std::vector<zvUint32> cuts;
            std::uniform_int_distribution<zvInt64> md(-4000, 4000), pd(-1000000, 1000000);
            for (int i = 0; i < numPlanes; i++)
            {
                // Setting the lowest bit makes the third component odd, hence nonzero, so the
                // normal cannot be the zero vector.
                const zvInt64 m[3] = {md(rng), md(rng), md(rng) | 1};
                const zvInt64 p[3] = {pd(rng), pd(rng), pd(rng)};
                cuts.push_back(addPlane(*planes, m[0], m[1], m[2], through(m, p)));
            }
            planes->getOrientationCache();
            // Baselines taken after the setup, so queries made while building the scene are left
            // out of the differences below.
            const int queries0 = planes->getOrientationCache()->m_numQueries;
            const int hits0 = planes->getOrientationCache()->m_numHits;
            state.ResumeTiming();
            std::vector<PolygonId> next;
            for (zvUint32 cut : cuts)
            {
                next.clear();
                for (PolygonId id : live)
                {
                    // One test is counted per corner, also for polygons that are not cut: an 8-gon
                    // adds 8 for each plane it meets. This is the denominator of the exact share.
                    tests += g->getPolygons()->getNumBoundaryPlanes(id);
                    // Any result other than INTERSECT passes the polygon on whole, under its old
                    // id.
                    if (g->classify(id, cut) != P::INTERSECT)
                    {
                        next.push_back(id);
                        continue;
                    }
                    // The id of the cut polygon is dropped and its two parts take its place, so
                    // the live list grows by one per split.
                    PolygonId in = 0, out = 0;
                    g->split(id, cut, in, out);
                    splits++;
                    next.push_back(in);
                    next.push_back(out);
                }
                // The parts become the input of the next plane. Swapping keeps the storage of both
                // vectors for reuse.
                live.swap(next);
            }
            state.PauseTiming();
            exact += planes->getOrientationCache()->m_numQueries - queries0;
            hits += planes->getOrientationCache()->m_numHits - hits0;
            benchmark::DoNotOptimize(live.size());
            // The geometry was built on the plane collection, so it is released first.
            g->removeReference();
            planes->removeReference();
            // The timer must run again before the body ends, as the next PauseTiming expects a
            // running timer.
            state.ResumeTiming();
        }
        state.counters["splits"] = benchmark::Counter(splits, benchmark::Counter::kIsRate);
        // Queries per counted vertex test: 2 queries for an 8-gon give 0.25. Both ratios fall back
        // to 0 when their denominator is zero.
        state.counters["exact"] = tests > 0 ? exact / tests : 0.0;
        state.counters["hits"] = exact > 0 ? hits / exact : 0.0;
    }
    BENCHMARK(BM_BspSplit)->Unit(benchmark::kMillisecond);

    /// Integer 8-gons on z = 0 around random centres, counter-clockwise.
    std::vector<std::vector<std::pair<zvInt64, zvInt64>>> octagons(int count)
    {
        // The fixed seed gives both clipping benchmarks the same rings.
        std::mt19937_64 rng(0x0C7A);
        std::uniform_int_distribution<zvInt64> cd(-1000, 1000), rd(800, 1200);
        std::vector<std::vector<std::pair<zvInt64, zvInt64>>> out;
        for (int i = 0; i < count; i++)
        {
            // Centres can lie up to about 2828 apart while two radii add up to at most 2400, so
            // some neighbouring rings overlap and others may miss each other.
            const zvInt64 cx = cd(rng), cy = cd(rng), r = rd(rng);
            std::vector<std::pair<zvInt64, zvInt64>> ring;
            for (int k = 0; k < 8; k++)
            {
                // Corners are 45 degrees apart. The extra turn of 0 to 0.6 radians differs between
                // consecutive rings, so a ring and its clip partner are not turned alike.
                const double t = 6.283185307179586 * k / 8 + 0.1 * (i % 7);
                ring.push_back(
                    {cx + zvInt64(std::llround(r * std::cos(t))), cy + zvInt64(std::llround(r * std::sin(t)))});
            }
            out.push_back(ring);
        }
        return out;
    }

    void BM_ClipBounds_Zv(benchmark::State& state)
    {
        const int count = 1000;
        // One ring more than there are pairs, because pair i clips ring i against ring i + 1.
        const auto rings = octagons(count + 1);
        zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
        Geometry* g = new Geometry(planes);
        const zvUint32 support = addPlane(*planes, 0, 0, 1, 0);
        std::vector<std::vector<zvUint32>> bounds;
        for (const auto& ring : rings)
        {
            std::vector<zvUint32> b;
            for (int k = 0; k < 8; k++)
            {
                const auto& a = ring[k];
                const auto& c = ring[(k + 1) % 8];
                // The edge direction turned clockwise, which points outward on a counter-clockwise
                // ring: the edge (0, 0) to (10, 0) gives (0, -10). The interior is thus behind the
                // plane, and the offset puts the plane through both ends of the edge.
                const zvInt64 nx = c.second - a.second, ny = a.first - c.first;
                b.push_back(addPlane(*planes, nx, ny, 0, -(__int128(nx) * a.first + __int128(ny) * a.second)));
            }
            bounds.push_back(b);
        }
        // Clipping a convex polygon by one line adds at most one edge, so 8 bounds cut by 8 others
        // need at most 16 entries.
        zvUint32 a[16], b[16];
        int total = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < count; i++)
            {
                // The bounds are copied afresh and both pointers reset for each pair, so no pair
                // depends on what the previous call left in the buffers.
                std::copy(bounds[i].begin(), bounds[i].end(), a);
                zvUint32* first = a;
                zvUint32* second = b;
                total += g->clipPolygonBounds(support, first, second, 8, bounds[i + 1].data(), 8);
            }
            benchmark::DoNotOptimize(total);
        }
        state.SetItemsProcessed(state.iterations() * count);
        g->removeReference();
        planes->removeReference();
    }
    BENCHMARK(BM_ClipBounds_Zv)->Unit(benchmark::kMicrosecond);

#if ZV_BENCH_HAVE_CLIPPER
    void BM_ClipBounds_Clipper(benchmark::State& state)
    {
        const int count = 1000;
        const auto rings = octagons(count + 1);
        std::vector<ClipperLib::Path> paths;
        for (const auto& ring : rings)
        {
            ClipperLib::Path p;
            for (const auto& q : ring)
                p.push_back(ClipperLib::IntPoint(q.first, q.second));
            paths.push_back(p);
        }
        size_t total = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < count; i++)
            {
                // A new clipper per pair puts its construction and the loading of both paths
                // inside the timing. The flag true marks the paths as closed.
                ClipperLib::Clipper clipper;
                clipper.AddPath(paths[i], ClipperLib::ptSubject, true);
                clipper.AddPath(paths[i + 1], ClipperLib::ptClip, true);
                ClipperLib::Paths result;
                clipper.Execute(ClipperLib::ctIntersection, result);
                total += result.size();
            }
            benchmark::DoNotOptimize(total);
        }
        state.SetItemsProcessed(state.iterations() * count);
    }
    BENCHMARK(BM_ClipBounds_Clipper)->Unit(benchmark::kMicrosecond);
#endif

    // The scene is built once and read by every iteration. The output is created and destroyed
    // inside the loop, so its memory work is timed too.
    void BM_ExtractGeometry(benchmark::State& state)
    {
        std::mt19937_64 rng(0xE7);
        zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
        planes->setPositionScale(1.0f);
        Geometry* g = new Geometry(planes);
        const int count = 100000;
        for (int i = 0; i < count; i++)
            addPolygon(*g, rng, 4 + i % 5);
        for (auto _ : state)
        {
            zvGeometry out;
            g->extractGeometry(out);
            benchmark::DoNotOptimize(out.m_vertices.begin());
        }
        state.SetItemsProcessed(state.iterations() * count);
        g->removeReference();
        planes->removeReference();
    }
    BENCHMARK(BM_ExtractGeometry)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
