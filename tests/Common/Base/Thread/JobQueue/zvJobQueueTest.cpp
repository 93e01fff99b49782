/*
 * Checks a job queue that spreads jobs over several rings, which threads search in an order set by
 * their thread type. A job is copied in, a pop function hands out all or part of it, a process
 * function runs it and asks for the next, and a finish function may add a follow-up. zvWorkerIndex
 * tells the threads apart, with 0 for the master. Some tests fetch and finish jobs by hand, others
 * let a pool or their own threads run them. Tests that count runs share s_runs and s_total and
 * must reset them first.
 */
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // The id tells jobs apart in the results. The depth is a countdown whose meaning depends on
    // the hooks in use: follow-ups still to be created, or pieces still to be split off.
    struct TestJob : public zvJob
    {
        TestJob(int id, zvUint8 type = 0, zvUint8 subType = 0, int depth = 0)
            : zvJob(subType, type, ZV_JOB_SPU_TYPE_DISABLED, sizeof(TestJob)), m_id(id), m_depth(depth)
        {
        }
        int m_id;
        int m_depth;
    };
    ZV_JOB_FITS_QUEUE_ENTRY(TestJob);

    // The payload of 200 bytes makes it too large for a queue entry, which is reported as soon as
    // one is constructed.
    struct BigJob : public zvJob
    {
        BigJob() : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(BigJob)) {}
        char m_payload[200];
    };

    // Reads the entry's bytes in place as a TestJob. Nothing checks that the entry holds one, so
    // it fits only queues that are fed with TestJob.
    const TestJob& asTest(const zvJobQueue::JobQueueEntry& e)
    {
        return reinterpret_cast<const TestJob&>(e);
    }

    zvJobQueue::JobCreationStatus noFollowUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry&,
                                             zvJobQueue::JobQueueEntryInput&)
    {
        return zvJobQueue::NO_JOB_CREATED;
    }

    // Hands out the complete entry and tells the queue to remove its own copy.
    zvJobQueue::JobPopFuncResult takeWhole(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                           zvJobQueue::JobQueueEntry& out)
    {
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    // The thread count includes the master, so 4 threads mean worker indices 1 to 3.
    zvJobQueueCinfo cinfoWith(int threads, int types = 2)
    {
        zvJobQueueCinfo c;
        c.m_jobQueueHwSetup.m_numCpuThreads = threads;
        c.m_numJobTypes = types;
        return c;
    }

    // Tests that fetch jobs by hand pass a null function array and n = 0, as nothing is run for
    // them. The array is handed on as a pointer, so the tests that do run jobs keep theirs static.
    void registerSimple(zvJobQueue& q, int type, zvJobQueue::ProcessJobFunc* funcs, int n,
                        zvJobQueue::FinishJobFunc finish = noFollowUp, zvJobQueue::JobPopFunc pop = takeWhole)
    {
        zvJobQueue::zvJobHandlerFuncs f = {funcs, n, pop, finish};
        q.registerJobHandler(type, f);
    }

    /// Runs fn on a thread with a router and the given worker index.
    template <typename F> void onWorker(int workerIndex, F fn)
    {
        std::thread t(
            [&]
            {
                zvTest::ScopedThreadRouter router("jobWorker");
                // Set on the new thread before fn runs, because the queue goes by this index to
                // judge and serve its caller.
                zvWorkerIndex = workerIndex;
                fn();
            });
        // Joining here lets fn capture the caller's locals by reference and keeps the steps of a
        // test in order.
        t.join();
    }
} // namespace

namespace
{
    std::atomic<int> s_runs[4096];
    std::atomic<int> s_total{0};

    // Counts the job, then finishes it and fetches the next one into the same entry. The id must
    // be read before that last call, which overwrites e. Because it asks to wait, a thread stays
    // with the queue until the wait policy lets it go.
    zvJobQueue::JobStatus countJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        // The mask keeps the index within the 4096 counters.
        s_runs[asTest(e).m_id & 4095]++;
        s_total++;
        return q.finishJobAndGetNextJob(&e, e, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }

    // Turns a job of depth n into one of depth n - 1 with an id 1024 higher, and ends the chain at
    // depth 0. Id 5 with depth 3 leads to 1029, 2053 and 3077. The sub type of the new job is 0,
    // whatever the finished one had.
    zvJobQueue::JobCreationStatus followUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry& in,
                                           zvJobQueue::JobQueueEntryInput& out)
    {
        const TestJob& j = asTest(in);
        if (j.m_depth == 0)
        {
            return zvJobQueue::NO_JOB_CREATED;
        }
        TestJob next(j.m_id + 1024, j.m_jobType, 0, j.m_depth - 1);
        // Odd ids go in with low priority and even ones with high, so follow-ups enter the rings
        // at both ends.
        out.m_jobPriority = (j.m_id & 1) ? zvJobQueue::JOB_LOW_PRIORITY : zvJobQueue::JOB_HIGH_PRIORITY;
        std::memcpy(&out.m_job, &next, sizeof(next));
        return zvJobQueue::JOB_CREATED;
    }

    // Call it only while no thread is running jobs, or a late one would be counted in the next
    // run.
    void resetCounts()
    {
        for (auto& r : s_runs)
        {
            r = 0;
        }
        s_total = 0;
    }
} // namespace

TEST(zvJobQueue, DefaultLayout)
{
    zvJobQueue q(cinfoWith(4, 3));
    // Rings are numbered with the cache rings first, then the custom ones, then one for each job
    // type. Here that is one cache ring at 0, no custom ring, and types 0 to 2 in rings 1 to 3.
    EXPECT_EQ(q.getFirstCacheQueue(), 0);
    EXPECT_EQ(q.getFirstCustomQueue(), 1);
    EXPECT_EQ(q.getFirstJobTypeQueue(), 1);
    EXPECT_EQ(q.getNumQueues(), 4);
    EXPECT_EQ(q.getThreadType(1), 0);
    EXPECT_EQ(q.getThreadType(3), 0);
    // The master thread gets a type of its own but searches with row 0.
    EXPECT_EQ(q.getThreadType(0), 1);
    EXPECT_EQ(q.getNumThreadTypes(), 2);
    EXPECT_EQ(q.getMasterSearchRow(), 0);
    const zvInt8* row = q.getSearchRow(0);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 1);
    EXPECT_EQ(row[2], 2);
    EXPECT_EQ(row[3], 3);
    // -1 marks the end of the row, after the 4 rings.
    EXPECT_EQ(row[4], -1);

    // Without workers the master needs no type of its own and keeps type 0.
    zvJobQueue single(cinfoWith(1, 3));
    EXPECT_EQ(single.getThreadType(0), 0);
    EXPECT_EQ(single.getNumThreadTypes(), 1);
}

TEST(zvJobQueue, LockKeepsTheSpinCountAndTakesTheShortBackoff)
{
    // Both are ints: swapped, the lock would spin sixteen pauses before sleeping.
    zvJobQueue q(cinfoWith(4, 3));
    EXPECT_EQ(1000 * zvPlatform::getNumHardwareThreads(), q.m_criticalSection.getSpinCount());
    EXPECT_EQ(zvJobQueue::LOCK_MAX_SPIN_BACKOFF, q.m_criticalSection.getMaxSpinBackoff());
}

TEST(zvJobQueue, CacheGroupLayout)
{
    zvJobQueueCinfo c = cinfoWith(4, 2);
    // The groups {0, 1} and {2, 3} give two cache rings, so the job types start at ring 2. Worker
    // 1 gets thread type 0, workers 2 and 3 get type 1, and the master moves on to type 2.
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches.setSize(2);
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches[0].pushBack(0);
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches[0].pushBack(1);
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches[1].pushBack(2);
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches[1].pushBack(3);
    {
        zvJobQueue q(c);
        EXPECT_EQ(q.getFirstJobTypeQueue(), 2);
        EXPECT_EQ(q.getThreadType(1), 0);
        EXPECT_EQ(q.getThreadType(2), 1);
        EXPECT_EQ(q.getThreadType(0), 2);
        EXPECT_EQ(q.getNumThreadTypes(), 3);
        const zvInt8* row1 = q.getSearchRow(1);
        // The second group looks in its own cache ring 1 first, then in ring 0 of the other group,
        // and last in the job type rings 2 and 3.
        EXPECT_EQ((std::vector<int>{row1[0], row1[1], row1[2], row1[3], row1[4]}), (std::vector<int>{1, 0, 2, 3, -1}));
    }

    // A worker index outside the queue's threads: reported, default layout.
    zvTest::MessageCapture cap;
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches[1].pushBack(9);
    zvJobQueue bad(c);
    EXPECT_TRUE(cap.hasId(0x278FF346));
    // One bad index discards the whole grouping: a single cache ring is left, and the job types
    // start at 1 again.
    EXPECT_EQ(bad.getFirstJobTypeQueue(), 1);
    for (auto& g : c.m_jobQueueHwSetup.m_threadIdsSharingCaches)
    {
        g.clearAndDeallocate();
    }
    c.m_jobQueueHwSetup.m_threadIdsSharingCaches.clearAndDeallocate();
}

TEST(zvJobQueue, CustomJobLayoutAndRepeatRegistration)
{
    zvJobQueue q(cinfoWith(4, 3));
    // Binds type 2 with sub type 5 to thread 2. A custom ring appears at 1 and pushes the job
    // types back to 2, thread 2 gets thread type 1, and the master moves from 1 to 2.
    q.registerCustomJob(2, 5, 2);
    EXPECT_EQ(q.getFirstCustomQueue(), 1);
    EXPECT_EQ(q.getFirstJobTypeQueue(), 2);
    EXPECT_EQ(q.getThreadType(2), 1);
    EXPECT_EQ(q.getThreadType(0), 2);
    EXPECT_EQ(q.getNumThreadTypes(), 3);
    EXPECT_EQ(q.getSearchRow(1)[0], 1);
    EXPECT_EQ(q.findQueueForJob(TestJob(0, 2, 5)), 1);
    // Type 2 with another sub type is no custom job and goes to the ring of its type: 2 + 2 = 4.
    EXPECT_EQ(q.findQueueForJob(TestJob(0, 2, 4)), 4);
    // Repeating the same registration must not add a second ring.
    q.registerCustomJob(2, 5, 2);
    EXPECT_EQ(q.getFirstJobTypeQueue(), 2);

    zvTest::MessageCapture cap;
    // Three refusals follow: a second, different custom job for thread 2, a thread 12 in a queue
    // of 4 threads, and a type 15 in a queue of 3 types. Each is reported and leaves the layout as
    // it was.
    q.registerCustomJob(1, 0, 2);
    EXPECT_TRUE(cap.hasId(0x27836434));
    q.registerCustomJob(1, 0, 12);
    EXPECT_TRUE(cap.hasId(0x27836482));
    q.registerCustomJob(15, 0, 3);
    EXPECT_TRUE(cap.hasId(0xAF3526EA));
    EXPECT_EQ(q.getFirstJobTypeQueue(), 2);
}

TEST(zvJobQueue, PriorityZeroGoesToTheFront)
{
    zvJobQueue q(cinfoWith(2, 1));
    registerSimple(q, 0, ZV_NULL, 0);
    q.addJobCopy(TestJob(1), zvJobQueue::JOB_LOW_PRIORITY);
    q.addJobCopy(TestJob(2), zvJobQueue::JOB_LOW_PRIORITY);
    q.addJob(TestJob(3), zvJobQueue::JOB_HIGH_PRIORITY);
    const zvJob* batch[2];
    TestJob a(4), b(5);
    batch[0] = &a;
    batch[1] = &b;
    // A low-priority batch is appended in its own order, while the high-priority job 3 went to the
    // front. The ring therefore reads 3, 1, 2, 4, 5.
    q.addJobBatch(batch, 2, zvJobQueue::JOB_LOW_PRIORITY);

    std::vector<int> order;
    zvJobQueue::JobQueueEntry e;
    zvJobQueue::JobStatus s = q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB);
    while (s == zvJobQueue::GOT_NEXT_JOB)
    {
        order.push_back(asTest(e).m_id);
        // The same entry serves as the finished job and as the place for the next one, so the
        // queue must be done with the old contents before it writes the new.
        s = q.finishJobAndGetNextJob(&e, e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4, 5}));
    EXPECT_EQ(s, zvJobQueue::ALL_JOBS_FINISHED);
}

TEST(zvJobQueue, BadJobsAndThreadsAreRefused)
{
    zvJobQueue q(cinfoWith(2, 2));
    registerSimple(q, 0, ZV_NULL, 0);
    zvTest::MessageCapture cap;

    BigJob big;
    EXPECT_TRUE(cap.hasId(0x1C5BAAA7));
    cap.clear();
    q.addJobCopy(big, zvJobQueue::JOB_LOW_PRIORITY);
    EXPECT_TRUE(cap.hasId(0x1C5BAAA7));
    const zvJob* batch[2] = {&big, &big};
    q.addJobBatch(batch, 2, zvJobQueue::JOB_LOW_PRIORITY);
    // Counted since the clear above: one report for the single job and one for each of the two
    // batch entries.
    EXPECT_EQ(cap.countId(0x1C5BAAA7), 3);

    // Types 0 and 1 exist here, so 2 is the first one past the end. 200 would turn negative in a
    // signed byte and must be refused as well.
    q.addJobCopy(TestJob(1, 2), zvJobQueue::JOB_LOW_PRIORITY);
    q.addJobCopy(TestJob(1, 200), zvJobQueue::JOB_LOW_PRIORITY);
    EXPECT_EQ(cap.countId(0xAFE1A255), 2);
    q.registerJobHandler(2, {ZV_NULL, 0, takeWhole, noFollowUp});
    EXPECT_TRUE(cap.hasId(0xAF3526EA));

    // A worker index the queue was not set up for adds nothing.
    onWorker(5,
             [&]
             {
                 q.addJobCopy(TestJob(1), zvJobQueue::JOB_LOW_PRIORITY);
                 zvJobQueue::JobQueueEntry e;
                 EXPECT_EQ(q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::ALL_JOBS_FINISHED);
             });
    // One report for the refused add and one for the refused fetch.
    EXPECT_EQ(cap.countId(0x67556565), 2);

    zvJobQueue::JobQueueEntry e;
    // Had any refused job reached a ring or been counted as pending, the master would not be told
    // that all jobs are finished.
    EXPECT_EQ(q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::ALL_JOBS_FINISHED);
}

TEST(zvJobQueue, UnknownSubTypeIsFinishedWithoutRunning)
{
    resetCounts();
    zvJobQueue q(cinfoWith(1, 1));
    // A single function covers sub type 0 only. Job 1 has sub type 3 and cannot run, but its depth
    // of 1 still makes the finish hook create job 1 + 1024 = 1025.
    static zvJobQueue::ProcessJobFunc funcs[] = {countJob};
    registerSimple(q, 0, funcs, 1, followUp);
    q.addJobCopy(TestJob(1, 0, 3, 1), zvJobQueue::JOB_LOW_PRIORITY);
    q.addJobCopy(TestJob(2, 0, 0, 0), zvJobQueue::JOB_LOW_PRIORITY);
    zvTest::MessageCapture cap;
    // The queue has one thread and no workers, so everything runs right here and the counters are
    // final on return.
    EXPECT_EQ(q.processAllJobs(), zvJobQueue::ALL_JOBS_FINISHED);
    EXPECT_EQ(cap.countId(0xAFE1A256), 1);
    // Its finish hook still ran: the follow-up (sub type 0) was processed.
    EXPECT_EQ(s_runs[1].load(), 0);
    EXPECT_EQ(s_runs[1025].load(), 1);
    EXPECT_EQ(s_runs[2].load(), 1);
}

TEST(zvJobQueue, ThreadCountIsClampedToTheTables)
{
    zvTest::MessageCapture cap;
    zvJobQueue q(cinfoWith(16, 2));
    EXPECT_TRUE(cap.hasId(0x05342310));
    EXPECT_EQ(q.getHwSetup().m_numCpuThreads, 12);
    // A default set-up must already keep to the same limits on whatever machine runs the test.
    zvJobQueueHwSetup defaults;
    EXPECT_GE(defaults.m_numCpuThreads, 1);
    EXPECT_LE(defaults.m_numCpuThreads, 12);
}

TEST(zvJobQueue, IdleStatusOfMasterAndWorkers)
{
    zvJobQueue q(cinfoWith(2, 2));
    registerSimple(q, 0, ZV_NULL, 0);
    registerSimple(q, 1, ZV_NULL, 0);
    zvJobQueue::JobQueueEntry e;
    EXPECT_EQ(q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::ALL_JOBS_FINISHED);
    onWorker(1,
             [&]
             {
                 zvJobQueue::JobQueueEntry w;
                 EXPECT_EQ(q.getNextJob(w, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::ALL_JOBS_FINISHED);
             });
    q.setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);
    onWorker(1,
             [&]
             {
                 zvJobQueue::JobQueueEntry w;
                 // Under this policy an empty queue is not the end for a worker: more jobs may
                 // come, so the answer differs from ALL_JOBS_FINISHED above.
                 EXPECT_EQ(q.getNextJob(w, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::NO_JOBS_AVAILABLE);
             });
    q.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);

    // With the flags naming only type 1, the master returns while type 0 still has work.
    q.setMasterThreadFinishingFlags(1u << 1);
    q.addJobCopy(TestJob(7, 1), zvJobQueue::JOB_LOW_PRIORITY);
    q.addJobCopy(TestJob(8, 0), zvJobQueue::JOB_LOW_PRIORITY);
    // Taking from the job-type rings in type order, the master gets the type 0 job first.
    ASSERT_EQ(q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::GOT_NEXT_JOB);
    EXPECT_EQ(asTest(e).m_id, 8);
    // The next fetch overwrites e, so the type 0 job is kept aside. It has to stay active until it
    // is finished by hand below.
    zvJobQueue::JobQueueEntry held = e;
    ASSERT_EQ(q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::GOT_NEXT_JOB);
    EXPECT_EQ(asTest(e).m_id, 7);
    // Type 0 is still active, type 1 is done: the master may return.
    EXPECT_EQ(q.finishJobAndGetNextJob(&e, e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB), zvJobQueue::ALL_JOBS_FINISHED);
    q.finishJob(&held);
    zvTest::MessageCapture cap;
    q.finishJob(ZV_NULL);
    EXPECT_TRUE(cap.hasId(0x975EFAE9));

    // The policy is the master's to set, so the same call from a worker is reported.
    onWorker(1, [&] { q.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE); });
    EXPECT_TRUE(cap.hasId(0x5454DD52));
}

namespace
{
    // Works on the stored entry itself. While its depth is above 0, it lowers that by one, hands
    // out a copy of depth 0 and leaves the entry in the ring; at depth 0 the entry is handed out
    // and removed. A job of depth 2 is therefore handed out three times.
    zvJobQueue::JobPopFuncResult splitInTwo(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                            zvJobQueue::JobQueueEntry& out)
    {
        TestJob& j = reinterpret_cast<TestJob&>(in);
        out = in;
        if (j.m_depth > 0)
        {
            j.m_depth--;
            reinterpret_cast<TestJob&>(out).m_depth = 0;
            return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        }
        return zvJobQueue::POP_QUEUE_ENTRY;
    }
} // namespace

TEST(zvJobQueue, PopHookLeavesTheRestAtTheFront)
{
    zvJobQueue q(cinfoWith(2, 1));
    registerSimple(q, 0, ZV_NULL, 0, noFollowUp, splitInTwo);
    q.addJobCopy(TestJob(1), zvJobQueue::JOB_LOW_PRIORITY);
    q.addJobCopy(TestJob(2, 0, 0, 2), zvJobQueue::JOB_HIGH_PRIORITY);
    std::vector<int> ids;
    zvJobQueue::JobQueueEntry e;
    zvJobQueue::JobStatus s = q.getNextJob(e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB);
    // The piece just handed out counts as one active job, although the rest of it is still in the
    // ring. The count is read under the queue's lock, which the next line must release before
    // workers could use the queue.
    EXPECT_EQ(q.lockQueue()->m_numActiveJobs[0], 1);
    q.unlockQueue(q.m_data);
    while (s == zvJobQueue::GOT_NEXT_JOB)
    {
        ids.push_back(asTest(e).m_id);
        s = q.finishJobAndGetNextJob(&e, e, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB);
    }
    // Job 2 comes out three times before job 1, because what is left of it keeps its place at the
    // front.
    EXPECT_EQ(ids, (std::vector<int>{2, 2, 2, 1}));
}

TEST(zvJobQueue, PoolDrainsFollowUpJobs)
{
    resetCounts();
    zvJobQueue q(cinfoWith(4, 2));
    static zvJobQueue::ProcessJobFunc funcs[] = {countJob};
    registerSimple(q, 0, funcs, 1, followUp);
    registerSimple(q, 1, funcs, 1, followUp);
    zvCpuThreadPoolCinfo pc;
    // Three workers and this thread as the master make up the 4 threads the queue was set up for.
    pc.m_numThreads = 3;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    for (int round = 0; round < 3; round++)
    {
        resetCounts();
        for (int i = 0; i < 256; i++)
        {
            // Ids alternate between the two types, and a depth of 3 makes each root a chain of 4
            // jobs: 256 * 4 = 1024.
            q.addJobCopy(TestJob(i, zvUint8(i & 1), 0, 3), zvJobQueue::JOB_LOW_PRIORITY);
        }
        pool->processJobQueue(&q);
        EXPECT_EQ(q.processAllJobs(false), zvJobQueue::ALL_JOBS_FINISHED);
        // All jobs being finished does not mean that the workers have returned from the queue.
        // Waiting here keeps them clear of the next round's reset.
        pool->waitForCompletion();
        EXPECT_EQ(s_total.load(), 1024);
        // Root i and its follow-ups i + 1024, i + 2048, i + 3072, each once.
        for (int i = 0; i < 4096; i++)
        {
            // An id belongs to a chain when its low ten bits are below 256: 1029 gives 5 and must
            // have run once, 300 must not have run.
            ASSERT_EQ(s_runs[i].load(), (i & 1023) < 256 ? 1 : 0) << i;
        }
    }
    pool->removeReference();
}

TEST(zvJobQueue, BatchWakesWorkersThatWaitForIt)
{
    resetCounts();
    zvJobQueue q(cinfoWith(4, 1));
    static zvJobQueue::ProcessJobFunc funcs[] = {countJob};
    registerSimple(q, 0, funcs, 1);
    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = 3;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    // Set before the workers start, or they would find the queue empty and finished and return
    // instead of going to sleep.
    q.setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);
    pool->processJobQueue(&q);

    // Only once every worker sleeps on the empty queue does the master add the batch; then only the batch's
    // wakes can run its jobs, as the master runs none until they are done or the wait gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The waiting counts are spread over an array, so only their sum shows how many workers sleep.
    // Reading them under the lock gives one consistent picture.
    auto numWaiting = [&q]
    {
        zvJobQueue::DynamicData* d = q.lockQueue();
        int n = 0;
        for (zvInt16 w : d->m_numThreadsWaiting)
        {
            n += w;
        }
        q.unlockQueue(d);
        return n;
    };
    while (numWaiting() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    ASSERT_EQ(numWaiting(), 3);
    TestJob a(1), b(2);
    const zvJob* batch[2] = {&a, &b};
    q.addJobBatch(batch, 2, zvJobQueue::JOB_LOW_PRIORITY);
    // The deadline turns a missed wake-up into a failed check instead of a hang.
    while (s_total.load() < 2 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    EXPECT_EQ(s_total.load(), 2);

    // Lets the workers leave once the queue is empty. Under the former policy they would go on
    // sleeping and waitForCompletion would not return.
    q.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
    EXPECT_EQ(q.processAllJobs(false), zvJobQueue::ALL_JOBS_FINISHED);
    pool->waitForCompletion();
    EXPECT_EQ(s_total.load(), 2);
    pool->removeReference();
}

TEST(zvJobQueue, StressManyProducersAndWorkers)
{
    resetCounts();
    const int numProducers = 4;
    const int numConsumers = 7;
    const int jobsPerProducer = 512;
    // Indices are dealt out as 0 for the master, 1 to 4 for the producers and 5 to 11 for the
    // consumers. These 12 threads are the most the queue accepts without clamping.
    zvJobQueue q(cinfoWith(1 + numProducers + numConsumers, 2));
    static zvJobQueue::ProcessJobFunc funcs[] = {countJob};
    registerSimple(q, 0, funcs, 1, followUp);
    registerSimple(q, 1, funcs, 1, followUp);
    // The consumers start before there is a job, and this policy keeps them from taking the empty
    // queue for a finished one.
    q.setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);

    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < numConsumers; c++)
    {
        threads.emplace_back(
            [&q, c]
            {
                zvTest::ScopedThreadRouter router("consumer");
                zvWorkerIndex = 1 + numProducers + c;
                EXPECT_EQ(q.processAllJobs(false), zvJobQueue::ALL_JOBS_FINISHED);
            });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < numProducers; p++)
    {
        producers.emplace_back(
            [&q, p]
            {
                zvTest::ScopedThreadRouter router("producer");
                zvWorkerIndex = 1 + p;
                // Each pass adds two jobs, so the step of 2 gives 256 passes and 512 jobs for each
                // producer.
                for (int i = 0; i < jobsPerProducer; i += 2)
                {
                    int id = p * jobsPerProducer + i;
                    // Roots with one follow-up each (id + 1024 lands on the odd slots of the next producer block
                    // range).
                    TestJob a(id % 1024, zvUint8(i & 1), 0, 0);
                    // Gives each producer a block of 256 ids, with the partner job 2048 higher.
                    // Producer 1 at i = 6 makes 256 + 3 = 259 and 2307. Jobs a cover 0 to 1023 and
                    // jobs b cover 2048 to 3071, so no id occurs twice.
                    a.m_id = p * (jobsPerProducer / 2) + i / 2;
                    TestJob b = a;
                    b.m_jobType = 1;
                    b.m_id += 2048;
                    const zvJob* batch[2] = {&a, &b};
                    // Passes alternate between a batch and two single adds, so both ways in, and
                    // both priorities, are tried against running consumers.
                    if (i % 4 == 0)
                    {
                        q.addJobBatch(batch, 2, zvJobQueue::JOB_LOW_PRIORITY);
                    }
                    else
                    {
                        q.addJobCopy(a, zvJobQueue::JOB_HIGH_PRIORITY);
                        q.addJobCopy(b, zvJobQueue::JOB_LOW_PRIORITY);
                    }
                }
            });
    }
    // The producers must be done before the policy changes below, or consumers could see an empty
    // queue and leave while jobs are still to come.
    for (auto& t : producers)
    {
        t.join();
    }
    // Some roots with follow-up chains from the master as well.
    for (int i = 0; i < 256; i++)
    {
        // Ids 3072 to 3327 follow directly on the producers' last one, 3071. With depth 0 they
        // create no follow-ups.
        q.addJobCopy(TestJob(3072 + i, 0, 0, 0), zvJobQueue::JOB_LOW_PRIORITY);
    }
    // From here on an empty queue means the end, which lets the consumers return and be joined.
    q.setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
    EXPECT_EQ(q.processAllJobs(false), zvJobQueue::ALL_JOBS_FINISHED);
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // 4 * 512 + 256 = 2304 jobs.
    const int expected = numProducers * jobsPerProducer + 256;
    EXPECT_EQ(s_total.load(), expected);
    int once = 0;
    for (auto& r : s_runs)
    {
        EXPECT_LE(r.load(), 1);
        once += r.load() == 1;
    }
    // The total alone could hide a lost job behind one that ran twice. With no counter above 1 and
    // as many at 1 as there were jobs, both are ruled out.
    EXPECT_EQ(once, expected);
}
