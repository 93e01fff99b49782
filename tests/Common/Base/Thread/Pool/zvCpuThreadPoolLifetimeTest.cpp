#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include "../zvWatchdog.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    std::atomic<int> s_ran{0};

    struct CountTask : public zvTask
    {
        void process() override { s_ran.fetch_add(1, std::memory_order_relaxed); }
    };

    struct CountJob : public zvJob
    {
        CountJob() : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(CountJob)) {}
    };
    ZV_JOB_FITS_QUEUE_ENTRY(CountJob);

    zvJobQueue::JobStatus countJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        s_ran.fetch_add(1, std::memory_order_relaxed);
        return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }

    /// Spins, yields or sleeps: the gap decides whether a worker is still spinning, yielding,
    /// between its last look and its block, or blocked when the next work or the destroy comes.
    void pause(int kind)
    {
        switch (kind % 5)
        {
        case 0:
            break;
        case 1:
            std::this_thread::yield();
            break;
        case 2:
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2 + kind % 7);
            while (std::chrono::steady_clock::now() < until)
            {
            }
            break;
        }
        case 3:
            std::this_thread::sleep_for(std::chrono::microseconds(30 + 10 * (kind % 4)));
            break;
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(120));
            break;
        }
    }

    /// One graph of a few tasks on the pool, the calling thread taking part, as the character
    /// step runs its stages; maxThreads < 0 hands it to every worker.
    void runGraph(zvCpuThreadPool& pool, zvTaskQueue& queue, int maxThreads)
    {
        CountTask tasks[4];
        zvTaskGraph graph;
        for (CountTask& task : tasks)
        {
            graph.addTask(&task, 1);
        }
        // Opened again only once the work handed out on the queue before has ended: a worker still
        // in it would wait for the reopened queue's tasks instead of leaving.
        pool.waitForCompletion();
        queue.open();
        if (maxThreads < 0)
        {
            pool.processTaskQueue(&queue);
        }
        else
        {
            pool.processTaskQueueWithThreads(&queue, maxThreads);
        }
        const zvTaskQueue::GraphId id = queue.addGraph(graph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
        ASSERT_TRUE(id.isValid());
        queue.close();
        queue.processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
        pool.waitForCompletion();
        queue.removeGraph(id);
    }
} // namespace

// Pools of one, two, several and the most workers are made and destroyed thousands of times, each
// after a few pieces of work with gaps that cut the workers' spin and leave them anywhere in their
// way to sleep, the last piece handed out just before the destroy: every worker must take the quit
// and every task and job must run. A wake-up lost between a worker's last look and its block
// leaves the destructor waiting in its join for good, which the watchdog turns into a failure.
TEST(zvCpuThreadPool, PoolsMadeAndDestroyedAroundWorkAlwaysEnd)
{
    zvTest::runWatched(
        120, "zvCpuThreadPool.PoolsMadeAndDestroyedAroundWorkAlwaysEnd",
        [](zvTest::WatchedProgress& progress)
        {
            zvJobQueueCinfo qc;
            qc.m_jobQueueHwSetup.m_numCpuThreads = zvCpuThreadPool::MAX_NUM_THREADS + 1;
            qc.m_numJobTypes = 1;
            zvJobQueue jobs(qc);
            static zvJobQueue::ProcessJobFunc funcs[] = {countJob};
            jobs.registerJobHandler(0, zvJobQueue::zvJobHandlerFuncs{funcs, 1, ZV_NULL, ZV_NULL});
            zvTaskQueue* tasks = new zvTaskQueue();
            struct Size
            {
                const char* m_what;
                int m_workers;
                int m_pools;
            };
            const Size sizes[] = {{"pools of 1 worker", 1, 4000},
                                  {"pools of 2 workers", 2, 2000},
                                  {"pools of 4 workers", 4, 1000},
                                  {"pools of the most workers", zvCpuThreadPool::MAX_NUM_THREADS, 300}};
            for (const Size& size : sizes)
            {
                progress.m_what = size.m_what;
                for (int round = 0; round < size.m_pools; ++round)
                {
                    progress.m_round = round;
                    zvCpuThreadPoolCinfo pc;
                    pc.m_numThreads = size.m_workers;
                    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
                    s_ran = 0;
                    int expected = 0;
                    const int pieces = 1 + round % 4;
                    for (int piece = 0; piece < pieces; ++piece)
                    {
                        pause(round + piece);
                        switch ((round / 4 + piece) % 4)
                        {
                        case 0:
                            runGraph(*pool, *tasks, -1);
                            expected += 4;
                            break;
                        case 1:
                            runGraph(*pool, *tasks, 1 + piece % size.m_workers);
                            expected += 4;
                            break;
                        case 2:
                            jobs.addJob(CountJob(), zvJobQueue::JOB_LOW_PRIORITY);
                            pool->processJobQueue(&jobs);
                            expected += 1;
                            break;
                        default:
                            // Handed out and closed at once: the next start or the destroy lets
                            // off the workers not yet started, woken or not.
                            pool->waitForCompletion();
                            tasks->open();
                            pool->processTaskQueueWithThreads(tasks, 1 + piece % size.m_workers);
                            tasks->close();
                            break;
                        }
                    }
                    // The destroy comes at once, or after the workers have gone back towards sleep.
                    if (round % 3 == 1)
                    {
                        pause(round / 3);
                    }
                    pool->removeReference();
                    // A job left to the workers has run by the time the destructor returns.
                    ASSERT_EQ(s_ran.load(), expected) << size.m_what << ", round " << round;
                }
            }
            tasks->removeReference();
        });
}
