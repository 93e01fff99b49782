// Start-up registration of the dynamics library: the entry points through
// which lower libraries, the entity and the constraint code reach rigid
// bodies, actions, the world's islands and the solver's atom walk; the
// simulation components' links and the kit's default product features.

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintDataReflection.h>
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Registration/zvpDefaultComponents.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

ZV_REGISTRATION_UNIT(zvRigidsimDynamicsAccess, 300)
{
    zvpRigidBodyAccess::s_getMotionType = [](const zvpRigidBody* body) { return body->getMotionType(); };
    zvpRigidBodyAccess::s_getLinearVelocity = [](const zvpRigidBody* body, zvVector4f& velocityOut)
    { velocityOut = body->getLinearVelocity(); };
    zvpRigidBodyAccess::s_checkWorldWriteAccess = [](const zvpRigidBody* body)
    {
        if (const zvpWorld* world = body->getWorld())
            world->checkReadWrite();
    };
    zvpRigidBodyAccess::s_checkIslandWriteAccess = [](const zvpRigidBody* body)
    {
        if (const zvpSimulationIsland* island = body->getSimulationIsland())
            island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
    };
    zvpEntityCallbackUtil::s_actionEntityRemoved = [](zvpAction* action, zvpEntity* entity)
    { action->entityRemovedCallback(entity); };
    zvpConstraintWorldOperations::s_mergeIslandsOfEntities = &zvpWorldOperationUtil::mergeIslandsOfEntities;
    zvpConstraintWorldOperations::s_requestSplitCheck = [](zvpSimulationIsland* island)
    { island->m_needsSplitCheck = 1; };
    zvpConstraintWorldOperations::s_buildAtoms = &zvpBuildJacobianFromAtoms;
    // New contact points get their bounce or first impulse estimate, and listeners hear of them, before
    // every solve (the single-threaded set-up and the multithreaded build jobs alike).
    zvpConstraintSolverSetup::s_fireManifoldEvent =
        [](zvpConstraintData* data, const zvpConstraintQueryIn& in, int eventType)
    {
        if (data->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
            return;
        zvpSimpleContactConstraintData* contact = static_cast<zvpSimpleContactConstraintData*>(data);
        zvpSimpleContactConstraintData::fireManifoldEvent(contact, in, contact->m_atom, eventType);
    };
    zvpConstraintSolverSetup::s_manifoldEventStaysLocal = [](zvpConstraintData* data, const zvpConstraintQueryIn& in)
    {
        if (data->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
            return true; // the event sends nothing
        zvpSimpleContactConstraintData* contact = static_cast<zvpSimpleContactConstraintData*>(data);
        return zvpSimpleContactConstraintData::manifoldEventStaysLocal(contact, in, contact->m_atom);
    };

    // The calls every simulation kind answers through its own virtual
    // operations; the creation slots stay empty until a component is requested.
    zvpWorld::SimulationSlots& slots = zvpWorld::s_simulationSlots;
    slots.m_release = [](zvpSimulation* simulation) { simulation->removeReference(); };
    slots.m_setFrameMarkerPsiSnap = [](zvpSimulation* simulation, zvReal snap)
    { simulation->m_frameMarkerPsiSnap = snap; };
    slots.m_resetCollisionInformation =
        [](zvpSimulation* simulation, zvpEntity** entities, int numEntities, zvpWorld* world, int flags)
    { simulation->resetCollisionInformation(entities, numEntities, world, flags); };
    // The maintenance manager's time reset reads and moves the simulation's clock.
    slots.m_getClock = [](const zvpSimulation* simulation, zvpWorld::SimulationClock& clock) {
        clock = {simulation->m_currentTime, simulation->m_currentPsiTime, simulation->m_simulateUntilTime};
    };
    slots.m_setClock = [](zvpSimulation* simulation, const zvpWorld::SimulationClock& clock)
    {
        simulation->m_currentTime = clock.m_currentTime;
        simulation->m_currentPsiTime = clock.m_currentPsiTime;
        simulation->m_simulateUntilTime = clock.m_simulateUntilTime;
    };
    slots.m_warpTime = [](zvpSimulation* simulation, zvReal shift) { simulation->warpTime(shift); };
    slots.m_removeToiEventsOfEntities = [](zvpSimulation* simulation, zvpEntity** entities, int n, zvpWorld*, int)
    {
        // Only a continuous simulation keeps events.
        if (simulation->m_world->m_simulationType >= zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS)
            static_cast<zvpContinuousSimulation*>(simulation)->removeToiEventsOfEntities(entities, n);
    };
    zvBaseSystem::setDefaultProductFeaturesFunction(&zvpRequestDefaultComponents);
}

// The simulation components are links: a program requests them by name
// through its product features.
ZV_REGISTRATION_UNIT(zvRigidsimDynamicsComponents, 310)
{
    zvpMultiThreadedSimulation_registerComponent();
    zvpContinuousSimulation_registerComponent();
    zvpSimulation_registerComponent();
}

void zvpRequestDefaultComponents()
{
    zvpSimulation_registerComponent().request();
    zvpContinuousSimulation_registerComponent().request();
    zvpMultiThreadedSimulation_registerComponent().request();
    zvp3AxisSweep_registerComponent().request();
    zvpTreeBroadPhase_registerComponent().request();
    zvpTreeBroadPhase32_registerComponent().request();
}

ZV_REGISTRATION_UNIT(zvRigidsimDynamicsTypeInfos, 100)
{
    zvpDynamicsReflection_setVtables();
    zvpBreakableConstraintData_postFinishAttribute.m_postFinishFunction =
        reinterpret_cast<void*>(&zvpBreakableConstraintData_postFinish);
}
