#include <Rigidsim/Dynamics/World/Memory/Default/zvpDefaultWorldMemoryWatchDog.h>

#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

namespace
{
    /// Removes the island's entities at or above the level, last first, until the heap grants the bytes;
    /// raises highestBelow to the highest level left below. True once the heap grants them.
    bool removeFromIsland(zvpWorld* world, zvpSimulationIsland* island, int level, int bytes, int& highestBelow)
    {
        for (int i = island->m_entities.getSize() - 1; i >= 0; i--)
        {
            zvpEntity* entity = island->m_entities[i];
            const int entityLevel = entity->m_autoRemoveLevel;
            if (entityLevel < level)
            {
                highestBelow = zvMath::max2(highestBelow, entityLevel);
                continue;
            }
            // The island goes with its last entity: it is not read again then.
            const bool last = island->m_entities.getSize() == 1;
            world->removeEntity(entity);
            if (last || zvMemorySystem::getInstance().heapCanGrant(bytes))
                return zvMemorySystem::getInstance().heapCanGrant(bytes);
        }
        return zvMemorySystem::getInstance().heapCanGrant(bytes);
    }
} // namespace

void zvpDefaultWorldMemoryWatchDog::freeHeapMemory(zvpWorld* world)
{
    world->checkReadOnly();
    if (!world->m_criticalOperationsAllowed)
        ZV_WARN(0xAD000200, "Warning: areCriticalOperationsLocked() queried while critical operations are disallowed "
                            "(... and this query is (very probably) only performed when executing critical "
                            "operations)");
    if (world->m_criticalOperationsLockCount != 0)
    {
        // A removal now would only be queued: nothing would be freed.
        ZV_ASSERT(0xF0546523, false, "!world->areCriticalOperationsLocked()");
        return;
    }
    const int bytes = getRequestedFreeHeapMemory();
    for (int level = 127; level > 0;)
    {
        world->checkMarkedOrMultithreaded();
        world->checkReadOnly();
        zvArray<zvpSimulationIsland*>& active = world->m_activeSimulationIslands;
        zvArray<zvpSimulationIsland*>& inactive = world->m_inactiveSimulationIslands;
        if (active.isEmpty() && inactive.isEmpty())
        {
            ZV_WARN(0xF032DE45, "No islands left to remove objects from");
            return;
        }
        int highestBelow = 0;
        for (int i = active.getSize() - 1; i >= 0; i--)
        {
            // Removals may delete islands behind the position.
            if (i >= active.getSize())
                i = active.getSize() - 1;
            if (i < 0)
                break;
            if (removeFromIsland(world, active[i], level, bytes, highestBelow))
                return;
        }
        for (int i = 0; i < inactive.getSize(); i++)
        {
            zvpSimulationIsland* island = inactive[i];
            const int sizeBefore = inactive.getSize();
            if (removeFromIsland(world, island, level, bytes, highestBelow))
                return;
            // An island that went with its last entity left its slot to the next one.
            if (inactive.getSize() < sizeBefore)
                i--;
        }
        level = highestBelow;
    }
}

void zvpDefaultWorldMemoryWatchDog::reduceIslandMemory(zvpWorld::SolverMemoryRequirement& requirement, int attempt)
{
    if (attempt >= 1000)
        ZV_WARN(0x776B219D, "Memory constraint has not been resolved");
    zvpSimulationIsland* island = requirement.m_largestIsland;
    if (island == ZV_NULL || island->m_entities.isEmpty())
    {
        ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        return;
    }
    island->getWorld()->removeEntity(island->m_entities[0]);
}
