#pragma once

// The job records of a multithreaded world step. Every one names an island
// (by its index in the world's active islands), the island's shared task
// header and the step's thread structure; the sub-type selects the job
// function. Records are copied by value into 128-byte queue entries; each
// constructor takes the four shared fields from the job it follows.

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

#include <cstring>
#include <type_traits>

class zvpConstraintQueryIn;
class zvpEntity;
class zvpSimulationIsland;
class zvpVelocityAccumulator;
struct zvpAgentSectorHeader;
struct zvpBuildJacobianTask;
struct zvpBuildJacobianTaskHeader;
struct zvpMtThreadStructure;
struct zvpSolveConstraintBatchTask;

struct alignas(16) zvpDynamicsJob : public zvJob
{
    enum JobSubType
    {
        DYNAMICS_JOB_INTEGRATE = 0,
        DYNAMICS_JOB_BUILD_ACCUMULATORS = 1,
        DYNAMICS_JOB_CREATE_JACOBIAN_TASKS = 2,
        DYNAMICS_JOB_FIRE_JACOBIAN_SETUP_CALLBACK = 3,
        DYNAMICS_JOB_BUILD_JACOBIANS = 4,
        DYNAMICS_JOB_SPLIT_ISLAND = 5,
        DYNAMICS_JOB_SOLVE_CONSTRAINTS = 6,
        DYNAMICS_JOB_SOLVE_APPLY_GRAVITY = 7,
        DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH = 8,
        DYNAMICS_JOB_SOLVE_INTEGRATE_VELOCITIES = 9,
        DYNAMICS_JOB_SOLVE_EXPORT_RESULTS = 10,
        DYNAMICS_JOB_INTEGRATE_MOTION = 11,
        DYNAMICS_JOB_BROADPHASE = 12,
        DYNAMICS_JOB_AGENT_SECTOR = 13,
        DYNAMICS_JOB_POST_COLLIDE = 14,
        DYNAMICS_JOB_AGENT_NN_ENTRY = 15,
        DYNAMICS_JOB_FILL_JACOBIAN_TASKS = 16,
        DYNAMICS_JOB_FIRE_LOCAL_SETUP_CALLBACKS = 17,
        /// Finished in place of an integrate job that gave its thread away; creates nothing.
        DYNAMICS_JOB_DUMMY = 18,
        DYNAMICS_JOB_END = 19
    };

    /// Takes island index, island, header and thread structure from prev.
    zvpDynamicsJob(JobSubType subType, zvUint8 spuType, zvUint16 size, const zvpDynamicsJob& prev,
                   zvUint8 jobType = ZV_JOB_TYPE_DYNAMICS);
    zvpDynamicsJob(JobSubType subType, zvUint8 spuType, zvUint16 size, zvUint16 islandIndex,
                   zvpSimulationIsland* island, zvpBuildJacobianTaskHeader* header, zvpMtThreadStructure* tl,
                   zvUint8 jobType = ZV_JOB_TYPE_DYNAMICS);

    ZV_FORCE_INLINE JobSubType subType() const { return JobSubType(m_jobSubType); }

    /// Index in the world's active islands; never the fixed island's 0xFFFF.
    zvUint16 m_islandIndex;
    /// Refreshed from m_islandIndex each time a piece is popped.
    zvpSimulationIsland* m_island;
    zvpBuildJacobianTaskHeader* m_taskHeader;
    zvpMtThreadStructure* m_mtThreadStructure;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpDynamicsJob);

#define ZV_DYNAMICS_JOB_CONSTRUCTOR(JOB, SUBTYPE, SPU)                                                                 \
    explicit JOB(const zvpDynamicsJob& prev) : zvpDynamicsJob(SUBTYPE, SPU, zvUint16(sizeof(JOB)), prev) {}

struct zvpIntegrateJob : public zvpDynamicsJob
{
    /// The first job of a step: numIslands active islands from index 0.
    zvpIntegrateJob(zvpSimulationIsland* firstIsland, zvpMtThreadStructure* tl, int numIslands);
    ZV_DYNAMICS_JOB_CONSTRUCTOR(zvpIntegrateJob, DYNAMICS_JOB_INTEGRATE, 2)

    /// Consecutive from m_islandIndex.
    zvInt32 m_numIslands = 1;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpIntegrateJob);

struct zvpBuildAccumulatorsJob : public zvpDynamicsJob
{
    zvpBuildAccumulatorsJob(const zvpDynamicsJob& prev, zvpEntity* const* entities, int first, int num);

    zvpEntity* const* m_islandEntitiesArray;
    zvUint16 m_firstEntityIdx;
    zvUint16 m_numEntities;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpBuildAccumulatorsJob);

struct zvpCreateJacobianTasksJob : public zvpDynamicsJob
{
    ZV_DYNAMICS_JOB_CONSTRUCTOR(zvpCreateJacobianTasksJob, DYNAMICS_JOB_CREATE_JACOBIAN_TASKS, 1)
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpCreateJacobianTasksJob);

/// Writes the atom information of the laid-out tasks (the header's fills) from m_firstFill on.
struct zvpFillJacobianTasksJob : public zvpDynamicsJob
{
    zvpFillJacobianTasksJob(const zvpDynamicsJob& prev, int firstFill, int numFills);

    zvInt32 m_firstFill;
    zvInt32 m_numFills;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpFillJacobianTasksJob);

struct zvpFireJacobianSetupCallback : public zvpDynamicsJob
{
    ZV_DYNAMICS_JOB_CONSTRUCTOR(zvpFireJacobianSetupCallback, DYNAMICS_JOB_FIRE_JACOBIAN_SETUP_CALLBACK, 2)
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpFireJacobianSetupCallback);

/// The set-up callbacks [first, first + num) when none of the step's writes more than its own constraint's
/// points: handed out in pieces that run side by side.
struct zvpFireLocalSetupCallbacksJob : public zvpDynamicsJob
{
    zvpFireLocalSetupCallbacksJob(const zvpDynamicsJob& prev, int firstCallback, int numCallbacks);

    zvInt32 m_firstCallback;
    zvInt32 m_numCallbacks;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpFireLocalSetupCallbacksJob);

struct zvpBuildJacobiansJob : public zvpDynamicsJob
{
    zvpBuildJacobiansJob(const zvpDynamicsJob& prev, zvpBuildJacobianTask* task, const zvpConstraintQueryIn* queryIn,
                         zvUint8 solveInSingleThread);

    zvpBuildJacobianTask* m_buildJacobianTask;
    const zvpConstraintQueryIn* m_constraintQueryIn;
    zvUint8 m_solveInSingleThread;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpBuildJacobiansJob);

struct zvpSplitSimulationIslandJob : public zvpDynamicsJob
{
    ZV_DYNAMICS_JOB_CONSTRUCTOR(zvpSplitSimulationIslandJob, DYNAMICS_JOB_SPLIT_ISLAND, 2)
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpSplitSimulationIslandJob);

struct zvpSolveConstraintsJob : public zvpDynamicsJob
{
    /// The offsets from the header's buffer; on the second processor kind when solveOnOneProcessor.
    zvpSolveConstraintsJob(const zvpDynamicsJob& prev, const zvpBuildJacobianTaskHeader& header,
                           bool solveOnOneProcessor);

    void* m_buffer;
    zvInt32 m_bufferSize;
    zvInt32 m_accumulatorsOffset;
    zvInt32 m_schemasOffset;
    zvInt32 m_solverElemTempOffset;
    zvInt32 m_numSolverResults;
    zvInt32 m_numSolverElemTemps;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpSolveConstraintsJob);

/// The apply-gravity and integrate-velocities jobs split an accumulator range.
struct zvpAccumulatorRangeJob : public zvpDynamicsJob
{
    zvpAccumulatorRangeJob(JobSubType subType, const zvpDynamicsJob& prev, zvpVelocityAccumulator* begin,
                           zvpVelocityAccumulator* end, zvUint16 size);

    zvpVelocityAccumulator* m_accumulators;
    zvpVelocityAccumulator* m_accumulatorsEnd;
};

struct zvpSolveApplyGravityJob : public zvpAccumulatorRangeJob
{
    zvpSolveApplyGravityJob(const zvpDynamicsJob& prev, zvpVelocityAccumulator* begin, zvpVelocityAccumulator* end)
        : zvpAccumulatorRangeJob(DYNAMICS_JOB_SOLVE_APPLY_GRAVITY, prev, begin, end, sizeof(zvpSolveApplyGravityJob))
    {
    }
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpSolveApplyGravityJob);

struct zvpSolveConstraintBatchJob : public zvpDynamicsJob
{
    zvpSolveConstraintBatchJob(const zvpDynamicsJob& prev, zvpSolveConstraintBatchTask* task, int microStep);

    zvInt32 m_currentSolverMicroStep;
    /// Written by the job function from the solver information.
    zvInt32 m_numIterations;
    zvInt32 m_currentSolverIteration;
    /// The part of m_solveConstraintBatchTask the entry hands out next.
    zvUint16 m_part;
    /// Jobs the entry has still to hand out, this one included; 0 hands out one per part to the batch's end.
    zvUint16 m_jobsLeft;
    zvpSolveConstraintBatchTask* m_solveConstraintBatchTask;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpSolveConstraintBatchJob);

struct zvpSolveIntegrateVelocitiesJob : public zvpAccumulatorRangeJob
{
    zvpSolveIntegrateVelocitiesJob(const zvpDynamicsJob& prev, zvpVelocityAccumulator* begin,
                                   zvpVelocityAccumulator* end, int microStep);

    zvInt32 m_currentSolverMicroStep;
    /// Written by the job function.
    zvUint8 m_solvingFinished;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpSolveIntegrateVelocitiesJob);

struct zvpSolveExportResultsJob : public zvpDynamicsJob
{
    zvpSolveExportResultsJob(const zvpDynamicsJob& prev, zvpSolveConstraintBatchTask* task,
                             JobSubType subType = DYNAMICS_JOB_SOLVE_EXPORT_RESULTS,
                             zvUint16 size = sizeof(zvpSolveExportResultsJob));

    zvpSolveConstraintBatchTask* m_solveConstraintBatchTask;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpSolveExportResultsJob);

struct zvpIntegrateMotionJob : public zvpSolveExportResultsJob
{
    zvpIntegrateMotionJob(const zvpDynamicsJob& prev, zvpSolveConstraintBatchTask* firstSolveTask, void* buffer,
                          int firstEntity, int numEntities, bool withoutSolver, zvUint8 spuType = 1);

    void* m_buffer;
    zvUint16 m_numEntities;
    zvUint16 m_firstEntityIdx;
    /// Written by the job function: the integrators' inactive-frame result.
    zvInt32 m_numInactiveFrames;
    zvUint8 m_applyForcesAndStepMotionOnly;
    /// Jobs the entry still hands out when they claim the pieces, the header counting them (0: one job per
    /// piece).
    zvUint16 m_claimingJobsLeft = 0;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpIntegrateMotionJob);

struct zvpBroadPhaseJob : public zvpDynamicsJob
{
    zvpBroadPhaseJob(const zvpDynamicsJob& prev, zvpBuildJacobianTaskHeader* header);

    /// Consecutive from m_islandIndex.
    zvUint16 m_numIslands = 1;
    /// Set for the job that hands the islands their pairs of the step's single broadphase update.
    zvUint8 m_pairsReady = 0;
    /// Set once the job went back to the queue to wait for its island's export.
    zvUint8 m_waitedForExport = 0;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpBroadPhaseJob);

struct zvpPostCollideJob : public zvpDynamicsJob
{
    zvpPostCollideJob(const zvpDynamicsJob& prev, zvpAgentSectorHeader* header);

    zvpAgentSectorHeader* m_header;
    /// The island's agent jobs leave their bodies read-marked for this job to let go.
    zvUint8 m_bodiesHeld = 0;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpPostCollideJob);

struct zvpAgentBaseJob : public zvpDynamicsJob
{
    enum
    {
        MAX_AGENT_NN_ENTRIES_PER_TASK = 128
    };
    enum TrackType
    {
        TRACK_MIDPHASE = 1,
        TRACK_NARROWPHASE = 2
    };

    using zvpDynamicsJob::zvpDynamicsJob;

    zvpAgentSectorHeader* m_header = ZV_NULL;
    zvUint16 m_taskIndex = 0;
    zvUint16 m_numElements = 0;
    zvUint16 m_numElementsPerTask = 0;
    zvUint8 m_agentTrackType = 0;
    void* const* m_elements = ZV_NULL;
};

struct zvpAgentSectorBaseJob : public zvpAgentBaseJob
{
    using zvpAgentBaseJob::zvpAgentBaseJob;

    void setRange(const zvStepInfo& stepInfo, void* const* elements, int numElements, int elementsPerTask,
                  int taskIndex, int lastField);

    zvStepInfo m_stepInfo;
    const void* m_shapeKeyTrack = ZV_NULL;
    /// For entry jobs the same field is the collision-quality override (0 none, 1, 2).
    zvUint16 m_bytesUsedInLastSector = 0;
    /// Set when the island's bodies hold the read marks their integration left them for the collide: the tasks
    /// mark none themselves, and the island's post-collide job, or the job itself when it is the island's only
    /// one, lets them go.
    zvUint8 m_bodiesHeld = 0;
    /// Nonzero for a sector job whose copies, one per thread, claim its tasks from the header's count (see
    /// zvpAgentSectorHeader::m_tasksClaimed): in the queue the copies still to hand out, in a copy at least 1.
    zvUint8 m_claimingJobsLeft = 0;
    /// The header's count the copies claim from.
    zvUint8 m_claimTrack = 0;
};

struct zvpAgentSectorJob : public zvpAgentSectorBaseJob
{
    /// Job type 1, or 13 when the world uses the static-compound collide type.
    zvpAgentSectorJob(const zvpDynamicsJob& prev, const zvStepInfo& stepInfo, void* const* sectors, int numSectors,
                      int sectorsPerTask, int bytesInLastSector, int taskIndex, TrackType track,
                      zvUint8 jobType = ZV_JOB_TYPE_COLLIDE);
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpAgentSectorJob);

struct zvpAgentNnEntryJob : public zvpAgentSectorBaseJob
{
    zvpAgentNnEntryJob(const zvpDynamicsJob& prev, const zvStepInfo& stepInfo, void* const* entries, int numEntries,
                       int entriesPerTask, int qualityOverride, zvpAgentSectorHeader* header, int taskIndex);
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpAgentNnEntryJob);

/// A job record copied into a queue entry (the remaining bytes zeroed).
template <typename JOB> ZV_FORCE_INLINE void zvpWriteJobToEntry(const JOB& job, zvJobQueue::JobQueueEntry& entry)
{
    ZV_JOB_FITS_QUEUE_ENTRY(JOB);
    static_assert(std::is_trivially_copyable_v<JOB>, "jobs are copied by bytes");
    std::memset(entry.m_data, 0, sizeof(entry.m_data));
    std::memcpy(entry.m_data, &job, sizeof(JOB));
}

/// The record of a queue entry.
template <typename JOB> ZV_FORCE_INLINE JOB& zvpJobOf(zvJobQueue::JobQueueEntry& entry)
{
    return *reinterpret_cast<JOB*>(entry.m_data);
}
template <typename JOB> ZV_FORCE_INLINE const JOB& zvpJobOf(const zvJobQueue::JobQueueEntry& entry)
{
    return *reinterpret_cast<const JOB*>(entry.m_data);
}
