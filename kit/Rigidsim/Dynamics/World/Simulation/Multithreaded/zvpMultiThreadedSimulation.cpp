/*
 * Runs a world's physics step over several threads by way of a job queue. stepBeginSt prepares the
 * step on the calling thread and posts one integrate job for the active islands; threads taking
 * jobs then go through processNextJob, and finishMtStep, called once those jobs are done, gathers
 * up what they left, advances the time and handles time-of-impact events. Between the two calls
 * the world stays locked for critical operations and carries read marks, so a successful begin has
 * to be followed by its finish. The atomic m_toiEventsToCheck lets jobs skip a lock while no
 * impact events are queued.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Maintenance/zvpWorldMaintenanceMgr.h>
#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>

#include <algorithm>
#include <new>

// Indexed by job sub-type. The empty initializer makes the entries null before dynamic
// initialization runs, so a lookup before the table is filled finds null, which processNextJob
// handles by finishing the job without running it.
zvJobQueue::ProcessJobFunc zvpMultiThreadedSimulation::s_jobFunctions[NUM_JOB_FUNCTIONS] = {};
static_assert(zvpMultiThreadedSimulation::NUM_JOB_FUNCTIONS == zvpDynamicsJob::DYNAMICS_JOB_DUMMY,
              "one job function per sub-type before the dummy");

namespace
{
    // The value itself carries no information: the flag exists so that its initializer runs once
    // at program start and copies the services' functions into the table.
    const bool s_jobFunctionsFilled = []
    {
        const zvJobQueue::ProcessJobFunc* functions = zvpMtSimulationServices::getJobFunctions();
        std::copy(functions, functions + zvpMultiThreadedSimulation::NUM_JOB_FUNCTIONS,
                  zvpMultiThreadedSimulation::s_jobFunctions);
        return true;
    }();
} // namespace

namespace
{
    constexpr int SPIN_COUNT = 4000;
    constexpr int BROADPHASE_SPIN_COUNT = 10000;
    constexpr int MEMORY_STATE_OK = 0;
    constexpr zvUint32 NONDETERMINISTIC_OPERATIONS_WARNING = 0x20096AAE;

    // Null until zvpMultiThreadedSimulation_registerComponent has run, so the factory tests it
    // before use.
    zvOptionalComponent* s_component = ZV_NULL;

    // The step times live in two places, the world's step record and its collision input, and this
    // keeps them equal. stepBeginSt also calls it with a reference to the world's own record; the
    // first assignment then changes nothing and the second refreshes the collision input.
    void storeStepInfo(zvpWorld* world, const zvStepInfo& stepInfo)
    {
        world->m_dynamicsStepInfo.m_stepInfo = stepInfo;
        if (world->m_collisionInput != ZV_NULL)
            world->m_collisionInput->m_stepInfo = stepInfo;
    }

    int largestSolverBufferSize(zvpWorld* world)
    {
        zvpWorld::SolverMemoryRequirement requirement;
        world->calcRequiredSolverBufferSize(requirement);
        return requirement.m_largestSize;
    }

    // The largest buffer has to be available as a single block, so free memory that is enough in
    // total but scattered does not count.
    bool solverBufferFits(zvpWorld* world)
    {
        return zvMemorySystem::getInstance().solverCanAllocSingleBlock(largestSolverBufferSize(world));
    }

    /// The read marks that cover the job phase: the world alone, and the fixed island's entities with
    /// everything they own. Read marks are atomic on each check, so jobs marking the same entities meanwhile
    /// need no section around the loops.
    void markForJobs(zvpWorld* world)
    {
        world->m_multiThreadCheck.markForRead(zvMultiThreadCheck::THIS_OBJECT_ONLY);
        for (zvpEntity* entity : world->m_fixedIsland->m_entities)
            entity->m_multiThreadCheck.markForRead(zvMultiThreadCheck::RECURSIVE);
    }

    // The exact counterpart of markForJobs, in reverse order. It walks the fixed island's entity
    // list again, so that list must hold the same entities as when the marks were set.
    void unmarkAfterJobs(zvpWorld* world)
    {
        for (zvpEntity* entity : world->m_fixedIsland->m_entities)
            entity->m_multiThreadCheck.unmarkForRead();
        world->m_multiThreadCheck.unmarkForRead();
    }

    /// advanceTime posts impact jobs only while it handles impact events, collides entities again at
    /// the PSI or collides again after a failed step, and only with the queue handed to it.
    bool mayPostImpactJobs(const zvpMultiThreadedSimulation& sim)
    {
        // The handle is set only just before advanceTime, and only when the world processes
        // impacts multithreaded, so asking earlier in finishMtStep would give false whatever
        // events are queued.
        return sim.m_jobQueueHandleForToiSolve != ZV_NULL &&
               (!sim.m_toiEvents.isEmpty() || sim.m_entitiesNeedingPsiCollisionDetection.getSize() > 0 ||
                sim.getPreviousStepResult() != ZV_STEP_RESULT_SUCCESS);
    }

    /// Islands split off during the step go by their first entity's uid and take their indices.
    void orderNewIslands(zvArray<zvpSimulationIsland*>& islands, int first)
    {
        // Islands below first keep their place and index. With first = 3 and five islands, those
        // at 3 and 4 are sorted by uid and get indices 3 and 4. The comparison reads
        // m_entities[0], so each new island must hold at least one entity. Without the sort, the
        // order would depend on which thread added its island first.
        if (first < islands.getSize())
            std::stable_sort(islands.begin() + first, islands.end(),
                             [](const zvpSimulationIsland* a, const zvpSimulationIsland* b)
                             { return a->m_entities[0]->getUid() < b->m_entities[0]->getUid(); });
        for (int i = first; i < islands.getSize(); i++)
            islands[i]->m_storageIndex = zvUint16(i);
    }
} // namespace

// ---------------------------------------------------------------------------
// Factory and component

zvpSimulation* zvpMultiThreadedSimulation_createForWorld(zvpWorld* world)
{
    if (s_component != ZV_NULL)
        s_component->setUsed();
    // The tracked allocation, as the object's own operator new makes it: the last reference frees it through
    // the tracker.
    void* block = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvpMultiThreadedSimulation)),
                                                              zvpMultiThreadedSimulation::getTypeIdentifier());
    // The constructor must not run on a null block; the caller gets null instead of a simulation.
    if (block == ZV_NULL)
        return ZV_NULL;
    return new (block) zvpMultiThreadedSimulation(world);
}

void zvpMultiThreadedSimulation_registerFeature(zvOptionalComponent*)
{
    // A multithreaded world steps its continuous parts too, so the continuous factory comes with it.
    zvpWorld::SimulationSlots& slots = zvpWorld::s_simulationSlots;
    slots.m_createContinuous = &zvpContinuousSimulation_createForWorld;
    slots.m_createMultithreaded = &zvpMultiThreadedSimulation_createForWorld;
}

zvOptionalComponent& zvpMultiThreadedSimulation_registerComponent()
{
    // A function-local static is built on the first call only, so repeated calls return the same
    // component and s_component keeps pointing at it for the rest of the program.
    static zvOptionalComponent component("zvpMultiThreadedSimulation", &zvpMultiThreadedSimulation_registerFeature);
    s_component = &component;
    return component;
}

// ---------------------------------------------------------------------------
// Construction

zvpMultiThreadedSimulation::zvpMultiThreadedSimulation(zvpWorld* world)
    : zvpContinuousSimulation(world), m_collectCrossIslandPairs(false), m_addCrossIslandPairCriticalSection(SPIN_COUNT),
      m_removeCrossIslandPairCriticalSection(SPIN_COUNT), m_numActiveIslandsAtPartitionStart(0),
      m_numInactiveIslandsAtPartitionStart(0), m_jobQueueHandleForToiSolve(ZV_NULL),
      m_toiQueueCriticalSection(SPIN_COUNT), m_phantomCriticalSection(SPIN_COUNT), m_waitingBroadPhaseUpdates(ZV_NULL),
      m_toiEventsToCheck(1), m_spareAgentSectorHeader(ZV_NULL)
{
    ZV_ASSERT(0x1AA46876, world->m_broadPhaseDispatcher != ZV_NULL, "m_world->m_broadPhaseDispatcher != ZV_NULL");
    world->checkReadWrite();
    if (world->m_broadPhase != ZV_NULL)
        world->m_broadPhase->enableMultiThreading(BROADPHASE_SPIN_COUNT);
    // The phantom and border listeners get the same critical section, so a callback guarded by it
    // in one also excludes those in the other. The entity listener gets the simulation instead,
    // which holds the lists of cross-island pairs.
    m_entityEntityBroadPhaseListener.m_simulation = this;
    m_phantomBroadPhaseListener.m_criticalSection = &m_phantomCriticalSection;
    m_broadPhaseBorderListener.m_criticalSection = &m_phantomCriticalSection;
    // The listeners are already set up at this point; without a dispatcher there is just no table
    // to enter them in.
    if (world->m_broadPhaseDispatcher == ZV_NULL)
        return;
    constexpr int ENTITY = zvpWorldObject::BROAD_PHASE_ENTITY;
    constexpr int PHANTOM = zvpWorldObject::BROAD_PHASE_PHANTOM;
    constexpr int BORDER = zvpWorldObject::BROAD_PHASE_BORDER;
    // A reference to the dispatcher's own table, so the assignments below take effect in the
    // dispatcher directly. The table is indexed by both types in either order, hence the mirrored
    // entries: one cell for entity pairs, three for phantoms and five for borders fill all nine
    // combinations of the three types.
    zvpBroadPhaseListener*(&cells)[ZV_MAX_BROADPHASE_TYPE][ZV_MAX_BROADPHASE_TYPE] =
        world->m_broadPhaseDispatcher->m_broadPhaseListeners;
    cells[ENTITY][ENTITY] = &m_entityEntityBroadPhaseListener;
    cells[ENTITY][PHANTOM] = cells[PHANTOM][ENTITY] = cells[PHANTOM][PHANTOM] = &m_phantomBroadPhaseListener;
    cells[ENTITY][BORDER] = cells[BORDER][ENTITY] = cells[PHANTOM][BORDER] = cells[BORDER][PHANTOM] =
        cells[BORDER][BORDER] = &m_broadPhaseBorderListener;
}

zvpMultiThreadedSimulation::~zvpMultiThreadedSimulation()
{
    freeAllSpentContactMgrs();
    // Exchanging the pointer for null takes over ownership in one atomic operation, so the spare
    // header is deallocated at most once.
    if (zvpAgentSectorHeader* spare = m_spareAgentSectorHeader.exchange(ZV_NULL))
        zvpAgentSectorHeader::deallocate(spare);
    // The dispatcher must not call into listeners that are going away with this object.
    if (m_world != ZV_NULL && m_world->m_broadPhaseDispatcher != ZV_NULL)
    {
        // Only cells that still point at this object's listeners are reset; a listener someone
        // else has entered since stays in place.
        zvpTypedBroadPhaseDispatcher* dispatcher = m_world->m_broadPhaseDispatcher;
        for (auto& row : dispatcher->m_broadPhaseListeners)
            for (zvpBroadPhaseListener*& cell : row)
                if (cell == &m_entityEntityBroadPhaseListener || cell == &m_phantomBroadPhaseListener ||
                    cell == &m_broadPhaseBorderListener)
                    cell = dispatcher->getNullBroadPhaseListener();
    }
}

// ---------------------------------------------------------------------------
// Configuration and the event checks

void zvpMultiThreadedSimulation::getMultithreadConfig(zvpMultithreadConfig& config)
{
    config = m_multithreadConfig;
}

void zvpMultiThreadedSimulation::setMultithreadConfig(const zvpMultithreadConfig& config, zvJobQueue*)
{
    m_multithreadConfig = config;
}

void zvpMultiThreadedSimulation::checkNoCollisionInformationForEntities(zvpEntity** entities, int numEntities,
                                                                        zvpWorld* world)
{
    ZV_ASSERT(0xAD44BB3E, numEntities > 0 && entities[0]->getWorld() != ZV_NULL,
              "numEntities && entities[0]->getWorld()");
    // An event about these entities comes from their own island's agents, which run after this check.
    if (numEntities <= 0 || m_toiEventsToCheck.load(std::memory_order_relaxed) == 0)
        return;
    // The base class walks the shared event queue while jobs on other threads may be adding to it,
    // hence the lock. The flag test above spares this lock in steps that have produced no event
    // yet.
    zvCriticalSectionLock lock(&m_toiQueueCriticalSection);
    zvpContinuousSimulation::checkNoCollisionInformationForEntities(entities, numEntities, world);
}

void zvpMultiThreadedSimulation::checkNoAgentCollisionInformation(zvpAgentNnEntry* agent)
{
    if (m_toiEventsToCheck.load(std::memory_order_relaxed) == 0)
        return;
    zvCriticalSectionLock lock(&m_toiQueueCriticalSection);
    zvpContinuousSimulation::checkNoAgentCollisionInformation(agent);
}

void zvpMultiThreadedSimulation::addToiEvent(const zvpProcessCollisionOutput& output, const zvpAgentNnEntry& entry,
                                             zvCriticalSection* criticalSection)
{
    ZV_TIMER_BEGIN("TtAgentJob.addToi");
    {
        // The continuous insertion drops the event after its warning when the queue is full.
        zvCriticalSectionLock lock(criticalSection);
        zvpContinuousSimulation::addToiEvent(output, entry);
        // Set while the lock is still held, and also when the insertion dropped the event; that
        // costs later checks a needless look at the queue but never hides an event. The flag does
        // not go back to 0 before the next stepBeginSt.
        m_toiEventsToCheck.store(1, std::memory_order_relaxed);
    }
    ZV_TIMER_END();
}

// ---------------------------------------------------------------------------
// The dispatcher

zvJobQueue::JobStatus zvpMultiThreadedSimulation::processNextJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
{
    // The entry is both input and output: the function that runs the job finishes it and may fetch
    // the next one into the same entry, and the returned status tells the calling thread whether
    // there is another job to run.
    zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(entry);
    const int subType = job.m_jobSubType;
    if (subType >= zvpDynamicsJob::DYNAMICS_JOB_DUMMY)
    {
        ZV_ASSERT(0xAFE1A256, false, "Internal error - unknown job type");
        return zvJobQueue::NO_JOBS_AVAILABLE;
    }
    // This sub-type is called directly because it takes the thread structure and the typed job as
    // arguments, so its entry in s_jobFunctions is not consulted here.
    if (subType == zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE)
        return zvpProcessPostCollideJob(*job.m_mtThreadStructure, &queue, zvpJobOf<zvpPostCollideJob>(entry));
    if (zvJobQueue::ProcessJobFunc function = s_jobFunctions[subType])
        return function(queue, entry);
    // A job whose function is not linked in is finished without running, so the graph goes on.
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

void zvpMultiThreadedSimulation::registerJobHandlersOnce(zvJobQueue& queue)
{
    // Looks at the queue rather than at a flag of its own, because each step may be given a
    // different queue. The first sub-type's function stands for the whole set: if it is not
    // processNextJob, the handlers are installed again for every sub-type.
    const zvJobQueue::zvJobHandlerFuncs& funcs = queue.m_jobFuncs[ZV_JOB_TYPE_DYNAMICS];
    if (funcs.m_processJobFuncs == ZV_NULL || funcs.m_processJobFuncs[0] != &processNextJob)
        zvpDynamicsJobQueueUtils::registerJobHandlers(queue, &processNextJob);
    zvpCpuBroadPhaseParallelFor::registerJobHandler(queue);
}

// ---------------------------------------------------------------------------
// The step's frame

zvpStepResult zvpMultiThreadedSimulation::stepBeginSt(zvJobQueue* jobQueue, zvReal deltaTime)
{
    zvpWorld* world = m_world;
    world->markForWrite();
    ZV_TIMER_BEGIN_LIST("LtStepBeginSt", "StInit");
    ZV_ASSERT(0xAD000070, !world->areCriticalOperationsLocked(),
              "The world cannot be locked when calling stepWorldInitST()");
    ZV_ASSERT(0xADEF876D, world->m_pendingOperationsCount == 0,
              "No operations may be pending on the zvpWorld::m_pendingOperations queue when calling stepWorldInitST");
    ZV_ASSERT(0xADFEFED7, zvGetOutOfMemoryState() == MEMORY_STATE_OK,
              "All memory exceptions must be handled and the memory state flag must be set back to "
              "zvMemoryRouter::MEMORY_STATE_OK");
    ZV_ASSERT(0xA0750079, isSimulationAtPsi(),
              "You may only call stepBeginSt when the simulation is at a PSI. Use isSimulationAtPsi() to check for "
              "this.");

    // Switched on before any job can run, so that pairs between islands found by jobs are
    // collected instead of being handled while other threads work on those islands. finishMtStep
    // switches it off again, as does the memory failure return below.
    m_collectCrossIslandPairs = true;
    m_deferBroadPhase = false;
    // Critical operations requested from here on are queued. The matching unlock is in
    // finishMtStep, or in the failure branch below when the step does not start.
    world->lockCriticalOperations();
    checkDeltaTime(deltaTime);
    // The step covers m_currentPsiTime to m_currentPsiTime + deltaTime, for example 2.0 to 2.5
    // with a deltaTime of 0.5. m_currentPsiTime itself stays at 2.0 during the jobs and moves on
    // only in finishMtStep.
    const zvStepInfo stepInfo(m_currentPsiTime, m_currentPsiTime + deltaTime);
    m_physicsDeltaTime = deltaTime;
    storeStepInfo(world, stepInfo);
    zvStepInfo maintained = stepInfo;
    // The integrate jobs split islands in this step, each on its own thread.
    if (world->m_maintenanceMgr != ZV_NULL)
        world->m_maintenanceMgr->performMaintenanceNoSplit(world, maintained);

    if (!solverBufferFits(world))
    {
        if (world->m_memoryWatchDog == ZV_NULL)
        {
            // Without a watchdog nobody can make room, so the step is given up before anything is
            // integrated. No job has been posted, the time has not moved and the read marks have
            // not been set, so finishMtStep, which removes those marks, must not follow this
            // return.
            ZV_ASSERT(0xF0324565, !world->m_assertOnRunningOutOfSolverMemory,
                      "Your solver memory is too small, increase it or use a zvWorldMemoryAvailableWatchDog().");
            m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
            m_collectCrossIslandPairs = false;
            world->unlockAndAttemptToExecutePendingOperations();
            ZV_TIMER_END_LIST();
            world->unmarkForWrite();
            return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
        }
        // The watchdog check runs with neither the critical lock nor the write mark held, so
        // changes it makes to the world are not held back by this step. Both are taken again
        // afterwards, because the code below relies on them.
        world->unlockCriticalOperations();
        world->unmarkForWrite();
        zvpWorldMemoryUtil::checkMemoryForIntegration(world);
        world->markForWrite();
        world->lockCriticalOperations();
        ZV_ASSERT(0xAD907071, solverBufferFits(world), "Still not enough memory for integration.");
    }

    // The record as the maintenance left it (it may have shifted every time of the world).
    const zvStepInfo& current = world->m_dynamicsStepInfo.m_stepInfo;
    storeStepInfo(world, current);
    zvpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
    zvpSolverInfoSetup::setStep(world->m_gravity, current.m_deltaTime, current.m_invDeltaTime, si);
    // Emptied before the jobs can report to it; finishMtStep processes what they have gathered.
    if (world->m_violatedConstraintArray != ZV_NULL)
        world->m_violatedConstraintArray->reset();

    // The jobs are handed this structure instead of the world's separate records, so it has to be
    // filled before the first job is posted. The constraint query input is derived from the solver
    // info, so it comes after setStep.
    zvpMtThreadStructure* ts = world->m_multithreadedSimulationJobData;
    ts->m_world = world;
    ts->m_dynamicsStepInfo = world->m_dynamicsStepInfo;
    if (world->m_collisionInput != ZV_NULL)
    {
        ts->m_collisionInput = *world->m_collisionInput;
        ts->m_collisionInput.m_spareAgentSector = ZV_NULL; // the world's input keeps its own
    }
    zvpSolverInfoSetup::setQueryIn(si, current.m_deltaTime, current.m_invDeltaTime, world->m_violatedConstraintArray,
                                   ts->m_constraintQueryIn);
    ts->m_simulation = this;

    // Before the first job is posted: jobs may already be waiting on the queue.
    m_toiEventsToCheck.store(m_toiEvents.isEmpty() ? 0 : 1, std::memory_order_relaxed);
    // Read once, before any job can split an island. The saved number is also what
    // m_numActiveIslandsAtPartitionStart receives below, since the list may have grown by then.
    const int numActive = world->m_activeSimulationIslands.getSize();
    if (numActive > 0)
    {
        if (world->m_processActionsInSingleThread)
        {
            ZV_TIMER_SPLIT_LIST("StActions");
            // The actions run here, before the integrate job exists, so the jobs find their
            // effects already applied. Phantom operations are locked as well for as long as the
            // actions run.
            world->lockCriticalOperationsForPhantoms();
            applyActions();
            world->unlockCriticalOperationsForPhantoms();
        }
        if (jobQueue != ZV_NULL)
        {
            registerJobHandlersOnce(*jobQueue);
            m_broadPhaseParallelFor.setQueue(jobQueue);
            m_splitParallelFor.setQueue(jobQueue);
            // Totalled before the job is posted, while the island list and the islands' entities
            // cannot yet be changed by splitting.
            int numEntities = 0;
            for (int i = 0; i < numActive; i++)
                numEntities += world->m_activeSimulationIslands[i]->getNumEntities();
            beginDeferredBroadPhase(numActive, numEntities);
            // Room for one entry per active island in both job types is made up front, before jobs
            // start to add entries of their own.
            jobQueue->reserveQueueCapacityForJobType(ZV_JOB_TYPE_DYNAMICS, numActive);
            jobQueue->reserveQueueCapacityForJobType(ZV_JOB_TYPE_COLLIDE, numActive);
            // A single entry stands for all active islands: it starts at island 0 and carries
            // their number, so with five islands the queue receives one job and not five.
            const zvpIntegrateJob job(world->m_activeSimulationIslands[0], ts, numActive);
            jobQueue->addJobCopy(job, zvJobQueue::JOB_LOW_PRIORITY);
        }
    }

    zvpSolverInfoSetup::advanceDeactivationFlags(si);
    // The world keeps its own copies of the three deactivation fields beside those in the solver
    // info, so both have to be updated together.
    world->m_deactivationNumInactiveFramesSelectFlag0 = si.m_deactivationNumInactiveFramesSelectFlag0;
    world->m_deactivationNumInactiveFramesSelectFlag1 = si.m_deactivationNumInactiveFramesSelectFlag1;
    world->m_deactivationIntegrateCounter = si.m_deactivationIntegrateCounter;
    ts->m_dynamicsStepInfo = world->m_dynamicsStepInfo;

    m_numActiveIslandsAtPartitionStart = numActive;
    m_numInactiveIslandsAtPartitionStart = world->m_inactiveSimulationIslands.getSize();

    ZV_TIMER_END_LIST();
    world->unmarkForWrite();
    // These marks outlive this call and are removed at the start of finishMtStep. The write mark
    // had to go first, since the jobs need to read what it covers.
    markForJobs(world);
    m_previousStepResult = ZV_STEP_RESULT_SUCCESS;
    return ZV_STEP_RESULT_SUCCESS;
}

zvpStepResult zvpMultiThreadedSimulation::finishMtStep(zvJobQueue* jobQueue, zvThreadPool* threadPool)
{
    zvpWorld* world = m_world;
    ZV_TIMER_BEGIN("TtFinishMtStep");
    // The shortcut is for the job phase only. From here on the checks always look at the event
    // queue, because callbacks and pending operations may concern an entity of any island.
    m_toiEventsToCheck.store(1, std::memory_order_relaxed);
    unmarkAfterJobs(world);
    world->lock();

    const bool withPool = threadPool != ZV_NULL && jobQueue != ZV_NULL;
    bool poolStarted = false;
    zvUint32 finishingFlags = 0;
    if (withPool)
    {
        finishingFlags = jobQueue->getMasterThreadFinishingFlags();
        ZV_ASSERT(0x09873E45, !threadPool->isProcessing(),
                  "If you specify a thread pool you must not be currently running any jobs with it");
        // Jobs others left in the queue get the workers now; without them the workers are started only
        // when advanceTime may post impact jobs (most steps have none), not woken and waited for in vain.
        const bool queueFinished = zvThreadPool::isQueueFinished(*jobQueue);
        // Workers must stay with the queue when it runs empty between two batches of impact jobs.
        // The policy is set back before waitForCompletion at the end; with this one still in force
        // the workers would not leave and the wait would not return.
        jobQueue->setWaitPolicy(zvJobQueue::WAIT_INDEFINITELY);
        jobQueue->setMasterThreadFinishingFlags(TOI_FINISHING_FLAGS);
        if (!queueFinished)
        {
            threadPool->processJobQueue(jobQueue);
            poolStarted = true;
        }
    }
    else if (threadPool != ZV_NULL)
    {
        ZV_ASSERT(0x67F55435, false,
                  "If you specify ZV_NULL for the jobQueue you must specify ZV_NULL for the threadPool");
    }
    else if (jobQueue != ZV_NULL && jobQueue->getHwSetup().m_numCpuThreads > 1)
    {
        // Other threads waiting on the queue would be released in the middle of the time-of-impact phase.
        ZV_ASSERT(0x67F55434, jobQueue->getWaitPolicy() == zvJobQueue::WAIT_INDEFINITELY,
                  "If you are managing the processing of jobs yourself (i.e. no threadPool specified) you should "
                  "set the queue to not release threads");
    }

    // Islands must not be activated or deactivated during the job phase, as that would move them
    // between the two lists and make the saved counts useless.
    ZV_ASSERT(0xAD78644D, world->m_inactiveSimulationIslands.getSize() == m_numInactiveIslandsAtPartitionStart,
              "Num of inactive islands changed ?!?");
    // Everything beyond the count saved by stepBeginSt was appended during the jobs. It is put in
    // order before the serial code below works with the islands.
    orderNewIslands(world->m_activeSimulationIslands, m_numActiveIslandsAtPartitionStart);

    freeAllSpentContactMgrs();
    // The two lost flags count as work too, even when the lists are empty. Collecting goes on
    // until the handling is over and is switched off after it.
    if (!m_addedCrossIslandPairs.isEmpty() || !m_removedCrossIslandPairs.isEmpty() ||
        m_removedPairsLost.load(std::memory_order_relaxed) ||
        (world->m_entityEntityBroadPhaseListener != ZV_NULL &&
         (!world->m_entityEntityBroadPhaseListener->m_awaitingAgents.isEmpty() ||
          world->m_entityEntityBroadPhaseListener->m_awaitingLost.load(std::memory_order_relaxed))))
        handleCrossIslandPairs();
    m_collectCrossIslandPairs = false;

    // Once per process: the warning turns itself off (a program without an error handler gets none).
    zvError* errors = zvError::getInstancePtr();
    // A single queued operation has no order that could vary, so the warning needs at least two.
    if (world->m_pendingOperationQueueCount > 1 && errors != ZV_NULL &&
        errors->isEnabled(NONDETERMINISTIC_OPERATIONS_WARNING))
    {
        ZV_WARN(NONDETERMINISTIC_OPERATIONS_WARNING,
                "Critical operations generated during simulation's step. They're not deterministically ordered, and "
                "therefore the world may behave nondeterministically from here on.");
        errors->setEnabled(NONDETERMINISTIC_OPERATIONS_WARNING, false);
    }

    world->processViolatedConstraints();
    // The time moves on before the pending operations and callbacks run, so they see the end of
    // the step: from 2.0 with a step of 0.5 they find 2.5.
    m_currentPsiTime += m_physicsDeltaTime;
    world->unlockAndAttemptToExecutePendingOperations();

    zvpStepResult result;
    // Tested only now so that it covers the jobs, the cross-island pairs and the pending
    // operations alike. On failure the time goes back from 2.5 to 2.0, and the callbacks and the
    // impact phase are skipped.
    if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
    {
        m_currentPsiTime -= m_physicsDeltaTime;
        world->unlock();
        result = ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
    }
    else
    {
        if (!world->m_worldPostCollideListeners.isEmpty())
        {
            ZV_TIMER_BEGIN("TtPostCollideCB");
            // Worked out backwards because m_currentPsiTime already is the end of the step.
            const zvStepInfo stepInfo(m_currentPsiTime - m_physicsDeltaTime, m_currentPsiTime);
            zvpWorldCallbackUtil::fireWorldPostCollide(world, stepInfo);
            ZV_TIMER_END();
        }
        ZV_ASSERT(0x098DD745, m_jobQueueHandleForToiSolve == ZV_NULL, "m_jobQueueHandleForToiSolve == ZV_NULL");
        // The queue is lent to the impact phase only: the handle is set here, before
        // mayPostImpactJobs reads it, and cleared as soon as advanceTime returns. It stays null
        // when impacts are processed on this thread alone.
        if (world->m_processToisMultithreaded)
            m_jobQueueHandleForToiSolve = jobQueue;
        world->unlock();
        world->markForWrite();
        if (withPool && !poolStarted && mayPostImpactJobs(*this))
        {
            threadPool->processJobQueue(jobQueue);
            poolStarted = true;
        }
        advanceTime();
        m_jobQueueHandleForToiSolve = ZV_NULL;
        world->unmarkForWrite();
        // The memory state was good before advanceTime, so a failure found here arose in the
        // impact phase and gets its own result. The time is not set back in this case.
        result = zvGetOutOfMemoryState() != MEMORY_STATE_OK ? ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE
                                                            : ZV_STEP_RESULT_SUCCESS;
    }

    if (withPool)
    {
        ZV_TIMER_BEGIN("TtWaitForWorkerThreads");
        jobQueue->setWaitPolicy(zvJobQueue::WAIT_UNTIL_ALL_WORK_COMPLETE);
        jobQueue->setMasterThreadFinishingFlags(finishingFlags);
        // Jobs that callbacks posted meanwhile still run within the step; on a finished queue this
        // starts no worker.
        if (!poolStarted)
            threadPool->processJobQueue(jobQueue);
        threadPool->waitForCompletion();
        ZV_TIMER_END();
    }

    // Stored before the watchdog runs, and not altered by it: the caller still gets the failure
    // after the recovery.
    m_previousStepResult = result;
    if (result != ZV_STEP_RESULT_SUCCESS && world->m_memoryWatchDog != ZV_NULL)
    {
        world->markForWrite();
        zvpWorldMemoryUtil::recoverFromStepFailure(world);
        world->unmarkForWrite();
    }
    ZV_TIMER_END();
    return result;
}
