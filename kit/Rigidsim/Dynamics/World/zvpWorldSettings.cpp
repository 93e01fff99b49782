// The world's single settings and its maintenance operations: the memory
// watchdog, recolliding entities at the current time and the solver memory
// the active islands need.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

zvWorldMemoryAvailableWatchDog* zvpWorld::getMemoryWatchDog() const
{
    checkReadOnly();
    return m_memoryWatchDog;
}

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

void zvpWorld::collideEntitiesAtCurrentTime(zvpEntity** entities, int numEntities)
{
    checkReadWrite();
    if (m_simulation == ZV_NULL)
        return;
    if (s_simulationSlots.m_removeToiEventsOfEntities != ZV_NULL)
        s_simulationSlots.m_removeToiEventsOfEntities(m_simulation, entities, numEntities, this, 1);
    const zvReal now = m_simulation->getCurrentPsiTime();
    zvStepInfo stepInfo;
    stepInfo.m_startTime = now;
    stepInfo.m_endTime = now;
    stepInfo.m_deltaTime = 0.0f;
    stepInfo.m_invDeltaTime = 0.0f;
    m_simulation->collideEntitiesDiscrete(entities, numEntities, this, stepInfo, zvpSimulation::FIND_CONTACTS_EXTRA);
}

void zvpWorld::collideAllEntitiesAtCurrentTime()
{
    checkMarkedOrMultithreaded();
    for (const auto* islands : {&m_activeSimulationIslands, &m_inactiveSimulationIslands})
        for (zvpSimulationIsland* island : *islands)
            collideEntitiesAtCurrentTime(island->m_entities.begin(), island->m_entities.getSize());
}

void zvpWorld::calcSolverMemoryRequirement(SolverMemoryRequirement& out)
{
    checkReadOnly();
    zvpWorldOperationUtil::processDirtyIslands(this);
    out.m_largestSize = 0;
    out.m_totalSize = 0;
    out.m_largestIsland = ZV_NULL;
    checkMarkedOrMultithreaded();
    for (int i = m_activeSimulationIslands.getSize() - 1; i >= 0; i--)
    {
        zvpSimulationIsland* island = m_activeSimulationIslands[i];
        ZV_ASSERT(0x367E587F, island->m_storageIndex == i, "activeIsland->m_storageIndex == i");
        int accumulators, schemas, temps;
        zvpConstraintSolverSetup::getRegionSizes(*island, island->getNumEntities(), accumulators, schemas, temps);
        const int size = accumulators + schemas + temps;
        out.m_totalSize += size;
        if (size > out.m_largestSize)
        {
            out.m_largestSize = size;
            out.m_largestIsland = island;
        }
    }
}
