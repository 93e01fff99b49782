/*
 * Advances a world through discrete steps: integrate moves the bodies of the active islands,
 * collide refreshes their pairs and contacts, and advanceTime brings the current time up to the
 * new PSI or the frame marker. The phases share m_previousStepResult and m_lastProcessingStep,
 * which say where a failed step stopped and so where the next call resumes. Integrate computes the
 * step's interval but leaves m_currentPsiTime alone; a successful collide moves it. World changes
 * requested while critical operations are locked wait in a queue that runs at the unlocks between
 * passes. Lack of memory travels through the process-wide out-of-memory state, tested after each
 * island and each agent. The entity-level functions below reuse the same broad and narrow passes
 * for a list of bodies outside the regular step.
 */
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Maintenance/zvpWorldMaintenanceMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

zvpSimulation::MemoryHooks zvpSimulation::s_memoryHooks;

namespace
{
    // The process memory state: OK, or out of memory after a failed allocation.
    constexpr int MEMORY_STATE_OK = 0;
    // Set when the heap cannot grant new agents or an agent list cannot be copied. The passes poll
    // it and wind down, and collide turns it into a step result.
    constexpr int MEMORY_STATE_OUT_OF_MEMORY = 1;
    // The value of m_simulateUntilTime while no frame marker is set. It is compared exactly, so it
    // must be stored as it stands.
    constexpr zvReal NO_MARKER = -1.0f;
    constexpr zvReal MIN_DELTA_TIME = 1.1920929e-7f;
    // Heap bytes asked for per new pair before any agent is created: 100 new pairs need a grant of
    // 64000 bytes, or none of them is added.
    constexpr int AGENT_BYTES_PER_NEW_PAIR = 640;
    constexpr zvUint32 BIG_OVERLAP_WARNING = 0x0B249528;

    /// The caller's use of the world on entry to a phase.
    void checkWorld(const zvpWorld* world, const char* lockedText, const char* pendingText)
    {
        // The state must be clean on entry because the phases read it afterwards to detect their
        // own failures; a flag left over from earlier would be taken for a new one.
        ZV_ASSERT(0xADFEFED7, zvGetOutOfMemoryState() == MEMORY_STATE_OK,
                  "All memory exceptions must be handled and the memory state flag must be set back to "
                  "MEMORY_STATE_OK");
        world->checkReadOnly();
        ZV_ASSERT(0xAD000070, !world->areCriticalOperationsLocked(), lockedText);
        ZV_ASSERT(0xADEF876D, world->m_pendingOperationsCount == 0, pendingText);
    }
    const char* const INTEGRATE_LOCKED = "The m_world cannot be locked when calling integrate()";
    const char* const INTEGRATE_PENDING =
        "No operations may be pending on the zvpWorld::m_pendingOperations queue when calling integrate";
    const char* const COLLIDE_LOCKED = "The m_world cannot be locked when calling collide()";
    const char* const COLLIDE_PENDING =
        "No operations may be pending on the zvpWorld::m_pendingOperations queue when calling collide()";
    const char* const COLLIDE_AT_PSI = "You may only call collide when the simulation is at a PSI. Use "
                                       "isSimulationAtPsi() to check for this.";

    // Shared by collide and its recovery path, so listeners hear of a step once its collide has
    // succeeded, whether at the first try or on a retry.
    void firePostCollide(zvpWorld* world, const zvStepInfo& stepInfo)
    {
        if (world->m_worldPostCollideListeners.isEmpty())
            return;
        ZV_TIMER_BEGIN("TtPostCollideCB");
        zvpWorldCallbackUtil::fireWorldPostCollide(world, stepInfo);
        ZV_TIMER_END();
    }

    // Checked after the post-collide listeners have run: a world or body operation left in either
    // queue would still be pending when the next phase begins.
    void assertQueuesEmpty(const zvpWorld* world)
    {
        ZV_ASSERT(0xAD000070, world->m_pendingOperationsCount == 0 && world->m_pendingBodyOperationsCount == 0,
                  "zvpDebugInfoOnPendingOperationQueues::areEmpty(m_world)");
    }

    /// The world's step record and the collision input's copy.
    void storeStepInfo(zvpWorld* world, const zvStepInfo& stepInfo)
    {
        // Both records must hold the same interval, since integration reads the world's and the
        // agents read the input's. A world without a collision input keeps just the first.
        world->m_dynamicsStepInfo.m_stepInfo = stepInfo;
        if (world->m_collisionInput != ZV_NULL)
            world->m_collisionInput->m_stepInfo = stepInfo;
    }

    // Judges the island by the step record last stored in the world, so that record must be
    // current when the deactivation code calls this through its hook.
    bool checkMotionsOfIsland(zvpWorld* world, zvpSimulationIsland* island)
    {
        return zvpRigidMotionUtil::checkMotions(world->m_dynamicsStepInfo.m_stepInfo, island->m_entities.begin(),
                                                island->m_entities.getSize());
    }

    // Null until zvpSimulation_registerComponent has run; the factory tests it and works without
    // it.
    zvOptionalComponent* s_component = ZV_NULL;
} // namespace

// The factory behind the world's discrete simulation slot. It builds the object in place in a
// tracked block, and a refused block yields null, which the caller must be ready for.
zvpSimulation* zvpSimulation_createForWorld(zvpWorld* world)
{
    if (s_component != ZV_NULL)
        s_component->setUsed();
    // The tracked allocation, as the object's own operator new makes it: the last reference frees it through
    // the tracker.
    void* block =
        zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvpSimulation)), zvpSimulation::getTypeIdentifier());
    if (block == ZV_NULL)
        return ZV_NULL;
    return new (block) zvpSimulation(world);
}

zvOptionalComponent& zvpSimulation_registerComponent()
{
    // Built once, on the first call, and alive until the program ends, so the address kept in
    // s_component stays valid. It pairs the world's creation slot with the factory's address.
    static zvOptionalComponent component("zvpSimulation",
                                         reinterpret_cast<void**>(&zvpWorld::s_simulationSlots.m_createDiscrete),
                                         reinterpret_cast<void*>(&zvpSimulation_createForWorld));
    s_component = &component;
    return component;
}

// The starting values allow integrate as the first phase: the last processing step reads COLLIDE
// and the previous result success. The constructor also installs process-wide hooks. They are
// shared by all worlds, so each takes its world as an argument and captures nothing.
zvpSimulation::zvpSimulation(zvpWorld* world)
    : m_determinismCheckFrameCounter(0), m_world(world), m_lastProcessingStep(COLLIDE), m_currentTime(0.0f),
      m_currentPsiTime(0.0f), m_physicsDeltaTime(0.0f), m_simulateUntilTime(NO_MARKER), m_frameMarkerPsiSnap(0.0001f),
      m_previousStepResult(ZV_STEP_RESULT_SUCCESS)
{
    // The island deactivation of the world asks the motions whether they may sleep now.
    zvpWorldOperationUtil::s_deactivationCheck = &checkMotionsOfIsland;
    // A body whose transform or shape changed forgets its collision caches and collides again at once.
    zvpBodyWorldOperations::s_resetCollisionInformation = [](zvpWorld* w, zvpEntity* entity)
    {
        // The hook can be called for a world that holds no simulation, in which case there is
        // nothing to reset. Otherwise the world must already be locked, as
        // resetCollisionInformation requires.
        if (w->m_simulation != ZV_NULL)
            w->m_simulation->resetCollisionInformation(&entity, 1, w, RESET_ALL);
    };
    zvpBodyWorldOperations::s_collideEntity = [](zvpWorld* w, zvpEntity* entity)
    {
        // Collides the one entity over the step interval last stored in the world, without the
        // extra contact search.
        if (w->m_simulation != ZV_NULL)
            w->m_simulation->collideEntitiesDiscrete(&entity, 1, w, w->m_dynamicsStepInfo.m_stepInfo,
                                                     FIND_CONTACTS_DEFAULT);
    };
}

// The hooks set by the constructor stay installed. They remain usable because they reach a
// simulation through the world they are handed and test it for null.
zvpSimulation::~zvpSimulation() = default;

// ---------------------------------------------------------------------------
// Time bookkeeping

void zvpSimulation::setFrameTimeMarker(zvReal frameDeltaTime)
{
    m_world->markForWrite();
    // The marker counts from the current time, not from the last PSI: at time 1.0 a frame of 0.016
    // puts it at 1.016.
    m_simulateUntilTime = m_currentTime + frameDeltaTime;
    m_world->unmarkForWrite();
}

// The time up to which the simulation may advance: the current PSI, or the marker if that comes
// earlier. Though const, it may rewrite the marker, hence the write marks around the snap.
zvReal zvpSimulation::getSimulateUntilTime() const
{
    m_world->markForWrite();
    // Pulls a marker that lies almost on the PSI exactly onto it, so rounding cannot leave a
    // sliver of time between them. With the snap of 0.0001, a marker at 0.50005 and a PSI at 0.5
    // become equal; a marker at 0.501 stays.
    if (m_simulateUntilTime != NO_MARKER && m_frameMarkerPsiSnap > std::fabs(m_simulateUntilTime - m_currentPsiTime))
        m_simulateUntilTime = m_currentPsiTime;
    m_world->unmarkForWrite();
    if (m_simulateUntilTime == NO_MARKER)
        return m_currentPsiTime;
    ZV_ASSERT(0xAF687532, m_simulateUntilTime >= m_currentTime,
              "Once you start calling setStepMarkerSt you must continue to do so.");
    return std::min(m_currentPsiTime, m_simulateUntilTime);
}

// Must run before the new step is stored, because it compares against the delta time still held in
// the world's step record.
void zvpSimulation::checkDeltaTime(zvReal deltaTime)
{
    ZV_ASSERT(0x7486D67E, deltaTime > MIN_DELTA_TIME,
              "You are trying to step the simulation with a 0 delta time - this will lead to numerical problems, "
              "and is not allowed.");
    // After a step of 0.016 the warning starts below 0.004. It does not stop the step.
    if (deltaTime < 0.25f * m_world->m_dynamicsStepInfo.m_stepInfo.m_deltaTime)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "Simulation may become unstable, the time step has decreased by more than a factor of %f from "
                      "the previous step",
                      4.0);
        ZV_WARN(0x2A2CDE91, text);
    }
}

// ---------------------------------------------------------------------------
// Phases

zvpStepResult zvpSimulation::stepDeltaTime(zvReal deltaTime)
{
    // Each phase runs if the step is healthy so far or if this very phase failed last time. A
    // failed integrate therefore skips the rest of this call and is repeated by the next, while a
    // failed collide makes the next call skip integrate and not move the bodies twice.
    if (m_previousStepResult == ZV_STEP_RESULT_SUCCESS ||
        m_previousStepResult == ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION)
        integrate(deltaTime);
    if (m_previousStepResult == ZV_STEP_RESULT_SUCCESS ||
        m_previousStepResult == ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE)
        collide();
    if (m_previousStepResult == ZV_STEP_RESULT_SUCCESS ||
        m_previousStepResult == ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE)
        advanceTime();
    // Recovery is left to the hook and needs both a watchdog and the hook. The failed result is
    // still returned, and the next call does the retry.
    if (m_previousStepResult != ZV_STEP_RESULT_SUCCESS && m_world->m_memoryWatchDog != ZV_NULL &&
        s_memoryHooks.m_recoverFromStepFailure != ZV_NULL)
        s_memoryHooks.m_recoverFromStepFailure(m_world);
    return zvpStepResult(m_previousStepResult);
}

// Moves the bodies over the interval from the current PSI to one delta time later. Collide must
// follow before integrate may be called again, except after a failed integrate, which leaves
// m_lastProcessingStep at COLLIDE so that the retry passes the same check.
zvpStepResult zvpSimulation::integrate(zvReal deltaTime)
{
    ZV_TIMER_BEGIN("TtRigidsim");
    ZV_ASSERT(0x9764EA25, m_lastProcessingStep == COLLIDE, "You must not call integrate twice without calling collide");
    checkWorld(m_world, INTEGRATE_LOCKED, INTEGRATE_PENDING);
    ZV_ASSERT(0xA0750079, isSimulationAtPsi(),
              "You may only call integrate when the simulation is at a PSI. Use isSimulationAtPsi() to check for "
              "this. Common error: advanceTime() not called.");
    ZV_ASSERT(0x5E4543E4, zvMemorySystem::getInstance().solverCanAllocSingleBlock(1),
              "Solver allocator has not been initialized");
    // A retry after a failed collide goes on with the stored m_physicsDeltaTime, so a different
    // delta time would not match the motion already integrated.
    ZV_ASSERT(0xCBA47962, m_previousStepResult == ZV_STEP_RESULT_SUCCESS || deltaTime == m_physicsDeltaTime,
              "When recovering from a step failure, you must step with the same delta time");
    checkDeltaTime(deltaTime);

    zvStepInfo stepInfo(m_currentPsiTime, m_currentPsiTime + deltaTime);
    // Kept for collide, which takes no delta time and rebuilds the interval from this value.
    m_physicsDeltaTime = deltaTime;
    // Stored before the maintenance runs, so that a shift of the world's times finds this step's
    // record already in place.
    storeStepInfo(m_world, stepInfo);
    // Splits islands that asked for it and may shift every time of the world back; integrate goes on with the
    // record as the maintenance left it.
    if (m_world->m_maintenanceMgr != ZV_NULL)
        m_world->m_maintenanceMgr->performMaintenance(m_world, stepInfo);

    const zvpStepResult result = integrateInternal(stepInfo);
    // The result is recorded in every case, as stepDeltaTime chooses the next phase by it; the
    // processing step moves on after success alone.
    m_previousStepResult = result;
    if (result == ZV_STEP_RESULT_SUCCESS)
        m_lastProcessingStep = INTEGRATE;
    ZV_TIMER_END();
    return result;
}

// Finds the pairs and contacts for the poses integrate left, then moves the PSI forward. If the
// previous result was a failure, the whole call goes to reCollideAfterStepFailure instead.
zvpStepResult zvpSimulation::collide()
{
    ZV_TIMER_BEGIN("TtRigidsim");
    checkWorld(m_world, COLLIDE_LOCKED, COLLIDE_PENDING);
    if (m_previousStepResult != ZV_STEP_RESULT_SUCCESS)
    {
        const zvpStepResult result = reCollideAfterStepFailure();
        ZV_TIMER_END();
        return result;
    }
    ZV_ASSERT(0x9764EA25, m_lastProcessingStep == INTEGRATE, "You must call call collideSt after integrateSt");
    ZV_ASSERT(0xA0750079, isSimulationAtPsi(), COLLIDE_AT_PSI);

    // With the PSI at 1.0 and a delta of 0.016 this is the interval from 1.0 to 1.016, the same
    // one integrate used, because the PSI has not moved yet.
    const zvStepInfo stepInfo(m_currentPsiTime, m_currentPsiTime + m_physicsDeltaTime);
    collideWithStepInfo(stepInfo);
    if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
    {
        // Returns with the PSI and the processing step untouched, so the retry can build the same
        // interval again. Violated constraints and listeners wait for that success.
        m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
        ZV_TIMER_END();
        return ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
    }
    // From here on the step counts as collided. The time moves before the violated constraints and
    // the listeners, so whatever they ask sees the new PSI.
    m_currentPsiTime += m_physicsDeltaTime;
    m_world->processViolatedConstraints();
    firePostCollide(m_world, stepInfo);
    assertQueuesEmpty(m_world);
    m_lastProcessingStep = COLLIDE;
    m_previousStepResult = ZV_STEP_RESULT_SUCCESS;
    ZV_TIMER_END();
    return ZV_STEP_RESULT_SUCCESS;
}

// Repeats the collide of a step that ran out of memory without integrating again. The memory state
// must have been set back to OK beforehand, which checkWorld asserts.
zvpStepResult zvpSimulation::reCollideAfterStepFailure()
{
    checkWorld(m_world, COLLIDE_LOCKED, COLLIDE_PENDING);
    ZV_ASSERT(0xEEE97545, m_previousStepResult != ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION,
              "If integrate() fails, you must call integrate() again");
    if (s_memoryHooks.m_updateCollisionFilterOnWorld != ZV_NULL)
        s_memoryHooks.m_updateCollisionFilterOnWorld(m_world);

    zvStepInfo stepInfo;
    if (m_previousStepResult == ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE)
    {
        // Here the PSI had already moved on, so the open interval runs from the current time to
        // it. After a failed collide the PSI has not moved, and the other branch looks one delta
        // ahead.
        stepInfo = zvStepInfo(m_currentTime, m_currentPsiTime);
    }
    else
    {
        ZV_ASSERT(0xA0750079, isSimulationAtPsi(), COLLIDE_AT_PSI);
        stepInfo = zvStepInfo(m_currentPsiTime, m_currentPsiTime + m_physicsDeltaTime);
    }
    collideWithStepInfo(stepInfo);
    // A second failure leaves the recorded result as it was, so the next attempt takes this same
    // path with the same interval.
    if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
        return zvpStepResult(m_previousStepResult);
    // Completes what the failed collide left undone. After a failure at the later stage the PSI
    // has moved already, and adding the delta again would skip a whole step.
    if (m_previousStepResult == ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE)
    {
        m_currentPsiTime += m_physicsDeltaTime;
        firePostCollide(m_world, stepInfo);
        assertQueuesEmpty(m_world);
        m_lastProcessingStep = COLLIDE;
    }
    m_previousStepResult = ZV_STEP_RESULT_SUCCESS;
    return ZV_STEP_RESULT_SUCCESS;
}

// Closes the step by moving the current time up to the PSI, or to the frame marker if that comes
// first.
zvpStepResult zvpSimulation::advanceTime()
{
    m_currentTime = getSimulateUntilTime();
    // Listeners wait until the frame's end is reached. With a marker at 0.05 and steps of 0.016,
    // the times 0.032 and 0.048 stay quiet; the next PSI of 0.064 is cut to 0.05 and they fire.
    // Without a marker the test is against -1, so with times from 0 upwards they fire at every
    // step.
    if (m_currentTime >= m_simulateUntilTime && !m_world->m_worldPostSimulationListeners.isEmpty())
    {
        ZV_TIMER_BEGIN("TtPostSimCb");
        zvpWorldCallbackUtil::fireWorldPostSimulation(m_world);
        ZV_TIMER_END();
    }
    m_previousStepResult = ZV_STEP_RESULT_SUCCESS;
    return ZV_STEP_RESULT_SUCCESS;
}

// The multithreaded entry points do no work here and report success; the configuration calls
// neither read nor change anything.
zvpStepResult zvpSimulation::stepBeginSt(zvJobQueue*, zvReal)
{
    return ZV_STEP_RESULT_SUCCESS;
}
zvpStepResult zvpSimulation::finishMtStep(zvJobQueue*, zvThreadPool*)
{
    return ZV_STEP_RESULT_SUCCESS;
}
void zvpSimulation::getMultithreadConfig(zvpMultithreadConfig&) {}
void zvpSimulation::setMultithreadConfig(const zvpMultithreadConfig&, zvJobQueue*) {}
// Called at the start of each broad-phase pass with that pass's entities; it does nothing here,
// and so do the agent and time-warp functions below.
void zvpSimulation::checkNoCollisionInformationForEntities(zvpEntity**, int, zvpWorld*) {}
void zvpSimulation::removeAgentCollisionInformation(zvpAgentNnEntry*) {}
void zvpSimulation::checkNoAgentCollisionInformation(zvpAgentNnEntry*) {}
void zvpSimulation::warpTime(zvReal) {}

// ---------------------------------------------------------------------------
// Integration

int zvpSimulation::calcLargestSolverBufferSize(zvpWorld* world)
{
    // The requirement depends on the world's present contents, so integrateInternal asks for it
    // again after the memory hook has run.
    zvpWorld::SolverMemoryRequirement requirement;
    world->calcSolverMemoryRequirement(requirement);
    return requirement.m_largestSize;
}

// Integrates the active islands in four stages: secure the solver memory, run the actions, advance
// the deactivation flags, then solve or integrate island by island. The memory test comes first,
// so a refused step returns before this function has run any action or moved any body.
zvpStepResult zvpSimulation::integrateInternal(const zvStepInfo& stepInfo)
{
    zvpWorld* world = m_world;
    ZV_ASSERT(0xF0FF0061, world->m_pendingOperationsCount == 0, "!m_world->m_pendingOperationsCount");
    world->markForWrite();
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StInit");
    zvpWorldDynamicsStepInfo& dynamics = world->m_dynamicsStepInfo;
    zvpSolverInfo& si = dynamics.m_solverInfo;
    dynamics.m_stepInfo = stepInfo;
    zvpSolverInfoSetup::setStep(world->m_gravity, stepInfo.m_deltaTime, stepInfo.m_invDeltaTime, si);

    if (!zvMemorySystem::getInstance().solverCanAllocSingleBlock(calcLargestSolverBufferSize(world)))
    {
        // The write mark is dropped while the hook runs, since the hook receives the world itself,
        // and is taken again before the second test. Every failing exit must leave the world
        // unmarked.
        world->unmarkForWrite();
        if (world->m_memoryWatchDog == ZV_NULL)
        {
            m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
            ZV_TIMER_END_LIST();
            return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
        }
        if (s_memoryHooks.m_checkMemoryForIntegration != ZV_NULL)
            s_memoryHooks.m_checkMemoryForIntegration(world);
        world->markForWrite();
        if (!zvMemorySystem::getInstance().solverCanAllocSingleBlock(calcLargestSolverBufferSize(world)))
        {
            // Integrating now would overrun the solver buffer: the step fails and the next one retries.
            ZV_ASSERT(0xAD907071, false, "Still not enough memory for integration.");
            world->unmarkForWrite();
            m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
            ZV_TIMER_END_LIST();
            return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
        }
    }

    // Actions run under the lock, so bodies or constraints they add or remove are queued and the
    // island lists stay stable under applyActions. Phantom operations have a lock of their own,
    // released first.
    world->lockCriticalOperations();
    world->lockCriticalOperationsForPhantoms();
    ZV_TIMER_SPLIT_LIST("StActions");
    applyActions();
    world->unlockCriticalOperationsForPhantoms();
    // The operations queued by the actions take effect here, before any island is integrated, so
    // this step already includes them. The lock is taken again at once for the integration loop.
    world->unlockAndAttemptToExecutePendingOperations();
    world->lockCriticalOperations();

    zvpSolverInfoSetup::advanceDeactivationFlags(si);
    // The world keeps its own copies of the deactivation counters; they must be refreshed after
    // each advance to agree with the solver info.
    world->m_deactivationNumInactiveFramesSelectFlag0 = si.m_deactivationNumInactiveFramesSelectFlag0;
    world->m_deactivationNumInactiveFramesSelectFlag1 = si.m_deactivationNumInactiveFramesSelectFlag1;
    world->m_deactivationIntegrateCounter = si.m_deactivationIntegrateCounter;

    zvpConstraintQueryIn queryIn;
    // The query input carries the world's violated constraint array; collide calls
    // processViolatedConstraints once its pass has succeeded.
    zvpSolverInfoSetup::setQueryIn(si, stepInfo.m_deltaTime, stepInfo.m_invDeltaTime, world->m_violatedConstraintArray,
                                   queryIn);
    ZV_TIMER_SPLIT_LIST("StIntegrate");
    for (int i = world->m_activeSimulationIslands.getSize() - 1; i >= 0; i--)
    {
        zvpSimulationIsland* island = world->m_activeSimulationIslands[i];
        ZV_ASSERT(0x3B3CA726, island->m_storageIndex == i, "activeIsland->m_storageIndex == i");
        integrateIsland(island, dynamics, queryIn);
        if (!world->m_islandPostIntegrateListeners.isEmpty())
        {
            ZV_TIMER_SPLIT_LIST("StIslandPostIntegrateCb");
            zvpWorldCallbackUtil::fireIslandPostIntegrate(world, island, stepInfo);
        }
    }
    // Changes queued by the integration and the island listeners are carried out before the
    // world-wide listeners are called.
    world->unlockAndAttemptToExecutePendingOperations();
    if (!world->m_worldPostIntegrateListeners.isEmpty())
    {
        ZV_TIMER_BEGIN("TtWorldPostIntegrateCb");
        zvpWorldCallbackUtil::fireWorldPostIntegrate(world, stepInfo);
        ZV_TIMER_END();
    }
    ZV_TIMER_END_LIST();
    world->unmarkForWrite();
    return ZV_STEP_RESULT_SUCCESS;
}

// Applies the actions of the active islands, with the step record just stored. Empty slots in an
// island's action list are allowed and skipped. The caller must hold the lock, or an action could
// change the lists being walked.
void zvpSimulation::applyActions()
{
    m_world->checkReadOnly();
    const zvStepInfo& stepInfo = m_world->m_dynamicsStepInfo.m_stepInfo;
    for (int i = 0; i < m_world->m_activeSimulationIslands.getSize(); i++)
    {
        zvpSimulationIsland* island = m_world->m_activeSimulationIslands[i];
        ZV_ASSERT(0x3B3CA726, island->m_storageIndex == i, "activeIslands[i]->m_storageIndex == i");
        for (int a = 0; a < island->m_actions.getSize(); a++)
            if (zvpAction* action = island->m_actions[a])
                action->applyAction(stepInfo);
    }
}

// Brings one island to the end of the step, through the constraint solver or by plain motion
// integration, and decides from the returned count whether it may rest.
void zvpSimulation::integrateIsland(zvpSimulationIsland* island, const zvpWorldDynamicsStepInfo& stepInfo,
                                    zvpConstraintQueryIn& queryIn)
{
    zvpEntity** entities = island->m_entities.begin();
    const int n = island->m_entities.getSize();
    // Set by whichever path runs. Five is still too few to rest: the island is marked from a count
    // of 6, and then only if it is not already marked and the world wants deactivation.
    int inactiveFrames;
    // An island whose constraint info has no schemas needs no solver buffer, so its bodies are
    // integrated directly.
    if (island->m_constraintInfo.m_sizeOfSchemas != 0)
    {
        inactiveFrames = zvpConstraintSolverSetup::solveIsland(stepInfo.m_stepInfo, stepInfo.m_solverInfo, queryIn,
                                                               *island, ZV_NULL, 0, entities, n);
    }
    else
    {
        ZV_TIMER_BEGIN("TtSingleObj");
        inactiveFrames = zvpRigidMotionUtil::integrateUnconstrained(
            stepInfo.m_solverInfo, stepInfo.m_stepInfo, stepInfo.m_solverInfo.m_globalAccelerationPerStep, entities, n);
        // This path refreshes the boxes itself, after the motion, so the broad phase of the coming
        // collide works on the new poses.
        zvpEntityAabbUtil::updateAabbs(m_world->m_collisionInput, entities, n);
        ZV_TIMER_END();
    }
    // A resting island is marked inactive; the dirty-island pass moves it to the inactive islands.
    if (inactiveFrames > 5 && island->m_activeMark && m_world->m_wantDeactivation)
        zvpWorldOperationUtil::markIslandInactive(m_world, island);
}

// ---------------------------------------------------------------------------
// Collision

void zvpSimulation::collideWithStepInfo(const zvStepInfo& stepInfo)
{
    ZV_TIMER_BEGIN("TtCollide");
    // Hands the shared island loop its two passes. The lambdas capture nothing and reach their
    // state through the simulation they are given.
    collideActiveIslands(
        stepInfo,
        [](zvpSimulation* sim, zvpSimulationIsland* island)
        { sim->collideEntitiesBroadPhaseDiscrete(island->m_entities.begin(), island->getNumEntities(), sim->m_world); },
        [](zvpSimulation* sim, zvpSimulationIsland* island)
        { sim->collideIslandNarrowPhase(island, *sim->m_world->m_collisionInput); });
    ZV_TIMER_END();
}

// Runs one pass over all active islands and then the other. All pairs must be known before
// contacts are computed, because agents created or removed in the first pass can link or part
// bodies of different islands.
void zvpSimulation::collideActiveIslands(const zvStepInfo& stepInfo, IslandPhase broadPhase, IslandPhase narrowPhase)
{
    zvpWorld* world = m_world;
    storeStepInfo(world, stepInfo);
    zvpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
    // The solver works in substeps: a step of 0.016 with 4 substeps gives a delta of 0.004 and an
    // inverse of 4 * 62.5 = 250. The two must stay reciprocal.
    si.m_deltaTime = stepInfo.m_deltaTime * si.m_invNumSteps;
    si.m_invDeltaTime = zvReal(si.m_numSteps) * stepInfo.m_invDeltaTime;

    world->markForWrite();
    world->lockCriticalOperations();
    for (int i = 0; i < world->m_activeSimulationIslands.getSize(); i++)
    {
        zvpSimulationIsland* island = world->m_activeSimulationIslands[i];
        if (island->getNumEntities() > 0)
            broadPhase(this, island);
        if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
        {
            // This early exit has to undo both the lock and the write mark; the narrow pass is not
            // started on an incomplete set of pairs.
            world->unlockAndAttemptToExecutePendingOperations();
            world->unmarkForWrite();
            return;
        }
    }
    // Queued changes are applied between the passes, and may alter the active islands, so the
    // second loop reads the list and its size afresh.
    world->unlockAndAttemptToExecutePendingOperations();
    world->lockCriticalOperations();
    for (int i = 0; i < world->m_activeSimulationIslands.getSize(); i++)
    {
        zvpSimulationIsland* island = world->m_activeSimulationIslands[i];
        narrowPhase(this, island);
        // Leaves the loop rather than the function, so that the spare sector is still released and
        // the world unlocked. The failing island's listeners are not called.
        if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
            break;
        if (!world->m_islandPostCollideListeners.isEmpty())
        {
            ZV_TIMER_BEGIN("TtIslandPostCollideCb");
            zvpWorldCallbackUtil::fireIslandPostCollide(world, island, stepInfo);
            ZV_TIMER_END();
        }
    }
    // The mesh agents may leave a spare agent sector in the world's input; the caller frees it.
    zvAgent1nMachine_ReleaseSpareSector(*world->m_collisionInput);
    world->unlockAndAttemptToExecutePendingOperations();
    world->unmarkForWrite();
}

// Runs the agents on both of the island's tracks, each of which feeds its contacts to the island's
// constraints.
void zvpSimulation::collideIslandNarrowPhase(zvpSimulationIsland* island, const zvpProcessCollisionInput& input)
{
    ZV_TIMER_BEGIN("TtNarrowPhase");
    // The input arrives const but its quality pointer is overwritten, and that change stays
    // visible to whoever shares the input. Without a dispatcher the pointer becomes null.
    zvpProcessCollisionInput& in = const_cast<zvpProcessCollisionInput&>(input);
    // Agents read the quality in force; the discrete pass runs them all at the synchronisation quality.
    in.m_collisionQualityInfo =
        in.m_dispatcher != ZV_NULL
            ? in.m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI)
            : ZV_NULL;
    zvAgentNnMachine_ProcessTrackDiscrete(island, island->m_narrowphaseAgentTrack, input);
    zvAgentNnMachine_ProcessTrackDiscrete(island, island->m_midphaseAgentTrack, input);
    ZV_TIMER_END();
}

// Sweeps the entities' boxes through the broad phase and turns the resulting pair changes into
// removed and added agents. The world must be locked and the list must not be empty. A refusal of
// heap memory is reported through the out-of-memory state, not by a return value.
void zvpSimulation::collideEntitiesBroadPhaseDiscrete(zvpEntity** entities, int numEntities, zvpWorld* world)
{
    ZV_TIMER_BEGIN_LIST("LtBroadPhase", "StInitMem");
    ZV_ASSERT(0xAD63EE38, numEntities > 0, "No entities?");
    ZV_ASSERT(0xAD63EE37, world->areCriticalOperationsLocked(), "world->areCriticalOperationsLocked()");
    checkNoCollisionInformationForEntities(entities, numEntities, world);

    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // At least one pair of room, so a world configured with 0 still gets a valid block.
    const int updateSize = std::max(world->m_broadPhaseUpdateSize, 1);
    const int pairBytes = updateSize * int(sizeof(zvpBroadPhaseHandlePair));
    // The blocks come from a last-in, first-out stack, so they are freed below in the exact
    // reverse order: handles, boxes, deleted pairs, new pairs.
    void* newStorage = stack.allocateBlock(pairBytes);
    void* delStorage = stack.allocateBlock(pairBytes);
    {
        // Both arrays start out in the stack blocks and move to other memory when they outgrow
        // them. The inner scope ends their life before the blocks beneath them are freed.
        zvArray<zvpBroadPhaseHandlePair> newPairs(static_cast<zvpBroadPhaseHandlePair*>(newStorage), 0, updateSize);
        zvArray<zvpBroadPhaseHandlePair> delPairs(static_cast<zvpBroadPhaseHandlePair*>(delStorage), 0, updateSize);
        zvAabbUint32* aabbs = static_cast<zvAabbUint32*>(stack.allocateBlock(numEntities * int(sizeof(zvAabbUint32))));
        zvpBroadPhaseHandle** handles =
            static_cast<zvpBroadPhaseHandle**>(stack.allocateBlock(numEntities * int(sizeof(void*))));

        ZV_TIMER_SPLIT_LIST("StCalcAabbs");
        for (int i = 0; i < numEntities; i++)
        {
            zvpEntity* entity = entities[i];
            entity->checkWriteAccess();
            handles[i] = entity->getCollidableRw()->getBroadPhaseHandle();
            // A box may have been invalidated by resetCollisionInformation since the last pass;
            // sweeping it as it is would give wrong overlaps.
            if (!entity->getCollidable()->m_boundingVolumeData.isValid())
                zvpEntityAabbUtil::updateAabbs(world->m_collisionInput, &entity, 1);
            ZV_ASSERT(0x46AEFCEE, (reinterpret_cast<std::uintptr_t>(entity->getCollidable()) & 15) == 0,
                      "Unaligned bounding volume data!");
            static_assert(sizeof(zvAabbUint32) == 32);
            // Copies the first 32 bytes of the bounding volume data, which must therefore begin
            // with the box in the broad phase's integer layout. Entry i here and handle i must
            // belong to the same entity.
            std::memcpy(static_cast<void*>(&aabbs[i]), &entity->getCollidable()->m_boundingVolumeData,
                        sizeof(zvAabbUint32));
        }
        ZV_TIMER_SPLIT_LIST("St3AxisSweep");
        world->m_broadPhase->updateAabbsUint32(handles, aabbs, numEntities, newPairs, delPairs);
        // The sweep is the last use of both scratch blocks, so they go back before the dispatch,
        // which may need the stack itself.
        stack.freeBlock(handles, numEntities * int(sizeof(void*)));
        stack.freeBlock(aabbs, numEntities * int(sizeof(zvAabbUint32)));

        // Pairs refused their agents on an earlier step ask again before this step's pairs.
        if (world->m_entityEntityBroadPhaseListener != ZV_NULL)
            world->m_entityEntityBroadPhaseListener->addAwaitingAgents();
        if (newPairs.getSize() + delPairs.getSize() > 0)
        {
            // The broad phase reports plain pairs and the dispatcher wants typed ones. The casts
            // view the same memory as both, so the two pair types must have the same size and
            // layout.
            typedef zvArray<zvpTypedBroadPhaseHandlePair> TypedPairs;
            ZV_TIMER_SPLIT_LIST("StRemoveDup");
            // Comes before both dispatcher calls, since they act on the lists as this leaves them.
            zvpTypedBroadPhaseDispatcher::removeDuplicates(reinterpret_cast<TypedPairs&>(newPairs),
                                                           reinterpret_cast<TypedPairs&>(delPairs));
            ZV_TIMER_SPLIT_LIST("StRemoveAgt");
            // Removal comes first and does not depend on the heap test, so agents of separated
            // pairs go even when no new agent can be made.
            world->m_broadPhaseDispatcher->removePairs(static_cast<zvpTypedBroadPhaseHandlePair*>(delPairs.begin()),
                                                       delPairs.getSize());
            // The test covers the whole batch: either all new pairs are passed on or none, so the
            // pass cannot run dry halfway through the list for want of this estimate.
            if (!zvMemorySystem::getInstance().heapCanGrant(AGENT_BYTES_PER_NEW_PAIR * newPairs.getSize()))
            {
                zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
            }
            else
            {
                ZV_TIMER_SPLIT_LIST("StAddAgt");
                world->m_broadPhaseDispatcher->addPairs(static_cast<zvpTypedBroadPhaseHandlePair*>(newPairs.begin()),
                                                        newPairs.getSize(), world->m_collisionFilter);
            }
        }
        // A program may run without an error handler.
        zvError* error = zvError::getInstancePtr();
        // A capacity above updateSize shows that an array outgrew its stack block during the
        // sweep.
        if ((newPairs.getCapacity() > updateSize || delPairs.getCapacity() > updateSize) && error != ZV_NULL &&
            error->isEnabled(int(BIG_OVERLAP_WARNING)))
        {
            ZV_WARN(BIG_OVERLAP_WARNING,
                    "Performance warning: big number of AABB overlaps in the broadphase "
                    "caused reallocation - consider increasing zvpWorldCinfo::m_broadPhaseQuerySize");
            // Turns this message off after its first appearance, or a crowded world would print it
            // at every step.
            error->setEnabled(int(BIG_OVERLAP_WARNING), false);
        }
        ZV_TIMER_END_LIST();
    }
    stack.freeBlock(delStorage, pairBytes);
    stack.freeBlock(newStorage, pairBytes);
}

// Collides a few entities at once, outside the regular step, for example when a body's shape
// changed. It locks the world itself; queued changes run at the unlock.
void zvpSimulation::collideEntitiesDiscrete(zvpEntity** entities, int numEntities, zvpWorld* world,
                                            const zvStepInfo& stepInfo, FindContacts findExtraContacts)
{
    ZV_ASSERT(0xAD45EE3B, numEntities != 0,
              "Must pass at least one zvpEntity when callling zvpSimulation::collideEntitiesDiscrete.");
    if (numEntities == 0)
        return;
    // Works on a copy of the input so the given interval does not replace the world's. The spare
    // sector is cleared in the copy because the original belongs to the world's input, and
    // releasing it here too would free it twice.
    zvpProcessCollisionInput input = *world->m_collisionInput;
    input.m_spareAgentSector = ZV_NULL;
    input.m_stepInfo = stepInfo;
    world->lockCriticalOperations();
    collideEntitiesBroadPhaseDiscrete(entities, numEntities, world);
    collideEntitiesNarrowPhaseDiscrete(entities, numEntities, input, findExtraContacts);
    world->unlockAndAttemptToExecutePendingOperations();
    zvAgent1nMachine_ReleaseSpareSector(input);
}

// Expects a locked world, and agents already brought up to date by the broad phase, since it
// visits existing agents and creates none.
void zvpSimulation::collideEntitiesNarrowPhaseDiscrete(zvpEntity** entities, int numEntities,
                                                       const zvpProcessCollisionInput& input,
                                                       FindContacts findExtraContacts)
{
    ZV_ASSERT(0xADFE825D, numEntities != 0, "Must call the function with a non-zero number of entities.");
    if (numEntities == 0)
        return;
    ZV_ASSERT(0xADFE825D, entities[0]->getWorld()->areCriticalOperationsLocked(),
              "The zvpWorld must be locked when calling zvpSimulation::collideEntitiesNarrowPhaseDiscrete.");
    processAgentsOfEntities(entities, numEntities, input, &processAgentCollideDiscrete, findExtraContacts);
}

// Runs one agent and passes its contacts to the pair's contact manager. It serves as callback for
// both the plain walk and the trial poses of the extra search.
void zvpSimulation::processAgentCollideDiscrete(zvpSimulation*, zvpAgentNnEntry* entry,
                                                const zvpProcessCollisionInput& input,
                                                zvpProcessCollisionOutput& output)
{
    // One output serves many agents, so results of the previous one must go before this agent
    // writes its own.
    output.reset();
    ZV_ASSERT(0xF056AEF4, entry->m_collisionQualityIndex < ZV_MAX_COLLISION_QUALITIES,
              "unsigned(index) < ZV_MAX_COLLISION_QUALITIES\nYou can only use types between [0..7]");
    zvAgentNnMachine_ProcessAgent(entry, input, output);
    // After a failed allocation the output may be incomplete, so it is kept from the contact
    // manager.
    if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
        return;
    if (!output.isEmpty())
        entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], input, output);
}

// The reset counterpart of the collide callback: it computes no contacts and leaves the output
// untouched, so no contact manager is called.
void zvpSimulation::processAgentResetTim(zvpSimulation*, zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                         zvpProcessCollisionOutput&)
{
    zvAgentNnMachine_InvalidateTimInEntry(entry, input);
}

namespace
{
    /// The four-lane arcsine of the extra contact search, one lane at a time: the same polynomial per lane.
    zvReal searchArcSine(zvReal v)
    {
        // The clamp keeps a ratio that rounding pushed slightly past 1 from giving a negative
        // number under the square root.
        const zvReal x = std::fmin(std::fabs(v), 1.0f);
        const bool upper = x > 0.5f;
        // Above 0.5 it uses asin(x) = pi/2 - 2 * asin(sqrt((1 - x) / 2)), which keeps the
        // polynomial's argument small. For 0.8, z is 0.1, s is 0.3162, p is about 0.3218 and the
        // result about 0.9273.
        const zvReal z = upper ? (1.0f - x) * 0.5f : x * x;
        const zvReal s = upper ? std::sqrt(z) : x;
        const zvReal p =
            ((((0.0421632f * z + 0.024181312f) * z + 0.045470025f) * z + 0.074953005f) * z + 0.16666752f) * z * s + s;
        // Below 0.0001 the arcsine equals its argument to float precision. The sign taken off at
        // the start is put back last.
        const zvReal r = x < 0.0001f ? x : upper ? 1.5707964f - 2.0f * p : p;
        return std::copysign(r, v);
    }

    /// Places the entity's motion at rotation q about the fixed centre of mass c.
    void placeAboutCentre(zvMotionState& state, const zvQuaternionf& q, const zvVector4f& c)
    {
        // Sets the translation to c minus the rotated local centre, so turning the body leaves its
        // centre of mass in place. With the local centre at (0, 0, 1), c at (0, 0, 5) and a
        // quarter turn about x, the offset is (0, -1, 0) and the position (0, 1, 5). The swept
        // transform is not changed.
        zvTransformf& t = state.getTransform();
        t.setRotation(q);
        zvVector4f offset;
        offset.setRotatedDir(t.getRotation(), state.getSweptTransform().m_centerOfMassLocal);
        zvVector4f position;
        position.setSub(c, offset);
        t.setTranslation(position);
    }
} // namespace

// Looks for contacts beyond the first by tilting the entity slightly three ways about its centre
// of mass and running the agent at each pose, then collides once more at the real pose. The output
// must hold at least one contact on entry.
void zvpSimulation::searchExtraContacts(zvpEntity* entity, zvpAgentNnEntry* entry,
                                        const zvpProcessCollisionInput& input, AgentCallback callback,
                                        zvpProcessCollisionOutput& output)
{
    // A reference into the output, which the callback resets. Everything needed from the contact
    // is therefore computed before the first callback.
    const zvContactPoint& contact = output.m_contactPoints[0].m_contact;
    zvVector4f n = contact.getSeparatingNormal();
    // The normal is tied to the order of the pair. Flipping it when the entity is the second
    // collidable makes n mean the same for either place.
    if (entry->m_collidable[1]->getOwner() == entity)
        n.setNeg<4>(n);
    zvpMotion* motion = entity->getMotion();
    zvMotionState& state = *motion->getMotionState();
    const zvTransformf saved = state.getTransform();
    const zvVector4f c = state.getSweptTransform().m_centerOfMass1;
    zvVector4f r;
    r.setSub(c, contact.getPosition());
    zvVector4f axis;
    axis.setCross(n, r);
    const zvReal rn = r.dot<3>(n).getReal();
    const zvReal rLength = r.length<3>().getReal();
    const zvReal cosine = rn / rLength;
    // A contact almost straight along the normal from the centre gives no usable tilt axis, and
    // one at the centre gives a zero axis. Either way the contacts found so far stand and nothing
    // has been moved.
    if (!(axis.lengthSquared<3>().getReal() > 9.9999994e-11f && cosine < 0.9999f))
        return;

    // The trial poses look further: twenty times the tolerance.
    zvpProcessCollisionInput wide = input;
    const zvReal tolerance = input.m_tolerance;
    wide.m_tolerance = 20.0f * tolerance;
    // The factors 20 and 0.05 cancel, so this is the tilt that lowers the centre's height over the
    // contact by one tolerance. With rn 0.5, rLength 1 and tolerance 0.1 it is asin(0.5) -
    // asin(0.4), about 0.112 radians. The fmax stops the lowered height at zero.
    const zvReal angle =
        searchArcSine(cosine) - searchArcSine(std::fmax((rn - 20.0f * tolerance * 0.05f) / rLength, 0.0f));
    zvVector4f u1 = axis;
    u1.normalize<3>();
    zvVector4f u2;
    // Lies in the contact plane at right angles to u1, so together the two axes cover tilts in
    // both directions.
    u2.setCross(u1, n);
    if (u2.lengthSquared<3>().getReal() > 0.0f)
        u2.normalize<3>();
    const zvQuaternionf q = state.getSweptTransform().m_rotation1;
    zvQuaternionf r1, r2;
    r1.setAxisAngle(u1, angle);
    r2.setAxisAngle(u2, angle);
    zvQuaternionf poses[3];
    // One tilt about u1 and two opposite ones about u2. Multiplying on the left turns the body
    // about world axes, on top of its present rotation.
    poses[0].setMul(r1, q);
    poses[1].setMul(r2, q);
    poses[2].setInverseMul(r2, q);
    for (const zvQuaternionf& pose : poses)
    {
        placeAboutCentre(state, pose, c);
        // The agent's cached TIM belongs to the previous pose and tolerance; kept, it could hide
        // the contacts the tilt is meant to find.
        zvAgentNnMachine_InvalidateTimInEntry(entry, wide);
        callback(this, entry, wide, output);
    }
    // The loop has no early exit, so the real transform comes back even if memory ran out at one
    // of the trial poses.
    motion->setTransform(saved);
    zvAgentNnMachine_InvalidateTimInEntry(entry, input);
    // The last run uses the real pose and the caller's tolerance, so what the agent and the output
    // hold at the end does not stem from a trial pose.
    callback(this, entry, input, output);
}

// Visits each agent of the listed entities once and runs the callback on it. Entities must be
// distinct and share one world. It stops early when memory runs out, and the caller learns of that
// from the memory state.
void zvpSimulation::processAgentsOfEntities(zvpEntity** entities, int numEntities,
                                            const zvpProcessCollisionInput& input, AgentCallback callback,
                                            FindContacts findExtraContacts)
{
    if (numEntities <= 0)
        return;
    // Entities already walked: a pair of two listed entities is processed once, with the first of them.
    zvPointerMap<const zvpCollidable*, int> walked;
    // The walk goes over a copy of the agent list, so a callback that affects the list does not
    // disturb the loop. The array is reused from entity to entity.
    zvArray<zvpLinkedCollidable::CollisionEntry> entries;
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // The output is built by hand in a stack block, so it needs the explicit destructor call at
    // the end. Both loops leave by break, never by return, so that cleanup is reached.
    void* outputMem = stack.allocateBlock(int(sizeof(zvpProcessCollisionOutput)));
    zvpProcessCollisionOutput& output = *new (outputMem) zvpProcessCollisionOutput(ZV_NULL);
    const zvpWorld* world = entities[0]->getWorld();
    for (int i = 0; i < numEntities && zvGetOutOfMemoryState() == MEMORY_STATE_OK; i++)
    {
        zvpEntity* entity = entities[i];
        ZV_ASSERT(0xADE278FD, entity->getWorld() == world, "All entities must belong to the same zvpWorld");
        entity->checkWriteAccess();
        const zvpCollidable* collidable = entity->getCollidable();
        ZV_ASSERT(0x0AD45DB3, !walked.hasKey(collidable),
                  "Same entity passed more than once to zvpSimulation::processAgentsOfEntities.");
        // For the list A, B the walk of A handles their pair; when B's turn comes, A is already in
        // the map and the pair is skipped.
        walked.insert(collidable, i);
        // Refused the copy of its agents' list, the pass stops as for its other refusals.
        if (!entities[i]->getCollidable()->getCollisionEntriesSorted(entries))
        {
            zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
            break;
        }
        for (const zvpLinkedCollidable::CollisionEntry& e : entries)
        {
            ZV_ASSERT(0xF0321245, e.m_partner->getOwner() != ZV_NULL,
                      "Internal error, entity expected, something else found");
            if (walked.hasKey(e.m_partner))
                continue;
            zvpAgentNnEntry* entry = e.m_agentEntry;
            const zvpEntity* first = static_cast<const zvpEntity*>(entry->m_collidable[0]->getOwner());
            const zvpEntity* second = static_cast<const zvpEntity*>(entry->m_collidable[1]->getOwner());
            // The pair's constraints must go to the island of a moving body, so a fixed first body
            // gives way to the second.
            output.m_constraintOwner = first->isFixed() ? second->getSimulationIsland() : first->getSimulationIsland();
            // Forces the callback to measure afresh: these walks serve bodies that were moved or
            // changed, for which cached separation no longer holds.
            zvAgentNnMachine_InvalidateTimInEntry(entry, input);
            callback(this, entry, input, output);
            // The search starts from the first contact point, so an empty output rules it out.
            if (findExtraContacts == FIND_CONTACTS_EXTRA && !output.isEmpty() &&
                zvGetOutOfMemoryState() == MEMORY_STATE_OK)
                searchExtraContacts(entity, entry, input, callback, output);
            // Ends the inner walk; the outer loop tests the same state in its condition and stops
            // as well.
            if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
                break;
        }
    }
    output.~zvpProcessCollisionOutput();
    stack.freeBlock(outputMem, int(sizeof(zvpProcessCollisionOutput)));
}

// Forgets cached results according to the bits in resetInfo: RESET_TIM walks the agents of the
// entities, RESET_AABB marks their boxes invalid so the next broad phase recomputes them. Nothing
// is collided here.
void zvpSimulation::resetCollisionInformation(zvpEntity** entities, int numEntities, zvpWorld* world, int resetInfo)
{
    ZV_ASSERT(0xAD4545DD, world->areCriticalOperationsLocked(),
              "This is an internal function. It requires the world to be locked.");
    if (resetInfo & RESET_TIM)
        processAgentsOfEntities(entities, numEntities, *world->m_collisionInput, &processAgentResetTim,
                                FIND_CONTACTS_DEFAULT);
    if (resetInfo & RESET_AABB)
        zvpEntityAabbUtil::invalidateAabbs(entities, numEntities);
}

// Redoes the rest of the current step for a few entities, after something changed between the
// current time and the PSI. The mode bits select reintegration, broad phase and narrow phase
// independently.
void zvpSimulation::reintegrateAndRecollide(zvpEntity** entities, int numEntities, zvpWorld* world, int mode)
{
    ZV_ASSERT(0xF03F667D, !world->areCriticalOperationsLocked(), "invalid lockCriticalOperations()");
    world->lockCriticalOperations();
    // Covers what is left of the step, not a whole delta: with the current time at 1.01 and the
    // PSI at 1.016 it spans 0.006.
    const zvStepInfo stepInfo(m_currentTime, m_currentPsiTime);
    world->m_collisionInput->m_stepInfo = stepInfo;
    const bool reintegrate = (mode & zvpWorld::RR_MODE_REINTEGRATE) != 0;
    if (reintegrate)
    {
        // The motions are taken back to the start of that interval before they are set to the
        // step's times again. Fixed entities have no motion to rewind.
        for (int i = 0; i < numEntities; i++)
            if (!entities[i]->isFixed())
                zvSweptTransformfUtil::backStepMotionState(zvSimdReal(stepInfo.m_startTime),
                                                           *entities[i]->getMotion()->getMotionState());
        zvpRigidMotionUtil::setSweptTransformsToTime(stepInfo, entities, numEntities);
        // The boxes follow the new poses at once, which is why the reset further down needs to
        // drop no more than the TIMs.
        zvpEntityAabbUtil::updateAabbs(world->m_collisionInput, entities, numEntities);
    }
    // Runs before the narrow phase so that agents for new overlaps exist by the time the agents
    // are walked.
    if (mode & zvpWorld::RR_MODE_RECOLLIDE_BROADPHASE)
        collideEntitiesBroadPhaseDiscrete(entities, numEntities, world);
    // A narrow phase replaces the cached separations on its own. If the bodies were moved without
    // one, the caches are stale and must at least be invalidated.
    if (mode & zvpWorld::RR_MODE_RECOLLIDE_NARROWPHASE)
        collideEntitiesNarrowPhaseDiscrete(entities, numEntities, *world->m_collisionInput, FIND_CONTACTS_DEFAULT);
    else if (reintegrate)
        resetCollisionInformation(entities, numEntities, world, RESET_TIM);
    world->unlockAndAttemptToExecutePendingOperations();
}
