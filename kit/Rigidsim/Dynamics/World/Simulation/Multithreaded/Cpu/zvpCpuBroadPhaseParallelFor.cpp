#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseParallelFor.h>

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <thread>

namespace
{
    // A product slot of the kit's own: the "other" and user types belong to the application, whose handler
    // the step would otherwise replace.
    constexpr int HELPER_JOB_TYPE = ZV_JOB_TYPE_PRODUCT_9;
    constexpr int MAX_PIECES = 0xFFFF;

    /// Helpers the caller of a run posts, and that each helper posts on starting while the run wants more.
    /// Waking a sleeping thread costs its waker a system call of some microseconds: woken all from the
    /// caller, a run's helpers cost it tens of microseconds before it takes its first piece.
    constexpr int CALLER_WAKES = 2;
    constexpr int HELPER_WAKES = 3;

    struct HelperJob : public zvJob
    {
        HelperJob(zvpCpuBroadPhaseParallelFor* parallelFor, zvUint32 run)
            : zvJob(0, zvUint8(HELPER_JOB_TYPE), ZV_JOB_SPU_TYPE_DISABLED, sizeof(HelperJob)),
              m_parallelFor(parallelFor), m_run(run)
        {
        }
        zvpCpuBroadPhaseParallelFor* m_parallelFor;
        /// The run the helper was posted for: one that starts after it posts nobody.
        zvUint32 m_run;
    };
    ZV_JOB_FITS_QUEUE_ENTRY(HelperJob);

    zvJobQueue::JobStatus processHelperJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        const HelperJob& job = *reinterpret_cast<const HelperJob*>(entry.m_data);
        job.m_parallelFor->serve(queue, job.m_run);
        return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
    }

    zvJobQueue::ProcessJobFunc s_helperFuncs[1] = {&processHelperJob};

    bool hasHelperHandler(const zvJobQueue& queue)
    {
        return queue.getNumJobTypes() > HELPER_JOB_TYPE &&
               queue.m_jobFuncs[HELPER_JOB_TYPE].m_processJobFuncs == s_helperFuncs;
    }
} // namespace

void zvpCpuBroadPhaseParallelFor::registerJobHandler(zvJobQueue& queue)
{
    if (queue.getNumJobTypes() > HELPER_JOB_TYPE && !hasHelperHandler(queue))
    {
        queue.registerJobHandler(HELPER_JOB_TYPE, {s_helperFuncs, 1, ZV_NULL, ZV_NULL});
    }
}

int zvpCpuBroadPhaseParallelFor::getNumThreads() const
{
    return m_queue != ZV_NULL && hasHelperHandler(*m_queue) ? m_queue->getHwSetup().m_numCpuThreads : 1;
}

void zvpCpuBroadPhaseParallelFor::run(Task task, void* context, int numPieces)
{
    zvJobQueue* queue = m_queue;
    const int numHelpers = numPieces <= MAX_PIECES ? zvMin2(numPieces, getNumThreads()) - 1 : 0;
    // Claiming the unfinished count keeps runs apart: a caller that finds one under way (a gather
    // beside another island's sweep update) runs its own pieces alone.
    int idle = 0;
    if (numHelpers <= 0 ||
        !m_unfinished.compare_exchange_strong(idle, numPieces, std::memory_order_acquire, std::memory_order_relaxed))
    {
        for (int p = 0; p < numPieces; p++)
        {
            task(context, p);
        }
        return;
    }
    m_task.store(task, std::memory_order_relaxed);
    m_context.store(context, std::memory_order_relaxed);
    const zvUint64 runNumber = (m_claim.load(std::memory_order_relaxed) >> 32) + 1;
    m_claim.store(runNumber << 32 | zvUint64(numPieces), std::memory_order_release);

    // Helpers waiting in an open string of runs take this one's pieces without being posted.
    const int waiting =
        m_openRuns.load(std::memory_order_relaxed) > 0 ? m_waitingHelpers.load(std::memory_order_relaxed) : 0;
    m_helpersToPost.store(runNumber << 32 | zvUint64(zvMax2(numHelpers - waiting, 0)), std::memory_order_relaxed);
    postHelpers(*queue, zvUint32(runNumber), CALLER_WAKES);
    help();
    // A helper's last piece may be held up by the scheduler on a busy machine: after a spin the wait
    // yields, so that a helper sharing this core gets to finish it.
    auto done = [this] { return m_unfinished.load(std::memory_order_acquire) == 0; };
    if (!zvSpinWait::spinUntil(done))
    {
        while (!done())
        {
            std::this_thread::yield();
        }
    }
}

void zvpCpuBroadPhaseParallelFor::postHelpers(zvJobQueue& queue, zvUint32 run, int most)
{
    zvUint64 left = m_helpersToPost.load(std::memory_order_relaxed);
    int count;
    do
    {
        const zvUint64 claim = m_claim.load(std::memory_order_relaxed);
        // A later run's helpers are its own caller's to post; a run whose pieces are all taken wants none.
        if (zvUint32(left >> 32) != run || zvUint32(claim >> 32) != run || ((claim >> 16) & 0xFFFF) >= (claim & 0xFFFF))
        {
            return;
        }
        count = zvMin2(most, int(left & 0xFFFFFFFF));
        if (count <= 0)
        {
            return;
        }
    } while (!m_helpersToPost.compare_exchange_weak(left, left - zvUint64(count), std::memory_order_relaxed));
    const HelperJob job(this, run);
    const zvJob* jobs[zvJobQueue::MAX_NUM_CPU_THREADS];
    for (int h = 0; h < count; h++)
    {
        jobs[h] = &job;
    }
    queue.addJobBatch(jobs, count, zvJobQueue::JOB_HIGH_PRIORITY);
}

void zvpCpuBroadPhaseParallelFor::serve(zvJobQueue& queue, zvUint32 run)
{
    for (;;)
    {
        postHelpers(queue, run, HELPER_WAKES);
        help();
        if (m_openRuns.load(std::memory_order_relaxed) == 0)
        {
            return;
        }
        // The next run of the string, or its end. A long gap (the caller's serial work, or a caller put off
        // by the scheduler) sends the helper back to the queue, where other jobs may wait.
        zvUint64 claim = 0;
        auto nextRun = [&]
        {
            claim = m_claim.load(std::memory_order_acquire);
            return zvUint32(claim >> 32) != run || m_openRuns.load(std::memory_order_relaxed) == 0;
        };
        m_waitingHelpers.fetch_add(1, std::memory_order_relaxed);
        const bool next = zvSpinWait::spinUntil(nextRun);
        m_waitingHelpers.fetch_sub(1, std::memory_order_relaxed);
        if (!next || zvUint32(claim >> 32) == run)
        {
            return;
        }
        run = zvUint32(claim >> 32);
    }
}

bool zvpCpuBroadPhaseParallelFor::help()
{
    bool ran = false;
    while (runOnePiece())
    {
        ran = true;
    }
    return ran;
}

bool zvpCpuBroadPhaseParallelFor::runOnePiece()
{
    zvUint64 claim = m_claim.load(std::memory_order_acquire);
    for (;;)
    {
        const int count = int(claim & 0xFFFF);
        const int piece = int((claim >> 16) & 0xFFFF);
        if (piece >= count)
        {
            return false;
        }
        if (m_claim.compare_exchange_weak(claim, claim + (zvUint64(1) << 16), std::memory_order_acq_rel,
                                          std::memory_order_acquire))
        {
            m_task.load(std::memory_order_relaxed)(m_context.load(std::memory_order_relaxed), piece);
            m_unfinished.fetch_sub(1, std::memory_order_release);
            return true;
        }
    }
}
