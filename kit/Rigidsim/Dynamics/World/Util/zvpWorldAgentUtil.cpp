#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>

#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    template <typename F> void forEachEntry(zvpAgentNnTrack& track, F f)
    {
        const int size = track.getEntrySize();
        for (int s = 0; s < track.m_sectors.getSize(); s++)
            for (int offset = 0; offset < track.getSectorSize(s); offset += size)
                f(reinterpret_cast<zvpAgentNnEntry*>(track.m_sectors[s]->m_data + offset));
    }
} // namespace

void zvpWorldAgentUtil::warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime,
                                 const zvpCollisionInput& input)
{
    island->m_islandAccessMark.accessCheck(zvMultiThreadCheck::ACCESS_RO);
    auto warp = [&](zvpAgentNnEntry* entry) { zvAgentNnMachine_WarpTimeInEntry(entry, oldTime, newTime, input); };
    forEachEntry(island->m_narrowphaseAgentTrack, warp);
    forEachEntry(island->m_midphaseAgentTrack, warp);
}

void zvpWorldAgentUtil::warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime, const zvpWorld* world)
{
    if (world->m_collisionInput != ZV_NULL)
        warpTime(island, oldTime, newTime, *world->m_collisionInput);
}

void zvpWorldAgentUtil::invalidateTim(zvpEntity* entity, const zvpCollisionInput& input)
{
    entity->checkWriteAccess();
    for (const zvpLinkedCollidable::CollisionEntry& entry : entity->getCollidable()->getCollisionEntries())
        zvAgentNnMachine_InvalidateTimInEntry(entry.m_agentEntry, input);
}
