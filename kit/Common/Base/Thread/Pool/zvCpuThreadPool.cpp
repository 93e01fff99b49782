#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <bit>
#include <pthread.h>
#include <xmmintrin.h>

zvCpuThreadPool::zvCpuThreadPool(const zvCpuThreadPoolCinfo& cinfo)
    : m_numThreads(zvClamp(cinfo.m_numThreads, 0, MAX_NUM_THREADS)), m_threadName(cinfo.m_threadName), m_generation(0),
      m_starts(0), m_work(WORK_NONE), m_queue(ZV_NULL), m_numBusy(0),
      m_timerBufferSize(cinfo.m_timerBufferPerThreadAllocation), m_numReady(0)
{
    ZV_ASSERT(0x5A7E0001, cinfo.m_numThreads >= 0 && cinfo.m_numThreads <= MAX_NUM_THREADS,
              "Thread pool size must be between 0 and " << MAX_NUM_THREADS);
    for (int i = 0; i < m_numThreads; i++)
    {
        m_threads[i] = std::thread(&zvCpuThreadPool::workerMain, this, i + 1);
    }
    // The streams are read from this thread later: every worker has made its own first.
    for (int ready = m_numReady.load(std::memory_order_seq_cst); ready != m_numThreads;
         ready = m_numReady.load(std::memory_order_seq_cst))
    {
        m_numReady.wait(ready, std::memory_order_seq_cst);
    }
}

void zvCpuThreadPool::getTimerData(zvArrayBase<zvTimerData>& out, zvMemoryAllocator& alloc) const
{
    ZV_ASSERT(0x5A7E0003, !isProcessing(), "Timer data is read while the pool is not processing");
    for (int i = 0; i < m_numThreads; i++)
    {
        if (m_streams[i] != ZV_NULL)
        {
            out._pushBack(alloc, zvTimerData{m_streams[i]->m_start, m_streams[i]->m_end});
        }
    }
}

void zvCpuThreadPool::clearTimerData()
{
    ZV_ASSERT(0x5A7E0004, !isProcessing(), "Timer data is cleared while the pool is not processing");
    for (int i = 0; i < m_numThreads; i++)
    {
        if (m_streams[i] != ZV_NULL)
        {
            m_streams[i]->reset();
        }
    }
}

zvCpuThreadPool::~zvCpuThreadPool()
{
    waitForCompletion();
    start(WORK_QUIT, ZV_NULL);
    for (int i = 0; i < m_numThreads; i++)
    {
        m_threads[i].join();
    }
}

void zvCpuThreadPool::start(Work work, void* queue, int numWorkers)
{
    // Only the controlling thread starts work, and only once every worker
    // has come back or been let off: no worker still reads m_work or m_queue.
    waitForCompletion();
    const int count = numWorkers < 0 || work == WORK_QUIT ? m_numThreads : zvMin2(numWorkers, m_numThreads);
    if (count == 0)
    {
        return;
    }
    m_work = work;
    m_queue = queue;
    m_taskRun = work == WORK_TASKS ? static_cast<zvTaskQueue*>(queue)->getRun() : 0;
    const zvUint32 generation = m_generation.load(std::memory_order_relaxed) + 1;
    m_numBusy.store(work == WORK_QUIT ? 0 : count, std::memory_order_relaxed);
    m_wakesLeft.store(count, std::memory_order_relaxed);
    m_numStarts = count;
    m_starts.store(packStarts(generation, count), std::memory_order_release);
    m_startedAt.store(zvPlatform::getHighResCounter(), std::memory_order_relaxed);
    m_generation.store(generation, std::memory_order_seq_cst);
    // Each wake-up costs this thread a system call and may put the woken worker on this thread's
    // core: only the first ones are woken from here, and each worker that takes a start wakes
    // more while starts are left. Any worker may take any start; one that finds none left goes
    // back to sleep.
    wakeSleepers(generation, zvMin2(count, WAKES_BY_HANDER));
}

void zvCpuThreadPool::wakeSleepers(zvUint32 generation, int numWakes)
{
    // Every worker not counted asleep sees the generation itself and tries for a start: only
    // sleepers beyond those the generation leaves idle need waking. A worker that registers after
    // this look sees the generation on its own last look.
    const int needed = m_numSleeping.load(std::memory_order_seq_cst) - (m_numThreads - m_numStarts);
    for (int woken = 0; woken < zvMin2(numWakes, needed);)
    {
        if (startsCount(m_starts.load(std::memory_order_acquire)) == 0)
        {
            return;
        }
        zvUint32 candidates = 0;
        for (zvUint32 bits = m_sleepers.load(std::memory_order_seq_cst); bits != 0; bits &= bits - 1)
        {
            const int i = std::countr_zero(bits);
            if (m_sleeping[i].m_seen.load(std::memory_order_relaxed) != generation)
            {
                candidates |= 1u << i;
            }
        }
        if (candidates == 0)
        {
            // Every worker not yet started is awake and sees the generation itself.
            return;
        }
        // A generation wakes no more sleepers than it has starts, whoever wakes them.
        int left = m_wakesLeft.load(std::memory_order_relaxed);
        while (left > 0 && !m_wakesLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
        {
        }
        if (left <= 0)
        {
            return;
        }
        const int i = std::countr_zero(candidates);
        if ((m_sleepers.fetch_and(~(1u << i), std::memory_order_seq_cst) & (1u << i)) == 0)
        {
            // Claimed by another waker, or withdrawn by the sleeper: the wake-up is not spent.
            m_wakesLeft.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // Stored and read sequentially consistent, as every word the pool waits on: the library's
        // notify makes its wake call only when its count of waiters, raised by a waiter before it
        // reads the word, is not zero, and with a release store and an acquire read the two sides
        // may each read the other's old value, the notify finding nobody while the waiter, not yet
        // seeing the word set, blocks for good.
        m_sleeping[i].m_woken.store(1, std::memory_order_seq_cst);
        m_sleeping[i].m_woken.notify_one();
        ++woken;
    }
}

bool zvCpuThreadPool::sleep(int workerIndex, zvUint32 seen)
{
    Sleeper& self = m_sleeping[workerIndex - 1];
    const zvUint32 bit = 1u << (workerIndex - 1);
    self.m_seen.store(seen, std::memory_order_relaxed);
    m_numSleeping.fetch_add(1, std::memory_order_seq_cst);
    m_sleepers.fetch_or(bit, std::memory_order_seq_cst);
    bool blocked = false;
    if (m_generation.load(std::memory_order_seq_cst) != seen &&
        (m_sleepers.fetch_and(~bit, std::memory_order_seq_cst) & bit) != 0)
    {
        // Withdrawn before any waker claimed the bit.
    }
    else
    {
        // Claimed, or about to be: the waker's word ends the wait.
        for (zvUint32 woken = self.m_woken.load(std::memory_order_seq_cst); woken == 0;
             woken = self.m_woken.load(std::memory_order_seq_cst))
        {
            self.m_woken.wait(0, std::memory_order_seq_cst);
            blocked = true;
        }
        self.m_woken.store(0, std::memory_order_relaxed);
    }
    m_numSleeping.fetch_sub(1, std::memory_order_release);
    return blocked;
}

bool zvCpuThreadPool::takeStart(zvUint32 generation)
{
    zvUint32 starts = m_starts.load(std::memory_order_acquire);
    while (startsGeneration(starts) == startsGeneration(packStarts(generation, 0)) && startsCount(starts) != 0)
    {
        if (m_starts.compare_exchange_weak(starts, starts - 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            return true;
        }
    }
    return false;
}

void zvCpuThreadPool::letOffUnstartedWorkers()
{
    zvUint32 starts = m_starts.load(std::memory_order_acquire);
    while (startsCount(starts) != 0 &&
           !m_starts.compare_exchange_weak(starts, packStarts(startsGeneration(starts), 0), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
    {
    }
    if (startsCount(starts) != 0)
    {
        m_numBusy.fetch_sub(startsCount(starts), std::memory_order_acq_rel);
    }
}

bool zvCpuThreadPool::workersWouldOnlyReturn(zvJobQueue& queue) const
{
    // A worker index beyond the queue's threads is reported by the queue on every start.
    return m_numThreads < queue.getHwSetup().m_numCpuThreads && isQueueFinished(queue);
}

void zvCpuThreadPool::processJobQueue(zvJobQueue* queue)
{
    if (workersWouldOnlyReturn(*queue))
    {
        // The previous work still ends before this call returns, as a start would have waited for it.
        waitForCompletion();
        return;
    }
    start(WORK_JOBS, queue);
}

void zvCpuThreadPool::processTaskQueue(zvTaskQueue* queue)
{
    start(WORK_TASKS, queue);
}

void zvCpuThreadPool::processTaskQueueWithThreads(zvTaskQueue* queue, int maxThreads)
{
    // No worker at all: the previous work still ends before the call returns, as a start waits for it.
    if (maxThreads < 1)
    {
        waitForCompletion();
        return;
    }
    start(WORK_TASKS, queue, maxThreads);
}

void zvCpuThreadPool::waitForCompletion()
{
    if (m_numBusy.load(std::memory_order_acquire) == 0)
    {
        return;
    }
    // A worker that has not started yet on a finished job queue would only
    // return: the wait is for those that did (a worker inside the queue has
    // been released by it). Task loops and unfinished queues need them all.
    // Nor does a closed task queue whose tasks have all been handed out (a closed queue still hands
    // out what it holds): on a busy machine a worker not yet started may wait for a core for
    // milliseconds, and the wait would wait with it.
    if ((m_work == WORK_JOBS && workersWouldOnlyReturn(*static_cast<zvJobQueue*>(m_queue))) ||
        (m_work == WORK_TASKS && static_cast<zvTaskQueue*>(m_queue)->isClosedAndHandedOut(m_taskRun)))
    {
        letOffUnstartedWorkers();
    }
    if (zvSpinWait::spinUntil([this] { return m_numBusy.load(std::memory_order_acquire) == 0; }))
    {
        return;
    }
    for (int busy = m_numBusy.load(std::memory_order_seq_cst); busy != 0;
         busy = m_numBusy.load(std::memory_order_seq_cst))
    {
        m_numBusy.wait(busy, std::memory_order_seq_cst);
    }
}

bool zvCpuThreadPool::isProcessing() const
{
    return m_numBusy.load(std::memory_order_acquire) != 0;
}

void zvCpuThreadPool::workerMain(int workerIndex)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%.11s%d", m_threadName ? m_threadName : "zvWorker", workerIndex);
    pthread_setname_np(pthread_self(), name);

    // Physics and AI code expects denormals flushed (flush-to-zero and denormals-are-zero).
    _mm_setcsr(_mm_getcsr() | 0x8040);
    zvWorkerIndex = workerIndex;

    zvMemoryRouter router;
    zvMemorySystem* memorySystem = zvMemorySystem::getInstancePtr();
    if (memorySystem != ZV_NULL)
    {
        memorySystem->initThreadRouter(router, name, 0);
        zvMemoryRouter::setThreadRouter(&router);
    }
    if (m_timerBufferSize > 0)
    {
        zvMonitorStream::init();
        if (zvMonitorStream* stream = zvMonitorStream::getInstance())
        {
            stream->resize(m_timerBufferSize);
            stream->reset();
            m_streams[workerIndex - 1] = stream;
        }
    }
    m_numReady.fetch_add(1, std::memory_order_seq_cst);
    m_numReady.notify_all();

    zvUint32 seen = 0;
    zvUint64 spin = zvSpinWait::DEFAULT_NANOSECONDS;
    for (;;)
    {
        const zvUint64 idleSince = zvPlatform::getHighResCounter();
        if (!zvSpinWait::spinUntil([&] { return m_generation.load(std::memory_order_acquire) != seen; }, spin))
        {
            // A start seen while registering is no wake-up: only a wait that really blocked
            // counts, before the worker stops being a sleeper.
            if (sleep(workerIndex, seen))
            {
                m_numWakeUps.fetch_add(1, std::memory_order_relaxed);
            }
        }
        // One generation at a time: the next one starts only after this
        // worker has reported back below, or has been let off before it
        // took its start.
        seen = m_generation.load(std::memory_order_acquire);
        const zvUint64 now = zvPlatform::getHighResCounter();
        const zvUint64 startedAt = m_startedAt.load(std::memory_order_relaxed);
        spin = zvSpinWait::nextSpinNanoseconds(spin, (startedAt > idleSince && startedAt < now ? startedAt : now) -
                                                         idleSince);
        if (!takeStart(seen))
        {
            // Let off, or a newer generation came: the loop looks again.
            continue;
        }
        // Before the work, whose end this worker's wake calls would otherwise delay.
        wakeSleepers(seen, WAKES_BY_WORKER);
        const Work work = m_work;
        void* const queue = m_queue;
        const zvUint32 taskRun = m_taskRun;
        if (work == WORK_QUIT)
        {
            break;
        }
        if (work == WORK_JOBS)
        {
            static_cast<zvJobQueue*>(queue)->processAllJobs(false);
        }
        else if (work == WORK_TASKS)
        {
            static_cast<zvTaskQueue*>(queue)->processAllTasks(zvTaskQueue::WAIT_UNTIL_ANY_TASK_READY, taskRun);
        }
        if (m_numBusy.fetch_sub(1, std::memory_order_seq_cst) == 1)
        {
            m_numBusy.notify_all();
        }
    }

    // The pool is going: nobody reads the stream any more.
    zvMonitorStream::quit();
    if (memorySystem != ZV_NULL)
    {
        zvMemoryRouter::setThreadRouter(ZV_NULL);
        memorySystem->quitThreadRouter(router, 0);
    }
}
