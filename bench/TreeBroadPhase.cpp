// The 32-bit tree broadphase, standalone and over a 3-axis sweep, against the
// sweep alone and Bullet's btAxisSweep3 and btDbvtBroadphase on one seeded
// random walk of 10^4 boxes: per-step updates with removeDuplicates (and the
// tree's per-step upkeep), 10 % add/remove churn, and 10^3 batched rays.

#include <Support/BenchSupport.h>
#include <Support/BroadPhaseWalk.h>

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#endif

namespace
{
    using namespace zvBench::BroadPhaseWalk;

    constexpr int CHURN = NUM_BOXES / 10;
    constexpr float STEP_TIME = 1.0f / 60.0f;

    enum Kind
    {
        KIND_SWEEP = 0,
        KIND_TREE = 1,
        KIND_HYBRID = 2
    };

    /// A moving body as the tree sees it: its collidable and its velocity.
    struct Body
    {
        Body() : m_collidable(BROAD_PHASE_ENTITY, this) { m_velocity.setZero(); }
        zvpCollidable m_collidable;
        zvVector4f m_velocity;
    };

    struct World
    {
        explicit World(int kind)
        {
            zvpRigidBodyAccess::s_getLinearVelocity = [](const zvpRigidBody* b, zvVector4f& v)
            { v = reinterpret_cast<const Body*>(b)->m_velocity; };
            const zvVector4f mn(-WORLD, -WORLD, -WORLD), mx(WORLD, WORLD, WORLD);
            if (kind == KIND_TREE)
            {
                bp = new zvpTreeBroadPhase32(ZV_NULL);
            }
            else
            {
                bp = new zvp3AxisSweep(mn, mx, 0);
                if (kind == KIND_HYBRID)
                {
                    zvpBroadPhase* sweep = bp;
                    bp = new zvpTreeBroadPhase32(sweep);
                    sweep->removeReference();
                }
            }
            tree = kind == KIND_SWEEP ? nullptr : static_cast<zvpTreeBroadPhase32*>(bp);
            setGrid(*bp);
            bodies.resize(NUM_BOXES);
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < NUM_BOXES; i++)
            {
                ptrs.push_back(bodies[size_t(i)].m_collidable.getBroadPhaseHandle());
                list.pushBack(ptrs.back());
                boxes.pushBack(walk().frame(0)[size_t(i)]);
            }
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(list, boxes, pairs);
            if (tree)
            {
                tree->step(STEP_TIME);
            }
        }
        ~World()
        {
            bp->removeReference();
            zvpRigidBodyAccess::s_getLinearVelocity = ZV_NULL;
        }

        /// Velocities of the step that led to frame step, as a physics body would carry them.
        void setVelocities(int64_t step)
        {
            const std::vector<zvAabb>& now = walk().frame(step);
            const std::vector<zvAabb>& before = walk().frame(step > 0 ? step - 1 : 0);
            for (int i = 0; i < NUM_BOXES; i++)
            {
                zvVector4f& v = bodies[size_t(i)].m_velocity;
                v.setSub(now[size_t(i)].m_min, before[size_t(i)].m_min);
                v.mul(zvSimdReal(1.0f / STEP_TIME));
            }
        }

        zvpBroadPhase* bp;
        zvpTreeBroadPhase32* tree;
        std::deque<Body> bodies;
        std::vector<zvpBroadPhaseHandle*> ptrs;
    };

    void BM_Update(benchmark::State& state)
    {
        World w(int(state.range(0)));
        int64_t step = 1;
        zvArray<zvpBroadPhaseHandlePair> added, removed;
        for (auto _ : state)
        {
            state.PauseTiming();
            w.setVelocities(step);
            state.ResumeTiming();
            added.clear();
            removed.clear();
            w.bp->updateAabbs(w.ptrs.data(), walk().frame(step++).data(), NUM_BOXES, added, removed);
            zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
            if (w.tree)
            {
                w.tree->step(STEP_TIME);
            }
            benchmark::DoNotOptimize(added.getSize());
        }
    }
    BENCHMARK(BM_Update)
        ->Arg(KIND_SWEEP)
        ->Arg(KIND_TREE)
        ->Arg(KIND_HYBRID)
        ->ArgNames({"kind"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    void BM_Churn(benchmark::State& state)
    {
        World w(int(state.range(0)));
        int64_t step = 0;
        zvArray<zvpBroadPhaseHandlePair> pairs;
        zvArray<zvpBroadPhaseHandle*> list;
        zvArray<zvAabb> boxes;
        for (auto _ : state)
        {
            const int first = int((step * CHURN) % NUM_BOXES);
            list.clear();
            boxes.clear();
            for (int i = 0; i < CHURN; i++)
            {
                list.pushBack(w.ptrs[size_t(first + i)]);
                boxes.pushBack(walk().frame(step)[size_t(first + i)]);
            }
            pairs.clear();
            w.bp->removeObjectBatch(list, pairs);
            w.bp->addObjectBatch(list, boxes, pairs);
            benchmark::DoNotOptimize(pairs.getSize());
            step++;
        }
    }
    BENCHMARK(BM_Churn)
        ->Arg(KIND_SWEEP)
        ->Arg(KIND_TREE)
        ->Arg(KIND_HYBRID)
        ->ArgNames({"kind"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    void BM_Rays(benchmark::State& state)
    {
        World w(int(state.range(0)));
        const std::vector<zvVector4f> to = rayTargets();
        std::vector<CountCollector> collectors(to.size());
        zvpBroadPhase::zvpCastRayInput in;
        in.m_from.set(0, 0, 0, 0);
        in.m_numCasts = int(to.size());
        in.m_toBase = to.data();
        in.m_toStriding = sizeof(zvVector4f);
        for (auto _ : state)
        {
            w.bp->castRay(in, collectors.data(), sizeof(CountCollector));
            benchmark::DoNotOptimize(collectors[0].m_count);
        }
        int64_t hits = 0;
        for (const CountCollector& c : collectors)
        {
            hits += c.m_count;
        }
        state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
    }
    BENCHMARK(BM_Rays)
        ->Arg(KIND_SWEEP)
        ->Arg(KIND_TREE)
        ->Arg(KIND_HYBRID)
        ->ArgNames({"kind"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BtWorld
    {
        explicit BtWorld(bool sweep)
        {
            config = std::make_unique<btDefaultCollisionConfiguration>();
            dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
            if (sweep)
            {
                bp = std::make_unique<btAxisSweep3>(btVector3(-WORLD, -WORLD, -WORLD), btVector3(WORLD, WORLD, WORLD),
                                                    16384);
            }
            else
            {
                bp = std::make_unique<btDbvtBroadphase>();
            }
            for (int i = 0; i < NUM_BOXES; i++)
            {
                proxies.push_back(create(i, walk().frame(0)[size_t(i)]));
            }
            bp->calculateOverlappingPairs(dispatcher.get());
        }
        btBroadphaseProxy* create(int i, const zvAabb& b)
        {
            return bp->createProxy(toBt(b.m_min), toBt(b.m_max), 0, reinterpret_cast<void*>(size_t(i) + 1), 1, 1,
                                   dispatcher.get());
        }

        std::unique_ptr<btDefaultCollisionConfiguration> config;
        std::unique_ptr<btCollisionDispatcher> dispatcher;
        std::unique_ptr<btBroadphaseInterface> bp;
        std::vector<btBroadphaseProxy*> proxies;
    };

    /// One world per Bullet broadphase for the whole run: filling and emptying
    /// btAxisSweep3 one proxy at a time costs seconds. Left to the process's exit.
    BtWorld& btWorld(bool sweep)
    {
        static BtWorld* worlds[2] = {nullptr, nullptr};
        BtWorld*& w = worlds[sweep ? 1 : 0];
        if (w == nullptr)
        {
            w = new BtWorld(sweep);
        }
        return *w;
    }

    void BM_BulletUpdate(benchmark::State& state)
    {
        BtWorld& w = btWorld(state.range(0) == 0);
        int64_t step = 1;
        for (auto _ : state)
        {
            const std::vector<zvAabb>& f = walk().frame(step++);
            for (int i = 0; i < NUM_BOXES; i++)
            {
                w.bp->setAabb(w.proxies[size_t(i)], toBt(f[size_t(i)].m_min), toBt(f[size_t(i)].m_max),
                              w.dispatcher.get());
            }
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            benchmark::DoNotOptimize(w.bp->getOverlappingPairCache()->getNumOverlappingPairs());
        }
    }
    BENCHMARK(BM_BulletUpdate)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->MinTime(0.05)->Unit(benchmark::kMicrosecond);

    void BM_BulletChurn(benchmark::State& state)
    {
        BtWorld& w = btWorld(state.range(0) == 0);
        int64_t step = 0;
        for (auto _ : state)
        {
            const int first = int((step * CHURN) % NUM_BOXES);
            for (int i = first; i < first + CHURN; i++)
            {
                w.bp->destroyProxy(w.proxies[size_t(i)], w.dispatcher.get());
            }
            for (int i = first; i < first + CHURN; i++)
            {
                w.proxies[size_t(i)] = w.create(i, walk().frame(step)[size_t(i)]);
            }
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            step++;
        }
    }
    BENCHMARK(BM_BulletChurn)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->MinTime(0.05)->Unit(benchmark::kMicrosecond);

    struct BtRayCount : btBroadphaseRayCallback
    {
        BtRayCount(const btVector3& from, const btVector3& to)
        {
            const btVector3 d = to - from;
            for (int a = 0; a < 3; a++)
            {
                m_rayDirectionInverse[a] = d[a] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[a];
                m_signs[a] = m_rayDirectionInverse[a] < 0;
            }
            m_lambda_max = d.dot(d) > 0 ? 1 : 0;
        }
        bool process(const btBroadphaseProxy*) override
        {
            m_count++;
            return true;
        }
        int m_count = 0;
    };

    void BM_BulletRays(benchmark::State& state)
    {
        BtWorld& w = btWorld(state.range(0) == 0);
        const std::vector<zvVector4f> to = rayTargets();
        for (auto _ : state)
        {
            for (const zvVector4f& t : to)
            {
                BtRayCount cb(btVector3(0, 0, 0), toBt(t));
                w.bp->rayTest(btVector3(0, 0, 0), toBt(t), cb);
                benchmark::DoNotOptimize(cb.m_count);
            }
        }
    }
    BENCHMARK(BM_BulletRays)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->MinTime(0.05)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
