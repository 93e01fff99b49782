// Support queries of convex vertices shapes of 8, 32 and 256 points, one
// direction per call and batches of 256 directions, against Bullet's
// btConvexHullShape on the same points (when the build finds Bullet), and
// the shape's two ray paths (planes and GSK) on a box, and the triangle's
// single and bundle ray casts against a plain scalar ray-triangle test.

#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#endif

namespace
{
    constexpr int NUM_DIRECTIONS = 256;

    /// Points on a unit sphere (all of them hull vertices) and unit query directions.
    struct Scene
    {
        std::vector<zvVector4f> m_points;
        std::vector<zvVector4f> m_directions;
    };

    // Normalised normal samples, spread evenly over the sphere. Only the first three components
    // are normalised; the fourth stays 0.
    zvVector4f randomUnit(std::mt19937& rng)
    {
        std::normal_distribution<float> g(0.0f, 1.0f);
        zvVector4f v(g(rng), g(rng), g(rng), 0.0f);
        v.normalize<3>();
        return v;
    }

    // Returns the scene for n points and creates it on first request, so the benchmarks of one
    // size share the same points and directions.
    const Scene& scene(int n)
    {
        static std::vector<std::pair<int, Scene>> cache;
        for (auto& c : cache)
            if (c.first == n)
                return c.second;
        // The seed depends only on n, 63352 for n = 8, so a scene is the same in each run whatever
        // the order of the benchmarks. Points are drawn before directions from one sequence, so
        // the directions differ between sizes.
        std::mt19937 rng{unsigned(n) * 7919u};
        Scene s;
        for (int i = 0; i < n; ++i)
            s.m_points.push_back(randomUnit(rng));
        for (int i = 0; i < NUM_DIRECTIONS; ++i)
            s.m_directions.push_back(randomUnit(rng));
        cache.emplace_back(n, s);
        // The reference points into the vector. A later call with a new size may move the scenes,
        // so a caller must not hold it across such a call.
        return cache.back().second;
    }

    // Returns a new shape whose reference the caller must drop with removeReference().
    zvpConvexVerticesShape* makeShape(const Scene& s)
    {
        // A view of the points as floats: the stride is the size of a whole vector, so the fourth
        // component is stepped over.
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(s.m_points.data()), int(s.m_points.size()),
                             int(sizeof(zvVector4f)));
        zvArray<zvVector4f> noPlanes;
        return new zvpConvexVerticesShape(sv, noPlanes, 0.0f);
    }

    // One query per iteration, made through a base class pointer, so the time per iteration is the
    // time of a single virtual call with its answer.
    void BM_SupportSingle_Zv(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvpConvexVerticesShape* shape = makeShape(s);
        const zvpShape* asShape = shape;
        int k = 0;
        for (auto _ : state)
        {
            zvcdVertex v;
            asShape->getSupportingVertex(s.m_directions[k], v);
            benchmark::DoNotOptimize(v);
            // Steps through the directions and wraps from 255 to 0. The mask requires
            // NUM_DIRECTIONS to be a power of two.
            k = (k + 1) & (NUM_DIRECTIONS - 1);
        }
        state.SetItemsProcessed(state.iterations());
        shape->removeReference();
    }

    // Makes one virtual call per direction and stores the answers in an array, 256 per iteration.
    // The Bullet counterpart answers the same list with a single call.
    void BM_SupportBatched_Zv(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvpConvexVerticesShape* shape = makeShape(s);
        const zvpShape* asShape = shape;
        std::vector<zvcdVertex> out(NUM_DIRECTIONS);
        for (auto _ : state)
        {
            for (int k = 0; k < NUM_DIRECTIONS; ++k)
                asShape->getSupportingVertex(s.m_directions[k], out[k]);
            benchmark::DoNotOptimize(out.data());
            // Together with the escaped pointer above, this forces the stored vertices to be
            // written in each iteration.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_DIRECTIONS);
        shape->removeReference();
    }

#if defined(ZV_BENCH_HAVE_BULLET)
    // Packs the coordinates as triples of btScalar, which also converts them when Bullet is built
    // with double precision.
    btConvexHullShape makeBulletHull(const Scene& s)
    {
        std::vector<btScalar> pts;
        for (const zvVector4f& p : s.m_points)
        {
            pts.push_back(p.getComponent<0>());
            pts.push_back(p.getComponent<1>());
            pts.push_back(p.getComponent<2>());
        }
        // The hull copies the points, so the local vector may go away when this function returns.
        btConvexHullShape hull(pts.data(), int(s.m_points.size()), 3 * sizeof(btScalar));
        // With no margin the hull is that of the points alone, in line with the zero radius given
        // in makeShape().
        hull.setMargin(0.0f);
        return hull;
    }

    std::vector<btVector3> bulletDirections(const Scene& s)
    {
        std::vector<btVector3> d;
        for (const zvVector4f& v : s.m_directions)
            d.emplace_back(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
        return d;
    }

    void BM_SupportSingle_Bullet(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        btConvexHullShape hull = makeBulletHull(s);
        const btConvexShape* asShape = &hull;
        const std::vector<btVector3> dirs = bulletDirections(s);
        int k = 0;
        for (auto _ : state)
        {
            // Asked through the base class pointer, as in the kit's single query, and without the
            // margin.
            btVector3 v = asShape->localGetSupportingVertexWithoutMargin(dirs[k]);
            benchmark::DoNotOptimize(v);
            k = (k + 1) & (NUM_DIRECTIONS - 1);
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_SupportBatched_Bullet(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        btConvexHullShape hull = makeBulletHull(s);
        const btConvexShape* asShape = &hull;
        const std::vector<btVector3> dirs = bulletDirections(s);
        std::vector<btVector3> out(NUM_DIRECTIONS);
        for (auto _ : state)
        {
            // A single virtual call fills the whole output array, which must hold at least
            // NUM_DIRECTIONS entries.
            asShape->batchedUnitVectorGetSupportingVertexWithoutMargin(dirs.data(), out.data(), NUM_DIRECTIONS);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_DIRECTIONS);
    }
#endif

    /// Rays through a unit box from random points on a sphere of radius 3 to the opposite side.
    void rayCastBox(benchmark::State& state, bool withPlanes)
    {
        std::vector<zvVector4f> corners;
        // Bits 0, 1 and 2 of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
        for (int i = 0; i < 8; ++i)
            corners.push_back(zvVector4f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
        zvArray<zvVector4f> planes;
        if (withPlanes)
        {
            for (int a = 0; a < 3; ++a)
                for (float sgn : {1.0f, -1.0f})
                {
                    // Plane equations with an outward normal and -1 in the fourth component: for a
                    // = 0 the pair is x - 1 = 0 and -x - 1 = 0. They describe the same box as the
                    // corners and must be changed together with them.
                    zvVector4f p(0, 0, 0, -1.0f);
                    p.setComponent(a, sgn);
                    planes.pushBack(p);
                }
        }
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(corners.data()), 8, int(sizeof(zvVector4f)));
        zvpConvexVerticesShape* shape = new zvpConvexVerticesShape(sv, planes, 0.0f);
        std::mt19937 rng(77);
        std::vector<zvpShapeRayCastInput> rays(NUM_DIRECTIONS);
        for (zvpShapeRayCastInput& r : rays)
        {
            r.m_from = randomUnit(rng);
            r.m_from.mul(zvSimdReal(3.0f));
            r.m_to = randomUnit(rng);
            r.m_to.mul(zvSimdReal(0.5f));
            // The end is half a unit vector minus the start, so the middle of the ray is at most
            // 0.25 from the origin and the ray always crosses the box. From (3, 0, 0) with the
            // unit vector (0, 1, 0) it ends at (-3, 0.5, 0) and passes through (0, 0.25, 0).
            r.m_to.sub(r.m_from);
        }
        int k = 0, hits = 0;
        for (auto _ : state)
        {
            zvpShapeRayCastOutput out;
            hits += shape->castRay(rays[k], out);
            benchmark::DoNotOptimize(out);
            k = (k + 1) & (NUM_DIRECTIONS - 1);
        }
        benchmark::DoNotOptimize(hits);
        state.SetItemsProcessed(state.iterations());
        shape->removeReference();
    }
    // Differs from the Gsk run only in passing the six planes to the shape; the corners and the
    // seeded rays are the same.
    void BM_RayCastBox_Planes(benchmark::State& state)
    {
        rayCastBox(state, true);
    }
    void BM_RayCastBox_Gsk(benchmark::State& state)
    {
        rayCastBox(state, false);
    }
    // Holds the same rays twice, singly and in groups of four, so the single, bundle and scalar
    // benchmarks measure the same casts.
    struct TriangleRays
    {
        zvpTriangleShape m_triangle{0.0f};
        std::vector<zvpShapeRayCastInput> m_rays;
        std::vector<zvpShapeRayBundleCastInput> m_bundles;
    };

    /// Rays from above a unit triangle to below it, about half of them through it.
    const TriangleRays& triangleRays()
    {
        // Filled on the first call and never deleted, so the returned reference stays valid for
        // the rest of the program.
        static TriangleRays* t = ZV_NULL;
        if (t != ZV_NULL)
            return *t;
        t = new TriangleRays();
        t->m_triangle.m_vertexA.set(0, 0, 0);
        t->m_triangle.m_vertexB.set(1, 0, 0);
        t->m_triangle.m_vertexC.set(0, 1, 0);
        std::mt19937 rng(99);
        // The ends lie at z = 1 and z = -1, so a ray meets the triangle's plane half way, at the
        // mean of its two xy positions. From (0.2, 0.4) to (0.4, 0) that is (0.3, 0.2), inside
        // since the sum is below 1.
        std::uniform_real_distribution<float> xy(-0.2f, 1.2f);
        for (int i = 0; i < NUM_DIRECTIONS; ++i)
        {
            zvpShapeRayCastInput r;
            r.m_from.set(xy(rng), xy(rng), 1.0f);
            r.m_to.set(xy(rng), xy(rng), -1.0f);
            t->m_rays.push_back(r);
        }
        // Takes four consecutive rays per bundle, 64 bundles in all; NUM_DIRECTIONS must be a
        // multiple of 4, or the last group would read past the end.
        for (int i = 0; i < NUM_DIRECTIONS; i += 4)
        {
            zvpShapeRayBundleCastInput b;
            b.m_from.set(t->m_rays[i].m_from, t->m_rays[i + 1].m_from, t->m_rays[i + 2].m_from,
                         t->m_rays[i + 3].m_from);
            b.m_to.set(t->m_rays[i].m_to, t->m_rays[i + 1].m_to, t->m_rays[i + 2].m_to, t->m_rays[i + 3].m_to);
            t->m_bundles.push_back(b);
        }
        return *t;
    }

    // One ray per iteration. The hits are added up and escaped after the loop, so the returned
    // value counts as used.
    void BM_TriangleCastRay(benchmark::State& state)
    {
        const TriangleRays& t = triangleRays();
        int k = 0, hits = 0;
        for (auto _ : state)
        {
            zvpShapeRayCastOutput out;
            hits += t.m_triangle.castRay(t.m_rays[k], out);
            benchmark::DoNotOptimize(out);
            k = (k + 1) & (NUM_DIRECTIONS - 1);
        }
        benchmark::DoNotOptimize(hits);
        state.SetItemsProcessed(state.iterations());
    }

    void BM_TriangleCastRayBundle(benchmark::State& state)
    {
        const TriangleRays& t = triangleRays();
        // Sets every bit in all four lanes, so each ray of the bundle is active. The cast only
        // reinterprets the bits.
        const zvVector4fComparison all(_mm_castsi128_ps(_mm_set1_epi32(-1)));
        int k = 0;
        for (auto _ : state)
        {
            zvpShapeRayBundleCastOutput out;
            benchmark::DoNotOptimize(t.m_triangle.castRayBundle(t.m_bundles[k], out, all));
            benchmark::DoNotOptimize(out);
            // Wraps over the 64 bundles, not over the 256 rays.
            k = (k + 1) & (NUM_DIRECTIONS / 4 - 1);
        }
        // Each iteration casts four rays, so the item rate is per ray, as in the single cast.
        state.SetItemsProcessed(state.iterations() * 4);
    }

    /// The plain scalar reference: the same two-sided rule in float, one component at a time.
    void BM_TriangleCastRayScalarReference(benchmark::State& state)
    {
        const TriangleRays& t = triangleRays();
        struct V
        {
            float x, y, z;
        };
        auto get = [](const zvVector4f& v) { return V{v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()}; };
        auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
        auto cross = [](V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
        auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        // The vertices and rays are unpacked into plain floats before the loop, so the conversion
        // is not timed.
        const V a = get(t.m_triangle.m_vertexA), b = get(t.m_triangle.m_vertexB), c = get(t.m_triangle.m_vertexC);
        std::vector<std::pair<V, V>> rays;
        for (const zvpShapeRayCastInput& r : t.m_rays)
            rays.emplace_back(get(r.m_from), get(r.m_to));
        int k = 0, hits = 0;
        for (auto _ : state)
        {
            const V from = rays[k].first, d = sub(rays[k].second, from);
            const V n = cross(sub(b, a), sub(c, a));
            // f is the start's distance from the plane and f + g the end's, both scaled by the
            // length of n. The normal need not be a unit vector, as that factor cancels in -f / g.
            const float f = dot(sub(from, a), n), g = dot(d, n);
            float fraction = 1.0f;
            // Negative only when the ends lie strictly on opposite sides, in either direction. A
            // ray that ends on the plane or runs parallel to it fails here, so g is not zero in
            // the division below. With f = 1 and g = -2 the product is -1 and tt is 0.5.
            if (f * (f + g) < 0.0f)
            {
                const float tt = -f / g;
                const V p{from.x + tt * d.x, from.y + tt * d.y, from.z + tt * d.z};
                // A small tolerance that accepts points just outside an edge. It grows with the
                // squared length of n, as the edge products do, so it is relative to the size of
                // the triangle; here n has length 1 and the limit is -0.0001.
                const float lim = -1e-4f * dot(n, n);
                // Each product is positive when p lies on the inner side of that edge. For p =
                // (0.25, 0.25, 0) the three are 0.25, 0.5 and 0.25, so p is inside; beyond an edge
                // its product turns negative.
                if (dot(cross(sub(a, p), sub(b, p)), n) >= lim && dot(cross(sub(b, p), sub(c, p)), n) >= lim &&
                    dot(cross(sub(c, p), sub(a, p)), n) >= lim)
                {
                    fraction = tt;
                    ++hits;
                }
            }
            // Stays at 1 when the ray misses, so there is a defined value to escape in both cases.
            benchmark::DoNotOptimize(fraction);
            k = (k + 1) & (NUM_DIRECTIONS - 1);
        }
        benchmark::DoNotOptimize(hits);
        state.SetItemsProcessed(state.iterations());
    }
} // namespace

// The argument is the number of hull points, passed to scene(); the Bullet registrations use the
// same three sizes so that the results pair up.
BENCHMARK(BM_SupportSingle_Zv)->Arg(8)->Arg(32)->Arg(256)->MinTime(0.05);
BENCHMARK(BM_SupportBatched_Zv)->Arg(8)->Arg(32)->Arg(256)->MinTime(0.05);
#if defined(ZV_BENCH_HAVE_BULLET)
BENCHMARK(BM_SupportSingle_Bullet)->Arg(8)->Arg(32)->Arg(256)->MinTime(0.05);
BENCHMARK(BM_SupportBatched_Bullet)->Arg(8)->Arg(32)->Arg(256)->MinTime(0.05);
#endif
BENCHMARK(BM_RayCastBox_Planes)->MinTime(0.05);
BENCHMARK(BM_RayCastBox_Gsk)->MinTime(0.05);
BENCHMARK(BM_TriangleCastRay)->MinTime(0.05);
BENCHMARK(BM_TriangleCastRayBundle)->MinTime(0.05);
BENCHMARK(BM_TriangleCastRayScalarReference)->MinTime(0.05);

ZV_BENCHMARK_MAIN();
