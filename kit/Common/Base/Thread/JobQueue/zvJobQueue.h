#pragma once

// Typed work items (jobs of at most 128 bytes, copied by value) handed to the
// master thread and the workers of a thread pool, at most twelve threads.
// Each job type registers process functions (one per sub type), a pop hook
// that may split a job as it is taken and a finish hook that may turn a
// finished job into a follow-up. One lock guards all rings and counts; a
// thread never sleeps while holding it, and the sleepers it wakes are only
// counted under it: their semaphores are released once it is left.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Queue/zvQueue.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/JobQueue/zvWorkerIndex.h>

class zvSemaphore;
class zvThreadPool;

enum zvJobType
{
    ZV_JOB_TYPE_DYNAMICS = 0,
    ZV_JOB_TYPE_COLLIDE = 1,
    ZV_JOB_TYPE_COLLISION_QUERY = 2,
    ZV_JOB_TYPE_RAYCAST_QUERY = 3,
    ZV_JOB_TYPE_PRODUCT_4 = 4,
    ZV_JOB_TYPE_PRODUCT_5 = 5,
    ZV_JOB_TYPE_PRODUCT_6 = 6,
    ZV_JOB_TYPE_PRODUCT_7 = 7,
    ZV_JOB_TYPE_PRODUCT_8 = 8,
    ZV_JOB_TYPE_PRODUCT_9 = 9,
    ZV_JOB_TYPE_OTHER = 10,
    ZV_JOB_TYPE_CHARACTER_PROXY = 11,
    ZV_JOB_TYPE_VEHICLE = 12,
    ZV_JOB_TYPE_COLLIDE_STATIC = 13,
    ZV_JOB_TYPE_USER_0 = 14,
    ZV_JOB_TYPE_MAX = 15
};

enum zvJobSpuType
{
    ZV_JOB_SPU_TYPE_INVALID = 0,
    ZV_JOB_SPU_TYPE_ENABLED = 1,
    ZV_JOB_SPU_TYPE_DISABLED = 2
};

/// Header at the start of every job.
struct zvJob
{
    /// Reports a size above the 128-byte entry (0x1C5BAAA7); such a job is
    /// refused when added.
    zvJob(zvUint8 subType, zvUint8 type, zvUint8 spuType, zvUint16 size);

    zvUint8 m_jobSubType;
    zvUint8 m_jobType;
    zvUint8 m_jobSpuType;
    /// Whole job in bytes, header included.
    zvUint16 m_size;
    /// -1; not read by the queue.
    zvInt16 m_threadAffinity;
};
static_assert(sizeof(zvJob) == 8, "zvJob header");

class zvJobQueueHwSetup
{
public:
    enum CellRules
    {
        PPU_CAN_TAKE_SPU_TASKS = 0,
        PPU_CANNOT_TAKE_SPU_TASKS = 1
    };
    enum SpuSchedulePolicy
    {
        SEMAPHORE_WAIT_OR_SWITCH_ELF = 0,
        SPIN_WAIT = 1
    };

    /// Thread count from the hardware information (at most 12 taken).
    zvJobQueueHwSetup();

    CellRules m_cellRules;
    /// Nonzero: no coprocessor rings.
    zvBool m_noSpu;
    SpuSchedulePolicy m_spuSchedulePolicy;
    /// Threads using the queue, master included; 1 to 12.
    int m_numCpuThreads;
    /// Worker indices of each cache group; empty: one group of all threads.
    zvArray<zvArray<int>> m_threadIdsSharingCaches;
};

struct zvJobQueueCinfo
{
    zvJobQueueCinfo() : m_numJobTypes(ZV_JOB_TYPE_MAX) {}

    zvJobQueueHwSetup m_jobQueueHwSetup;
    /// Job types in use, 0 to 15.
    int m_numJobTypes;
};

class zvExternalJobProfiler
{
public:
    virtual ~zvExternalJobProfiler() {}
    virtual void onStartJob(zvJobType type, zvUint32 subType) = 0;
    virtual void onEndJob(zvJobType type) = 0;
};

class zvJobQueue
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvJobQueue)

    /// Longest run of pauses between two looks at the queue's lock by a thread that finds it held. A hold
    /// is a pop or a finish of a few hundred cycles, and the job a finish makes is often the next one
    /// another thread waits for: with the default backoff of tens of microseconds the lock stayed free,
    /// waiters pausing, for longer than it was held, on the step's path from one job to the next.
    static constexpr int LOCK_MAX_SPIN_BACKOFF = 16;

    enum
    {
        JOB_QUEUE_ENTRY_SIZE = 128,
        MAX_NUM_QUEUES = 20,
        MAX_NUM_THREAD_TYPES = 5,
        MAX_NUM_CPU_THREADS = 12,
        MAX_NUM_CUSTOM_JOBS = 2,
        MAX_SEARCH_ROW = 22,
        /// Capacity of each sleeping semaphore.
        MAX_SEMAPHORE_COUNT = 1000
    };

    struct ZV_ALIGN16 JobQueueEntry
    {
        zvUint8 m_data[JOB_QUEUE_ENTRY_SIZE];

        ZV_FORCE_INLINE zvJob& job() { return *reinterpret_cast<zvJob*>(m_data); }
        ZV_FORCE_INLINE const zvJob& job() const { return *reinterpret_cast<const zvJob*>(m_data); }
    };
    static_assert(sizeof(JobQueueEntry) == 128 && alignof(JobQueueEntry) == 16, "job queue entry");

    enum JobPriority
    {
        JOB_HIGH_PRIORITY = 0,
        JOB_LOW_PRIORITY = 1
    };

    struct JobQueueEntryInput
    {
        zvInt32 m_jobPriority;
        JobQueueEntry m_job;
    };

    enum JobStatus
    {
        GOT_NEXT_JOB = 0,
        NO_JOBS_AVAILABLE = 1,
        ALL_JOBS_FINISHED = 2
    };
    enum WaitStatus
    {
        WAIT_FOR_NEXT_JOB = 0,
        DO_NOT_WAIT_FOR_NEXT_JOB = 1
    };
    enum JobPopFuncResult
    {
        POP_QUEUE_ENTRY = 0,
        DO_NOT_POP_QUEUE_ENTRY = 1
    };
    enum JobCreationStatus
    {
        JOB_CREATED = 0,
        NO_JOB_CREATED = 1
    };
    enum WaitPolicy
    {
        WAIT_UNTIL_ALL_WORK_COMPLETE = 0,
        WAIT_INDEFINITELY = 1
    };
    enum FinishJobFlag
    {
        FINISH_FLAG_NORMAL = 0,
        FINISH_FLAG_JOB_WAS_RESUBMITTED = 1
    };

    struct DynamicData
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvJobQueue::DynamicData)

        zvInt16 m_numActiveJobs[16];
        zvUint32 m_masterThreadFinishingFlags;
        zvInt32 m_waitPolicy;
        zvInt16 m_numThreadsWaiting[MAX_NUM_THREAD_TYPES];
        zvQueue<JobQueueEntry> m_jobQueue[MAX_NUM_QUEUES];
    };

    typedef JobStatus (*ProcessJobFunc)(zvJobQueue& queue, JobQueueEntry& jobInOut);
    typedef JobPopFuncResult (*JobPopFunc)(zvJobQueue& queue, DynamicData* data, JobQueueEntry& jobIn,
                                           JobQueueEntry& jobOut);
    typedef JobCreationStatus (*FinishJobFunc)(zvJobQueue& queue, DynamicData* data, const JobQueueEntry& jobIn,
                                               JobQueueEntryInput& newJobCreated);

    struct zvJobHandlerFuncs
    {
        ProcessJobFunc* m_processJobFuncs;
        int m_numProcessJobFuncs;
        JobPopFunc m_popJobFunc;
        FinishJobFunc m_finishJobFunc;
    };

    struct CustomJobType
    {
        zvInt32 m_jobType;
        zvUint8 m_jobSubType;
        zvUint8 m_queueId;
    };

    struct CustomJobTypeSetup
    {
        zvInt32 m_jobType;
        zvUint8 m_jobSubType;
        zvInt32 m_threadId;
    };

    /// The constructing thread becomes the master thread (worker index 0).
    explicit zvJobQueue(const zvJobQueueCinfo& cinfo);
    ~zvJobQueue();

    zvJobQueue(const zvJobQueue&) = delete;
    zvJobQueue& operator=(const zvJobQueue&) = delete;

    // Set-up, before threads use the queue.

    /// A type outside 0 to m_numJobTypes - 1 is reported and refused.
    void registerJobHandler(int jobType, zvJobHandlerFuncs funcs);
    /// Binds jobs of (type, sub type) to the thread with that worker index.
    void registerCustomJob(int jobType, zvUint8 jobSubType, int threadId);
    void setExternalProfiler(zvExternalJobProfiler* profiler) { m_externalJobProfiler = profiler; }
    void reserveQueueCapacityForJobType(int jobType, int capacity);
    ZV_FORCE_INLINE int getThreadType(int workerIndex) const { return m_threadTypeByWorker[workerIndex]; }
    ZV_FORCE_INLINE zvJobQueueHwSetup::SpuSchedulePolicy getSpuSchedulePolicy() const
    {
        return m_hwSetup.m_spuSchedulePolicy;
    }

    // Master thread only.

    void setWaitPolicy(WaitPolicy policy);
    WaitPolicy getWaitPolicy();
    void setMasterThreadFinishingFlags(zvUint32 flags);
    zvUint32 getMasterThreadFinishingFlags();

    // Adding jobs.

    DynamicData* lockQueue();
    void unlockQueue(DynamicData* data);
    /// The caller holds the lock. Returns false when the job was refused.
    bool addJobQueueLocked(DynamicData* data, const JobQueueEntry& job, JobPriority priority);
    void addJob(const JobQueueEntry& job, JobPriority priority);
    /// Copies m_size bytes of the job; a job larger than an entry is refused.
    void addJobCopy(const zvJob& job, JobPriority priority);
    /// A job type checked at compile time to fit an entry.
    template <typename JOB> void addJob(const JOB& job, JobPriority priority)
    {
        static_assert(sizeof(JOB) <= JOB_QUEUE_ENTRY_SIZE && alignof(JOB) <= 16, "job does not fit a queue entry");
        addJobCopy(job, priority);
    }
    void addJobBatch(const zvJob* const* jobs, int numJobs, JobPriority priority);

    // Fetching and finishing.

    JobStatus getNextJob(JobQueueEntry& job, WaitStatus waitStatus = WAIT_FOR_NEXT_JOB);
    void finishJob(const JobQueueEntry* oldJob, FinishJobFlag flag = FINISH_FLAG_NORMAL);
    /// oldJob may be the same entry as jobOut.
    JobStatus finishJobAndGetNextJob(const JobQueueEntry* oldJob, JobQueueEntry& jobOut,
                                     WaitStatus waitStatus = WAIT_FOR_NEXT_JOB);
    JobStatus finishAddAndGetNextJob(int oldJobType, JobPriority priority, JobQueueEntry& jobInOut,
                                     WaitStatus waitStatus = WAIT_FOR_NEXT_JOB);
    JobStatus processAllJobs(bool addTimers = true);
    /// With the lock held: takes the first job of the calling thread's row;
    /// returns its ring or -1.
    int takeNextJobLocked(JobQueueEntry& job, DynamicData* data);

    // Introspection for tools and tests.

    ZV_FORCE_INLINE int getNumJobTypes() const { return m_numJobTypes; }
    ZV_FORCE_INLINE int getNumQueues() const { return m_numJobQueues; }
    ZV_FORCE_INLINE int getFirstCacheQueue() const { return m_cpuCacheQueuesBegin; }
    ZV_FORCE_INLINE int getFirstCustomQueue() const { return m_cpuCustomQueuesBegin; }
    ZV_FORCE_INLINE int getFirstJobTypeQueue() const { return m_cpuTypesQueuesBegin; }
    ZV_FORCE_INLINE int getNumThreadTypes() const { return m_numQueueSemaphores; }
    ZV_FORCE_INLINE int getMasterSearchRow() const { return m_masterThreadQueue; }
    ZV_FORCE_INLINE const zvInt8* getSearchRow(int threadType) const { return m_nextQueueToGet[threadType]; }
    ZV_FORCE_INLINE const zvJobQueueHwSetup& getHwSetup() const { return m_hwSetup; }
    /// Ring a job goes to.
    int findQueueForJob(const zvJob& job) const;

protected:
    bool checkThread() const;
    bool isValidJob(const zvJob& job) const;
    void updateQueueLayout();
    bool layoutFits(int numCacheGroups, int numCustomJobs, zvBool noSpu) const;
    void destroySemaphores();
    static bool hasSleepers(const DynamicData* data);
    void wakeThreadForQueue(DynamicData* data, int queueIndex);
    void releaseOneWaitingThread(DynamicData* data);
    void releaseAllWaitingThreads(DynamicData* data);
    /// Takes the sleeper off the count; its semaphore is released by unlockQueue.
    void wakeThreadType(DynamicData* data, int threadType);
    /// Inserts a valid job into its ring; returns the ring or -1 when refused.
    int insertLocked(DynamicData* data, const JobQueueEntry& job, int priority);
    /// Enters with the lock held and always leaves it. -1: woke up, search again.
    int findNextJob(int queueOfNewJob, DynamicData* data, WaitStatus waitStatus, JobQueueEntry& jobOut);

    static JobPopFuncResult popDispatcher(zvJobQueue& queue, DynamicData* data, JobQueueEntry& jobIn,
                                          JobQueueEntry& jobOut);
    static JobCreationStatus finishDispatcher(zvJobQueue& queue, DynamicData* data, const JobQueueEntry& jobIn,
                                              JobQueueEntryInput& newJobCreated);

public:
    zvCriticalSection m_criticalSection;
    DynamicData* m_data;
    JobPopFunc m_popJobFunc;
    FinishJobFunc m_finishJobFunc;
    int m_numJobTypes;
    int m_cpuCacheQueuesBegin;
    int m_cpuCustomQueuesBegin;
    int m_cpuTypesQueuesBegin;
    int m_numJobQueues;
    CustomJobType m_customJobs[MAX_NUM_CUSTOM_JOBS];
    int m_numCustomJobs;
    int m_cpuThreadIndexToSemaphoreIndexBegin;
    int m_cpuThreadIndexToSemaphoreIndexEnd;
    int m_masterThreadQueue;
    zvJobQueueHwSetup m_hwSetup;
    zvBool m_queueSemaphoresCreated;
    zvSemaphore* m_queueSemaphores[MAX_NUM_THREAD_TYPES];
    int m_numQueueSemaphores;
    zvInt8 m_nextQueueToGet[MAX_NUM_THREAD_TYPES][MAX_SEARCH_ROW];
    zvInt8 m_threadTypeByWorker[MAX_NUM_CPU_THREADS];
    zvJobHandlerFuncs m_jobFuncs[ZV_JOB_TYPE_MAX];
    zvThreadPool* m_threadPool;
    zvArray<CustomJobTypeSetup> m_customJobSetup;
    zvExternalJobProfiler* m_externalJobProfiler;

protected:
    /// Semaphore releases owed per thread type, guarded by the lock; paid
    /// after leaving it, so a waking thread never waits for the lock its
    /// waker still holds, and the holder spends no system call inside it.
    zvInt16 m_pendingWakes[MAX_NUM_THREAD_TYPES];
    zvBool m_hasPendingWakes;
};

/// Use after a job struct's definition: it must fit one queue entry.
#define ZV_JOB_FITS_QUEUE_ENTRY(JOB)                                                                                   \
    static_assert(sizeof(JOB) <= zvJobQueue::JOB_QUEUE_ENTRY_SIZE && alignof(JOB) <= 16,                               \
                  #JOB " does not fit a job queue entry")
