/*
 * Advances a world to the end of its step by handling time-of-impact events in time order.
 * addToiEvent queues impacts from collision output; advanceTime then takes the earliest one before
 * the step's end, moves the current time to it and resolves it, either by freezing debris or by a
 * local solve. The affected entities are collided again from that moment, which can change the
 * queue before the next choice. The queue, the current time and the world's step info are shared
 * by these stages, so an event is copied out of the queue before it is handled.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/Default/zvpDefaultToiResourceMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/zvMath.h>

#include <cstring>
#include <new>

namespace
{
    constexpr int MEMORY_STATE_OK = 0;
    zvOptionalComponent* s_component = ZV_NULL;

    // Keeps the dynamics and collision copies of the step info equal. handleToi asserts that the
    // collision input starts at the event's time, so updating only the dynamics copy would trip
    // it.
    void storeStepInfo(zvpWorld* world, const zvStepInfo& stepInfo)
    {
        world->m_dynamicsStepInfo.m_stepInfo = stepInfo;
        if (world->m_collisionInput != ZV_NULL)
            world->m_collisionInput->m_stepInfo = stepInfo;
    }

    /// {start, end, end - start, its inverse or 0 for an empty interval}.
    zvStepInfo intervalStepInfo(zvReal start, zvReal end)
    {
        zvStepInfo info;
        info.m_startTime = start;
        info.m_endTime = end;
        info.m_deltaTime = end - start;
        // For 0.25 to 0.5 the delta is 0.25 and the inverse 4; an event exactly at the interval's
        // end gives 0 for both instead of dividing by zero.
        info.m_invDeltaTime = info.m_deltaTime != 0.0f ? 1.0f / info.m_deltaTime : 0.0f;
        return info;
    }

    bool namesEntity(const zvpToiEvent& event, const zvpEntity* entity)
    {
        return event.m_entities[0] == entity || event.m_entities[1] == entity;
    }

    // Withdraws the event from its contact manager but leaves the queue alone. Callers drop the
    // queue entry themselves, and only after this call, because the argument is often a reference
    // into the queue.
    void removeToiOf(zvpToiEvent& event)
    {
        event.m_contactMgr->removeToi(zvpContinuousSimulation::getIslandOfEvent(event), event.m_contactPointProperties);
    }
} // namespace

// ---------------------------------------------------------------------------
// Factory and component

zvpSimulation* zvpContinuousSimulation_createForWorld(zvpWorld* world)
{
    if (s_component != ZV_NULL)
        s_component->setUsed();
    // The tracked allocation, as the object's own operator new makes it: the last reference frees it through
    // the tracker.
    void* block = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvpContinuousSimulation)),
                                                              zvpContinuousSimulation::getTypeIdentifier());
    if (block == ZV_NULL)
        return ZV_NULL;
    return new (block) zvpContinuousSimulation(world);
}

zvOptionalComponent& zvpContinuousSimulation_registerComponent()
{
    static zvOptionalComponent component("zvpContinuousSimulation",
                                         reinterpret_cast<void**>(&zvpWorld::s_simulationSlots.m_createContinuous),
                                         reinterpret_cast<void*>(&zvpContinuousSimulation_createForWorld));
    s_component = &component;
    return component;
}

// ---------------------------------------------------------------------------
// Construction

zvpContinuousSimulation::zvpContinuousSimulation(zvpWorld* world)
    : zvpSimulation(world), m_toiResourceMgr(new zvpDefaultToiResourceMgr), m_toiCount(0)
{
    m_lastProcessingStep = COLLIDE;
    // addToiEvent does not grow the queue, so the capacity reserved here limits how many events
    // can be outstanding.
    const int n = world->m_sizeOfToiEventQueue;
    if (m_toiEvents.getCapacity() < n)
        m_toiEvents.reserve(n);
}

zvpContinuousSimulation::~zvpContinuousSimulation()
{
    delete m_toiResourceMgr;
    // The set holds a reference on each entity; these are released before the storage goes, or the
    // entities would never be freed.
    for (EntitySet::Iterator i = m_entitiesNeedingPsiCollisionDetection.getIterator();
         m_entitiesNeedingPsiCollisionDetection.isValid(i); i = m_entitiesNeedingPsiCollisionDetection.getNext(i))
        m_entitiesNeedingPsiCollisionDetection.getValue(i)->removeReference();
    m_entitiesNeedingPsiCollisionDetection.clearAndDeallocate();
    m_toiEvents.clearAndDeallocate();
}

// Finds the island through a non-fixed entity. When the first entity is fixed, the second is used
// without a check, so an event is expected to have at least one entity that is not fixed.
zvpSimulationIsland* zvpContinuousSimulation::getIslandOfEvent(const zvpToiEvent& event)
{
    const zvpEntity* first = event.m_entities[0];
    return first->isFixed() ? event.m_entities[1]->getSimulationIsland() : first->getSimulationIsland();
}

// ---------------------------------------------------------------------------
// Advancing time

zvpStepResult zvpContinuousSimulation::advanceTime()
{
    // The result is held back because the recollision below runs even when event handling stopped
    // part-way.
    const zvpStepResult result = advanceTimeInternal();
    m_world->checkReadWrite();
    if (m_entitiesNeedingPsiCollisionDetection.getSize() > 0)
    {
        m_world->checkReadOnly();
        recollideEntitiesAtPsi(*m_world->m_collisionInput, m_entitiesNeedingPsiCollisionDetection);
    }
    // The impacts and the recollision ran on the world's input: the spare sector they left is the step's.
    zvAgent1nMachine_ReleaseSpareSector(*m_world->m_collisionInput);
    // Tested after the recollision so that running out of memory there is reported too. This
    // result replaces the one from the events, and the post-simulation work is skipped.
    if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
        return ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE;
    // After a failed step the current time is still short of the target, so violated constraints
    // and listeners wait until the interval has really been completed.
    if (m_currentTime >= m_simulateUntilTime)
    {
        m_world->processViolatedConstraints();
        if (!m_world->m_worldPostSimulationListeners.isEmpty())
        {
            ZV_TIMER_BEGIN("TtPostSimCb");
            zvpWorldCallbackUtil::fireWorldPostSimulation(m_world);
            ZV_TIMER_END();
        }
    }
    return result;
}

// Works through the events up to the target time and only then moves the current time there. A
// failure stays recorded in m_previousStepResult, so the next call collides again before it
// handles events.
zvpStepResult zvpContinuousSimulation::advanceTimeInternal()
{
    ZV_TIMER_BEGIN("TtRigidsim");
    m_world->checkReadWrite();
    if (m_previousStepResult != ZV_STEP_RESULT_SUCCESS)
    {
        ZV_TIMER_BEGIN("TtreCollideAfterStepFailure");
        const zvpStepResult recollide = reCollideAfterStepFailure();
        ZV_TIMER_END();
        if (recollide != ZV_STEP_RESULT_SUCCESS)
        {
            ZV_TIMER_END();
            return recollide;
        }
    }
    const zvReal nextPsi = getSimulateUntilTime();
    if (!m_toiEvents.isEmpty())
    {
        ZV_TIMER_BEGIN("TtTOIs");
        const zvpStepResult result = handleToiEvents(nextPsi);
        ZV_TIMER_END();
        if (result != ZV_STEP_RESULT_SUCCESS)
        {
            m_previousStepResult = result;
            ZV_TIMER_END();
            return result;
        }
    }
    // Handled events lie strictly before nextPsi, so this covers the remaining stretch without
    // impacts.
    m_currentTime = nextPsi;
    m_previousStepResult = ZV_STEP_RESULT_SUCCESS;
    ZV_TIMER_END();
    return ZV_STEP_RESULT_SUCCESS;
}

// ---------------------------------------------------------------------------
// Collide

void zvpContinuousSimulation::collideWithStepInfo(const zvStepInfo& stepInfo)
{
    ZV_TIMER_BEGIN("TtCollide");
    if (m_previousStepResult != ZV_STEP_RESULT_SUCCESS)
    {
        // The events of the failed step are stale: the interval is collided again.
        for (int i = m_toiEvents.getSize() - 1; i >= 0; i--)
            removeToiOf(m_toiEvents[i]);
        // The contact managers are told first; clearing the queue alone would leave the impacts
        // registered with them.
        m_toiEvents.clear();
    }
    collideActiveIslands(
        stepInfo,
        [](zvpSimulation* sim, zvpSimulationIsland* island)
        {
            static_cast<zvpContinuousSimulation*>(sim)->collideEntitiesBroadPhaseContinuous(
                island->m_entities.begin(), island->getNumEntities(), sim->m_world, ZV_NULL);
        },
        [](zvpSimulation* sim, zvpSimulationIsland* island)
        { static_cast<zvpContinuousSimulation*>(sim)->narrowPhase(island, *sim->m_world->m_collisionInput); });
    ZV_TIMER_END();
}

// Redoes part of the current step for some entities, from the current time to the step's end. The
// mode bits choose among reintegration, broad phase and narrow phase, but the entities' queued
// impacts are dropped whichever bits are set.
void zvpContinuousSimulation::reintegrateAndRecollide(zvpEntity** entities, int numEntities, zvpWorld* world, int mode)
{
    world->checkReadWrite();
    ZV_ASSERT(0xF03F667E, !world->areCriticalOperationsLocked(), "invalid lockCriticalOperations()");
    world->lockCriticalOperations();
    zvpProcessCollisionInput& input = *world->m_collisionInput;
    // The world's input is borrowed with a shortened interval: in a step from 0 to 0.5 with the
    // current time at 0.2, the work below sees 0.2 to 0.5.
    const zvStepInfo saved = input.m_stepInfo;
    input.m_stepInfo = intervalStepInfo(m_currentTime, m_currentPsiTime);

    const bool reintegrate = (mode & zvpWorld::RR_MODE_REINTEGRATE) != 0;
    if (reintegrate)
    {
        // The order matters: motion goes back to the current time, the swept transforms are then
        // set for the interval, and the AABBs are updated last so that the broad phase sees the
        // new motion. Fixed entities are left out of the back-step only.
        for (int i = 0; i < numEntities; i++)
            if (!entities[i]->isFixed())
                zvSweptTransformfUtil::backStepMotionState(zvSimdReal(m_currentTime),
                                                           *entities[i]->getMotion()->getMotionState());
        zvpRigidMotionUtil::setSweptTransformsToTime(input.m_stepInfo, entities, numEntities);
        zvpEntityAabbUtil::updateAabbs(&input, entities, numEntities);
    }
    resetCollisionInformation(entities, numEntities, world, RESET_TOI);
    if (mode & zvpWorld::RR_MODE_RECOLLIDE_BROADPHASE)
        collideEntitiesBroadPhaseContinuous(entities, numEntities, world, ZV_NULL);
    // Entities that were reintegrated but get no narrow phase have their RESET_TIM information
    // reset instead, since it belongs to the motion they had before.
    if (mode & zvpWorld::RR_MODE_RECOLLIDE_NARROWPHASE)
        collideEntitiesNarrowPhaseContinuous(entities, numEntities, input);
    else if (reintegrate)
        resetCollisionInformation(entities, numEntities, world, RESET_TIM);
    world->unlockAndAttemptToExecutePendingOperations();
    // Restored after the unlock, so pending operations executed there still see the shortened
    // interval.
    input.m_stepInfo = saved;
}

// ---------------------------------------------------------------------------
// Event bookkeeping

void zvpContinuousSimulation::resetCollisionInformation(zvpEntity** entities, int numEntities, zvpWorld* world,
                                                        int resetInfo)
{
    zvpSimulation::resetCollisionInformation(entities, numEntities, world, resetInfo);
    if (resetInfo & RESET_TOI)
    {
        // The single-entity version compares pointers directly and does not assert the world lock
        // that the other one demands.
        if (numEntities == 1)
            removeToiEventsOfEntity(entities[0]);
        else
            removeToiEventsOfEntities(entities, numEntities);
    }
}

namespace
{
    /// The entities as a set; an entity given twice is reported.
    void fillEntitySet(zvpEntity* const* entities, int n, zvPointerMap<const zvpEntity*, int>& set)
    {
        set.reserve(n);
        for (int i = 0; i < n; i++)
        {
            ZV_ASSERT(0x0AD45DB3, !set.hasKey(entities[i]),
                      "Same entity passed more than once to zvpContinuousSimulation::removeToiEventsOfEntities.");
            set.insert(entities[i], i);
        }
    }
} // namespace

// Drops each event in which at least one of the entities takes part. With the entities in a set,
// an event costs at most two lookups however many entities are given. Only the first entity's
// world is examined, so the entities are expected to share it.
void zvpContinuousSimulation::removeToiEventsOfEntities(zvpEntity** entities, int numEntities)
{
    const zvpWorld* world = numEntities > 0 ? entities[0]->getWorld() : ZV_NULL;
    ZV_ASSERT(0xAD34BB3E, world != ZV_NULL && world->areCriticalOperationsLocked(),
              "The world must be locked when removing TOI events with "
              "zvpContinuousSimulation::removeToiEventsOfEntities().");
    if (world != ZV_NULL)
        world->checkReadWrite();
    if (m_toiEvents.isEmpty())
        return;
    zvPointerMap<const zvpEntity*, int> set;
    fillEntitySet(entities, numEntities, set);
    for (int i = 0; i < m_toiEvents.getSize();)
    {
        zvpToiEvent& event = m_toiEvents[i];
        if (set.hasKey(event.m_entities[0]) || set.hasKey(event.m_entities[1]))
        {
            // The contact manager comes first, while event still refers to this entry. After
            // removeAt another event can occupy slot i, so the index does not advance.
            removeToiOf(event);
            m_toiEvents.removeAt(i);
        }
        else
            i++;
    }
}

void zvpContinuousSimulation::removeToiEventsOfEntity(zvpEntity* entity)
{
    if (entity->getWorld() != ZV_NULL)
        entity->getWorld()->checkReadWrite();
    for (int i = 0; i < m_toiEvents.getSize();)
    {
        if (namesEntity(m_toiEvents[i], entity))
        {
            removeToiOf(m_toiEvents[i]);
            m_toiEvents.removeAt(i);
        }
        else
            i++;
    }
}

void zvpContinuousSimulation::checkNoCollisionInformationForEntities(zvpEntity** entities, int numEntities, zvpWorld*)
{
    ZV_ASSERT(0xAD44BB3E, numEntities > 0 && entities[0]->getWorld() != ZV_NULL,
              "numEntities && entities[0]->getWorld()");
    if (m_toiEvents.isEmpty())
        return;
    zvPointerMap<const zvpEntity*, int> set;
    fillEntitySet(entities, numEntities, set);
    for (const zvpToiEvent& event : m_toiEvents)
        ZV_ASSERT(0xAD67DD8A, !set.hasKey(event.m_entities[0]) && !set.hasKey(event.m_entities[1]),
                  "TOI found for one of the checked entities.");
}

// Matches by contact manager rather than by entity, because addToiEvent copies the agent's manager
// into the event. Only queue entries go; the manager is not called.
void zvpContinuousSimulation::removeAgentCollisionInformation(zvpAgentNnEntry* agent)
{
    const zvpEntity* owner = static_cast<const zvpEntity*>(agent->m_collidable[0]->getOwner());
    if (owner != ZV_NULL && owner->getWorld() != ZV_NULL)
        owner->getWorld()->checkReadWrite();
    for (int i = m_toiEvents.getSize() - 1; i >= 0; i--)
        if (m_toiEvents[i].m_contactMgr == agent->m_contactMgr)
            m_toiEvents.removeAt(i);
}

void zvpContinuousSimulation::checkNoAgentCollisionInformation(zvpAgentNnEntry* agent)
{
    for (const zvpToiEvent& event : m_toiEvents)
        ZV_ASSERT(0xAD789DDA, event.m_contactMgr != agent->m_contactMgr,
                  "TOI events relating to the agent were found on the TOI-events list.");
}

// Shifts all queued times by the same amount, so their order is kept: with a delta of -1, an event
// at 1.25 moves to 0.25. The simulation's own times are not changed here.
void zvpContinuousSimulation::warpTime(zvReal warpDeltaTime)
{
    ZV_ASSERT(0xAD33BA11, m_world->m_simulationType >= zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS,
              "zvpContinuousSimulation::warpTime called incorrectly.");
    for (zvpToiEvent& event : m_toiEvents)
        event.m_time += warpDeltaTime;
}

// ---------------------------------------------------------------------------
// Events

void zvpContinuousSimulation::addToiEvent(const zvpProcessCollisionOutput& output, const zvpAgentNnEntry& entry)
{
    // This test also guarantees the free slot that expandByUnchecked relies on. With a capacity of
    // 250 and 250 events outstanding, the next impact is dropped with a warning.
    if (m_toiEvents.getSize() == m_toiEvents.getCapacity())
    {
        ZV_WARN(0xF0323454, "TOI event queue full, consider using ZV_COLLIDABLE_QUALITY_DEBRIS for some objects or "
                            "increase zvpWorldCinfo::m_sizeOfToiEventQueue");
        return;
    }
    m_world->checkReadOnly();
    ZV_ASSERT(0xF056AEF4, entry.m_collisionQualityIndex < ZV_MAX_COLLISION_QUALITIES,
              "unsigned(index) < ZV_MAX_COLLISION_QUALITIES\nYou can only use types between [0..7]");
    const int quality = zvMin2(int(entry.m_collisionQualityIndex), ZV_MAX_COLLISION_QUALITIES - 1);

    zvpToiEvent& event = *m_toiEvents.expandByUnchecked(1);
    event.m_time = output.m_toi.m_time;
    event.m_useSimpleHandling = m_world->m_collisionDispatcher->getCollisionQualityInfo(quality)->m_simplifiedToi;
    event.m_separatingVelocity = output.m_toi.m_separatingVelocity;
    event.m_contactPoint = output.m_toi.m_contactPoint;
    // Entities and contact manager are stored as plain pointers with no reference added, so the
    // event has to leave the queue before any of them is destroyed.
    event.m_entities[0] = static_cast<zvpEntity*>(entry.m_collidable[0]->getOwner());
    event.m_entities[1] = static_cast<zvpEntity*>(entry.m_collidable[1]->getOwner());
    event.m_contactPointProperties = output.m_toi.m_properties;
    event.m_contactMgr = static_cast<zvpDynamicsContactMgr*>(entry.m_contactMgr);
}

// Handles one event per turn of the outer loop until none lies before timeLimit. The search starts
// afresh each time, because handling an event can remove queue entries and add new ones, possibly
// earlier than those left.
zvpStepResult zvpContinuousSimulation::handleToiEvents(zvReal timeLimit)
{
    for (;;)
    {
        ZV_ASSERT(0xAD000070, m_world->m_pendingOperationsCount == 0 && m_world->m_pendingBodyOperationsCount == 0,
                  "zvpDebugInfoOnPendingOperationQueues::areEmpty(m_world)");
        // Covers selection, callbacks and handling. Each way out of this turn unlocks again, and
        // the assert above expects the previous unlock to have worked off the pending operations.
        m_world->lockCriticalOperations();

        // The earliest event before the limit; ties go to the lower first uid, then the lower second uid.
        int best = -1;
        zvReal rotateNormal = 0.0f;
        for (;;)
        {
            rotateNormal = m_world->m_toiCollisionResponseRotateNormal;
            best = -1;
            // Starting at the limit makes the comparison strict: with a limit of 0.5, an event at
            // 0.5 stays queued, since the tie branch also needs a best already found.
            zvReal bestTime = timeLimit;
            for (int i = 0; i < m_toiEvents.getSize(); i++)
            {
                const zvpToiEvent& e = m_toiEvents[i];
                if (e.m_time < bestTime)
                {
                    best = i;
                    bestTime = e.m_time;
                }
                else if (e.m_time == bestTime && best >= 0)
                {
                    // Makes the choice independent of queue order: at equal times, uids (3, 9) win
                    // over (7, 2), and (3, 5) over (3, 9).
                    const zvpToiEvent& b = m_toiEvents[best];
                    const zvUint32 u0 = e.m_entities[0]->getUid(), b0 = b.m_entities[0]->getUid();
                    if (u0 < b0 || (u0 == b0 && e.m_entities[1]->getUid() < b.m_entities[1]->getUid()))
                        best = i;
                }
            }
            if (best < 0)
                break;
            zvpToiEvent& candidate = m_toiEvents[best];
            candidate.m_contactPointProperties.m_flags |= zvpContactPointProperties::CONTACT_IS_NEW;
            if (candidate.m_contactMgr->fireCallbacksForEarliestToi(candidate, rotateNormal))
                break;
            // Declined: the event goes without a further callback.
            m_toiEvents.removeAt(best);
        }
        if (best < 0)
        {
            m_world->unlockAndAttemptToExecutePendingOperations();
            return ZV_STEP_RESULT_SUCCESS;
        }

        // Copied because the entry is removed next and the handlers change the queue as well; a
        // reference into the array would not survive that.
        zvpToiEvent event = m_toiEvents[best];
        m_toiEvents.removeAt(best);
        ZV_ASSERT(0x4147C4A1, m_currentTime <= event.m_time, "m_currentTime <= event.m_time");
        m_currentTime = event.m_time;
        storeStepInfo(m_world, intervalStepInfo(event.m_time, m_currentPsiTime));

        if (event.m_useSimpleHandling)
            handleSimpleToi(m_world, event, m_physicsDeltaTime, rotateNormal);
        else
            handleToi(m_world, event, m_physicsDeltaTime, rotateNormal);
        m_toiCount++;

        // The current time already stands at this event, and the failure goes to the caller before
        // another event is chosen.
        if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
        {
            m_world->unlockAndAttemptToExecutePendingOperations();
            return ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE;
        }
        m_world->unlockAndAttemptToExecutePendingOperations();
    }
}

// Resolves an impact without a solver: entities of simple-TOI debris quality are stopped at the
// impact time and collided again from there. The event has already left the queue, so the queue
// loop below cannot reach it and it is withdrawn separately.
void zvpContinuousSimulation::handleSimpleToi(zvpWorld* world, zvpToiEvent& event, zvReal, zvReal rotateNormal)
{
    ZV_TIMER_BEGIN("TtSimpleTOI");
    world->lockCriticalOperations();
    {
        zvInplaceArray<zvpEntity*, 2> confirmed;
        event.m_contactMgr->confirmToi(event, rotateNormal, confirmed);
    }
    zvInplaceArray<zvpEntity*, 2> frozen;
    for (zvpEntity* entity : event.m_entities)
    {
        entity->checkReadAccess();
        if (entity->getCollidable()->getBroadPhaseHandle()->m_objectQualityType !=
            ZV_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI)
            continue;
        zvSweptTransformfUtil::freezeMotionState(zvSimdReal(event.m_time), *entity->getMotion()->getMotionState());
        // Freezing changes the motion on which the entity's cached collision data and its other
        // queued impacts were based, so both have to go.
        zvpWorldAgentUtil::invalidateTim(entity, *world->m_collisionInput);
        for (int i = m_toiEvents.getSize() - 1; i >= 0; i--)
            if (namesEntity(m_toiEvents[i], entity))
            {
                removeToiOf(m_toiEvents[i]);
                m_toiEvents.removeAt(i);
            }
        frozen.pushBack(entity);
    }
    ZV_ASSERT(0xAD810212, !frozen.isEmpty(),
              "A simple TOI reported, but no entity of quality type ZV_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI found.");
    // Withdrawn only now, because confirmToi and the loop above still work with the event.
    removeToiOf(event);
    if (!frozen.isEmpty())
    {
        // Entities that need collision detection again at the step's end are gathered in the set
        // passed last, which advanceTime works through after the events.
        world->checkReadOnly();
        collideIslandEntitiesContinuous(frozen.begin(), frozen.getSize(), *world->m_collisionInput,
                                        m_entitiesNeedingPsiCollisionDetection);
    }
    world->unlockAndAttemptToExecutePendingOperations();
    ZV_TIMER_END();
}

// The local solve changes the motion of the active entities, so impacts predicted from their old
// motion no longer hold. One active entity is enough for an event to go.
void zvpContinuousSimulation::deleteToiEventsForActiveEntitiesInIsland(const zvpSimulationIsland* island,
                                                                       const zvUint8* entityStates,
                                                                       zvArray<zvpToiEvent>& toiEvents)
{
    ZV_ASSERT(0xAD3DFB3F, island->getWorld() != ZV_NULL && island->getWorld()->areCriticalOperationsLocked(),
              "The world must be locked when removing TOI events with "
              "zvpContinuousSimulation::deleteToiEventsForActiveEntitiesInIsland.");
    // The island comparison has to come first: entityStates has one byte per entity of this
    // island, so the storage index of an entity from elsewhere would address the wrong byte or run
    // past the end.
    auto isActive = [island, entityStates](const zvpEntity* e)
    { return e->getSimulationIsland() == island && entityStates[e->m_storageIndex] == ZV_TOI_ENTITY_STATE_ACTIVE; };
    for (int i = toiEvents.getSize() - 1; i >= 0; i--)
        if (isActive(toiEvents[i].m_entities[0]) || isActive(toiEvents[i].m_entities[1]))
        {
            removeToiOf(toiEvents[i]);
            toiEvents.removeAt(i);
        }
}

// ---------------------------------------------------------------------------
// Full handling

void zvpContinuousSimulation::handleToi(zvpWorld* world, zvpToiEvent& event, zvReal, zvReal rotateNormal)
{
    // A full impact passes through fixed stages: get resources, solve around the event, drop the
    // events that became stale, give the memory back, and collide the active entities again.
    for (const zvpEntity* e : event.m_entities)
        ZV_ASSERT(0xADF257FE, e->isFixed() || e->getSimulationIsland()->m_isInActiveIslandsArray,
                  "This function may cause unpredicted behavior when executed for inactive entities.");

    // Starting values for a manager that sets only some of the limits; the zero initialisation
    // keeps the scratchpad null until one is supplied. The default manager, for instance, replaces
    // the 4 solver iterations with 3.
    zvpToiResources resources = {};
    resources.m_minPriorityToProcess = zvpToiResources::PRIORITY_TOI;
    resources.m_maxNumEntities = 1000;
    resources.m_maxNumActiveEntities = 1000;
    resources.m_maxNumConstraints = 1000;
    resources.m_numToiSolverIterations = 4;
    resources.m_numForcedToiFinalSolverIterations = 4;
    zvInplaceArray<zvpEntity*, 2> eventEntities;
    eventEntities.pushBack(event.m_entities[0]);
    eventEntities.pushBack(event.m_entities[1]);
    zvResult granted = ZV_SUCCESS;
    m_toiResourceMgr->beginToiAndSetupResources(granted, event, eventEntities, resources);
    // This exit comes before the lock, the stack block and the entity references, so none of them
    // needs undoing. endToiAndFreeResources is not called for a refused event.
    if (granted != ZV_SUCCESS)
    {
        // Listeners saw the impact added: they are told it goes.
        removeToiOf(event);
        return;
    }

    world->lockCriticalOperations();
    zvInplaceArray<zvpEntity*, 64> activeEntities;
    ZV_TIMER_BEGIN_LIST("LtTOI", "StSolveToi");
    zvpSimulationIsland* island = getIslandOfEvent(event);
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // One state byte per entity, indexed by m_storageIndex, with a minimum of one so that the
    // request is never for zero bytes. The same count is needed again for freeBlock.
    const int stateBytes = zvMax2(island->getNumEntities(), 1);
    zvUint8* entityStates = static_cast<zvUint8*>(stack.allocateBlock(stateBytes));
    std::memset(entityStates, 0, size_t(stateBytes));

    zvStepInfo toiStep = intervalStepInfo(event.m_time, m_currentPsiTime);
    zvpSolverInfo toiSolverInfo;
    // The solve works on its own copy of the solver info, leaving the world's settings for regular
    // steps as they are.
    zvpSolverInfoSetup::makeToiCopy(world->m_dynamicsStepInfo.m_solverInfo, m_physicsDeltaTime, toiSolverInfo);
    zvpConstraintQueryIn queryIn;
    zvpSolverInfoSetup::setQueryIn(toiSolverInfo, toiStep.m_deltaTime, toiStep.m_invDeltaTime,
                                   world->m_violatedConstraintArray, queryIn);
    zvpConstraintSolverResources solverResources;
    zvpConstraintSolverSetup::subSolverBuffers(&toiStep, &toiSolverInfo, &queryIn, resources.m_scratchpad,
                                               resources.m_scratchpadSize, resources.m_priorityClassMap,
                                               resources.m_priorityClassRatios, solverResources);
    const zvResult solved =
        solveToiLocally(resources, solverResources, event, world, activeEntities, entityStates, rotateNormal);
    removeToiOf(event);
    // A failed solve leaves nothing to collide again. Emptying the list also keeps the code below
    // from releasing references that were not taken.
    if (solved != ZV_SUCCESS)
        activeEntities.clear();
    else
    {
        // Has to run before the state bytes are freed, since it reads them to decide which events
        // go.
        deleteToiEventsForActiveEntitiesInIsland(island, entityStates, m_toiEvents);
        // These references keep the entities alive until the recollision is over, even if one
        // leaves the world in the meantime.
        for (zvpEntity* e : activeEntities)
            e->addReference();
    }
    stack.freeBlock(entityStates, stateBytes);
    m_toiResourceMgr->endToiAndFreeResources(event, eventEntities, resources);

    ZV_TIMER_SPLIT_LIST("StPendingOperations");
    ZV_TIMER_SPLIT_LIST("StCollide");
    if (!activeEntities.isEmpty())
    {
        ZV_ASSERT(0xF0342332, event.m_time == world->m_collisionInput->m_stepInfo.m_startTime,
                  "event.m_time == world->m_collisionInput->m_stepInfo.m_startTime");
        // An entity without a world cannot be collided. Its reference is released here because the
        // last loop sees only the entities still in the list.
        for (int i = activeEntities.getSize() - 1; i >= 0; i--)
            if (activeEntities[i]->getWorld() == ZV_NULL)
            {
                activeEntities[i]->removeReference();
                activeEntities.removeAt(i);
            }
        world->checkReadOnly();
        if (!activeEntities.isEmpty())
            collideEntitiesOfOneIslandContinuous_toiOnly(activeEntities.begin(), activeEntities.getSize(), world,
                                                         *world->m_collisionInput,
                                                         m_entitiesNeedingPsiCollisionDetection);
        for (zvpEntity* e : activeEntities)
            e->removeReference();
    }
    world->unlockAndAttemptToExecutePendingOperations();
    ZV_TIMER_END_LIST();
}
