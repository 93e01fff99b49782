/*
 * Builds SIMD trees in parallel and checks both the result and the calls made to the executor. Two
 * executors implement IParallelBuild, one on std::threads and one on the job queue with a thread
 * pool; both log execute and wait and record the finished subtrees in a Protocol. A derived build
 * context notes whether the build went parallel, and with how many subtrees and nodes. The tests
 * then compare the tree with a serial build of the same cloud, or pin down node layout, thresholds
 * and clamping for chosen unfold levels.
 */
#include "zvcdSimdTreeTestUtil.h"

#include <Support/zvTestSupport.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace zvcdSimdTreeTest;

namespace
{
    struct Protocol
    {
        void done(int subtree, int root, int first, int num)
        {
            // Subtrees may finish on several threads at once, so appending to dones takes the
            // lock. The log has none, because only execute and wait write it.
            std::lock_guard<std::mutex> g(mutex);
            dones.push_back({subtree, root, first, num});
        }
        std::mutex mutex;
        struct Done
        {
            int subtree, root, first, num;
        };
        std::vector<Done> dones;
        std::vector<std::string> log;
    };

    /// Runs the runnable on up to four std::threads, each with its own router.
    struct ThreadExecutor : public zvcdSimdTree::IParallelBuild
    {
        // Returns without waiting, so r must stay alive until wait has joined the threads. The
        // executor must not be destroyed before that either, since destroying a joinable
        // std::thread terminates the program.
        void execute(IRunnable* r, int count) override
        {
            protocol.log.push_back("execute");
            remaining = count;
            const int numThreads = std::min(count, 4);
            for (int t = 0; t < numThreads; ++t)
            {
                threads.emplace_back(
                    [this, r]
                    {
                        zvTest::ScopedThreadRouter router("simdBuild");
                        // fetch_sub returns the value before the decrement, so run is called
                        // exactly count times. With count 6, the threads draw 6 down to 1 for six
                        // runs, and then each of the four draws 0 or less and stops.
                        while (remaining.fetch_sub(1) > 0)
                            r->run();
                    });
            }
        }
        void subtreeDone(int subtree, int root, int first, int num) override
        {
            protocol.done(subtree, root, first, num);
        }
        void wait() override
        {
            for (std::thread& t : threads)
                t.join();
            threads.clear();
            protocol.log.push_back("wait");
        }
        std::atomic<int> remaining{0};
        std::vector<std::thread> threads;
        Protocol protocol;
    };

    /// Runs the runnable as jobs of the kit's job queue on a thread pool and the calling thread.
    struct RunJob : public zvJob
    {
        explicit RunJob(zvcdSimdTree::IParallelBuild::IRunnable* r)
            : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(RunJob)), m_runnable(r)
        {
        }
        zvcdSimdTree::IParallelBuild::IRunnable* m_runnable;
    };
    // processRunJob casts a queue entry straight to RunJob, so the whole job must fit in one
    // entry.
    ZV_JOB_FITS_QUEUE_ENTRY(RunJob);

    zvJobQueue::JobStatus processRunJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        reinterpret_cast<RunJob&>(e).m_runnable->run();
        // The entry e is both the finished job and the slot for the next one, so m_runnable must
        // be read before this call.
        return q.finishJobAndGetNextJob(&e, e, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }
    zvJobQueue::JobPopFuncResult popWhole(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }
    zvJobQueue::JobCreationStatus noFollowUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry&,
                                             zvJobQueue::JobQueueEntryInput&)
    {
        return zvJobQueue::NO_JOB_CREATED;
    }

    struct JobQueueExecutor : public zvcdSimdTree::IParallelBuild
    {
        JobQueueExecutor()
        {
            zvJobQueueCinfo c;
            // Three pool threads and the thread that calls execute make up the four.
            c.m_jobQueueHwSetup.m_numCpuThreads = 4;
            c.m_numJobTypes = 1;
            queue = new zvJobQueue(c);
            // Static, because f holds only the array's address and the array would otherwise end
            // with the constructor.
            static zvJobQueue::ProcessJobFunc funcs[] = {processRunJob};
            zvJobQueue::zvJobHandlerFuncs f = {funcs, 1, popWhole, noFollowUp};
            queue->registerJobHandler(0, f);
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = 3;
            pool = new zvCpuThreadPool(pc);
        }
        ~JobQueueExecutor() override
        {
            // The pool is let go before the queue it was given to process.
            pool->removeReference();
            delete queue;
        }
        void execute(IRunnable* r, int count) override
        {
            protocol.log.push_back("execute");
            // All jobs are queued before the pool starts. The calling thread then works through
            // the queue as well, so jobs may already be done when wait is called.
            for (int i = 0; i < count; ++i)
                queue->addJob(RunJob(r), zvJobQueue::JOB_LOW_PRIORITY);
            pool->processJobQueue(queue);
            queue->processAllJobs(false);
        }
        void subtreeDone(int subtree, int root, int first, int num) override
        {
            protocol.done(subtree, root, first, num);
        }
        void wait() override
        {
            pool->waitForCompletion();
            protocol.log.push_back("wait");
        }
        zvJobQueue* queue;
        zvCpuThreadPool* pool;
        Protocol protocol;
    };

    struct StartedContext : public zvcdSimdTree::BuildContext
    {
        void onBuildStarted(bool p, int subtrees, int nodeCount) override
        {
            calls++;
            parallel = p;
            numSubtrees = subtrees;
            nodes = nodeCount;
        }
        int calls = 0;
        bool parallel = false;
        int numSubtrees = 0;
        int nodes = 0;
    };

    std::vector<zvUint32> primitives(const zvcdSimdTree& t, const zvcdSimdTree::BuildContext& ctx)
    {
        std::vector<zvUint32> out;
        // A leaf key may stand for a run of primitives. Expanding and sorting lets trees of
        // different shape be compared, and a primitive listed twice still shows as a difference.
        for (zvUint32 k : collectLeafKeys(t))
            expandLeaf(ctx, k, out);
        std::sort(out.begin(), out.end());
        return out;
    }

    template <typename Executor> void checkParallelBuilds()
    {
        const int n = 10000;
        for (int levels = 0; levels <= 3; ++levels)
        {
            for (int b = 0; b <= 2; ++b)
            {
                SCOPED_TRACE(::testing::Message() << "L " << levels << " b " << b);
                const Cloud cloud(n, unsigned(100 + levels * 3 + b));
                Executor exec;
                zvcdSimdTree t;
                StartedContext ctx;
                ctx.m_parallel = &exec;
                ctx.m_levelsToUnfold = levels;
                ctx.m_leafRunBits = b;
                ctx.m_fourWaySplitThreshold = 64;
                cloud.fill(ctx);
                // Stays open for the rest of the pass, so the last check also covers the serial
                // build and the refit.
                zvTest::MessageCapture cap;
                t.buildFromAabbs(ctx, cloud.aabbs.data());
                t.validate();
                EXPECT_TRUE(cap.lines().empty()) << (cap.lines().empty() ? "" : cap.lines()[0]);
                EXPECT_EQ(ctx.calls, 1);
                EXPECT_TRUE(ctx.parallel);
                EXPECT_EQ(ctx.nodes, t.getNumNodes());
                EXPECT_EQ(exec.protocol.log, (std::vector<std::string>{"execute", "wait"}));
                const int numTasks = ctx.numSubtrees;
                ASSERT_EQ(int(exec.protocol.dones.size()), numTasks);
                std::set<int> indices, roots;
                int covered = 0;
                for (const auto& d : exec.protocol.dones)
                {
                    indices.insert(d.subtree);
                    roots.insert(d.root);
                    covered += d.num;
                }
                // As many distinct indices as tasks, with smallest 0 and largest numTasks - 1,
                // leave no gap. The sum in covered checks only the total, so the comparison of
                // primitives below is still needed for the contents.
                EXPECT_EQ(int(indices.size()), numTasks);
                EXPECT_EQ(*indices.begin(), 0);
                EXPECT_EQ(*indices.rbegin(), numTasks - 1);
                EXPECT_EQ(int(roots.size()), numTasks);
                EXPECT_EQ(covered, n);
                auto boxOf = [&](zvUint32 k) { return cloud.aabbs[k]; };
                EXPECT_TRUE(isSoundTree(t, ctx, boxOf, false));

                zvcdSimdTree serial;
                zvcdSimdTree::BuildContext sctx;
                sctx.m_leafRunBits = b;
                cloud.fill(sctx);
                serial.buildFromAabbs(sctx, cloud.aabbs.data());
                EXPECT_EQ(primitives(t, ctx), primitives(serial, sctx));

                // Spare nodes are empty, so a refit-only pass over the whole array stays sound.
                ctx.m_parallel = ZV_NULL;
                ctx.m_refitOnly = true;
                t.buildFromAabbs(ctx, cloud.aabbs.data());
                t.validate();
                EXPECT_TRUE(cap.lines().empty());
            }
        }
    }
} // namespace

TEST(zvcdSimdTreeParallel, StdThreadBuild)
{
    checkParallelBuilds<ThreadExecutor>();
}

TEST(zvcdSimdTreeParallel, JobQueueBuild)
{
    checkParallelBuilds<JobQueueExecutor>();
}

TEST(zvcdSimdTreeParallel, ThresholdBetweenSerialAndParallel)
{
    for (int b : {0, 3, 4})
    {
        // 16 << b is 16, 128 and 256 for b of 0, 3 and 4, so the threshold is 128, 128 and 256. A
        // count equal to it still builds serially.
        const int threshold = std::max(128, 16 << b);
        for (int n : {threshold, threshold + 1})
        {
            SCOPED_TRACE(::testing::Message() << "b " << b << " n " << n);
            const Cloud cloud(n, unsigned(n));
            ThreadExecutor exec;
            zvcdSimdTree t;
            StartedContext ctx;
            ctx.m_parallel = &exec;
            ctx.m_leafRunBits = b;
            cloud.fill(ctx);
            t.buildFromAabbs(ctx, cloud.aabbs.data());
            EXPECT_EQ(ctx.parallel, n > threshold);
            if (n == threshold)
            {
                // Even a serial build reports its work, as one subtree rooted at node 1 that spans
                // all n primitives.
                ASSERT_EQ(exec.protocol.dones.size(), 1u);
                EXPECT_EQ(exec.protocol.dones[0].root, 1);
                EXPECT_EQ(exec.protocol.dones[0].num, n);
            }
        }
    }
}

TEST(zvcdSimdTreeParallel, NoUnfoldedLevelIsOneBlock)
{
    const int n = 1000;
    const Cloud cloud(n, 9);
    ThreadExecutor exec;
    zvcdSimdTree t;
    StartedContext ctx;
    ctx.m_parallel = &exec;
    ctx.m_levelsToUnfold = 0;
    cloud.fill(ctx);
    t.buildFromAabbs(ctx, cloud.aabbs.data());
    EXPECT_EQ(ctx.numSubtrees, 1);
    // For n = 1000, 1067 & ~3 is 1064, a multiple of four, so the array has 1067 nodes: slot 0,
    // the root, one top-level node and the block.
    EXPECT_EQ(t.getNumNodes(), 2 + 1 + ((n + 67) & ~3));
    ASSERT_EQ(exec.protocol.dones.size(), 1u);
    EXPECT_EQ(exec.protocol.dones[0].subtree, 0);
    EXPECT_EQ(exec.protocol.dones[0].root, 1);
    EXPECT_EQ(exec.protocol.dones[0].first, 0);
    EXPECT_EQ(exec.protocol.dones[0].num, n);
    // The top-level region's one node is spare and empty; the root's children live in the block.
    EXPECT_EQ(t.getNode(2).getUsedMask(), 0);
    // A lane is empty, a leaf or a link to node 3 or later, since nodes 0 to 2 come before the
    // block.
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(t.getNode(1).data[s] == 0 || (t.getNode(1).data[s] & 1) || (t.getNode(1).data[s] >> 1) >= 3);
}

TEST(zvcdSimdTreeParallel, OneUnfoldedLevelGivesNodesTwoToFive)
{
    const int n = 2000;
    const Cloud cloud(n, 10);
    ThreadExecutor exec;
    zvcdSimdTree t;
    StartedContext ctx;
    ctx.m_parallel = &exec;
    ctx.m_levelsToUnfold = 1;
    cloud.fill(ctx);
    t.buildFromAabbs(ctx, cloud.aabbs.data());
    ASSERT_EQ(ctx.numSubtrees, 4);
    // A link is twice the node index, so the lanes hold 4, 6, 8 and 10 for nodes 2 to 5.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(t.getNode(1).data[s], zvUint32(2 * (2 + s)));
    // Subtrees finish in no fixed order, so their roots are compared as a set.
    std::set<int> roots;
    for (const auto& d : exec.protocol.dones)
        roots.insert(d.root);
    EXPECT_EQ(roots, (std::set<int>{2, 3, 4, 5}));
}

TEST(zvcdSimdTreeParallel, TooManyLevelsAreClamped)
{
    const Cloud cloud(3000, 12);
    ThreadExecutor exec;
    zvcdSimdTree t;
    StartedContext ctx;
    ctx.m_parallel = &exec;
    ctx.m_levelsToUnfold = 5;
    cloud.fill(ctx);
    zvTest::MessageCapture cap;
    t.buildFromAabbs(ctx, cloud.aabbs.data());
    EXPECT_EQ(cap.countId(0xE1FD5A1C), 1);
    EXPECT_TRUE(cap.contains("Too many levels to unfold"));
    // 64 is 4 * 4 * 4, the most subtrees that three unfolded four-way levels can give.
    EXPECT_LE(ctx.numSubtrees, 64);
    cap.clear();
    t.validate();
    EXPECT_TRUE(cap.lines().empty());
    auto boxOf = [&](zvUint32 k) { return cloud.aabbs[k]; };
    EXPECT_TRUE(isSoundTree(t, ctx, boxOf, false));
}

TEST(zvcdSimdTreeParallel, SmallTopLevelRangesAreCarriedUnsplit)
{
    // A far outlier makes the first splits peel off single points.
    const int n = 300;
    Cloud cloud(n, 13, 1.0f, 0.1f);
    for (int i = 0; i < 3; ++i)
    {
        // The outliers sit at 1e6, 2e6 and 3e6. Below 4194304, floats are at most 0.25 apart, so x
        // + 1 is exact and the boxes keep their width.
        const float x = 1e6f * float(i + 1);
        cloud.aabbs[size_t(i)] = box(x, 0, 0, x + 1, 1, 1);
        cloud.centres[size_t(i)] = keyedPoint(x, 0, 0, i);
    }
    ThreadExecutor exec;
    zvcdSimdTree t;
    StartedContext ctx;
    ctx.m_parallel = &exec;
    ctx.m_levelsToUnfold = 3;
    cloud.fill(ctx);
    zvTest::MessageCapture cap;
    t.buildFromAabbs(ctx, cloud.aabbs.data());
    t.validate();
    EXPECT_TRUE(cap.lines().empty()) << (cap.lines().empty() ? "" : cap.lines()[0]);
    // Even with three levels to unfold, ranges too small to split must not give empty subtrees.
    for (const auto& d : exec.protocol.dones)
        EXPECT_GT(d.num, 0);
    auto boxOf = [&](zvUint32 k) { return cloud.aabbs[k]; };
    EXPECT_TRUE(isSoundTree(t, ctx, boxOf, false));
}
