// The tree broadphases (16-bit and 32-bit nodes, standalone and over a
// 3-axis sweep) against the sweep alone and Bullet's btAxisSweep3 and
// btDbvtBroadphase on one seeded random walk of 10^3, 10^4 and 3 x 10^4
// boxes: per-step updates with removeDuplicates (and the trees' per-step
// upkeep), a batch insert of 10^4 boxes, 10 % add/remove churn, 10^3 rays
// from one point (batched and one at a time) and a sorted frustum query.
// The update runs count the trees' node bytes.

#include <Support/BenchSupport.h>
#include <Support/BroadPhaseWalk.h>

#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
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
// Bullet's plane classification leaves two corners unset on a switch path it
// never takes; its ordered frustum walk, compiled here, draws the warning.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#pragma GCC diagnostic pop
#endif

namespace
{
    using namespace zvBench::BroadPhaseWalk;

    // Runs the same box walk through the kit's broadphases and, when Bullet is available, through
    // Bullet's. World owns one broadphase with its bodies and handles, and index i means the same
    // box in its bodies, its handles and a walk frame. It also installs a global velocity hook and
    // clears it on destruction, so two Worlds must not overlap in time. A run fills the broadphase
    // from frame 0 in the constructor and then times updates, churn or queries on it. BtWorld does
    // the same for Bullet, but its instances are cached and shared between runs.
    constexpr float STEP_TIME = 1.0f / 60.0f;
    // The kit's batch insert and Bullet's both use this count, so their times compare directly.
    constexpr int BATCH = 10000;

    // The values are the benchmark arguments, and the DenseRange registrations run from KIND_SWEEP
    // to KIND_HYBRID16. They must stay consecutive, with those two first and last.
    enum Kind
    {
        KIND_SWEEP = 0,
        KIND_TREE32 = 1,
        KIND_HYBRID32 = 2,
        KIND_TREE16 = 3,
        KIND_HYBRID16 = 4
    };

    /// A moving body as the tree sees it: its collidable and its velocity.
    struct Body
    {
        // The collidable stores this body's address, and the velocity hook in World casts such an
        // address back to a Body. A Body must therefore stay where it was constructed.
        Body() : m_collidable(BROAD_PHASE_ENTITY, this) { m_velocity.setZero(); }
        zvpCollidable m_collidable;
        zvVector4f m_velocity;
    };

    /// Six planes of a view frustum from the origin down +x (inside: n.p + d <= 0).
    std::vector<zvVector4f> frustum()
    {
        // The side planes have unit normals and mean |y| <= 0.75 x and |z| <= 0.75 x. At x = 10, y
        // = 7 gives -6 + 5.6 = -0.4, inside, while y = 8 gives 0.4, outside. The first two planes
        // limit x to the range from 0.5 to WORLD.
        return {zvVector4f(-1, 0, 0, 0.5f),     zvVector4f(1, 0, 0, -WORLD),   zvVector4f(-0.6f, 0.8f, 0, 0),
                zvVector4f(-0.6f, -0.8f, 0, 0), zvVector4f(-0.6f, 0, 0.8f, 0), zvVector4f(-0.6f, 0, -0.8f, 0)};
    }

    // Returns one reference, which the caller must release. The plain trees return early, so a
    // sweep is made only for the kinds that use one.
    zvpBroadPhase* makeBroadPhase(int kind)
    {
        const zvVector4f mn(-WORLD, -WORLD, -WORLD), mx(WORLD, WORLD, WORLD);
        if (kind == KIND_TREE32)
        {
            return new zvpTreeBroadPhase32(ZV_NULL);
        }
        if (kind == KIND_TREE16)
        {
            return new zvpTreeBroadPhase(ZV_NULL);
        }
        zvpBroadPhase* sweep = new zvp3AxisSweep(mn, mx, 0);
        if (kind == KIND_SWEEP)
        {
            return sweep;
        }
        // The casts give both branches a common type. This branch takes every kind not handled
        // above as the 16-bit hybrid, so a new kind needs its own test before this point.
        zvpBroadPhase* bp = kind == KIND_HYBRID32 ? static_cast<zvpBroadPhase*>(new zvpTreeBroadPhase32(sweep))
                                                  : static_cast<zvpBroadPhase*>(new zvpTreeBroadPhase(sweep));
        // The hybrid now holds the sweep, so the local reference goes and the sweep's life ends
        // with the tree's.
        sweep->removeReference();
        return bp;
    }

    // World and BM_Frustum choose their static_cast by this test, so it must agree with what
    // makeBroadPhase creates for each kind.
    bool is16(int kind)
    {
        return kind == KIND_TREE16 || kind == KIND_HYBRID16;
    }

    // One filled broadphase ready for timing. Construction inserts all boxes of frame 0 as a batch
    // and runs the upkeep once, so neither falls into a measured loop.
    struct World
    {
        World(int kind, int numBoxes) : m_kind(kind), m_numBoxes(numBoxes)
        {
            // Installed before the first step(), so velocity reads go to Body. The cast back works
            // because each collidable here was constructed with its Body as owner.
            zvpRigidBodyAccess::s_getLinearVelocity = [](const zvpRigidBody* b, zvVector4f& v)
            { v = reinterpret_cast<const Body*>(b)->m_velocity; };
            bp = makeBroadPhase(kind);
            setGrid(*bp);
            // All bodies must exist before the loop below takes their handles, since the handles
            // are addresses inside the bodies.
            bodies.resize(size_t(numBoxes));
            zvArray<zvpBroadPhaseHandle*> list;
            zvArray<zvAabb> boxes;
            for (int i = 0; i < numBoxes; i++)
            {
                ptrs.push_back(bodies[size_t(i)].m_collidable.getBroadPhaseHandle());
                list.pushBack(ptrs.back());
                boxes.pushBack(walk(numBoxes).frame(0)[size_t(i)]);
            }
            zvArray<zvpBroadPhaseHandlePair> pairs;
            bp->addObjectBatch(list, boxes, pairs);
            step();
        }
        ~World()
        {
            // Member destructors run after this body, so the broadphase is released while the
            // bodies and their handles still exist.
            bp->removeReference();
            zvpRigidBodyAccess::s_getLinearVelocity = ZV_NULL;
        }

        /// The trees' per-step upkeep (nothing for the sweep).
        void step()
        {
            // The two tree classes have different names for their upkeep call, so the kind selects
            // both the cast and the call.
            if (m_kind == KIND_TREE32 || m_kind == KIND_HYBRID32)
            {
                static_cast<zvpTreeBroadPhase32*>(bp)->step(STEP_TIME);
            }
            else if (is16(m_kind))
            {
                static_cast<zvpTreeBroadPhase*>(bp)->stepUpdate(STEP_TIME);
            }
        }

        /// Velocities of the step that led to frame step, as a physics body would carry them.
        void setVelocities(int64_t step)
        {
            const std::vector<zvAabb>& now = walk(m_numBoxes).frame(step);
            // Step 0 has no earlier frame and is compared with itself, which gives zero
            // velocities.
            const std::vector<zvAabb>& before = walk(m_numBoxes).frame(step > 0 ? step - 1 : 0);
            for (int i = 0; i < m_numBoxes; i++)
            {
                zvVector4f& v = bodies[size_t(i)].m_velocity;
                v.setSub(now[size_t(i)].m_min, before[size_t(i)].m_min);
                // Turns the movement of the lower corner in one step into units per second: 0.1 in
                // a step becomes 6.
                v.mul(zvSimdReal(1.0f / STEP_TIME));
            }
        }

        /// Bytes of the five trees' node arrays.
        int64_t nodeBytes() const
        {
            int64_t bytes = 0;
            for (int t = 0; t < 5; t++)
            {
                if (is16(m_kind))
                {
                    const auto& tree = static_cast<const zvpTreeBroadPhase*>(bp)->getTree(t);
                    // The operand of sizeof is not evaluated, so getNode(0) gives the node type's
                    // size even for a tree without nodes. The sweep matches neither branch and
                    // reports 0.
                    bytes += int64_t(tree.m_nodes.getSize()) * int64_t(sizeof(tree.getNode(0)));
                }
                else if (m_kind != KIND_SWEEP)
                {
                    const auto& tree = static_cast<const zvpTreeBroadPhase32*>(bp)->getTree(t);
                    bytes += int64_t(tree.m_nodes.getSize()) * int64_t(sizeof(tree.getNode(0)));
                }
            }
            return bytes;
        }

        int m_kind;
        int m_numBoxes;
        // The one owned reference, released in the destructor.
        zvpBroadPhase* bp;
        // A deque keeps its elements at fixed addresses, which the handles and the collidables'
        // owner pointers depend on.
        std::deque<Body> bodies;
        // The handles in one contiguous array, because updateAabbs takes a plain pointer and a
        // count.
        std::vector<zvpBroadPhaseHandle*> ptrs;
    };

    void BM_Update(benchmark::State& state)
    {
        World w(int(state.range(0)), int(state.range(1)));
        const int n = int(state.range(1));
        // Frame 0 is already in the broadphase, so the first update moves the boxes to frame 1.
        int64_t step = 1;
        zvArray<zvpBroadPhaseHandlePair> added, removed;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Computed with the timer stopped, and before the update, so the hook returns the
            // velocities that belong to the coming frame.
            w.setVelocities(step);
            state.ResumeTiming();
            added.clear();
            removed.clear();
            // The step advances here and not earlier, so setVelocities and this call use the same
            // frame.
            w.bp->updateAabbs(w.ptrs.data(), walk(n).frame(step++).data(), n, added, removed);
            zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
            // The upkeep is part of the cost of a step, so it stays inside the timed part.
            w.step();
            benchmark::DoNotOptimize(added.getSize());
        }
        state.counters["nodeBytes"] = double(w.nodeBytes());
    }
    // The sweep holds at most 2^14 objects: it and the hybrids stop at 10^4.
    BENCHMARK(BM_Update)
        ->ArgsProduct({{KIND_SWEEP, KIND_HYBRID32, KIND_HYBRID16}, {1000, 10000}})
        ->ArgsProduct({{KIND_TREE32, KIND_TREE16}, {1000, 10000, 30000}})
        ->ArgNames({"kind", "boxes"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    void BM_BatchInsert(benchmark::State& state)
    {
        const int kind = int(state.range(0));
        // One set of bodies serves every iteration; only the broadphase they are inserted into is
        // new.
        std::deque<Body> bodies(BATCH);
        zvArray<zvpBroadPhaseHandle*> list;
        zvArray<zvAabb> boxes;
        for (int i = 0; i < BATCH; i++)
        {
            list.pushBack(bodies[size_t(i)].m_collidable.getBroadPhaseHandle());
            boxes.pushBack(walk(BATCH).frame(0)[size_t(i)]);
        }
        zvArray<zvpBroadPhaseHandlePair> pairs;
        for (auto _ : state)
        {
            // Each insert needs an empty broadphase. Creating it, setting its grid and, further
            // down, releasing it with everything inside happen while the timer is stopped.
            state.PauseTiming();
            zvpBroadPhase* bp = makeBroadPhase(kind);
            setGrid(*bp);
            pairs.clear();
            state.ResumeTiming();
            bp->addObjectBatch(list, boxes, pairs);
            benchmark::DoNotOptimize(pairs.getSize());
            state.PauseTiming();
            bp->removeReference();
            state.ResumeTiming();
        }
    }
    BENCHMARK(BM_BatchInsert)
        ->DenseRange(KIND_SWEEP, KIND_HYBRID16)
        ->ArgNames({"kind"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    void BM_Churn(benchmark::State& state)
    {
        World w(int(state.range(0)), NUM_BOXES);
        const int churn = NUM_BOXES / 10;
        int64_t step = 0;
        zvArray<zvpBroadPhaseHandlePair> pairs;
        zvArray<zvpBroadPhaseHandle*> list;
        zvArray<zvAabb> boxes;
        for (auto _ : state)
        {
            // The window moves on by a tenth each iteration and wraps round. With 10000 boxes,
            // step 12 gives 12000 % 10000 = 2000, so boxes 2000 to 2999 are replaced. The box
            // count must divide by ten for the window to end within the handles.
            const int first = int((step * churn) % NUM_BOXES);
            list.clear();
            boxes.clear();
            for (int i = 0; i < churn; i++)
            {
                list.pushBack(w.ptrs[size_t(first + i)]);
                // Only the boxes in the window take this frame's position; the others stay where
                // their last insertion put them.
                boxes.pushBack(walk().frame(step)[size_t(first + i)]);
            }
            pairs.clear();
            // Removal must come first, because the same handles are added again on the next line.
            // Filling the lists is timed too, but w.step() is not called, so the trees' upkeep is
            // left out.
            w.bp->removeObjectBatch(list, pairs);
            w.bp->addObjectBatch(list, boxes, pairs);
            benchmark::DoNotOptimize(pairs.getSize());
            step++;
        }
    }
    BENCHMARK(BM_Churn)
        ->DenseRange(KIND_SWEEP, KIND_HYBRID16)
        ->ArgNames({"kind"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    /// 10^3 rays from the origin: batched (one cast of 10^3) or one cast per ray.
    void BM_Rays(benchmark::State& state)
    {
        World w(int(state.range(0)), int(state.range(1)));
        const bool single = state.range(2) != 0;
        const std::vector<zvVector4f> to = rayTargets();
        std::vector<CountCollector> collectors(to.size());
        zvpBroadPhase::zvpCastRayInput in;
        in.m_from.set(0, 0, 0, 0);
        // A batched run describes all rays in one input, with the end points a stride apart; a
        // single run keeps the count at 1 and moves the base pointer instead.
        in.m_numCasts = single ? 1 : int(to.size());
        in.m_toBase = to.data();
        in.m_toStriding = sizeof(zvVector4f);
        for (auto _ : state)
        {
            if (single)
            {
                for (size_t i = 0; i < to.size(); i++)
                {
                    in.m_toBase = &to[i];
                    // With one cast there is just one collector, so its stride can be 0. The
                    // batched call below passes the collector's size, which gives ray i collector
                    // i, as here.
                    w.bp->castRay(in, &collectors[i], 0);
                }
            }
            else
            {
                w.bp->castRay(in, collectors.data(), sizeof(CountCollector));
            }
            benchmark::DoNotOptimize(collectors[0].m_count);
        }
        int64_t hits = 0;
        for (const CountCollector& c : collectors)
        {
            hits += c.m_count;
        }
        // The collectors are not reset between iterations, so the sum covers the whole run and
        // kAvgIterations divides it again: 600000 hits over 500 iterations read as 1200.
        state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
    }
    BENCHMARK(BM_Rays)
        ->ArgsProduct({{KIND_SWEEP}, {1000, 10000}, {0, 1}})
        ->ArgsProduct({{KIND_TREE32, KIND_TREE16}, {1000, 10000, 30000}, {0, 1}})
        ->ArgNames({"kind", "boxes", "single"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    void BM_Frustum(benchmark::State& state)
    {
        const int kind = int(state.range(0));
        World w(kind, int(state.range(1)));
        const std::vector<zvVector4f> planes = frustum();
        const zvVector4f direction(1, 0, 0);
        zvArray<zvpBroadPhaseHandle*> found;
        for (auto _ : state)
        {
            // Only the plain tree kinds are registered below. The sweep must stay out, because
            // every kind that is not 16-bit is cast to the 32-bit tree here.
            if (is16(kind))
            {
                static_cast<zvpTreeBroadPhase*>(w.bp)->queryConvexVolumeSorted(direction, planes.data(), 6, found,
                                                                               zvpTreeBroadPhase::GROUPS_ALL);
            }
            else
            {
                static_cast<zvpTreeBroadPhase32*>(w.bp)->queryTreesMaskedSorted(direction, planes.data(), 6, found,
                                                                                0x1E);
            }
            benchmark::DoNotOptimize(found.getSize());
        }
        state.counters["found"] = double(found.getSize());
    }
    BENCHMARK(BM_Frustum)
        ->ArgsProduct({{KIND_TREE32, KIND_TREE16}, {1000, 10000, 30000}})
        ->ArgNames({"kind", "boxes"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    // Bullet's counterpart of World: it inserts frame 0 proxy by proxy and computes the first
    // overlaps before anything is timed. The members are declared so that the broadphase is
    // destroyed before the dispatcher, and the dispatcher before its configuration.
    struct BtWorld
    {
        BtWorld(bool sweep, int numBoxes) : m_numBoxes(numBoxes)
        {
            config = std::make_unique<btDefaultCollisionConfiguration>();
            dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
            if (sweep)
            {
                // The last argument caps the handles at 16384, enough for 10^4 boxes but not for 3
                // x 10^4, so the largest count is registered for the dbvt only.
                bp = std::make_unique<btAxisSweep3>(btVector3(-WORLD, -WORLD, -WORLD), btVector3(WORLD, WORLD, WORLD),
                                                    16384);
            }
            else
            {
                bp = std::make_unique<btDbvtBroadphase>();
            }
            for (int i = 0; i < numBoxes; i++)
            {
                proxies.push_back(create(i, walk(numBoxes).frame(0)[size_t(i)]));
            }
            bp->calculateOverlappingPairs(dispatcher.get());
        }
        btBroadphaseProxy* create(int i, const zvAabb& b)
        {
            // The client pointer is the index plus one, so box 0 does not become null. Group and
            // mask are both 1, so Bullet's filter lets every pair of these proxies through.
            return bp->createProxy(toBt(b.m_min), toBt(b.m_max), 0, reinterpret_cast<void*>(size_t(i) + 1), 1, 1,
                                   dispatcher.get());
        }
        /// Bytes of the two trees' nodes (dbvt only).
        int64_t nodeBytes() const
        {
            // The cast gives null for the sweep, which then reports 0 bytes.
            const btDbvtBroadphase* d = dynamic_cast<const btDbvtBroadphase*>(bp.get());
            if (d == nullptr)
            {
                return 0;
            }
            int64_t nodes = 0;
            for (const btDbvt& set : d->m_sets)
            {
                // A binary tree whose inner nodes each have two children holds 2n - 1 nodes for n
                // leaves: 1000 leaves make 1999. An empty set must be tested for, or it would
                // count as -1.
                nodes += set.m_leaves > 0 ? 2 * set.m_leaves - 1 : 0;
            }
            return nodes * int64_t(sizeof(btDbvtNode));
        }

        int m_numBoxes;
        std::unique_ptr<btDefaultCollisionConfiguration> config;
        std::unique_ptr<btCollisionDispatcher> dispatcher;
        std::unique_ptr<btBroadphaseInterface> bp;
        // Entry i belongs to box i, and the churn run must store a new pointer here whenever it
        // recreates a proxy.
        std::vector<btBroadphaseProxy*> proxies;
    };

    /// One world per Bullet broadphase and box count for the whole run:
    /// filling and emptying btAxisSweep3 one proxy at a time costs seconds.
    /// Left to the process's exit.
    BtWorld& btWorld(bool sweep, int numBoxes)
    {
        static std::map<std::pair<bool, int>, BtWorld*> worlds;
        // Looking up a new key inserts a null pointer, and the reference lets the code below fill
        // that same slot. Later runs get the world as the previous one left it, so a benchmark
        // must leave all its proxies valid.
        BtWorld*& w = worlds[{sweep, numBoxes}];
        if (w == nullptr)
        {
            w = new BtWorld(sweep, numBoxes);
        }
        return *w;
    }

    void BM_BulletUpdate(benchmark::State& state)
    {
        const int n = int(state.range(1));
        // The argument is named dbvt while btWorld asks for the sweep, hence the comparison with
        // 0.
        BtWorld& w = btWorld(state.range(0) == 0, n);
        // The count restarts at frame 1 for each run, wherever an earlier run left the shared
        // world's boxes.
        int64_t step = 1;
        for (auto _ : state)
        {
            const std::vector<zvAabb>& f = walk(n).frame(step++);
            for (int i = 0; i < n; i++)
            {
                w.bp->setAabb(w.proxies[size_t(i)], toBt(f[size_t(i)].m_min), toBt(f[size_t(i)].m_max),
                              w.dispatcher.get());
            }
            // Moving the proxies and bringing the pairs up to date are both timed, as the kit's
            // update and pair handling are.
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            benchmark::DoNotOptimize(w.bp->getOverlappingPairCache()->getNumOverlappingPairs());
        }
        state.counters["nodeBytes"] = double(w.nodeBytes());
    }
    BENCHMARK(BM_BulletUpdate)
        ->Args({0, 10000})
        ->ArgsProduct({{1}, {1000, 10000, 30000}})
        ->ArgNames({"dbvt", "boxes"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    void BM_BulletBatchInsert(benchmark::State& state)
    {
        // Outlives the loop because each iteration's dispatcher is built on it.
        btDefaultCollisionConfiguration config;
        for (auto _ : state)
        {
            state.PauseTiming();
            auto dispatcher = std::make_unique<btCollisionDispatcher>(&config);
            auto bp = std::make_unique<btDbvtBroadphase>();
            state.ResumeTiming();
            for (int i = 0; i < BATCH; i++)
            {
                const zvAabb& b = walk(BATCH).frame(0)[size_t(i)];
                bp->createProxy(toBt(b.m_min), toBt(b.m_max), 0, reinterpret_cast<void*>(size_t(i) + 1), 1, 1,
                                dispatcher.get());
            }
            bp->calculateOverlappingPairs(dispatcher.get());
            benchmark::DoNotOptimize(bp->getOverlappingPairCache()->getNumOverlappingPairs());
            state.PauseTiming();
            // The broadphase goes before the dispatcher, in reverse order of creation, and the
            // timer is stopped meanwhile.
            bp.reset();
            dispatcher.reset();
            state.ResumeTiming();
        }
    }
    BENCHMARK(BM_BulletBatchInsert)->MinTime(0.05)->Unit(benchmark::kMicrosecond);

    void BM_BulletChurn(benchmark::State& state)
    {
        BtWorld& w = btWorld(state.range(0) == 0, NUM_BOXES);
        const int churn = NUM_BOXES / 10;
        int64_t step = 0;
        for (auto _ : state)
        {
            // The same window as in BM_Churn, so both churn runs replace the same boxes at the
            // same step.
            const int first = int((step * churn) % NUM_BOXES);
            for (int i = first; i < first + churn; i++)
            {
                // The whole window is removed before any of it returns, which matches the kit's
                // remove batch followed by its add batch.
                w.bp->destroyProxy(w.proxies[size_t(i)], w.dispatcher.get());
            }
            for (int i = first; i < first + churn; i++)
            {
                // The old pointer died with destroyProxy, so the new proxy has to take its place
                // for later steps and for later runs on this world.
                w.proxies[size_t(i)] = w.create(i, walk().frame(step)[size_t(i)]);
            }
            w.bp->calculateOverlappingPairs(w.dispatcher.get());
            step++;
        }
    }
    BENCHMARK(BM_BulletChurn)->Arg(0)->Arg(1)->ArgNames({"dbvt"})->MinTime(0.05)->Unit(benchmark::kMicrosecond);

    // Counts the proxies that a ray test reports. The constructor fills the base class fields that
    // Bullet's tree traversal reads, since rayTest leaves that to the caller.
    struct BtRayCount : btBroadphaseRayCallback
    {
        BtRayCount(const btVector3& from, const btVector3& to)
        {
            const btVector3 d = to - from;
            for (int a = 0; a < 3; a++)
            {
                // A zero component would divide by zero, so it gets a huge inverse instead. A
                // direction of (4, 0, -2) gives 0.25, BT_LARGE_FLOAT and -0.5, with signs 0, 0 and
                // 1.
                m_rayDirectionInverse[a] = d[a] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[a];
                m_signs[a] = m_rayDirectionInverse[a] < 0;
            }
            // The direction is not normalised, so the ray parameter is 1 at the end point whatever
            // the length. A ray of zero length gets 0.
            m_lambda_max = d.dot(d) > 0 ? 1 : 0;
        }
        bool process(const btBroadphaseProxy*) override
        {
            // The ray's limit stays untouched, so a hit does not shorten the ray and the boxes
            // behind it still count.
            m_count++;
            return true;
        }
        int m_count = 0;
    };

    void BM_BulletRays(benchmark::State& state)
    {
        BtWorld& w = btWorld(state.range(0) == 0, int(state.range(1)));
        const std::vector<zvVector4f> to = rayTargets();
        for (auto _ : state)
        {
            for (const zvVector4f& t : to)
            {
                // Each ray needs its own callback, because the inverse direction and signs belong
                // to one ray; the count therefore starts at zero too.
                BtRayCount cb(btVector3(0, 0, 0), toBt(t));
                w.bp->rayTest(btVector3(0, 0, 0), toBt(t), cb);
                benchmark::DoNotOptimize(cb.m_count);
            }
        }
    }
    BENCHMARK(BM_BulletRays)
        ->Args({0, 10000})
        ->ArgsProduct({{1}, {1000, 10000, 30000}})
        ->ArgNames({"dbvt", "boxes"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);

    /// Counts the leaves the frustum keeps, nearest first along the axis.
    struct BtFrustumCount : btDbvt::ICollide
    {
        void Process(const btDbvtNode*) override { m_count++; }
        int m_count = 0;
    };

    void BM_BulletFrustum(benchmark::State& state)
    {
        BtWorld& w = btWorld(false, int(state.range(0)));
        // The static_cast relies on the false above, for which btWorld creates a btDbvtBroadphase.
        const btDbvtBroadphase& d = *static_cast<const btDbvtBroadphase*>(w.bp.get());
        // Bullet keeps n.p + o >= 0: the kit's planes with both signs flipped.
        btVector3 normals[6];
        btScalar offsets[6];
        const std::vector<zvVector4f> planes = frustum();
        for (int i = 0; i < 6; i++)
        {
            // The near plane (-1, 0, 0, 0.5) becomes the normal (1, 0, 0) with offset -0.5, which
            // keeps x >= 0.5 as before.
            normals[i] = -toBt(planes[size_t(i)]);
            offsets[i] = -planes[size_t(i)].getComponent<3>();
        }
        int found = 0;
        for (auto _ : state)
        {
            BtFrustumCount c;
            for (const btDbvt& set : d.m_sets)
            {
                // One counter runs through both of the broadphase's trees. Each call sorts along
                // +x within its own tree, so the order does not carry over from one tree to the
                // next.
                btDbvt::collideOCL(set.m_root, normals, offsets, btVector3(1, 0, 0), 6, c);
            }
            found = c.m_count;
            benchmark::DoNotOptimize(found);
        }
        state.counters["found"] = double(found);
    }
    BENCHMARK(BM_BulletFrustum)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(30000)
        ->ArgNames({"boxes"})
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
