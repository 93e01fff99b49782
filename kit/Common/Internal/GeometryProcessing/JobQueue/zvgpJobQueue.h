#pragma once

// The geometry-processing work queue: polymorphic jobs run on worker threads
// of the queue's own, each job handed out as many times as its multiplicity,
// after every job whose id it lists has finished. A queue of one thread or
// fewer starts no thread and runs each job inside the push.
//
// A push takes no lock: it links the job into an inbox that the next worker to
// look, or the wait, queues under the lock in push order, and it wakes a
// sleeping worker only when none is looking. The room a push needs is granted
// ahead in batches, so most pushes ask neither the lock nor the heap.
//
// A job waits until none of the ids it lists belongs to an unfinished job;
// among the jobs free to start, a worker takes the most recently pushed. The
// free jobs are kept in a heap on push order and each id knows the queued jobs
// that list it, so a take and a finish cost a few heap steps, never a scan.
//
// A job listing its own id would wait for itself: it is refused. Jobs that
// list each other's ids would each wait for the other: once nothing else runs
// or can start, a wait frees the first pushed of them (said), which is the
// order one thread gives them.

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
        /// Where the list of an id's listeners goes on from one of this job's dependencies.
        struct Link
        {
            IJob* m_job;
            zvInt32 m_slot;
        };
        /// Executions handed out and not yet finished.
        zvInt32 m_numRunning = 0;
        /// Entries of m_dependencies whose id belongs to an unfinished job.
        zvInt32 m_numBlocking = 0;
        /// 1 while the queue's heap of free jobs holds an entry of the job (left there when the job is
        /// held back again, until it comes to the top), else 0.
        zvInt32 m_inHeap = 0;
        /// Index into the queue's id records of m_jobId's record while the job is queued; -1 without an id.
        zvInt32 m_idRecord = -1;
        /// Push order: the free job pushed last is handed out first.
        zvUint64 m_pushOrder = 0;
        /// The job pushed before this one, while both wait in the inbox.
        IJob* m_nextPushed = ZV_NULL;
        /// One link per entry of m_dependencies.
        zvInplaceArray<Link, 8> m_links;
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

    /// A count of 0 or less takes the hardware thread count, at most 12. Refused the room of its
    /// workers' lock, signals, shared counters or list (reported), or of every worker, the queue
    /// runs each job inside the push, as with one thread.
    explicit zvgpJobQueue(int numThreads);
    ~zvgpJobQueue() { destroy(); }
    zvgpJobQueue(const zvgpJobQueue&) = delete;
    zvgpJobQueue& operator=(const zvgpJobQueue&) = delete;

    /// Takes ownership of the job (multiplicity already set). Refused the room to track it (reported),
    /// the queue waits for its queued work and runs the job on the pushing thread. ZV_FAILURE, the job
    /// deleted unrun and the reason reported, for a multiplicity below one, or for a job listing its own
    /// id where the push would run it (one thread, or no room); a null job is no push either. Queued on
    /// workers, a job listing its own id is dropped unrun and reported when it is queued, so that the
    /// push stays one link.
    zvResult pushJob(IJob* job);
    template <typename T> zvResult pushValue(const T& value, int multiplicity)
    {
        return pushJob(new Box<T>(value, multiplicity));
    }
    /// Returns when nothing is queued or running, after deleting the finished jobs.
    void waitForJobs();

    ZV_FORCE_INLINE zvResult appendJob(IJob* job) { return pushJob(job); }
    ZV_FORCE_INLINE void waitForCompletion() { waitForJobs(); }

    /// The destructor body: finishes the queued work, ends and joins the workers, frees everything.
    void destroy();

    /// Entry of each worker thread.
    static zvUint32 threadMain(void* queue);
    /// Starts thread slots not yet taken until none is left; run by the constructor and by each
    /// worker before it takes jobs.
    void startPendingThreads();
    void workerLoop();

    /// The number of workers actually running; 0 in the inline mode.
    ZV_FORCE_INLINE int getNumWorkers() const { return m_numStartedThreads; }

    zvInplaceArray<zvThread*, 8> m_threads;
    zvCriticalSection* m_jobsLock = ZV_NULL;
    zvSemaphore* m_newJobEvent = ZV_NULL;
    zvSemaphore* m_endJobEvent = ZV_NULL;
    zvSemaphore* m_endThreadEvent = ZV_NULL;
    /// A queued job in the heap, with its push order: a sift compares entries, not the jobs.
    struct HeapEntry
    {
        zvUint64 m_pushOrder;
        IJob* m_job;
    };
    /// The queued jobs free to start, a max-heap on push order; a job held back again while in it is
    /// dropped when it reaches the top.
    zvArray<HeapEntry> m_jobs;
    zvArray<IJob*> m_jobsToDelete;

    /// What the queue knows of one id since the last wait.
    struct IdRecord
    {
        /// Pushed jobs with this id that have not finished.
        zvInt32 m_numPending;
        /// Head of the list of queued jobs listing the id (threaded through their links).
        IJob::Link m_listeners;
    };
    /// Cleared by a wait that finds the queue idle.
    zvArray<IdRecord> m_idRecords;
    zvInt32 m_numRunningJobs = 0;

private:
    ZV_FORCE_INLINE bool isThreaded() const { return m_numStartedThreads > 0; }
    static void deleteJob(IJob* job);
    static ZV_FORCE_INLINE bool listsOwnId(const IJob& job);
    /// Out of line: the message and its buffer stay off the paths that look.
    static ZV_NEVER_INLINE void warnOwnIdListing(const IJob& job);
    static ZV_NEVER_INLINE zvResult refuseOwnIdListing(IJob* job);
    /// Frees the lock and the signals, those there are.
    void releaseSync();

    /// Takes the room of one more job listing numIds ids (its own included) from the granted room,
    /// granting more under the lock when it is spent; false when the heap refused it.
    bool takeRoom(int numIds);
    /// Wakes up to count sleeping workers, each counted as looking from then on; any thread.
    void wakeSleepers(int count);

    // All of these run under m_jobsLock.
    /// Grants the room of this push and of the next ones.
    bool grantRoom(int numIds);
    /// Queues the inbox's jobs in push order; returns the number of executions that became free.
    int drainInbox();
    /// Queues one job as a push did when it held the lock.
    int queueJob(IJob* job);
    /// The index of the id's record, added when the id is new.
    int idRecord(zvInt32 id);
    void heapInsert(IJob* job);
    void heapPop();
    /// Drops the held-back jobs at the heap's top; true when a free job is left.
    bool hasFreeJob();
    void heapSiftUp(int at);
    void heapSiftDown(int at);
    /// Counts one more (change 1) or one fewer (change -1) unfinished job for every queued job
    /// listing the record's id; returns the number of executions that became free to start.
    int countUnfinished(IdRecord& record, int change);
    /// Hands out one execution of the free job pushed last, or returns null.
    IJob* takeJob();
    /// Books a finished execution; returns the number of executions it freed.
    int finishJob(IJob* job);
    bool isIdle();
    /// Nothing runs and nothing is free to start (the held-back jobs at the heap's top are dropped): only
    /// a wait moves the queue on, idle or with queued jobs that wait for each other.
    bool isSettled();
    /// Frees the held-back job pushed first, where every queued job waits for another: drops its
    /// listings and returns its executions.
    int freeFirstBlockedJob();

    /// Id -> index into m_idRecords.
    zvPointerMap<zvInt32, zvInt32> m_idRecordIndex;
    /// Threads that started and will end when the queue is destroyed.
    int m_numStartedThreads = 0;
    /// The floating-point control word the workers run with.
    zvUint32 m_workerCsr = 0;
    bool m_destroyed = false;
    /// Set once the queued work of a destroyed queue is done: a waking worker ends.
    bool m_quitting = false;
    /// Queued jobs waiting for an unfinished job they list.
    zvInt32 m_numBlockedJobs = 0;
    /// Room granted to pushes and not yet used by the queueing of their jobs: jobs, and ids they list.
    zvInt32 m_grantedJobs = 0;
    zvInt32 m_grantedIds = 0;
    /// Waits for the queue to become idle that no worker has signalled yet.
    zvInt32 m_numIdleWaiters = 0;
    /// What pushes and idle workers share without the lock, on lines of its own.
    struct Shared;
    Shared* m_shared = ZV_NULL;
};
