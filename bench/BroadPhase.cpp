// The 3-axis sweep on 10^4 boxes walking randomly: per-step updates with
// removeDuplicates, 10 % add/remove churn, and 10^3 batched rays; against
// Bullet's btAxisSweep3 and btDbvtBroadphase on the same walk when the
// build finds Bullet.

#include <Support/BenchSupport.h>

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#endif

namespace
{
    constexpr int NUM_BOXES = 10000;
    constexpr int NUM_FRAMES = 32;
    constexpr float WORLD = 25.0f;

    /// Box positions of NUM_FRAMES steps of a seeded random walk, played
    /// forwards and backwards so the motion stays continuous.
    struct Walk
    {
        Walk()
        {
            std::mt19937 rng(77);
            std::uniform_real_distribution<float> pos(-WORLD + 2, WORLD - 3);
            std::uniform_real_distribution<float> ext(0.3f, 1.2f);
            std::uniform_real_distribution<float> step(-0.08f, 0.08f);
            frames.assign(NUM_FRAMES, std::vector<zvAabb>(NUM_BOXES));
            for (int i = 0; i < NUM_BOXES; i++)
            {
                float p[3] = {pos(rng), pos(rng), pos(rng)};
                const float e[3] = {ext(rng), ext(rng), ext(rng)};
                for (int f = 0; f < NUM_FRAMES; f++)
                {
                    frames[f][i] =
                        zvAabb(zvVector4f(p[0], p[1], p[2]), zvVector4f(p[0] + e[0], p[1] + e[1], p[2] + e[2]));
                    for (float& c : p)
                    {
                        c = std::fmin(std::fmax(c + step(rng), -WORLD + 1), WORLD - 2);
                    }
                }
            }
        }
        const std::vector<zvAabb>& frame(int64_t step) const
        {
            const int k = int(step % (2 * NUM_FRAMES - 2));
            return frames[k < NUM_FRAMES ? k : 2 * NUM_FRAMES - 2 - k];
        }
        std::vector<std::vector<zvAabb>> frames;
    };

    const Walk& walk()
    {
        static Walk w;
        return w;
    }

    void setGrid(zvpBroadPhase& bp)
    {
        const float ext = 2 * WORLD;
        zvVector4f lo(WORLD, WORLD, WORLD, 0), scale(0x7FFE0000 / ext, 0x7FFE0000 / ext, 0x7FFE0000 / ext, 0);
        zvVector4f hi(WORLD + ext / 0x7FFE0000, WORLD + ext / 0x7FFE0000, WORLD + ext / 0x7FFE0000, 0);
        bp.set32BitOffsetAndScale(lo, hi, scale);
    }

    struct Sweep
    {
        Sweep()
        {
            bp = new zvp3AxisSweep(zvVector4f(-WORLD, -WORLD, -WORLD), zvVector4f(WORLD, WORLD, WORLD), 0);
            setGrid(*bp);
            handles.resize(NUM_BOXES);
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < NUM_BOXES; i++)
            {
                ptrs.push_back(&handles[i]);
                list.pushBack(&handles[i]);
                boxes.pushBack(walk().frame(0)[i]);
            }
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(list, boxes, pairs);
        }
        ~Sweep() { bp->removeReference(); }

        zvp3AxisSweep* bp;
        std::vector<zvpBroadPhaseHandle> handles;
        std::vector<zvpBroadPhaseHandle*> ptrs;
    };

    void BM_SweepUpdate(benchmark::State& state)
    {
        Sweep s;
        int64_t step = 1;
        zvArray<zvpBroadPhaseHandlePair> added, removed;
        for (auto _ : state)
        {
            added.clear();
            removed.clear();
            s.bp->updateAabbs(s.ptrs.data(), walk().frame(step++).data(), NUM_BOXES, added, removed);
            zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
            benchmark::DoNotOptimize(added.getSize());
        }
    }
    BENCHMARK(BM_SweepUpdate)->Unit(benchmark::kMicrosecond);

    void BM_SweepChurn(benchmark::State& state)
    {
        Sweep s;
        int64_t step = 0;
        zvArray<zvpBroadPhaseHandlePair> pairs;
        for (auto _ : state)
        {
            const int first = int((step * 1000) % NUM_BOXES);
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < 1000; i++)
            {
                list.pushBack(s.ptrs[size_t(first + i)]);
                boxes.pushBack(walk().frame(step)[size_t(first + i)]);
            }
            pairs.clear();
            s.bp->removeObjectBatch(list, pairs);
            s.bp->addObjectBatch(list, boxes, pairs);
            benchmark::DoNotOptimize(pairs.getSize());
            step++;
        }
    }
    BENCHMARK(BM_SweepChurn)->Unit(benchmark::kMicrosecond);

    struct CountCollector : public zvpBroadPhaseCastCollector
    {
        zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle*, int) override
        {
            m_count++;
            return 1.0f;
        }
        int m_count = 0;
    };

    std::vector<zvVector4f> rayTargets()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-WORLD + 1, WORLD - 1);
        std::vector<zvVector4f> to(1000);
        for (zvVector4f& t : to)
        {
            t.set(pos(rng), pos(rng), pos(rng), 0);
        }
        return to;
    }

    void BM_SweepRays(benchmark::State& state)
    {
        Sweep s;
        const std::vector<zvVector4f> to = rayTargets();
        std::vector<CountCollector> collectors(to.size());
        zvpBroadPhase::zvpCastRayInput in;
        in.m_from.set(0, 0, 0, 0);
        in.m_numCasts = int(to.size());
        in.m_toBase = to.data();
        in.m_toStriding = sizeof(zvVector4f);
        for (auto _ : state)
        {
            s.bp->castRay(in, collectors.data(), sizeof(CountCollector));
            benchmark::DoNotOptimize(collectors[0].m_count);
        }
    }
    BENCHMARK(BM_SweepRays)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    btVector3 toBt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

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
                proxies.push_back(create(i, walk().frame(0)[i]));
            }
            bp->calculateOverlappingPairs(dispatcher.get());
        }
        ~BtWorld()
        {
            for (btBroadphaseProxy* p : proxies)
            {
                bp->destroyProxy(p, dispatcher.get());
            }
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

    void BM_BulletUpdate(benchmark::State& state)
    {
        BtWorld w(state.range(0) == 0);
        int64_t step = 1;
        for (auto _ : state)
        {
            const std::vector<zvAabb>& f = walk().frame(step++);
            for (int i = 0; i < NUM_BOXES; i++)
            {
                w.bp->setAabb(w.proxies[size_t(i)], toBt(f[i].m_min), toBt(f[i].m_max), w.dispatcher.get());
            }
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            benchmark::DoNotOptimize(w.bp->getOverlappingPairCache()->getNumOverlappingPairs());
        }
    }
    BENCHMARK(BM_BulletUpdate)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->Unit(benchmark::kMicrosecond);

    void BM_BulletChurn(benchmark::State& state)
    {
        BtWorld w(state.range(0) == 0);
        int64_t step = 0;
        for (auto _ : state)
        {
            const int first = int((step * 1000) % NUM_BOXES);
            for (int i = first; i < first + 1000; i++)
            {
                w.bp->destroyProxy(w.proxies[size_t(i)], w.dispatcher.get());
            }
            for (int i = first; i < first + 1000; i++)
            {
                w.proxies[size_t(i)] = w.create(i, walk().frame(step)[size_t(i)]);
            }
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            step++;
        }
    }
    BENCHMARK(BM_BulletChurn)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->Unit(benchmark::kMicrosecond);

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
        BtWorld w(state.range(0) == 0);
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
    BENCHMARK(BM_BulletRays)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
