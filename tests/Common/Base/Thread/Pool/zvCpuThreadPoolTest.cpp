#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <Support/zvTestSupport.h>

#include "../zvWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    struct MarkJob : public zvJob
    {
        MarkJob() : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(MarkJob)) {}
    };
    ZV_JOB_FITS_QUEUE_ENTRY(MarkJob);

    /// Worker index of the thread that ran the last job, -1 before any.
    std::atomic<int> s_ranOn{-1};

    zvJobQueue::JobStatus markJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        s_ranOn = zvWorkerIndex;
        return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }

    /// Bounded: a job no thread takes fails the test instead of hanging it.
    bool ranOnAWorkerWithin10s()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s_ranOn.load() <= 0 && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::yield();
        }
        return s_ranOn.load() > 0;
    }

    /// Bounded: a worker left asleep fails the test instead of hanging its wait.
    bool cameBackWithin10s(const zvCpuThreadPool& pool)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pool.isProcessing() && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::yield();
        }
        return !pool.isProcessing();
    }
} // namespace

// The master does not process the queue here: whatever runs, a worker ran.
TEST(zvCpuThreadPool, WorkersStartOnlyForAQueueThatCanStillGiveThemWork)
{
    struct Case
    {
        const char* m_what;
        zvJobQueue::WaitPolicy m_policy;
        bool m_jobQueued;
        int m_queueThreads;
        bool m_started;
    };
    const Case cases[] = {
        {"idle threads let go, nothing queued: finished", zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE, false, 3, false},
        {"a job queued", zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE, true, 3, true},
        {"idle threads kept for jobs to come", zvJobQueue::WAIT_INDEFINITELY, false, 3, true},
        {"more workers than the queue has threads: each reports", zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE, false, 2,
         true},
    };
    static zvJobQueue::ProcessJobFunc funcs[] = {markJob};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        zvJobQueueCinfo qc;
        qc.m_jobQueueHwSetup.m_numCpuThreads = c.m_queueThreads;
        qc.m_numJobTypes = 1;
        // On the heap: a failed round leaves both to the workers that may still use them.
        zvJobQueue& queue = *new zvJobQueue(qc);
        queue.registerJobHandler(0, zvJobQueue::zvJobHandlerFuncs{funcs, 1, ZV_NULL, ZV_NULL});
        zvCpuThreadPoolCinfo pc;
        pc.m_numThreads = 2;
        zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
        zvTest::MessageCapture capture;
        s_ranOn = -1;
        queue.setWaitPolicy(c.m_policy);
        if (c.m_jobQueued)
        {
            queue.addJob(MarkJob(), zvJobQueue::JOB_LOW_PRIORITY);
        }

        pool->processJobQueue(&queue);
        if (!c.m_started)
        {
            // A start would count the workers busy until each has come back.
            EXPECT_FALSE(pool->isProcessing());
        }
        if (c.m_policy == zvJobQueue::WAIT_INDEFINITELY)
        {
            EXPECT_TRUE(pool->isProcessing());
            // The kept workers take a job added after the start.
            queue.addJob(MarkJob(), zvJobQueue::JOB_LOW_PRIORITY);
            EXPECT_TRUE(ranOnAWorkerWithin10s()) << "no worker ran the job added after the start";
            queue.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
        }
        if (!cameBackWithin10s(*pool))
        {
            ADD_FAILURE() << "a worker never came back";
            return;
        }
        pool->waitForCompletion();
        EXPECT_FALSE(pool->isProcessing());
        EXPECT_EQ(s_ranOn.load() > 0, c.m_jobQueued || c.m_policy == zvJobQueue::WAIT_INDEFINITELY);
        EXPECT_EQ(capture.hasId(0x67556565), c.m_queueThreads <= pc.m_numThreads) << "reports of a started pool";
        pool->removeReference();
        delete &queue;
    }
}

namespace
{
    std::atomic<int> s_running{0};
    std::atomic<int> s_met{0};
    std::atomic<int> s_done{0};
    /// Shared by the round's jobs, so that jobs run one after another on too few threads fail in time.
    std::chrono::steady_clock::time_point s_deadline;

    /// Holds its thread until as many jobs run at once as the pool has workers (or the round's
    /// deadline), so that every worker must have started for every job to meet the others.
    zvJobQueue::JobStatus meetJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        const int all = zvCpuThreadPool::MAX_NUM_THREADS;
        s_running++;
        while (s_running.load() < all && std::chrono::steady_clock::now() < s_deadline)
        {
            std::this_thread::yield();
        }
        if (s_running.load() >= all)
        {
            s_met++;
        }
        s_done++;
        return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }
} // namespace

// Every start wakes every sleeping worker: none may be left asleep, round
// after round.
TEST(zvCpuThreadPool, EveryWorkerStartsOnEveryRound)
{
    const int workers = zvCpuThreadPool::MAX_NUM_THREADS;
    zvJobQueueCinfo qc;
    qc.m_jobQueueHwSetup.m_numCpuThreads = workers + 1;
    qc.m_numJobTypes = 1;
    // On the heap: a failed round leaves both to the workers that may still use them.
    zvJobQueue& queue = *new zvJobQueue(qc);
    static zvJobQueue::ProcessJobFunc funcs[] = {meetJob};
    queue.registerJobHandler(0, zvJobQueue::zvJobHandlerFuncs{funcs, 1, ZV_NULL, ZV_NULL});
    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = workers;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    for (int round = 0; round < 20; round++)
    {
        s_running = 0;
        s_met = 0;
        s_done = 0;
        s_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; i < workers; i++)
        {
            queue.addJob(MarkJob(), zvJobQueue::JOB_LOW_PRIORITY);
        }
        // Some rounds after a pause, with the workers asleep rather than spinning.
        if (round % 4 == 3)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pool->processJobQueue(&queue);
        // Every job ends by the deadline, on however few threads.
        while (s_done.load() < workers && std::chrono::steady_clock::now() < s_deadline + std::chrono::seconds(5))
        {
            std::this_thread::yield();
        }
        if (s_met.load() != workers)
        {
            // The pool stays: a worker left asleep would never come back to its wait or its destructor.
            ADD_FAILURE() << "round " << round << ": " << s_met.load() << " of " << workers
                          << " jobs found all the others running";
            return;
        }
        pool->waitForCompletion();
    }
    pool->removeReference();
    delete &queue;
}

namespace
{
    zvJobQueue::JobStatus timedJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        ZV_TIMER_BEGIN("TtTimedJob");
        ZV_TIMER_END();
        return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }

    /// Timer begins labelled "TtTimedJob" in a stream; the other entries are skipped by their size.
    int timedJobsIn(const char* begin, const char* end)
    {
        int found = 0;
        for (const char* at = begin; at < end;)
        {
            const char* label;
            std::memcpy(&label, at, sizeof(label));
            if (zvUlong(label) <= 255)
            {
                at += 8;
                continue;
            }
            found += std::strcmp(label, "TtTimedJob") == 0;
            switch (label[0])
            {
            case 'L':
            case 'W':
            case 'O':
            case 'm':
                at += 24;
                break;
            case 'Y':
            case 'P':
            case 'p':
            case 'N':
                at += 8;
                break;
            default:
                at += 16;
                break;
            }
        }
        return found;
    }
} // namespace

// The master does not process the queue: every job is timed in some worker's stream.
TEST(zvCpuThreadPool, WorkersTimerStreamsHoldWhatTheyRecordedUntilCleared)
{
    const int jobs = 40;
    zvJobQueueCinfo qc;
    qc.m_jobQueueHwSetup.m_numCpuThreads = 3;
    qc.m_numJobTypes = 1;
    zvJobQueue queue(qc);
    static zvJobQueue::ProcessJobFunc funcs[] = {timedJob};
    queue.registerJobHandler(0, zvJobQueue::zvJobHandlerFuncs{funcs, 1, ZV_NULL, ZV_NULL});

    zvCpuThreadPoolCinfo without;
    without.m_numThreads = 2;
    zvCpuThreadPool* plain = new zvCpuThreadPool(without);
    zvArray<zvTimerData> timers;
    plain->getTimerData(timers, zvMemoryRouter::getInstance().heap());
    EXPECT_TRUE(timers.isEmpty()) << "workers without a buffer keep no stream";
    plain->removeReference();

    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = 2;
    pc.m_timerBufferPerThreadAllocation = 64 * 1024;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    for (int round = 0; round < 2; round++)
    {
        for (int i = 0; i < jobs; i++)
        {
            queue.addJob(MarkJob(), zvJobQueue::JOB_LOW_PRIORITY);
        }
        pool->processJobQueue(&queue);
        pool->waitForCompletion();
        timers.clear();
        pool->getTimerData(timers, zvMemoryRouter::getInstance().heap());
        ASSERT_EQ(2, timers.getSize());
        int found = 0;
        for (const zvTimerData& t : timers)
        {
            ASSERT_NE(ZV_NULL, t.m_streamBegin);
            EXPECT_LE(t.m_streamBegin, t.m_streamEnd);
            found += timedJobsIn(t.m_streamBegin, t.m_streamEnd);
        }
        EXPECT_EQ(jobs, found) << "round " << round << ": each round's jobs only, after a clear";
        pool->clearTimerData();
        timers.clear();
        pool->getTimerData(timers, zvMemoryRouter::getInstance().heap());
        for (const zvTimerData& t : timers)
        {
            EXPECT_EQ(0, timedJobsIn(t.m_streamBegin, t.m_streamEnd));
        }
    }
    pool->removeReference();
}

namespace
{
    std::atomic<unsigned> s_workersSeen{0};
    std::mutex s_meetMutex;
    std::condition_variable s_meetChanged;
    int s_inside = 0;
    int s_wanted = 0;
    bool s_allInside = false;
    /// Set when a task gave up waiting, so that the others do not wait as long again.
    bool s_gaveUp = false;

    /// Waits until the wanted number of threads are inside tasks at once, or a generous bound passes.
    struct MeetTask : public zvTask
    {
        void process() override
        {
            s_workersSeen |= 1u << zvWorkerIndex;
            std::unique_lock<std::mutex> lock(s_meetMutex);
            if (++s_inside >= s_wanted)
            {
                s_allInside = true;
                s_meetChanged.notify_all();
            }
            if (!s_meetChanged.wait_for(lock, std::chrono::seconds(30), [] { return s_allInside || s_gaveUp; }))
            {
                s_gaveUp = true;
                s_meetChanged.notify_all();
            }
            --s_inside;
        }
    };
} // namespace

namespace
{
    /// Polls until the condition holds or a generous bound passes; returns whether it held.
    template <typename Condition> bool waitUntil(Condition condition)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
} // namespace

// A task queue handed to at most k workers starts exactly min(k, workers) of
// them, asleep or spinning, round after round, and wakes no more sleepers than
// that; the calling thread takes tasks too.
TEST(zvCpuThreadPool, TaskQueueStartsOnlyTheWorkersAskedFor)
{
    const int workers = 8;
    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = workers;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    zvTaskQueue* queue = new zvTaskQueue();
    zvUint32 wokenAfterPauses = 0;
    for (const int asked : {0, 1, 3, 7, 8, 20, 2, -1})
    {
        const int started = zvClamp(asked, 0, workers);
        for (int round = 0; round < 6; ++round)
        {
            std::vector<MeetTask> tasks(32);
            zvTaskGraph graph;
            for (MeetTask& task : tasks)
            {
                graph.addTask(&task, 1);
            }
            s_workersSeen = 0;
            {
                std::lock_guard<std::mutex> lock(s_meetMutex);
                s_inside = 0;
                s_allInside = false;
                s_gaveUp = false;
                s_wanted = started + 1;
            }
            // Some rounds with every worker asleep rather than spinning: only the workers asked
            // for may be woken.
            const bool paused = round % 3 == 2;
            if (paused)
            {
                ASSERT_TRUE(waitUntil([&] { return pool->getNumSleepingWorkers() == workers; }))
                    << "asked " << asked << ", round " << round << ": the workers never fell asleep";
            }
            const zvUint32 wokenBefore = pool->getNumWakeUps();
            queue->open();
            pool->processTaskQueueWithThreads(queue, asked);
            const zvTaskQueue::GraphId id = queue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
            ASSERT_TRUE(id.isValid());
            queue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
            queue->removeGraph(id);
            queue->close();
            pool->waitForCompletion();
            EXPECT_FALSE(pool->isProcessing());
            EXPECT_EQ(std::popcount(s_workersSeen.load() & ~1u), started) << "asked " << asked << ", round " << round;
            EXPECT_TRUE(s_allInside) << "asked " << asked << ", round " << round << ": " << started
                                     << " workers never ran beside the caller";
            if (paused)
            {
                // A sleeper woken beyond those asked for takes no start and is not waited for: the
                // count is read once every worker is back asleep and it has stopped moving.
                EXPECT_TRUE(waitUntil([&] { return pool->getNumSleepingWorkers() == workers; }));
                zvUint32 woken = pool->getNumWakeUps() - wokenBefore;
                for (int look = 0, quiet = 0; quiet < 5 && look < 1000; ++look)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    const zvUint32 now = pool->getNumWakeUps() - wokenBefore;
                    quiet = now == woken ? quiet + 1 : 0;
                    woken = now;
                }
                // The starts above are held exactly; the wakes a little more loosely, since a
                // notify_one may end more than one wait (the library promises at least one): one
                // sleeper beyond those asked for is let pass, a pool waking them all is not.
                EXPECT_LE(woken, zvUint32(started + 1)) << "asked " << asked << ", round " << round;
                wokenAfterPauses += woken;
            }
        }
    }
    EXPECT_GT(wokenAfterPauses, 0u) << "the workers were asleep after the pauses";
    queue->removeReference();
    pool->removeReference();
}

namespace
{
    std::atomic<int> s_countRan{0};
    struct CountTask : public zvTask
    {
        void process() override { s_countRan.fetch_add(1); }
    };
} // namespace

// A queue closed with tasks still in it is drained by the workers it was handed to: closing ends
// the waits for tasks to come, not the tasks already added.
TEST(zvCpuThreadPool, TasksLeftInAClosedQueueStillRun)
{
    const int workers = 4;
    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = workers;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    zvTaskQueue* queue = new zvTaskQueue();
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(waitUntil([&] { return pool->getNumSleepingWorkers() == workers; }));
        std::vector<CountTask> tasks(8);
        zvTaskGraph graph;
        for (CountTask& task : tasks)
        {
            graph.addTask(&task, 1);
        }
        s_countRan = 0;
        queue->open();
        pool->processTaskQueue(queue);
        const zvTaskQueue::GraphId id = queue->addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
        ASSERT_TRUE(id.isValid());
        queue->close();
        pool->waitForCompletion();
        ASSERT_EQ(s_countRan.load(), 8) << "round " << round << ": tasks of the closed queue never ran";
        queue->removeGraph(id);
    }
    queue->removeReference();
    pool->removeReference();
}

// A task queue closed and opened again before the pool came back from it, its workers waiting in it for
// tasks or not yet started: the close ends their run, which still takes the tasks the queue held, and the
// reopened queue's tasks run in the next one (the workers waited for the reopened queue's tasks, and the
// wait for them hung, before).
TEST(zvCpuThreadPool, AQueueReopenedBeforeThePoolCameBackEndsTheRunAtItsClose)
{
    zvTest::runWatched(
        60, "zvCpuThreadPool.AQueueReopenedBeforeThePoolCameBackEndsTheRunAtItsClose",
        [](zvTest::WatchedProgress& progress)
        {
            const int workers = 4;
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = workers;
            zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
            zvTaskQueue* queue = new zvTaskQueue();
            for (const bool workersWaiting : {true, false})
            {
                for (int round = 0; round < 10; ++round)
                {
                    SCOPED_TRACE(testing::Message()
                                 << (workersWaiting ? "waiting" : "not started") << ", round " << round);
                    progress.m_round = round;
                    std::vector<CountTask> tasks(16);
                    zvTaskGraph first, second;
                    for (int i = 0; i < 16; ++i)
                    {
                        (i < 8 ? first : second).addTask(&tasks[i], 1);
                    }
                    s_countRan = 0;
                    queue->open();
                    pool->processTaskQueue(queue);
                    const zvTaskQueue::GraphId firstId = queue->addGraph(first, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
                    ASSERT_TRUE(firstId.isValid());
                    if (workersWaiting)
                    {
                        progress.m_what = "the workers' wait for tasks";
                        queue->processTasks(firstId, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
                        ASSERT_TRUE(waitUntil(
                            [&]
                            {
                                zvCriticalSectionLock lock(&queue->m_criticalSection);
                                return queue->m_numThreadsWaitingForTasks == workers;
                            }));
                    }
                    {
                        // In one hold: no woken worker finds the queue closed in between.
                        zvCriticalSectionLock lock(&queue->m_criticalSection);
                        queue->close();
                        queue->open();
                    }
                    progress.m_what = "the pool's wait after the reopen";
                    pool->waitForCompletion();
                    EXPECT_EQ(s_countRan.load(), 8);
                    queue->processTasks(firstId, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
                    queue->removeGraph(firstId);
                    progress.m_what = "the next run";
                    pool->processTaskQueue(queue);
                    const zvTaskQueue::GraphId secondId =
                        queue->addGraph(second, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
                    ASSERT_TRUE(secondId.isValid());
                    queue->processTasks(secondId, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
                    queue->removeGraph(secondId);
                    queue->close();
                    pool->waitForCompletion();
                    EXPECT_EQ(s_countRan.load(), 16);
                }
            }
            queue->removeReference();
            pool->removeReference();
        });
}
