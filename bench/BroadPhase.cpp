// The 3-axis sweep on 10^4 boxes walking randomly: per-step updates with
// removeDuplicates, 10 % add/remove churn, and 10^3 batched rays; against
// Bullet's btAxisSweep3 and btDbvtBroadphase on the same walk when the
// build finds Bullet. Also the sweep's update of a settling pile (layers of
// touching boxes jittering by about a grid unit, so that end points pass
// whole layers of equal values), on one thread and with the axes on three.

#include <Support/BenchSupport.h>
#include <Support/BroadPhaseWalk.h>

#include <Rigidsim/Collide/BroadPhase/zvpThreadsParallelFor.h>

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>

#include <benchmark/benchmark.h>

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
    using namespace zvBench::BroadPhaseWalk;


    // Holds one reference to a sweep filled with the boxes of walk frame 0. The sweep gets the
    // addresses of the handles, so the vector must not grow, and the struct must not be copied,
    // once the constructor has run.
    struct Sweep
    {
        Sweep()
        {
            bp = new zvp3AxisSweep(zvVector4f(-WORLD, -WORLD, -WORLD), zvVector4f(WORLD, WORLD, WORLD), 0);
            setGrid(*bp);
            // Sized once, before an address is taken: a later resize could move the elements and
            // leave both ptrs and the sweep pointing at freed memory.
            handles.resize(NUM_BOXES);
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < NUM_BOXES; i++)
            {
                ptrs.push_back(&handles[i]);
                list.pushBack(&handles[i]);
                boxes.pushBack(walk().frame(0)[i]);
            }
            // The overlaps found by this first add are dropped; the benchmarks count only what
            // happens after it.
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(list, boxes, pairs);
        }
        // The destructor body runs before the members are destroyed, so the reference is dropped
        // while the handles still exist.
        ~Sweep() { bp->removeReference(); }

        zvp3AxisSweep* bp;
        std::vector<zvpBroadPhaseHandle> handles;
        std::vector<zvpBroadPhaseHandle*> ptrs;
    };

    void BM_SweepUpdate(benchmark::State& state)
    {
        Sweep s;
        // Frame 0 is already in the sweep, so the walk goes on from frame 1 and the first timed
        // update moves boxes by an ordinary step.
        int64_t step = 1;
        zvArray<zvpBroadPhaseHandlePair> added, removed;
        for (auto _ : state)
        {
            added.clear();
            removed.clear();
            s.bp->updateAabbs(s.ptrs.data(), walk().frame(step++).data(), NUM_BOXES, added, removed);
            // Inside the timed loop on purpose: the cost of cancelling pairs that appear in both
            // lists is part of the step.
            zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
            benchmark::DoNotOptimize(added.getSize());
        }
    }
    BENCHMARK(BM_SweepUpdate)->Unit(benchmark::kMicrosecond);

    // Takes 1000 boxes out and puts them back where the current frame has them. The other boxes
    // stay where they were last added, so this times batch removal and insertion without a general
    // update.
    void BM_SweepChurn(benchmark::State& state)
    {
        Sweep s;
        int64_t step = 0;
        zvArray<zvpBroadPhaseHandlePair> pairs;
        for (auto _ : state)
        {
            // The block of 1000 walks through the boxes and wraps: with 10^4 boxes, step 9 gives
            // 9000 and step 13 gives 3000. NUM_BOXES must be a multiple of 1000, or first + i
            // would run past the end of ptrs.
            const int first = int((step * 1000) % NUM_BOXES);
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < 1000; i++)
            {
                list.pushBack(s.ptrs[size_t(first + i)]);
                boxes.pushBack(walk().frame(step)[size_t(first + i)]);
            }
            pairs.clear();
            // Removal has to come first, because the same handles go straight back in. Both calls
            // are given the one pairs array, which is cleared only once per step.
            s.bp->removeObjectBatch(list, pairs);
            s.bp->addObjectBatch(list, boxes, pairs);
            benchmark::DoNotOptimize(pairs.getSize());
            step++;
        }
    }
    BENCHMARK(BM_SweepChurn)->Unit(benchmark::kMicrosecond);

    void BM_SweepRays(benchmark::State& state)
    {
        Sweep s;
        const std::vector<zvVector4f> to = rayTargets();
        std::vector<CountCollector> collectors(to.size());
        zvpBroadPhase::zvpCastRayInput in;
        // One origin serves the whole batch; only the end points differ, and they are read from
        // the vector through base pointer and stride. The vector therefore has to stay unchanged
        // while the casts run.
        in.m_from.set(0, 0, 0, 0);
        in.m_numCasts = int(to.size());
        in.m_toBase = to.data();
        in.m_toStriding = sizeof(zvVector4f);
        for (auto _ : state)
        {
            // The last argument is the byte distance between collectors, so that the rays of the
            // batch report to separate elements of the array, which has one element per target.
            s.bp->castRay(in, collectors.data(), sizeof(CountCollector));
            benchmark::DoNotOptimize(collectors[0].m_count);
        }
    }
    BENCHMARK(BM_SweepRays)->Unit(benchmark::kMicrosecond);

    /// 20 x 25 x 20 unit boxes in touching layers on the default world's grid (half-size 500), each frame
    /// every box nudged by up to two centimetres per axis, as a pile at rest jitters on its contacts.
    struct SettlingPile
    {
        static constexpr int SIDE = 20;
        static constexpr int LAYERS = 25;
        // 20 * 20 * 25 = 10000 boxes.
        static constexpr int COUNT = SIDE * SIDE * LAYERS;
        // Each frame is jittered from the same resting lattice and not from the frame before, so
        // the pile never drifts and going from frame 15 back to frame 0 is a step like the others.
        static constexpr int FRAMES = 16;

        SettlingPile()
        {
            const float half = 500.0f;
            bp = new zvp3AxisSweep(zvVector4f(-half, -half, -half), zvVector4f(half, half, half), 0);
            // The world's 1000 units are split into 0x7FFE0000 steps, about 4.7e-7 each, and 1 /
            // unit turns a length into steps. The grid is set before addObjectBatch, so the first
            // boxes are already placed on it.
            const float ext = 2 * half, unit = ext / 0x7FFE0000;
            bp->set32BitOffsetAndScale(zvVector4f(half, half, half, 0),
                                       zvVector4f(half + unit, half + unit, half + unit, 0),
                                       zvVector4f(1 / unit, 1 / unit, 1 / unit, 0));
            // A fixed seed, so that the one-thread and three-thread rows move the same pile.
            std::mt19937 rng(11);
            std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
            // Expanded by a collision tolerance, so that neighbours and layers overlap.
            const float tolerance = 0.05f;
            frames.assign(FRAMES, std::vector<zvAabb>(size_t(COUNT)));
            for (int f = 0; f < FRAMES; f++)
            {
                for (int k = 0; k < COUNT; k++)
                {
                    // x runs fastest, then z, then the layer y: k = 867 gives x = 7, z = 43 % 20 =
                    // 3 and y = 867 / 400 = 2.
                    const int x = k % SIDE, z = (k / SIDE) % SIDE, y = k / (SIDE * SIDE);
                    // The braces fix the order of the three draws as x, y, z, which keeps the
                    // sequence of random numbers well defined.
                    const float c[3] = {float(x) * 1.01f + jitter(rng), float(y) + 0.5f + jitter(rng),
                                        float(z) * 1.01f + jitter(rng)};
                    // Half extent 0.55, so boxes are 1.10 wide. Neighbour centres are 1.01 apart
                    // in x and z and 1.00 in y; jitter adds at most 0.04, giving 1.05, so direct
                    // neighbours overlap in all frames and their pairs persist.
                    const float e = 0.5f + tolerance;
                    frames[size_t(f)][size_t(k)] = zvAabb(zvVector4f(c[0] - e, c[1] - e, c[2] - e),
                                                         zvVector4f(c[0] + e, c[1] + e, c[2] + e));
                }
            }
            handles.resize(COUNT);
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int k = 0; k < COUNT; k++)
            {
                ptrs.push_back(&handles[size_t(k)]);
                list.pushBack(&handles[size_t(k)]);
                boxes.pushBack(frames[0][size_t(k)]);
            }
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(list, boxes, pairs);
        }
        ~SettlingPile() { bp->removeReference(); }

        zvp3AxisSweep* bp;
        std::vector<std::vector<zvAabb>> frames;
        std::vector<zvpBroadPhaseHandle> handles;
        std::vector<zvpBroadPhaseHandle*> ptrs;
    };

    void BM_SweepSettlingPile(benchmark::State& state)
    {
        SettlingPile pile;
        zvBpTest::ThreadsParallelFor threads;
        // The argument only chooses between the thread helper and none; its value is not passed
        // on. The scope opens after the pile is built and, being declared after threads, closes
        // before threads is destroyed.
        zvpBroadPhaseParallelFor::Scope scope(state.range(0) > 1 ? &threads : ZV_NULL);
        int64_t step = 1;
        zvArray<zvpBroadPhaseHandlePair> added, removed;
        for (auto _ : state)
        {
            added.clear();
            removed.clear();
            // step starts at 1 since frame 0 was added in the constructor; step 16 comes back to
            // frame 0. Unlike BM_SweepUpdate, no removeDuplicates follows, so the time is that of
            // updateAabbs alone.
            pile.bp->updateAabbs(pile.ptrs.data(), pile.frames[size_t(step++ % SettlingPile::FRAMES)].data(),
                                 SettlingPile::COUNT, added, removed);
            benchmark::DoNotOptimize(added.getSize());
        }

    }
    BENCHMARK(BM_SweepSettlingPile)->Arg(1)->Arg(3)->ArgNames({"threads"})->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BtWorld
    {
        explicit BtWorld(bool sweep)
        {
            config = std::make_unique<btDefaultCollisionConfiguration>();
            dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
            if (sweep)
            {
                // btAxisSweep3 has a fixed capacity, so 16384 must stay above the 10^4 boxes added
                // below.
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
            // Finds the starting overlaps before timing begins, so the first timed step pays only
            // for its own changes.
            bp->calculateOverlappingPairs(dispatcher.get());
        }
        ~BtWorld()
        {
            // Proxies belong to the broad phase and have to be given back while it and the
            // dispatcher are alive, which holds in the destructor body.
            for (btBroadphaseProxy* p : proxies)
            {
                bp->destroyProxy(p, dispatcher.get());
            }
        }
        btBroadphaseProxy* create(int i, const zvAabb& b)
        {
            // The user pointer is the index plus one, so box 0 does not get a null pointer. Group
            // and mask are both 1, so no pair is filtered out.
            return bp->createProxy(toBt(b.m_min), toBt(b.m_max), 0, reinterpret_cast<void*>(size_t(i) + 1), 1, 1,
                                   dispatcher.get());
        }

        // Declaration order matters: members are destroyed in reverse, so the broad phase goes
        // before the dispatcher, and the dispatcher before the configuration it points to.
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
            // Moving the proxies does not by itself finish the pair work in both broad phases, so
            // this call is timed along with setAabb.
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
                // The old proxy was destroyed above, so its slot must be overwritten; otherwise
                // the next update or the destructor would use a dead pointer.
                w.proxies[size_t(i)] = w.create(i, walk().frame(step)[size_t(i)]);
            }
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            step++;
        }
    }
    BENCHMARK(BM_BulletChurn)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->Unit(benchmark::kMicrosecond);

    // Fills the fields of the base class that Bullet's ray walk reads. The direction is not
    // normalised, so the ray parameter runs from 0 at from to 1 at to.
    struct BtRayCount : btBroadphaseRayCallback
    {
        BtRayCount(const btVector3& from, const btVector3& to)
        {
            const btVector3 d = to - from;
            for (int a = 0; a < 3; a++)
            {
                // A zero component would divide by zero, so it gets a huge inverse instead. For d
                // = (0, -50, 100) the inverses are BT_LARGE_FLOAT, -0.02 and 0.01, and the signs
                // 0, 1, 0.
                m_rayDirectionInverse[a] = d[a] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[a];
                m_signs[a] = m_rayDirectionInverse[a] < 0;
            }
            // 1 is the end point in the unnormalised parameter; a ray of zero length gets 0.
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
                // Bullet takes one ray per call, so building the callback with its inverse
                // direction is timed for each ray.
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
