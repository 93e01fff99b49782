#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/Thread/Thread/zvThread.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include "../../../Base/Thread/zvWatchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace
{
    /// What the jobs of one test did, shared with the test body.
    struct Log
    {
        std::atomic<int> m_runs{0};
        std::atomic<int> m_deletes{0};
        std::atomic<int> m_finished{0};
        std::mutex m_lock;
        std::vector<int> m_order;
        std::vector<zvUint64> m_threads;

        void record(int tag)
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_order.push_back(tag);
            m_threads.push_back(zvThread::getMyThreadId());
        }
    };

    /// Counts its runs and its deletion; optionally waits for a gate or records a tag.
    class CountingJob : public zvgpJobQueue::IJob
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(CountingJob)

        CountingJob(Log& log, int multiplicity, int tag = 0, std::atomic<bool>* gate = ZV_NULL)
            : m_log(log), m_tag(tag), m_gate(gate)
        {
            m_multiplicity = multiplicity;
        }
        ~CountingJob() override { m_log.m_deletes++; }
        void run() override
        {
            // Recorded before counted: a test that waits for the count then reads the order.
            m_log.record(m_tag);
            m_log.m_runs++;
            while (m_gate && !m_gate->load())
            {
                std::this_thread::yield();
            }
            m_log.m_finished++;
        }

        Log& m_log;
        int m_tag;
        std::atomic<bool>* m_gate;
    };

    template <typename PRED> void waitUntil(PRED pred)
    {
        while (!pred())
        {
            std::this_thread::yield();
        }
    }

    /// Holds both workers of a queue of two at gates (tags 100 and 200): the jobs pushed next wait,
    /// unqueued, until a gate opens.
    void holdBothWorkers(zvgpJobQueue& queue, Log& log, std::atomic<bool>& gate1, std::atomic<bool>& gate2)
    {
        queue.pushJob(new CountingJob(log, 1, 100, &gate1));
        queue.pushJob(new CountingJob(log, 1, 200, &gate2));
        waitUntil([&] { return log.m_runs.load() == 2; });
    }
} // namespace

TEST(zvgpJobQueue, RunCountsAndDeletionsByThreadCount)
{
    struct Case
    {
        int threads;
        int multiplicity;
    };
    const Case cases[] = {{1, 1}, {1, 3}, {2, 1}, {4, 3}, {4, 7}, {8, 2}};
    for (const Case& c : cases)
    {
        Log log;
        {
            zvgpJobQueue queue(c.threads);
            ASSERT_EQ(queue.m_threads.getSize(), c.threads);
            EXPECT_EQ(queue.getNumWorkers(), c.threads > 1 ? c.threads : 0);
            queue.pushJob(new CountingJob(log, c.multiplicity));
            if (c.threads <= 1)
            {
                // Inline: run and deleted inside the push.
                EXPECT_EQ(log.m_runs.load(), c.multiplicity);
                EXPECT_EQ(log.m_deletes.load(), 1);
                for (zvThread* t : queue.m_threads)
                {
                    EXPECT_EQ(t, nullptr);
                }
            }
            else
            {
                waitUntil([&] { return log.m_finished.load() == c.multiplicity; });
                // Finished but not yet waited for: still owned by the queue.
                EXPECT_EQ(log.m_deletes.load(), 0);
            }
            queue.waitForJobs();
            EXPECT_EQ(log.m_runs.load(), c.multiplicity);
            EXPECT_EQ(log.m_deletes.load(), 1);
            EXPECT_TRUE(queue.m_jobs.isEmpty());
            EXPECT_EQ(queue.m_numRunningJobs, 0);
        }
        EXPECT_EQ(log.m_deletes.load(), 1);
    }
}

// A queue of twelve (more than its threads list holds in place) made under each heap request refused in
// turn: refused its lock, a signal or its list, it says so and runs the jobs inside the push; refused a
// worker, it runs with the others. Either way every execution runs and the job is deleted (a refused lock
// crashed the first wait).
TEST(zvgpJobQueue, ARefusedConstructionStillRunsEveryJob)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int numInline = 0;
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        std::optional<zvgpJobQueue> queue;
        {
            zvTest::ScopedHeap scope(refusing);
            queue.emplace(12);
        }
        const int workers = queue->getNumWorkers();
        const bool warned = capture.hasId(0x5A17E0C2);
        EXPECT_EQ(warned, workers == 0);
        EXPECT_GE(workers, warned ? 0 : 11);
        numInline += warned;
        Log log;
        queue->pushJob(new CountingJob(log, 5));
        queue->waitForJobs();
        EXPECT_EQ(log.m_runs.load(), 5);
        EXPECT_EQ(log.m_deletes.load(), 1);
        queue.reset();
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GE(numInline, 5);
}

// A chain of jobs, each listing the one before, enough to outgrow the queue's lists, pushed under
// each heap request refused in turn: a job the queue had no room for runs on the pushing thread after the
// queued ones, reported, so every execution runs once and after the job it lists (a refused heap slot
// overwrote a queued job before).
TEST(zvgpJobQueue, AJobRefusedItsRoomRunsAfterTheQueuedOnes)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    constexpr int CHAIN = 12;
    int numInline = 0;
    for (int refuse = 0; refuse < 256; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvgpJobQueue queue(3);
        ASSERT_EQ(queue.getNumWorkers(), 3);
        Log log;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        std::vector<CountingJob*> jobs = {new CountingJob(log, 1, -1)};
        for (int i = 0; i < CHAIN; i++)
        {
            jobs.push_back(new CountingJob(log, 2, i));
            jobs.back()->m_jobId = 100 + i;
            if (i > 0)
                jobs.back()->m_dependencies.pushBack(100 + i - 1);
        }
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            for (CountingJob* job : jobs)
                queue.pushJob(job);
        }
        queue.waitForJobs();
        numInline += capture.hasId(0x5A17E0C4);
        EXPECT_EQ(log.m_runs.load(), 1 + 2 * CHAIN);
        EXPECT_EQ(log.m_deletes.load(), 1 + CHAIN);
        std::vector<int> chain;
        for (const int tag : log.m_order)
        {
            if (tag >= 0)
                chain.push_back(tag);
        }
        EXPECT_TRUE(std::is_sorted(chain.begin(), chain.end()));
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(numInline, 0);
}

// Pushes take the heap only as the queue's lists grow: a push whose room is there already asks for
// none, so many pushes cost a few requests, not one (and a copy of the id index) each.
TEST(zvgpJobQueue, PushesAskTheHeapOnlyAsTheQueueGrows)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    constexpr int N = 256;
    for (const bool withIds : {false, true})
    {
        SCOPED_TRACE(withIds ? "distinct ids" : "no ids");
        zvgpJobQueue queue(3);
        ASSERT_EQ(queue.getNumWorkers(), 3);
        Log log;
        std::atomic<bool> gate{false};
        std::vector<CountingJob*> jobs;
        for (int i = 0; i < N; i++)
        {
            jobs.push_back(new CountingJob(log, 1, i, &gate));
            jobs.back()->m_jobId = withIds ? 1000 + i : -1;
        }
        zvTest::RefuseOneAllocator counting(heap);
        counting.m_refuse = -1;
        {
            zvTest::ScopedHeap scope(counting);
            for (CountingJob* job : jobs)
                queue.pushJob(job);
        }
        gate = true;
        queue.waitForJobs();
        EXPECT_EQ(log.m_runs.load(), N);
        EXPECT_LT(counting.m_count, N / 4);
    }
}

TEST(zvgpJobQueue, NonPositiveThreadCountsTakeTheHardwareCount)
{
    const zvHardwareInfo* info = zvHardwareInfo::getInstancePtr();
    const int cores = info ? info->getNumThreads() : zvHardwareInfo::countProcessorCores();
    const int expected = cores < zvHardwareInfo::MAX_LOGICAL_THREADS ? cores : zvHardwareInfo::MAX_LOGICAL_THREADS;
    for (int n : {0, -1})
    {
        zvgpJobQueue queue(n);
        EXPECT_EQ(queue.m_threads.getSize(), expected);
        Log log;
        queue.pushJob(new CountingJob(log, 2));
        queue.waitForJobs();
        EXPECT_EQ(log.m_runs.load(), 2);
    }
}

TEST(zvgpJobQueue, InvalidMultiplicityIsReportedAndTheJobDroppedUnrun)
{
    for (int threads : {1, 4})
    {
        for (int multiplicity : {0, -1})
        {
            Log log;
            zvgpJobQueue queue(threads);
            zvTest::MessageCapture capture;
            EXPECT_EQ(queue.pushJob(new CountingJob(log, multiplicity)), ZV_FAILURE);
            EXPECT_TRUE(capture.hasId(0x999573C2));
            EXPECT_TRUE(capture.contains("Invalid multiplicity"));
            // Nothing is left queued, so the wait returns.
            queue.waitForJobs();
            EXPECT_EQ(log.m_runs.load(), 0);
            EXPECT_EQ(log.m_deletes.load(), 1);
        }
    }
}

TEST(zvgpJobQueue, DependentJobsStartOnlyAfterEveryExecutionFinished)
{
    // A (id 7, two executions, the second held at a gate) and B listing 7: B must see both
    // of A's executions finished, also when one of them ends long before the other.
    for (int round = 0; round < 20; round++)
    {
        Log logA;
        std::atomic<bool> gate{false};
        std::atomic<int> seenByB{-1};
        struct DependentJob : zvgpJobQueue::IJob
        {
            ZV_DECLARE_CLASS_ALLOCATOR(DependentJob)
            Log* m_a;
            std::atomic<int>* m_seen;
            void run() override { m_seen->store(m_a->m_finished.load()); }
        };
        struct HalfGatedJob : CountingJob
        {
            ZV_DECLARE_CLASS_ALLOCATOR(HalfGatedJob)
            HalfGatedJob(Log& log, std::atomic<bool>* gate) : CountingJob(log, 2) { m_gate = gate; }
            std::atomic<int> m_starts{0};
            void run() override
            {
                if (m_starts++ == 0)
                {
                    m_log.m_finished++;
                    return;
                }
                CountingJob::run();
            }
        };

        zvgpJobQueue queue(4);
        HalfGatedJob* a = new HalfGatedJob(logA, &gate);
        a->m_jobId = 7;
        queue.pushJob(a);
        DependentJob* b = new DependentJob();
        b->m_multiplicity = 1;
        b->m_a = &logA;
        b->m_seen = &seenByB;
        b->m_dependencies.pushBack(7);
        queue.pushJob(b);
        waitUntil([&] { return logA.m_finished.load() >= 1; });
        EXPECT_EQ(seenByB.load(), -1);
        gate = true;
        queue.waitForJobs();
        EXPECT_EQ(seenByB.load(), 2);
        EXPECT_TRUE(queue.m_idRecords.isEmpty());
    }
}

TEST(zvgpJobQueue, AFreeWorkerTakesTheMostRecentEligibleJob)
{
    Log log;
    std::atomic<bool> gate1{false}, gate2{false};
    zvgpJobQueue queue(2);
    holdBothWorkers(queue, log, gate1, gate2);
    // Both workers are held: X then Y wait in the queue.
    queue.pushJob(new CountingJob(log, 1, 1));
    queue.pushJob(new CountingJob(log, 1, 2));
    gate1 = true;
    waitUntil([&] { return log.m_runs.load() == 4; });
    gate2 = true;
    queue.waitForJobs();
    ASSERT_EQ(log.m_order.size(), 4u);
    EXPECT_EQ(log.m_order[2], 2);
    EXPECT_EQ(log.m_order[3], 1);
    // One worker, the one freed, ran both.
    EXPECT_EQ(log.m_threads[2], log.m_threads[3]);
}

TEST(zvgpJobQueue, DestroyFinishesQueuedJobsAndEndsEveryWorker)
{
    for (int threads : {2, 4, 8})
    {
        Log log;
        {
            zvgpJobQueue queue(threads);
            for (int i = 0; i < 50; i++)
            {
                queue.pushJob(new CountingJob(log, 1 + i % 3));
            }
            // No wait: the destructor runs the queued work before it stops the workers.
        }
        int expected = 0;
        for (int i = 0; i < 50; i++)
        {
            expected += 1 + i % 3;
        }
        EXPECT_EQ(log.m_runs.load(), expected);
        EXPECT_EQ(log.m_deletes.load(), 50);
    }
    // An idle queue ends as well.
    zvgpJobQueue idle(4);
    idle.destroy();
    EXPECT_EQ(idle.getNumWorkers(), 0);
}

TEST(zvgpJobQueue, BoxedValuesRunOnWorkersWithRoutersAndFlushedDenormals)
{
    struct Value
    {
        std::atomic<int>* m_runs;
        std::atomic<int>* m_bad;
        void run() const
        {
            // The worker's own router serves container memory.
            zvArray<int> a;
            a.pushBack(1);
            if ((_mm_getcsr() & 0x8040) != 0x8040)
            {
                (*m_bad)++;
            }
            (*m_runs)++;
        }
    };
    std::atomic<int> runs{0}, bad{0};
    zvgpJobQueue queue(4);
    for (int i = 0; i < 20; i++)
    {
        queue.pushValue(Value{&runs, &bad}, 2);
    }
    queue.waitForCompletion();
    EXPECT_EQ(runs.load(), 40);
    EXPECT_EQ(bad.load(), 0);
    queue.appendJob(new zvgpJobQueue::Box<Value>(Value{&runs, &bad}, 1));
    queue.waitForCompletion();
    EXPECT_EQ(runs.load(), 41);
}

TEST(zvgpJobQueue, ChainsAndFanOutsStartEachJobAfterItsDependencies)
{
    // Shape 0: job i lists job i-1. Shape 1: every job lists job 0. Shape 2: job i lists
    // i/2 and i-1, so most jobs wait on two ids that finish at different times.
    constexpr int N = 3000;
    struct OrderedJob : zvgpJobQueue::IJob
    {
        ZV_DECLARE_CLASS_ALLOCATOR(OrderedJob)
        std::atomic<bool>* m_done;
        std::atomic<int>* m_early;
        void run() override
        {
            for (const zvInt32 dep : m_dependencies)
            {
                if (!m_done[dep].load())
                {
                    (*m_early)++;
                }
            }
            m_done[m_jobId].store(true);
        }
    };
    for (int threads : {2, 4, 8})
    {
        for (int shape : {0, 1, 2})
        {
            std::vector<std::atomic<bool>> done(N);
            std::atomic<int> early{0};
            zvgpJobQueue queue(threads);
            for (int i = 0; i < N; i++)
            {
                OrderedJob* job = new OrderedJob();
                job->m_jobId = i;
                job->m_done = done.data();
                job->m_early = &early;
                if (i > 0)
                {
                    job->m_dependencies.pushBack(shape == 1 ? 0 : i - 1);
                }
                if (shape == 2 && i > 1)
                {
                    job->m_dependencies.pushBack(i / 2);
                }
                queue.pushJob(job);
            }
            queue.waitForJobs();
            int ran = 0;
            for (const std::atomic<bool>& d : done)
            {
                ran += d.load() ? 1 : 0;
            }
            EXPECT_EQ(ran, N) << threads << " threads, shape " << shape;
            EXPECT_EQ(early.load(), 0) << threads << " threads, shape " << shape;
            EXPECT_TRUE(queue.m_idRecords.isEmpty());
        }
    }
}

TEST(zvgpJobQueue, AnIdPushedAfterAJobListingItHoldsThatJobBack)
{
    // B lists id 9 while no job has it; A with id 9 arrives before a worker is free, so B
    // waits for A's execution to finish, as if A had been pushed first.
    Log log;
    std::atomic<bool> gate1{false}, gate2{false}, gateA{false};
    zvgpJobQueue queue(2);
    holdBothWorkers(queue, log, gate1, gate2);
    CountingJob* b = new CountingJob(log, 1, 2);
    b->m_dependencies.pushBack(9);
    queue.pushJob(b);
    CountingJob* a = new CountingJob(log, 1, 1, &gateA);
    a->m_jobId = 9;
    queue.pushJob(a);
    gate1 = true;
    gate2 = true;
    waitUntil([&] { return log.m_runs.load() == 3; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.m_runs.load(), 3);
    gateA = true;
    queue.waitForJobs();
    ASSERT_EQ(log.m_order.size(), 4u);
    EXPECT_EQ(log.m_order[2], 1);
    EXPECT_EQ(log.m_order[3], 2);
}

// Lone pushes spaced so that they find the workers at every point of going to sleep: still looking,
// spinning, between their last look at the pushes and their block, and blocked. A wake-up lost in
// that window leaves a job unrun and the test waiting, which the watchdog turns into a failure; so
// does a wait whose idle signal is lost.
TEST(zvgpJobQueue, LonePushesAreRunWhereverTheWorkersAreInGoingToSleep)
{
    zvTest::runWatched(120, "zvgpJobQueue.LonePushesAreRunWhereverTheWorkersAreInGoingToSleep",
                       [](zvTest::WatchedProgress& progress)
                       {
                           for (int threads : {2, 4})
                           {
                               zvgpJobQueue queue(threads);
                               Log log;
                               int expected = 0;
                               for (int round = 0; round < 1500; round++)
                               {
                                   progress.m_round = round;
                                   progress.m_what = "a lone push";
                                   const int multiplicity = 1 + round % 2;
                                   queue.pushJob(new CountingJob(log, multiplicity));
                                   expected += multiplicity;
                                   // Not the queue's wait: only a worker's own look or its wake-up runs the job.
                                   waitUntil([&] { return log.m_finished.load() == expected; });
                                   // Pauses from none to past the workers' spins, and now and then one they sleep
                                   // through.
                                   const auto pause =
                                       std::chrono::microseconds(round % 97 == 0 ? 2000 : (round * 7) % 120);
                                   const auto until = std::chrono::steady_clock::now() + pause;
                                   while (std::chrono::steady_clock::now() < until)
                                   {
                                   }
                                   if (round % 50 == 49)
                                   {
                                       progress.m_what = "a wait";
                                       queue.waitForJobs();
                                       EXPECT_EQ(log.m_deletes.load(), round + 1);
                                   }
                               }
                               queue.waitForJobs();
                               EXPECT_EQ(log.m_runs.load(), expected);
                           }
                       });
}

// B lists id 9 and is free when queued; A with id 9 queued after it holds B back again. With free jobs
// queued between them, B is still below those when A finishes and is free again where it stood; without
// them it reaches the top while held back and is put back once A finishes. Either way B's executions
// run once each after A and after the jobs pushed later; B lost from the free jobs hangs the test, which
// the watchdog turns into a failure, and B listed twice runs too often.
TEST(zvgpJobQueue, AJobHeldBackAgainRunsOnceFreeAgain)
{
    zvTest::runWatched(60, "zvgpJobQueue.AJobHeldBackAgainRunsOnceFreeAgain",
                       [](zvTest::WatchedProgress& progress)
                       {
                           struct Case
                           {
                               int numBetween;
                               int multiplicityB;
                           };
                           for (const Case c : {Case{0, 1}, Case{0, 3}, Case{2, 1}, Case{2, 3}, Case{5, 2}})
                           {
                               SCOPED_TRACE(testing::Message() << c.numBetween << " between, B x" << c.multiplicityB);
                               progress.m_round = c.numBetween * 10 + c.multiplicityB;
                               Log log;
                               std::atomic<bool> gate1{false}, gate2{false}, gateA{false};
                               zvgpJobQueue queue(2);
                               holdBothWorkers(queue, log, gate1, gate2);
                               CountingJob* b = new CountingJob(log, c.multiplicityB, 2);
                               b->m_dependencies.pushBack(9);
                               queue.pushJob(b);
                               for (int i = 0; i < c.numBetween; i++)
                               {
                                   queue.pushJob(new CountingJob(log, 1, 10 + i));
                               }
                               CountingJob* a = new CountingJob(log, 1, 1, &gateA);
                               a->m_jobId = 9;
                               queue.pushJob(a);
                               gate1 = true;
                               progress.m_what = "A started";
                               waitUntil([&] { return log.m_runs.load() == 3; });
                               gateA = true;
                               progress.m_what = "the jobs after A";
                               waitUntil([&] { return log.m_finished.load() >= 2 + c.numBetween + c.multiplicityB; });
                               gate2 = true;
                               queue.waitForJobs();
                               std::vector<int> expected = {1};
                               for (int i = c.numBetween - 1; i >= 0; i--)
                               {
                                   expected.push_back(10 + i);
                               }
                               expected.insert(expected.end(), c.multiplicityB, 2);
                               ASSERT_EQ(log.m_order.size(), 2 + expected.size());
                               EXPECT_EQ(std::vector<int>(log.m_order.begin() + 2, log.m_order.end()), expected);
                               EXPECT_EQ(log.m_runs.load(), 2 + int(expected.size()));
                               EXPECT_EQ(log.m_deletes.load(), 4 + c.numBetween);
                           }
                       });
}

// A job listing its own id would wait for itself: it is refused, said, and deleted unrun at every thread
// count, also when the heap refuses the queue room to track it, and its id holds back nothing after it
// (the wait hung on it before). The push answers the refusal where it would run the job itself; on
// workers the job is taken and refused as it is queued.
TEST(zvgpJobQueue, AJobListingItsOwnIdIsRefusedUnrun)
{
    zvTest::runWatched(
        60, "zvgpJobQueue.AJobListingItsOwnIdIsRefusedUnrun",
        [](zvTest::WatchedProgress& progress)
        {
            zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
            for (int threads : {1, 4})
            {
                for (const std::vector<zvInt32>& deps : {std::vector<zvInt32>{5}, std::vector<zvInt32>{3, -1, 5}})
                {
                    for (const bool roomRefused : {false, true})
                    {
                        SCOPED_TRACE(testing::Message() << threads << " threads, " << deps.size() << " ids"
                                                        << (roomRefused ? ", no room" : ""));
                        progress.m_round = threads * 10 + int(deps.size());
                        Log log;
                        zvgpJobQueue queue(threads);
                        zvTest::MessageCapture capture;
                        CountingJob* self = new CountingJob(log, 2, 1);
                        self->m_jobId = 5;
                        for (const zvInt32 dep : deps)
                            self->m_dependencies.pushBack(dep);
                        {
                            zvTest::RefuseFromAllocator refusing(heap);
                            refusing.m_first = roomRefused ? 0 : 1 << 30;
                            zvTest::ScopedHeap scope(refusing);
                            EXPECT_EQ(queue.pushJob(self), threads > 1 && !roomRefused ? ZV_SUCCESS : ZV_FAILURE);
                        }
                        CountingJob* after = new CountingJob(log, 1, 2);
                        after->m_dependencies.pushBack(5);
                        EXPECT_EQ(queue.pushJob(after), ZV_SUCCESS);
                        progress.m_what = "the wait";
                        queue.waitForJobs();
                        EXPECT_EQ(capture.countId(0x5A17E0C5), 1);
                        EXPECT_EQ(log.m_order, std::vector<int>{2});
                        EXPECT_EQ(log.m_deletes.load(), 2);
                        EXPECT_TRUE(queue.m_idRecords.isEmpty());
                    }
                }
            }
        });
}

// Listings no order can satisfy are pushed while both workers are held, so that every job is queued
// before any starts: an id no job has holds nothing back, and jobs that list each other's ids, which
// would each wait for the other, run once nothing else can, the first pushed of them first, said.
// That is push order, which one thread gives too. A job after the cycle still waits for it, and a
// second cycle left once the first has run is freed in turn (the wait hung on a cycle before).
TEST(zvgpJobQueue, JobsListingEachOthersIdsRunInPushOrderSaid)
{
    zvTest::runWatched(
        60, "zvgpJobQueue.JobsListingEachOthersIdsRunInPushOrderSaid",
        [](zvTest::WatchedProgress& progress)
        {
            struct Spec
            {
                zvInt32 id;
                std::vector<zvInt32> deps;
                int multiplicity;
            };
            struct Case
            {
                const char* name;
                std::vector<Spec> jobs;
                int cycles;
                std::vector<int> order;
            };
            const std::vector<Case> cases = {
                {"an id never pushed", {{-1, {42}, 1}}, 0, {0}},
                {"two", {{1, {2}, 1}, {2, {1}, 1}}, 1, {0, 1}},
                {"three", {{1, {3}, 1}, {2, {1}, 1}, {3, {2}, 1}}, 1, {0, 1, 2}},
                {"two, one job more and one after", {{1, {2}, 2}, {2, {1}, 1}, {9, {2}, 1}}, 1, {0, 0, 1, 2}},
                {"two cycles", {{1, {2}, 1}, {2, {1}, 1}, {3, {4}, 1}, {4, {3}, 1}}, 2, {0, 1, 2, 3}},
            };
            for (int threads : {1, 2})
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
                    progress.m_what = c.name;
                    progress.m_round = threads;
                    Log log;
                    std::atomic<bool> gate1{false}, gate2{false};
                    zvgpJobQueue queue(threads);
                    if (threads > 1)
                        holdBothWorkers(queue, log, gate1, gate2);
                    zvTest::MessageCapture capture;
                    for (int i = 0; i < int(c.jobs.size()); i++)
                    {
                        CountingJob* job = new CountingJob(log, c.jobs[i].multiplicity, i);
                        job->m_jobId = c.jobs[i].id;
                        for (const zvInt32 dep : c.jobs[i].deps)
                            job->m_dependencies.pushBack(dep);
                        queue.pushJob(job);
                    }
                    gate1 = true;
                    gate2 = true;
                    queue.waitForJobs();
                    std::vector<int> order;
                    for (const int tag : log.m_order)
                    {
                        if (tag < 100)
                            order.push_back(tag);
                    }
                    EXPECT_EQ(order, c.order);
                    // One thread runs each job inside its push: nothing waits.
                    EXPECT_EQ(capture.countId(0x5A17E0C6), threads > 1 ? c.cycles : 0);
                    EXPECT_TRUE(queue.m_idRecords.isEmpty());
                }
            }
        });
}
