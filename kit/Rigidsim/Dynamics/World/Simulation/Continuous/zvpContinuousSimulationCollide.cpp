// The continuous simulation's broadphase and narrow phases: every agent runs
// with its own quality info so TOI qualities search along the swept
// transforms, and every impact found becomes an event.

#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpScopedProcessOutput.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace
{
    // runAgentWithToi treats a state other than this one as a refusal, so the agent loops that
    // look at its result stop at the first agent that ran short.
    constexpr int MEMORY_STATE_OK = 0;
    constexpr int MEMORY_STATE_OUT_OF_MEMORY = 1;
    // The heap is asked for this many bytes per new pair before the agents are created: 10 new
    // pairs ask for 10240 bytes in one go, and a refusal holds back all ten.
    constexpr int AGENT_BYTES_PER_NEW_PAIR = 1024;
    constexpr zvUint32 BIG_OVERLAP_WARNING = 0x76E70020;
    // The impact time that stands for "no impact". It is compared for exact equality, so a time
    // that is merely very large still counts as an impact and gets queued.
    constexpr zvReal NO_TOI = 3.40282e38f;

    /// The expansion of one axis: a shift of 32 or more contributes nothing.
    ZV_FORCE_INLINE zvUint32 expansion(zvUint8 amount, zvUint8 shift)
    {
        // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test before the
        // shift. The cast to unsigned comes first so that a large amount can reach the top bit:
        // 255 shifted by 24 would overflow a signed int. An amount of 3 with a shift of 4 gives
        // 48.
        return shift >= 32 ? 0u : zvUint32(amount) << shift;
    }

    /// The entity's box as the broadphase takes it: the bounds widened by their expansion.
    void expandedAabb(const zvpCollidableBoundingVolumeData& bv, zvAabbUint32& out)
    {
        // The two sides have their own amounts but share one shift. With a shift of 4, a minimum
        // of 1000 with amount 3 becomes 952, and a maximum of 2000 with amount 2 becomes 2032.
        for (int a = 0; a < 3; a++)
        {
            out.m_min[a] = bv.m_min[a] - expansion(bv.m_expansionMin[a], bv.m_expansionShift);
            out.m_max[a] = bv.m_max[a] + expansion(bv.m_expansionMax[a], bv.m_expansionShift);
        }
    }

    zvpEntity* ownerOf(const zvpLinkedCollidable* collidable)
    {
        return static_cast<zvpEntity*>(collidable->getOwner());
    }

    // The island that is handed to the output reset as the constraint owner. A fixed first body
    // does not decide it; the second body's island is taken then, without asking whether that one
    // is fixed too.
    zvpSimulationIsland* islandOfAgent(const zvpAgentNnEntry* entry)
    {
        const zvpEntity* first = ownerOf(entry->m_collidable[0]);
        return first->isFixed() ? ownerOf(entry->m_collidable[1])->getSimulationIsland() : first->getSimulationIsland();
    }

    // The index is passed on unchecked. getAgentQuality clamps before it calls this, and the other
    // callers pass named qualities.
    const zvpCollisionQualityInfo* qualityOf(const zvpProcessCollisionInput& input, int index)
    {
        return input.m_dispatcher->getCollisionQualityInfo(index);
    }

    /// Bodies one gather piece reads: enough that a piece outweighs handing it to a helper.
    constexpr int GATHER_PIECE_ENTITIES = 256;
    // Bounds the m_firstLeft array, which lives on the caller's stack inside GatherPieces. From 64
    // * 256 = 16384 bodies on, the number of pieces stays at 64 and the pieces grow instead: 20000
    // bodies make 64 pieces of up to 313.
    constexpr int MAX_GATHER_PIECES = 64;
    constexpr int PREFETCH_AHEAD = 8;

    /// The broadphase input of a large island, read in pieces on the step's threads. A piece stops at the
    /// first body whose reading would report or write (a foreign body, a mixed island, an access check that
    /// would fail on the calling thread, stale or unaligned bounds): the calling thread takes the gather over
    /// from the earliest such body, so every report and bounds update happens on it, in body order.
    struct GatherPieces
    {
        zvpEntity* const* m_entities;
        const zvpWorld* m_world;
        // The handle and box arrays are indexed by body, and the pieces cover disjoint ranges of
        // bodies, so they can write here without a lock.
        zvpBroadPhaseHandle** m_handles;
        zvAabbUint32* m_aabbs;
        int m_numEntities;
        int m_pieceSize;
        bool m_checkIsland;
        /// The access checks are on: a piece checks each body's read as the calling thread's (m_caller) would.
        bool m_checkAccess;
        // Taken before the pieces start: inside a piece the current thread may be a helper, whose
        // id would give a different answer to the access check.
        zvUint32 m_caller;
        /// Per piece: its first body the calling thread must read, or the piece's end.
        int m_firstLeft[MAX_GATHER_PIECES];
    };

    // True when the calling thread's loop in broadPhase would read body i without a report and
    // without a bounds update. It must stay in step with that loop: a check added there but not
    // here would be skipped for the bodies gathered in pieces.
    bool readsQuietly(const GatherPieces& g, int i)
    {
        const zvpEntity* entity = g.m_entities[i];
        if (entity->getWorld() != g.m_world)
            return false;
        // Compares with the direct neighbour, even when that one belongs to the previous piece, so
        // a change of island on a piece boundary is noticed too. A neighbour without an island is
        // accepted, just as the loop in broadPhase accepts it.
        if (g.m_checkIsland && i > 0)
        {
            const zvpSimulationIsland* previous = g.m_entities[i - 1]->getSimulationIsland();
            if (previous != ZV_NULL && previous != entity->getSimulationIsland())
                return false;
        }
        if (g.m_checkAccess && !zvMultiThreadCheck::readPassesWithParent(&g.m_world->m_multiThreadCheck,
                                                                         entity->m_multiThreadCheck, g.m_caller))
            return false;
        // Invalid bounds would have to be recomputed, which writes to the body, and bounds off a
        // 16-byte boundary would be reported. Both are left to the calling thread.
        const zvpCollidableBoundingVolumeData& bv = entity->getCollidable()->m_boundingVolumeData;
        return bv.isValid() && (reinterpret_cast<std::uintptr_t>(&bv) & 15) == 0;
    }

    // The job for one piece, in the form the parallel loop takes: a shared context and a piece
    // index. Apart from its own range of the two arrays it writes just its own slot of
    // m_firstLeft.
    void gatherPiece(void* context, int piece)
    {
        GatherPieces& g = *static_cast<GatherPieces*>(context);
        const int begin = piece * g.m_pieceSize;
        // The piece size is rounded up, so the last piece may have to be cut short at the number
        // of bodies.
        const int end = zvMin2(begin + g.m_pieceSize, g.m_numEntities);
        int i = begin;
        for (; i < end && readsQuietly(g, i); i++)
        {
            // Each body's check is a cache miss of its own: the ones a few bodies on are asked for first.
            if (g.m_checkAccess && i + PREFETCH_AHEAD < end)
                __builtin_prefetch(&g.m_entities[i + PREFETCH_AHEAD]->m_multiThreadCheck);
            zvpEntity* entity = g.m_entities[i];
            g.m_handles[i] = entity->getCollidableRw()->getBroadPhaseHandle();
            expandedAabb(entity->getCollidable()->m_boundingVolumeData, g.m_aabbs[i]);
        }
        // Equal to the piece's end when each body was read, otherwise the index of the body that
        // stopped the loop. gatherInPieces tells the two cases apart by comparing with that end.
        g.m_firstLeft[piece] = i;
    }

    /// How many leading bodies the step's threads gathered (0 when the island is small or no threads help).
    int gatherInPieces(zvpEntity* const* entities, int numEntities, const zvpWorld* world, bool checkIsland,
                       zvpBroadPhaseHandle** handles, zvAabbUint32* aabbs)
    {
        // Below two full pieces (512 bodies), or with fewer than two threads, nothing is gathered
        // here, and the result 0 makes broadPhase read the bodies itself from the start.
        zvpBroadPhaseParallelFor* parallelFor = zvpBroadPhaseParallelFor::getForThisThread();
        if (parallelFor == ZV_NULL || numEntities < 2 * GATHER_PIECE_ENTITIES || parallelFor->getNumThreads() < 2)
            return 0;
        // Both divisions round up. 600 bodies give (600 + 255) / 256 = 3 pieces of 200 bodies
        // each.
        const int numPieces = zvMin2((numEntities + GATHER_PIECE_ENTITIES - 1) / GATHER_PIECE_ENTITIES,
                                     MAX_GATHER_PIECES);
        GatherPieces g;
        g.m_entities = entities;
        g.m_world = world;
        g.m_handles = handles;
        g.m_aabbs = aabbs;
        g.m_numEntities = numEntities;
        g.m_pieceSize = (numEntities + numPieces - 1) / numPieces;
        g.m_checkIsland = checkIsland;
        g.m_checkAccess = zvMultiThreadCheck::isGlobalActive();
        g.m_caller = zvPlatform::getCurrentThreadId();
        // The context is a local, and its results are read right below, so this relies on run
        // coming back only after each piece has finished.
        parallelFor->run(&gatherPiece, &g, numPieces);
        // The pieces are searched in body order, so the result is the earliest body left over.
        // With 3 pieces of 200, if body 250 stops piece 1, the result is 250 even though piece 2
        // has filled 400 to 599. The calling thread then reads 250 to 599 again and overwrites
        // those entries, which keeps its reports in order.
        for (int p = 0; p < numPieces; p++)
            if (g.m_firstLeft[p] < zvMin2((p + 1) * g.m_pieceSize, numEntities))
                return g.m_firstLeft[p];
        return numEntities;
    }
} // namespace

namespace
{
    const char* const TOI_AFTER_START = "input.m_stepInfo.m_startTime <= processOutput.m_toi.m_time";
} // namespace

const zvpCollisionQualityInfo* zvpContinuousSimulation::getAgentQuality(const zvpProcessCollisionInput& input,
                                                                        const zvpAgentNnEntry* entry)
{
    ZV_ASSERT(0xF056AEF4, entry->m_collisionQualityIndex < ZV_MAX_COLLISION_QUALITIES,
              "unsigned(index) < ZV_MAX_COLLISION_QUALITIES\nYou can only use types between [0..7]");
    return qualityOf(input, zvMin2(int(entry->m_collisionQualityIndex), ZV_MAX_COLLISION_QUALITIES - 1));
}

const zvpCollisionQualityInfo* zvpContinuousSimulation::getOverriddenQuality(const zvpProcessCollisionInput& input,
                                                                             const zvpAgentNnEntry* entry,
                                                                             CollisionQualityOverride qualityOverride)
{
    switch (qualityOverride)
    {
    case COLLISION_QUALITY_OVERRIDE_NONE:
        return getAgentQuality(input, entry);
    // The PSI quality is the one recollideEntitiesAtPsi uses as well, where an impact is not
    // expected. The override changes just the quality info; runAgentWithToi still takes the
    // continuous setting from the entry's own quality.
    case DISABLE_TOI:
        return qualityOf(input, zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    case DISABLE_TOI_AND_EXPAND_MANIFOLD:
        return qualityOf(input, entry->m_collisionQualityIndex == zvpCollisionDispatcher::COLLISION_QUALITY_CHARACTER
                                    ? zvpCollisionDispatcher::COLLISION_QUALITY_CHARACTER
                                    : zvpCollisionDispatcher::COLLISION_QUALITY_EXPAND_MANIFOLD);
    default:
        ZV_ASSERT(0xAD239412, false, "Undefined override value.");
        return getAgentQuality(input, entry);
    }
}

zvpSimulationIsland* zvpContinuousSimulation::checkCommonIsland(zvpEntity** entities, int numEntities)
{
    ZV_ASSERT(0xF0FF0044, numEntities > 0, "numEntities > 0");
    // The assertion above reports an empty list, but the function still has to leave before
    // entities[0] is read. Callers test the result for null.
    if (numEntities <= 0)
        return ZV_NULL;
    zvpWorld* world = entities[0]->getWorld();
    world->checkReadOnly();
    ZV_ASSERT(0xAD63EE33, world->areCriticalOperationsLocked(),
              "entities[0]->getWorld()->areCriticalOperationsLocked()");
    zvpSimulationIsland* island = entities[0]->getSimulationIsland();
    for (int i = 1; i < numEntities; i++)
        ZV_ASSERT(0xF0FF0045, entities[i]->getSimulationIsland() == island,
                  "entities[i]->getSimulationIsland() == island");
    return island;
}

void zvpContinuousSimulation::addToPsiSet(EntitySet& psiSet, zvpEntity* entity)
{
    // The unique id is the key, so a body that is added through several of its agents is listed
    // once and referenced once. The matching removeReference is in recollideEntitiesAtPsi. Nothing
    // is returned here; a caller that has to know about a refusal asks the set for the key
    // afterwards, as collideIslandEntitiesContinuous does.
    if (psiSet.hasKey(entity->getUid()))
        return;
    // The set holds a reference only of an entity it lists; refused its room, the step learns it is out of memory.
    zvResult res;
    psiSet.tryInsert(entity->getUid(), entity, res);
    if (res.isFailure())
    {
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        return;
    }
    // Taken after the insertion has succeeded: a reference for an unlisted body would never be
    // given back, because the release walks the set.
    entity->addReference();
}

// ---------------------------------------------------------------------------
// One agent

bool zvpContinuousSimulation::runAgentWithToi(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                              zvpProcessCollisionOutput& output, const zvpCollisionQualityInfo* quality,
                                              zvUint32 startId, const char* startText, zvUint32 currentId)
{
    // The input is const to the callers, yet two of its fields are rewritten for each agent. One
    // input must therefore not serve two threads at the same time, and after the call the fields
    // still hold the values of the last agent.
    zvpProcessCollisionInput& in = const_cast<zvpProcessCollisionInput&>(input);
    in.m_collisionQualityInfo = quality;
    // Read from the entry's own quality and not from the one passed in, so an agent that runs with
    // its impacts disabled by an override keeps its own setting here.
    in.m_createPredictiveAgents = zvUint32(getAgentQuality(input, entry)->m_continuous);
    zvAgentNnMachine_ProcessAgent(entry, input, output);
    // Tested before the output is used: the result of an agent that ran short of memory reaches
    // neither the contact manager nor the event queue.
    if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
        return false;
    if (!output.isEmpty())
        entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], input, output);
    // Independent of the contact points: an agent can report an impact with an empty output, and
    // it is queued all the same. When there are points, the contact manager has handled them
    // before the event is added.
    if (output.m_toi.m_time != NO_TOI)
    {
        ZV_ASSERT(startId, input.m_stepInfo.m_startTime <= output.m_toi.m_time, startText);
        // Events are handled in time order while the current time moves forward, so an impact that
        // lies before it would come too late for its place in the queue.
        ZV_ASSERT(currentId, output.m_toi.m_time >= m_currentTime,
                  "Generating a TOI event before zvpWorld->m_currentTime.");
        addToiEvent(output, *entry);
    }
    return true;
}

// The callback that collideEntitiesNarrowPhaseContinuous passes to processAgentsOfEntities. It has
// no result, so a lack of memory shows only in the global memory state. The simulation it receives
// has to be a continuous one, because the cast is unchecked.
void zvpContinuousSimulation::processAgentWithToi(zvpSimulation* simulation, zvpAgentNnEntry* entry,
                                                  const zvpProcessCollisionInput& input,
                                                  zvpProcessCollisionOutput& output)
{
    zvpContinuousSimulation* self = static_cast<zvpContinuousSimulation*>(simulation);
    // The output arrives with its constraint owner set. The owner is read first and handed back to
    // the reset, so each agent starts with a fresh output that still belongs to the same owner.
    zvpConstraintOwner* owner = output.m_constraintOwner;
    zvpResetProcessOutput(output, owner);
    const zvpEntity* first = ownerOf(entry->m_collidable[0]);
    ZV_ASSERT(0xAD8765DD, first != ZV_NULL && first->getWorld() != ZV_NULL,
              "Generating a TOI event before zvpWorld->m_currentTime.");
    self->runAgentWithToi(entry, input, output, getAgentQuality(input, entry), 0xF0324354,
                          "processInput.m_stepInfo.m_startTime <= processOutput.m_toi.m_time", 0xAD8765DD);
}

// ---------------------------------------------------------------------------
// Broadphase

void zvpContinuousSimulation::broadPhase(zvpEntity** entities, int numEntities, zvpWorld* world,
                                         zvArray<zvpBroadPhaseHandlePair>& newPairs,
                                         zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    if (numEntities == 0)
        return;
    ZV_ASSERT(0x3454285E, numEntities > 0, "No entities in an island?");
    if (numEntities < 0)
        return;
    world->checkReadOnly();
    ZV_ASSERT(0xAD63EE35, world->areCriticalOperationsLocked(), "world->areCriticalOperationsLocked()");
    checkNoCollisionInformationForEntities(entities, numEntities, world);

    ZV_TIMER_BEGIN_LIST("LtBroadPhase", "StGatherAabbs");
    // The stack allocator is last in, first out: the blocks are freed below in the reverse order,
    // with the same byte counts as here.
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    const int aabbBytes = numEntities * int(sizeof(zvAabbUint32));
    const int handleBytes = numEntities * int(sizeof(void*));
    zvAabbUint32* aabbs = static_cast<zvAabbUint32*>(stack.allocateBlock(aabbBytes));
    zvpBroadPhaseHandle** handles = static_cast<zvpBroadPhaseHandle**>(stack.allocateBlock(handleBytes));
    // While the world is marked for write, the bodies may come from different islands without a
    // report; otherwise they are expected to share one.
    const bool checkIsland = !world->m_multiThreadCheck.isMarkedForWrite();
    // The bodies read in pieces passed their access checks there; the rest are checked here, in order.
    const int numGathered = gatherInPieces(entities, numEntities, world, checkIsland, handles, aabbs);
    // Carries on from the last gathered body, so the first body read below is compared with its
    // neighbour just as if the loop had started at 0.
    const zvpSimulationIsland* island =
        checkIsland && numGathered > 0 ? entities[numGathered - 1]->getSimulationIsland() : ZV_NULL;
    for (int i = numGathered; i < numEntities; i++)
    {
        zvpEntity* entity = entities[i];
        ZV_ASSERT(0xAD33E242, entity->getWorld() == world, "Entities don't belong to the world being processed.");
        if (checkIsland)
        {
            ZV_ASSERT(0xF023ED45, island == ZV_NULL || island == entity->getSimulationIsland(),
                      "island==ZV_NULL || island == entity->getSimulationIsland()");
            island = entity->getSimulationIsland();
        }
        entity->checkReadAccess();
        handles[i] = entity->getCollidableRw()->getBroadPhaseHandle();
        // Stale bounds are brought up to date before expandedAabb reads them; otherwise the
        // broadphase would get a box that does not match the body.
        if (!entity->getCollidable()->m_boundingVolumeData.isValid())
            zvpEntityAabbUtil::updateAabbs(world->m_collisionInput, &entity, 1);
        ZV_ASSERT(0x46AEFCEE,
                  (reinterpret_cast<std::uintptr_t>(&entity->getCollidable()->m_boundingVolumeData) & 15) == 0,
                  "Unaligned bounding volume data!");
        expandedAabb(entity->getCollidable()->m_boundingVolumeData, aabbs[i]);
    }
    ZV_TIMER_SPLIT_LIST("St3AxisSweep");
    // The boxes go in with a single call, so the gathering above runs outside the broadphase lock,
    // which updateBroadPhase holds just for the update itself.
    updateBroadPhase(handles, aabbs, numEntities, newPairs, removedPairs);
    stack.freeBlock(handles, handleBytes);
    stack.freeBlock(aabbs, aabbBytes);
    if (newPairs.getSize() + removedPairs.getSize() > 0)
    {
        ZV_TIMER_SPLIT_LIST("StRemoveDup");
        zvpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, removedPairs);
    }
    ZV_TIMER_END_LIST();
}

void zvpContinuousSimulation::updateBroadPhase(zvpBroadPhaseHandle** handles, const zvAabbUint32* aabbs, int numHandles,
                                               zvArray<zvpBroadPhaseHandlePair>& newPairs,
                                               zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    zvpBroadPhase* broadPhase = m_world->m_broadPhase;
    broadPhase->lock();
    broadPhase->updateAabbsUint32(handles, aabbs, numHandles, newPairs, removedPairs);
    broadPhase->unlock();
}

void zvpContinuousSimulation::collideEntitiesBroadPhaseContinuous(zvpEntity** entities, int numEntities,
                                                                  zvpWorld* world,
                                                                  const std::atomic<zvUint8>* exportDone)
{
    if (numEntities <= 0)
    {
        ZV_ASSERT(0x3454285E, numEntities == 0, "No entities in an island?");
        return;
    }
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // A configured size of 0 or less still gives room for one pair, so the two blocks below are
    // never empty.
    const int updateSize = zvMax2(world->m_broadPhaseUpdateSize, 1);
    const int pairBytes = updateSize * int(sizeof(zvpBroadPhaseHandlePair));
    void* newStorage = stack.allocateBlock(pairBytes);
    void* delStorage = stack.allocateBlock(pairBytes);
    {
        // Both arrays start empty on the stack blocks, with room for updateSize pairs, and move to
        // storage of their own when they outgrow it. The inner scope ends their life before the
        // blocks beneath them are freed.
        zvArray<zvpBroadPhaseHandlePair> newPairs(static_cast<zvpBroadPhaseHandlePair*>(newStorage), 0, updateSize);
        zvArray<zvpBroadPhaseHandlePair> delPairs(static_cast<zvpBroadPhaseHandlePair*>(delStorage), 0, updateSize);
        broadPhase(entities, numEntities, world, newPairs, delPairs);

        // The wait stands between the broadphase and the first change to agents: the query can
        // overlap with the export, but pairs are removed and added only after it is over. A null
        // pointer means there is nothing to wait for.
        if (exportDone != ZV_NULL)
        {
            // Another thread finishes the solver export this broadphase waits for.
            ZV_TIMER_BEGIN("TtWaitForExport");
            // Either of the two values ends the wait. The acquire load makes the writes that the
            // other thread released with its store visible to the code below.
            while (exportDone->load(std::memory_order_acquire) != 1 && exportDone->load(std::memory_order_acquire) != 2)
                _mm_pause();
            ZV_TIMER_END();
        }
        // Pairs refused their agents on an earlier step ask again before this step's pairs.
        if (world->m_entityEntityBroadPhaseListener != ZV_NULL)
            world->m_entityEntityBroadPhaseListener->addAwaitingAgents();
        if (newPairs.getSize() + delPairs.getSize() > 0)
        {
            ZV_TIMER_BEGIN_LIST("LtBroadPhase", "StRemoveAgt");
            zvpSimulationIsland* island = entities[0]->getSimulationIsland();
            // Brackets the removal and the addition of agents. The island of the first body stands
            // for the whole list, and the matching end call below is reached even when the new
            // pairs are refused.
            world->beginConstraintModification(island);
            // Lost pairs go first, and without a memory test, so what they release can already
            // help the request for the new pairs.
            world->m_broadPhaseDispatcher->removePairs(static_cast<zvpTypedBroadPhaseHandlePair*>(delPairs.begin()),
                                                       delPairs.getSize());
            // All or nothing: 200 new pairs ask for 204800 bytes, and if the heap cannot grant
            // them, none of the pairs is added.
            if (zvMemorySystem::getInstance().heapCanGrant(AGENT_BYTES_PER_NEW_PAIR * newPairs.getSize()))
            {
                ZV_TIMER_SPLIT_LIST("StAddAgt");
                world->checkReadOnly();
                world->m_broadPhaseDispatcher->addPairs(static_cast<zvpTypedBroadPhaseHandlePair*>(newPairs.begin()),
                                                        newPairs.getSize(), world->m_collisionFilter);
            }
            else
            {
                // The broadphase reports only changes: without the recovery's full filter pass these
                // pairs would never collide.
                zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
            }
            world->endConstraintModification(island);
            ZV_TIMER_END_LIST();
        }
        // A program may run without an error handler.
        zvError* error = zvError::getInstancePtr();
        // The capacity starts at updateSize, so a larger one shows that an array had to grow. With
        // room for 1024 pairs, the 1025th triggers this, while exactly 1024 do not.
        if ((newPairs.getCapacity() > updateSize || delPairs.getCapacity() > updateSize) && error != ZV_NULL &&
            error->isEnabled(int(BIG_OVERLAP_WARNING)))
        {
            ZV_WARN(BIG_OVERLAP_WARNING, "Performance warning: big number of AABB overlaps in the broadphase caused "
                                         "reallocation - consider increasing zvpWorldCinfo::m_broadPhaseQuerySize");
            // Switches the warning off after its first report; otherwise it could repeat on each
            // step with many overlaps.
            error->setEnabled(int(BIG_OVERLAP_WARNING), false);
        }
    }
    stack.freeBlock(delStorage, pairBytes);
    stack.freeBlock(newStorage, pairBytes);
}

// ---------------------------------------------------------------------------
// Narrow phases

void zvpContinuousSimulation::narrowPhase(zvpSimulationIsland* island, const zvpProcessCollisionInput& input)
{
    zvpWorld* world = island->getWorld();
    world->checkReadOnly();
    ZV_ASSERT(0xAD63EE34, world->areCriticalOperationsLocked() && island->m_isInActiveIslandsArray,
              "isle->getWorld()->areCriticalOperationsLocked() && isle->m_isInActiveIslandsArray");
    ZV_TIMER_BEGIN("TtNarrowPhase");
    zvpScopedProcessOutput scoped;
    zvpProcessCollisionOutput& output = scoped.get();
    // The agents of an island are spread over two tracks, and both have to be walked. Each track
    // is asked for its own entry size, which is the stride of the loop below.
    zvpAgentNnTrack* tracks[2] = {&island->m_narrowphaseAgentTrack, &island->m_midphaseAgentTrack};
    for (zvpAgentNnTrack* track : tracks)
    {
        const int size = track->getEntrySize();
        // Entries lie back to back in a sector, and the offset counts bytes. With an entry size of
        // 128 and 384 bytes used in the sector, the entries start at 0, 128 and 256.
        for (int s = 0; s < track->m_sectors.getSize(); s++)
            for (int offset = 0; offset < track->getSectorSize(s); offset += size)
            {
                zvpAgentNnEntry* entry = reinterpret_cast<zvpAgentNnEntry*>(track->m_sectors[s]->m_data + offset);
                zvpResetProcessOutput(output, island);
                // A false result ends the walk for the whole island; the remaining agents are not
                // run. The timer has to be closed on this path as well, while the scoped output
                // cleans up by itself.
                if (!runAgentWithToi(entry, input, output, getAgentQuality(input, entry), 0xF0324354, TOI_AFTER_START,
                                     0xAD8765DD))
                {
                    ZV_TIMER_END();
                    return;
                }
            }
    }
    ZV_TIMER_END();
}

void zvpContinuousSimulation::collideEntitiesNarrowPhaseContinuous(zvpEntity** entities, int numEntities,
                                                                   const zvpProcessCollisionInput& input)
{
    ZV_ASSERT(0xADFE825D, numEntities != 0, "Must call the function with a non-zero number of entities.");
    if (numEntities == 0)
        return;
    entities[0]->getWorld()->checkReadOnly();
    ZV_ASSERT(0xADFE825E, entities[0]->getWorld()->areCriticalOperationsLocked(),
              "World must be locked when calling zvpContinuousSimulation::collideEntitiesNarrowPhaseContinuous.");
    // Hands each agent found for these bodies to processAgentWithToi, which runs it with its own
    // quality and may queue an impact.
    processAgentsOfEntities(entities, numEntities, input, &processAgentWithToi, FIND_CONTACTS_DEFAULT);
}

void zvpContinuousSimulation::narrowPhaseToi(zvpAgentNnEntry** entries, int numEntries,
                                             const zvpProcessCollisionInput& input, zvpSimulationIsland* island,
                                             CollisionQualityOverride qualityOverride)
{
    ZV_TIMER_BEGIN("TtNarrowPhaseTOI");
    zvpScopedProcessOutput scoped;
    zvpProcessCollisionOutput& output = scoped.get();
    for (int i = 0; i < numEntries; i++)
    {
        zvpAgentNnEntry* entry = entries[i];
        // The one island passed in owns the constraints of all entries, unlike in
        // collideIslandEntitiesContinuous, where the owner is worked out for each agent.
        zvpResetProcessOutput(output, island);
        const zvpCollisionQualityInfo* quality = getOverriddenQuality(input, entry, qualityOverride);
        // Remembered so that the check below can see whether this agent has queued an event. Under
        // an override that turns impacts off, the queue is expected not to grow.
        const int before = m_toiEvents.getSize();
        runAgentWithToi(entry, input, output, quality, 0xF032435F,
                        "collisionInput.m_stepInfo.m_startTime <= processOutput.m_toi.m_time", 0xAD8765DF);
        ZV_ASSERT(0xAD234353,
                  qualityOverride == COLLISION_QUALITY_OVERRIDE_NONE || output.m_toi.m_time == NO_TOI ||
                      m_toiEvents.getSize() == before,
                  "No TOIs expected (collisionQualityOverride set to DISABLE_TOI or DISABLE_TOI_AND_EXPAND_MANIFOLD) "
                  "when generating manifolds only");
    }
    ZV_TIMER_END();
}

void zvpContinuousSimulation::collideIslandEntitiesContinuous(zvpEntity** entities, int numEntities,
                                                              const zvpProcessCollisionInput& input, EntitySet& psiSet)
{
    zvpSimulationIsland* island = checkCommonIsland(entities, numEntities);
    if (island == ZV_NULL)
        return;

    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // One byte per body of the island, indexed by the body's storage index. The stack block is not
    // cleared when it is handed out, so it is zeroed before the first mark is read.
    const int visitedBytes = zvMax2(island->getNumEntities(), 1);
    zvUint8* visited = static_cast<zvUint8*>(stack.allocateBlock(visitedBytes));
    std::memset(visited, 0, size_t(visitedBytes));
    ZV_TIMER_BEGIN("TtNarrowPhaseTOI");
    {
        zvpScopedProcessOutput scoped;
        zvpProcessCollisionOutput& output = scoped.get();
        zvArray<zvpLinkedCollidable::CollisionEntry> entries;
        bool outOfMemory = false;
        for (int i = 0; i < numEntities && !outOfMemory; i++)
        {
            zvpEntity* entity = entities[i];
            entity->checkWriteAccess();
            ZV_ASSERT(0xAD0987FE, entity->getSimulationIsland() == island, "entity.getSimulationIsland() == island");
            // Set before the body's agents are walked, so that a partner later in the list knows
            // they have been dealt with.
            visited[entity->m_storageIndex] = 1;
            if (!entity->getCollidable()->getCollisionEntriesSorted(entries))
            {
                zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
                outOfMemory = true;
                break;
            }
            for (const zvpLinkedCollidable::CollisionEntry& e : entries)
            {
                const zvpEntity* partner = ownerOf(e.m_partner);
                ZV_ASSERT(0xF0321245, partner != ZV_NULL, "Internal error, entity expected, something else found");
                // Runs a shared agent once. If A and B are both listed, A's turn handles their
                // agent because B is still unmarked, and B's turn skips it because A is marked.
                // The island is compared first: a storage index counts within the body's own
                // island, so one from another island could mark the wrong body or lie outside the
                // array.
                if (partner->getSimulationIsland() == island && visited[partner->m_storageIndex])
                    continue;
                zvpAgentNnEntry* entry = e.m_agentEntry;
                const zvpCollisionQualityInfo* quality = getAgentQuality(input, entry);
                // Agents that do not search for impacts and those with the simplified kind are
                // both put off. The loop goes on after that, because the same body may have other
                // agents that need the full search now.
                if (!quality->m_continuous || quality->m_simplifiedToi)
                {
                    // Agents without impacts run once, at the coming synchronisation instant.
                    addToPsiSet(psiSet, entity);
                    // addToPsiSet gives no result, so a missing key is how a refused insertion is
                    // noticed.
                    if (!psiSet.hasKey(entity->getUid()))
                    {
                        outOfMemory = true;
                        break;
                    }
                    continue;
                }
                zvpResetProcessOutput(output, islandOfAgent(entry));
                if (!runAgentWithToi(entry, input, output, quality, 0xF0324354, TOI_AFTER_START, 0xAD8765DD))
                {
                    outOfMemory = true;
                    break;
                }
            }
        }
    }
    ZV_TIMER_END();
    stack.freeBlock(visited, visitedBytes);
}

void zvpContinuousSimulation::recollideEntitiesAtPsi(const zvpProcessCollisionInput& input, EntitySet& psiSet)
{
    ZV_TIMER_BEGIN("TtRecollide PSI");
    m_world->checkReadWrite();
    // Held until both passes below are over: the work list keeps bare pointers to agent entries,
    // so operations that could remove agents have to wait.
    m_world->lockCriticalOperations();
    zvPointerMap<const zvpAgentNnEntry*, int> visitedAgents;
    struct Work
    {
        zvpAgentNnEntry* m_entry;
        zvpSimulationIsland* m_island;
    };
    // The agents are gathered first and run afterwards. The island that owns each agent is looked
    // up while the body is still referenced by the set.
    zvArray<Work> work;
    // Refused the room of either list, the step learns it is out of memory and collides nothing; the set's
    // references still go.
    bool outOfMemory = false;
    for (EntitySet::Iterator it = psiSet.getIterator(); psiSet.isValid(it); it = psiSet.getNext(it))
    {
        zvpEntity* entity = psiSet.getValue(it);
        // After a refusal the remaining bodies are visited just to give back the references that
        // addToPsiSet took.
        if (outOfMemory)
        {
            entity->removeReference();
            continue;
        }
        ZV_ASSERT(0xAD763234,
                  !entity->isFixed() || m_world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS,
                  "The entity cannot be fixed if we're using zvpMultithreadedSimulation, or we need to sort the "
                  "collision entries in the next line.");
        entity->checkReadAccess();
        // An inverse delta time of zero means that the body's swept transform covers no time: the
        // body stands still until the synchronisation instant.
        const bool frozen =
            entity->getMotion()->getMotionState()->getSweptTransform().getInvDeltaTime().getReal() == 0.0f;
        for (const zvpLinkedCollidable::CollisionEntry& e : entity->getCollidable()->getCollisionEntries())
        {
            zvpAgentNnEntry* entry = e.m_agentEntry;
            if (visitedAgents.hasKey(entry))
                continue;
            const zvpCollisionQualityInfo* quality = getAgentQuality(input, entry);
            // Agents without continuous search always pass, simplified ones pass only for a frozen
            // body, and full ones never do. The skip comes before the agent is marked, so a
            // simplified agent passed over at a moving body can still be picked up when its frozen
            // partner in the set is visited.
            if (quality->m_continuous && !(quality->m_simplifiedToi && frozen))
                continue;
            // Unmarked, an agent shared by two entities of the set would be listed twice.
            zvResult marked;
            visitedAgents.tryInsert(entry, 1, marked);
            // A failed mark and a failed list growth both end as a null pointer, so one test
            // covers the two refusals.
            Work* w = marked.isSuccess() ? work.expandBy(1) : ZV_NULL;
            if (w == ZV_NULL)
            {
                zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
                outOfMemory = true;
                break;
            }
            *w = Work{entry, islandOfAgent(entry)};
        }
        // Also reached when the inner loop broke off for lack of memory, so the body at which that
        // happened gives its reference back too. The body is not used after this.
        entity->removeReference();
    }
    // The references are gone by now, so the stored pointers must not outlive this point. The
    // caller gets back an empty set that can be filled again.
    psiSet.clear();

    if (!outOfMemory)
    {
        zvpScopedProcessOutput scoped;
        zvpProcessCollisionOutput& output = scoped.get();
        const zvpCollisionQualityInfo* psi = qualityOf(input, zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
        zvpProcessCollisionInput& in = const_cast<zvpProcessCollisionInput&>(input);
        for (const Work& w : work)
        {
            zvpResetProcessOutput(output, w.m_island);
            output.m_toi.m_properties = zvpToiContactPointProperties();
            // The PSI quality replaces the agent's own, so a simplified agent that is run here
            // does not search for an impact again.
            in.m_collisionQualityInfo = psi;
            zvAgentNnMachine_ProcessAgent(w.m_entry, input, output);
            // Leaves the loop and not the function, because the critical operations locked at the
            // top still have to be released below.
            if (zvGetOutOfMemoryState() != MEMORY_STATE_OK)
                break;
            if (!output.isEmpty())
                w.m_entry->m_contactMgr->processContact(*w.m_entry->m_collidable[0], *w.m_entry->m_collidable[1], input,
                                                        output);
            ZV_ASSERT(0xAD810151, output.m_toi.m_time == NO_TOI, "No TOI's allowed in this function.");
        }
    }
    // Reached on each path, with or without enough memory. Operations that were held back by the
    // lock get their chance to run here, after the last agent entry has been used.
    m_world->unlockAndAttemptToExecutePendingOperations();
    ZV_TIMER_END();
}

void zvpContinuousSimulation::collideEntitiesOfOneIslandContinuous_toiOnly(zvpEntity** entities, int numEntities,
                                                                           zvpWorld* world,
                                                                           const zvpProcessCollisionInput& input,
                                                                           EntitySet& psiSet)
{
    if (numEntities == 0)
        return;
    world->checkReadOnly();
    ZV_ASSERT(0xAD4D4D32, world->areCriticalOperationsLocked(),
              "Internal error: world must be locked when calling "
              "zvpContinuousSimulation::collideEntitiesOfOneIslandContinuous_toiOnly(...).");
    // The broadphase comes first so that new pairs have their agents before the narrow phase walks
    // the bodies' collision entries. Null means that there is no export to wait for.
    collideEntitiesBroadPhaseContinuous(entities, numEntities, world, ZV_NULL);
    // After a refusal some pairs may lack their agents, so the narrow phase is left out. Otherwise
    // agents with a full impact search run now, and bodies with other agents are noted in psiSet
    // for the synchronisation instant.
    if (zvGetOutOfMemoryState() == MEMORY_STATE_OK)
        collideIslandEntitiesContinuous(entities, numEntities, input, psiSet);
}
