#pragma once

// Batched casts against collidables the caller lists itself, for callers
// that already know what a query may meet (a phantom's overlap set, one
// pair): shape ray casts as job type 3 and pair linear casts as job type 2.
// A job is taken from the queue one task (a run of commands) at a time;
// its header counts the open tasks and the last one releases the job's
// semaphore.

#include <Rigidsim/Collide/Query/Multithreaded/zvpPairLinearCastCommand.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>

/// One ray against a list of collidables.
struct alignas(16) zvpShapeRayCastCommand
{
    static constexpr int MAXIMUM_NUM_COLLIDABLES = 64;
    static constexpr int MAXIMUM_RESULTS_CAPACITY = 96;

    /// In world space; m_collidable is not read.
    zvpShapeRayCastInput m_rayInput;
    /// The type code of the filter the ray input's shape-collection filter belongs to.
    zvInt32 m_filterType;
    /// The byte size of that filter, 0 when it is not copied anywhere.
    zvInt32 m_filterSize;
    /// 16-byte aligned; m_numCollidables entries, cast last to first.
    const zvpCollidable* const* m_collidables;
    zvInt32 m_numCollidables;
    /// 16-byte aligned; the nearest hits, one per collidable at most, nearest first.
    zvpWorldRayCastOutput* m_results;
    zvInt32 m_resultsCapacity;
    /// Written by the job.
    zvInt32 m_numResultsOut;
    zvUint8 m_flags;
};
static_assert(alignof(zvpShapeRayCastCommand) == 16 && sizeof(zvpShapeRayCastCommand) % 16 == 0);

struct zvpShapeRayCastJob : public zvpCollisionQueryJob
{
    enum
    {
        SUB_TYPE = 0,
        MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK = 90
    };
    /// Validates the job and its commands (reported; m_valid false when one failed) and sets the header's
    /// open tasks to (numCommands - 1) / numCommandsPerTask + 1.
    zvpShapeRayCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                       zvpShapeRayCastCommand* commands, int numCommands, zvSemaphore* semaphore,
                       int numCommandsPerTask = MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK);

    zvpShapeRayCastCommand* m_commandArray;
};

struct zvpPairLinearCastJob : public zvpCollisionQueryJob
{
    enum
    {
        SUB_TYPE = 3,
        MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK = 128
    };
    zvpPairLinearCastJob(const zvpProcessCollisionInput* input, zvpCollisionQueryJobHeader* header,
                         zvpPairLinearCastCommand* commands, int numCommands, zvSemaphore* semaphore,
                         zvReal maxExtraPenetration = 0.0f, zvReal startPointTolerance = 1.1920929e-07f,
                         zvReal iterativeLinearCastEarlyOutDistance = 0.01f, int iterativeLinearCastMaxIterations = 10,
                         int numCommandsPerTask = MAXIMUM_NUMBER_OF_COMMANDS_PER_TASK);

    zvReal m_maxExtraPenetration;
    zvReal m_startPointTolerance;
    zvReal m_iterativeLinearCastEarlyOutDistance;
    zvInt32 m_iterativeLinearCastMaxIterations;
    zvpPairLinearCastCommand* m_commandArray;
};

ZV_JOB_FITS_QUEUE_ENTRY(zvpShapeRayCastJob);
ZV_JOB_FITS_QUEUE_ENTRY(zvpPairLinearCastJob);

namespace zvpShapeQueryJobs
{
    /// Every command of the task: the nearest hit on each listed collidable, the nearest kept.
    zvJobQueue::JobStatus processShapeRayCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);
    /// Every command of the task through the dispatcher's linear cast of the pair.
    zvJobQueue::JobStatus processPairLinearCastJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);
    /// Pop hook of both: hands out the job's first task and leaves the rest queued.
    zvJobQueue::JobPopFuncResult popTask(zvJobQueue::JobQueueEntry& in, zvJobQueue::JobQueueEntry& out);
} // namespace zvpShapeQueryJobs
