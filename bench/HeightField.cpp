// Ray and sphere casts over a 1024 x 1024 sampled height field: the DDA walker
// against the coarse min/max tree walker, and against Bullet's
// btHeightfieldTerrainShape when the build finds Bullet. Every benchmark casts
// the same rays (from above the terrain down through it, up to 200 cells long
// horizontally) and reports rays per second.

#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace
{
    // Samples along x and along z, so the field holds 1024 * 1024 = 1,048,576 heights and spans
    // 1023 cells on each side.
    const int RES = 1024;
    const int NUM_RAYS = 1024;
    // The height range handed to both libraries. The generated heights stay within 0 to 10, and
    // rays start 5 above this value, so each one begins clear of the surface.
    const float MAX_H = 20.0f;

    struct Terrain
    {
        // Row-major samples: the height at (x, z) is at index x + RES * z. The Bullet shape reads
        // this same buffer, so it must neither be resized nor freed while that shape is in use.
        std::vector<float> heights;
        // Terrain has no destructor, so this shape and the coarse one stay allocated until the
        // process ends.
        zvpStorageSampledHeightFieldShape* dda = nullptr;    // no tree: the DDA walker
        zvpStorageSampledHeightFieldShape* coarse = nullptr; // coarse tree of 4-cell blocks
        std::vector<zvVector4f> from, to;

        Terrain() : heights(size_t(RES) * RES)
        {
            for (int z = 0; z < RES; z++)
                for (int x = 0; x < RES; x++)
                    heights[size_t(x) + size_t(RES) * z] =
                        0.5f * MAX_H * (1.0f + 0.6f * std::sin(0.013f * x) * std::cos(0.017f * z) +
                                        0.3f * std::sin(0.11f * x + 0.07f * z) + 0.1f * std::cos(0.9f * x - 0.5f * z)) /
                        2.0f;
            zvpSampledHeightFieldBaseCinfo ci;
            ci.m_xRes = RES;
            ci.m_zRes = RES;
            ci.m_minHeight = 0.0f;
            ci.m_maxHeight = MAX_H;
            dda = new zvpStorageSampledHeightFieldShape(ci, heights.data(), int(heights.size()));
            coarse = new zvpStorageSampledHeightFieldShape(ci, heights.data(), int(heights.size()));
            coarse->buildCoarseMinMaxTree(2);

            std::mt19937 rng(7);
            std::uniform_real_distribution<float> u(0.0f, 1.0f);
            for (int i = 0; i < NUM_RAYS; i++)
            {
                // Starts lie 100 to 924 cells along each axis. A ray falls from 25 to -5, so it
                // comes down to 10, the greatest height, at half its length. By then it has moved
                // at most 100 cells sideways and is still over the grid, although its end may lie
                // outside: x = 100 with 200 cells towards -x ends at -100.
                const float x = 100.0f + u(rng) * (RES - 200), z = 100.0f + u(rng) * (RES - 200);
                const float a = u(rng) * 6.2831853f, len = u(rng) * 200.0f;
                from.emplace_back(x, MAX_H + 5.0f, z);
                to.emplace_back(x + len * std::cos(a), -5.0f, z + len * std::sin(a));
            }
        }
    };

    Terrain& terrain()
    {
        // Built by the first caller and shared by all benchmarks afterwards. The benchmarks call
        // it before their timing loops, so generating heights and building the tree are not timed.
        static Terrain t;
        return t;
    }

    void rays(benchmark::State& state, const zvpSampledHeightFieldShape& shape)
    {
        Terrain& t = terrain();
        zvpSampledHeightField_AllCasts_registerComponent().request();
        int i = 0, hits = 0;
        for (auto _ : state)
        {
            zvpShapeRayCastInput in;
            in.m_from = t.from[size_t(i)];
            in.m_to = t.to[size_t(i)];
            zvpShapeRayCastOutput out;
            // The hit count is consumed after the loop, which keeps the compiler from dropping the
            // return value as unused.
            hits += shape.castRay(in, out) ? 1 : 0;
            benchmark::DoNotOptimize(out.m_hitFraction);
            // Steps through the rays cyclically, 1023 being followed by 0, so a run of any length
            // reuses the same set in the same order.
            i = (i + 1) % NUM_RAYS;
        }
        // One iteration casts one ray, so the item rate is the number of rays per second.
        state.SetItemsProcessed(state.iterations());
        benchmark::DoNotOptimize(hits);
    }

    void spheres(benchmark::State& state, const zvpSampledHeightFieldShape& shape)
    {
        Terrain& t = terrain();
        zvpSampledHeightField_AllCasts_registerComponent().request();
        // The body is given the address of this transform. Declaring it before the body means it
        // is destroyed after it.
        zvTransformf identity;
        identity.setIdentity();
        zvpCdBody body(&shape, &identity);
        int i = 0;
        for (auto _ : state)
        {
            zvpHeightFieldShape::zvpSphereCastInput in;
            in.m_from = t.from[size_t(i)];
            in.m_to = t.to[size_t(i)];
            // The same radius as the Bullet sphere and as the margin around Bullet's sweep box;
            // change all three together or the results stop being comparable.
            in.m_radius = 0.5f;
            in.m_maxExtraPenetration = 0.01f;
            // A new collector for each cast, so the closest hit of one sphere cannot limit the
            // next.
            zvpClosestRayHitCollector c;
            shape.castSphere(in, body, c);
            benchmark::DoNotOptimize(c.m_rayHit.m_hitFraction);
            i = (i + 1) % NUM_RAYS;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_RayCast_Dda(benchmark::State& state) { rays(state, *terrain().dda); }
    void BM_RayCast_Coarse(benchmark::State& state) { rays(state, *terrain().coarse); }
    void BM_SphereCast_Dda(benchmark::State& state) { spheres(state, *terrain().dda); }
    void BM_SphereCast_Coarse(benchmark::State& state) { spheres(state, *terrain().coarse); }

#if defined(ZV_BENCH_HAVE_BULLET)
    // Bullet's field is centred on its box; the rays move with it.
    struct BulletTerrain
    {
        btHeightfieldTerrainShape shape;
        btVector3 offset;
        btSphereShape sphere;

        BulletTerrain()
            : shape(RES, RES, terrain().heights.data(), 0.0f, MAX_H, 1, false),
              offset(-(RES - 1) * 0.5f, -MAX_H * 0.5f, -(RES - 1) * 0.5f), sphere(0.5f)
        {
            // Prepares the grid of height bounds that performRaycast uses to skip blocks of cells
            // a ray passes over. It has to be rebuilt if the heights change.
            shape.buildAccelerator();
        }
        btVector3 toLocal(const zvVector4f& p) const
        {
            // Moves a point from the corner-based field to Bullet's centred one. The offset is
            // (-511.5, -10, -511.5), so a start at (100, 25, 100) becomes (-411.5, 15, -411.5).
            return btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()) + offset;
        }
    };

    BulletTerrain& bulletTerrain()
    {
        // Held by a pointer that is never deleted, so no destructor runs at exit, when the Terrain
        // whose heights it reads is destroyed as well.
        static BulletTerrain* t = new BulletTerrain();
        return *t;
    }

    struct ClosestRay : btTriangleRaycastCallback
    {
        ClosestRay(const btVector3& f, const btVector3& t) : btTriangleRaycastCallback(f, t) {}
        btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
        {
            // Bullet goes on to compare later triangles with m_hitFraction, so storing and
            // returning the new fraction leaves only nearer hits to be reported. Without a hit it
            // keeps its starting value of 1.
            m_hitFraction = fraction;
            return fraction;
        }
    };

    struct ClosestSphere : btTriangleConvexcastCallback
    {
        ClosestSphere(const btConvexShape* s, const btTransform& a, const btTransform& b, const btTransform& tri)
            : btTriangleConvexcastCallback(s, a, b, tri, 0.0f)
        {
        }
        btScalar reportHit(const btVector3&, const btVector3&, btScalar fraction, int, int) override
        {
            // The stored value is what makes the callback ignore later triangles that are hit
            // farther along the sweep.
            m_hitFraction = fraction;
            return fraction;
        }
    };

    void BM_RayCast_Bullet(benchmark::State& state)
    {
        Terrain& t = terrain();
        BulletTerrain& b = bulletTerrain();
        int i = 0;
        for (auto _ : state)
        {
            const btVector3 f = b.toLocal(t.from[size_t(i)]), e = b.toLocal(t.to[size_t(i)]);
            ClosestRay cb(f, e);
            b.shape.performRaycast(&cb, f, e);
            benchmark::DoNotOptimize(cb.m_hitFraction);
            i = (i + 1) % NUM_RAYS;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_SphereCast_Bullet(benchmark::State& state)
    {
        Terrain& t = terrain();
        BulletTerrain& b = bulletTerrain();
        int i = 0;
        for (auto _ : state)
        {
            const btVector3 f = b.toLocal(t.from[size_t(i)]), e = b.toLocal(t.to[size_t(i)]);
            btTransform tf, te, id;
            tf.setIdentity();
            te.setIdentity();
            id.setIdentity();
            tf.setOrigin(f);
            te.setOrigin(e);
            ClosestSphere cb(&b.sphere, tf, te, id);
            // processAllTriangles takes a box, not a path, so the box must enclose the whole
            // sweep. The componentwise minimum and maximum cover both ends whichever way the ray
            // runs, and the radius of 0.5 is then added on every side; without it, triangles
            // touched only by the sphere's flank would be left out. A diagonal sweep of 200 cells
            // gives a box of about 141 x 141 cells.
            btVector3 mn = f, mx = f;
            mn.setMin(e);
            mx.setMax(e);
            const btVector3 r(0.5f, 0.5f, 0.5f);
            b.shape.processAllTriangles(&cb, mn - r, mx + r);
            benchmark::DoNotOptimize(cb.m_hitFraction);
            i = (i + 1) % NUM_RAYS;
        }
        state.SetItemsProcessed(state.iterations());
    }
#endif
}

// Each benchmark repeats its loop until at least 0.1 seconds have been measured.
BENCHMARK(BM_RayCast_Dda)->MinTime(0.1);
BENCHMARK(BM_RayCast_Coarse)->MinTime(0.1);
BENCHMARK(BM_SphereCast_Dda)->MinTime(0.1);
BENCHMARK(BM_SphereCast_Coarse)->MinTime(0.1);
#if defined(ZV_BENCH_HAVE_BULLET)
BENCHMARK(BM_RayCast_Bullet)->MinTime(0.1);
BENCHMARK(BM_SphereCast_Bullet)->MinTime(0.1);
#endif

ZV_BENCHMARK_MAIN();
