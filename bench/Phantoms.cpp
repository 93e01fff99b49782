// Phantom queries over 1,000 unit boxes on a 10 x 10 x 10 grid: 10^4 rays
// through an AABB phantom that overlaps one layer of 100 boxes, and a box
// shape phantom swept along a row of the layer (setPositionAndLinearCast,
// broadphase update included); against Bullet's btGhostObject::rayTest and
// btPairCachingGhostObject::convexSweepTest over the same boxes when the
// build finds Bullet.

#include <Support/BenchSupport.h>
#include <Support/zvpPhantomTestWorld.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpCachingShapePhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#endif

namespace
{
    // Centres run over all three axes, so the grid holds 10 * 10 * 10 boxes and one z layer holds
    // GRID * GRID = 100, the count that both ray benchmarks check before they time anything.
    constexpr int GRID = 10;
    constexpr float SPACING = 3.0f;
    constexpr int NUM_RAYS = 10000;

    // Centres the grid on the origin: index 0 gives 3 * (0 - 4.5) = -13.5, index 5 gives 1.5 and
    // index 9 gives 13.5. With half extents of 0.5 the boxes leave gaps of 2 between neighbours.
    float coordinate(int i)
    {
        return SPACING * (float(i) - 0.5f * float(GRID - 1));
    }

    /// The layer of boxes at the lowest z.
    const zvAabb& layer()
    {
        // Spans z from -15 to -12. The lowest boxes fill -14 to -13 and the next layer starts at
        // -11, so there is a unit of room on both sides and a small growth of the bounds does not
        // change which boxes overlap.
        static const zvAabb box(zvVector4f(-15, -15, coordinate(0) - 1.5f), zvVector4f(15, 15, coordinate(0) + 1.5f));
        return box;
    }

    // End points are kept as plain floats so that the kit and Bullet can build their own vector
    // types from the same numbers.
    struct Ray
    {
        float from[3];
        float to[3];
    };

    const std::vector<Ray>& rays()
    {
        // Built once, on the first call, and shared by the kit and Bullet benchmarks, so both
        // trace the same segments.
        static const std::vector<Ray> all = []
        {
            std::mt19937 rng(46);
            // The ranges stay 0.1 inside layer(), so both ends of a ray, and with them the whole
            // ray, lie within the phantom's box. A box that a ray can hit is therefore among the
            // phantom's overlaps.
            std::uniform_real_distribution<float> xy(-14.9f, 14.9f), z(coordinate(0) - 1.4f, coordinate(0) + 1.4f);
            std::vector<Ray> r(NUM_RAYS);
            for (Ray& ray : r)
                ray = {{xy(rng), xy(rng), z(rng)}, {xy(rng), xy(rng), z(rng)}};
            return r;
        }();
        return all;
    }

    /// The sweep runs along the row of the layer at y = 0 (between two grid rows, so offset to hit one).
    const float SWEEP_FROM[3] = {-16.0f, coordinate(5) - 0.25f, coordinate(0)};
    // The path is 32 long at y = 1.25. The swept unit box covers y 0.75 to 1.75 and meets the row
    // that covers 1 to 2, but not the row below, which ends at -1.
    const float SWEEP_TO[3] = {16.0f, coordinate(5) - 0.25f, coordinate(0)};

    /// The kit's scene. The access checks the test world turns on are switched off while measuring.
    struct Scene
    {
        Scene() : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f)))
        {
            // i, j and k step along x, y and z, so the boxes with k = 0 make up the layer that the
            // phantoms overlap. All of them share one shape.
            for (int i = 0; i < GRID; i++)
                for (int j = 0; j < GRID; j++)
                    for (int k = 0; k < GRID; k++)
                        m_world.addBox(m_box, zvVector4f(coordinate(i), coordinate(j), coordinate(k)));
            // Comes after the boxes are added, so the scene is built with the checks on and the
            // phantoms and queries that follow run with them off.
            zvMultiThreadCheck::globalQuit();
        }
        ~Scene()
        {
            // The phantoms were made unchecked: they leave the world before the checks return.
            while (!m_world->m_phantoms.isEmpty())
                m_world->removePhantom(m_world->m_phantoms.back());
            // Runs before the members are destroyed, so m_world is torn down with the checks on
            // again.
            zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
            // Gives back the reference that came with new in the constructor.
            m_box->removeReference();
        }
        zvTest::PhantomWorld m_world{20.0f};
        zvpBoxShape* m_box;
    };

    void BM_AabbPhantomRays(benchmark::State& state)
    {
        Scene scene;
        zvpAabbPhantom* phantom = new zvpAabbPhantom(layer());
        scene.m_world->addPhantom(phantom);
        // The world keeps the phantom alive from here on, and the pointer stays usable until the
        // scene's destructor takes the phantom out.
        phantom->removeReference();
        phantom->ensureDeterministicOrder();
        // Guards the meaning of the timing: with fewer or more than 100 candidates per ray the
        // figure would not compare with the Bullet one.
        if (phantom->getOverlappingCollidables().getSize() != GRID * GRID)
            state.SkipWithError("the phantom does not overlap one layer");
        int hits = 0;
        for (auto _ : state)
        {
            for (const Ray& r : rays())
            {
                // Input and output are made anew for each ray, so a hit found by one ray cannot
                // count for the next.
                zvpWorldRayCastInput in;
                in.m_from = zvVector4f(r.from[0], r.from[1], r.from[2]);
                in.m_to = zvVector4f(r.to[0], r.to[1], r.to[2]);
                zvpWorldRayCastOutput out;
                phantom->castRay(in, out);
                hits += out.hasHit() ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(hits);
        // Counts rays as the items, so the reported rate is rays per second and not passes over
        // the whole set.
        state.SetItemsProcessed(state.iterations() * NUM_RAYS);
        // The total grows over all iterations; the division gives the hits among the 10,000 rays
        // of one pass, to be held against the Bullet counter of the same name.
        state.counters["hits"] = double(hits) / double(state.iterations());
    }
    BENCHMARK(BM_AabbPhantomRays)->Unit(benchmark::kMillisecond);

    // One body for both shape phantom types, so they differ in nothing but the class under test.
    // The swept shape is the same unit box that the grid is made of.
    template <typename Phantom> void BM_ShapePhantomLinearCast(benchmark::State& state)
    {
        Scene scene;
        zvTransformf start;
        start.setIdentity();
        start.setTranslation(zvVector4f(SWEEP_FROM[0], SWEEP_FROM[1], SWEEP_FROM[2]));
        Phantom* phantom = new Phantom(scene.m_box, start);
        scene.m_world->addPhantom(phantom);
        phantom->removeReference();
        zvpLinearCastInput input;
        input.m_to = zvVector4f(SWEEP_TO[0], SWEEP_TO[1], SWEEP_TO[2]);
        const zvVector4f from(SWEEP_FROM[0], SWEEP_FROM[1], SWEEP_FROM[2]);
        float fraction = 0.0f;
        for (auto _ : state)
        {
            // A new collector for each cast, so the hit checked below belongs to this iteration.
            zvpClosestCdPointCollector collector;
            phantom->setPositionAndLinearCast(from, input, collector, ZV_NULL);
            // The leading face starts at x = -15.5 and the first box of the row begins at -14, so
            // the sweep has to meet it after about 1.5 of its 32 units.
            if (!collector.hasHit())
                state.SkipWithError("the sweep missed the row");
            fraction = collector.getHitContact().getDistance();
        }
        benchmark::DoNotOptimize(fraction);
        // Read after the loop, so it shows the overlaps as the last cast left them.
        state.counters["overlaps"] = double(phantom->getCollisionDetails().getSize());
        state.counters["fraction"] = fraction;
    }
    BENCHMARK(BM_ShapePhantomLinearCast<zvpCachingShapePhantom>)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_ShapePhantomLinearCast<zvpSimpleShapePhantom>)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The same boxes in a Bullet collision world; ghosts hear of their pairs through the ghost pair callback.
    struct BulletScene
    {
        BulletScene()
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_config),
              m_box(btVector3(0.5f, 0.5f, 0.5f))
        {
            // Has to be set before a ghost is added: Bullet reports new pairs to ghosts through
            // this callback, and without it their overlap lists would stay empty.
            m_broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&m_ghostCallback);
            for (int i = 0; i < GRID; i++)
                for (int j = 0; j < GRID; j++)
                    for (int k = 0; k < GRID; k++)
                    {
                        btCollisionObject* o = new btCollisionObject;
                        o->setCollisionShape(&m_box);
                        o->getWorldTransform().setOrigin(btVector3(coordinate(i), coordinate(j), coordinate(k)));
                        m_world.addCollisionObject(o);
                        // Records the object for the destructor, which is what frees it.
                        m_objects.push_back(o);
                    }
        }
        ~BulletScene()
        {
            // Each object leaves the world before it is deleted, so the world holds no pointer to
            // freed memory. The list includes the ghosts from addGhost, which must therefore come
            // from new.
            for (btCollisionObject* o : m_objects)
            {
                m_world.removeCollisionObject(o);
                delete o;
            }
        }
        /// A ghost of the box's size centred in it, its pairs computed.
        void addGhost(btGhostObject& ghost, btBoxShape& shape, const btVector3& centre)
        {
            ghost.setCollisionShape(&shape);
            ghost.getWorldTransform().setIdentity();
            ghost.getWorldTransform().setOrigin(centre);
            // Replaces the whole set of flags, so the static flag that a new collision object
            // starts with is dropped as well.
            ghost.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            // Bullet computes the object's bounds from its shape and transform when it is added,
            // so both are set above.
            m_world.addCollisionObject(&ghost);
            m_world.updateAabbs();
            // Pairs are found from the bounds, so this follows updateAabbs. On return the ghost's
            // overlap list is filled and can be queried at once.
            m_world.computeOverlappingPairs();
            m_objects.push_back(&ghost);
        }

        // Declared in the order they depend on each other: m_world is built from the three before
        // it and is destroyed ahead of them.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btCollisionWorld m_world;
        btGhostPairCallback m_ghostCallback;
        btBoxShape m_box;
        std::vector<btCollisionObject*> m_objects;
    };

    void BM_BulletGhostObjectRayTest(benchmark::State& state)
    {
        BulletScene scene;
        btGhostObject* ghost = new btGhostObject;
        const zvAabb& l = layer();
        // Half extents that match layer(): 30 x 30 x 3. The centre passed below works out at z =
        // 0.5 * (-15 - 12) = -13.5.
        btBoxShape shape(btVector3(15, 15, 1.5f));
        shape.setMargin(0.0f);
        scene.addGhost(*ghost, shape, btVector3(0, 0, 0.5f * (l.m_min.getComponent<2>() + l.m_max.getComponent<2>())));
        if (ghost->getNumOverlappingObjects() != GRID * GRID)
            state.SkipWithError("the ghost does not overlap one layer");
        int hits = 0;
        for (auto _ : state)
        {
            for (const Ray& r : rays())
            {
                const btVector3 from(r.from[0], r.from[1], r.from[2]), to(r.to[0], r.to[1], r.to[2]);
                // The callback keeps the closest hit so far, so each ray needs its own.
                btCollisionWorld::ClosestRayResultCallback result(from, to);
                ghost->rayTest(from, to, result);
                hits += result.hasHit() ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(hits);
        state.SetItemsProcessed(state.iterations() * NUM_RAYS);
        state.counters["hits"] = double(hits) / double(state.iterations());
    }
    BENCHMARK(BM_BulletGhostObjectRayTest)->Unit(benchmark::kMillisecond);

    void BM_BulletPairCachingGhostConvexSweep(benchmark::State& state)
    {
        BulletScene scene;
        btPairCachingGhostObject* ghost = new btPairCachingGhostObject;
        // The ghost covers the sweep, as the kit's phantom box does.
        btBoxShape sweepBox(btVector3(0.5f * (SWEEP_TO[0] - SWEEP_FROM[0]) + 0.55f, 0.55f, 0.55f));
        sweepBox.setMargin(0.0f);
        // Centred at (0, 1.25, -13.5), the ghost covers x from -16.55 to 16.55 and y from 0.7 to
        // 1.8, which takes in the ten boxes of one row and no others.
        scene.addGhost(*ghost, sweepBox, btVector3(0.5f * (SWEEP_FROM[0] + SWEEP_TO[0]), SWEEP_FROM[1], SWEEP_FROM[2]));
        // The shape that is swept. The ghost's own long box serves to gather the candidates.
        btBoxShape castBox(btVector3(0.5f, 0.5f, 0.5f));
        btTransform from, to;
        // A default btTransform is uninitialised, and setOrigin below fills in the position but
        // not the rotation.
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(SWEEP_FROM[0], SWEEP_FROM[1], SWEEP_FROM[2]));
        to.setOrigin(btVector3(SWEEP_TO[0], SWEEP_TO[1], SWEEP_TO[2]));
        float fraction = 0.0f;
        for (auto _ : state)
        {
            btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
            // The pairs were computed once in addGhost, so the loop times the sweep against a
            // ready list, with no broadphase update in it.
            ghost->convexSweepTest(&castBox, from, to, result);
            if (!result.hasHit())
                state.SkipWithError("the sweep missed the row");
            fraction = result.m_closestHitFraction;
        }
        benchmark::DoNotOptimize(fraction);
        state.counters["overlaps"] = double(ghost->getNumOverlappingObjects());
        state.counters["fraction"] = fraction;
    }
    BENCHMARK(BM_BulletPairCachingGhostConvexSweep)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
