#pragma once

// Batched world queries: the command records a caller fills, the jobs that
// carry slices of them through the job queue (ray casts as job type 3,
// linear casts and closest points as job type 2) and the functions that
// process them. Every job of one batch shares a header whose count of open
// jobs the queue's finish hook lowers; the last one releases the batch's
// semaphore.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpCastCollidable.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>

class zvSemaphore;
class zvThreadPool;
struct zvpProcessCollisionInput;

struct alignas(16) zvpWorldRayCastCommand
{
    static constexpr int MAXIMUM_RESULTS_CAPACITY = 32;

    zvpWorldRayCastInput m_rayInput;
    /// 16-byte aligned; the nearest hits, nearest first.
    zvpWorldRayCastOutput* m_results;
    zvInt32 m_resultsCapacity;
    /// Written by the job.
    zvInt32 m_numResultsOut;
};

struct alignas(16) zvpWorldLinearCastCommand
{
    static constexpr int MAXIMUM_RESULTS_CAPACITY = 16;

    zvpLinearCastInput m_input;
    const zvpCollidable* m_collidable;
    /// 16-byte aligned; the earliest hits, earliest first.
    zvpRootCdPoint* m_results;
    zvInt32 m_resultsCapacity;
    /// Written by the job.
    zvInt32 m_numResultsOut;
};

struct alignas(16) zvpWorldGetClosestPointsCommand
{
    const zvpCollidable* m_collidable;
    /// 16-byte aligned; the closest points, closest first.
    zvpRootCdPoint* m_results;
    zvInt32 m_resultsCapacity;
    /// Set to 0 when the job is set up, then written by the job.
    zvInt32 m_numResultsOut;
};

struct alignas(16) zvpCollisionQueryJobHeader
{
    /// Jobs of the batch not yet finished.
    zvInt32 m_openJobs;
};

/// What the three query jobs share after the queue's header.
struct zvpCollisionQueryJob : public zvJob
{
    static constexpr int MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK = 64;

    zvpCollisionQueryJob(zvUint8 subType, zvUint8 type, zvUint8 spuType, zvUint16 size)
        : zvJob(subType, type, spuType, size)
    {
    }

    zvSemaphore* m_semaphore = ZV_NULL;
    zvpCollisionQueryJobHeader* m_sharedJobHeaderOnPpu = ZV_NULL;
    const zvpProcessCollisionInput* m_collisionInput = ZV_NULL;
    zvUint32* m_jobDoneFlag = ZV_NULL;
    const zvpBroadPhase* m_broadphase = ZV_NULL;
    zvInt32 m_numCommandsPerTask = 0;
    zvInt32 m_numCommands = 0;
    /// Checks done by the constructor all passed.
    zvBool m_valid = false;
};

struct zvpWorldRayCastJob : public zvpCollisionQueryJob
{
    enum
    {
        SUB_TYPE = 1
    };
    /// Validates the commands (reported) and sets the header's open jobs to ceil(n / per task), 1 for none.
    zvpWorldRayCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                       zvpWorldRayCastCommand* commands, int numCommands, const zvpBroadPhase* broadphase,
                       zvSemaphore* semaphore, int numCommandsPerTask = MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK);

    zvpWorldRayCastCommand* m_commandArray;
    /// Kept null: bundles are not cast here.
    void* m_bundleCommandArray = ZV_NULL;
    zvInt32 m_numBundleCommands = 0;
};

struct zvpWorldLinearCastJob : public zvpCollisionQueryJob
{
    enum
    {
        SUB_TYPE = 4
    };
    zvpWorldLinearCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                          zvpWorldLinearCastCommand* commands, int numCommands, const zvpBroadPhase* broadphase,
                          zvSemaphore* semaphore, int numCommandsPerTask = MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK);

    zvpWorldLinearCastCommand* m_commandArray;
};

struct zvpWorldGetClosestPointsJob : public zvpCollisionQueryJob
{
    enum
    {
        SUB_TYPE = 2
    };
    /// Also sets every command's m_numResultsOut to 0.
    zvpWorldGetClosestPointsJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                                zvpWorldGetClosestPointsCommand* commands, int numCommands,
                                const zvpBroadPhase* broadphase, zvReal tolerance, zvSemaphore* semaphore,
                                int numCommandsPerTask = MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK);

    zvReal m_tolerance;
    zvpWorldGetClosestPointsCommand* m_commandArray;
};

ZV_JOB_FITS_QUEUE_ENTRY(zvpWorldRayCastJob);
ZV_JOB_FITS_QUEUE_ENTRY(zvpWorldLinearCastJob);
ZV_JOB_FITS_QUEUE_ENTRY(zvpWorldGetClosestPointsJob);

namespace zvpWorldQueryJobs
{
    /// Keeps the `capacity` points of smallest distance in results, smallest first.
    class NearestCdPoints : public zvpCdPointCollector
    {
    public:
        NearestCdPoints(zvpRootCdPoint* results, int capacity) : m_results(results), m_capacity(capacity) {}

        void addCdPoint(const zvpCdPoint& point) override;

        zvpRootCdPoint* m_results;
        int m_capacity;
        int m_count = 0;
    };

    /// Each job's commands, cast with the world casters into their own results.
    zvJobQueue::JobStatus processRayCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);
    zvJobQueue::JobStatus processLinearCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);
    zvJobQueue::JobStatus processGetClosestPointsJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);

    /// The fields every query job shares, thread affinity any.
    void fillJob(zvpCollisionQueryJob& job, const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                 int numCommands, const zvpBroadPhase* broadphase, zvSemaphore* semaphore, int numCommandsPerTask);

    /// Handlers of job types 2 and 3 (the other sub types of those types stay empty).
    void registerJobHandlers(zvJobQueue& queue);
    /// registerJobHandlers when the queue has no handler of type 3 yet.
    void registerJobHandlersOnce(zvJobQueue& queue);

    /// Every overlapping candidate of the collidable's box grown by expansion, in broadphase order: the
    /// collidable itself, pairs the input's filter refuses and shapeless or out-of-table candidates skipped.
    /// visit(candidate, the dispatcher's functions of the pair) returns false to stop.
    template <typename VISIT>
    void forEachCandidate(const zvpBroadPhase& broadPhase, const zvpCollidable& collidable,
                          const zvpCollisionInput& input, zvReal expansion, VISIT&& visit);

    /// The closest points of the collidable against the broadphase, through the dispatcher's functions.
    void getClosestPoints(const zvpBroadPhase& broadPhase, const zvpCollidable& collidable,
                          const zvpCollisionInput& input, zvReal expansion, zvpCdPointCollector& collector);

    /// Processes the queue with the pool (may be null) and the calling thread, then waits on the job's semaphore.
    void waitForBatch(const zvpCollisionQueryJob& job, zvJobQueue* queue, zvThreadPool* pool);

    /// Posts the job's commands in jobs of at most numCommandsPerJob, sets the header's open count to the
    /// number posted, has the pool and the calling thread process the queue and waits for the last job.
    template <typename JOB> void runBatch(const JOB& job, zvJobQueue* queue, zvThreadPool* pool, int numCommandsPerJob)
    {
        const int n = job.m_numCommands;
        const int perJob = numCommandsPerJob > 0 ? numCommandsPerJob : n;
        job.m_sharedJobHeaderOnPpu->m_openJobs = (n + perJob - 1) / perJob;
        for (int first = 0; first < n; first += perJob)
        {
            JOB slice = job;
            slice.m_commandArray = job.m_commandArray + first;
            slice.m_numCommands = n - first < perJob ? n - first : perJob;
            queue->addJob(slice, zvJobQueue::JOB_LOW_PRIORITY);
        }
        waitForBatch(job, queue, pool);
    }
} // namespace zvpWorldQueryJobs

template <typename VISIT>
void zvpWorldQueryJobs::forEachCandidate(const zvpBroadPhase& broadPhase, const zvpCollidable& collidable,
                                         const zvpCollisionInput& input, zvReal expansion, VISIT&& visit)
{
    zvAabb aabb;
    collidable.getShape()->getAabb(collidable.getTransform(), expansion, aabb);
    zvInplaceArray<zvpBroadPhaseHandlePair, 128> pairs;
    broadPhase.querySingleAabb(aabb, pairs);
    const int typeA = collidable.getShape()->getType();
    for (const zvpBroadPhaseHandlePair& pair : pairs)
    {
        const zvpCollidable* other = zvpCastCollidable(pair.m_b);
        if (other == ZV_NULL || other == &collidable)
            continue;
        if (input.m_filter && !input.m_filter->isCollisionEnabled(collidable, *other))
            continue;
        if (other->getShape() == ZV_NULL)
            continue;
        const int typeB = other->getShape()->getType();
        // Reported by the dispatcher; its tables end at the last type, so the candidate is left out.
        const zvpCollisionDispatcher::AgentFuncs& funcs = input.m_dispatcher->getAgent2Funcs(typeA, typeB, false);
        if (unsigned(typeA) >= ZV_MAX_SHAPE_TYPE || unsigned(typeB) >= ZV_MAX_SHAPE_TYPE)
            continue;
        if (!visit(*other, funcs))
            return;
    }
}
