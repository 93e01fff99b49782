// The step's broadphase helpers: a gather outside the broadphase lock may start a run while
// another island's sweep update has one under way, and each run must still get its own pieces
// exactly once, on its own task, also when the helpers wait between one caller's runs for its
// next; and a run reaches every thread of the queue, though its caller posts only the first few
// helpers and the helpers post the rest.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseParallelFor.h>

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/JobQueue/zvWorkerIndex.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    constexpr int NUM_PIECES = 24;
    constexpr int NUM_RUNS = 300;

    /// What one caller's runs did: per run and piece, how often it ran.
    struct Counts
    {
        std::vector<std::atomic<int>> m_ran = std::vector<std::atomic<int>>(NUM_RUNS * NUM_PIECES);
        int m_run = 0;
        /// Which caller's task these counts belong to, and how often another caller's task ran on them.
        int m_caller = 0;
        std::atomic<int> m_foreignTask{0};
        std::atomic<int> m_spins{0};
    };

    /// Each caller runs a task of its own, so that a piece run with the other run's task shows.
    template <int CALLER> void countPiece(void* context, int piece)
    {
        Counts& c = *static_cast<Counts*>(context);
        if (c.m_caller != CALLER)
            c.m_foreignTask.fetch_add(1, std::memory_order_relaxed);
        c.m_ran[c.m_run * NUM_PIECES + piece].fetch_add(1, std::memory_order_relaxed);
        // Long enough that the helpers and the other caller overlap.
        for (int spin = 0; spin < 200; spin++)
            c.m_spins.fetch_add(1, std::memory_order_relaxed);
    }

    /// inString: the caller holds its runs open as one string, and helpers wait for its next run.
    void runAll(zvpCpuBroadPhaseParallelFor& parallelFor, Counts& counts, bool inString)
    {
        const zvpCpuBroadPhaseParallelFor::RunsScope string(inString ? &parallelFor : ZV_NULL);
        const zvpBroadPhaseParallelFor::Task task = counts.m_caller == 0 ? &countPiece<0> : &countPiece<1>;
        for (counts.m_run = 0; counts.m_run < NUM_RUNS; counts.m_run++)
            parallelFor.run(task, &counts, NUM_PIECES);
    }

    int numWrong(const Counts& counts)
    {
        int wrong = 0;
        for (const std::atomic<int>& n : counts.m_ran)
            wrong += n.load() != 1 ? 1 : 0;
        return wrong;
    }
} // namespace

/// Whether the first caller holds its runs open as a string (the other never does).
class zvpCpuBroadPhaseParallelForRuns : public ::testing::TestWithParam<bool>
{
};

TEST_P(zvpCpuBroadPhaseParallelForRuns, RunsStartedAtOnceRunEveryPieceOnceOnTheirOwnTask)
{
    zvJobQueueCinfo info;
    info.m_jobQueueHwSetup.m_numCpuThreads = 4;
    zvJobQueue queue(info);
    zvpCpuBroadPhaseParallelFor::registerJobHandler(queue);
    zvpCpuBroadPhaseParallelFor parallelFor;
    parallelFor.setQueue(&queue);
    ASSERT_EQ(parallelFor.getNumThreads(), 4);

    zvCpuThreadPoolCinfo poolInfo;
    poolInfo.m_numThreads = 2;
    zvCpuThreadPool* pool = new zvCpuThreadPool(poolInfo);
    queue.setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);
    pool->processJobQueue(&queue);

    // Two callers besides the workers; the test thread only watches, as runs that mix up hang.
    Counts counts[2];
    counts[1].m_caller = 1;
    std::atomic<int> finished{0};
    std::vector<std::thread> callers;
    for (Counts& c : counts)
        callers.emplace_back(
            [&]
            {
                const zvTest::ScopedThreadRouter router("caller");
                runAll(parallelFor, c, GetParam() && c.m_caller == 0);
                finished.fetch_add(1);
            });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (finished.load() < 2)
    {
        std::fprintf(stderr, "Two runs started at once never finished\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    for (std::thread& t : callers)
        t.join();

    queue.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
    EXPECT_EQ(queue.processAllJobs(false), zvJobQueue::ALL_JOBS_FINISHED);
    pool->waitForCompletion();
    pool->removeReference();

    EXPECT_EQ(numWrong(counts[0]), 0);
    EXPECT_EQ(numWrong(counts[1]), 0);
    EXPECT_EQ(counts[0].m_foreignTask.load(), 0);
    EXPECT_EQ(counts[1].m_foreignTask.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Strings, zvpCpuBroadPhaseParallelForRuns, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "OneCallerInAString" : "NoString"; });

namespace
{
    /// By worker index: whether that thread ran a piece. Each piece sleeps, so that the threads get their
    /// turn on a busy machine too.
    struct Workers
    {
        std::atomic<int> m_ran[zvJobQueue::MAX_NUM_CPU_THREADS] = {};
    };

    void notePiece(void* context, int)
    {
        static_cast<Workers*>(context)->m_ran[zvWorkerIndex].store(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
} // namespace

TEST(zvpCpuBroadPhaseParallelFor, HelpersPostedByHelpersReachTheWholeQueue)
{
    constexpr int NUM_THREADS = 12;
    zvJobQueueCinfo info;
    info.m_jobQueueHwSetup.m_numCpuThreads = NUM_THREADS;
    zvJobQueue queue(info);
    zvpCpuBroadPhaseParallelFor::registerJobHandler(queue);
    zvpCpuBroadPhaseParallelFor parallelFor;
    parallelFor.setQueue(&queue);
    zvCpuThreadPoolCinfo poolInfo;
    poolInfo.m_numThreads = NUM_THREADS - 1;
    zvCpuThreadPool* pool = new zvCpuThreadPool(poolInfo);
    queue.setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);
    pool->processJobQueue(&queue);

    // Room for every thread many times over: a run that reached only the caller's own few helpers
    // leaves most workers out.
    Workers workers;
    parallelFor.run(&notePiece, &workers, 40 * NUM_THREADS);

    queue.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
    EXPECT_EQ(queue.processAllJobs(false), zvJobQueue::ALL_JOBS_FINISHED);
    pool->waitForCompletion();
    pool->removeReference();

    int numRan = 0;
    for (const std::atomic<int>& ran : workers.m_ran)
        numRan += ran.load();
    EXPECT_GE(numRan, NUM_THREADS / 2);
}
