#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <cstdint>

using Entry = zvJobQueue::JobQueueEntry;
using EntryInput = zvJobQueue::JobQueueEntryInput;
using PopResult = zvJobQueue::JobPopFuncResult;
using Creation = zvJobQueue::JobCreationStatus;

namespace
{
    /// Hand-outs per thread over what is left of a shared-header collide: each takes that share of the
    /// remaining tasks, down to one at the end.
    constexpr int COLLIDE_SHARES_PER_THREAD = 4;

    /// The sector tasks a job covers, the last one partly filled.
    int tasksOf(const zvpAgentSectorBaseJob& job)
    {
        return (job.m_numElements + job.m_numElementsPerTask - 1) / job.m_numElementsPerTask;
    }

    /// Whether the job's tasks report to a shared header, which the post-collide merge reads in task order.
    bool reportsToSharedHeader(const zvpAgentSectorBaseJob& job)
    {
        return job.subType() == zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR && job.m_header != ZV_NULL;
    }

    /// Elements the next hand-out of the collide job takes. Sector jobs whose results go to a shared
    /// header take several whole tasks while many are left: the header keeps each task's slot, the job
    /// stores its results in its first, and the post-collide merge reads the slots in order, so the outcome
    /// is the same as one task per hand-out, with a fraction of the turns on the queue's lock.
    int elementsToHandOut(const zvpAgentSectorBaseJob& job, int numThreads)
    {
        const int perTask = job.m_numElementsPerTask;
        if (!reportsToSharedHeader(job))
            return perTask;
        return perTask * zvpDynamicsJobQueueUtils::collideTasksToHandOut(tasksOf(job), numThreads);
    }

    bool isAligned16(const void* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & 0xF) == 0;
    }

    zvpVelocityAccumulator* advance(zvpVelocityAccumulator* p, int bytes)
    {
        return reinterpret_cast<zvpVelocityAccumulator*>(reinterpret_cast<char*>(p) + bytes);
    }

    /// Copies the entry and refreshes the output's island; false when the index names no active island.
    bool copyAndCheckIsland(Entry& jobIn, Entry& jobOut)
    {
        ZV_ASSERT(0xF022D445, isAligned16(&jobOut), "Unaligned address");
        ZV_ASSERT(0xF022D446, isAligned16(&jobIn), "Unaligned address");
        jobOut = jobIn;
        zvpDynamicsJob& out = zvpJobOf<zvpDynamicsJob>(jobOut);
        if (out.m_islandIndex == ZV_INVALID_OBJECT_INDEX)
        {
            ZV_ASSERT(0xAD903191, false, "This function cannot process the fixed island!");
            return false;
        }
        const zvArray<zvpSimulationIsland*>& active = out.m_mtThreadStructure->m_world->m_activeSimulationIslands;
        if (out.m_islandIndex >= active.getSize())
        {
            ZV_ASSERT(0xAD903192, false, "islandIndex < world->m_activeSimulationIslands.getSize()");
            return false;
        }
        out.m_island = active[out.m_islandIndex];
        return true;
    }

    /// Moves the entry on by one piece of n; false when the rest fits one piece.
    template <typename INT> bool splitRange(INT& first, INT& num, INT& outNum, int n)
    {
        if (num <= n)
            return false;
        outNum = INT(n);
        first = INT(first + n);
        num = INT(num - n);
        return true;
    }

    bool splitEntityRange(zvUint16& first, zvUint16& num, zvUint16& outNum)
    {
        return splitRange(first, num, outNum, zvpDynamicsJobQueueUtils::NUM_ENTITIES_PER_PIECE);
    }

    /// The pieces a range of numEntities bodies is handed out in.
    int numEntityPieces(int numEntities)
    {
        return ((numEntities - 1) >> 7) + 1;
    }

    int numFillPieces(int numFills)
    {
        const int n = zvpDynamicsJobQueueUtils::NUM_TASKS_PER_FILL_PIECE;
        return (numFills + n - 1) / n;
    }

    int numCallbackPieces(int numCallbacks)
    {
        const int n = zvpDynamicsJobQueueUtils::NUM_CALLBACKS_PER_PIECE;
        return (numCallbacks + n - 1) / n;
    }

    /// Islands the next hand-out of the pairs job takes: a share of those left for each thread, down to one at
    /// the end. Each island's pairs and collide are its own, so a run of them in one job gives the same world.
    int pairsIslandsToHandOut(int numLeft, int numThreads)
    {
        const int share = numLeft / (COLLIDE_SHARES_PER_THREAD * (numThreads > 1 ? numThreads : 1));
        return share > 1 ? share : 1;
    }

    PopResult popBroadPhase(zvpBroadPhaseJob& in, zvpBroadPhaseJob& out, int numThreads)
    {
        zvpBuildJacobianTaskHeader* header = in.m_taskHeader;
        if (header != ZV_NULL && !header->m_newSplitIslands.isEmpty())
        {
            ZV_ASSERT(0xAD786654, out.m_island->m_entities.begin() != header->m_allEntities,
                      "Old entities not destroyed");
            zvArray<zvpSimulationIsland*>& active = in.m_mtThreadStructure->m_world->m_activeSimulationIslands;
            const int n = header->m_newSplitIslands.getSize();
            header->m_numIslandsAfterSplit += n;
            header->m_numAllIslands += n;
            in.m_islandIndex = zvUint16(active.getSize());
            in.m_numIslands = zvUint16(n);
            active.reserve(active.getSize() + n);
            for (zvpSimulationIsland* island : header->m_newSplitIslands)
            {
                island->m_storageIndex = zvUint16(active.getSize());
                active.pushBack(island);
            }
            header->m_newSplitIslands.clearAndDeallocate();
            // Before any of the header's broadphase jobs runs, so the step's update waits for the new islands.
            if (in.m_mtThreadStructure->m_world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED)
                static_cast<zvpMultiThreadedSimulation*>(in.m_mtThreadStructure->m_simulation)
                    ->addIslandsBeforeBroadPhase(n);
            out.m_numIslands = 1;
            return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        }
        const int take = in.m_pairsReady ? pairsIslandsToHandOut(in.m_numIslands, numThreads) : 1;
        if (in.m_numIslands <= take)
            return zvJobQueue::POP_QUEUE_ENTRY;
        in.m_islandIndex = zvUint16(in.m_islandIndex + take);
        in.m_numIslands = zvUint16(in.m_numIslands - take);
        out.m_numIslands = zvUint16(take);
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }

    PopResult popAccumulatorRange(zvpAccumulatorRangeJob& in, zvpAccumulatorRangeJob& out)
    {
        zvpVelocityAccumulator* split =
            advance(in.m_accumulators, zvpDynamicsJobQueueUtils::ACCUMULATOR_BYTES_PER_PIECE);
        if (split >= in.m_accumulatorsEnd)
            return zvJobQueue::POP_QUEUE_ENTRY;
        out.m_accumulatorsEnd = split;
        in.m_accumulators = split;
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }

    /// One task per piece: the entry moves on to the next task, the last goes whole.
    template <typename TASK> PopResult popOneTask(TASK*& entryTask)
    {
        if (entryTask->m_next == ZV_NULL)
            return zvJobQueue::POP_QUEUE_ENTRY;
        entryTask = entryTask->m_next;
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }

    /// Hands out the stage's claiming jobs, or else one task per job.
    template <typename TASK> PopResult popClaimingOrOneTask(zvpBuildJacobianTaskHeader* header, TASK*& entryTask)
    {
        if (header->m_claimingJobs == 0)
            return popOneTask(entryTask);
        return --header->m_claimingJobsLeft == 0 ? zvJobQueue::POP_QUEUE_ENTRY : zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }

    PopResult cannotPop()
    {
        ZV_ASSERT(0xAD789DDD, false, "Can't pop this job!!!");
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    void emit(const zvpDynamicsJob& job, EntryInput& jobOut)
    {
        jobOut.m_jobPriority = zvJobQueue::JOB_HIGH_PRIORITY;
        std::memset(jobOut.m_job.m_data, 0, sizeof(jobOut.m_job.m_data));
        std::memcpy(jobOut.m_job.m_data, &job, job.m_size);
    }

    zvpVelocityAccumulator* expectedAccumulatorsEnd(const zvpBuildJacobianTaskHeader& header)
    {
        return advance(header.m_accumulatorsBase, (header.m_numAllEntities + 1) * ZV_ACCUMULATOR_BYTES);
    }

    Creation createBroadPhaseJob(const zvpDynamicsJob& finished, EntryInput& jobOut)
    {
        emit(zvpBroadPhaseJob(finished, finished.m_taskHeader), jobOut);
        return zvJobQueue::JOB_CREATED;
    }

    /// Starts the batch job of the batch of numTasks tasks from first: one job per part of every task, or
    /// at most one per thread when the threads claim the parts (zvpCpuSolveConstraintBatchJob), so that a
    /// batch of many tasks costs the queue no more hand-overs than one of a few. An island whose widest
    /// batch keeps every thread busy, or whose batches all have one part, is solved by jobs that go on
    /// from batch to batch to the solve's end: its solve then costs the queue one hand-over instead of
    /// one per batch. Others end with their batch, so that a thread without a part of it takes another
    /// island's job instead of waiting for the batch's last part.
    Creation emitBatch(zvpSolveConstraintBatchJob& job, zvpSolveConstraintBatchTask* first, int numTasks,
                       zvpBuildJacobianTaskHeader* header, int numThreads, EntryInput& jobOut)
    {
        const int numPieces = numTasks * zvpDynamicsJobQueueUtils::numSolveParts(*first);
        const bool claims = zvpDynamicsJobQueueUtils::claimsSolveParts(*first, numThreads);
        const bool toLastBatch = claims && zvpDynamicsJobQueueUtils::solvesToLastBatch(*header, numThreads);
        const int numJobs = toLastBatch ? zvMath::min2(numThreads, int(header->m_solveTasks.m_widestBatchParts))
                            : claims    ? zvMath::min2(numThreads, numPieces)
                                        : numPieces;
        job.m_solveConstraintBatchTask = first;
        job.m_part = 0;
        // Claiming jobs are counted; else the entry ends with the last part.
        job.m_jobsLeft = zvUint16(claims ? numJobs : 0);
        header->m_openJobs = numJobs;
        emit(job, jobOut);
        return zvJobQueue::JOB_CREATED;
    }

    Creation firstBatch(const zvpDynamicsJob& finished, zvpBuildJacobianTaskHeader* header, int microStep,
                        int numThreads, EntryInput& jobOut)
    {
        zvpSolveConstraintBatchTask* first = header->m_solveTasks.m_firstSolveJacobiansTask;
        zvpSolveConstraintBatchJob job(finished, first, microStep);
        return emitBatch(job, first, header->m_solveTasks.m_firstBatchSize, header, numThreads, jobOut);
    }

    /// Whether the island's batch jobs take its whole solve, gravity and velocity integrations included: jobs
    /// that claim parts and go on to the last step's last batch.
    bool solvesWholeStep(const zvpBuildJacobianTaskHeader& header, int numThreads)
    {
        const zvpSolveConstraintBatchTask* first = header.m_solveTasks.m_firstSolveJacobiansTask;
        return first != ZV_NULL && zvpDynamicsJobQueueUtils::claimsSolveParts(*first, numThreads) &&
               zvpDynamicsJobQueueUtils::solvesToLastBatch(header, numThreads);
    }

    /// The motion pieces once the solve is finished; the same entry then hands out the exports. On several
    /// threads a job per thread (at most one per piece) claims the pieces from the header's count, where the
    /// entry handed out a job per piece, each a turn on the queue's lock: each of those jobs then stands for
    /// one of the jobs the broadphase waits for, in place of its pieces.
    Creation integrateMotion(const zvpDynamicsJob& finished, zvpBuildJacobianTaskHeader* header, int numThreads,
                             EntryInput& jobOut)
    {
        zvpSolveConstraintBatchTask* first = header->m_solveTasks.m_firstSolveJacobiansTask;
        ZV_ASSERT(0xAD8754AA, first != ZV_NULL, "You must have solve tasks to do export");
        zvpIntegrateMotionJob motion(finished, first, header->m_buffer, 0, header->m_numAllEntities, false);
        const int pieces = numEntityPieces(header->m_numAllEntities);
        if (numThreads > 1 && pieces > 1)
        {
            const int numJobs = zvpDynamicsJobQueueUtils::claimingJobs(pieces, numThreads);
            motion.m_claimingJobsLeft = zvUint16(numJobs);
            header->m_numUnfinishedJobsForBroadphase -= pieces - numJobs;
        }
        emit(motion, jobOut);
        return zvJobQueue::JOB_CREATED;
    }

    Creation finishBatch(const zvpSolveConstraintBatchJob& finished, zvpBuildJacobianTaskHeader* header, int numThreads,
                         EntryInput& jobOut)
    {
        const zvpSolveConstraintBatchTask* task = finished.m_solveConstraintBatchTask;
        zvpSolveConstraintBatchJob next = finished;
        if (task->m_numTasksInNextBatch != 0)
            return emitBatch(next, task->m_firstTaskInNextBatch, task->m_numTasksInNextBatch, header, numThreads,
                             jobOut);
        if (finished.m_currentSolverIteration + 1 < finished.m_numIterations)
        {
            next.m_currentSolverIteration++;
            return emitBatch(next, header->m_solveTasks.m_firstSolveJacobiansTask,
                             header->m_solveTasks.m_firstBatchSize, header, numThreads, jobOut);
        }
        ZV_ASSERT(0xAD785544, task->m_accumulators == header->m_accumulatorsBase, "Internal error.");
        ZV_ASSERT(0xAD7866DE, header->m_accumulatorsEnd == expectedAccumulatorsEnd(*header),
                  "Error in estimated accumulators end");
        if (solvesWholeStep(*header, numThreads))
        {
            // The batch jobs integrated the last step's velocities on their way out.
            return integrateMotion(finished, header, numThreads, jobOut);
        }
        emit(zvpSolveIntegrateVelocitiesJob(finished, header->m_accumulatorsBase, header->m_accumulatorsEnd,
                                            finished.m_currentSolverMicroStep),
             jobOut);
        header->m_openJobs = header->m_numIntegrateVelocitiesJobs;
        return zvJobQueue::JOB_CREATED;
    }

    Creation finishIntegrateVelocities(const zvpSolveIntegrateVelocitiesJob& finished,
                                       zvpBuildJacobianTaskHeader* header, int numThreads, EntryInput& jobOut)
    {
        if (!finished.m_solvingFinished)
        {
            Creation c = firstBatch(finished, header, finished.m_currentSolverMicroStep + 1, numThreads, jobOut);
            ZV_ASSERT(0xAD79D8D7,
                      zvpJobOf<zvpSolveConstraintBatchJob>(jobOut.m_job).m_currentSolverMicroStep ==
                          finished.m_currentSolverMicroStep + 1,
                      "internal error");
            return c;
        }
        return integrateMotion(finished, header, numThreads, jobOut);
    }

    zvpImpulseLimitBreachedHeader* breachesOf(const zvpSolveConstraintBatchTask& task)
    {
        return reinterpret_cast<zvpImpulseLimitBreachedHeader*>(task.m_schemas);
    }

    void finishExport(const zvpSolveExportResultsJob& finished, zvpBuildJacobianTaskHeader* header)
    {
        header->m_openJobs--;
        if (header->m_claimingJobs == 0)
        {
            zvpImpulseLimitBreachedHeader* breached = breachesOf(*finished.m_solveConstraintBatchTask);
            if (breached->m_numBreached != 0)
            {
                breached->m_next = header->m_impulseLimitsBreached;
                header->m_impulseLimitsBreached = breached;
            }
        }
        if (header->m_openJobs != 0)
            return;
        if (header->m_claimingJobs != 0)
        {
            // The claiming jobs only mark that a task breached a limit: the breaches are listed here in the
            // order one job per task, finishing in turn, lists them (the last task's first).
            header->m_claimingJobs = 0;
            if (header->m_impulseLimitsBreached != ZV_NULL)
            {
                header->m_impulseLimitsBreached = ZV_NULL;
                for (const zvpSolveConstraintBatchTask* t = header->m_solveTasks.m_firstSolveJacobiansTask; t != ZV_NULL;
                     t = t->m_next)
                    if (zvpImpulseLimitBreachedHeader* breached = breachesOf(*t); breached->m_numBreached != 0)
                    {
                        breached->m_next = header->m_impulseLimitsBreached;
                        header->m_impulseLimitsBreached = breached;
                    }
            }
        }
        header->setExportStatus(zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
    }

    Creation finishIntegrateMotion(const zvpIntegrateMotionJob& finished, zvpBuildJacobianTaskHeader* header,
                                   EntryInput& jobOut)
    {
        if (finished.m_numInactiveFrames <= 5)
            header->m_islandShouldBeDeactivated = 0;
        ZV_ASSERT(0xF0002123, finished.m_numEntities > 0, "imj.m_numEntities>0");
        // A claiming job stands for one; a job per piece for its piece.
        header->m_numUnfinishedJobsForBroadphase -=
            finished.m_claimingJobsLeft != 0 ? 1 : numEntityPieces(finished.m_numEntities);
        ZV_ASSERT(0xF0343212, header->m_numUnfinishedJobsForBroadphase >= 0, "openJobs >= 0");
        if (header->m_numUnfinishedJobsForBroadphase == 0)
            return createBroadPhaseJob(finished, jobOut);
        return zvJobQueue::NO_JOB_CREATED;
    }

    /// A claiming stage whose island is gone goes whole: the one copy handed out claims every task, and its
    /// finish alone must bring the stage's count to its end, where the copies never handed out would keep it open.
    void dropUnhandedClaimingCopies(Entry& jobIn)
    {
        zvpBuildJacobianTaskHeader* header = zvpJobOf<zvpDynamicsJob>(jobIn).m_taskHeader;
        switch (zvpJobOf<zvpDynamicsJob>(jobIn).subType())
        {
        case zvpDynamicsJob::DYNAMICS_JOB_BUILD_ACCUMULATORS:
        case zvpDynamicsJob::DYNAMICS_JOB_FILL_JACOBIAN_TASKS:
        case zvpDynamicsJob::DYNAMICS_JOB_BUILD_JACOBIANS:
        case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS:
            if (header != ZV_NULL && header->m_claimingJobs != 0 && header->m_claimingJobsLeft > 1)
            {
                header->m_openJobs -= header->m_claimingJobsLeft - 1;
                header->m_claimingJobsLeft = 0;
            }
            return;
        case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH:
        {
            zvpSolveConstraintBatchJob& in = zvpJobOf<zvpSolveConstraintBatchJob>(jobIn);
            if (header != ZV_NULL && in.m_jobsLeft > 1)
                header->m_openJobs -= in.m_jobsLeft - 1;
            return;
        }
        case zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION:
        {
            // Each motion copy stands for one of the jobs the broadphase waits for.
            zvpIntegrateMotionJob& in = zvpJobOf<zvpIntegrateMotionJob>(jobIn);
            if (header != ZV_NULL && in.m_claimingJobsLeft > 1)
                header->m_numUnfinishedJobsForBroadphase -= in.m_claimingJobsLeft - 1;
            return;
        }
        default:
            return;
        }
    }
} // namespace

PopResult zvpDynamicsJobQueueUtils::popDynamicsJob(zvJobQueue& queue, zvJobQueue::DynamicData*, Entry& jobIn,
                                                   Entry& jobOut)
{
    if (!copyAndCheckIsland(jobIn, jobOut))
    {
        dropUnhandedClaimingCopies(jobIn);
        return zvJobQueue::POP_QUEUE_ENTRY;
    }
    switch (zvpJobOf<zvpDynamicsJob>(jobIn).subType())
    {
    case zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE:
    {
        zvpIntegrateJob& in = zvpJobOf<zvpIntegrateJob>(jobIn);
        if (in.m_numIslands <= 1)
            return zvJobQueue::POP_QUEUE_ENTRY;
        zvpJobOf<zvpIntegrateJob>(jobOut).m_numIslands = 1;
        in.m_islandIndex++;
        in.m_numIslands--;
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }
    case zvpDynamicsJob::DYNAMICS_JOB_BUILD_ACCUMULATORS:
    {
        zvpBuildAccumulatorsJob& in = zvpJobOf<zvpBuildAccumulatorsJob>(jobIn);
        // Jobs that claim the pieces take the whole range each.
        if (in.m_taskHeader->m_claimingJobs != 0)
            return --in.m_taskHeader->m_claimingJobsLeft == 0 ? zvJobQueue::POP_QUEUE_ENTRY
                                                              : zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        return splitEntityRange(in.m_firstEntityIdx, in.m_numEntities,
                                zvpJobOf<zvpBuildAccumulatorsJob>(jobOut).m_numEntities)
                   ? zvJobQueue::DO_NOT_POP_QUEUE_ENTRY
                   : zvJobQueue::POP_QUEUE_ENTRY;
    }
    case zvpDynamicsJob::DYNAMICS_JOB_FILL_JACOBIAN_TASKS:
    {
        zvpFillJacobianTasksJob& in = zvpJobOf<zvpFillJacobianTasksJob>(jobIn);
        // Jobs that claim the pieces take the whole range each.
        if (in.m_taskHeader->m_claimingJobs != 0)
            return --in.m_taskHeader->m_claimingJobsLeft == 0 ? zvJobQueue::POP_QUEUE_ENTRY
                                                              : zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        return splitRange(in.m_firstFill, in.m_numFills, zvpJobOf<zvpFillJacobianTasksJob>(jobOut).m_numFills,
                          zvpDynamicsJobQueueUtils::NUM_TASKS_PER_FILL_PIECE)
                   ? zvJobQueue::DO_NOT_POP_QUEUE_ENTRY
                   : zvJobQueue::POP_QUEUE_ENTRY;
    }
    case zvpDynamicsJob::DYNAMICS_JOB_FIRE_LOCAL_SETUP_CALLBACKS:
    {
        zvpFireLocalSetupCallbacksJob& in = zvpJobOf<zvpFireLocalSetupCallbacksJob>(jobIn);
        return splitRange(in.m_firstCallback, in.m_numCallbacks,
                          zvpJobOf<zvpFireLocalSetupCallbacksJob>(jobOut).m_numCallbacks,
                          zvpDynamicsJobQueueUtils::NUM_CALLBACKS_PER_PIECE)
                   ? zvJobQueue::DO_NOT_POP_QUEUE_ENTRY
                   : zvJobQueue::POP_QUEUE_ENTRY;
    }
    case zvpDynamicsJob::DYNAMICS_JOB_BUILD_JACOBIANS:
    {
        zvpBuildJacobiansJob& in = zvpJobOf<zvpBuildJacobiansJob>(jobIn);
        return popClaimingOrOneTask(in.m_taskHeader, in.m_buildJacobianTask);
    }
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS:
    {
        zvpSolveExportResultsJob& in = zvpJobOf<zvpSolveExportResultsJob>(jobIn);
        return popClaimingOrOneTask(in.m_taskHeader, in.m_solveConstraintBatchTask);
    }
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_APPLY_GRAVITY:
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_INTEGRATE_VELOCITIES:
        return popAccumulatorRange(zvpJobOf<zvpAccumulatorRangeJob>(jobIn), zvpJobOf<zvpAccumulatorRangeJob>(jobOut));
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH:
    {
        // The batch's jobs, each handed the next part in order (which a job that claims parts does not keep to).
        zvpSolveConstraintBatchJob& in = zvpJobOf<zvpSolveConstraintBatchJob>(jobIn);
        // Claiming jobs find their parts themselves: the entry only counts them out.
        if (in.m_jobsLeft > 0)
            return --in.m_jobsLeft == 0 ? zvJobQueue::POP_QUEUE_ENTRY : zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        const int numParts = zvpDynamicsJobQueueUtils::numSolveParts(*in.m_solveConstraintBatchTask);
        if (in.m_solveConstraintBatchTask->m_isLastTaskInBatch && in.m_part + 1 >= numParts)
            return zvJobQueue::POP_QUEUE_ENTRY;
        if (++in.m_part >= numParts)
        {
            in.m_part = 0;
            in.m_solveConstraintBatchTask = in.m_solveConstraintBatchTask->m_next;
        }
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }
    case zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION:
    {
        zvpIntegrateMotionJob& in = zvpJobOf<zvpIntegrateMotionJob>(jobIn);
        // Claiming jobs take the whole range each; else the entry moves on by one piece.
        if (in.m_claimingJobsLeft != 0 ? --in.m_claimingJobsLeft != 0
                                       : splitEntityRange(in.m_firstEntityIdx, in.m_numEntities,
                                                          zvpJobOf<zvpIntegrateMotionJob>(jobOut).m_numEntities))
            return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        if (in.m_solveConstraintBatchTask == ZV_NULL)
            return zvJobQueue::POP_QUEUE_ENTRY;
        // The last motion piece goes out; the same entry then hands out the jobs that claim the exports of
        // the solve tasks (as many as the build tasks).
        in.m_jobSubType = zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS;
        zvpDynamicsJobQueueUtils::startClaimingStage(in.m_taskHeader, in.m_taskHeader->m_tasks.m_numBuildJacobianTasks,
                           queue.getHwSetup().m_numCpuThreads);
        return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    }
    case zvpDynamicsJob::DYNAMICS_JOB_BROADPHASE:
        return popBroadPhase(zvpJobOf<zvpBroadPhaseJob>(jobIn), zvpJobOf<zvpBroadPhaseJob>(jobOut),
                             queue.getHwSetup().m_numCpuThreads);
    case zvpDynamicsJob::DYNAMICS_JOB_CREATE_JACOBIAN_TASKS:
    case zvpDynamicsJob::DYNAMICS_JOB_FIRE_JACOBIAN_SETUP_CALLBACK:
    case zvpDynamicsJob::DYNAMICS_JOB_SPLIT_ISLAND:
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINTS:
    case zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE:
        return zvJobQueue::POP_QUEUE_ENTRY;
    default:
        return cannotPop();
    }
}

PopResult zvpDynamicsJobQueueUtils::popCollideJob(zvJobQueue& queue, zvJobQueue::DynamicData*, Entry& jobIn,
                                                  Entry& jobOut)
{
    if (!copyAndCheckIsland(jobIn, jobOut))
    {
        // The entry goes whole: the one copy handed out claims every task, and its finish alone must bring
        // the header's count to the post-collide, where the copies never handed out would keep it open.
        const zvpAgentSectorBaseJob& in = zvpJobOf<zvpAgentSectorBaseJob>(jobIn);
        if (zvpJobOf<zvpDynamicsJob>(jobIn).subType() == zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR &&
            reportsToSharedHeader(in) && in.m_claimingJobsLeft > 1)
            in.m_header->m_openJobs -= in.m_claimingJobsLeft - 1;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }
    const zvpDynamicsJob::JobSubType subType = zvpJobOf<zvpDynamicsJob>(jobIn).subType();
    if (subType == zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE)
        return zvJobQueue::POP_QUEUE_ENTRY;
    if (subType != zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR && subType != zvpDynamicsJob::DYNAMICS_JOB_AGENT_NN_ENTRY)
        return cannotPop();
    zvpAgentSectorBaseJob& in = zvpJobOf<zvpAgentSectorBaseJob>(jobIn);
    zvpAgentSectorBaseJob& out = zvpJobOf<zvpAgentSectorBaseJob>(jobOut);
    // Claiming copies take the whole range each.
    if (in.m_claimingJobsLeft != 0)
        return --in.m_claimingJobsLeft == 0 ? zvJobQueue::POP_QUEUE_ENTRY : zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
    const int take = elementsToHandOut(in, queue.getHwSetup().m_numCpuThreads);
    if (in.m_numElements <= take)
        return zvJobQueue::POP_QUEUE_ENTRY;
    in.m_numElements = zvUint16(in.m_numElements - take);
    in.m_taskIndex = zvUint16(in.m_taskIndex + take / in.m_numElementsPerTask);
    in.m_elements += take;
    out.m_numElements = zvUint16(take);
    if (subType == zvpDynamicsJob::DYNAMICS_JOB_AGENT_SECTOR)
        out.m_bytesUsedInLastSector = zvUint16(SECTOR_BYTES);
    return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
}

int zvpDynamicsJobQueueUtils::collideTasksToHandOut(int tasksLeft, int numThreads)
{
    const int share = tasksLeft / (COLLIDE_SHARES_PER_THREAD * (numThreads > 1 ? numThreads : 1));
    return share > 1 ? share : 1;
}

void zvpDynamicsJobQueueUtils::startClaimingStage(zvpBuildJacobianTaskHeader* header, int numTasks, int numThreads)
{
    const int numJobs = claimingJobs(numTasks, numThreads);
    header->m_claimingJobs = zvUint16(numJobs);
    header->m_claimingJobsLeft = zvUint16(numJobs);
    header->m_tasksClaimed = 0;
    header->m_openJobs = numJobs;
}

void zvpDynamicsJobQueueUtils::createBuildJacobiansJob(const zvpDynamicsJob& finished,
                                                       zvpBuildJacobianTaskHeader* header, int numThreads,
                                                       EntryInput& jobOut)
{
    ZV_ASSERT(0xAD5643DA, header->m_tasks.m_numBuildJacobianTasks != 0, "Internal error");
    emit(zvpBuildJacobiansJob(finished, header->m_tasks.m_buildJacobianTasks, header->m_constraintQueryIn,
                              header->m_solveInSingleThread),
         jobOut);
    zvpDynamicsJobQueueUtils::startClaimingStage(header, header->m_tasks.m_numBuildJacobianTasks, numThreads);
}

void zvpDynamicsJobQueueUtils::addSplitIslandJob(const zvpDynamicsJob& job, zvpBuildJacobianTaskHeader* header,
                                                 zvJobQueue& queue, zvJobQueue::DynamicData* data)
{
    if (!header->m_splitCheckRequested)
        return;
    Entry entry;
    zvpWriteJobToEntry(zvpSplitSimulationIslandJob(job), entry);
    queue.addJobQueueLocked(data, entry, zvJobQueue::JOB_HIGH_PRIORITY);
}

namespace
{
    Creation startCallbacksOrBuild(const zvpDynamicsJob& finished, zvpBuildJacobianTaskHeader* header,
                                   int numThreads, EntryInput& jobOut)
    {
        const int numCallbacks = header->m_tasks.m_numCallbackConstraints;
        if (numCallbacks > zvpDynamicsJobQueueUtils::NUM_CALLBACKS_PER_PIECE && !header->m_callbacksReachOut)
        {
            header->m_openJobs = numCallbackPieces(numCallbacks);
            header->m_callbackPiecesLeft = header->m_openJobs;
            emit(zvpFireLocalSetupCallbacksJob(finished, 0, numCallbacks), jobOut);
            return zvJobQueue::JOB_CREATED;
        }
        if (numCallbacks > 0)
        {
            emit(zvpFireJacobianSetupCallback(finished), jobOut);
            return zvJobQueue::JOB_CREATED;
        }
        zvpDynamicsJobQueueUtils::createBuildJacobiansJob(finished, header, numThreads, jobOut);
        return zvJobQueue::JOB_CREATED;
    }
} // namespace

Creation zvpDynamicsJobQueueUtils::finishDynamicsJob(zvJobQueue& queue, zvJobQueue::DynamicData* data,
                                                     const Entry& jobIn, EntryInput& jobOut)
{
    const zvpDynamicsJob& finished = zvpJobOf<zvpDynamicsJob>(jobIn);
    zvpBuildJacobianTaskHeader* header = finished.m_taskHeader;
    switch (finished.subType())
    {
    case zvpDynamicsJob::DYNAMICS_JOB_BUILD_ACCUMULATORS:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        header->m_claimingJobs = 0;
        emit(zvpCreateJacobianTasksJob(finished), jobOut);
        return zvJobQueue::JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_CREATE_JACOBIAN_TASKS:
        // Only the fill pieces look at the callbacks, to tell whether they may run side by side.
        header->m_callbacksReachOut = header->m_fills.m_fills.isEmpty();
        if (const int numFills = header->m_fills.m_fills.getSize(); numFills > 0)
        {
            // On several threads a job per thread (at most one per piece) claims the pieces from the header's
            // count, where the entry handed out a job per piece of two tasks' fills, each a turn on the queue's
            // lock: a big island's fills are some 80 pieces of a few microseconds.
            const int pieces = numFillPieces(numFills);
            const int numThreads = queue.getHwSetup().m_numCpuThreads;
            if (numThreads > 1 && pieces > 1)
                zvpDynamicsJobQueueUtils::startClaimingStage(header, pieces, numThreads);
            else
                header->m_openJobs = pieces;
            emit(zvpFillJacobianTasksJob(finished, 0, numFills), jobOut);
            return zvJobQueue::JOB_CREATED;
        }
        return startCallbacksOrBuild(finished, header, queue.getHwSetup().m_numCpuThreads, jobOut);
    case zvpDynamicsJob::DYNAMICS_JOB_FILL_JACOBIAN_TASKS:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        header->m_claimingJobs = 0;
        return startCallbacksOrBuild(finished, header, queue.getHwSetup().m_numCpuThreads, jobOut);
    case zvpDynamicsJob::DYNAMICS_JOB_FIRE_JACOBIAN_SETUP_CALLBACK:
        createBuildJacobiansJob(finished, header, queue.getHwSetup().m_numCpuThreads, jobOut);
        return zvJobQueue::JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_FIRE_LOCAL_SETUP_CALLBACKS:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        createBuildJacobiansJob(finished, header, queue.getHwSetup().m_numCpuThreads, jobOut);
        return zvJobQueue::JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_BUILD_JACOBIANS:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        header->m_claimingJobs = 0;
        if (!header->m_solveInSingleThread)
        {
            ZV_ASSERT(0xAD6775DA, !header->m_solveInSingleThreadOnPpuOnly, "Check: solveOnPpu => solveInSingleThread.");
            ZV_ASSERT(0xAD7866DD, header->m_accumulatorsEnd == expectedAccumulatorsEnd(*header),
                      "Error in estimated accumulators end");
            const int numThreads = queue.getHwSetup().m_numCpuThreads;
            if (solvesWholeStep(*header, numThreads))
            {
                // The batch jobs apply the gravity themselves before their first batch.
                firstBatch(finished, header, 0, numThreads, jobOut);
            }
            else
            {
                emit(zvpSolveApplyGravityJob(finished, header->m_accumulatorsBase, header->m_accumulatorsEnd), jobOut);
                header->m_openJobs = header->m_numApplyGravityJobs;
            }
        }
        else
        {
            emit(zvpSolveConstraintsJob(finished, *header, header->m_solveInSingleThreadOnPpuOnly != 0), jobOut);
        }
        addSplitIslandJob(finished, header, queue, data);
        return zvJobQueue::JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_SPLIT_ISLAND:
        if (--header->m_numUnfinishedJobsForBroadphase == 0)
            return createBroadPhaseJob(finished, jobOut);
        return zvJobQueue::NO_JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINTS:
        header->setExportStatus(zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
        return zvJobQueue::NO_JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_APPLY_GRAVITY:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        return firstBatch(finished, header, 0, queue.getHwSetup().m_numCpuThreads, jobOut);
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        return finishBatch(zvpJobOf<zvpSolveConstraintBatchJob>(jobIn), header, queue.getHwSetup().m_numCpuThreads,
                           jobOut);
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_INTEGRATE_VELOCITIES:
        if (--header->m_openJobs != 0)
            return zvJobQueue::NO_JOB_CREATED;
        return finishIntegrateVelocities(zvpJobOf<zvpSolveIntegrateVelocitiesJob>(jobIn), header,
                                         queue.getHwSetup().m_numCpuThreads, jobOut);
    case zvpDynamicsJob::DYNAMICS_JOB_SOLVE_EXPORT_RESULTS:
        finishExport(zvpJobOf<zvpSolveExportResultsJob>(jobIn), header);
        return zvJobQueue::NO_JOB_CREATED;
    case zvpDynamicsJob::DYNAMICS_JOB_INTEGRATE_MOTION:
        return finishIntegrateMotion(zvpJobOf<zvpIntegrateMotionJob>(jobIn), header, jobOut);
    default:
        return zvJobQueue::NO_JOB_CREATED;
    }
}

Creation zvpDynamicsJobQueueUtils::finishCollideJob(zvJobQueue&, zvJobQueue::DynamicData*, const Entry& jobIn,
                                                    EntryInput& jobOut)
{
    const zvpAgentSectorJob& finished = zvpJobOf<zvpAgentSectorJob>(jobIn);
    if (!reportsToSharedHeader(finished))
        return zvJobQueue::NO_JOB_CREATED;
    // A claiming copy stands for one job, whatever it claimed.
    finished.m_header->m_openJobs -= finished.m_claimingJobsLeft != 0 ? 1 : tasksOf(finished);
    if (finished.m_header->m_openJobs != 0)
        return zvJobQueue::NO_JOB_CREATED;
    zvpPostCollideJob postCollide(finished, finished.m_header);
    postCollide.m_bodiesHeld = finished.m_bodiesHeld;
    emit(postCollide, jobOut);
    return zvJobQueue::JOB_CREATED;
}

namespace
{
    zvJobQueue::ProcessJobFunc s_processFuncs[zvpDynamicsJob::DYNAMICS_JOB_END];
}

void zvpDynamicsJobQueueUtils::registerJobHandlers(zvJobQueue& queue, zvJobQueue::ProcessJobFunc processJob)
{
    registerJobHandlers(queue, ZV_NULL, processJob);
}

void zvpDynamicsJobQueueUtils::registerJobHandlers(zvJobQueue& queue, const zvJobQueue::ProcessJobFunc* perSubType,
                                                   zvJobQueue::ProcessJobFunc fallback)
{
    for (int i = 0; i < zvpDynamicsJob::DYNAMICS_JOB_END; i++)
        s_processFuncs[i] = perSubType != ZV_NULL && perSubType[i] != ZV_NULL ? perSubType[i] : fallback;
    queue.registerJobHandler(ZV_JOB_TYPE_DYNAMICS,
                             {s_processFuncs, zvpDynamicsJob::DYNAMICS_JOB_END, popDynamicsJob, finishDynamicsJob});
    queue.registerJobHandler(ZV_JOB_TYPE_COLLIDE,
                             {s_processFuncs, zvpDynamicsJob::DYNAMICS_JOB_END, popCollideJob, finishCollideJob});
}
