// Exact orientation of plane-triple vertices against planes, as polygon
// classification asks it: grid vertices (three planes through an integer
// point and two more grid points each, tested against the plane of three
// grid points) and general triples of full-width planes, each with random
// tested planes and with near-degenerate ones (through the vertex or one unit
// off it), with and without the cache. The counters give the share decided
// by the distance filter, by the double determinants and by the exact stage,
// and the cache's hit rate. Peers: CGAL's filtered point orientation on the
// same grid quadruples and its exact rational side test on the general ones.
// Also the corners of the general triples per second.

#include <Support/BenchSupport.h>

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CGAL
#include <CGAL/Cartesian.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Gmpq.h>
#include <CGAL/intersections.h>
#endif

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates P;
    typedef __int128 I128;
    constexpr int kCount = 4096;
    // Largest grid coordinate, 2^23 - 1 = 8388607.
    constexpr zvInt64 kTop = (1 << 23) - 1;

    // Coefficients of c0 x + c1 y + c2 z + c3 = 0, held in 128 bits because the offset outgrows
    // 64: a normal component near 2^48 times a coordinate near 2^23 is already about 2^71.
    struct Eqn
    {
        I128 m_c[4];
    };

    Plane toPlane(const Eqn& e)
    {
        zvInt64Vector4 n;
        // The normal is narrowed to 64 bits. That loses nothing here: grid normals stay near 2^47
        // and the general ones within 2^49.
        n.set(zvInt64(e.m_c[0]), zvInt64(e.m_c[1]), zvInt64(e.m_c[2]), 0);
        zvSimdInt128 w;
        // The cast keeps the two's complement bits, so a negative offset passes through an
        // unsigned setter unchanged.
        w.setU128((unsigned __int128)e.m_c[3]);
        Plane p;
        p.setExactEquation(n, w, false);
        return p;
    }

    // The normal is the cross product of b - a and c - a, and the offset is chosen so that a
    // satisfies the equation exactly. For (1,0,0), (0,1,0), (0,0,1) the result is x + y + z - 1 =
    // 0. Points on one line give a zero normal, which makeQuads rejects.
    Eqn planeThrough(const zvInt64* a, const zvInt64* b, const zvInt64* c)
    {
        I128 u[3], v[3];
        for (int i = 0; i < 3; i++)
        {
            u[i] = b[i] - a[i];
            v[i] = c[i] - a[i];
        }
        Eqn e;
        e.m_c[0] = u[1] * v[2] - u[2] * v[1];
        e.m_c[1] = u[2] * v[0] - u[0] * v[2];
        e.m_c[2] = u[0] * v[1] - u[1] * v[0];
        e.m_c[3] = -(e.m_c[0] * a[0] + e.m_c[1] * a[1] + e.m_c[2] * a[2]);
        return e;
    }

    /// One query: four planes, ids, the stored vertex and the grid points of a grid case.
    struct Quad
    {
        // Planes 0 to 2 define the vertex and plane 3 is tested against it; m_planes and m_ids
        // follow the same order.
        Eqn m_eqn[4];
        Plane m_planes[4];
        zvUint32 m_ids[4];
        zvVector4d m_vertex;
        // Filled for the two grid sets only, the ones the point-based CGAL benchmark is registered
        // for.
        zvInt64 m_points[4][3]; // a, b, c, v of a grid case
    };

    // The values offset the seed in makeQuads and index s_sets, so the order here must match the
    // initialiser there.
    enum Set
    {
        GRID,
        GRID_NEAR,
        GENERAL,
        GENERAL_NEAR,
    };

    // Draws queries until kCount are accepted. A rejected one does not raise the count, so its
    // place is drawn again and the patterns that depend on quads.size() have no gaps.
    std::vector<Quad> makeQuads(Set set)
    {
        std::mt19937_64 rng(0x5EED + set);
        std::uniform_int_distribution<zvInt64> grid(0, kTop);
        const zvInt64 full = (zvInt64(1) << 48) - 1;
        std::uniform_int_distribution<zvInt64> normal(-full, full);
        std::vector<Quad> quads;
        while (int(quads.size()) < kCount)
        {
            Quad q;
            // The point the planes are built around; in the grid sets it is the exact vertex of
            // planes 0 to 2.
            const zvInt64 g[3] = {grid(rng), grid(rng), grid(rng)};
            if (set == GRID || set == GRID_NEAR)
            {
                zvInt64 pts[7][3];
                for (auto& p : pts)
                    for (zvInt64& x : p)
                        x = grid(rng);
                // Each plane takes g and its own pair of points, entries 0 to 5; entry 6 is left
                // for the tested plane.
                for (int i = 0; i < 3; i++)
                    q.m_eqn[i] = planeThrough(g, pts[2 * i], pts[2 * i + 1]);
                zvInt64 a[3] = {g[0], g[1], g[2]};
                if (set == GRID_NEAR)
                    a[quads.size() % 3] += (quads.size() & 1) ? 1 : 0;
                else
                    for (int i = 0; i < 3; i++)
                        a[i] = pts[6][i];
                zvInt64 b[3], c[3];
                for (int i = 0; i < 3; i++)
                {
                    b[i] = grid(rng);
                    c[i] = grid(rng);
                }
                q.m_eqn[3] = planeThrough(a, b, c);
                for (int i = 0; i < 3; i++)
                {
                    q.m_points[0][i] = a[i];
                    q.m_points[1][i] = b[i];
                    q.m_points[2][i] = c[i];
                    // The vertex goes last, in the place of the query point for the orientation of
                    // a, b, c and v.
                    q.m_points[3][i] = g[i];
                }
            }
            else
            {
                for (int i = 0; i < 4; i++)
                {
                    const zvInt64* p = g;
                    zvInt64 r[3] = {grid(rng), grid(rng), grid(rng)};
                    // In the general random set the tested plane passes near a point of its own,
                    // so it has no tie to the vertex.
                    if (i == 3 && set == GENERAL)
                        p = r;
                    for (int k = 0; k < 3; k++)
                        q.m_eqn[i].m_c[k] = normal(rng);
                    // The first part puts the plane through p, and the random part shifts it by
                    // less than 2^46. Against a normal of length around 2^48 that is typically a
                    // fraction of a unit, so the planes meet near g but in general not at an
                    // integer point.
                    q.m_eqn[i].m_c[3] =
                        -(q.m_eqn[i].m_c[0] * p[0] + q.m_eqn[i].m_c[1] * p[1] + q.m_eqn[i].m_c[2] * p[2]) +
                        normal(rng) / 4;
                }
                if (set == GENERAL_NEAR)
                {
                    // The difference of planes 0 and 1 vanishes wherever both do, so this plane
                    // contains the vertex exactly. It replaces the fourth plane drawn above.
                    for (int k = 0; k < 4; k++)
                        q.m_eqn[3].m_c[k] = q.m_eqn[0].m_c[k] - q.m_eqn[1].m_c[k];
                    // Changes the offset by -1, 0 or 1 for queries 0, 1 and 2, and so on in turn.
                    // The step is one unit of the integer equation, far less than a unit of
                    // length.
                    q.m_eqn[3].m_c[3] += zvInt64(quads.size() % 3) - 1;
                }
            }
            bool zero = false;
            for (int i = 0; i < 4; i++)
            {
                q.m_planes[i] = toPlane(q.m_eqn[i]);
                zero = zero || (q.m_eqn[i].m_c[0] == 0 && q.m_eqn[i].m_c[1] == 0 && q.m_eqn[i].m_c[2] == 0);
                // Random ids as in a large collection: the slot depends on the
                // low 12 bits of every index only.
                q.m_ids[i] = zvUint32(6 + (rng() & 0xFFFFF));
            }
            bool det3Negative, det3Zero;
            // A zero determinant means the first three planes do not meet in a single point. The
            // sign itself is not used.
            P::exactDet3Sign(q.m_planes[0], q.m_planes[1], q.m_planes[2], det3Negative, det3Zero);
            if (zero || det3Zero)
                continue;
            // Comes after the rejection, so a vertex is computed only for planes that have one.
            zvcdPlanarGeometry::approximateVertex(q.m_planes, q.m_vertex);
            quads.push_back(q);
        }
        return quads;
    }

    const std::vector<Quad>& quads(Set set)
    {
        // Built on the first call, all four sets together, and shared by the benchmarks
        // afterwards. Callers fetch the set before their timed loop, so this work is not measured.
        static const std::vector<Quad> s_sets[4] = {makeQuads(GRID), makeQuads(GRID_NEAR), makeQuads(GENERAL),
                                                    makeQuads(GENERAL_NEAR)};
        return s_sets[set];
    }

    void BM_Orientation_Zv(benchmark::State& state, Set set, bool cached)
    {
        zvBench::init();
        const std::vector<Quad>& q = quads(set);
        // Which stage decides each query, measured once beside the timing.
        int byDistance = 0, byDoubles = 0, byExact = 0;
        // Walks the stages in turn: the distance, then the double determinants, then the rest as
        // exact. Each query falls into one class, so the three shares add up to 1.
        for (const Quad& x : q)
        {
            const double* e = x.m_planes[3].m_dEqn;
            // The value of the tested plane's double equation at the stored vertex.
            const double delta = e[0] * x.m_vertex.getComponent<0>() + e[1] * x.m_vertex.getComponent<1>() +
                                 e[2] * x.m_vertex.getComponent<2>() + e[3];
            bool negative;
            if (std::fabs(delta) >= P::DISTANCE_MARGIN)
                byDistance++;
            else if (P::approxDet4Sign(x.m_planes[0], x.m_planes[1], x.m_planes[2], x.m_planes[3], negative))
                byDoubles++;
            else
                byExact++;
        }
        // The collection is here to supply the cache; the query planes come from the quads. The
        // cache is read for its counters further down, so the reference is dropped last.
        zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
        P::OrientationCache* cache = cached ? planes->getOrientationCache() : ZV_NULL;
        int acc = 0;
        for (auto _ : state)
        {
            for (const Quad& x : q)
            {
                acc += P::orientation(x.m_vertex, x.m_planes[0], x.m_planes[1], x.m_planes[2], x.m_planes[3], x.m_ids,
                                      cache);
            }
            benchmark::DoNotOptimize(acc);
        }
        const double n = double(q.size());
        state.counters["distance"] = byDistance / n;
        state.counters["doubles"] = byDoubles / n;
        state.counters["exact"] = byExact / n;
        // Guards against a missing cache and a division by zero. The counts span all passes, which
        // repeat the same queries with the same ids, so hits can stem from earlier passes.
        if (cache && cache->m_numQueries > 0)
            state.counters["hits"] = double(cache->m_numHits) / cache->m_numQueries;
        state.SetItemsProcessed(state.iterations() * zvInt64(q.size()));
        planes->removeReference();
    }
    BENCHMARK_CAPTURE(BM_Orientation_Zv, grid_nocache, GRID, false);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, grid_cache, GRID, true);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, gridNear_nocache, GRID_NEAR, false);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, gridNear_cache, GRID_NEAR, true);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, general_nocache, GENERAL, false);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, general_cache, GENERAL, true);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, generalNear_nocache, GENERAL_NEAR, false);
    BENCHMARK_CAPTURE(BM_Orientation_Zv, generalNear_cache, GENERAL_NEAR, true);

    void BM_ApproximateVertex(benchmark::State& state)
    {
        zvBench::init();
        const std::vector<Quad>& q = quads(GENERAL);
        zvVector4d v;
        double acc = 0.0;
        for (auto _ : state)
        {
            for (const Quad& x : q)
            {
                zvcdPlanarGeometry::approximateVertex(x.m_planes, v);
                // Summing one component is enough to keep the computed vertex in use.
                acc += v.getComponent<0>();
            }
            benchmark::DoNotOptimize(acc);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(q.size()));
    }
    BENCHMARK(BM_ApproximateVertex);

#if ZV_BENCH_HAVE_CGAL
    // The first kernel works on doubles with filtered exact predicates, the second on rationals
    // throughout.
    typedef CGAL::Exact_predicates_inexact_constructions_kernel Epick;
    typedef CGAL::Cartesian<CGAL::Gmpq> Exact;

    void BM_Orientation_CgalEpick(benchmark::State& state, Set set)
    {
        const std::vector<Quad>& q = quads(set);
        std::vector<Epick::Point_3> pts;
        for (const Quad& x : q)
            for (const auto& p : x.m_points)
                pts.emplace_back(double(p[0]), double(p[1]), double(p[2]));
        int acc = 0;
        for (auto _ : state)
        {
            for (size_t i = 0; i < pts.size(); i += 4)
                acc += int(CGAL::orientation(pts[i], pts[i + 1], pts[i + 2], pts[i + 3]));
            benchmark::DoNotOptimize(acc);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(q.size()));
    }
    BENCHMARK_CAPTURE(BM_Orientation_CgalEpick, grid, GRID);
    BENCHMARK_CAPTURE(BM_Orientation_CgalEpick, gridNear, GRID_NEAR);

    // Writes a 128-bit value in decimal so that it can be passed to Gmpz as text. Digits are taken
    // from the low end and put in front: 120 grows as "0", "20", "120". Zero is handled apart,
    // since the loop would leave it empty.
    std::string decimal(I128 v)
    {
        const bool negative = v < 0;
        // Unsigned negation also covers the most negative value.
        unsigned __int128 m = negative ? (unsigned __int128)0 - (unsigned __int128)v : (unsigned __int128)v;
        std::string s = m ? "" : "0";
        while (m)
        {
            s.insert(s.begin(), char('0' + int(m % 10)));
            m /= 10;
        }
        return negative ? "-" + s : s;
    }

    void BM_Orientation_CgalExact(benchmark::State& state, Set set)
    {
        const std::vector<Quad>& q = quads(set);
        std::vector<Exact::Plane_3> planes;
        for (const Quad& x : q)
            for (const Eqn& e : x.m_eqn)
            {
                CGAL::Gmpq c[4];
                for (int k = 0; k < 4; k++)
                    c[k] = CGAL::Gmpq(CGAL::Gmpz(decimal(e.m_c[k])));
                planes.emplace_back(c[0], c[1], c[2], c[3]);
            }
        int acc = 0;
        for (auto _ : state)
        {
            for (size_t i = 0; i < planes.size(); i += 4)
            {
                // The vertex is computed anew for each query inside the timed loop, so this
                // measures the construction along with the side test.
                const auto r = CGAL::intersection(planes[i], planes[i + 1], planes[i + 2]);
                if (r)
                {
                    // The intersection of three planes may also be a line or a plane; boost::get
                    // then returns null and the query adds nothing.
                    if (const Exact::Point_3* p = boost::get<Exact::Point_3>(&*r))
                        acc += int(planes[i + 3].oriented_side(*p));
                }
            }
            benchmark::DoNotOptimize(acc);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(q.size()));
    }
    // Only the general sets are registered here, the grid sets being covered by the point
    // orientation above.
    BENCHMARK_CAPTURE(BM_Orientation_CgalExact, general, GENERAL)->Unit(benchmark::kMillisecond);
    BENCHMARK_CAPTURE(BM_Orientation_CgalExact, generalNear, GENERAL_NEAR)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
