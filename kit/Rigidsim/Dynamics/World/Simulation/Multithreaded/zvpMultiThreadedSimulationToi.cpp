// The time-of-impact narrow phase of the multithreaded simulation: the agent
// entries to run after an impact, or at the coming synchronisation instant,
// are grouped per island; with a queue and enough entries each island's
// entries become one agent-entry job, and the results are merged island by
// island on the calling thread afterwards.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>

#include <algorithm>

namespace
{
    constexpr int MEMORY_STATE_OUT_OF_MEMORY = 1;
    typedef zvpMultiThreadedSimulation::IslandEntriesInfo Info;

    zvpEntity* entityOf(const zvpLinkedCollidable* collidable)
    {
        // The cast is unchecked, so this may only be used on collidables whose owner is a
        // zvpEntity.
        return static_cast<zvpEntity*>(collidable->getOwner());
    }

    /// 0 for the mid-phase track, 1 for the narrow-phase track.
    int kindOf(const zvpAgentNnEntry* entry)
    {
        // Any track type other than narrow phase falls to 0. The result indexes m_numEntries,
        // m_offset and m_cursor, so both passes over the entries must sort them with this same
        // function.
        return entry->m_nnTrackType == ZV_AGENT3_NARROWPHASE_TRACK ? 1 : 0;
    }

    Info emptyInfo(zvpSimulationIsland* island)
    {
        return Info{island, {0, 0}, {0, 0}, {0, 0}};
    }

    /// The thread structure the post-collide jobs read on the calling thread.
    void fillThreadStructure(zvpMtThreadStructure& ts, zvpMultiThreadedSimulation* sim)
    {
        zvpWorld* world = sim->m_world;
        ts.m_dynamicsStepInfo = world->m_dynamicsStepInfo;
        ts.m_collisionInput = *world->m_collisionInput;
        // Each caller releases the spare sector of this copy when it has finished merging.
        // Starting from null means that release can only concern a sector picked up through the
        // copy, not the one the world's input still holds.
        ts.m_collisionInput.m_spareAgentSector = ZV_NULL; // the world's input keeps its own
        ts.m_simulation = sim;
    }

    /// The agent-entry jobs' function is linked in: otherwise the entries run on the calling thread.
    bool canPostAgentEntryJobs()
    {
        return zvpMultiThreadedSimulation::s_jobFunctions[zvpDynamicsJob::DYNAMICS_JOB_AGENT_NN_ENTRY] != ZV_NULL;
    }

    /// The entity joins the set with a reference of the set's; refused the set's room, the step learns it is
    /// out of memory and the entity keeps its references.
    bool addToPsiSetOrRefuse(zvpMultiThreadedSimulation::EntitySet& psiSet, zvpEntity* entity)
    {
        // An entity already in the set takes no second reference. One reference per key is what
        // recollideEntitiesAtPsi counts on when it drops exactly one for each entity it iterates.
        if (psiSet.hasKey(entity->getUid()))
            return true;
        zvResult res;
        psiSet.tryInsert(entity->getUid(), entity, res);
        if (res.isFailure())
        {
            zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
            return false;
        }
        // The reference is taken only once the insert has succeeded, so a refused entity has
        // nothing to give back.
        entity->addReference();
        return true;
    }
} // namespace

// Collects the agent entries of the given entities, each pair once, and collides those whose
// quality is continuous and not simplified. An entity with any other kind of entry goes into
// psiSet instead, and recollideEntitiesAtPsi later looks at its entries again. All entities must
// belong to one island, because a single Info describes the whole list.
void zvpMultiThreadedSimulation::collideIslandEntitiesContinuous(zvpEntity** entities, int numEntities,
                                                                 const zvpProcessCollisionInput& input,
                                                                 EntitySet& psiSet)
{
    if (m_jobQueueHandleForToiSolve == ZV_NULL || !canPostAgentEntryJobs())
    {
        zvpContinuousSimulation::collideIslandEntitiesContinuous(entities, numEntities, input, psiSet);
        return;
    }
    zvpSimulationIsland* island = checkCommonIsland(entities, numEntities);
    // Without a common island there is nothing to index the visited flags by and no island to hand
    // the entries to.
    if (island == ZV_NULL)
        return;

    // Refused the room of any of its lists, the step learns it is out of memory and nothing is collided.
    zvArray<zvUint8> visited;
    // One flag per entity of the island, indexed by m_storageIndex.
    const int numVisited = zvMax2(island->getNumEntities(), 1);
    visited.setSize(numVisited);
    // The array reports a refused allocation only through its size, so the size is compared with
    // the request before any flag is written.
    if (visited.getSize() != numVisited)
    {
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        return;
    }
    std::fill(visited.begin(), visited.end(), zvUint8(0));
    zvArray<zvpAgentNnEntry*> list[2];
    Info info = emptyInfo(island);
    zvArray<zvpLinkedCollidable::CollisionEntry> collisionEntries;
    for (int i = 0; i < numEntities; i++)
    {
        zvpEntity* entity = entities[i];
        ZV_ASSERT(0xAD0987FE, entity->getSimulationIsland() == island, "entity.getSimulationIsland() == commonIsland");
        entity->checkWriteAccess();
        // Set before the entries are walked, so that a later entity sees this one as handled. For
        // entities A and B sharing an agent, A lists it because B is not yet flagged, and B then
        // skips it because A is.
        visited[entity->m_storageIndex] = 1;
        if (!entity->getCollidable()->getCollisionEntriesSorted(collisionEntries))
        {
            zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
            return;
        }
        for (const zvpLinkedCollidable::CollisionEntry& e : collisionEntries)
        {
            const zvpEntity* partner = entityOf(e.m_partner);
            ZV_ASSERT(0xF0321245, partner != ZV_NULL, "zvpGetRigidBody(collisionEntry.m_partner)");
            // The island test must come before the flag lookup: m_storageIndex is a position
            // within the partner's own island, so for a partner elsewhere, such as a fixed entity,
            // it would read another entity's flag or run past the array.
            if (partner != ZV_NULL && partner->getSimulationIsland() == island && visited[partner->m_storageIndex])
                continue;
            const zvpCollisionQualityInfo* quality = getAgentQuality(input, e.m_agentEntry);
            if (!quality->m_continuous || quality->m_simplifiedToi)
            {
                // Only the entity is remembered, not the entry. Several postponed entries of one
                // entity therefore lead to a single place in the set.
                if (!addToPsiSetOrRefuse(psiSet, entity))
                    return;
                continue;
            }
            const int kind = kindOf(e.m_agentEntry);
            zvpAgentNnEntry** slot = list[kind].expandBy(1);
            if (slot == ZV_NULL)
            {
                zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
                return;
            }
            *slot = e.m_agentEntry;
            info.m_numEntries[kind]++;
        }
    }
    // Mid-phase entries first, then narrow-phase ones, as the offsets say.
    info.m_offset[1] = info.m_cursor[1] = info.m_numEntries[0];
    // The expected size is taken before the append, which changes list[0]. With 3 mid-phase and 2
    // narrow-phase entries it is 5, the narrow-phase ones start at offset 3, and any other size
    // afterwards means the append was refused.
    const int numListed = list[0].getSize() + list[1].getSize();
    list[0].append(list[1].begin(), list[1].getSize());
    if (list[0].getSize() != numListed)
    {
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        return;
    }
    if (!list[0].isEmpty())
        collideAgentEntriesOfIsland(list[0].begin(), list[0].getSize(), input, info, COLLISION_QUALITY_OVERRIDE_NONE);
}

// Runs the entries that were put off until the synchronisation instant. A first pass over the set
// gathers each entry once and counts entries per island and kind; a second places them in one
// array, grouped by island with mid-phase before narrow-phase entries, as
// collideAgentEntriesOfIslands expects. The set is emptied and its references dropped whatever the
// outcome.
void zvpMultiThreadedSimulation::recollideEntitiesAtPsi(const zvpProcessCollisionInput& input, EntitySet& psiSet)
{
    ZV_TIMER_BEGIN_LIST("LtRecollide", "StRecollide PSI");
    m_world->checkReadWrite();
    // Paired with unlockAndAttemptToExecutePendingOperations at the end. Failures between the two
    // set a flag instead of returning, so that the unlock, the dropping of references and the end
    // of the timer are always reached.
    m_world->lockCriticalOperations();
    zvPointerMap<const zvpAgentNnEntry*, int> visitedAgents;
    struct Work
    {
        zvpAgentNnEntry* m_entry;
        zvpSimulationIsland* m_island;
        int m_kind;
    };
    // Entries are kept in the order they are found, since their final slots are known only once
    // all the counts are complete.
    zvArray<Work> work;
    zvArray<Info> infos;
    // Gives the index of the island's info, or -1 if it has none yet. The search is linear, so its
    // cost grows with the number of islands touched, for each entry and in both passes.
    auto findInfo = [&infos](zvpSimulationIsland* island) -> int
    {
        for (int i = 0; i < infos.getSize(); i++)
            if (infos[i].m_island == island)
                return i;
        return -1;
    };
    int total = 0;
    zvArray<zvpLinkedCollidable::CollisionEntry> collisionEntries;
    // Refused the room of any of its lists, the step learns it is out of memory and collides nothing; the set's
    // references still go.
    bool outOfMemory = false;
    // The out-of-memory state is raised on the first refusal only; later calls leave it alone.
    auto refuse = [&outOfMemory]()
    {
        if (!outOfMemory)
            zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        outOfMemory = true;
    };
    for (EntitySet::Iterator it = psiSet.getIterator(); psiSet.isValid(it); it = psiSet.getNext(it))
    {
        zvpEntity* entity = psiSet.getValue(it);
        entity->checkReadAccess();
        // After a refusal the loop still visits the remaining entities, but just to drop the
        // reference the set holds on each.
        if (outOfMemory || !entity->getCollidable()->getCollisionEntriesSorted(collisionEntries))
        {
            refuse();
            entity->removeReference();
            continue;
        }
        // An inverse delta time of zero means the swept transform covers no time span, so the
        // entity is standing still in time.
        const bool frozen =
            entity->getMotion()->getMotionState()->getSweptTransform().getInvDeltaTime().getReal() == 0.0f;
        for (const zvpLinkedCollidable::CollisionEntry& e : collisionEntries)
        {
            zvpAgentNnEntry* entry = e.m_agentEntry;
            if (visitedAgents.hasKey(entry))
                continue;
            const zvpCollisionQualityInfo* quality = getAgentQuality(input, entry);
            // Entries with a non-continuous quality are always taken. Continuous ones are skipped
            // unless they use the simplified time of impact and this entity is frozen; a fully
            // continuous entry is thus never collided here.
            if (quality->m_continuous && !(quality->m_simplifiedToi && frozen))
                continue;
            zvpSimulationIsland* island = entity->getSimulationIsland();
            // Agents between a fixed and a moving entity are stored with the moving one's island,
            // so for a fixed entity the island comes from the partner. The assert checks that the
            // entry really is there.
            if (entity->isFixed())
            {
                island = entityOf(e.m_partner)->getSimulationIsland();
                ZV_ASSERT(0xAD903062, zvpWorldAgentUtil::islandHoldsAgent(island, entry),
                          "Agent entry not found in the island, as expected.");
            }
            // Unmarked, an agent shared by two entities of the set would be listed twice.
            zvResult marked;
            visitedAgents.tryInsert(entry, 1, marked);
            Work* w = marked.isSuccess() ? work.expandBy(1) : ZV_NULL;
            if (w == ZV_NULL)
            {
                refuse();
                break;
            }
            const int kind = kindOf(entry);
            *w = Work{entry, island, kind};
            int index = findInfo(island);
            if (index < 0)
            {
                Info* info = infos.expandBy(1);
                if (info == ZV_NULL)
                {
                    refuse();
                    break;
                }
                *info = emptyInfo(island);
                index = infos.getSize() - 1;
            }
            infos[index].m_numEntries[kind]++;
            total++;
        }
        // Dropped only after the last use of the entity, as this may be the reference that keeps
        // it alive.
        entity->removeReference();
    }
    // The references are gone by now, so a leftover key would lead to a second removal the next
    // time the set is processed.
    psiSet.clear();

    zvArray<zvpAgentNnEntry*> entries;
    if (!outOfMemory)
    {
        entries.setSize(total);
        if (entries.getSize() != total)
            refuse();
    }
    if (!outOfMemory)
    {
        // Turns the counts into start positions. If island A has 2 mid-phase and 1 narrow-phase
        // entries and island B has 1 and 3, A starts at 0 and 2, B at 3 and 4, and the sum ends at
        // 7, the total.
        int sum = 0;
        for (Info& info : infos)
        {
            info.m_offset[0] = info.m_cursor[0] = sum;
            sum += info.m_numEntries[0];
            info.m_offset[1] = info.m_cursor[1] = sum;
            sum += info.m_numEntries[1];
        }
        for (const Work& w : work)
        {
            const int index = findInfo(w.m_island);
            ZV_ASSERT(0xAD810211, index >= 0, "islandEntriesInfos.getSize() == size");
            // The cursor moves on with each entry placed, while m_offset keeps the start of the
            // group for the collide step.
            const int slot = infos[index].m_cursor[w.m_kind]++;
            ZV_ASSERT(0xAD810212, slot >= 0 && slot < total, "i >= 0 && i < m_size");
            entries[slot] = w.m_entry;
        }
        // Each group must end exactly where the next begins. With the counts 2, 1 and 1, 3 the
        // cursors finish at 2 and 3 for A and at 4 and 7 for B.
        for (int i = 0; i < infos.getSize(); i++)
        {
            const int next = i + 1 < infos.getSize() ? infos[i + 1].m_offset[0] : total;
            ZV_ASSERT(0xAD810168, infos[i].m_cursor[1] == next && infos[i].m_cursor[0] == infos[i].m_offset[1],
                      "Not all agent entries were filled in.");
        }
    }
    m_world->checkReadOnly();
    // At the synchronisation instant the entries run with DISABLE_TOI, whereas the continuous path
    // above passes no quality override.
    if (total > 0 && !outOfMemory)
        collideAgentEntriesOfIslands(entries.begin(), total, infos.begin(), infos.getSize(), input, DISABLE_TOI);
    m_world->unlockAndAttemptToExecutePendingOperations();
    ZV_TIMER_END_LIST();
}

// Collides one island's entries, either directly or as jobs followed by a merge on this thread.
// The direct path is also taken when the count equals the world's single-threaded limit: with a
// limit of 8, 8 entries run here and 9 become jobs.
void zvpMultiThreadedSimulation::collideAgentEntriesOfIsland(zvpAgentNnEntry** entries, int numEntries,
                                                             const zvpProcessCollisionInput& input,
                                                             const IslandEntriesInfo& info,
                                                             CollisionQualityOverride qualityOverride)
{
    if (m_jobQueueHandleForToiSolve == ZV_NULL || !canPostAgentEntryJobs() ||
        m_world->m_maxNumToiCollisionPairsSinglethreaded >= numEntries)
    {
        narrowPhaseToi(entries, numEntries, input, info.m_island, qualityOverride);
        return;
    }
    m_world->checkReadWrite();
    // The world is held for reading while the jobs run and goes back to writing before the merge.
    // processAllJobs must come between the two switches, since the results are read right after
    // it.
    m_world->unmarkForWrite();
    m_world->markForRead();
    // This job is never queued. It only carries the island and the result header to
    // zvpProcessPostCollideJob, and starts with a null header.
    zvpPostCollideJob postCollide(zvpDynamicsJob(zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE, 2, 0, 0, ZV_NULL, ZV_NULL,
                                                 m_world->m_multithreadedSimulationJobData),
                                  ZV_NULL);
    createAgentEntryJobs(entries, input, info, qualityOverride, &postCollide);
    m_jobQueueHandleForToiSolve->processAllJobs();
    m_world->unmarkForRead();
    m_world->markForWrite();
    // The header is still null if createAgentEntryJobs had no room for results and ran the entries
    // itself; there is then nothing to merge.
    if (postCollide.m_header != ZV_NULL)
    {
        zvpMtThreadStructure ts(m_world);
        fillThreadStructure(ts, this);
        zvpProcessPostCollideJob(ts, ZV_NULL, postCollide);
        zvAgent1nMachine_ReleaseSpareSector(ts.m_collisionInput);
    }
}

// Does the same for several islands whose entries lie in one array, each at its own offset. The
// limit is compared with the sum over all islands, so many small islands can together justify
// jobs. There is one post-collide job per island, and the fixed island is kept out of the queue.
void zvpMultiThreadedSimulation::collideAgentEntriesOfIslands(zvpAgentNnEntry** entries, int numEntries,
                                                              const IslandEntriesInfo* infos, int numInfos,
                                                              const zvpProcessCollisionInput& input,
                                                              CollisionQualityOverride qualityOverride)
{
    bool runHere = m_jobQueueHandleForToiSolve == ZV_NULL || !canPostAgentEntryJobs() ||
                   m_world->m_maxNumToiCollisionPairsSinglethreaded >= numEntries;
    zvArray<zvpPostCollideJob> jobs;
    // Refused the list of the islands' results, the entries run here and the step learns the heap is short.
    if (!runHere && jobs.reserve(numInfos).isFailure())
    {
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        runHere = true;
    }
    if (runHere)
    {
        // An island's mid-phase and narrow-phase entries are adjacent, so the first offset and the
        // sum of both counts describe its whole slice.
        for (int i = 0; i < numInfos; i++)
            narrowPhaseToi(entries + infos[i].m_offset[0], infos[i].m_numEntries[0] + infos[i].m_numEntries[1], input,
                           infos[i].m_island, qualityOverride);
        return;
    }
    const IslandEntriesInfo* fixedInfo = ZV_NULL;
    m_world->checkReadWrite();
    m_world->unmarkForWrite();
    m_world->markForRead();
    for (int i = 0; i < numInfos; i++)
    {
        // The fixed island's entries are set aside and run on this thread after the other islands
        // have been merged and the world is marked for writing again. One pointer is enough
        // because infos holds at most one entry per island.
        if (infos[i].m_island == m_world->m_fixedIsland)
        {
            ZV_ASSERT(0x00908131, fixedInfo == ZV_NULL,
                      "Multiple infos pointing to a fixed island. There can be only one!");
            fixedInfo = &infos[i];
            continue;
        }
        jobs.pushBack(zvpPostCollideJob(zvpDynamicsJob(zvpDynamicsJob::DYNAMICS_JOB_POST_COLLIDE, 2, 0, 0, ZV_NULL,
                                                       ZV_NULL, m_world->m_multithreadedSimulationJobData),
                                        ZV_NULL));
        createAgentEntryJobs(entries, input, infos[i], qualityOverride, &jobs.back());
    }
    m_jobQueueHandleForToiSolve->processAllJobs();
    m_world->unmarkForRead();
    m_world->markForWrite();
    {
        zvpMtThreadStructure ts(m_world);
        fillThreadStructure(ts, this);
        // Merging follows the order of infos, not the order in which the jobs happened to finish.
        for (zvpPostCollideJob& job : jobs)
            if (job.m_header != ZV_NULL)
                zvpProcessPostCollideJob(ts, ZV_NULL, job);
        zvAgent1nMachine_ReleaseSpareSector(ts.m_collisionInput);
    }
    if (fixedInfo != ZV_NULL)
        narrowPhaseToi(entries + fixedInfo->m_offset[0], fixedInfo->m_numEntries[0] + fixedInfo->m_numEntries[1], input,
                       fixedInfo->m_island, qualityOverride);
}

// Queues one agent-entry job covering the island's slice of the array and reports through
// postCollideOut where its results will be. The caller must run the queue and then merge. If the
// result header cannot be allocated, the entries are collided at once and postCollideOut is left
// untouched.
void zvpMultiThreadedSimulation::createAgentEntryJobs(zvpAgentNnEntry** entries, const zvpProcessCollisionInput& input,
                                                      const IslandEntriesInfo& info,
                                                      CollisionQualityOverride qualityOverride,
                                                      zvpPostCollideJob* postCollideOut)
{
    zvpWorld* world = m_world;
    ZV_ASSERT(0xAFE14231, world->m_maxEntriesPerToiMidphaseCollideTask <= MAX_AGENT_NN_ENTRIES_PER_TASK,
              "m_world->m_maxEntriesPerToiMidphaseCollideTask <= zvpAgentBaseJob::MAX_AGENT_NN_ENTRIES_PER_TASK\n"
              "zvpWorld::m_maxElementsPerAgentNnEntryTask may not exceed "
                  << MAX_AGENT_NN_ENTRIES_PER_TASK << ".");
    ZV_ASSERT(0xAFE14231, world->m_maxEntriesPerToiNarrowphaseCollideTask <= MAX_AGENT_NN_ENTRIES_PER_TASK,
              "m_world->m_maxEntriesPerToiNarrowphaseCollideTask <= zvpAgentBaseJob::MAX_AGENT_NN_ENTRIES_PER_TASK\n"
              "zvpWorld::m_maxElementsPerAgentNnEntryTask may not exceed "
                  << MAX_AGENT_NN_ENTRIES_PER_TASK << ".");
    const int n = info.m_numEntries[0] + info.m_numEntries[1];
    // Both paths that lead here create an info only together with an entry or check for an empty
    // list first, so a count of zero breaks the contract.
    if (n <= 0)
    {
        ZV_ASSERT(0x23EB78A2, false, "Didn't create any jobs for an island info.");
        return;
    }
    // Kept between 1 and the hard maximum, so the division below cannot be by zero even if the
    // world's setting is 0.
    const int perTask =
        zvMax2(1, zvMin2(int(world->m_maxEntriesPerToiMidphaseCollideTask), int(MAX_AGENT_NN_ENTRIES_PER_TASK)));
    // Rounds up: 10 entries at 4 per task give 9 / 4 + 1 = 3 tasks, and 8 entries give 7 / 4 + 1 =
    // 2.
    const int numTasks = (n - 1) / perTask + 1;
    // The slice mixes both kinds of entry, so the room per task follows the larger of the two
    // limits.
    const int commandsPerTask =
        zvMax2(world->m_maxEntriesPerToiMidphaseCollideTask, world->m_maxEntriesPerToiNarrowphaseCollideTask);
    zvpAgentSectorHeader* header = zvpAgentSectorHeader::allocate(numTasks, zvMax2(commandsPerTask, 1));
    if (header == ZV_NULL)
    {
        // Without room for the results the entries run here, and the step learns the heap is short.
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        narrowPhaseToi(entries + info.m_offset[0], n, input, info.m_island, qualityOverride);
        return;
    }
    header->m_openJobs = 0;
    const zvpDynamicsJob prev(zvpDynamicsJob::DYNAMICS_JOB_AGENT_NN_ENTRY, 1, 0, info.m_island->m_storageIndex,
                              info.m_island, ZV_NULL, world->m_multithreadedSimulationJobData);
    // The job is given a pointer into the caller's array, at the island's first entry. The arrays
    // behind both callers outlive their processAllJobs call.
    const zvpAgentNnEntryJob job(prev, input.m_stepInfo, reinterpret_cast<void* const*>(entries + info.m_offset[0]), n,
                                 perTask, int(qualityOverride), header, 0);
    // The step info inside the job must start on a 16-byte boundary.
    ZV_ASSERT(0xFF00FF00, (reinterpret_cast<zvUlong>(&job.m_stepInfo) & 0xF) == 0, "(zvUlong(&m_stepInfo) & 0xF) == 0");
    m_jobQueueHandleForToiSolve->addJobCopy(job, zvJobQueue::JOB_LOW_PRIORITY);
    // Built from the same description as the queued job, so the merge refers to the same island
    // and header.
    if (postCollideOut != ZV_NULL)
        *postCollideOut = zvpPostCollideJob(prev, header);
}
