#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/Thread/Thread/zvThread.h>

#include <atomic>
#include <new>
#include <xmmintrin.h>

namespace
{
    /// Flush-to-zero and denormals-are-zero: the kit's arithmetic expects both.
    constexpr zvUint32 FLUSH_DENORMALS_BITS = 0x8040;

    /// Push order is only compared within one queue; one counter for all queues keeps the queue's size.
    std::atomic<zvUint64> s_pushOrder{0};

    ZV_FORCE_INLINE bool isStale(const zvgpJobQueue::IJob* job)
    {
        // Every execution handed out: the job no longer waits for anything.
        return job->m_multiplicity == 0;
    }
} // namespace

zvgpJobQueue::zvgpJobQueue(int numThreads)
{
    if (numThreads <= 0)
    {
        const zvHardwareInfo* info = zvHardwareInfo::getInstancePtr();
        numThreads = info ? info->getNumThreads() : zvHardwareInfo::countProcessorCores();
        if (numThreads > zvHardwareInfo::MAX_LOGICAL_THREADS)
        {
            numThreads = zvHardwareInfo::MAX_LOGICAL_THREADS;
        }
    }
    // Workers compute with the creating thread's rounding, denormals flushed, so that
    // results do not depend on which thread ran a job.
    m_workerCsr = _mm_getcsr() | FLUSH_DENORMALS_BITS;
    const int numSlots = numThreads > 0 ? numThreads : 0;
    if (m_threads.reserve(numSlots).isSuccess())
    {
        m_threads.setSizeUnchecked(numSlots);
        for (zvThread*& t : m_threads)
        {
            t = ZV_NULL;
        }
    }
    if (numThreads <= 1)
    {
        return;
    }
    m_jobsLock = zvNewOrNull<zvCriticalSection>(0);
    m_newJobEvent = zvNewOrNull<zvSemaphore>(0, 1000);
    m_endJobEvent = zvNewOrNull<zvSemaphore>(0, 1000);
    m_endThreadEvent = zvNewOrNull<zvSemaphore>(0, 1000);
    if (!m_jobsLock || !m_newJobEvent || !m_endJobEvent || !m_endThreadEvent || m_threads.getSize() != numSlots)
    {
        // Workers need all of these: without them the queue runs each job inside the push, as a queue
        // of one thread does, which gives the same results.
        ZV_WARN(0x5A17E0C2, "Out of memory starting the job queue's workers: jobs run on the pushing thread.");
        releaseSync();
        return;
    }
    for (zvThread*& t : m_threads)
    {
        void* mem = zvMemoryAllocator::allocateClassObject(int(sizeof(zvThread)), int(sizeof(zvThread)), "zvThread");
        if (!mem)
        {
            continue;
        }
        zvThread* thread = ::new (mem) zvThread();
        if (thread->startThread(&zvgpJobQueue::threadMain, this, "", 0).isFailure())
        {
            // A thread that never ran sends no exit signal: it is neither counted nor joined.
            thread->~zvThread();
            zvMemoryAllocator::freeClassObject(mem, int(sizeof(zvThread)), int(sizeof(zvThread)));
            continue;
        }
        t = thread;
        m_numStartedThreads++;
    }
}

void zvgpJobQueue::releaseSync()
{
    delete m_newJobEvent;
    delete m_endJobEvent;
    delete m_endThreadEvent;
    delete m_jobsLock;
    m_newJobEvent = m_endJobEvent = m_endThreadEvent = ZV_NULL;
    m_jobsLock = ZV_NULL;
}

void zvgpJobQueue::deleteJob(IJob* job)
{
    delete job;
}

void zvgpJobQueue::pushJob(IJob* job)
{
    if (!job)
    {
        return;
    }
    if (job->m_multiplicity <= 0)
    {
        // Such a job would never leave the queue; it is dropped unrun in every mode.
        ZV_ERROR(0x999573C2, "Invalid multiplicity");
        deleteJob(job);
        return;
    }
    if (!isThreaded())
    {
        for (int i = 0; i < job->m_multiplicity; i++)
        {
            job->run();
        }
        deleteJob(job);
        return;
    }
    if (!reserveForPush(job))
    {
        // The queue has no room to track the job: it runs here once the queued work is done, so
        // every id it lists has finished and no later job waits for it.
        ZV_WARN(0x5A17E0C4, "Out of memory queueing a job: it runs on the pushing thread after the queued ones.");
        waitForJobs();
        for (int i = 0; i < job->m_multiplicity; i++)
        {
            job->run();
        }
        deleteJob(job);
        return;
    }
    zvCriticalSectionLock lock(m_jobsLock);
    int freed = 0;
    if (job->m_jobId != -1)
    {
        IdRecord& record = idRecord(job->m_jobId);
        if (record.m_numPending++ == 0)
        {
            countUnfinished(record, 1);
        }
    }
    job->m_pushOrder = s_pushOrder.fetch_add(1, std::memory_order_relaxed);
    job->m_numBlocking = 0;
    job->m_links.setSize(job->m_dependencies.getSize());
    for (int slot = 0; slot < job->m_dependencies.getSize(); slot++)
    {
        const zvInt32 dep = job->m_dependencies[slot];
        if (dep == -1)
        {
            job->m_links[slot].m_job = ZV_NULL;
            continue;
        }
        IdRecord& record = idRecord(dep);
        job->m_numBlocking += record.m_numPending > 0 ? 1 : 0;
        job->m_links[slot] = record.m_listeners;
        record.m_listeners.m_job = job;
        record.m_listeners.m_slot = slot;
    }
    if (job->m_numBlocking == 0)
    {
        heapInsert(job);
        freed = job->m_multiplicity;
    }
    else
    {
        m_numBlockedJobs++;
    }
    wakeWorkers(freed);
}

bool zvgpJobQueue::reserveForPush(IJob* job)
{
    zvCriticalSectionLock lock(m_jobsLock);
    const int numIds = job->m_dependencies.getSize() + 1;
    // Every job not yet deleted may end up in the deletion list before the next wait: its executions
    // queued, blocked or running bound their number.
    const int numUndeleted = m_jobsToDelete.getSize() + m_jobs.getSize() + m_numBlockedJobs + m_numRunningJobs + 1;
    // The map's reserve always rebuilds its table: ask it only when the ids could make it grow (it
    // grows once its slots are no longer more than twice its keys).
    const int idsAfter = m_idRecordIndex.getSize() + numIds;
    const bool indexHasRoom = zvInt64(m_idRecordIndex.getCapacity()) > 2 * zvInt64(idsAfter);
    return job->m_links.reserve(job->m_dependencies.getSize()).isSuccess() &&
           m_idRecords.reserve(m_idRecords.getSize() + numIds).isSuccess() &&
           (indexHasRoom || m_idRecordIndex.reserve(idsAfter).isSuccess()) &&
           m_jobs.reserve(m_jobs.getSize() + 1 + m_numBlockedJobs).isSuccess() &&
           m_jobsToDelete.reserve(numUndeleted).isSuccess();
}

zvgpJobQueue::IdRecord& zvgpJobQueue::idRecord(zvInt32 id)
{
    const zvPointerMap<zvInt32, zvInt32>::Iterator it = m_idRecordIndex.findOrInsertKey(id, m_idRecords.getSize());
    const int at = m_idRecordIndex.getValue(it);
    if (at == m_idRecords.getSize())
    {
        m_idRecords.pushBack(IdRecord{0, {ZV_NULL, 0}});
    }
    return m_idRecords[at];
}

void zvgpJobQueue::heapSiftUp(int at)
{
    IJob* job = m_jobs[at];
    while (at > 0)
    {
        const int parent = (at - 1) / 2;
        if (m_jobs[parent]->m_pushOrder > job->m_pushOrder)
        {
            break;
        }
        m_jobs[at] = m_jobs[parent];
        m_jobs[at]->m_heapIndex = at;
        at = parent;
    }
    m_jobs[at] = job;
    job->m_heapIndex = at;
}

void zvgpJobQueue::heapSiftDown(int at)
{
    IJob* job = m_jobs[at];
    const int n = m_jobs.getSize();
    for (;;)
    {
        int child = 2 * at + 1;
        if (child >= n)
        {
            break;
        }
        if (child + 1 < n && m_jobs[child + 1]->m_pushOrder > m_jobs[child]->m_pushOrder)
        {
            child++;
        }
        if (m_jobs[child]->m_pushOrder < job->m_pushOrder)
        {
            break;
        }
        m_jobs[at] = m_jobs[child];
        m_jobs[at]->m_heapIndex = at;
        at = child;
    }
    m_jobs[at] = job;
    job->m_heapIndex = at;
}

void zvgpJobQueue::heapInsert(IJob* job)
{
    m_jobs.pushBack(job);
    heapSiftUp(m_jobs.getSize() - 1);
}

void zvgpJobQueue::heapRemove(IJob* job)
{
    const int at = job->m_heapIndex;
    job->m_heapIndex = -1;
    IJob* last = m_jobs.back();
    m_jobs.popBack();
    if (last == job)
    {
        return;
    }
    m_jobs[at] = last;
    last->m_heapIndex = at;
    heapSiftUp(at);
    heapSiftDown(last->m_heapIndex);
}

int zvgpJobQueue::countUnfinished(IdRecord& record, int change)
{
    // A job pushed with an id that queued jobs list holds them back again, as it would
    // have had it been pushed before them. Links of jobs handed out in full are dropped on the way.
    int freed = 0;
    IJob::Link* prev = &record.m_listeners;
    while (IJob* job = prev->m_job)
    {
        IJob::Link* next = &job->m_links[prev->m_slot];
        if (isStale(job))
        {
            *prev = *next;
            continue;
        }
        const int before = job->m_numBlocking;
        job->m_numBlocking += change;
        if (before == 0)
        {
            heapRemove(job);
            m_numBlockedJobs++;
        }
        else if (job->m_numBlocking == 0)
        {
            heapInsert(job);
            m_numBlockedJobs--;
            freed += job->m_multiplicity;
        }
        prev = next;
    }
    return freed;
}

zvgpJobQueue::IJob* zvgpJobQueue::takeJob()
{
    if (m_jobs.isEmpty())
    {
        return ZV_NULL;
    }
    IJob* job = m_jobs[0];
    job->m_numRunning++;
    m_numRunningJobs++;
    if (--job->m_multiplicity == 0)
    {
        heapRemove(job);
    }
    return job;
}

int zvgpJobQueue::finishJob(IJob* job)
{
    m_numRunningJobs--;
    // The id stays pending until the last execution has finished, not merely been handed out.
    if (--job->m_numRunning != 0 || job->m_multiplicity != 0)
    {
        return 0;
    }
    m_jobsToDelete.pushBack(job);
    if (job->m_jobId == -1)
    {
        return 0;
    }
    IdRecord& record = idRecord(job->m_jobId);
    return --record.m_numPending == 0 ? countUnfinished(record, -1) : 0;
}

void zvgpJobQueue::wakeWorkers(int executions)
{
    // More wake-ups than workers only fill the semaphore.
    if (executions > 0)
    {
        m_newJobEvent->release(executions < m_numStartedThreads ? executions : m_numStartedThreads);
    }
}

void zvgpJobQueue::workerLoop()
{
    for (;;)
    {
        m_newJobEvent->acquire();
        IJob* job;
        {
            zvCriticalSectionLock lock(m_jobsLock);
            if (m_quitting)
            {
                break;
            }
            // A wake-up may find its job taken by a worker that went on from a finished one.
            job = takeJob();
        }
        while (job)
        {
            job->run();
            zvCriticalSectionLock lock(m_jobsLock);
            const int freed = finishJob(job);
            // This worker goes on with the next free job itself and wakes others for the rest.
            job = takeJob();
            wakeWorkers(job ? freed - 1 : freed);
            if (!job && isIdle())
            {
                m_endJobEvent->release(1);
            }
        }
    }
    m_endThreadEvent->release(1);
}

void zvgpJobQueue::waitForJobs()
{
    if (isThreaded())
    {
        for (;;)
        {
            {
                zvCriticalSectionLock lock(m_jobsLock);
                if (isIdle())
                {
                    // No job is queued, so no link into a job outlives this.
                    m_idRecords.clear();
                    m_idRecordIndex.clear();
                    break;
                }
            }
            // Released when the last running execution finds the queue idle; a token left
            // from an earlier idle moment only costs one more look.
            m_endJobEvent->acquire();
        }
    }
    for (int i = m_jobsToDelete.getSize() - 1; i >= 0; i--)
    {
        deleteJob(m_jobsToDelete[i]);
    }
    m_jobsToDelete.clear();
}

zvUint32 zvgpJobQueue::threadMain(void* arg)
{
    zvgpJobQueue* queue = static_cast<zvgpJobQueue*>(arg);
    _mm_setcsr(queue->m_workerCsr);
    zvMemoryRouter router;
    zvMemorySystem& memorySystem = zvMemorySystem::getInstance();
    memorySystem.initThreadRouter(router, "zvgpJobsQueue", 3);
    zvBaseSystem::initThread(&router);
    queue->workerLoop();
    zvBaseSystem::quitThread();
    memorySystem.quitThreadRouter(router, 3);
    return 0;
}

void zvgpJobQueue::destroy()
{
    if (m_destroyed)
    {
        return;
    }
    m_destroyed = true;
    if (isThreaded())
    {
        // Queued work is finished first; then each worker ends at its next wake-up.
        waitForJobs();
        {
            zvCriticalSectionLock lock(m_jobsLock);
            m_quitting = true;
        }
        m_newJobEvent->release(m_numStartedThreads);
        for (int i = 0; i < m_numStartedThreads; i++)
        {
            m_endThreadEvent->acquire();
        }
    }
    else
    {
        waitForJobs();
    }
    for (zvThread*& t : m_threads)
    {
        if (t)
        {
            t->joinThread();
            t->~zvThread();
            zvMemoryAllocator::freeClassObject(t, int(sizeof(zvThread)), int(sizeof(zvThread)));
            t = ZV_NULL;
        }
    }
    m_numStartedThreads = 0;
    releaseSync();
    m_idRecords.clearAndDeallocate();
    m_idRecordIndex.clearAndDeallocate();
    m_jobsToDelete.clearAndDeallocate();
    m_jobs.clearAndDeallocate();
    m_threads.clearAndDeallocate();
}
