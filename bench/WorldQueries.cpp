// Rays through a physics world of 500 seeded boxes: one at a time and as
// batched jobs at 1, 2, 4 and 8 threads, over the sweep and the tree
// broadphase, against Bullet's btCollisionWorld::rayTest on the same boxes
// over its dynamic AABB tree; and lookups in the pair collision filter.
// Items per second are rays or lookups.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpPairCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <btBulletCollisionCommon.h>
#endif

namespace
{
    // The kit worlds and the Bullet world both build exactly this many boxes from scene(), so
    // their hit rates describe the same layout.
    constexpr int NUM_BOXES = 500;
    // Rays cast per benchmark iteration. reportHits multiplies by it, so a ray benchmark has to
    // cast the whole set once in each iteration.
    constexpr int NUM_RAYS = 10000;

    // Entry i of centers and halves together make one box, and entry i of from and to one ray. The
    // fixed seed repeats the layout on each run of a build. Boxes are not tested against each
    // other and may overlap.
    struct Scene
    {
        std::vector<zvVector4f> centers, halves, from, to;
        Scene()
        {
            std::mt19937 random(500);
            std::uniform_real_distribution<float> position(-20.0f, 20.0f), half(0.2f, 1.5f);
            for (int i = 0; i < NUM_BOXES; i++)
            {
                centers.emplace_back(position(random), position(random), position(random), 0.0f);
                halves.emplace_back(half(random), half(random), half(random), 0.0f);
            }
            std::normal_distribution<float> g(0.0f, 1.0f);
            // Targets reach just past the boxes, whose farthest face lies at 20 + 1.5 = 21.5 on an
            // axis. A ray ends at its target, so it may stop short of a box or miss them all.
            std::uniform_real_distribution<float> target(-22.0f, 22.0f);
            for (int i = 0; i < NUM_RAYS; i++)
            {
                // Three independent normal components, once normalised, give directions uniform
                // over the sphere; uniform components would crowd towards the cube's corners.
                zvVector4f dir(g(random), g(random), g(random), 0.0f);
                dir.normalize<3>();
                zvVector4f f;
                // At 45 from the origin a ray starts outside the boxes: the farthest corner one
                // can have is 21.5 * sqrt(3), about 37.2, away.
                f.setMul(dir, zvSimdReal::fromFloat(45.0f));
                from.push_back(f);
                to.emplace_back(target(random), target(random), target(random), 0.0f);
            }
        }
    };

    // Built on the first call and then shared read-only. The benchmarks first call it during their
    // setup, so generating the data is not timed.
    const Scene& scene()
    {
        static const Scene s;
        return s;
    }

    // Holds the world marked for reading from the end of the constructor until the destructor, so
    // the timed ray casts need no marking of their own.
    struct KitWorld
    {
        // The simulation creator set here is a static slot and is not put back, so it stays in
        // force after this world is gone.
        explicit KitWorld(int broadPhaseType)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initProductFeatures();
            // No simulation is stepped here.
            zvpWorld::s_simulationSlots.m_createDiscrete = [](zvpWorld*) -> zvpSimulation* { return ZV_NULL; };
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            info.m_broadPhaseType = zvInt8(broadPhaseType);
            info.setBroadPhaseWorldSize(100.0f);
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
            std::vector<zvpEntity*> bodies;
            for (int i = 0; i < NUM_BOXES; i++)
            {
                zvpBoxShape* shape = new zvpBoxShape(scene().halves[size_t(i)], 0.0f);
                zvpRigidBodyCinfo c;
                c.m_shape = shape;
                c.m_position = scene().centers[size_t(i)];
                c.m_motionType = zvpMotion::MOTION_FIXED;
                bodies.push_back(new zvpRigidBody(c));
                // Drops the creating reference only after the body has been built with the shape,
                // which leaves the body to keep it alive.
                shape->removeReference();
            }
            m_world->addEntityBatch(bodies.data(), NUM_BOXES);
            // The creating references go only after the batch add; released earlier, the bodies
            // would be gone before the world received them.
            for (zvpEntity* b : bodies)
                b->removeReference();
            m_world->unmarkForWrite();
            m_world->markForRead();
            m_inputs.resize(NUM_RAYS);
            for (int i = 0; i < NUM_RAYS; i++)
            {
                m_inputs[size_t(i)].m_from = scene().from[size_t(i)];
                m_inputs[size_t(i)].m_to = scene().to[size_t(i)];
            }
        }
        // Swaps the read mark for a write mark before giving up the reference, since tearing down
        // the world changes it.
        ~KitWorld()
        {
            m_world->unmarkForRead();
            m_world->markForWrite();
            m_world->removeReference();
        }
        zvpWorld* m_world;
        std::vector<zvpWorldRayCastInput> m_inputs;
    };

    // hits is the total over all iterations, not one pass: 3 iterations with 12000 hits give 100 *
    // 12000 / 30000 = 40%.
    void reportHits(benchmark::State& state, int hits)
    {
        state.SetItemsProcessed(state.iterations() * NUM_RAYS);
        state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations() * NUM_RAYS);
    }

    void BM_Kit_Rays(benchmark::State& state)
    {
        KitWorld w(int(state.range(0)));
        int hits = 0;
        for (auto _ : state)
        {
            for (const zvpWorldRayCastInput& input : w.m_inputs)
            {
                // A fresh output for each ray keeps an earlier hit from being counted again or
                // limiting the next cast.
                zvpWorldRayCastOutput output;
                w.m_world->castRay(input, output);
                hits += output.hasHit();
            }
        }
        reportHits(state, hits);
    }
    BENCHMARK(BM_Kit_Rays)
        ->ArgName("tree")
        ->Arg(zvpWorldCinfo::BROADPHASE_TYPE_SAP)
        ->Arg(zvpWorldCinfo::BROADPHASE_TYPE_TREE);

    // The calling thread counts as one of the threads, so the pool gets one fewer: 4 threads mean
    // a pool of 3, and 1 thread means no pool at all.
    void BM_Kit_RaysBatched(benchmark::State& state)
    {
        KitWorld w(int(state.range(0)));
        const int threads = int(state.range(1));
        zvJobQueueCinfo qc;
        qc.m_jobQueueHwSetup.m_numCpuThreads = threads;
        zvJobQueue queue(qc);
        zvpWorldQueryJobs::registerJobHandlers(queue);
        zvCpuThreadPool* pool = ZV_NULL;
        if (threads > 1)
        {
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = threads - 1;
            pool = new zvCpuThreadPool(pc);
        }
        zvSemaphore semaphore;
        std::vector<zvpWorldRayCastOutput> results(NUM_RAYS);
        std::vector<zvpWorldRayCastCommand> commands(NUM_RAYS);
        int hits = 0;
        for (auto _ : state)
        {
            // Refilling the commands is inside the timed loop, so the batched figures include
            // copying the inputs.
            for (int i = 0; i < NUM_RAYS; i++)
            {
                commands[size_t(i)].m_rayInput = w.m_inputs[size_t(i)];
                // Each command writes to its own slot, so jobs share no output. results must not
                // be resized while commands point into it.
                commands[size_t(i)].m_results = &results[size_t(i)];
                // Room for one result makes a ray add at most 1 to hits, which keeps the hit rate
                // comparable with the single-ray benchmark.
                commands[size_t(i)].m_resultsCapacity = 1;
            }
            w.m_world->castRayMt(commands.data(), NUM_RAYS, &queue, pool, &semaphore, 64);
            for (const zvpWorldRayCastCommand& c : commands)
                hits += c.m_numResultsOut;
        }
        reportHits(state, hits);
        // The pool is released here, before the queue and semaphore are destroyed at the end of
        // the scope.
        if (pool)
            pool->removeReference();
    }
    // Wall time is used because the main thread's CPU time would leave out the work done on the
    // pool's threads.
    BENCHMARK(BM_Kit_RaysBatched)
        ->ArgNames({"tree", "threads"})
        ->ArgsProduct({{zvpWorldCinfo::BROADPHASE_TYPE_SAP, zvpWorldCinfo::BROADPHASE_TYPE_TREE}, {1, 2, 4, 8}})
        ->UseRealTime();

    void BM_PairFilterLookups(benchmark::State& state)
    {
        constexpr int N = 200;
        std::vector<zvpEntity*> entities;
        zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
        zvpRigidBodyCinfo c;
        c.m_shape = shape;
        for (int i = 0; i < N; i++)
            entities.push_back(new zvpRigidBody(c));
        shape->removeReference();
        zvpPairCollisionFilter* filter = new zvpPairCollisionFilter();
        std::mt19937 random(57);
        std::uniform_int_distribution<int> pick(0, N - 1);
        // Pairs are drawn with repeats, so at most 2000 of the 200 * 199 / 2 = 19900 distinct
        // pairs are disabled and most probes find collisions enabled.
        for (int i = 0; i < 2000; i++)
            filter->disableCollisionsBetween(entities[size_t(pick(random))], entities[size_t(pick(random))]);
        std::vector<std::pair<zvpEntity*, zvpEntity*>> probes;
        for (int i = 0; i < 100000; i++)
            probes.emplace_back(entities[size_t(pick(random))], entities[size_t(pick(random))]);
        int enabled = 0;
        for (auto _ : state)
        {
            for (const auto& [a, b] : probes)
                enabled += filter->isCollisionEnabled(a, b);
            // Makes the sum count as used, so the compiler cannot drop the lookups.
            benchmark::DoNotOptimize(enabled);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(probes.size()));
        filter->removeReference();
        for (zvpEntity* e : entities)
            e->removeReference();
    }
    BENCHMARK(BM_PairFilterLookups);

#if defined(ZV_BENCH_HAVE_BULLET)
    btVector3 bt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

    void BM_Bullet_Rays(benchmark::State& state)
    {
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btCollisionWorld world(&dispatcher, &broadphase, &config);
        // Bullet keeps raw pointers to shapes and objects, so these vectors own them for as long
        // as the world uses them.
        std::vector<std::unique_ptr<btBoxShape>> shapes;
        std::vector<std::unique_ptr<btCollisionObject>> objects;
        for (int i = 0; i < NUM_BOXES; i++)
        {
            shapes.push_back(std::make_unique<btBoxShape>(bt(scene().halves[size_t(i)])));
            // setMargin keeps the box's outer size and moves the margin into its core, so at zero
            // the core has the full half extents.
            shapes.back()->setMargin(0.0f);
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes.back().get());
            objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(scene().centers[size_t(i)])));
            world.addCollisionObject(objects.back().get());
        }
        // Bounds are refreshed and the tree rebuilt once all boxes are in, outside the timed loop.
        world.updateAabbs();
        broadphase.optimize();
        int hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_RAYS; i++)
            {
                const btVector3 from = bt(scene().from[size_t(i)]), to = bt(scene().to[size_t(i)]);
                // The callback keeps the closest hit fraction so far, so reusing one would cut
                // later rays short.
                btCollisionWorld::ClosestRayResultCallback cb(from, to);
                world.rayTest(from, to, cb);
                hits += cb.hasHit();
            }
        }
        reportHits(state, hits);
        // objects is declared after world and so is destroyed first; without this removal the
        // world's destructor would reach freed objects.
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
    }
    BENCHMARK(BM_Bullet_Rays);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
