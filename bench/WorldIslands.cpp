// Island bookkeeping of the physics world: splitting one island of 5,000
// bodies that fell apart into 50 chains, merging the 50 chains back one by
// one, and running 10,000 deferred records; against Bullet's btUnionFind over
// the same edges when the build finds Bullet.

#include <Support/BenchSupport.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btUnionFind.h>
#endif

namespace
{
    constexpr int NUM_BODIES = 5000;
    constexpr int NUM_GROUPS = 50;
    constexpr int GROUP_SIZE = NUM_BODIES / NUM_GROUPS;
    constexpr int NUM_RECORDS = 10000;

    class Link : public zvpBinaryAction
    {
    public:
        using zvpBinaryAction::zvpBinaryAction;
        void applyAction(const zvStepInfo&) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };

    /// A world of 50 chains of 100 bodies, each chain joined by actions, each chain its own island.
    struct ChainWorld
    {
        ChainWorld() : m_fixed(&m_world)
        {
            m_fixed.m_storageIndex = ZV_INVALID_OBJECT_INDEX;
            m_fixed.m_isInActiveIslandsArray = 0;
            m_fixed.m_activeMark = 0;
            m_world.m_fixedIsland = &m_fixed;
            m_world.m_wantDeactivation = false;
            zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            for (int i = 0; i < NUM_BODIES; i++)
            {
                zvpRigidBody* body = new zvpRigidBody(c);
                m_world.addEntity(body);
                m_bodies.push_back(body);
                if (i % GROUP_SIZE != 0)
                {
                    zvpWorldOperationUtil::mergeIslandsOfEntities(&m_world, m_bodies[i - 1], body);
                    Link* link = new Link(m_bodies[i - 1], body);
                    link->m_world = &m_world;
                    body->getSimulationIsland()->addAction(link);
                    m_links.push_back(link);
                }
            }
            shape->removeReference();
        }
        ~ChainWorld()
        {
            for (Link* link : m_links)
            {
                link->getSimulationIsland()->removeAction(link);
                link->m_world = ZV_NULL;
                link->removeReference();
            }
            for (zvpRigidBody* body : m_bodies)
            {
                m_world.removeEntity(body);
                body->removeReference();
            }
            m_world.m_fixedIsland = ZV_NULL;
        }

        /// The chains into one island, first chain's island surviving.
        void mergeAll()
        {
            for (int g = 1; g < NUM_GROUPS; g++)
                zvpWorldOperationUtil::mergeIslands(&m_world, m_bodies[0]->getSimulationIsland(),
                                                    m_bodies[g * GROUP_SIZE]->getSimulationIsland());
        }
        void splitAll()
        {
            zvpSimulationIsland* island = m_bodies[0]->getSimulationIsland();
            island->m_needsSplitCheck = 1;
            zvpWorldOperationUtil::splitSimulationIslands(&m_world);
        }

        zvpWorld m_world;
        zvpSimulationIsland m_fixed;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<Link*> m_links;
    };

    void BM_SplitIsland(benchmark::State& state)
    {
        ChainWorld w;
        for (auto _ : state)
        {
            state.PauseTiming();
            w.mergeAll();
            state.ResumeTiming();
            w.splitAll();
        }
        if (w.m_world.m_activeSimulationIslands.getSize() != NUM_GROUPS)
            state.SkipWithError("split gave the wrong number of islands");
    }
    BENCHMARK(BM_SplitIsland)->Unit(benchmark::kMicrosecond);

    void BM_MergeChain(benchmark::State& state)
    {
        ChainWorld w;
        for (auto _ : state)
        {
            w.mergeAll();
            state.PauseTiming();
            w.splitAll();
            state.ResumeTiming();
        }
    }
    BENCHMARK(BM_MergeChain)->Unit(benchmark::kMicrosecond);

    class NoOp : public zvWorldOperation::UserCallback
    {
    public:
        void callback(zvUint32 userData) override { m_sum += userData; }
        zvUint32 m_sum = 0;
    };

    /// Queues 10,000 callback records while locked and runs them at the unlock.
    void BM_ExecuteAllPending(benchmark::State& state)
    {
        zvpWorld world;
        NoOp* callback = new NoOp;
        for (auto _ : state)
        {
            world.lockCriticalOperations();
            for (int i = 0; i < NUM_RECORDS; i++)
                world.queueCallback(callback, zvUint32(i));
            world.unlockAndAttemptToExecutePendingOperations();
        }
        benchmark::DoNotOptimize(callback->m_sum);
        callback->removeReference();
        state.SetItemsProcessed(state.iterations() * NUM_RECORDS);
    }
    BENCHMARK(BM_ExecuteAllPending)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// Bullet's island grouping over the same chain edges: reset, unite, sort into islands.
    void BM_BulletUnionFind(benchmark::State& state)
    {
        btUnionFind unionFind;
        for (auto _ : state)
        {
            unionFind.reset(NUM_BODIES);
            for (int i = 0; i < NUM_BODIES; i++)
                if (i % GROUP_SIZE != 0)
                    unionFind.unite(i - 1, i);
            unionFind.sortIslands();
            benchmark::DoNotOptimize(unionFind.getElement(0).m_id);
        }
    }
    BENCHMARK(BM_BulletUnionFind)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
