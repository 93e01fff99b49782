#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/Thread/Thread/zvThread.h>

#include <new>
#include <xmmintrin.h>

namespace
{
    /// Queued once per worker by the destructor; the worker taking it ends. Never run or deleted.
    class QuitToken : public zvgpJobQueue::IJob
    {
    public:
        void run() override {}
    };

    zvgpJobQueue::IJob* quitToken()
    {
        static QuitToken s_token;
        return &s_token;
    }

    /// Flush-to-zero and denormals-are-zero: the kit's arithmetic expects both.
    constexpr zvUint32 FLUSH_DENORMALS_BITS = 0x8040;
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
    m_jobsLock = new zvCriticalSection(0);
    m_newJobEvent = new zvSemaphore(0, 1000);
    m_endJobEvent = new zvSemaphore(0, 1000);
    m_endThreadEvent = new zvSemaphore(0, 1000);
    // Workers compute with the creating thread's rounding, denormals flushed, so that
    // results do not depend on which thread ran a job.
    m_workerCsr = _mm_getcsr() | FLUSH_DENORMALS_BITS;

    m_threads.setSize(numThreads > 0 ? numThreads : 0);
    for (zvThread*& t : m_threads)
    {
        t = ZV_NULL;
    }
    if (numThreads <= 1)
    {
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

void zvgpJobQueue::deleteJob(IJob* job)
{
    if (job && job != quitToken())
    {
        delete job;
    }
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
    zvCriticalSectionLock lock(m_jobsLock);
    m_jobs.pushBack(job);
    if (job->m_jobId != -1)
    {
        addPendingId(job->m_jobId);
    }
    // More wake-ups than workers only fill the semaphore; each take passes the signal on.
    m_newJobEvent->release(job->m_multiplicity < m_numStartedThreads ? job->m_multiplicity : m_numStartedThreads);
}

void zvgpJobQueue::addPendingId(zvInt32 id)
{
    m_pendingJobIds.pushBack(id);
    const zvPointerMap<zvInt32, zvInt32>::Iterator it = m_pendingIdCounts.findOrInsertKey(id, 0);
    if (m_pendingIdCounts.isValid(it))
    {
        m_pendingIdCounts.setValue(it, m_pendingIdCounts.getValue(it) + 1);
    }
}

void zvgpJobQueue::releasePendingId(zvInt32 id)
{
    const int at = m_pendingJobIds.indexOf(id);
    if (at >= 0)
    {
        m_pendingJobIds.removeAt(at);
    }
    const zvPointerMap<zvInt32, zvInt32>::Iterator it = m_pendingIdCounts.findKey(id);
    if (m_pendingIdCounts.isValid(it))
    {
        const zvInt32 n = m_pendingIdCounts.getValue(it) - 1;
        if (n > 0)
        {
            m_pendingIdCounts.setValue(it, n);
        }
        else
        {
            m_pendingIdCounts.remove(it);
        }
    }
}

int zvgpJobQueue::findEligibleJob() const
{
    for (int i = m_jobs.getSize() - 1; i >= 0; i--)
    {
        const IJob* job = m_jobs[i];
        bool blocked = false;
        for (const zvInt32 dep : job->m_dependencies)
        {
            if (dep != -1 && m_pendingIdCounts.getWithDefault(dep, 0) > 0)
            {
                blocked = true;
                break;
            }
        }
        if (!blocked)
        {
            return i;
        }
    }
    return -1;
}

void zvgpJobQueue::workerLoop()
{
    for (;;)
    {
        m_newJobEvent->acquire();
        IJob* job = ZV_NULL;
        {
            zvCriticalSectionLock lock(m_jobsLock);
            const int i = findEligibleJob();
            if (i < 0)
            {
                // Only blocked jobs (or none): sleep until a job ends or another is pushed,
                // both of which signal again.
                continue;
            }
            job = m_jobs[i];
            if (job == quitToken())
            {
                m_jobs.removeAt(i);
            }
            else
            {
                job->m_numRunning++;
                if (--job->m_multiplicity == 0)
                {
                    m_jobs.removeAt(i);
                }
            }
            m_numRunningJobs++;
            if (!m_jobs.isEmpty())
            {
                m_newJobEvent->release(1);
            }
        }

        const bool quit = job == quitToken();
        if (!quit)
        {
            job->run();
        }

        {
            zvCriticalSectionLock lock(m_jobsLock);
            m_numRunningJobs--;
            // The id stays pending until the last execution has finished, not merely been handed out.
            if (!quit && --job->m_numRunning == 0 && job->m_multiplicity == 0)
            {
                m_jobsToDelete.pushBack(job);
                if (job->m_jobId != -1)
                {
                    releasePendingId(job->m_jobId);
                }
            }
            if (!m_jobs.isEmpty())
            {
                m_newJobEvent->release(1);
            }
        }
        m_endJobEvent->release(1);
        if (quit)
        {
            m_endJobEvent->release(1);
            m_endThreadEvent->release(1);
            return;
        }
    }
}

void zvgpJobQueue::waitForJobs()
{
    if (isThreaded())
    {
        for (;;)
        {
            bool busy;
            {
                zvCriticalSectionLock lock(m_jobsLock);
                busy = m_numRunningJobs != 0 || !m_jobs.isEmpty();
            }
            if (!busy)
            {
                break;
            }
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
        // Queued work is finished first: the workers scan from the back and would
        // otherwise take the quit tokens before it.
        waitForJobs();
        {
            zvCriticalSectionLock lock(m_jobsLock);
            for (int i = 0; i < m_numStartedThreads; i++)
            {
                m_jobs.pushBack(quitToken());
            }
        }
        m_newJobEvent->release(m_numStartedThreads);
        waitForJobs();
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
    delete m_newJobEvent;
    delete m_endJobEvent;
    delete m_endThreadEvent;
    delete m_jobsLock;
    m_newJobEvent = m_endJobEvent = m_endThreadEvent = ZV_NULL;
    m_jobsLock = ZV_NULL;
    m_pendingJobIds.clearAndDeallocate();
    m_pendingIdCounts.clearAndDeallocate();
    m_jobsToDelete.clearAndDeallocate();
    m_jobs.clearAndDeallocate();
    m_threads.clearAndDeallocate();
}
