#pragma once

// The job queue's hooks for the dynamics and collide job types. The pop
// functions hand a job out piece by piece (the rest stays at the front of
// the queue); the finish functions turn a finished piece into the next stage
// once the last piece of a stage is done. Together they are the job graph of
// one island's step. The queue calls them with its lock held, so the shared
// header's counters need no atomic operations here.

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>

struct zvpDynamicsJob;

namespace zvpDynamicsJobQueueUtils
{
    /// Entities or accumulators one piece covers.
    constexpr int NUM_ENTITIES_PER_PIECE = 128;
    constexpr int ACCUMULATOR_BYTES_PER_PIECE = 0x4000;
    /// Build tasks whose atom information one fill piece writes.
    constexpr int NUM_TASKS_PER_FILL_PIECE = 2;
    /// Set-up callbacks one piece fires when they may run side by side.
    constexpr int NUM_CALLBACKS_PER_PIECE = 64;
    constexpr int SECTOR_BYTES = 512;

    /// The thread whose share of the island a body place (0 to 255) lies in: the thread that takes a task
    /// of that place first, in each stage that reads or writes the task's schemas.
    inline int threadOfBodyPlace(int place, int numThreads)
    {
        return (place * numThreads) >> 8;
    }

    /// The parts a solve task's solve is cut into (a task made without parts has one).
    inline int numSolveParts(const zvpSolveConstraintBatchTask& task)
    {
        return task.m_numParts > 1 ? int(task.m_numParts) : 1;
    }
    /// Whether the batch jobs of the batch of task claim its parts, one job per thread, or each solves the
    /// part it is handed (one thread, or tasks made without their batch).
    inline bool claimsSolveParts(const zvpSolveConstraintBatchTask& task, int numThreads)
    {
        return numThreads > 1 && task.m_firstTaskInBatch != ZV_NULL;
    }
    /// Whether the island's batch jobs that claim parts go on from batch to batch, through the solver's
    /// steps, to the last step's last batch, instead of ending with their batch: where its widest batch keeps
    /// every thread busy, or its batches all have one part (one job then solves them all).
    inline bool solvesToLastBatch(const zvpBuildJacobianTaskHeader& header, int numThreads)
    {
        const int widest = header.m_solveTasks.m_widestBatchParts;
        return widest >= numThreads || widest == 1;
    }

    zvJobQueue::JobPopFuncResult popDynamicsJob(zvJobQueue& queue, zvJobQueue::DynamicData* data,
                                                zvJobQueue::JobQueueEntry& jobIn, zvJobQueue::JobQueueEntry& jobOut);
    zvJobQueue::JobPopFuncResult popCollideJob(zvJobQueue& queue, zvJobQueue::DynamicData* data,
                                               zvJobQueue::JobQueueEntry& jobIn, zvJobQueue::JobQueueEntry& jobOut);
    zvJobQueue::JobCreationStatus finishDynamicsJob(zvJobQueue& queue, zvJobQueue::DynamicData* data,
                                                    const zvJobQueue::JobQueueEntry& jobIn,
                                                    zvJobQueue::JobQueueEntryInput& jobOut);
    zvJobQueue::JobCreationStatus finishCollideJob(zvJobQueue& queue, zvJobQueue::DynamicData* data,
                                                   const zvJobQueue::JobQueueEntry& jobIn,
                                                   zvJobQueue::JobQueueEntryInput& jobOut);

    /// The build-Jacobians stage after accumulators, task creation or set-up callbacks: its jobs, one per
    /// thread, claim the tasks (see claimingJobs).
    void createBuildJacobiansJob(const zvpDynamicsJob& finished, zvpBuildJacobianTaskHeader* header, int numThreads,
                                 zvJobQueue::JobQueueEntryInput& jobOut);
    /// The jobs of a stage of numTasks tasks that claim them from the header's count: one per thread, at
    /// most one per task, so that the stage costs the queue a few turns instead of one per task.
    inline int claimingJobs(int numTasks, int numThreads)
    {
        const int n = numThreads > 1 ? numThreads : 1;
        return numTasks < n ? (numTasks > 0 ? numTasks : 1) : n;
    }
    /// Sector tasks the next hand-out or claim of a collide whose tasks report to a shared header takes: a
    /// share of the tasksLeft for each thread, down to one at the end.
    int collideTasksToHandOut(int tasksLeft, int numThreads);
    /// Starts a stage of the header whose jobs claim its numTasks tasks (or pieces): the stage's entry hands
    /// out claimingJobs of them, each counted by the stage's finish.
    void startClaimingStage(zvpBuildJacobianTaskHeader* header, int numTasks, int numThreads);
    /// With the queue locked: a split job for the job's island at the front when the header asks for one.
    void addSplitIslandJob(const zvpDynamicsJob& job, zvpBuildJacobianTaskHeader* header, zvJobQueue& queue,
                           zvJobQueue::DynamicData* data);

    /// Installs the pop and finish functions of the dynamics and collide job types and processJob as
    /// the job function of every one of their sub-types. Called before the first multithreaded step.
    void registerJobHandlers(zvJobQueue& queue, zvJobQueue::ProcessJobFunc processJob);
    /// The same with one job function per sub-type (DYNAMICS_JOB_END entries); null entries take fallback.
    void registerJobHandlers(zvJobQueue& queue, const zvJobQueue::ProcessJobFunc* perSubType,
                             zvJobQueue::ProcessJobFunc fallback);
} // namespace zvpDynamicsJobQueueUtils
