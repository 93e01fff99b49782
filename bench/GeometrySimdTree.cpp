// Four-wide SIMD tree: bulk build (serial and on several threads), refit-only
// and the dynamic SIMD tree, each beside the dynamic AABB tree doing the same
// job (insert all plus SAH rebuild; update every leaf; insert, remove, update).

#include <Support/BenchSupport.h>

#include <Geometry/Internal/DataStructures/SimdTree/zvcdDynamicSimdTree.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTreeUtils.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // Times building, refitting and editing a four-wide SIMD tree and runs similar jobs on a
    // dynamic AABB tree, over random boxes kept in a shared Cloud. Bulk builds can be split
    // through the IParallelBuild interface, for which there are two executors: one starts plain
    // threads, the other feeds a job queue served by a thread pool. In both, the calling thread
    // works alongside the helpers inside execute, and wait then blocks until the helpers are done.
    // The dynamic benchmarks work leaf by leaf and, like the refit, use a second, shifted set of
    // boxes as the new positions.
    struct Cloud
    {
        explicit Cloud(int n)
        {
            std::mt19937 rng(1234);
            std::uniform_real_distribution<float> pos(0.0f, 1000.0f);
            std::uniform_real_distribution<float> len(0.1f, 2.0f);
            aabbs.resize(size_t(n));
            moved.resize(size_t(n));
            points.resize(size_t(n));
            for (int i = 0; i < n; ++i)
            {
                // x, y and z are the centre and h is half the side, so the boxes are cubes with
                // sides from 0.2 to 4 in a space 1000 wide.
                const float x = pos(rng), y = pos(rng), z = pos(rng), h = len(rng);
                aabbs[size_t(i)] = zvAabb(zvVector4f(x - h, y - h, z - h), zvVector4f(x + h, y + h, z + h));
                const zvVector4f d(len(rng), -len(rng), len(rng), 0.0f);
                moved[size_t(i)] = aabbs[size_t(i)];
                // One offset is added to both corners, so the box moves by 0.1 to 2 along each
                // axis and keeps its size.
                moved[size_t(i)].m_min.add(d);
                moved[size_t(i)].m_max.add(d);
                points[size_t(i)] = zvVector4f(x, y, z, 0.0f);
                // The point is the centre of box i and its w lane holds i, which ties it to its
                // box even if the points are reordered. 24 bits hold indices below 16777216,
                // enough for the million used here.
                points[size_t(i)].setInt24W(i);
            }
        }
        // Copies the centres into the build context, so the shared cloud stays unchanged whatever
        // a build does with its input.
        void fill(zvcdSimdTree::BuildContext& ctx) const
        {
            ctx.m_points.setSize(int(points.size()));
            for (size_t i = 0; i < points.size(); ++i)
                ctx.m_points[int(i)] = points[i];
        }
        std::vector<zvAabb> aabbs;
        std::vector<zvAabb> moved;
        std::vector<zvVector4f> points;
    };

    // Both clouds are built on the first call, whichever size is asked for, and then reused.
    // Callers should pass exactly 100000 or 1000000: fill copies the whole cloud, so another n
    // would not agree with the item counts, and one above a million would index past the arrays.
    const Cloud& cloud(int n)
    {
        static Cloud c5(100000);
        static Cloud c6(1000000);
        return n <= 100000 ? c5 : c6;
    }

    /// Gives the calling thread a router from the installed memory system.
    struct ThreadRouter
    {
        ThreadRouter()
        {
            // Placement new into the aligned buffer below, so obtaining a router needs no heap
            // allocation, which itself might call for a router. The destructor therefore has to be
            // called by hand.
            router = new (storage) zvMemoryRouter();
            zvMemorySystem::getInstance().initThreadRouter(*router, "simdBench", 0);
            // Installed after initThreadRouter has set it up, and taken away in the reverse order.
            // Construction and destruction must happen on the same thread, because the setting is
            // per thread.
            zvMemoryRouter::setThreadRouter(router);
        }
        ~ThreadRouter()
        {
            zvMemoryRouter::setThreadRouter(ZV_NULL);
            zvMemorySystem::getInstance().quitThreadRouter(*router, 0);
            router->~zvMemoryRouter();
        }
        alignas(16) unsigned char storage[sizeof(zvMemoryRouter)];
        zvMemoryRouter* router;
    };

    /// The calling thread and threads - 1 helpers share the runs.
    struct ThreadExecutor : public zvcdSimdTree::IParallelBuild
    {
        explicit ThreadExecutor(int threads) : m_threads(threads) {}
        void execute(IRunnable* r, int count) override
        {
            // Set before the first helper starts, since the helpers begin claiming runs at once.
            m_remaining = count;
            for (int t = 1; t < m_threads; ++t)
            {
                // The helper captures the runnable's pointer by value, so the runnable must stay
                // alive until wait has joined the threads.
                m_pool.emplace_back(
                    [this, r]
                    {
                        // Declared ahead of the loop so that the thread has its router throughout
                        // the runs and gives it back before it ends.
                        ThreadRouter router;
                        // fetch_sub returns the value before the subtraction, so exactly count
                        // claims succeed. With count 3 and two threads, the claims returning 3, 2
                        // and 1 run, and those returning 0 and -1 stop. The counter ends below
                        // zero, hence the test for > 0 rather than != 0.
                        while (m_remaining.fetch_sub(1) > 0)
                            r->run();
                    });
            }
            // The calling thread claims from the same counter. With m_threads 1 no helper exists
            // and it does the lot.
            while (m_remaining.fetch_sub(1) > 0)
                r->run();
        }
        void subtreeDone(int, int, int, int) override {}
        // execute can return while helpers are still inside a run. Joining here must come before
        // the next execute, which resets the counter they read, and before destruction, since
        // destroying a joinable std::thread ends the program.
        void wait() override
        {
            for (std::thread& t : m_pool)
                t.join();
            m_pool.clear();
        }
        int m_threads;
        std::atomic<int> m_remaining{0};
        std::vector<std::thread> m_pool;
    };

    // A job that carries just a pointer to the shared runnable. Handlers receive it as a raw queue
    // entry and cast it back, so it must remain a plain, copyable object that fits in an entry.
    struct RunJob : public zvJob
    {
        explicit RunJob(zvcdSimdTree::IParallelBuild::IRunnable* r)
            : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(RunJob)), m_runnable(r)
        {
        }
        zvcdSimdTree::IParallelBuild::IRunnable* m_runnable;
    };

    zvJobQueue::JobStatus processRunJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        reinterpret_cast<RunJob&>(e).m_runnable->run();
        // The entry is passed both as the finished job and as the place for the next one, so
        // m_runnable has to be used before this call.
        return q.finishJobAndGetNextJob(&e, e, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }
    zvJobQueue::JobPopFuncResult popWhole(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        // An entry stands for a single run and cannot be split, so it is handed over whole and
        // taken off the queue.
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }
    zvJobQueue::JobCreationStatus noFollowUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry&,
                                             zvJobQueue::JobQueueEntryInput&)
    {
        return zvJobQueue::NO_JOB_CREATED;
    }

    /// Runs on the kit's job queue with a pool of workers and the calling thread.
    struct JobQueueExecutor : public zvcdSimdTree::IParallelBuild
    {
        explicit JobQueueExecutor(int threads)
        {
            zvJobQueueCinfo c;
            c.m_jobQueueHwSetup.m_numCpuThreads = threads;
            c.m_numJobTypes = 1;
            m_queue = new zvJobQueue(c);
            // Static, because the handler record holds a pointer to this array and the queue goes
            // on using the functions after the constructor has returned.
            static zvJobQueue::ProcessJobFunc funcs[] = {processRunJob};
            zvJobQueue::zvJobHandlerFuncs f = {funcs, 1, popWhole, noFollowUp};
            m_queue->registerJobHandler(0, f);
            zvCpuThreadPoolCinfo pc;
            // One fewer than the queue's thread count, as the calling thread processes jobs too.
            // With threads = 1 the pool is empty and the caller does the work.
            pc.m_numThreads = threads - 1;
            m_pool = new zvCpuThreadPool(pc);
        }
        ~JobQueueExecutor() override
        {
            // The pool goes first, so that no worker can still be using the queue when it is
            // deleted.
            m_pool->removeReference();
            delete m_queue;
        }
        void execute(IRunnable* r, int count) override
        {
            // Queues count entries that point to the same runnable before the pool is set to work;
            // the calling thread then joins in.
            for (int i = 0; i < count; ++i)
                m_queue->addJob(RunJob(r), zvJobQueue::JOB_LOW_PRIORITY);
            m_pool->processJobQueue(m_queue);
            m_queue->processAllJobs(false);
        }
        void subtreeDone(int, int, int, int) override {}
        void wait() override { m_pool->waitForCompletion(); }
        zvJobQueue* m_queue;
        zvCpuThreadPool* m_pool;
    };

    int allCores()
    {
        // hardware_concurrency may return 0 when the number is not known; the bound turns that
        // into one thread.
        return std::max(1, int(std::thread::hardware_concurrency()));
    }
} // namespace

// Bulk build. Argument 0: points; argument 1: threads (0 = serial build).
static void BM_SimdTreeBuild(benchmark::State& state)
{
    const int n = int(state.range(0));
    // A negative argument stands for all cores.
    const int threads = state.range(1) < 0 ? allCores() : int(state.range(1));
    const Cloud& c = cloud(n);
    ThreadExecutor exec(std::max(threads, 1));
    zvcdSimdTree tree;
    zvcdSimdTree::BuildContext ctx;
    // 0 leaves the pointer null for the serial build, while 1 goes through the parallel interface
    // with one thread, so the two show the interface's overhead. The executor exists in both
    // cases, which is why its count is raised to at least 1.
    ctx.m_parallel = threads > 0 ? &exec : ZV_NULL;
    // Above four threads one more level is unfolded: 4 threads give 1, 8 give 2.
    ctx.m_levelsToUnfold = threads > 4 ? 2 : 1;
    ctx.m_fourWaySplitThreshold = 256;
    for (auto _ : state)
    {
        // The centres are refilled for each build, with the clock stopped, so that copying them
        // does not count.
        state.PauseTiming();
        c.fill(ctx);
        state.ResumeTiming();
        tree.buildFromAabbs(ctx, c.aabbs.data());
        benchmark::DoNotOptimize(tree.m_nodes.begin());
    }
    state.counters["threads"] = threads;
    // Node storage per box; the dynamic trees report the same counter, so memory can be compared
    // too.
    state.counters["bytesPerLeaf"] = double(tree.getNumNodes()) * sizeof(zvcdSimdTree::Node) / n;
    state.SetItemsProcessed(state.iterations() * n);
}
// Two sizes by five thread settings, ten runs. Wall time is needed because helper threads do part
// of the work.
BENCHMARK(BM_SimdTreeBuild)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 4, -1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_SimdTreeBuildJobQueue(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Limited to what the job queue supports, so on a larger machine this run uses fewer threads
    // than the -1 run of BM_SimdTreeBuild. The threads counter shows the number used.
    const int threads = std::min(allCores(), int(zvJobQueue::MAX_NUM_CPU_THREADS));
    const Cloud& c = cloud(n);
    JobQueueExecutor exec(threads);
    zvcdSimdTree tree;
    zvcdSimdTree::BuildContext ctx;
    ctx.m_parallel = &exec;
    ctx.m_levelsToUnfold = 2;
    ctx.m_fourWaySplitThreshold = 256;
    for (auto _ : state)
    {
        state.PauseTiming();
        c.fill(ctx);
        state.ResumeTiming();
        tree.buildFromAabbs(ctx, c.aabbs.data());
        benchmark::DoNotOptimize(tree.m_nodes.begin());
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SimdTreeBuildJobQueue)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SimdTreeRefitOnly(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Cloud& c = cloud(n);
    zvcdSimdTree tree;
    zvcdSimdTree::BuildContext ctx;
    ctx.m_fourWaySplitThreshold = 256;
    c.fill(ctx);
    tree.buildFromAabbs(ctx, c.aabbs.data());
    // Set after the full build, since a refit needs an existing tree whose boxes it can update.
    ctx.m_refitOnly = true;
    bool flip = false;
    for (auto _ : state)
    {
        // Starts with the moved boxes, because the tree was built from the originals, and then
        // alternates, so each refit gets boxes that differ from those in the tree.
        tree.buildFromAabbs(ctx, flip ? c.aabbs.data() : c.moved.data());
        flip = !flip;
        benchmark::DoNotOptimize(tree.m_nodes.begin());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SimdTreeRefitOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The dynamic AABB tree doing the bulk job: insert all, then the SAH rebuild.
static void BM_AabbTreeInsertAllAndRebuild(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Cloud& c = cloud(n);
    int footprint = 0;
    for (auto _ : state)
    {
        // Tree construction, reservation and destruction fall inside the timed loop along with the
        // inserts and the rebuild.
        zvcdDynamicAabbTree tree;
        tree.reserveLeaves(n);
        for (int i = 0; i < n; ++i)
            tree.insert(c.aabbs[size_t(i)], zvUint32(i));
        tree.rebuild();
        footprint = tree.getMemoryFootprint();
        benchmark::DoNotOptimize(footprint);
    }
    state.counters["bytesPerLeaf"] = double(footprint) / n;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AabbTreeInsertAllAndRebuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_AabbTreeUpdateEveryLeaf(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Cloud& c = cloud(n);
    zvcdDynamicAabbTree tree;
    tree.reserveLeaves(n);
    std::vector<zvUint32> leaves(static_cast<size_t>(n));
    // insert returns the handle that update needs later. It need not equal i, so it is stored per
    // box.
    for (int i = 0; i < n; ++i)
        leaves[size_t(i)] = tree.insert(c.aabbs[size_t(i)], zvUint32(i));
    bool flip = false;
    for (auto _ : state)
    {
        // Same alternation as in the refit benchmark: the first pass moves the boxes away from
        // where they were inserted and the next brings them back.
        const std::vector<zvAabb>& boxes = flip ? c.aabbs : c.moved;
        for (int i = 0; i < n; ++i)
            tree.update(leaves[size_t(i)], boxes[size_t(i)]);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AabbTreeUpdateEveryLeaf)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Leaf by leaf: insert n, update n, remove n.
static void BM_DynamicSimdTreeInsertUpdateRemove(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Cloud& c = cloud(n);
    double bytes = 0;
    for (auto _ : state)
    {
        zvcdDynamicSimdTree tree;
        tree.reserve(n, false);
        for (int i = 0; i < n; ++i)
            tree.insertLeaf(tree.allocateLeaf(), c.aabbs[size_t(i)]);
        for (int i = 0; i < n; ++i)
            tree.updateLeaf(i, c.moved[size_t(i)], false);
        // Taken while all n leaves are in the tree, before the removals. It adds four bytes per
        // node and four per leaf to the nodes themselves; the leaf part alone puts 4 into
        // bytesPerLeaf.
        bytes = double(tree.getNumNodes()) * (sizeof(zvcdSimdTree::Node) + 4) + 4.0 * n;
        for (int i = 0; i < n; ++i)
            tree.removeLeaf(i);
    }
    state.counters["bytesPerLeaf"] = bytes / n;
    // Counts leaves, not operations: one item covers an insert, an update and a removal. The AABB
    // tree version below counts the same way.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DynamicSimdTreeInsertUpdateRemove)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_AabbTreeInsertUpdateRemove(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Cloud& c = cloud(n);
    // Allocated once outside the loop; each iteration overwrites the handles with those of its own
    // tree.
    std::vector<zvUint32> leaves(static_cast<size_t>(n));
    for (auto _ : state)
    {
        zvcdDynamicAabbTree tree;
        tree.reserveLeaves(n);
        for (int i = 0; i < n; ++i)
            leaves[size_t(i)] = tree.insert(c.aabbs[size_t(i)], zvUint32(i));
        for (int i = 0; i < n; ++i)
            tree.update(leaves[size_t(i)], c.moved[size_t(i)]);
        for (int i = 0; i < n; ++i)
            tree.remove(leaves[size_t(i)]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AabbTreeInsertUpdateRemove)->Arg(100000)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
