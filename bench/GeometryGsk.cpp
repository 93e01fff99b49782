// Convex distance, penetration and ray casts of the geometry GSK; distance
// and penetration against libccd when the benchmark build found it.

#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_LIBCCD)
#include <ccd/ccd.h>
#endif

namespace
{
    // Times convex queries on random hulls whose generators use fixed seeds, so runs with the same
    // argument measure the same shapes. randomHull feeds makePairs, which places hull B at a
    // chosen distance from hull A, and the closest-point, penetration and libccd benchmarks draw
    // their work from those pairs. The ray cast benchmark uses a single hull, and the two triangle
    // benchmarks share the output of makeTriangles. Inputs are built before the timed loop, which
    // then walks them with a power-of-two mask, so array sizes and masks must change together. The
    // libccd benchmarks reach the same hulls through support and centre callbacks.
    struct Hull
    {
        std::vector<zvcdVertex> m_vertices;
        int m_num = 0;
    };

    /// Random points on a squashed sphere (all on the hull), padded to a multiple of four.
    Hull randomHull(std::mt19937& rng, int n, float radius)
    {
        // Three independent normal draws, once divided by their length, give directions spread
        // evenly over the sphere; uniform draws would crowd towards the corners of a cube.
        std::normal_distribution<float> g(0.0f, 1.0f);
        Hull h;
        for (int i = 0; i < n; ++i)
        {
            float x = g(rng), y = g(rng), z = g(rng);
            const float l = std::sqrt(x * x + y * y + z * z);
            // The 0.7 on y flattens the sphere into an ellipsoid, so with radius 1 a vertex lies
            // between 0.7 and 1 from the origin. The limits set by the callers' distances rest on
            // these two numbers.
            zvcdVertex v(zvVector4f(radius * x / l, 0.7f * radius * y / l, radius * z / l, 0.0f));
            // The w lane carries the vertex's index as raw bits, replacing the 0 written above, so
            // a vertex keeps its identity when it is copied out of the array.
            v.setWBits(i);
            h.m_vertices.push_back(v);
        }
        // m_num keeps the real count while the vector may be longer: n = 5 gives m_num 5 and 8
        // stored vertices.
        h.m_num = n;
        // Padding repeats the last vertex together with its index bits, so it adds no new point to
        // the hull. The registered sizes 8, 32 and 128 are already multiples of four, and n = 0
        // skips the loop, so back() is not called on an empty vector.
        while (h.m_vertices.size() & 3)
            h.m_vertices.push_back(h.m_vertices.back());
        return h;
    }

    // Two hulls and the pose between them. m_input.m_aTb takes B's local space into A's, the
    // direction in which ccdSupport applies it.
    struct Pair
    {
        Hull m_a, m_b;
        zvcdGsk::GetClosestPointInput m_input;
    };

    // Builds n pairs from one seeded generator. Equal arguments give equal pairs, which is what
    // lets the cold, warm and libccd runs be compared. The draws come in a fixed order (hull A,
    // hull B, direction), so adding a draw anywhere changes the pairs that follow.
    std::vector<Pair> makePairs(int n, int vertices, float distanceBetweenCentres)
    {
        std::mt19937 rng(1234);
        std::normal_distribution<float> g(0.0f, 1.0f);
        std::vector<Pair> pairs(n);
        for (Pair& p : pairs)
        {
            p.m_a = randomHull(rng, vertices, 1.0f);
            p.m_b = randomHull(rng, vertices, 1.0f);
            float x = g(rng), y = g(rng), z = g(rng);
            const float l = std::sqrt(x * x + y * y + z * z);
            zvRotationf r;
            // The same turn of 0.3 radians about z is used for each pair; what varies is the hulls
            // and the direction of the offset.
            r.setAxisAngle(zvVector4f(0, 0, 1, 0), 0.3f);
            // Dividing by l makes the offset exactly distanceBetweenCentres long. At 3.0 the hulls
            // are apart by at least 3 - 1 - 1 = 1; at 0.8 the two ellipsoids overlap, as each
            // holds a ball of radius 0.7 and 0.8 is less than 1.4.
            p.m_input.m_aTb.set(r, zvVector4f(distanceBetweenCentres * x / l, distanceBetweenCentres * y / l, distanceBetweenCentres * z / l, 0.0f));
        }
        return pairs;
    }

    void BM_GskClosestPointCold(benchmark::State& state)
    {
        const std::vector<Pair> pairs = makePairs(64, int(state.range(0)), 3.0f);
        size_t i = 0;
        for (auto _ : state)
        {
            // The mask wraps the counter over the 64 pairs: i = 64 goes back to pair 0. It works
            // because 64 is a power of two.
            const Pair& p = pairs[i++ & 63];
            zvcdGsk::Cache cache;
            // A newly initialised cache per query means that nothing learnt from an earlier pair
            // helps this one. The cost of init is part of the measured time.
            cache.init();
            zvcdGsk::GetClosestPointOutput out;
            benchmark::DoNotOptimize(zvcdGsk::getClosestPoint(p.m_a.m_vertices.data(), p.m_a.m_num, p.m_b.m_vertices.data(), p.m_b.m_num,
                                                              p.m_input, cache, out));
            // The result is also written through a reference, so it must be kept alive as well as
            // the returned status, or the compiler could drop the work that fills it.
            benchmark::DoNotOptimize(out);
        }
    }
    BENCHMARK(BM_GskClosestPointCold)->Arg(8)->Arg(32)->Arg(128);

    void BM_GskClosestPointWarm(benchmark::State& state)
    {
        const std::vector<Pair> pairs = makePairs(64, int(state.range(0)), 3.0f);
        // One cache per pair, under the same index. Sharing one between pairs would start a query
        // from another pair's state.
        std::vector<zvcdGsk::Cache> caches(64);
        // An untimed pass over the very inputs used below fills the caches, so the timed loop
        // starts from the result of the same query, with nothing having moved.
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            caches[k].init();
            zvcdGsk::GetClosestPointOutput out;
            zvcdGsk::getClosestPoint(pairs[k].m_a.m_vertices.data(), pairs[k].m_a.m_num, pairs[k].m_b.m_vertices.data(), pairs[k].m_b.m_num,
                                     pairs[k].m_input, caches[k], out);
        }
        size_t i = 0;
        for (auto _ : state)
        {
            const size_t k = i++ & 63;
            const Pair& p = pairs[k];
            zvcdGsk::GetClosestPointOutput out;
            benchmark::DoNotOptimize(zvcdGsk::getClosestPoint(p.m_a.m_vertices.data(), p.m_a.m_num, p.m_b.m_vertices.data(), p.m_b.m_num,
                                                              p.m_input, caches[k], out));
            benchmark::DoNotOptimize(out);
        }
    }
    BENCHMARK(BM_GskClosestPointWarm)->Arg(8)->Arg(32)->Arg(128);

    void BM_GskPenetration(benchmark::State& state)
    {
        // The short centre distance is the one difference from the cold benchmark: the query and
        // the fresh cache per call are the same, but the shapes interpenetrate.
        const std::vector<Pair> pairs = makePairs(64, int(state.range(0)), 0.8f);
        size_t i = 0;
        for (auto _ : state)
        {
            const Pair& p = pairs[i++ & 63];
            zvcdGsk::Cache cache;
            cache.init();
            zvcdGsk::GetClosestPointOutput out;
            benchmark::DoNotOptimize(zvcdGsk::getClosestPoint(p.m_a.m_vertices.data(), p.m_a.m_num, p.m_b.m_vertices.data(), p.m_b.m_num,
                                                              p.m_input, cache, out));
            benchmark::DoNotOptimize(out);
        }
    }
    BENCHMARK(BM_GskPenetration)->Arg(8)->Arg(32)->Arg(128);

    void BM_GskRayCast(benchmark::State& state)
    {
        std::mt19937 rng(5);
        const Hull h = randomHull(rng, int(state.range(0)), 1.0f);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        std::vector<zvcdGsk::RayCastInput> rays(64);
        for (zvcdGsk::RayCastInput& r : rays)
        {
            // Rays start at x = 5 and move by -10, ending at x = -5, so they pass right across a
            // hull that reaches at most 1 from the origin. Halfway, y and z lie within 0.5 + 0.25
            // = 0.75 of the axis, so a ray may also pass beside the hull.
            r.m_from.set(5.0f, u(rng), u(rng), 0.0f);
            r.m_direction.set(-10.0f, u(rng), u(rng), 0.0f);
            r.m_aTb.setIdentity();
            r.m_radiusAndTolerance.set(0.0f, 1e-6f, 0.0f, 0.0f);
        }
        size_t i = 0;
        for (auto _ : state)
        {
            zvcdGsk::RayCastOutput out;
            // The fraction is set to 1, the full length of the ray, before each cast, so that no
            // value from an earlier ray takes part.
            out.m_fraction.setAll(1.0f);
            benchmark::DoNotOptimize(zvcdGsk::rayCastVertexShape(h.m_vertices.data(), h.m_num, rays[i++ & 63], out));
            benchmark::DoNotOptimize(out);
        }
    }
    BENCHMARK(BM_GskRayCast)->Arg(8)->Arg(32)->Arg(128);

    // Flat arrays in which triangle k owns m_v[3k] to m_v[3k + 2], while m_rays[k] is its ray in
    // the single-ray test.
    struct Triangles
    {
        std::vector<zvVector4f> m_v;
        std::vector<zvcdRay> m_rays;
    };

    Triangles makeTriangles()
    {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        Triangles t;
        for (int i = 0; i < 256; ++i)
        {
            for (int k = 0; k < 3; ++k)
                t.m_v.push_back(zvVector4f(u(rng), u(rng), 0.2f * u(rng), 0.0f));
            zvcdRay r;
            // Triangles lie in the slab z = 0 to 0.2 and rays run from z = 1 down to -1, so each
            // ray crosses the slab between fractions 0.4 and 0.5. Whether it hits depends on x and
            // y alone.
            r.setEndPoints(zvVector4f(u(rng), u(rng), 1.0f, 0.0f), zvVector4f(u(rng), u(rng), -1.0f, 0.0f));
            t.m_rays.push_back(r);
        }
        return t;
    }

    void BM_RayTriangle(benchmark::State& state)
    {
        const Triangles t = makeTriangles();
        size_t i = 0;
        for (auto _ : state)
        {
            const size_t k = i++ & 255;
            // Both are made anew per call, so a hit found by the previous ray cannot shorten this
            // one.
            zvVector4f fraction(1, 1, 1, 1), normal;
            benchmark::DoNotOptimize(zvcdIntersectRayTriangle(t.m_rays[k], t.m_v[3 * k], t.m_v[3 * k + 1], t.m_v[3 * k + 2], 0, fraction, normal));
            benchmark::DoNotOptimize(fraction);
        }
    }
    BENCHMARK(BM_RayTriangle);

    void BM_RayBundleTriangle(benchmark::State& state)
    {
        const Triangles t = makeTriangles();
        // 64 bundles of four use up the 256 rays: bundle b takes rays 4b to 4b + 3, the last one
        // 252 to 255.
        std::vector<zvcdRayBundle> bundles(64);
        for (size_t b = 0; b < bundles.size(); ++b)
        {
            for (int c = 0; c < 3; ++c)
            {
                const zvcdRay* r = &t.m_rays[4 * b];
                zvVector4f s[4], e[4];
                for (int l = 0; l < 4; ++l)
                {
                    s[l] = r[l].m_origin;
                    // A ray stores origin and displacement while a bundle wants end points, so the
                    // end is rebuilt as their sum.
                    e[l].setAdd(r[l].m_origin, r[l].m_direction);
                }
                // Transposes four rays into lanes: m_start[c] holds component c of the four
                // starts, so lane l belongs to ray 4b + l throughout.
                bundles[b].m_start[c].set(s[0].getComponent(c), s[1].getComponent(c), s[2].getComponent(c), s[3].getComponent(c));
                bundles[b].m_end[c].set(e[0].getComponent(c), e[1].getComponent(c), e[2].getComponent(c), e[3].getComponent(c));
            }
            // Binary 1111, one bit per lane, marks the four rays as active.
            bundles[b].m_activeMask.set(15);
        }
        size_t i = 0;
        for (auto _ : state)
        {
            // The counter is kept unmasked because it is wrapped twice, by 63 for bundles and by
            // 255 for triangles. Triangle 64 thus meets bundle 0 again, and triangle 5 is tested
            // with rays 20 to 23 rather than with ray 5.
            const size_t k = i++;
            const size_t tri = k & 255;
            zvVector4f fractions(1, 1, 1, 1);
            zvFourTransposedPoints normals;
            benchmark::DoNotOptimize(zvcdIntersectRayBundleTriangle(bundles[k & 63], t.m_v[3 * tri], t.m_v[3 * tri + 1], t.m_v[3 * tri + 2],
                                                                    zvSimdReal(1e-4f), normals, fractions));
            benchmark::DoNotOptimize(fractions);
        }
        // One call tests four rays, so the item rate counts rays. BM_RayTriangle reports no items;
        // its time per iteration is already the time of one ray.
        state.SetItemsProcessed(state.iterations() * 4);
    }
    BENCHMARK(BM_RayBundleTriangle);

#if defined(ZV_BENCH_HAVE_LIBCCD)
    // The object handed to libccd as a void pointer. It borrows hull and transform, so the pair
    // must outlive the call.
    struct CcdHull
    {
        const Hull* m_hull;
        const zvTransformf* m_transform; // null for A
    };

    // Support callback: returns the hull vertex farthest along dir, in A's space. B's vertices
    // stay in local space; the direction is turned into that space once and the winner alone is
    // transformed back, which saves transforming each vertex. The scan is linear, so its cost is
    // part of the libccd timings.
    void ccdSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
    {
        const CcdHull* h = static_cast<const CcdHull*>(obj);
        zvVector4f d(float(dir->v[0]), float(dir->v[1]), float(dir->v[2]), 0.0f);
        if (h->m_transform)
            d.setRotatedInverseDir(h->m_transform->getRotation(), d);
        int best = 0;
        float bestDot = -3.4e38f;
        // Runs to m_num, leaving out the padding. The strict comparison keeps the lowest index on
        // a tie, and dir need not have unit length, because scaling it does not change which dot
        // product is largest.
        for (int i = 0; i < h->m_hull->m_num; ++i)
        {
            const float v = h->m_hull->m_vertices[i].dot<3>(d).getReal();
            if (v > bestDot)
            {
                bestDot = v;
                best = i;
            }
        }
        zvVector4f p = h->m_hull->m_vertices[best];
        if (h->m_transform)
            p.setTransformedPos(*h->m_transform, p);
        out->v[0] = p.getComponent<0>();
        out->v[1] = p.getComponent<1>();
        out->v[2] = p.getComponent<2>();
    }

    /// Interior point for the portal method: the shape's origin (the hulls surround it).
    void ccdCenter(const void* obj, ccd_vec3_t* out)
    {
        const CcdHull* h = static_cast<const CcdHull*>(obj);
        const zvVector4f c = h->m_transform ? h->m_transform->getTranslation() : zvVector4f(0, 0, 0, 0);
        out->v[0] = c.getComponent<0>();
        out->v[1] = c.getComponent<1>();
        out->v[2] = c.getComponent<2>();
    }

    void BM_CcdIntersect(benchmark::State& state)
    {
        // Same arguments as the cold closest-point benchmark, hence the same separated pairs. The
        // libccd call answers just whether they intersect, while getClosestPoint also fills a
        // closest-point output.
        const std::vector<Pair> pairs = makePairs(64, int(state.range(0)), 3.0f);
        ccd_t ccd;
        // CCD_INIT resets the whole struct, callbacks included, so it must come before the
        // assignments below.
        CCD_INIT(&ccd);
        ccd.support1 = ccdSupport;
        ccd.support2 = ccdSupport;
        size_t i = 0;
        for (auto _ : state)
        {
            const Pair& p = pairs[i++ & 63];
            // A gets a null transform and so defines the common space; B is placed in it by m_aTb.
            // Both structs live on the stack for the length of the call.
            const CcdHull a = {&p.m_a, nullptr}, b = {&p.m_b, &p.m_input.m_aTb};
            benchmark::DoNotOptimize(ccdGJKIntersect(&a, &b, &ccd));
        }
    }
    BENCHMARK(BM_CcdIntersect)->Arg(8)->Arg(32)->Arg(128);

    void BM_CcdPenetrationEpa(benchmark::State& state)
    {
        const std::vector<Pair> pairs = makePairs(64, int(state.range(0)), 0.8f);
        ccd_t ccd;
        CCD_INIT(&ccd);
        ccd.support1 = ccdSupport;
        ccd.support2 = ccdSupport;
        size_t i = 0;
        for (auto _ : state)
        {
            const Pair& p = pairs[i++ & 63];
            const CcdHull a = {&p.m_a, nullptr}, b = {&p.m_b, &p.m_input.m_aTb};
            ccd_real_t depth;
            ccd_vec3_t dir, pos;
            benchmark::DoNotOptimize(ccdGJKPenetration(&a, &b, &ccd, &depth, &dir, &pos));
            benchmark::DoNotOptimize(depth);
        }
    }
    BENCHMARK(BM_CcdPenetrationEpa)->Arg(8)->Arg(32)->Arg(128);

    void BM_CcdPenetrationMpr(benchmark::State& state)
    {
        const std::vector<Pair> pairs = makePairs(64, int(state.range(0)), 0.8f);
        ccd_t ccd;
        CCD_INIT(&ccd);
        ccd.support1 = ccdSupport;
        ccd.support2 = ccdSupport;
        // The portal method starts from a point inside each shape, so it needs these two callbacks
        // on top of the support functions. The GJK-based runs above leave them unset.
        ccd.center1 = ccdCenter;
        ccd.center2 = ccdCenter;
        size_t i = 0;
        for (auto _ : state)
        {
            const Pair& p = pairs[i++ & 63];
            const CcdHull a = {&p.m_a, nullptr}, b = {&p.m_b, &p.m_input.m_aTb};
            ccd_real_t depth;
            ccd_vec3_t dir, pos;
            benchmark::DoNotOptimize(ccdMPRPenetration(&a, &b, &ccd, &depth, &dir, &pos));
            benchmark::DoNotOptimize(depth);
        }
    }
    BENCHMARK(BM_CcdPenetrationMpr)->Arg(8)->Arg(32)->Arg(128);
#endif
}

ZV_BENCHMARK_MAIN();
