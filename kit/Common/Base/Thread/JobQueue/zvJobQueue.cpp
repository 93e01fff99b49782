/*
 * Hands queued jobs to a fixed set of threads and puts threads without work to sleep. A job enters
 * through the add or finish methods, lands in a ring picked by findQueueForJob, and leaves through
 * takeNextJobLocked, which walks the ring order of the calling thread. Rings, active-job counts
 * and waiting counts share one lock; wakes noted during a hold become semaphore releases in
 * unlockQueue. processAllJobs is a thread's loop, whose process functions return the status of
 * fetching the next job. Register handlers and custom jobs before other threads use the queue.
 */
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>

#include <cstring>

namespace
{
    // Indexed by job type in processAllJobs: a job of type 2 is timed as "TtCollision Query".
    // Several types share a label, so a label does not identify one type.
    const char* const s_jobTimerLabels[ZV_JOB_TYPE_MAX + 1] = {
        "TtPhysics",  "TtPhysics",  "TtCollision Query", "TtRayCast Query", "TtJobType4", "TtJobType5",
        "TtJobType6", "TtJobType7", "TtJobType8",        "TtJobType9",      "TtOther",    "TtCharacter Proxy",
        "TtVehicle",  "TtPhysics",  "TtUserJob",         "TtOther"};

    // Stands in for a type without a registered pop function. After the report the entry is still
    // handed out whole, so the job leaves its ring and the thread looking for work gets a result.
    zvJobQueue::JobPopFuncResult defaultPopFunc(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& jobIn,
                                                zvJobQueue::JobQueueEntry& jobOut)
    {
        ZV_ASSERT(0x9762FE35, false,
                  "0"
                      << "\n"
                      << "Unregistered pop job function for job type " << int(jobIn.job().m_jobType));
        std::memcpy(&jobOut, &jobIn, sizeof(jobOut));
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    // Creates no follow-up job, so the entry for the new job stays untouched; the callers read it
    // only after JOB_CREATED.
    zvJobQueue::JobCreationStatus defaultFinishFunc(zvJobQueue&, zvJobQueue::DynamicData*,
                                                    const zvJobQueue::JobQueueEntry& jobIn,
                                                    zvJobQueue::JobQueueEntryInput&)
    {
        ZV_ASSERT(0x9762FE36, false,
                  "0"
                      << "\n"
                      << "Unregistered finish job function for job type " << int(jobIn.job().m_jobType));
        return zvJobQueue::NO_JOB_CREATED;
    }

    /// Copies the job's own m_size bytes into an entry, a word at a time: for
    /// the few words of a typical job this beats the string move the
    /// compiler emits for a copy of unknown size.
    ZV_FORCE_INLINE void copyJobBytes(zvJobQueue::JobQueueEntry& entry, const zvJob& job)
    {
        const zvUint8* from = reinterpret_cast<const zvUint8*>(&job);
        const zv_size_t size = job.m_size;
        zv_size_t n = 0;
        // A size of 20 copies two words (bytes 0 to 15) here and bytes 16 to 19 in the loop below.
        // Bytes of the entry past the job's size are not written. The callers check the size
        // against the entry first, since nothing here bounds it.
        for (; n + sizeof(zvUint64) <= size; n += sizeof(zvUint64))
        {
            std::memcpy(entry.m_data + n, from + n, sizeof(zvUint64));
        }
        for (; n < size; n++)
        {
            entry.m_data[n] = from[n];
        }
    }

    // Gives the caller no result to branch on, unlike checkThread, which lets its callers turn
    // back.
    ZV_FORCE_INLINE void reportNotMaster()
    {
        ZV_ASSERT(0x5454DD52, zvWorkerIndex == 0, "Only the master thread may call this function");
    }
} // namespace

zvJob::zvJob(zvUint8 subType, zvUint8 type, zvUint8 spuType, zvUint16 size)
    : m_jobSubType(subType), m_jobType(type), m_jobSpuType(spuType), m_size(size), m_threadAffinity(-1)
{
    // The size is that of the whole job, including what a derived job adds, because copyJobBytes
    // copies exactly this many bytes into a queue entry.
    ZV_ASSERT(0x1C5BAAA7, size <= zvJobQueue::JOB_QUEUE_ENTRY_SIZE, "size <= zvJobQueue::JOB_QUEUE_ENTRY_SIZE");
}

zvJobQueueHwSetup::zvJobQueueHwSetup()
    : m_cellRules(PPU_CANNOT_TAKE_SPU_TASKS), m_noSpu(true), m_spuSchedulePolicy(SEMAPHORE_WAIT_OR_SWITCH_ELF)
{
    // The topology count is not capped; the queue's tables hold 12 threads.
    static const int s_counted = zvHardwareInfo::countProcessorCores();
    // The hardware info singleton wins when it exists; otherwise the count taken at the first
    // construction is reused. The clamp then turns 0 into 1 and 16 into 12.
    int n = zvHardwareInfo::getInstancePtr() ? zvHardwareInfo::getInstance().getNumThreads() : s_counted;
    m_numCpuThreads = zvClamp(n, 1, int(zvJobQueue::MAX_NUM_CPU_THREADS));
}

// Builds a usable queue even from out-of-range settings: they are reported, then clamped or
// replaced by the default layout. No handler is registered yet, so jobs run only after
// registerJobHandler.
zvJobQueue::zvJobQueue(const zvJobQueueCinfo& cinfo)
    : m_criticalSection(0, LOCK_MAX_SPIN_BACKOFF), m_data(ZV_NULL), m_popJobFunc(ZV_NULL), m_finishJobFunc(ZV_NULL),
      m_numJobTypes(zvClamp(cinfo.m_numJobTypes, 0, int(ZV_JOB_TYPE_MAX))), m_cpuCacheQueuesBegin(0),
      m_cpuCustomQueuesBegin(0), m_cpuTypesQueuesBegin(0), m_numJobQueues(0), m_numCustomJobs(0),
      m_cpuThreadIndexToSemaphoreIndexBegin(0), m_cpuThreadIndexToSemaphoreIndexEnd(0), m_masterThreadQueue(0),
      m_queueSemaphoresCreated(false), m_numQueueSemaphores(0), m_threadPool(ZV_NULL), m_externalJobProfiler(ZV_NULL)
{
    ZV_ASSERT(0xAF3526EA, cinfo.m_numJobTypes >= 0 && cinfo.m_numJobTypes <= ZV_JOB_TYPE_MAX,
              "You can only register a maximum of m_numJobTypes.");
    // The constructing thread becomes the master. Index 0 is what findNextJob and
    // takeNextJobLocked test for to give the master its own finish rule and ring order.
    zvWorkerIndex = 0;

    m_data = new DynamicData;
    if (m_data == ZV_NULL)
    {
        zvPlatform::breakpointTrap("zvJobQueue: no memory for the queue state");
    }
    for (auto& q : m_data->m_jobQueue)
    {
        q.clear();
    }

    ZV_ASSERT(0x05342310, cinfo.m_jobQueueHwSetup.m_numCpuThreads <= MAX_NUM_CPU_THREADS,
              "Too many threads specified for platform");
    m_data->m_waitPolicy = WAIT_UNTIL_ALL_WORK_COMPLETE;
    m_hwSetup.m_cellRules = cinfo.m_jobQueueHwSetup.m_cellRules;
    m_hwSetup.m_noSpu = cinfo.m_jobQueueHwSetup.m_noSpu;
    m_hwSetup.m_spuSchedulePolicy = cinfo.m_jobQueueHwSetup.m_spuSchedulePolicy;
    // The tables indexed by thread hold MAX_NUM_CPU_THREADS entries, so the value is limited here
    // as well as reported above: 0 becomes 1.
    m_hwSetup.m_numCpuThreads = zvClamp(cinfo.m_jobQueueHwSetup.m_numCpuThreads, 1, int(MAX_NUM_CPU_THREADS));
    const auto& groups = cinfo.m_jobQueueHwSetup.m_threadIdsSharingCaches;
    m_hwSetup.m_threadIdsSharingCaches.setSize(groups.getSize());
    for (int g = 0; g < groups.getSize(); g++)
    {
        m_hwSetup.m_threadIdsSharingCaches[g] = groups[g];
    }
    m_data->m_masterThreadFinishingFlags = 0;

    std::memset(m_data->m_numActiveJobs, 0, sizeof(m_data->m_numActiveJobs));
    std::memset(m_data->m_numThreadsWaiting, 0, sizeof(m_data->m_numThreadsWaiting));
    std::memset(m_pendingWakes, 0, sizeof(m_pendingWakes));
    m_hasPendingWakes = false;
    std::memset(m_jobFuncs, 0, sizeof(m_jobFuncs));
    for (int t = 0; t < ZV_JOB_TYPE_MAX; t++)
    {
        // Entries past m_numJobTypes are filled too, so the table holds no null function until a
        // handler brings one.
        m_jobFuncs[t].m_popJobFunc = defaultPopFunc;
        m_jobFuncs[t].m_finishJobFunc = defaultFinishFunc;
        if (t < m_numJobTypes)
        {
            // One bit per job type the master waits for. With 3 types the flags become binary 111,
            // so by default the master finishes only when no type has work left.
            m_data->m_masterThreadFinishingFlags |= 1u << t;
        }
    }

    // Pops and finishes go through these two pointers to the dispatchers, which look up the
    // handler by job type at each call. A handler registered later therefore takes effect without
    // touching them.
    m_popJobFunc = popDispatcher;
    m_finishJobFunc = finishDispatcher;
    for (auto& s : m_queueSemaphores)
    {
        s = ZV_NULL;
    }
    // -1 ends a ring order, so a row that has not been filled reads as empty.
    std::memset(m_nextQueueToGet, -1, sizeof(m_nextQueueToGet));
    std::memset(m_threadTypeByWorker, 0, sizeof(m_threadTypeByWorker));

    // A set-up the fixed tables cannot hold falls back to the default layout.
    if (!layoutFits(m_hwSetup.m_threadIdsSharingCaches.getSize(), 0, m_hwSetup.m_noSpu))
    {
        m_hwSetup.m_threadIdsSharingCaches.clearAndDeallocate();
        m_hwSetup.m_noSpu = true;
    }
    updateQueueLayout();
}

// Jobs still in the rings are dropped without being run or finished. No thread may be using the
// queue or sleeping on a semaphore at this point, because both the state and the semaphores go
// away.
zvJobQueue::~zvJobQueue()
{
    for (int q = MAX_NUM_QUEUES - 1; q >= 0; q--)
    {
        // The rings live inside m_data, so their storage has to be released before m_data itself
        // is deleted.
        m_data->m_jobQueue[q].clearAndDeallocate();
    }
    delete m_data;
    destroySemaphores();
    for (int g = 0; g < m_hwSetup.m_threadIdsSharingCaches.getSize(); g++)
    {
        m_hwSetup.m_threadIdsSharingCaches[g].clearAndDeallocate();
    }
    m_hwSetup.m_threadIdsSharingCaches.clearAndDeallocate();
    m_customJobSetup.clearAndDeallocate();
}

void zvJobQueue::destroySemaphores()
{
    for (auto& s : m_queueSemaphores)
    {
        delete s;
        // Clearing the pointer keeps a second call, from the destructor after a layout update,
        // from deleting the same semaphore twice. Slots that never got a semaphore are null, which
        // delete accepts.
        s = ZV_NULL;
    }
}

namespace
{
    // Raised both for an id outside the threads and for a thread no group covers.
    const char* const INCOMPLETE_CACHE_GROUPS = "Incomplete thread cache layout. You must give caches to "
                                                "all threads in a contiguous block up to m_hwSetup.m_numCpuThreads";
} // namespace

// Tells whether the fixed tables can hold a layout, before updateQueueLayout writes it without
// checks of its own. With no SPU rings, no cache groups, 2 custom jobs, 8 job types and 4 threads,
// the job type rings start at 0 + 1 + 2 = 3, which makes 11 rings and 3 + 1 = 4 thread types.
bool zvJobQueue::layoutFits(int numCacheGroups, int numCustomJobs, zvBool noSpu) const
{
    int g = zvMax2(numCacheGroups, 1);
    int firstCache = noSpu ? 0 : m_numJobTypes;
    int firstJobType = firstCache + g + numCustomJobs;
    if (firstJobType + m_numJobTypes > MAX_NUM_QUEUES)
    {
        ZV_ASSERT(0xF032E454, false, "queueIndex >= 0 && queueIndex < MAX_NUM_QUEUES");
        return false;
    }
    // The master thread may need a thread type of its own.
    int numThreadTypes = firstJobType + (m_hwSetup.m_numCpuThreads > 1 ? 1 : 0);
    if (numThreadTypes >= MAX_NUM_THREAD_TYPES)
    {
        ZV_ASSERT(0x44443331, false, "Max num thread types exceeded");
        return false;
    }
    for (int k = 0; k < m_hwSetup.m_threadIdsSharingCaches.getSize() && k < numCacheGroups; k++)
    {
        for (int id : m_hwSetup.m_threadIdsSharingCaches[k])
        {
            // updateQueueLayout uses these ids directly as indices into m_threadTypeByWorker, so a
            // single bad id rejects the whole layout.
            if (id < 0 || id >= m_hwSetup.m_numCpuThreads)
            {
                ZV_ASSERT(0x278FF346, false, INCOMPLETE_CACHE_GROUPS);
                return false;
            }
        }
    }
    return true;
}

// Recomputes ring numbers, search orders, thread types and semaphores from the set-up and the
// custom jobs. It takes no lock, moves the ring boundaries and replaces the semaphores, so it must
// run while no other thread uses the queue and before jobs are added: a queued job would stay in a
// ring whose meaning has changed.
void zvJobQueue::updateQueueLayout()
{
    const int numThreads = m_hwSetup.m_numCpuThreads;
    const auto& groups = m_hwSetup.m_threadIdsSharingCaches;
    const int g = zvMax2(groups.getSize(), 1);
    const int c = m_customJobSetup.getSize();
    // Ring numbers run in blocks: SPU rings if there are any, then cache groups, custom jobs and
    // job types. Without SPU rings, 2 groups, 1 custom job and 3 types give cache rings 0 and 1,
    // custom ring 2 and type rings 3 to 5. Thread types use the same numbers as the cache and
    // custom rings.
    m_cpuCacheQueuesBegin = m_hwSetup.m_noSpu ? 0 : m_numJobTypes;
    m_cpuCustomQueuesBegin = m_cpuCacheQueuesBegin + g;
    m_cpuTypesQueuesBegin = m_cpuCustomQueuesBegin + c;
    m_numJobQueues = m_cpuTypesQueuesBegin + m_numJobTypes;

    for (int k = 0; k < g; k++)
    {
        m_data->m_jobQueue[m_cpuCacheQueuesBegin + k].reserve(128);
    }
    m_cpuThreadIndexToSemaphoreIndexBegin = m_cpuCacheQueuesBegin;
    m_cpuThreadIndexToSemaphoreIndexEnd = m_cpuTypesQueuesBegin;

    if (groups.getSize() > 0)
    {
        for (int w = 0; w < numThreads; w++)
        {
            m_threadTypeByWorker[w] = -1;
        }
        for (int k = 0; k < groups.getSize(); k++)
        {
            for (int id : groups[k])
            {
                // A thread named in two groups ends up in the later one.
                m_threadTypeByWorker[id] = zvInt8(m_cpuCacheQueuesBegin + k);
            }
        }
        for (int w = 0; w < numThreads; w++)
        {
            if (m_threadTypeByWorker[w] == -1)
            {
                ZV_ASSERT(0x278FF346, false, INCOMPLETE_CACHE_GROUPS);
                // A thread that no group covers joins the first group after the report; leaving -1
                // would make it index the tables out of range.
                m_threadTypeByWorker[w] = zvInt8(m_cpuCacheQueuesBegin);
            }
        }
    }
    else
    {
        for (int w = 0; w < numThreads; w++)
        {
            m_threadTypeByWorker[w] = zvInt8(m_cpuCacheQueuesBegin);
        }
    }

    // Each row lists the rings a thread type searches, in order, up to -1. In the example of 2
    // groups, 1 custom job and 3 types, row 0 becomes 0, 1, 3, 4, 5, 2, -1: its own group, the
    // other group, the job types from low to high, and the custom ring last.
    std::memset(m_nextQueueToGet, -1, sizeof(m_nextQueueToGet));
    for (int k = 0; k < g; k++)
    {
        zvInt8* row = m_nextQueueToGet[m_cpuCacheQueuesBegin + k];
        int n = 0;
        row[n++] = zvInt8(m_cpuCacheQueuesBegin + k);
        for (int o = 0; o < g; o++)
        {
            if (o != k)
            {
                row[n++] = zvInt8(m_cpuCacheQueuesBegin + o);
            }
        }
        for (int t = 0; t < m_numJobTypes; t++)
        {
            row[n++] = zvInt8(m_cpuTypesQueuesBegin + t);
        }
        if (m_hwSetup.m_cellRules == zvJobQueueHwSetup::PPU_CAN_TAKE_SPU_TASKS && !m_hwSetup.m_noSpu)
        {
            for (int t = 0; t < m_numJobTypes; t++)
            {
                row[n++] = zvInt8(t);
            }
        }
        // Custom rings come last, so a thread other than the chosen one takes such a job only when
        // it finds nothing else.
        for (int j = 0; j < c; j++)
        {
            row[n++] = zvInt8(m_cpuCustomQueuesBegin + j);
        }
        row[n] = -1;
    }

    m_numCustomJobs = c;
    for (int j = 0; j < c; j++)
    {
        const CustomJobTypeSetup& setup = m_customJobSetup[j];
        int ring = m_cpuCustomQueuesBegin + j;
        m_customJobs[j].m_jobType = setup.m_jobType;
        m_customJobs[j].m_jobSubType = setup.m_jobSubType;
        m_customJobs[j].m_queueId = zvUint8(ring);
        // The thread's former row is the basis of its new one: its custom ring goes first and is
        // left out where the old row named it. A thread of group 1 in the example gets 2, 1, 0, 3,
        // 4, 5, -1. The cache rows must therefore be complete before this loop.
        int previous = m_threadTypeByWorker[setup.m_threadId];
        m_threadTypeByWorker[setup.m_threadId] = zvInt8(ring);
        zvInt8* row = m_nextQueueToGet[ring];
        int n = 0;
        row[n++] = zvInt8(ring);
        for (const zvInt8* p = m_nextQueueToGet[previous]; *p != -1; p++)
        {
            if (*p != ring)
            {
                row[n++] = *p;
            }
        }
        row[n] = -1;
    }

    // Remembered before the master may get a type of its own below. That type has a semaphore but
    // no search row, so takeNextJobLocked uses this value for worker 0.
    m_masterThreadQueue = m_threadTypeByWorker[0];
    int numThreadTypes = m_cpuTypesQueuesBegin;
    for (int w = 1; w < numThreads; w++)
    {
        if (m_threadTypeByWorker[w] == m_threadTypeByWorker[0])
        {
            // A separate type lets findNextJob wake the master alone when its work is done,
            // instead of some worker sleeping on the same semaphore. With 4 threads, one cache
            // group and no custom jobs, the workers keep type 0 and the master moves to type 1.
            m_threadTypeByWorker[0] = zvInt8(m_cpuTypesQueuesBegin);
            numThreadTypes = m_cpuTypesQueuesBegin + 1;
            break;
        }
    }

    if (m_queueSemaphoresCreated)
    {
        destroySemaphores();
    }
    m_numQueueSemaphores = numThreadTypes;
    for (int t = 0; t < MAX_NUM_THREAD_TYPES; t++)
    {
        // Waiting counts start again at zero to match the new semaphores, which is another reason
        // why no thread may be asleep here.
        m_data->m_numThreadsWaiting[t] = 0;
        m_pendingWakes[t] = 0;
        if (t >= m_cpuCacheQueuesBegin && t < numThreadTypes)
        {
            // Starts at zero, so an acquire blocks until a waker has released it. Types below the
            // first cache ring belong to SPU rings, where no thread waits, and get none.
            m_queueSemaphores[t] = new zvSemaphore(0, MAX_SEMAPHORE_COUNT);
        }
    }
    m_queueSemaphoresCreated = true;
}

// Replaces the type's whole set of functions, defaults included: a pop or finish function left
// null is handled by the dispatchers. The process function table is kept as a pointer and must
// outlive the queue's use of it. No lock is taken, so register before other threads fetch jobs.
void zvJobQueue::registerJobHandler(int jobType, zvJobHandlerFuncs funcs)
{
    if (jobType < 0 || jobType >= m_numJobTypes)
    {
        ZV_ASSERT(0xAF3526EA, false, "You can only register a maximum of m_numJobTypes.");
        return;
    }
    m_jobFuncs[jobType] = funcs;
}

void zvJobQueue::registerCustomJob(int jobType, zvUint8 jobSubType, int threadId)
{
    // An exact repeat is accepted silently. This test has to precede the one for a second custom
    // job on the same thread, which would report the repeat as an error.
    for (const CustomJobTypeSetup& s : m_customJobSetup)
    {
        if (s.m_jobType == jobType && s.m_jobSubType == jobSubType && s.m_threadId == threadId)
        {
            return;
        }
    }
    if (jobType < 0 || jobType >= m_numJobTypes)
    {
        ZV_ASSERT(0xAF3526EA, false, "You can only register a maximum of m_numJobTypes.");
        return;
    }
    if (threadId < 0 || threadId >= m_hwSetup.m_numCpuThreads)
    {
        ZV_ASSERT(0x27836482, false,
                  "You cannot register a job with a thread with an id greater than the job queue is set up to handle.");
        return;
    }
    // A thread has one type and with it one search row headed by one custom ring, so a second
    // custom job for the same thread has no place.
    for (const CustomJobTypeSetup& s : m_customJobSetup)
    {
        if (s.m_threadId == threadId)
        {
            ZV_ASSERT(0x27836434, false, "Multiple custom jobs per thread not currently supported");
            return;
        }
    }
    // Tested with the count the table would have after the insertion, so a refused job leaves the
    // set-up and the current layout unchanged.
    if (m_customJobSetup.getSize() >= MAX_NUM_CUSTOM_JOBS ||
        !layoutFits(m_hwSetup.m_threadIdsSharingCaches.getSize(), m_customJobSetup.getSize() + 1, m_hwSetup.m_noSpu))
    {
        ZV_ASSERT(0x44443331, false, "Max num thread types exceeded");
        return;
    }
    CustomJobTypeSetup s;
    s.m_jobType = jobType;
    s.m_jobSubType = jobSubType;
    s.m_threadId = threadId;
    m_customJobSetup.pushBack(s);
    updateQueueLayout();
}

// Room made ahead of time spares insertLocked from growing a ring, where a lack of memory drops
// the job. The cache and custom rings are enlarged too, since a job of this type can be routed to
// a custom ring.
void zvJobQueue::reserveQueueCapacityForJobType(int jobType, int capacity)
{
    if (jobType < 0 || jobType >= m_numJobTypes)
    {
        ZV_ASSERT(0xAF3526EA, false, "You can only register a maximum of m_numJobTypes.");
        return;
    }
    DynamicData* d = lockQueue();
    d->m_jobQueue[m_cpuTypesQueuesBegin + jobType].reserve(capacity);
    for (int r = m_cpuCacheQueuesBegin; r < m_cpuTypesQueuesBegin; r++)
    {
        d->m_jobQueue[r].reserve(capacity);
    }
    unlockQueue(d);
}

void zvJobQueue::setWaitPolicy(WaitPolicy policy)
{
    reportNotMaster();
    DynamicData* d = lockQueue();
    d->m_waitPolicy = policy;
    // Threads put to sleep under WAIT_INDEFINITELY on an idle queue have nothing left to wake
    // them. Waking them makes them run findNextJob again, where the new policy lets them finish.
    if (policy == WAIT_UNTIL_ALL_WORK_COMPLETE)
    {
        releaseAllWaitingThreads(d);
    }
    unlockQueue(d);
}

zvJobQueue::WaitPolicy zvJobQueue::getWaitPolicy()
{
    reportNotMaster();
    // Read without the lock: setWaitPolicy is reserved for the master as well, so the value does
    // not change during a read by the master.
    return WaitPolicy(m_data->m_waitPolicy);
}

void zvJobQueue::setMasterThreadFinishingFlags(zvUint32 flags)
{
    reportNotMaster();
    DynamicData* d = lockQueue();
    d->m_masterThreadFinishingFlags = flags;
    int masterType = m_threadTypeByWorker[0];
    if (d->m_numThreadsWaiting[masterType] > 0)
    {
        wakeThreadType(d, masterType);
    }
    unlockQueue(d);
}

zvUint32 zvJobQueue::getMasterThreadFinishingFlags()
{
    reportNotMaster();
    return m_data->m_masterThreadFinishingFlags;
}

bool zvJobQueue::checkThread() const
{
    // The index selects an entry in m_threadTypeByWorker, so callers turn back on false before
    // they take the lock.
    if (zvWorkerIndex < 0 || zvWorkerIndex >= m_hwSetup.m_numCpuThreads)
    {
        ZV_ASSERT(0x67556565, false, "More thread using job queue than Job queue was initialized to handle");
        return false;
    }
    return true;
}

bool zvJobQueue::isValidJob(const zvJob& job) const
{
    if (job.m_size > JOB_QUEUE_ENTRY_SIZE)
    {
        ZV_ASSERT(0x1C5BAAA7, false, "size <= zvJobQueue::JOB_QUEUE_ENTRY_SIZE");
        return false;
    }
    // The type is added to the first type ring to pick a ring, so one equal to m_numJobTypes would
    // already point past the last ring.
    if (job.m_jobType >= m_numJobTypes)
    {
        ZV_ASSERT(0xAFE1A255, false, "Invalid job type. Type exceeds allowed m_numJobTypes.");
        return false;
    }
    return true;
}

zvJobQueue::DynamicData* zvJobQueue::lockQueue()
{
    m_criticalSection.enter();
    // The counts and the ring heads of the rings in use, a few lines that
    // nearly every holder writes: their misses overlap this way.
    const zvUlong end = zvUlong(m_data->m_jobQueue + m_numJobQueues);
    // Rounding down to a line start keeps the last line covered. If the state ran from 0x1050 to
    // 0x10C8, steps from 0x1050 would stop after 0x1090 and miss the line at 0x10C0; from 0x1040
    // they reach it.
    for (zvUlong line = zvUlong(m_data) & ~zvUlong(63); line < end; line += 64)
    {
        zvPrefetchForWrite(reinterpret_cast<const void*>(line));
    }
    return m_data;
}

// Ends a hold begun by lockQueue and sends the wakes gathered during it. Code that changes the
// waiting counts must leave through here, or threads already counted as woken would sleep on.
void zvJobQueue::unlockQueue(DynamicData* data)
{
    ZV_ASSERT(0xFF00FF00, (zvUlong(data) & ZV_NATIVE_ALIGN_CHECK) == 0,
              "(zvUlong(dynamicDataStorage) & ZV_NATIVE_ALIGN_CHECK) == 0");
    if (!m_hasPendingWakes)
    {
        m_criticalSection.leave();
        return;
    }
    // The pending wakes are copied and cleared while the lock is held, as the next holder may add
    // its own at once. The releases follow after the leave, so that woken threads do not run
    // straight into a lock still held by their waker.
    zvInt16 wakes[MAX_NUM_THREAD_TYPES];
    std::memcpy(wakes, m_pendingWakes, sizeof(wakes));
    std::memset(m_pendingWakes, 0, sizeof(m_pendingWakes));
    m_hasPendingWakes = false;
    m_criticalSection.leave();
    for (int t = 0; t < MAX_NUM_THREAD_TYPES; t++)
    {
        if (wakes[t] > 0)
        {
            m_queueSemaphores[t]->release(wakes[t]);
        }
    }
}

int zvJobQueue::findQueueForJob(const zvJob& job) const
{
    // The first match wins: if two threads registered the same type and subtype, new jobs go to
    // the ring registered first, and the other thread reaches them through its search row.
    for (int j = 0; j < m_numCustomJobs; j++)
    {
        if (zvUint8(m_customJobs[j].m_jobType) == job.m_jobType && m_customJobs[j].m_jobSubType == job.m_jobSubType)
        {
            return m_customJobs[j].m_queueId;
        }
    }
    return m_cpuTypesQueuesBegin + job.m_jobType;
}

// Returns the ring used, or -1 when the job was refused or dropped. It wakes nobody: callers about
// to fetch a job themselves may take this one and need no other thread. The lock must be held.
int zvJobQueue::insertLocked(DynamicData* data, const JobQueueEntry& job, int priority)
{
    if (!isValidJob(job.job()))
    {
        return -1;
    }
    int q = findQueueForJob(job.job());
    if (q < 0 || q >= m_numJobQueues)
    {
        ZV_ASSERT(0xF032E454, false, "queueIndex >= 0 && queueIndex < MAX_NUM_QUEUES");
        return -1;
    }
    // High priority jobs go to the front, so among themselves they come out in reverse: adding A
    // and then B yields B first.
    zvResult r =
        priority == JOB_HIGH_PRIORITY ? data->m_jobQueue[q].enqueueInFront(job) : data->m_jobQueue[q].enqueue(job);
    if (r != ZV_SUCCESS)
    {
        ZV_ERROR(0xF032E455, "Out of memory: job queue ring cannot grow; job dropped");
        return -1;
    }
    return q;
}

bool zvJobQueue::addJobQueueLocked(DynamicData* data, const JobQueueEntry& job, JobPriority priority)
{
    int q = insertLocked(data, job, priority);
    if (q < 0)
    {
        return false;
    }
    wakeThreadForQueue(data, q);
    return true;
}

void zvJobQueue::addJob(const JobQueueEntry& job, JobPriority priority)
{
    if (!checkThread())
    {
        return;
    }
    DynamicData* d = lockQueue();
    addJobQueueLocked(d, job, priority);
    unlockQueue(d);
}

void zvJobQueue::addJobCopy(const zvJob& job, JobPriority priority)
{
    // The lower bound matters as much as the upper one: fewer bytes than a zvJob would leave part
    // of the entry's header unset, and the header is what routes the job.
    if (job.m_size > JOB_QUEUE_ENTRY_SIZE || job.m_size < sizeof(zvJob))
    {
        ZV_ASSERT(0x1C5BAAA7, false, "size <= zvJobQueue::JOB_QUEUE_ENTRY_SIZE");
        return;
    }
    JobQueueEntry entry;
    copyJobBytes(entry, job);
    addJob(entry, priority);
}

// Adds the jobs under a single hold of the lock, so the wakes for the whole batch go out together
// after it. A bad element is reported and skipped; the others are still added.
void zvJobQueue::addJobBatch(const zvJob* const* jobs, int numJobs, JobPriority priority)
{
    if (!checkThread())
    {
        return;
    }
    ZV_TIMER_BEGIN("TtAddJobBatch");
    DynamicData* d = lockQueue();
    // Threads only start waiting under the lock, so with none waiting now none will during the batch.
    const bool anySleepers = hasSleepers(d);
    for (int i = 0; i < numJobs; i++)
    {
        const zvJob* job = jobs[i];
        if (job == ZV_NULL || job->m_size > JOB_QUEUE_ENTRY_SIZE || job->m_size < sizeof(zvJob))
        {
            ZV_ASSERT(0x1C5BAAA7, false, "size <= zvJobQueue::JOB_QUEUE_ENTRY_SIZE");
            continue;
        }
        JobQueueEntry entry;
        copyJobBytes(entry, *job);
        int q = insertLocked(d, entry, priority);
        // With 2 sleepers and 5 jobs, the first two insertions note a wake each; for the other
        // three wakeThreadForQueue finds the counts at zero and returns.
        if (q >= 0 && anySleepers)
        {
            wakeThreadForQueue(d, q);
        }
    }
    unlockQueue(d);
    ZV_TIMER_END();
}

// The waker, not the sleeper, lowers the count, so later wakes in the same hold pick another
// thread and each count is matched by one release. The caller holds the lock and has checked that
// the count is above zero.
void zvJobQueue::wakeThreadType(DynamicData* data, int threadType)
{
    data->m_numThreadsWaiting[threadType]--;
    m_pendingWakes[threadType]++;
    m_hasPendingWakes = true;
}

bool zvJobQueue::hasSleepers(const DynamicData* data)
{
    // The counts read as whole words: this runs for every added, split and follow-up job.
    constexpr size_t BYTES = sizeof(data->m_numThreadsWaiting);
    static_assert(BYTES > 8 && BYTES <= 16, "the counts fit two words");
    // Zeroed first because the counts may fill less than 16 bytes, and leftover bits would read as
    // a sleeper.
    zvUint64 words[2] = {0, 0};
    std::memcpy(words, data->m_numThreadsWaiting, BYTES);
    return (words[0] | words[1]) != 0;
}

void zvJobQueue::wakeThreadForQueue(DynamicData* data, int queueIndex)
{
    ZV_ASSERT(0xF0323454, !data->m_jobQueue[queueIndex].isEmpty(), "!queue->isEmpty()");
    // While every thread is busy there is nobody to wake: skip the search of
    // the rings, the common case for each added, split or follow-up job.
    if (!hasSleepers(data))
    {
        return;
    }
    // Cache and custom rings share their number with the thread type that searches them first, so
    // that type is preferred. The first job type ring has the number of the master's own type, if
    // it has one, so a job there wakes a sleeping master first.
    if (queueIndex < m_numQueueSemaphores && data->m_numThreadsWaiting[queueIndex] != 0)
    {
        wakeThreadType(data, queueIndex);
    }
    else
    {
        releaseOneWaitingThread(data);
    }
}

// Wakes at most one thread, and only if some ring holds work. A thread whose own cache or custom
// ring has jobs is preferred; failing that, the first sleeping type will do, as the search rows
// also reach rings other than their own.
void zvJobQueue::releaseOneWaitingThread(DynamicData* data)
{
    bool work = false;
    for (int r = m_cpuThreadIndexToSemaphoreIndexBegin; r < m_cpuThreadIndexToSemaphoreIndexEnd; r++)
    {
        if (!data->m_jobQueue[r].isEmpty())
        {
            work = true;
            if (data->m_numThreadsWaiting[r] > 0)
            {
                wakeThreadType(data, r);
                return;
            }
        }
    }
    for (int r = m_cpuTypesQueuesBegin; r < m_numJobQueues && !work; r++)
    {
        work = !data->m_jobQueue[r].isEmpty();
    }
    if (work)
    {
        for (int t = m_cpuCacheQueuesBegin; t < m_numQueueSemaphores; t++)
        {
            if (data->m_numThreadsWaiting[t] > 0)
            {
                wakeThreadType(data, t);
                return;
            }
        }
    }
}

void zvJobQueue::releaseAllWaitingThreads(DynamicData* data)
{
    for (int t = m_cpuCacheQueuesBegin; t < m_numQueueSemaphores; t++)
    {
        int n = data->m_numThreadsWaiting[t];
        data->m_numThreadsWaiting[t] = 0;
        if (n > 0)
        {
            // Added, not assigned, because the same hold may already have noted wakes for this
            // type: 1 pending and 3 waiting make 4 releases.
            m_pendingWakes[t] = zvInt16(m_pendingWakes[t] + n);
            m_hasPendingWakes = true;
        }
    }
}

// Takes the first job in the calling thread's search order and returns its ring, or -1 if those
// rings are empty. The job is counted as active in the same hold that removes it, so other threads
// see it as either queued or running and do not take the queue for idle.
int zvJobQueue::takeNextJobLocked(JobQueueEntry& job, DynamicData* data)
{
    int row = zvWorkerIndex == 0 ? m_masterThreadQueue : m_threadTypeByWorker[zvWorkerIndex];
    for (const zvInt8* p = m_nextQueueToGet[row]; *p != -1; p++)
    {
        int r = *p;
        if (!data->m_jobQueue[r].isEmpty())
        {
            JobQueueEntry local;
            data->m_jobQueue[r].dequeue(local);
            // A pop function may hand out part of a job and keep the rest in local, which goes
            // back to the front for another thread. The part handed out must keep the type of
            // local: the active count rises by local's type here and falls by the finished job's
            // type later.
            if (m_popJobFunc(*this, data, local, job) == DO_NOT_POP_QUEUE_ENTRY)
            {
                data->m_jobQueue[r].enqueueInFront(local);
                wakeThreadForQueue(data, r);
            }
            data->m_numActiveJobs[local.job().m_jobType]++;
            return r;
        }
    }
    return -1;
}

// Entered with the lock held and left with it released on every path. Returns a JobStatus, or -1
// after a sleep, upon which the caller must lock and try again, because a wake promises no job.
int zvJobQueue::findNextJob(int queueOfNewJob, DynamicData* data, WaitStatus waitStatus, JobQueueEntry& jobOut)
{
    int taken = takeNextJobLocked(jobOut, data);
    // If the thread took its job from the ring that just gained one, that ring has no more work
    // than before and nobody else is needed.
    if (queueOfNewJob != -1 && queueOfNewJob != taken && !data->m_jobQueue[queueOfNewJob].isEmpty())
    {
        wakeThreadForQueue(data, queueOfNewJob);
    }
    if (taken != -1)
    {
        unlockQueue(data);
        return GOT_NEXT_JOB;
    }

    bool otherTypesWork = false;
    for (int r = m_cpuThreadIndexToSemaphoreIndexBegin; r < m_cpuThreadIndexToSemaphoreIndexEnd; r++)
    {
        otherTypesWork = otherTypesWork || !data->m_jobQueue[r].isEmpty();
    }
    if (!otherTypesWork)
    {
        zvUint32 workBits = 0;
        for (int t = 0; t < m_numJobTypes; t++)
        {
            if (data->m_numActiveJobs[t] > 0 || !data->m_jobQueue[m_cpuTypesQueuesBegin + t].isEmpty())
            {
                workBits |= 1u << t;
            }
        }
        // The master can finish while types outside its flags still run. With flags 101 and only
        // type 1 busy, the work bits are 010, the overlap is zero and the master is done, although
        // the queue as a whole is not idle.
        bool masterIdle = (workBits & data->m_masterThreadFinishingFlags) == 0;
        bool allIdle = workBits == 0;
        if (masterIdle)
        {
            if (zvWorkerIndex == 0)
            {
                if (allIdle)
                {
                    // The wait policy is not consulted for the master. The workers are woken so
                    // that they test for the end themselves; under WAIT_INDEFINITELY they go back
                    // to sleep.
                    releaseAllWaitingThreads(data);
                }
                unlockQueue(data);
                return ALL_JOBS_FINISHED;
            }
            int masterType = m_threadTypeByWorker[0];
            // The last job of the master's types may have ended on this worker, and a sleeping
            // master would not notice without being told.
            if (data->m_numThreadsWaiting[masterType] > 0)
            {
                wakeThreadType(data, masterType);
            }
        }
        if (allIdle && data->m_waitPolicy != WAIT_INDEFINITELY)
        {
            releaseAllWaitingThreads(data);
            unlockQueue(data);
            return ALL_JOBS_FINISHED;
        }
    }

    if (waitStatus == DO_NOT_WAIT_FOR_NEXT_JOB)
    {
        unlockQueue(data);
        return NO_JOBS_AVAILABLE;
    }
    int myType = m_threadTypeByWorker[zvWorkerIndex];
    // Counted before the lock is released, so whoever adds a job next sees this thread as waiting.
    // A release that comes before the acquire below is kept by the semaphore, so no wake is lost
    // in between.
    data->m_numThreadsWaiting[myType]++;
    unlockQueue(data);
    ZV_TIMER_BEGIN("TtNoJobAvailable");
    m_queueSemaphores[myType]->acquire();
    ZV_TIMER_END();
    return -1;
}

zvJobQueue::JobStatus zvJobQueue::getNextJob(JobQueueEntry& job, WaitStatus waitStatus)
{
    return finishJobAndGetNextJob(ZV_NULL, job, waitStatus);
}

// Finishes a job without fetching another, and without testing whether the queue became idle; that
// test is in findNextJob. With a flag other than FINISH_FLAG_NORMAL the job stays counted as
// active, which keeps its type from looking finished.
void zvJobQueue::finishJob(const JobQueueEntry* oldJob, FinishJobFlag flag)
{
    if (!checkThread())
    {
        return;
    }
    if (oldJob == ZV_NULL)
    {
        ZV_ASSERT(0x975EFAE9, false, "oldJob != ZV_NULL");
        return;
    }
    ZV_TIMER_BEGIN("TtfinishJob");
    DynamicData* d = lockQueue();
    int type = oldJob->job().m_jobType;
    JobQueueEntryInput created;
    // The follow-up job is inserted in the same hold that lowers the active count, so no thread
    // can see the type as idle between the two.
    if (m_finishJobFunc(*this, d, *oldJob, created) == JOB_CREATED)
    {
        int q = insertLocked(d, created.m_job, created.m_jobPriority);
        if (q >= 0)
        {
            wakeThreadForQueue(d, q);
        }
    }
    if (flag == FINISH_FLAG_NORMAL && type < m_numJobTypes)
    {
        d->m_numActiveJobs[type]--;
    }
    unlockQueue(d);
    ZV_TIMER_END();
}

zvJobQueue::JobStatus zvJobQueue::finishJobAndGetNextJob(const JobQueueEntry* oldJob, JobQueueEntry& jobOut,
                                                         WaitStatus waitStatus)
{
    if (!checkThread())
    {
        // Reported as finished so that a loop such as processAllJobs ends instead of asking again.
        return ALL_JOBS_FINISHED;
    }
    ZV_TIMER_BEGIN("TtGetNextJob");
    int result;
    do
    {
        DynamicData* d = lockQueue();
        int newQueue = -1;
        if (oldJob != ZV_NULL)
        {
            int type = oldJob->job().m_jobType;
            JobQueueEntryInput created;
            if (m_finishJobFunc(*this, d, *oldJob, created) == JOB_CREATED)
            {
                newQueue = insertLocked(d, created.m_job, created.m_jobPriority);
            }
            if (type < m_numJobTypes)
            {
                d->m_numActiveJobs[type]--;
            }
            // The loop runs again after a sleep, and the old job must be finished once only. It
            // also lets oldJob and jobOut be the same entry, as in processAllJobs: the old job is
            // done with before findNextJob overwrites it.
            oldJob = ZV_NULL;
        }
        result = findNextJob(newQueue, d, waitStatus, jobOut);
    } while (result == -1);
    ZV_TIMER_END();
    return JobStatus(result);
}

// Ends a job of oldJobType, queues the job in jobInOut and returns the next one in the same entry,
// all in one hold. The finish function is not called. A negative oldJobType leaves the active
// counts alone.
zvJobQueue::JobStatus zvJobQueue::finishAddAndGetNextJob(int oldJobType, JobPriority priority, JobQueueEntry& jobInOut,
                                                         WaitStatus waitStatus)
{
    if (!checkThread())
    {
        return ALL_JOBS_FINISHED;
    }
    ZV_TIMER_BEGIN("TtGetNextJob");
    DynamicData* d = lockQueue();
    if (oldJobType >= 0 && oldJobType < m_numJobTypes)
    {
        d->m_numActiveJobs[oldJobType]--;
    }
    int newQueue = insertLocked(d, jobInOut, priority);
    int result = findNextJob(newQueue, d, waitStatus, jobInOut);
    while (result == -1)
    {
        d = lockQueue();
        // The new job was dealt with in the first attempt, so the retries pass -1.
        result = findNextJob(-1, d, waitStatus, jobInOut);
    }
    ZV_TIMER_END();
    return JobStatus(result);
}

zvJobQueue::JobStatus zvJobQueue::processAllJobs(bool addTimers)
{
    JobQueueEntry entry;
    JobStatus status = getNextJob(entry, WAIT_FOR_NEXT_JOB);
    while (status == GOT_NEXT_JOB)
    {
        const zvJob& job = entry.job();
        // Copied out because job refers to entry, which the process function overwrites with the
        // next job; onEndJob below still needs the old type.
        int type = job.m_jobType;
        int subType = job.m_jobSubType;
        // A job that names no process function is finished without running.
        if (type >= m_numJobTypes)
        {
            ZV_ASSERT(0xAFE1A255, false, "Invalid job type. Type exceeds allowed m_numJobTypes.");
            // The job was counted as active when it was taken, so it has to be finished even
            // though it did not run; otherwise its type would count as busy forever.
            status = finishJobAndGetNextJob(&entry, entry, WAIT_FOR_NEXT_JOB);
            continue;
        }
        const zvJobHandlerFuncs& funcs = m_jobFuncs[type];
        if (subType >= funcs.m_numProcessJobFuncs || funcs.m_processJobFuncs == ZV_NULL ||
            funcs.m_processJobFuncs[subType] == ZV_NULL)
        {
            ZV_ASSERT(0xAFE1A256, false, "Invalid job type. No function registered");
            status = finishJobAndGetNextJob(&entry, entry, WAIT_FOR_NEXT_JOB);
            continue;
        }
        if (addTimers)
        {
            zvMonitorStream::writeTimer(s_jobTimerLabels[type]);
        }
        if (m_externalJobProfiler)
        {
            m_externalJobProfiler->onStartJob(zvJobType(type), zvUint32(subType));
        }
        // The process function must finish its job and fetch the next into the same entry, for
        // instance through finishJobAndGetNextJob, and return that status. Returning GOT_NEXT_JOB
        // without a new job would run the old entry again.
        status = funcs.m_processJobFuncs[subType](*this, entry);
        if (m_externalJobProfiler)
        {
            m_externalJobProfiler->onEndJob(zvJobType(type));
        }
        if (addTimers)
        {
            ZV_TIMER_END();
        }
    }
    return status;
}

zvJobQueue::JobPopFuncResult zvJobQueue::popDispatcher(zvJobQueue& queue, DynamicData* data, JobQueueEntry& jobIn,
                                                       JobQueueEntry& jobOut)
{
    int type = jobIn.job().m_jobType;
    if (type >= queue.m_numJobTypes)
    {
        std::memcpy(&jobOut, &jobIn, sizeof(jobOut));
        return POP_QUEUE_ENTRY;
    }
    // A type whose handler has a null pop function is not split: the whole entry is handed out and
    // leaves the ring.
    if (queue.m_jobFuncs[type].m_popJobFunc == ZV_NULL)
    {
        std::memcpy(&jobOut, &jobIn, sizeof(jobOut));
        return POP_QUEUE_ENTRY;
    }
    return queue.m_jobFuncs[type].m_popJobFunc(queue, data, jobIn, jobOut);
}

// Called with the lock held, so a finish function should be short and must not wait for other
// jobs. A null function means that the type creates no follow-up jobs.
zvJobQueue::JobCreationStatus zvJobQueue::finishDispatcher(zvJobQueue& queue, DynamicData* data,
                                                           const JobQueueEntry& jobIn,
                                                           JobQueueEntryInput& newJobCreated)
{
    int type = jobIn.job().m_jobType;
    if (type >= queue.m_numJobTypes || queue.m_jobFuncs[type].m_finishJobFunc == ZV_NULL)
    {
        return NO_JOB_CREATED;
    }
    return queue.m_jobFuncs[type].m_finishJobFunc(queue, data, jobIn, newJobCreated);
}
