#pragma once

// The geometry-processing work queue: polymorphic jobs run on worker threads
// of the queue's own, each job handed out as many times as its multiplicity,
// after every job whose id it lists has finished. A queue of one thread or
// fewer starts no thread and runs each job inside the push.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvThread;
class zvCriticalSection;
class zvSemaphore;

class zvgpJobQueue
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvgpJobQueue)

    /// A unit of work. The most derived class declares its own class allocator:
    /// the queue deletes the jobs it is given.
    class IJob
    {
    public:
        virtual ~IJob() = default;
        virtual void run() = 0;

        /// Registered as pending while the job is unfinished; -1 means none.
        zvInt32 m_jobId = -1;
        /// Executions still to hand out.
        zvInt32 m_multiplicity = 1;
        /// Ids that must all have finished before the job may start.
        zvInplaceArray<zvInt32, 8> m_dependencies;

    private:
        friend class zvgpJobQueue;
        /// Executions handed out and not yet finished.
        zvInt32 m_numRunning = 0;
    };

    /// A job over a copy of a value whose run() it calls.
    template <typename T> class Box : public IJob
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(Box)

        Box(const T& value, int multiplicity) : m_value(value) { m_multiplicity = multiplicity; }
        void run() override { m_value.run(); }

        T m_value;
    };

    /// A count of 0 or less takes the hardware thread count, at most 12.
    explicit zvgpJobQueue(int numThreads);
    ~zvgpJobQueue() { destroy(); }
    zvgpJobQueue(const zvgpJobQueue&) = delete;
    zvgpJobQueue& operator=(const zvgpJobQueue&) = delete;

    /// Takes ownership of the job (multiplicity already set).
    void pushJob(IJob* job);
    template <typename T> void pushValue(const T& value, int multiplicity) { pushJob(new Box<T>(value, multiplicity)); }
    /// Returns when nothing is queued or running, after deleting the finished jobs.
    void waitForJobs();

    ZV_FORCE_INLINE void appendJob(IJob* job) { pushJob(job); }
    ZV_FORCE_INLINE void waitForCompletion() { waitForJobs(); }

    /// The destructor body: finishes the queued work, ends and joins the workers, frees everything.
    void destroy();

    /// Entry of each worker thread.
    static zvUint32 threadMain(void* queue);
    void workerLoop();

    /// The number of workers actually running; 0 in the inline mode.
    ZV_FORCE_INLINE int getNumWorkers() const { return m_numStartedThreads; }

    zvInplaceArray<zvThread*, 8> m_threads;
    zvCriticalSection* m_jobsLock = ZV_NULL;
    zvSemaphore* m_newJobEvent = ZV_NULL;
    zvSemaphore* m_endJobEvent = ZV_NULL;
    zvSemaphore* m_endThreadEvent = ZV_NULL;
    zvArray<IJob*> m_jobs;
    zvArray<IJob*> m_jobsToDelete;
    zvArray<zvInt32> m_pendingJobIds;
    zvInt32 m_numRunningJobs = 0;

private:
    ZV_FORCE_INLINE bool isThreaded() const { return m_numStartedThreads > 0; }
    /// Under the lock: the eligible job nearest the end of m_jobs, or -1.
    int findEligibleJob() const;
    static void deleteJob(IJob* job);

    void addPendingId(zvInt32 id);
    void releasePendingId(zvInt32 id);

    /// m_pendingJobIds as id -> occurrences, so a dependency test is one lookup
    /// rather than a search of every pending id.
    zvPointerMap<zvInt32, zvInt32> m_pendingIdCounts;
    /// Threads that started and will take a quit token.
    int m_numStartedThreads = 0;
    /// The floating-point control word the workers run with.
    zvUint32 m_workerCsr = 0;
    bool m_destroyed = false;
};
