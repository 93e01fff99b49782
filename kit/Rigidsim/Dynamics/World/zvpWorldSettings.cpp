// The world's single settings and its maintenance operations: the settings
// as a construction record, the memory watchdog, border and gravity, recolliding entities at the current time and the
// solver memory the active islands need.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

namespace
{
    /// A referenced member of the record takes the world's object in place of the one it held.
    template <class T> void replaceReferenced(T*& slot, T* object)
    {
        // The incoming object gains its reference before the slot gives one up. When both are the
        // same object with a count of 1, the count goes 1, 2, 1; in the opposite order it would
        // reach 0 and the object would be gone before being stored again. A null object simply
        // empties the slot.
        if (object != ZV_NULL)
            object->addReference();
        if (slot != ZV_NULL)
            slot->removeReference();
        slot = object;
    }
} // namespace

// Copies the world's current settings into a record the caller already constructed. The three
// referenced members must hold null or a counted object on entry, because replaceReferenced
// releases whatever it finds there. Afterwards the record owns its own references to the filters
// and the watchdog, so they outlive the world if the record does. Fields not assigned here keep
// the caller's values.
void zvpWorld::getCinfo(zvpWorldCinfo& info) const
{
    checkReadOnly();
    const zvpSolverInfo& solver = m_dynamicsStepInfo.m_solverInfo;
    const zvpProcessCollisionInput& input = *m_collisionInput;

    info.m_gravity = m_gravity;
    info.m_broadPhaseQuerySize = m_broadPhaseQuerySize;
    info.m_broadPhaseWorldAabb.m_min = m_broadPhaseExtents[0];
    info.m_broadPhaseWorldAabb.m_max = m_broadPhaseExtents[1];
    info.m_collisionTolerance = input.m_tolerance;
    replaceReferenced(info.m_collisionFilter, m_collisionFilter);
    replaceReferenced(info.m_convexListFilter, m_convexListFilter);
    replaceReferenced(info.m_memoryWatchDog, m_memoryWatchDog);
    info.m_broadPhaseType = m_broadPhaseType;
    // Behaviour and callback sorting are not kept by the world itself but read from the border
    // object. With no border the record says BROADPHASE_BORDER_DO_NOTHING here and false for the
    // sorting below.
    info.m_broadPhaseBorderBehaviour = m_broadPhaseBorder != ZV_NULL
                                           ? zvInt8(m_broadPhaseBorder->m_type)
                                           : zvInt8(zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING);
    info.m_mtPostponeAndSortBroadPhaseBorderCallbacks =
        m_broadPhaseBorder != ZV_NULL && m_broadPhaseBorder->m_postponeAndSortCallbacks;
    info.m_expectedMaxLinearVelocity = m_collisionDispatcher->m_expectedMaxLinearVelocity;
    info.m_expectedMinPsiDeltaTime = m_collisionDispatcher->m_expectedMinPsiDeltaTime;
    info.m_snapCollisionToConvexEdgeThreshold = m_snapCollisionToConvexEdgeThreshold;
    info.m_snapCollisionToConcaveEdgeThreshold = m_snapCollisionToConcaveEdgeThreshold;
    info.m_enableToiWeldRejection = m_enableToiWeldRejection;
    info.m_broadPhaseNumMarkers = m_broadPhaseNumMarkers;
    info.m_sizeOfToiEventQueue = m_sizeOfToiEventQueue;
    info.m_contactPointGeneration = m_contactPointGeneration;
    info.m_useCompoundSpuElf = m_useCompoundSpuElf;
    info.m_allowToSkipConfirmedCallbacks = input.m_allowToSkipConfirmedCallbacks != 0;
    info.m_enableDeprecatedWelding = input.m_enableDeprecatedWelding != 0;
    info.m_iterativeLinearCastEarlyOutDistance = input.m_config->m_iterativeLinearCastEarlyOutDistance;
    info.m_iterativeLinearCastMaxIterations = input.m_config->m_iterativeLinearCastMaxIterations;
    info.m_contactRestingVelocity = solver.m_contactRestingVelocity;
    info.m_solverTau = solver.m_tau;
    info.m_solverDamp = solver.m_damping;
    info.m_solverIterations = solver.m_numSteps;
    info.m_solverMicrosteps = solver.m_numMicroSteps;
    info.m_forceCoherentConstraintOrderingInSolver = solver.m_forceCoherentConstraintOrderingInSolver;
    // The solver info holds the square of the limit while the record holds the plain value, hence
    // the root: a stored 4.0 is reported as 2.0.
    info.m_maxConstraintViolation = zvMath::sqrt(solver.m_maxConstraintViolationSqrd);
    info.m_deactivationNumInactiveFramesSelectFlag0 = m_deactivationNumInactiveFramesSelectFlag0;
    info.m_deactivationNumInactiveFramesSelectFlag1 = m_deactivationNumInactiveFramesSelectFlag1;
    info.m_deactivationIntegrateCounter = m_deactivationIntegrateCounter;
    info.m_shouldActivateOnRigidBodyTransformChange = m_shouldActivateOnRigidBodyTransformChange;
    info.m_toiCollisionResponseRotateNormal = m_toiCollisionResponseRotateNormal;
    info.m_deactivationReferenceDistance = m_deactivationReferenceDistance;
    info.m_maxSectorsPerMidphaseCollideTask = m_maxSectorsPerMidphaseCollideTask;
    info.m_maxSectorsPerNarrowphaseCollideTask = m_maxSectorsPerNarrowphaseCollideTask;
    info.m_processToisMultithreaded = m_processToisMultithreaded;
    info.m_maxEntriesPerToiMidphaseCollideTask = m_maxEntriesPerToiMidphaseCollideTask;
    info.m_maxEntriesPerToiNarrowphaseCollideTask = m_maxEntriesPerToiNarrowphaseCollideTask;
    info.m_maxNumToiCollisionPairsSinglethreaded = m_maxNumToiCollisionPairsSinglethreaded;
    info.m_numToisTillAllowedPenetrationSimplifiedToi = m_numToisTillAllowedPenetrationSimplifiedToi;
    info.m_numToisTillAllowedPenetrationToi = m_numToisTillAllowedPenetrationToi;
    info.m_numToisTillAllowedPenetrationToiHigher = m_numToisTillAllowedPenetrationToiHigher;
    info.m_numToisTillAllowedPenetrationToiForced = m_numToisTillAllowedPenetrationToiForced;
    info.m_enableDeactivation = m_wantDeactivation;
    info.m_simulationType = zvInt8(m_simulationType);
    // The marker snap lives in the simulation, so a world without one leaves the value the record
    // came with.
    if (m_simulation != ZV_NULL)
        info.m_frameMarkerPsiSnap = m_simulation->m_frameMarkerPsiSnap;
    info.m_enableSimulationIslands = m_wantSimulationIslands;
    info.m_processActionsInSingleThread = m_processActionsInSingleThread;
    info.m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob =
        m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob;
    info.m_minDesiredIslandSize = m_minDesiredIslandSize;
    // No flag is stored for this setting: it is derived from whether an extension is registered
    // under id 1001 at the time of the call.
    info.m_fireCollisionCallbacks = findWorldExtension(1001) != ZV_NULL;
}

zvpBroadPhaseBorder* zvpWorld::getBroadPhaseBorder() const
{
    checkReadOnly();
    return m_broadPhaseBorder;
}

// The world keeps one reference to its border, taken here and given back when another border or
// null replaces it.
void zvpWorld::setBroadPhaseBorder(zvpBroadPhaseBorder* border)
{
    checkReadWrite();
    if (border != ZV_NULL)
        border->addReference();
    if (m_broadPhaseBorder != ZV_NULL)
    {
        // Deactivation comes before the release, since the world's reference may be the last one
        // and the border could be destroyed by removeReference.
        m_broadPhaseBorder->deactivate();
        m_broadPhaseBorder->removeReference();
    }
    m_broadPhaseBorder = border;
}

zvpBroadPhase* zvpWorld::getBroadPhase() const
{
    checkReadOnly();
    return m_broadPhase;
}

const zvArray<zvpPhantom*>& zvpWorld::getPhantoms() const
{
    checkReadOnly();
    return m_phantoms;
}

void zvpWorld::setGravity(const zvVector4f& gravity)
{
    checkReadWrite();
    m_gravity = gravity;
}

zvWorldMemoryAvailableWatchDog* zvpWorld::getMemoryWatchDog() const
{
    checkReadOnly();
    return m_memoryWatchDog;
}

// The world holds one reference to the watchdog, and null removes it. initMtStep takes the world
// lock for its memory check only when a watchdog is set here.
void zvpWorld::setMemoryWatchDog(zvWorldMemoryAvailableWatchDog* watchDog)
{
    checkReadWrite();
    // The new one is referenced first: setting the same watchdog keeps it alive.
    if (watchDog != ZV_NULL)
        watchDog->addReference();
    if (m_memoryWatchDog != ZV_NULL)
        m_memoryWatchDog->removeReference();
    m_memoryWatchDog = watchDog;
}

// Runs discrete collision detection again for the given entities without moving time forward. It
// needs write access and does nothing when the world has no simulation.
void zvpWorld::collideEntitiesAtCurrentTime(zvpEntity** entities, int numEntities)
{
    checkReadWrite();
    if (m_simulation == ZV_NULL)
        return;
    // The time of impact events of these entities are dropped before the collide below, so that
    // events based on the earlier contacts do not stay queued beside the new results. The slot is
    // a function pointer that may be unset, in which case the step is skipped.
    if (s_simulationSlots.m_removeToiEventsOfEntities != ZV_NULL)
        s_simulationSlots.m_removeToiEventsOfEntities(m_simulation, entities, numEntities, this, 1);
    const zvReal now = m_simulation->getCurrentPsiTime();
    zvStepInfo stepInfo;
    // Start and end are the same moment, so the step has zero length. The inverse is set to 0 by
    // hand, as 1 / 0 would put an infinity into any calculation that multiplies by it.
    stepInfo.m_startTime = now;
    stepInfo.m_endTime = now;
    stepInfo.m_deltaTime = 0.0f;
    stepInfo.m_invDeltaTime = 0.0f;
    m_simulation->collideEntitiesDiscrete(entities, numEntities, this, stepInfo, zvpSimulation::FIND_CONTACTS_EXTRA);
}

// Hands over the entities one island at a time, active islands first and then inactive ones, so
// sleeping entities are recollided too. Neither the island lists nor an island's entity array is
// copied for the walk. Without a simulation each call returns at once.
void zvpWorld::collideAllEntitiesAtCurrentTime()
{
    checkMarkedOrMultithreaded();
    for (const auto* islands : {&m_activeSimulationIslands, &m_inactiveSimulationIslands})
        for (zvpSimulationIsland* island : *islands)
            collideEntitiesAtCurrentTime(island->m_entities.begin(), island->m_entities.getSize());
}

// Adds up the solver memory of the active islands and remembers the island that needs the most.
// Inactive islands do not count. With no active island the result stays at 0, 0 and null.
void zvpWorld::calcSolverMemoryRequirement(SolverMemoryRequirement& out)
{
    checkReadOnly();
    // Pending island work is carried out before anything is measured, because it can change which
    // islands exist and what they contain. Calling it after the loop would leave sizes, and
    // possibly the island pointer in the result, out of date.
    zvpWorldOperationUtil::processDirtyIslands(this);
    out.m_largestSize = 0;
    out.m_totalSize = 0;
    out.m_largestIsland = ZV_NULL;
    checkMarkedOrMultithreaded();
    for (int i = m_activeSimulationIslands.getSize() - 1; i >= 0; i--)
    {
        zvpSimulationIsland* island = m_activeSimulationIslands[i];
        // An island's storage index must equal its position in the active list; code that moves
        // islands within the list has to keep the two in step.
        ZV_ASSERT(0x367E587F, island->m_storageIndex == i, "activeIsland->m_storageIndex == i");
        int accumulators, schemas, temps;
        // The three region sizes come back through the last three arguments, and their sum is what
        // one island needs.
        zvpConstraintSolverSetup::getRegionSizes(*island, island->getNumEntities(), accumulators, schemas, temps);
        const int size = accumulators + schemas + temps;
        out.m_totalSize += size;
        // The comparison is strict and the walk runs from the back, so on a tie the island with
        // the higher index wins. Sizes 500, 300, 500 at indices 0, 1, 2 give a total of 1300, a
        // largest size of 500 and the island at index 2.
        if (size > out.m_largestSize)
        {
            out.m_largestSize = size;
            out.m_largestIsland = island;
        }
    }
}
