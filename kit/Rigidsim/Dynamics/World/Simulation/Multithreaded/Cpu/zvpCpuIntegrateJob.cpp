/*
 * Runs the integrate job of one simulation island. An island with constraint schemas first takes a
 * solver buffer, handing its thread to another job while memory is short; then come the task
 * header, the island's actions and the split decision. Large constrained islands fan out into
 * accumulator and Jacobian jobs, small ones are solved on this thread, and unconstrained ones are
 * integrated either here or in a separate motion job. The task header carries counts, export
 * status and the deactivation flag on to the jobs that follow. The job record is reused for
 * whatever runs next, so anything needed from it must be read or copied before it is overwritten.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuIntegrateJob.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvWorkerIndex.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuConstraintJobs.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJacobianTasks.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpStepResult.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

using Entry = zvJobQueue::JobQueueEntry;
using Status = zvJobQueue::JobStatus;
using zvpCpuJobUtil::morph;

namespace
{
    constexpr int MEMORY_STATE_OUT_OF_MEMORY = 1;
    // Compared with the result of the inline solve or integration: 5 or less keeps the island
    // active, 6 or more leaves the header's deactivation flag set.
    constexpr int MAX_INACTIVE_FRAMES_TO_STAY_ACTIVE = 5;

    // Pieces of up to 128 entities, rounded up: 128 entities give 1 piece, 129 give 2 and 300 give
    // 3.
    int numPieces(int numEntities)
    {
        return ((numEntities - 1) >> 7) + 1;
    }

    /// What the island's solve needs in one buffer, whichever path takes it.
    int solverBufferBytes(const zvpSimulationIsland& island)
    {
        // The buffer is taken before the path is chosen, so it must fit the larger of the two
        // layouts.
        int accBytes, schemaBytes, tempBytes;
        zvpConstraintSolverSetup::getRegionSizes(island, island.getNumEntities(), accBytes, schemaBytes, tempBytes);
        return std::max(zvpConstraintSolverSetup::checkIslandSchemaBuffer(island), accBytes + schemaBytes + tempBytes);
    }

    // A short pause between two tries for solver memory, so that the retry loop does not hammer
    // the allocator and the queue.
    void spin()
    {
        for (int i = 0; i < zvpCpuIntegrateJobUtil::SPIN_ITERATIONS_PER_RETRY; i++)
            _mm_pause();
    }

    // How the wait for solver memory ended. After GAVE_THREAD_AWAY the caller's job record holds a
    // different job, so nothing read from it earlier may be used.
    enum class SolverMemory
    {
        GRANTED,
        GAVE_THREAD_AWAY,
        NEVER_GRANTED
    };

    /// The solver buffer, or the thread handed to another job while memory is short. With the queue empty
    /// and memory never freed, the tries are bounded and the step fails.
    SolverMemory takeSolverBuffer(zvJobQueue& queue, Entry& jobInOut, int needed, void*& buffer, int& size)
    {
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        ZV_ASSERT(0x660F3951, router.stack().numExternalAllocations() == 0,
                  "zvMemoryRouter::getInstance().stack().numExternalAllocations() == 0");
        for (int emptyTries = 0;; emptyTries++)
        {
            // Set again on each pass, because a failed try leaves it at zero. The granted size is
            // what the buffer must later be freed with.
            size = needed;
            buffer = router.solver().allocateBuffer(size);
            if (buffer != ZV_NULL)
            {
                // The low four address bits must be clear, which means 16-byte alignment.
                ZV_ASSERT(0x5598A7B2, (reinterpret_cast<std::uintptr_t>(buffer) & 0xF) == 0,
                          "(((zvUlong)solverBuffer) & 0xf) == 0");
                return SolverMemory::GRANTED;
            }
            size = 0;
            // Tested after the allocation, so with a maximum of N retries memory is asked for N +
            // 1 times and the queue is polled N times.
            if (emptyTries >= zvpCpuIntegrateJobUtil::MAX_SOLVER_MEMORY_RETRIES)
                return SolverMemory::NEVER_GRANTED;
            Entry other;
            // The worker index is changed for the queue call alone and put back before anything
            // else runs on this thread.
            const int ownIndex = zvWorkerIndex;
            zvWorkerIndex = 1;
            // Does not wait: an empty queue must return here so that the allocation is tried again
            // and the try is counted.
            const Status got = queue.getNextJob(other, zvJobQueue::DO_NOT_WAIT_FOR_NEXT_JOB);
            zvWorkerIndex = ownIndex;
            if (got == zvJobQueue::GOT_NEXT_JOB)
            {
                // This job goes back to the queue; the dummy's finish stops counting it as running.
                queue.addJob(jobInOut, zvJobQueue::JOB_LOW_PRIORITY);
                Entry dummy;
                zvpWriteJobToEntry(zvpDynamicsJob(zvpDynamicsJob::DYNAMICS_JOB_DUMMY, 1, sizeof(zvpDynamicsJob),
                                                  zvpJobOf<zvpDynamicsJob>(jobInOut)),
                                   dummy);
                queue.finishJob(&dummy);
                // Overwritten last, since both the requeued copy and the dummy are made from the
                // old contents.
                jobInOut = other;
                return SolverMemory::GAVE_THREAD_AWAY;
            }
            spin();
        }
    }

    // Runs the island's actions one after another, skipping empty slots. Each action's bodies are
    // marked just while that action runs, so two actions may share a body without their marks
    // overlapping.
    void applyActions(zvpSimulationIsland& island, const zvStepInfo& stepInfo)
    {
        ZV_TIMER_SPLIT_LIST("StActions");
        for (int a = 0; a < island.m_actions.getSize(); a++)
        {
            zvpAction* action = island.m_actions[a];
            if (action == ZV_NULL)
                continue;
            zvInplaceArray<zvpEntity*, 16> entities;
            action->getEntities(entities);
            zvpCpuJobUtil::ScopedEntityMarks marks(entities.begin(), entities.getSize(), true);
            action->applyAction(stepInfo);
        }
    }

    // Makes the header that travels with the island's jobs, or returns null when it cannot be
    // allocated. It records the entity array as it is now, before any split, with count and
    // capacity narrowed to 16 bits.
    zvpBuildJacobianTaskHeader* createHeader(zvpSimulationIsland& island)
    {
        zvpBuildJacobianTaskHeader* header = new zvpBuildJacobianTaskHeader;
        if (header == ZV_NULL)
            return ZV_NULL;
        header->m_numIslandsAfterSplit = 1;
        header->m_numAllIslands = 1;
        header->m_allEntities = island.m_entities.begin();
        header->m_numAllEntities = zvUint16(island.getNumEntities());
        header->m_entitiesCapacity = zvUint16(island.m_entities.getCapacity());
        // Starts as "deactivate"; the inline paths clear it when their result shows a recently
        // active body.
        header->m_islandShouldBeDeactivated = 1;
        header->m_bodiesHeldForCollide = zvUint8(zvMultiThreadCheck::isGlobalActive());
        return header;
    }

    void fillSolverCounts(zvpBuildJacobianTaskHeader& header, const zvpSimulationIsland& island,
                          const zvpMtThreadStructure& tl, bool split)
    {
        header.m_numSolverResults = island.m_constraintInfo.m_numSolverResults;
        header.m_numSolverElemTemps = island.m_constraintInfo.m_numSolverElemTemps;
        // A pointer into the thread structure and not a copy, so that structure must outlive the
        // use of the header.
        header.m_constraintQueryIn = &tl.m_constraintQueryIn;
        header.m_splitCheckRequested = zvUint8(split);
    }

    // Starts the multithreaded solve and returns without waiting for it. The buffer stays in use
    // by the queued work, so it is not freed here and its size goes into the header.
    Status jobsPath(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& jobInOut, zvpBuildJacobianTaskHeader* header,
                    void* buffer, int size, bool split)
    {
        ZV_TIMER_SPLIT_LIST("StSetupJobs");
        zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(jobInOut);
        zvpSimulationIsland* island = job.m_island;
        zvpConstraintSolverSetup::checkSchemaBuffer(*island, buffer, size, *header);
        header->m_solverBufferSize = size;
        header->m_bodiesHeldForRead = header->m_bodiesHeldForCollide;
        fillSolverCounts(*header, *island, tl, split);
        header->setExportStatus(zvpBuildJacobianTaskHeader::EXPORT_PENDING);
        const int n = island->getNumEntities();
        const int pieces = numPieces(n);
        // One arrival for each piece and one more for a split job: 300 entities with a split give
        // 4. It must be set before the accumulator job is queued, as another thread may take that
        // job at once.
        header->m_numUnfinishedJobsForBroadphase = pieces + (split ? 1 : 0);
        // A job per thread claims the accumulator pieces.
        zvpDynamicsJobQueueUtils::startClaimingStage(header, pieces, queue.getHwSetup().m_numCpuThreads);
        // Must come before the accumulator job is built, because that job is made from this
        // record.
        job.m_taskHeader = header;
        // Each accumulator piece lists its bodies' constraints too; the last one to finish starts the task
        // creation. Without the listings' room the task creation walks the bodies itself.
        header->m_listings = static_cast<zvpJacobianTaskListing*>(
            zvMemoryRouter::getInstance().heap().allocateBlock(pieces * int(sizeof(zvpJacobianTaskListing))));
        // The block comes raw from the heap, so each listing is cleared before a piece can write
        // to it.
        if (header->m_listings != ZV_NULL)
        {
            header->m_numListings = pieces;
            for (int p = 0; p < pieces; p++)
                header->m_listings[p] = {};
            // Coloured as the pieces finish, unless every batch holds one task (no colour pass then); the
            // island's constraints are the most its listings can hold.
            if (pieces > 1 && !tl.m_dynamicsStepInfo.m_solverInfo.m_forceCoherentConstraintOrderingInSolver)
                header->m_colourPass = zvpAllocateJacobianColourPass(n, pieces, island->m_numConstraints);
        }
        // A separate record, since this job's own one is still needed to finish it. The single
        // entry covers all entities, 0 to n, and the threads claim pieces from it.
        Entry accumulators;
        zvpWriteJobToEntry(zvpBuildAccumulatorsJob(job, island->m_entities.begin(), 0, n), accumulators);
        queue.addJob(accumulators, zvJobQueue::JOB_HIGH_PRIORITY);
        ZV_TIMER_END_LIST();
        return zvpCpuJobUtil::finishAndGetNext(queue, jobInOut);
    }

    // Solves the whole island on this thread and returns the solver's result for the caller's
    // deactivation test. The buffer is given back here, so it does not reach the header.
    int inlineSolve(zvpMtThreadStructure& tl, zvpSimulationIsland* island, void* buffer, int size)
    {
        ZV_TIMER_SPLIT_LIST("StSolver 1Cpu");
        const int n = island->getNumEntities();
        int result;
        {
            // The bodies leave read-marked for the island's broadphase job.
            zvpCpuJobUtil::ScopedEntityMarks marks(island->m_entities.begin(), n, true,
                                                   zvpCpuJobUtil::ScopedEntityMarks::HELD_TAKE_AFTER);
            zvpCpuJobUtil::ScopedReadMark islandMark(island->m_islandAccessMark);
            // A local copy, so that changes to its fields during the solve stay out of the thread
            // structure.
            zvpConstraintQueryIn queryIn = tl.m_constraintQueryIn;
            const zvpWorldDynamicsStepInfo& step = tl.m_dynamicsStepInfo;
            result = zvpConstraintSolverSetup::solveIsland(step.m_stepInfo, step.m_solverInfo, queryIn, *island, buffer,
                                                           size, island->m_entities.begin(), n);
        }
        zvMemoryRouter::getInstance().solver().freeBuffer(buffer, size);
        return result;
    }

    // Integrates an island without constraints on this thread. The AABBs are updated after the
    // motions because they must enclose the new positions, and the marks are held across both
    // steps.
    int inlineIntegrate(zvpMtThreadStructure& tl, zvpSimulationIsland* island)
    {
        ZV_TIMER_SPLIT_LIST("StSingleObj");
        zvpEntity* const* entities = island->m_entities.begin();
        const int n = island->getNumEntities();
        zvpCpuJobUtil::ScopedEntityMarks marks(entities, n, true, zvpCpuJobUtil::ScopedEntityMarks::HELD_TAKE_AFTER);
        const zvpWorldDynamicsStepInfo& step = tl.m_dynamicsStepInfo;
        const int result = zvpRigidMotionUtil::integrateUnconstrained(
            step.m_solverInfo, step.m_stepInfo, step.m_solverInfo.m_globalAccelerationPerStep, entities, n);
        tl.m_world->checkReadOnly();
        zvpEntityAabbUtil::updateAabbs(tl.m_world->m_collisionInput, const_cast<zvpEntity**>(entities), n);
        return result;
    }

    // Turns this job into an integrate-motion job over the whole island, with an optional split
    // job beside it. No solver buffer is involved.
    Status integrateMotionPath(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& jobInOut,
                               zvpBuildJacobianTaskHeader* header, bool split)
    {
        zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(jobInOut);
        zvpSimulationIsland* island = job.m_island;
        ZV_ASSERT(0xAD343282,
                  island->m_constraintInfo.m_numSolverResults == 0 &&
                      island->m_constraintInfo.m_numSolverElemTemps == 0,
                  "Ensuring solver values are nulled/zeroed when running Integrate Motions job without the solver.");
        fillSolverCounts(*header, *island, tl, split);
        const int n = island->getNumEntities();
        const int pieces = numPieces(n);
        // The split job counts as one more arrival, so the broadphase waits for it as well as for
        // the motion pieces.
        header->m_numUnfinishedJobsForBroadphase = pieces + (split ? 1 : 0);
        header->m_openJobs = pieces;
        // No solver results to wait for.
        header->setExportStatus(zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
        job.m_taskHeader = header;
        // Copied by value because the morph overwrites the record that job refers to, and the
        // split job is built from it afterwards.
        const zvpDynamicsJob shared = job;
        morph(zvpIntegrateMotionJob(shared, ZV_NULL, ZV_NULL, 0, n, true), jobInOut);
        ZV_TIMER_END_LIST();
        if (split)
        {
            zvJobQueue::DynamicData* data = queue.lockQueue();
            Entry splitJob;
            zvpWriteJobToEntry(zvpSplitSimulationIslandJob(shared), splitJob);
            queue.addJobQueueLocked(data, splitJob, zvJobQueue::JOB_HIGH_PRIORITY);
            queue.unlockQueue(data);
        }
        // Puts the morphed job into the queue and fetches the next one into the same record, which
        // may be a different job.
        return queue.finishAddAndGetNextJob(ZV_JOB_TYPE_DYNAMICS, zvJobQueue::JOB_HIGH_PRIORITY, jobInOut);
    }

    // Common end of both inline paths: splits here if asked, marks the export as finished and goes
    // on as the island's broadphase job. The split comes first, since its result decides whether
    // that job runs directly or through the queue.
    Status endInline(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& jobInOut, zvpBuildJacobianTaskHeader* header,
                     bool split)
    {
        zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(jobInOut);
        if (split)
            zvpCpuSplitSimulationIsland(job.m_island, header->m_newSplitIslands);
        ZV_TIMER_END_LIST();
        header->setExportStatus(zvpBuildJacobianTaskHeader::EXPORT_FINISHED);
        job.m_taskHeader = header;
        // The new job is fully built from the old record before the morph writes over it.
        morph(zvpBroadPhaseJob(job, header), jobInOut);
        // Queued first in its ring, the job would mostly come straight back to this thread, one lock round
        // trip for each of a step's many small islands. Islands split off join the active ones only as the
        // queue hands it out.
        if (header->m_newSplitIslands.isEmpty())
            return zvpCpuBroadPhaseJob(tl, queue, jobInOut);
        const Status status =
            queue.finishAddAndGetNextJob(ZV_JOB_TYPE_DYNAMICS, zvJobQueue::JOB_HIGH_PRIORITY, jobInOut);
        // A job has just been added, so the queue is expected to hand one out.
        ZV_ASSERT(0xF0213445, status == zvJobQueue::GOT_NEXT_JOB, "status == zvJobQueue::GOT_NEXT_JOB");
        return status;
    }

    /// The island is not stepped: the step reports a memory failure before integration.
    Status failStep(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& jobInOut)
    {
        ZV_WARN(0xAD4355DA, "Solver memory was never granted; the step fails before integration.");
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        // The simulation pointer may be null; the out-of-memory state is set either way.
        if (tl.m_simulation != ZV_NULL)
            tl.m_simulation->m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
        // The other islands' broadphase update waits for every island.
        zvpCpuBroadPhaseJobUtil::arriveAtBroadPhase(tl, queue, zvpJobOf<zvpDynamicsJob>(jobInOut));
        // After the arrival, because fetching the next job overwrites the record the arrival
        // reads.
        return zvpCpuJobUtil::finishAndGetNext(queue, jobInOut);
    }
} // namespace

// Decides whether this step looks for a split, spreading the checks over steps by a counter that
// goes up on each call. Just its low bits are tested, so the narrowing to 8 bits does not disturb
// the rhythm. Loosely connected islands are checked on every 4th count if large and every 8th if
// small; others on every 8th, provided a check was requested and the world wants islands.
bool zvpCpuIntegrateJobUtil::decideSplit(zvpSimulationIsland& island, zvUint32 minDesiredIslandSize,
                                         bool wantSimulationIslands)
{
    const zvUint8 counter = ++island.m_splitCheckCounter;
    if (island.m_looselyConnected)
    {
        // The larger of the two counts: 20 entities with 90 constraints have size 90.
        const zvUint32 size = zvUint32(std::max(island.getNumEntities(), int(island.m_numConstraints)));
        if (size >= minDesiredIslandSize)
        {
            // Cleared whether or not this call asks for a check, so later calls take the last
            // branch until the flag is set again.
            island.m_looselyConnected = 0;
            return (counter & 3) == 0;
        }
        return (counter & 7) == 0;
    }
    return island.m_needsSplitCheck && (counter & 7) == 0 && wantSimulationIslands;
}

// Entry point of the job. When jobWasReplaced comes back as 1, the record holds another job that
// has not been run yet, and the caller must dispatch it. Up to that point the island has merely
// been read, so its requeued job can start again from the beginning.
Status zvpCpuIntegrateJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& jobInOut, zvUint8& jobWasReplaced)
{
    jobWasReplaced = 0;
    zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(jobInOut);
    zvpSimulationIsland* island = job.m_island;
    zvpWorld* world = tl.m_world;
    const bool hasConstraints = island->m_constraintInfo.m_sizeOfSchemas != 0;
    void* buffer = ZV_NULL;
    int size = 0;
    if (hasConstraints)
    {
        switch (takeSolverBuffer(queue, jobInOut, solverBufferBytes(*island), buffer, size))
        {
        case SolverMemory::GAVE_THREAD_AWAY:
            jobWasReplaced = 1;
            return zvJobQueue::GOT_NEXT_JOB;
        case SolverMemory::NEVER_GRANTED:
            return failStep(tl, queue, jobInOut);
        case SolverMemory::GRANTED:
            break;
        }
    }

    // Taken before the island's actions run, so that a refused header leaves the island as it was.
    zvpBuildJacobianTaskHeader* header = createHeader(*island);
    if (header == ZV_NULL)
    {
        // The buffer is not yet recorded anywhere else, so it must be given back here.
        if (buffer != ZV_NULL)
            zvMemoryRouter::getInstance().solver().freeBuffer(buffer, size);
        return failStep(tl, queue, jobInOut);
    }
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StInit");
    island->m_inIntegrateJob = 1;
    // Actions run before any solve or integration, so that what they apply counts in this step.
    if (!world->m_processActionsInSingleThread)
        applyActions(*island, world->m_dynamicsStepInfo.m_stepInfo);
    ZV_TIMER_SPLIT_LIST("StSplitIslands");
    const bool split =
        zvpCpuIntegrateJobUtil::decideSplit(*island, world->m_minDesiredIslandSize, world->m_wantSimulationIslands);

    if (hasConstraints)
    {
        ZV_ASSERT(0xAD382111, island->m_constraintInfo.m_sizeOfSchemas > 0,
                  "No schemas case expected to be handled earlier in code.");
        const zvUint32 limit = zvpMtSimulationServices::getMultithreadLimit(tl.m_simulation);
        // Either count can send the island to the jobs: with a limit of 100, 40 entities with 100
        // constraints are split into jobs, while 99 of each are solved inline.
        const zvUint32 larger = zvUint32(std::max(island->getNumEntities(), int(island->m_numConstraints)));
        if (larger >= limit)
            return jobsPath(tl, queue, jobInOut, header, buffer, size, split);
        if (inlineSolve(tl, island, buffer, size) <= MAX_INACTIVE_FRAMES_TO_STAY_ACTIVE)
            header->m_islandShouldBeDeactivated = 0;
        return endInline(tl, queue, jobInOut, header, split);
    }
    ZV_ASSERT(0xAD343281, buffer == ZV_NULL, "Solver buffer is expected to be not allocated.");
    // The motion job takes over the header and the split, so the deactivation flag is left set
    // here and not decided from a result.
    if (world->m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob)
        return integrateMotionPath(tl, queue, jobInOut, header, split);
    if (inlineIntegrate(tl, island) <= MAX_INACTIVE_FRAMES_TO_STAY_ACTIVE)
        header->m_islandShouldBeDeactivated = 0;
    ZV_ASSERT(0xAD382112, header->m_buffer == ZV_NULL, "No solver buffer expected.");
    return endInline(tl, queue, jobInOut, header, split);
}
