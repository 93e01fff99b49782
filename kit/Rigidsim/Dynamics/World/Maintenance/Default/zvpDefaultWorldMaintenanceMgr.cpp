/*
 * Splits islands and moves simulation time back before it grows too large for precise floats. Both
 * maintenance calls test the start of the coming step against the limit and share resetTime, which
 * rewrites the step and applies one common shift to the clock, the active bodies and their agents.
 * The clock is reached through the world's static simulation slots, so a world without them still
 * gets its step and bodies moved.
 */
#include <Rigidsim/Dynamics/World/Maintenance/Default/zvpDefaultWorldMaintenanceMgr.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    /// The simulation's clock, when the world has a simulation that exposes it.
    bool readClock(const zvpWorld* world, zvpWorld::SimulationClock& clock)
    {
        const zvpWorld::SimulationSlots& slots = zvpWorld::s_simulationSlots;
        // Both slots are required even for a read, because each caller writes the changed clock
        // back.
        if (world->m_simulation == ZV_NULL || slots.m_getClock == ZV_NULL || slots.m_setClock == ZV_NULL)
            return false;
        slots.m_getClock(world->m_simulation, clock);
        return true;
    }
} // namespace

void zvpDefaultWorldMaintenanceMgr::init(zvpWorld* world)
{
    // The whole clock is read first so that the fields not set here, such as the simulate-until
    // time, are written back unchanged.
    zvpWorld::SimulationClock clock;
    if (!readClock(world, clock))
        return;
    clock.m_currentTime = m_resetTime;
    clock.m_currentPsiTime = m_resetTime;
    zvpWorld::s_simulationSlots.m_setClock(world->m_simulation, clock);
}

void zvpDefaultWorldMaintenanceMgr::performMaintenance(zvpWorld* world, zvStepInfo& stepInfo)
{
    world->checkReadWrite();
    ZV_TIMER_BEGIN_LIST("LtMaintenance", "StSplit");
    zvpWorldOperationUtil::splitSimulationIslands(world);
    if (stepInfo.m_startTime >= m_maxTime)
    {
        ZV_TIMER_SPLIT_LIST("StResetTime");
        resetTime(world, stepInfo);
    }
    ZV_TIMER_END_LIST();
}

void zvpDefaultWorldMaintenanceMgr::performMaintenanceNoSplit(zvpWorld* world, zvStepInfo& stepInfo)
{
    world->checkReadWrite();
    ZV_TIMER_BEGIN_LIST("LtMaintenance", "StResetTime");
    if (stepInfo.m_startTime >= m_maxTime)
        resetTime(world, stepInfo);
    ZV_TIMER_END_LIST();
}

void zvpDefaultWorldMaintenanceMgr::resetTime(zvpWorld* world, zvStepInfo& stepInfo)
{
    world->checkReadWrite();
    zvpWorld::SimulationClock clock;
    const bool hasClock = readClock(world, clock);
    zvStepInfo& worldStep = world->m_dynamicsStepInfo.m_stepInfo;
    ZV_ASSERT(0x0CAA5E0D, !hasClock || worldStep.m_startTime == clock.m_currentPsiTime,
              "newStepInfo.m_startTime == world->m_simulation->getCurrentPsiTime()");

    const zvReal delta = stepInfo.m_endTime - stepInfo.m_startTime;
    worldStep.m_startTime = m_resetTime;
    worldStep.m_endTime = m_resetTime + delta;
    worldStep.m_deltaTime = delta;
    worldStep.m_invDeltaTime = 1.0f / delta;
    // With the default limits, a step from 63.0 to 63.5 becomes 33.0 to 33.5, and the shift is
    // -30.
    const zvReal shift = worldStep.m_startTime - stepInfo.m_startTime;

    if (hasClock)
    {
        clock.m_currentTime += shift;
        clock.m_currentPsiTime = worldStep.m_startTime;
        // Here -1 is a marker, not a time: shifted by -30 it would become -31 and no longer match
        // this test.
        if (clock.m_simulateUntilTime != -1.0f)
            clock.m_simulateUntilTime += shift;
        zvpWorld::s_simulationSlots.m_setClock(world->m_simulation, clock);
    }

    // Inactive islands keep their frozen sweeps; their agents catch up when they wake.
    world->checkReadOnly();
    for (zvpSimulationIsland* island : world->m_activeSimulationIslands)
    {
        for (zvpEntity* entity : island->m_entities)
        {
            zvVector4f& start = entity->getMotion()->m_motionState.getSweptTransform().m_centerOfMass0;
            // The fourth component holds the start time of the sweep, so it moves with the clock
            // while the position stays put.
            start.setComponent<3>(start.getComponent<3>() + shift);
        }
        // The agents are given the old and the new end of the step, 63.5 and 33.5 in the example,
        // so stepInfo must keep its old times until this loop is done.
        zvpWorldAgentUtil::warpTime(island, stepInfo.m_endTime, worldStep.m_endTime, world);
    }
    if (world->m_simulation && zvpWorld::s_simulationSlots.m_warpTime)
        zvpWorld::s_simulationSlots.m_warpTime(world->m_simulation, shift);

    // From here on the caller, the world and the collision input all hold the same step.
    stepInfo = worldStep;
    if (world->m_collisionInput)
        world->m_collisionInput->m_stepInfo = worldStep;
}
