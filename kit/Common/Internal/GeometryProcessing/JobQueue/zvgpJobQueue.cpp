#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>
#include <Common/Base/Thread/Thread/zvThread.h>

#include <atomic>
#include <new>
#include <xmmintrin.h>

namespace
{
    /// Flush-to-zero and denormals-are-zero: the kit's arithmetic expects both.
    constexpr zvUint32 FLUSH_DENORMALS_BITS = 0x8040;

    ZV_FORCE_INLINE bool isStale(const zvgpJobQueue::IJob* job)
    {
        // Every execution handed out: the job no longer waits for anything.
        return job->m_multiplicity == 0;
    }

    /// Jobs granted room at least in one batch: a push asks the lock once per batch.
    constexpr int MIN_GRANTED_JOBS = 64;

    /// How long the one looking worker waits for a push off the lock before it sleeps.
    constexpr zvUint64 LOOKING_NANOSECONDS = 20000;

    /// Takes count from the counter when it holds that much.
    bool takeCount(std::atomic<zvInt32>& counter, zvInt32 count)
    {
        zvInt32 n = counter.load(std::memory_order_relaxed);
        while (n >= count)
        {
            if (counter.compare_exchange_weak(n, n - count, std::memory_order_seq_cst, std::memory_order_relaxed))
            {
                return true;
            }
        }
        return false;
    }
} // namespace

struct zvgpJobQueue::Shared
{
    ZV_DECLARE_CLASS_ALLOCATOR(Shared)

    // The pads keep the lines the pushes and the idle workers bounce apart from each other and from
    // the queue's own members, which the lock's holders write.
    char m_pad0[64];
    /// Pushed jobs not yet queued, the last pushed first.
    std::atomic<IJob*> m_inbox{ZV_NULL};
    // The workers count themselves in and out of looking twice a job: on the inbox's line, each
    // count took the line from the pushing thread's next link.
    char m_padInbox[64];
    /// Workers waiting for a wake and not yet sent one.
    std::atomic<zvInt32> m_numSleeping{0};
    /// Workers awake and not running a job: each drains the inbox before it sleeps.
    std::atomic<zvInt32> m_numLooking{0};
    char m_pad1[64];
    /// Granted room the pushes have not taken yet: jobs, and ids they list.
    std::atomic<zvInt32> m_roomJobs{0};
    std::atomic<zvInt32> m_roomIds{0};
    char m_pad2[64];
    // Under the lock. A chain's job lists the id of the job queued before it, a fan-out's the id the
    // job before listed: the records of those two ids answer most lookups without the index.
    /// The id of the last queued job and the first id it listed, -1 for none, and their records.
    zvInt32 m_recentIds[2] = {-1, -1};
    zvInt32 m_recentRecords[2] = {0, 0};
    /// The push order of the next queued job. Kept here, under the lock, where a counter shared by
    /// every queue took a locked step a job on a line the pushing thread's allocations read.
    zvUint64 m_nextPushOrder = 0;
    char m_pad3[64];
    /// While the queue is made: the next thread slot to start, and the slots whose start is over.
    std::atomic<zvInt32> m_nextStart{0};
    std::atomic<zvInt32> m_startsDone{0};
};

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
    m_shared = zvNewOrNull<Shared>();
    if (!m_jobsLock || !m_newJobEvent || !m_endJobEvent || !m_endThreadEvent || !m_shared ||
        m_threads.getSize() != numSlots)
    {
        // Workers need all of these: without them the queue runs each job inside the push, as a queue
        // of one thread does, which gives the same results.
        ZV_WARN(0x5A17E0C2, "Out of memory starting the job queue's workers: jobs run on the pushing thread.");
        releaseSync();
        return;
    }
    // The thread records come from this thread's heap; a slot refused its record stays empty.
    for (zvThread*& t : m_threads)
    {
        void* mem = zvMemoryAllocator::allocateClassObject(int(sizeof(zvThread)), int(sizeof(zvThread)), "zvThread");
        t = mem ? ::new (mem) zvThread() : ZV_NULL;
    }
    // A start returns once its thread runs. The workers started so far start the others beside this
    // thread, so the waits overlap: about log2 of them in a row rather than one a worker.
    startPendingThreads();
    const zvInt32 numToStart = zvInt32(numSlots);
    for (zvInt32 done = m_shared->m_startsDone.load(std::memory_order_acquire); done < numToStart;
         done = m_shared->m_startsDone.load(std::memory_order_acquire))
    {
        m_shared->m_startsDone.wait(done, std::memory_order_acquire);
    }
    for (zvThread*& t : m_threads)
    {
        if (!t)
        {
            continue;
        }
        if (t->getStatus() == zvThread::THREAD_NOT_STARTED)
        {
            // A thread that never ran sends no exit signal: it is neither counted nor joined.
            t->~zvThread();
            zvMemoryAllocator::freeClassObject(t, int(sizeof(zvThread)), int(sizeof(zvThread)));
            t = ZV_NULL;
            continue;
        }
        m_numStartedThreads++;
    }
    // Each worker starts in its wait for a wake.
    m_shared->m_numSleeping.store(m_numStartedThreads, std::memory_order_seq_cst);
}

void zvgpJobQueue::releaseSync()
{
    delete m_newJobEvent;
    delete m_endJobEvent;
    delete m_endThreadEvent;
    delete m_jobsLock;
    delete m_shared;
    m_newJobEvent = m_endJobEvent = m_endThreadEvent = ZV_NULL;
    m_jobsLock = ZV_NULL;
    m_shared = ZV_NULL;
}

void zvgpJobQueue::deleteJob(IJob* job)
{
    delete job;
}

bool zvgpJobQueue::listsOwnId(const IJob& job)
{
    if (job.m_jobId == -1)
    {
        return false;
    }
    for (const zvInt32 dep : job.m_dependencies)
    {
        if (dep == job.m_jobId)
        {
            return true;
        }
    }
    return false;
}

void zvgpJobQueue::warnOwnIdListing(const IJob& job)
{
    // Its own execution keeps its id unfinished: queued, it would wait for itself. Dropped in every mode,
    // so that one thread does not run what several would not.
    ZV_WARN(0x5A17E0C5, "A job lists its own id " << job.m_jobId << ": it would wait for itself and is dropped unrun.");
}

zvResult zvgpJobQueue::refuseOwnIdListing(IJob* job)
{
    warnOwnIdListing(*job);
    deleteJob(job);
    return ZV_FAILURE;
}

zvResult zvgpJobQueue::pushJob(IJob* job)
{
    if (!job)
    {
        return ZV_FAILURE;
    }
    if (job->m_multiplicity <= 0)
    {
        // Such a job would never leave the queue; it is dropped unrun in every mode.
        ZV_ERROR(0x999573C2, "Invalid multiplicity");
        deleteJob(job);
        return ZV_FAILURE;
    }
    if (!isThreaded())
    {
        if (listsOwnId(*job))
        {
            return refuseOwnIdListing(job);
        }
        for (int i = 0; i < job->m_multiplicity; i++)
        {
            job->run();
        }
        deleteJob(job);
        return ZV_SUCCESS;
    }
    if (!job->m_links.reserve(job->m_dependencies.getSize()).isSuccess() ||
        !takeRoom(job->m_dependencies.getSize() + 1))
    {
        if (listsOwnId(*job))
        {
            return refuseOwnIdListing(job);
        }
        // The queue has no room to track the job: it runs here once the queued work is done, so
        // every id it lists has finished and no later job waits for it.
        ZV_WARN(0x5A17E0C4, "Out of memory queueing a job: it runs on the pushing thread after the queued ones.");
        waitForJobs();
        for (int i = 0; i < job->m_multiplicity; i++)
        {
            job->run();
        }
        deleteJob(job);
        return ZV_SUCCESS;
    }
    // A job listing its own id is refused where it is queued, under the lock: the push stays a link.
    Shared& shared = *m_shared;
    IJob* head = shared.m_inbox.load(std::memory_order_relaxed);
    do
    {
        job->m_nextPushed = head;
    } while (!shared.m_inbox.compare_exchange_weak(head, job, std::memory_order_seq_cst, std::memory_order_relaxed));
    // The push that found the inbox empty saw to it that someone drains it: a looking worker
    // rereads the inbox after it stops looking (against this read after the link), so only without
    // one is a sleeper woken; later pushes join the same drain.
    if (head == ZV_NULL && shared.m_numLooking.load(std::memory_order_seq_cst) == 0)
    {
        wakeSleepers(1);
    }
    return ZV_SUCCESS;
}

bool zvgpJobQueue::takeRoom(int numIds)
{
    Shared& shared = *m_shared;
    if (takeCount(shared.m_roomJobs, 1))
    {
        if (takeCount(shared.m_roomIds, numIds))
        {
            return true;
        }
        shared.m_roomJobs.fetch_add(1, std::memory_order_seq_cst);
    }
    zvCriticalSectionLock lock(m_jobsLock);
    return grantRoom(numIds);
}

bool zvgpJobQueue::grantRoom(int numIds)
{
    // A batch as large as the jobs pushed since the last wait (queued or awaiting deletion) keeps the
    // grants, and the lists' growth, geometric: a push seldom waits for the lock the workers hold.
    const int queued = m_jobs.getSize() + m_numBlockedJobs;
    // Every job not yet deleted may end up in the deletion list before the next wait: its executions
    // queued, blocked or running, and the granted jobs, bound their number.
    const int undeleted = m_jobsToDelete.getSize() + queued + m_numRunningJobs + m_grantedJobs;
    // Room the lists kept from before the last wait costs no request: granted at once, a queue filled
    // again as before goes to the lock once, not once for each doubling behind the workers' holds.
    const int spareJobs =
        zvMin2(m_jobs.getCapacity() - queued - m_grantedJobs, m_jobsToDelete.getCapacity() - undeleted);
    const int spareIds = zvMin2(m_idRecords.getCapacity() - m_idRecords.getSize(),
                                (m_idRecordIndex.getCapacity() - 1) / 2 - m_idRecordIndex.getSize()) -
                         m_grantedIds - numIds;
    const int jobs =
        zvMax2(zvMax2(MIN_GRANTED_JOBS, queued + m_jobsToDelete.getSize()), zvMin2(spareJobs, spareIds / 2));
    const int ids = 2 * jobs + numIds;
    const int numUndeleted = undeleted + jobs;
    const int idsAfter = m_idRecordIndex.getSize() + m_grantedIds + ids;
    // The map's reserve always rebuilds its table: ask it only when the ids could make it grow (it
    // grows once its slots are no longer more than twice its keys).
    const bool indexHasRoom = zvInt64(m_idRecordIndex.getCapacity()) > 2 * zvInt64(idsAfter);
    if (!(m_idRecords.reserve(m_idRecords.getSize() + m_grantedIds + ids).isSuccess() &&
          (indexHasRoom || m_idRecordIndex.reserve(idsAfter).isSuccess()) &&
          m_jobs.reserve(queued + m_grantedJobs + jobs).isSuccess() &&
          m_jobsToDelete.reserve(numUndeleted).isSuccess()))
    {
        return false;
    }
    // This push takes its share at once.
    m_grantedJobs += jobs;
    m_grantedIds += ids;
    m_shared->m_roomJobs.fetch_add(jobs - 1, std::memory_order_seq_cst);
    m_shared->m_roomIds.fetch_add(ids - numIds, std::memory_order_seq_cst);
    return true;
}

int zvgpJobQueue::drainInbox()
{
    // Read first: an exchange on an empty inbox would take its line from the pushing thread for nothing.
    if (m_shared->m_inbox.load(std::memory_order_relaxed) == ZV_NULL)
    {
        return 0;
    }
    IJob* pushed = m_shared->m_inbox.exchange(ZV_NULL, std::memory_order_seq_cst);
    // The inbox lists the last pushed first.
    IJob* inOrder = ZV_NULL;
    while (pushed)
    {
        IJob* next = pushed->m_nextPushed;
        pushed->m_nextPushed = inOrder;
        inOrder = pushed;
        pushed = next;
    }
    int freed = 0;
    while (inOrder)
    {
        IJob* next = inOrder->m_nextPushed;
        inOrder->m_nextPushed = ZV_NULL;
        freed += queueJob(inOrder);
        inOrder = next;
    }
    return freed;
}

int zvgpJobQueue::queueJob(IJob* job)
{
    m_grantedJobs--;
    m_grantedIds -= job->m_dependencies.getSize() + 1;
    job->m_idRecord = -1;
    if (listsOwnId(*job))
    {
        // Refused before its id is counted, so it holds nothing back; deleted by the wait, on the
        // thread that pushed it, in the room its grant kept in the deletion list.
        warnOwnIdListing(*job);
        m_jobsToDelete.pushBack(job);
        return 0;
    }
    Shared& shared = *m_shared;
    const zvInt32 lastId = shared.m_recentIds[0];
    const zvInt32 lastRecord = shared.m_recentRecords[0];
    if (job->m_jobId != -1)
    {
        job->m_idRecord = idRecord(job->m_jobId);
        IdRecord& record = m_idRecords[job->m_idRecord];
        if (record.m_numPending++ == 0)
        {
            countUnfinished(record, 1);
        }
    }
    job->m_pushOrder = shared.m_nextPushOrder++;
    job->m_numBlocking = 0;
    job->m_inHeap = 0;
    job->m_links.setSize(job->m_dependencies.getSize());
    for (int slot = 0; slot < job->m_dependencies.getSize(); slot++)
    {
        const zvInt32 dep = job->m_dependencies[slot];
        if (dep == -1)
        {
            job->m_links[slot].m_job = ZV_NULL;
            continue;
        }
        int at;
        if (dep == lastId)
        {
            at = lastRecord;
        }
        else if (dep == shared.m_recentIds[1])
        {
            at = shared.m_recentRecords[1];
        }
        else
        {
            at = idRecord(dep);
        }
        if (slot == 0)
        {
            shared.m_recentIds[1] = dep;
            shared.m_recentRecords[1] = at;
        }
        IdRecord& record = m_idRecords[at];
        job->m_numBlocking += record.m_numPending > 0 ? 1 : 0;
        job->m_links[slot] = record.m_listeners;
        record.m_listeners.m_job = job;
        record.m_listeners.m_slot = slot;
    }
    if (job->m_jobId != -1)
    {
        shared.m_recentIds[0] = job->m_jobId;
        shared.m_recentRecords[0] = job->m_idRecord;
    }
    if (job->m_numBlocking != 0)
    {
        m_numBlockedJobs++;
        return 0;
    }
    heapInsert(job);
    return job->m_multiplicity;
}

int zvgpJobQueue::idRecord(zvInt32 id)
{
    const zvPointerMap<zvInt32, zvInt32>::Iterator it = m_idRecordIndex.findOrInsertKey(id, m_idRecords.getSize());
    const int at = m_idRecordIndex.getValue(it);
    if (at == m_idRecords.getSize())
    {
        m_idRecords.pushBack(IdRecord{0, {ZV_NULL, 0}});
    }
    return at;
}

void zvgpJobQueue::heapSiftUp(int at)
{
    const HeapEntry entry = m_jobs[at];
    while (at > 0)
    {
        const int parent = (at - 1) / 2;
        if (m_jobs[parent].m_pushOrder > entry.m_pushOrder)
        {
            break;
        }
        m_jobs[at] = m_jobs[parent];
        at = parent;
    }
    m_jobs[at] = entry;
}

void zvgpJobQueue::heapSiftDown(int at)
{
    const HeapEntry entry = m_jobs[at];
    const int n = m_jobs.getSize();
    for (;;)
    {
        int child = 2 * at + 1;
        if (child >= n)
        {
            break;
        }
        if (child + 1 < n && m_jobs[child + 1].m_pushOrder > m_jobs[child].m_pushOrder)
        {
            child++;
        }
        if (m_jobs[child].m_pushOrder < entry.m_pushOrder)
        {
            break;
        }
        m_jobs[at] = m_jobs[child];
        at = child;
    }
    m_jobs[at] = entry;
}

void zvgpJobQueue::heapInsert(IJob* job)
{
    // A job held back again while in the heap is still there, in its place.
    if (job->m_inHeap)
    {
        return;
    }
    job->m_inHeap = 1;
    m_jobs.pushBack(HeapEntry{job->m_pushOrder, job});
    heapSiftUp(m_jobs.getSize() - 1);
}

void zvgpJobQueue::heapPop()
{
    m_jobs[0].m_job->m_inHeap = 0;
    const HeapEntry last = m_jobs.back();
    m_jobs.popBack();
    if (!m_jobs.isEmpty())
    {
        m_jobs[0] = last;
        heapSiftDown(0);
    }
}

bool zvgpJobQueue::hasFreeJob()
{
    while (!m_jobs.isEmpty())
    {
        if (m_jobs[0].m_job->m_numBlocking == 0)
        {
            return true;
        }
        heapPop();
    }
    return false;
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
            // Its heap entry stays until it comes to the top or the job is free again.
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
    if (!hasFreeJob())
    {
        return ZV_NULL;
    }
    IJob* job = m_jobs[0].m_job;
    job->m_numRunning++;
    m_numRunningJobs++;
    if (--job->m_multiplicity == 0)
    {
        heapPop();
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
    // The record's place was kept at the queueing: records only move at a wait that finds the queue idle.
    IdRecord& record = m_idRecords[job->m_idRecord];
    return --record.m_numPending == 0 ? countUnfinished(record, -1) : 0;
}

bool zvgpJobQueue::isIdle()
{
    return isSettled() && m_numBlockedJobs == 0;
}

bool zvgpJobQueue::isSettled()
{
    return m_numRunningJobs == 0 && !hasFreeJob() && m_shared->m_inbox.load(std::memory_order_seq_cst) == ZV_NULL;
}

int zvgpJobQueue::freeFirstBlockedJob()
{
    // Every queued job is held back by an unfinished one, itself queued and held back: their ids list
    // each other, and no finish will free any of them. The first pushed is held back only by jobs pushed
    // after it, so it runs as if they had not been pushed yet. Only a wait gets here: the walks cost
    // nothing to the queue's runs.
    IJob* first = ZV_NULL;
    for (const IdRecord& record : m_idRecords)
    {
        for (IJob::Link link = record.m_listeners; link.m_job; link = link.m_job->m_links[link.m_slot])
        {
            IJob* job = link.m_job;
            if (!isStale(job) && job->m_numBlocking > 0 && (!first || job->m_pushOrder < first->m_pushOrder))
            {
                first = job;
            }
        }
    }
    if (!first)
    {
        return 0;
    }
    // Out of every list it is in, so that no finish or later push counts it held back again.
    for (IdRecord& record : m_idRecords)
    {
        IJob::Link* prev = &record.m_listeners;
        while (IJob* job = prev->m_job)
        {
            IJob::Link* next = &job->m_links[prev->m_slot];
            if (job == first)
            {
                *prev = *next;
                continue;
            }
            prev = next;
        }
    }
    first->m_numBlocking = 0;
    m_numBlockedJobs--;
    heapInsert(first);
    return first->m_multiplicity;
}

void zvgpJobQueue::wakeSleepers(int count)
{
    Shared& shared = *m_shared;
    int woken = 0;
    while (woken < count && takeCount(shared.m_numSleeping, 1))
    {
        woken++;
    }
    if (woken > 0)
    {
        // Looking from the wake on, so that pushes meanwhile wake no one else.
        shared.m_numLooking.fetch_add(woken, std::memory_order_seq_cst);
        m_newJobEvent->release(woken);
    }
}

void zvgpJobQueue::workerLoop()
{
    Shared& shared = *m_shared;
    for (;;)
    {
        // The waker counted this worker as looking.
        m_newJobEvent->acquire();
        zvCriticalSectionLock lock(m_jobsLock);
        if (m_quitting)
        {
            break;
        }
        for (;;)
        {
            drainInbox();
            IJob* job = takeJob();
            while (job)
            {
                // The executions left of a job run side by side: their sleepers are woken together.
                // Otherwise the last looking worker that leaves work behind wakes one sleeper, which
                // does the same in turn: workers join one at a time while the work outlasts them, and
                // jobs handed over faster than a wake stay with the workers awake. A push that saw
                // this worker looking and woke nobody is seen by the look at the inbox after it stops.
                const bool wasLastLooking = shared.m_numLooking.fetch_sub(1, std::memory_order_seq_cst) == 1;
                int wake = job->m_multiplicity;
                if (wake == 0 && wasLastLooking &&
                    (hasFreeJob() || shared.m_inbox.load(std::memory_order_seq_cst) != ZV_NULL))
                {
                    wake = 1;
                }
                wakeSleepers(wake);
                m_jobsLock->leave();
                job->run();
                m_jobsLock->enter();
                shared.m_numLooking.fetch_add(1, std::memory_order_seq_cst);
                finishJob(job);
                drainInbox();
                job = takeJob();
            }
            // Settled with jobs held back, they wait for each other: the wait frees one.
            if (m_numIdleWaiters > 0 && isSettled())
            {
                m_endJobEvent->release(m_numIdleWaiters);
                m_numIdleWaiters = 0;
            }
            // Nothing to take. The only looking worker looks a while longer off the lock: pushes meanwhile
            // wake nobody, and the next one is drained by this worker without a wake on either side.
            if (shared.m_numLooking.load(std::memory_order_relaxed) == 1)
            {
                m_jobsLock->leave();
                const bool pushed = zvSpinWait::spinUntil(
                    [&shared] { return shared.m_inbox.load(std::memory_order_relaxed) != ZV_NULL; },
                    LOOKING_NANOSECONDS);
                m_jobsLock->enter();
                // A wait may have queued the inbox's jobs meanwhile.
                if (pushed || hasFreeJob())
                {
                    continue;
                }
            }
            // Nothing to take. A sleeper first, then no longer looking, then a last look at the
            // inbox: a push linked before that look is seen here, one linked after it sees no
            // looking worker and wakes a sleeper.
            shared.m_numSleeping.fetch_add(1, std::memory_order_seq_cst);
            shared.m_numLooking.fetch_sub(1, std::memory_order_seq_cst);
            if (shared.m_inbox.load(std::memory_order_seq_cst) == ZV_NULL || !takeCount(shared.m_numSleeping, 1))
            {
                // Asleep, or a pusher took this worker's place among the sleepers and its wake is on
                // the way.
                break;
            }
            shared.m_numLooking.fetch_add(1, std::memory_order_seq_cst);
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
            bool freedBlocked = false;
            {
                zvCriticalSectionLock lock(m_jobsLock);
                // Jobs still in the inbox are queued here, so that a wait needs no looking worker; the
                // worker woken for free ones wakes others as they are needed.
                wakeSleepers(drainInbox() > 0 ? 1 : 0);
                if (isIdle())
                {
                    // No job is queued, so no link into a job outlives this.
                    m_idRecords.clear();
                    m_idRecordIndex.clear();
                    m_shared->m_recentIds[0] = m_shared->m_recentIds[1] = -1;
                    break;
                }
                if (isSettled())
                {
                    wakeSleepers(freeFirstBlockedJob() > 0 ? 1 : 0);
                    freedBlocked = true;
                }
                else
                {
                    // Counted in the hold that found work left: the worker that finds the queue settled
                    // afterwards signals, and idle moments nobody waits for signal nothing.
                    m_numIdleWaiters++;
                }
            }
            if (freedBlocked)
            {
                ZV_WARN(0x5A17E0C6, "Queued jobs list each other's ids and would wait for each other: the first "
                                    "pushed of them runs first.");
                continue;
            }
            m_endJobEvent->acquire();
        }
    }
    // The jobs were last written by the workers: their lines are asked for a few deletions ahead,
    // where each deletion waited for its own.
    constexpr int DELETE_AHEAD = 8;
    for (int i = m_jobsToDelete.getSize() - 1; i >= 0; i--)
    {
        if (i >= DELETE_AHEAD)
        {
            IJob* ahead = m_jobsToDelete[i - DELETE_AHEAD];
            zvPrefetchForWrite(ahead);
            zvPrefetchForWrite(&ahead->m_links);
        }
        deleteJob(m_jobsToDelete[i]);
    }
    m_jobsToDelete.clear();
}

void zvgpJobQueue::startPendingThreads()
{
    // Only the pthread start runs here, on whichever thread takes the slot: the records were made and
    // the slots listed before the first start, and the constructor reads the outcomes once every
    // start is over.
    Shared& shared = *m_shared;
    const zvInt32 numSlots = zvInt32(m_threads.getSize());
    for (zvInt32 slot = shared.m_nextStart.fetch_add(1, std::memory_order_relaxed); slot < numSlots;
         slot = shared.m_nextStart.fetch_add(1, std::memory_order_relaxed))
    {
        if (zvThread* t = m_threads[int(slot)])
        {
            // A failure leaves the record unstarted, which the constructor sees.
            (void)t->startThread(&zvgpJobQueue::threadMain, this, "", 0);
        }
        if (shared.m_startsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == numSlots)
        {
            shared.m_startsDone.notify_all();
        }
    }
}

zvUint32 zvgpJobQueue::threadMain(void* arg)
{
    zvgpJobQueue* queue = static_cast<zvgpJobQueue*>(arg);
    queue->startPendingThreads();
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
