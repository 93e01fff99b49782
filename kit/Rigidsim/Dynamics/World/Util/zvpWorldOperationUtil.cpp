#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpAgentTrackMove.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>
#include <atomic>
#include <cstring>

zvpWorldOperationUtil::DeactivationCheckFunc zvpWorldOperationUtil::s_deactivationCheck = ZV_NULL;

namespace
{
    struct DirtyListLock
    {
        explicit DirtyListLock(zvpWorld* world) : m_section(world->m_islandDirtyListCriticalSection)
        {
            if (m_section)
                m_section->enter();
        }
        ~DirtyListLock()
        {
            if (m_section)
                m_section->leave();
        }
        zvCriticalSection* m_section;
    };

    zvArray<zvpSimulationIsland*>& arrayOf(zvpWorld* world, const zvpSimulationIsland* island)
    {
        return island->m_isInActiveIslandsArray ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
    }

    /// Takes the island out of its array by swapping in the last one.
    void removeFromArray(zvArray<zvpSimulationIsland*>& islands, zvpSimulationIsland* island)
    {
        const int index = island->m_storageIndex;
        zvpSimulationIsland* last = islands.back();
        islands[index] = last;
        last->m_storageIndex = zvUint16(index);
        islands.popBack();
    }

    void appendToArray(zvArray<zvpSimulationIsland*>& islands, zvpSimulationIsland* island)
    {
        island->m_storageIndex = zvUint16(islands.getSize());
        islands.pushBack(island);
    }

    /// Grows to the larger of the needed size and twice the capacity; false when refused.
    template <typename Array> bool reserveFor(Array& a, int needed)
    {
        return a.getCapacity() >= needed || a.reserveExactly(zvMath::max2(needed, 2 * a.getCapacity())).isSuccess();
    }

    /// The island a merge keeps: the one with more entities, on a tie the one stored first.
    zvpSimulationIsland* mergeSurvivor(zvpSimulationIsland* islandA, zvpSimulationIsland* islandB)
    {
        const bool keepA = islandA->m_entities.getSize() > islandB->m_entities.getSize() ||
                           (islandA->m_entities.getSize() == islandB->m_entities.getSize() &&
                            islandA->m_storageIndex <= islandB->m_storageIndex);
        return keepA ? islandA : islandB;
    }

    /// Takes now the room mergeIslands takes before it merges the two islands as they are, so that a merge
    /// queued for them cannot be refused when it runs; false when refused or when the merged island could
    /// not be numbered.
    bool takeMergeRoom(zvpWorld* world, zvpSimulationIsland* islandA, zvpSimulationIsland* islandB)
    {
        if (islandA->m_entities.getSize() + islandB->m_entities.getSize() > zvpSimulationIsland::MAX_ENTITIES)
            return false;
        zvpSimulationIsland* survivor = mergeSurvivor(islandA, islandB);
        zvpSimulationIsland* removed = survivor == islandA ? islandB : islandA;
        const bool wakes = survivor->m_isInActiveIslandsArray != removed->m_isInActiveIslandsArray;
        const bool marksDirty = removed->m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX &&
                                survivor->m_dirtyListIndex == ZV_INVALID_OBJECT_INDEX;
        if (marksDirty)
        {
            DirtyListLock lock(world);
            if (world->m_dirtySimulationIslands.reserve(world->m_dirtySimulationIslands.getSize() + 1) != ZV_SUCCESS)
                return false;
        }
        return zvAgentNnMachine_ReserveSectors(survivor->m_midphaseAgentTrack,
                                               removed->m_midphaseAgentTrack.m_sectors.getSize()) &&
               zvAgentNnMachine_ReserveSectors(survivor->m_narrowphaseAgentTrack,
                                               removed->m_narrowphaseAgentTrack.m_sectors.getSize()) &&
               reserveFor(survivor->m_entities, survivor->m_entities.getSize() + removed->m_entities.getSize()) &&
               reserveFor(survivor->m_actions, survivor->m_actions.getSize() + removed->m_actions.getSize()) &&
               (!wakes ||
                world->m_activeSimulationIslands.reserve(world->m_activeSimulationIslands.getSize() + 1) == ZV_SUCCESS);
    }

    /// Takes now the room a merge queued for the two islands needs when it runs, after the merges already
    /// queued: those join islands into unions the queue merges in an order and with survivors known only
    /// then, so every island of the union this merge makes takes the room of that whole union. False when
    /// refused or when the union could not be numbered.
    zvpSimulationIsland* queuedIslandOf(const zvpWorld* world, void* object)
    {
        const zvpEntity* entity = static_cast<zvpEntity*>(object);
        return entity->getWorld() == world && !entity->isFixed() ? entity->getSimulationIsland() : ZV_NULL;
    }

    /// Islands of a queued union listed without a heap block.
    constexpr int QUEUED_UNION_IN_PLACE = 16;

    /// Grows the islands to the union the queued merges join them into; false when refused.
    bool growToQueuedUnion(const zvpWorld* world, zvArray<zvpSimulationIsland*>& joined)
    {
        const zvArray<zvWorldOperation::BiggestOperation>& merges = world->m_pendingOperations->m_islandMerges;
        auto contains = [&joined](const zvpSimulationIsland* island)
        { return std::find(joined.begin(), joined.end(), island) != joined.end(); };
        for (bool grew = true; grew;)
        {
            grew = false;
            for (const zvWorldOperation::BiggestOperation& op : merges)
            {
                zvpSimulationIsland* a = queuedIslandOf(world, op.m_object);
                zvpSimulationIsland* b = queuedIslandOf(world, op.m_second.m_object);
                if (a == b || a == ZV_NULL || b == ZV_NULL)
                    continue;
                const bool hasA = contains(a), hasB = contains(b);
                if (hasA == hasB)
                    continue;
                if (joined.reserve(joined.getSize() + 1) != ZV_SUCCESS)
                    return false;
                joined.pushBack(hasA ? b : a);
                grew = true;
            }
        }
        return true;
    }

    bool takeQueuedMergeRoom(zvpWorld* world, zvpSimulationIsland* islandA, zvpSimulationIsland* islandB)
    {
        const zvArray<zvWorldOperation::BiggestOperation>& merges = world->m_pendingOperations->m_islandMerges;
        auto islandOf = [world](void* object) { return queuedIslandOf(world, object); };
        bool touched = false;
        for (const zvWorldOperation::BiggestOperation& op : merges)
        {
            const zvpSimulationIsland* a = islandOf(op.m_object);
            const zvpSimulationIsland* b = islandOf(op.m_second.m_object);
            if (a != b && a != ZV_NULL && b != ZV_NULL &&
                (a == islandA || a == islandB || b == islandA || b == islandB))
            {
                touched = true;
                break;
            }
        }
        if (!touched)
            return takeMergeRoom(world, islandA, islandB);

        // Held in place for the usual small unions, so that a merge whose room was all taken before (the
        // constraints a motion type change puts back queue theirs) asks the heap for nothing more.
        zvInplaceArray<zvpSimulationIsland*, QUEUED_UNION_IN_PLACE> joined;
        joined.pushBack(islandA);
        joined.pushBack(islandB);
        if (!growToQueuedUnion(world, joined))
            return false;
        int entities = 0, actions = 0, midSectors = 0, narrowSectors = 0;
        bool active = false, inactive = false, dirty = false;
        for (const zvpSimulationIsland* island : joined)
        {
            entities += island->m_entities.getSize();
            actions += island->m_actions.getSize();
            midSectors += island->m_midphaseAgentTrack.m_sectors.getSize();
            narrowSectors += island->m_narrowphaseAgentTrack.m_sectors.getSize();
            (island->m_isInActiveIslandsArray ? active : inactive) = true;
            dirty |= island->m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX;
        }
        if (entities > zvpSimulationIsland::MAX_ENTITIES)
            return false;
        // Each merge of the union can list its survivor as dirty while only emptying the removed island's
        // place, so the union's merges can add one place each.
        if (dirty)
        {
            DirtyListLock lock(world);
            const int places = joined.getSize() - 1;
            if (world->m_dirtySimulationIslands.reserve(world->m_dirtySimulationIslands.getSize() + places) !=
                ZV_SUCCESS)
                return false;
        }
        if (active && inactive &&
            world->m_activeSimulationIslands.reserve(world->m_activeSimulationIslands.getSize() + 1) != ZV_SUCCESS)
            return false;
        for (zvpSimulationIsland* island : joined)
            if (!zvAgentNnMachine_ReserveSectors(island->m_midphaseAgentTrack,
                                                 midSectors - island->m_midphaseAgentTrack.m_sectors.getSize()) ||
                !zvAgentNnMachine_ReserveSectors(island->m_narrowphaseAgentTrack,
                                                 narrowSectors - island->m_narrowphaseAgentTrack.m_sectors.getSize()) ||
                !reserveFor(island->m_entities, entities) || !reserveFor(island->m_actions, actions))
                return false;
        return true;
    }

    /// The number of constraints the entity is master of, or 1.
    int weightOf(const zvpEntity* entity)
    {
        return zvMath::max2(entity->m_constraintsMaster.getSize(), 1);
    }

    zvpSimulationIsland* islandOfEntry(const zvpAgentNnEntry* entry, const zvpSimulationIsland* fixedIsland)
    {
        zvpSimulationIsland* island = zvpGetRigidBodyFromCollidable(entry->m_collidable[0])->getSimulationIsland();
        if (island == fixedIsland)
            island = zvpGetRigidBodyFromCollidable(entry->m_collidable[1])->getSimulationIsland();
        return island;
    }

    zvpAgentNnTrack& sameTrack(zvpSimulationIsland* island, const zvpAgentNnTrack& track)
    {
        return track.m_nnTrackType == ZV_AGENT3_MIDPHASE_TRACK ? island->m_midphaseAgentTrack
                                                               : island->m_narrowphaseAgentTrack;
    }

    /// Where an entry of the island's track goes: null while it stays, else the same track of its island.
    struct ForeignTarget
    {
        zvpSimulationIsland* m_island;
        const zvpAgentNnTrack* m_track;
        const zvpSimulationIsland* m_fixed;

        zvpAgentNnTrack* operator()(const zvpAgentNnEntry* entry) const
        {
            zvpSimulationIsland* target = islandOfEntry(entry, m_fixed);
            return target == m_island ? ZV_NULL : &sameTrack(target, *m_track);
        }
    };

    // Each stage of the reads ahead waits for the one before it: the sector holds the entry's collidable
    // pointer, the collidable the offset to its body.
    constexpr int SECTORS_AHEAD = 6;
    constexpr int COLLIDABLES_AHEAD = 4;
    constexpr int ISLANDS_AHEAD = 2;

    /// Below this many sectors one thread walks a track as fast as several; a piece is a few microseconds.
    constexpr int PARALLEL_MIN_SECTORS = 256;
    constexpr int SECTORS_PER_PIECE = 32;
    constexpr int ENTITIES_PER_PIECE = zvpSimulationIsland::SPLIT_ENTITIES_PER_PIECE;

    /// Which entries of a track belong to another island, asked of sectors [first, end).
    struct ForeignEntries
    {
        const zvpAgentNnTrack* m_track;
        zvpAgentNnSector* const* m_sectors;
        int m_numSectors;
        int m_entrySize;
        int m_perSector;
        int m_total;
        const zvpSimulationIsland* m_island;
        const zvpSimulationIsland* m_fixed;
        /// Per entry g of the track, the same track of the island it belongs to, or null where that is m_island.
        zvpAgentNnTrack** m_targets;
        std::atomic<int> m_numMoving;

        /// Writes the sectors' targets; the number of entries that move.
        int mark(int first, int end)
        {
            const int size = m_entrySize;
            const int perSector = m_perSector;
            zvpAgentNnSector* const* sectors = m_sectors;
            int numMoving = 0;
            for (int sector = first, g = first * perSector; sector < end; sector++)
            {
                const int inSector = sector + 1 < m_numSectors ? perSector : m_total - g;
                // Only full sectors: the last one's tail holds no entries.
                auto ahead = [&](int distance, auto&& fetch)
                {
                    if (sector + distance < end && sector + distance + 1 < m_numSectors)
                        for (int e = 0; e < perSector; e++)
                            fetch(reinterpret_cast<const zvpAgentNnEntry*>(sectors[sector + distance]->m_data +
                                                                           e * size));
                };
                ahead(SECTORS_AHEAD, [](const zvpAgentNnEntry* entry) { __builtin_prefetch(entry, 0, 0); });
                ahead(COLLIDABLES_AHEAD,
                      [](const zvpAgentNnEntry* entry) { __builtin_prefetch(entry->m_collidable[0], 0, 0); });
                ahead(ISLANDS_AHEAD,
                      [](const zvpAgentNnEntry* entry)
                      {
                          const void* owner = entry->m_collidable[0]->getOwner();
                          __builtin_prefetch(&static_cast<const zvpEntity*>(owner)->m_simulationIsland, 0, 0);
                      });
                for (int e = 0; e < inSector; e++, g++)
                {
                    const zvpAgentNnEntry* entry =
                        reinterpret_cast<const zvpAgentNnEntry*>(sectors[sector]->m_data + e * size);
                    zvpSimulationIsland* island = islandOfEntry(entry, m_fixed);
                    const bool move = island != m_island;
                    m_targets[g] = move ? &sameTrack(island, *m_track) : ZV_NULL;
                    numMoving += move ? 1 : 0;
                }
            }
            return numMoving;
        }
    };

    /// Each group's packing weight and whether it holds a moving entity, from the entities' groups.
    struct GroupWeights
    {
        const zvpWorld* m_world;
        zvpEntity* const* m_entities;
        int m_numEntities;
        const int* m_groupOf;
        int* m_weights;
        zvUint8* m_moving;

        /// Adds entities [first, end); SHARED when other threads add to the same groups. Integer sums and
        /// set flags come out the same in any order.
        template <bool SHARED> void weigh(int first, int end)
        {
            // Neighbours are mostly in one group: its run is summed here and added once.
            int group = -1;
            int weight = 0;
            bool anyMoving = false;
            auto flush = [&]()
            {
                if (group < 0)
                    return;
                if constexpr (SHARED)
                {
                    std::atomic_ref<int>(m_weights[group]).fetch_add(weight, std::memory_order_relaxed);
                    if (anyMoving)
                        std::atomic_ref<zvUint8>(m_moving[group]).store(1, std::memory_order_relaxed);
                }
                else
                {
                    m_weights[group] += weight;
                    if (anyMoving)
                        m_moving[group] = 1;
                }
            };
            for (int i = first; i < end; i++)
            {
                if (m_groupOf[i] != group)
                {
                    flush();
                    group = m_groupOf[i];
                    weight = 0;
                    anyMoving = false;
                }
                weight += weightOf(m_entities[i]);
                anyMoving = anyMoving || zvpWorldOperationUtil::isMoving(m_world, m_entities[i]);
            }
            flush();
        }
    };

    void weighGroupsOfPiece(void* context, int piece)
    {
        GroupWeights& w = *static_cast<GroupWeights*>(context);
        const int first = piece * ENTITIES_PER_PIECE;
        w.weigh<true>(first, zvMin2(first + ENTITIES_PER_PIECE, w.m_numEntities));
    }

    void markForeignEntriesOfPiece(void* context, int piece)
    {
        ForeignEntries& f = *static_cast<ForeignEntries*>(context);
        const int first = piece * SECTORS_PER_PIECE;
        if (const int numMoving = f.mark(first, zvMin2(first + SECTORS_PER_PIECE, f.m_numSectors)))
            f.m_numMoving.fetch_add(numMoving, std::memory_order_relaxed);
    }

    /// Bodies of an island per body leaving it, above which only the leavers' agents are asked whether they
    /// move (each found by its address) instead of every entry of the track.
    constexpr int BODIES_PER_LEAVER = 16;

    /// The entities that left an island in a split, whose agents alone can have become foreign to it.
    struct Leavers
    {
        zvpEntity* const* const* m_groups;
        const int* m_groupSizes;
        int m_numGroups;
        int m_numEntities;
    };

    /// Flags the track's entries that belong to another island, asked only of the leavers' agents: an entry
    /// between two bodies that stayed (or one that stayed and a fixed one) stays too. The number of marks
    /// made, an entry between two leavers counted twice.
    int markLeaversEntries(const ForeignEntries& foreign, const zvpAgentNnTrack& track, const Leavers& leavers)
    {
        int numMarks = 0;
        for (int j = 0; j < leavers.m_numGroups; j++)
            for (int i = 0; i < leavers.m_groupSizes[j]; i++)
                for (const zvpLinkedCollidable::CollisionEntry& record :
                     leavers.m_groups[j][i]->getCollidableRw()->getCollisionEntries())
                {
                    const zvpAgentNnEntry* entry = record.m_agentEntry;
                    if (entry == ZV_NULL || entry->m_nnTrackType != track.m_nnTrackType)
                        continue;
                    const int g = zvAgentNnMachine_FindEntryPosition(track, entry);
                    if (g < 0 || g >= foreign.m_total)
                        continue;
                    zvpSimulationIsland* island = islandOfEntry(entry, foreign.m_fixed);
                    if (island != foreign.m_island)
                    {
                        foreign.m_targets[g] = &sameTrack(island, track);
                        numMarks++;
                    }
                }
        return numMarks;
    }

    /// Moving entries above which the moves go as one batch, whose copies run on the step's threads: an
    /// island falling apart as it lands sheds most of its agents, some ten thousand, and one by one each
    /// move and each refill of its slot from the track's end was a copy and two record edits, each a miss.
    constexpr int BATCH_MIN_MOVES = 256;

    /// The entries of a track that belong to another island, and the tracks they go to.
    struct ForeignMoves
    {
        zvArray<zvpAgentNnTrack*> m_targets;
        int m_total = 0;
        int m_numMoving = 0;
        /// Refused the targets, the walk asks each entry again as it goes.
        bool m_oneByOne = false;
    };

    /// Asks every entry of the track whether it belongs to another island, in a walk that fetches the
    /// sectors and bodies ahead (on the step's threads for a long track), or only the agents of the few
    /// bodies that left (leavers, when given); whether an entry moves does not change while others move.
    /// The moving entries are counted into room. Refused the targets, every entry is asked here and again
    /// by the moving walk.
    void markForeignEntries(zvpSimulationIsland* island, zvpAgentNnTrack& track, const zvpSimulationIsland* fixed,
                            const Leavers* leavers, ForeignMoves& moves, zvpAgentMoveRoom& room)
    {
        const int numSectors = track.m_sectors.getSize();
        if (numSectors == 0)
            return;
        const int size = track.getEntrySize();
        const int perSector = zvpAgentNnSector::SECTOR_SIZE / size;
        const int total = (numSectors - 1) * perSector + track.getSectorSize(numSectors - 1) / size;
        zvArray<zvpAgentNnTrack*>& targets = moves.m_targets;
        if (targets.reserveExactly(total).isFailure())
        {
            moves.m_oneByOne = true;
            zvpCountAgentMoves(track, ForeignTarget{island, &track, fixed}, room);
            return;
        }
        targets.setSizeUnchecked(total);
        moves.m_total = total;
        ForeignEntries foreign = {&track, track.m_sectors.begin(), numSectors, size, perSector, total, island,
                                  fixed,  targets.begin(),         {0}};
        if (leavers != ZV_NULL && leavers->m_numEntities * BODIES_PER_LEAVER < island->getNumEntities())
        {
            std::memset(static_cast<void*>(targets.begin()), 0, sizeof(zvpAgentNnTrack*) * size_t(total));
            moves.m_numMoving = markLeaversEntries(foreign, track, *leavers);
        }
        else if (zvpBroadPhaseParallelFor* threads =
                     zvpBroadPhaseParallelFor::getForThisThread(numSectors, PARALLEL_MIN_SECTORS))
        {
            threads->run(&markForeignEntriesOfPiece, &foreign,
                         (numSectors + SECTORS_PER_PIECE - 1) / SECTORS_PER_PIECE);
            moves.m_numMoving = foreign.m_numMoving.load(std::memory_order_relaxed);
        }
        else
            moves.m_numMoving = foreign.mark(0, numSectors);
        if (moves.m_numMoving != 0)
            for (zvpAgentNnTrack* target : targets)
                if (target != ZV_NULL)
                    room.add(target);
    }

    /// Moves the marked entries, in the order of a walk from the track's start that lets the track's last
    /// entry take a moved entry's slot, to be visited next: many go as one batch, else one by one in room
    /// that was taken for them.
    void moveForeignEntries(zvpSimulationIsland* island, zvpAgentNnTrack& track, const zvpSimulationIsland* fixed,
                            ForeignMoves& moves, zvpAgentMoveRoom& room)
    {
        if (moves.m_oneByOne)
        {
            zvpMoveAgentEntries(track, ForeignTarget{island, &track, fixed}, room);
            return;
        }
        if (moves.m_numMoving == 0)
            return;
        // Alone, a thread makes the moves as fast one by one, and the walk takes no new memory while it
        // frees the track's end.
        if (zvpBroadPhaseParallelFor* threads =
                zvpBroadPhaseParallelFor::getForThisThread(moves.m_numMoving, BATCH_MIN_MOVES))
            if (zvAgentNnMachine_MoveEntriesOut(track, moves.m_targets.begin(), moves.m_total, threads))
                return;
        const int size = track.getEntrySize();
        const int perSector = zvpAgentNnSector::SECTOR_SIZE / size;
        zvpAgentNnTrack** targets = moves.m_targets.begin();
        int total = moves.m_total;
        for (int g = 0; g < total;)
        {
            if (targets[g] == ZV_NULL)
            {
                g++;
                continue;
            }
            zvpAgentNnEntry* entry =
                reinterpret_cast<zvpAgentNnEntry*>(track.m_sectors[g / perSector]->m_data + (g % perSector) * size);
            if (room.move(*targets[g], entry) == ZV_NULL)
            {
                ZV_ASSERT(0x5A17E003, false, "An agent entry moved to a track without room reserved for it");
                g++;
                continue;
            }
            // The track's last entry takes the slot, and is looked at next.
            zvAgentNnMachine_FreeEntryOfWalk(track, entry);
            total--;
            targets[g] = targets[total];
        }
    }

    void shrinkSectorArray(zvpAgentNnTrack& track)
    {
        int wanted = 1;
        while (wanted <= track.m_sectors.getSize() + 3)
            wanted *= 2;
        if (wanted < track.m_sectors.getCapacity())
            track.m_sectors.reserveExactly(wanted);
    }
} // namespace

zvpSimulationIsland* zvpWorldOperationUtil::findSmallIslandForMerge(zvArray<zvpSimulationIsland*>& islands,
                                                                    zvpWorld* world, int sizeToAdd,
                                                                    const zvpSimulationIsland* skip, bool onlyAsk)
{
    // The setting is compared as a signed number, so that a huge value means "never merge".
    const zvInt32 minSize = zvInt32(world->m_minDesiredIslandSize);
    if (sizeToAdd >= minSize || !world->m_wantSimulationIslands)
        return ZV_NULL;
    for (int i = islands.getSize() - 1; i >= 0; i--)
    {
        zvpSimulationIsland* island = islands[i];
        if (island == skip || !island->m_activeMark)
            continue;
        if (island->getSize() + sizeToAdd < minSize)
        {
            if (!onlyAsk)
                island->m_looselyConnected = 1;
            return island;
        }
    }
    return ZV_NULL;
}

bool zvpWorldOperationUtil::addEntitySI(zvpWorld* world, zvpEntity* entity, int activation, zvpSimulationIsland** spare)
{
    entity->m_world = world;
    if (entity->isFixed())
        return world->m_fixedIsland->addEntity(entity);

    zvpSimulationIsland* island = ZV_NULL;
    if (world->m_wantSimulationIslands)
    {
        if (activation)
        {
            island = findSmallIslandForMerge(world->m_activeSimulationIslands, world, 4, ZV_NULL);
            // A small island refused the entity's slot leaves it to an island of its own.
            if (island != ZV_NULL && island->m_entities.reserve(island->m_entities.getSize() + 1) != ZV_SUCCESS)
                island = ZV_NULL;
        }
        else if (!world->m_wantDeactivation)
            ZV_WARN(0xAD000500, "Adding inactive entities while world.m_wantDeactivation == false");
        if (island == ZV_NULL)
        {
            if (spare != ZV_NULL && *spare != ZV_NULL)
            {
                island = *spare;
                *spare = ZV_NULL;
            }
            else
                island = new zvpSimulationIsland(world);
            if (island == ZV_NULL)
                return false;
            island->m_isInActiveIslandsArray = activation ? 1 : 0;
            island->m_activeMark = activation ? 1 : 0;
            zvArray<zvpSimulationIsland*>& islands = arrayOf(world, island);
            if (islands.reserve(islands.getSize() + 1) != ZV_SUCCESS)
            {
                delete island;
                return false;
            }
            island->m_splitCheckCounter = zvUint8(islands.getSize());
            appendToArray(islands, island);
        }
    }
    else
    {
        ZV_ASSERT(0x71C02C92, activation != 0,
                  "Error: Cannot add a deactivated entity when zvpWorld::m_wantSimulationIslands == false.");
        // removeAll takes the single island away; the next entity brings it back.
        island = world->m_activeSimulationIslands.isEmpty() ? addSingleActiveIsland(world)
                                                            : world->m_activeSimulationIslands[0];
    }
    if (island == ZV_NULL || !island->addEntity(entity))
        return false;
    island->m_splitCheckCounter = zvUint8(entity->m_uid);
    return true;
}

void zvpWorldOperationUtil::removeEntitySI(zvpWorld* world, zvpEntity* entity)
{
    zvpSimulationIsland* island = entity->m_simulationIsland;
    entity->m_world = ZV_NULL;
    island->removeEntity(entity);
    if (island != world->m_fixedIsland && island->m_entities.isEmpty() && world->m_wantSimulationIslands)
    {
        removeIslandFromWorld(world, island);
        delete island;
    }
}

zvpSimulationIsland* zvpWorldOperationUtil::addSingleActiveIsland(zvpWorld* world)
{
    zvpSimulationIsland* island = new zvpSimulationIsland(world);
    if (island == ZV_NULL)
        return ZV_NULL;
    zvArray<zvpSimulationIsland*>& islands = world->m_activeSimulationIslands;
    if (islands.reserve(islands.getSize() + 1) != ZV_SUCCESS)
    {
        delete island;
        return ZV_NULL;
    }
    island->m_isInActiveIslandsArray = 1;
    island->m_activeMark = 1;
    appendToArray(world->m_activeSimulationIslands, island);
    return island;
}

void zvpWorldOperationUtil::removeIslandFromWorld(zvpWorld* world, zvpSimulationIsland* island)
{
    removeFromArray(arrayOf(world, island), island);
    removeIslandFromDirtyList(world, island);
}

void zvpWorldOperationUtil::removeIslandFromDirtyList(zvpWorld* world, zvpSimulationIsland* island)
{
    ZV_ASSERT(0xF0FF0076, world == island->getWorld(), "world == island->getWorld()");
    if (island->m_dirtyListIndex == ZV_INVALID_OBJECT_INDEX)
        return;
    ZV_ASSERT(0xAD807023, world->m_dirtySimulationIslands[island->m_dirtyListIndex] == island,
              "The dirtyListIndex is invalid!");
    world->m_dirtySimulationIslands[island->m_dirtyListIndex] = ZV_NULL;
    island->m_dirtyListIndex = ZV_INVALID_OBJECT_INDEX;
}

namespace
{
    /// Lists the island as dirty unless it is already; false, and the island left off, when refused. The
    /// caller holds the dirty list's lock.
    bool listAsDirty(zvpWorld* world, zvpSimulationIsland* island)
    {
        zvArray<zvpSimulationIsland*>& dirty = world->m_dirtySimulationIslands;
        if (island->m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX)
            return true;
        if (dirty.reserve(dirty.getSize() + 1) != ZV_SUCCESS)
            return false;
        island->m_dirtyListIndex = zvUint16(dirty.getSize());
        dirty.pushBackUnchecked(island);
        return true;
    }
} // namespace

bool zvpWorldOperationUtil::addIslandToDirtyList(zvpWorld* world, zvpSimulationIsland* island)
{
    island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
    ZV_ASSERT(0xF0FF0064, world == island->getWorld(), "world == island->getWorld()");
    DirtyListLock lock(world);
    return listAsDirty(world, island);
}

bool zvpWorldOperationUtil::mergeIslandsOfEntities(zvpWorld* world, zvpEntity* entityA, zvpEntity* entityB)
{
    ZV_ASSERT(0xF0FF0067, entityA->getSimulationIsland() != entityB->getSimulationIsland(), "islandA != islandB");
    if (world->m_criticalOperationsLockCount != 0)
    {
        zvWorldOperation::BiggestOperation op = {};
        op.m_type = zvpWorldOperation::MERGE_ISLANDS;
        op.m_object = entityA;
        op.m_second.m_object = entityB;
        // The queue runs it when the lock is released, in the room taken here.
        if (!takeQueuedMergeRoom(world, entityA->getSimulationIsland(), entityB->getSimulationIsland()))
        {
            ZV_WARN(0x5A17E006, "Out of memory merging two islands: both stay as they are.");
            return false;
        }
        return world->m_pendingOperations->queueOperation(op);
    }
    return mergeIslands(world, entityA->getSimulationIsland(), entityB->getSimulationIsland());
}

bool zvpWorldOperationUtil::takeRoomForOneMoreAction(zvpWorld* world, zvpSimulationIsland* island)
{
    const zvArray<zvWorldOperation::BiggestOperation>* merges =
        world->m_criticalOperationsLockCount != 0 ? &world->m_pendingOperations->m_islandMerges : ZV_NULL;
    bool touched = false;
    if (merges != ZV_NULL && !island->isFixed())
        for (const zvWorldOperation::BiggestOperation& op : *merges)
        {
            const zvpSimulationIsland* a = queuedIslandOf(world, op.m_object);
            const zvpSimulationIsland* b = queuedIslandOf(world, op.m_second.m_object);
            if (a != b && a != ZV_NULL && b != ZV_NULL && (a == island || b == island))
            {
                touched = true;
                break;
            }
        }
    if (!touched)
        return island->m_actions.reserve(island->m_actions.getSize() + 1) == ZV_SUCCESS;
    // Any island of the union may survive the queued merges and take every action of it, this one too.
    zvInplaceArray<zvpSimulationIsland*, QUEUED_UNION_IN_PLACE> joined;
    joined.pushBack(island);
    if (!growToQueuedUnion(world, joined))
        return false;
    int actions = 1;
    for (const zvpSimulationIsland* member : joined)
        actions += member->m_actions.getSize();
    for (zvpSimulationIsland* member : joined)
        if (!reserveFor(member->m_actions, actions))
            return false;
    return true;
}

bool zvpWorldOperationUtil::mergeIslands(zvpWorld* world, zvpSimulationIsland* islandA, zvpSimulationIsland* islandB)
{
    world->checkReadWrite();
    ZV_ASSERT(0x21DD55C1, world->m_wantSimulationIslands, "world->m_wantSimulationIslands");
    if (islandA->m_entities.getSize() + islandB->m_entities.getSize() > zvpSimulationIsland::MAX_ENTITIES)
    {
        // Storage indices could not number the merged island: both islands stay.
        ZV_ASSERT(0x21DD55C2, false, "Merged island will have more than the maximum of 65535 entities.");
        return false;
    }
    ZV_ASSERT(0xF0FF0068, islandA != islandB, "islandA != islandB");
    ZV_ASSERT(0x63082C41, !islandA->isFixed() && !islandB->isFixed(),
              "Internal error: an island-merge-request executed for which at least one of the entities is fixed");
    if (islandA == islandB || islandA->isFixed() || islandB->isFixed())
        return false;

    // The survivor takes the removed island's agent sectors, entities and actions, an island woken by the
    // merge a place in the active list, and a dirty removed island's mark goes to the survivor: refused
    // that room, both islands stay.
    if (!takeMergeRoom(world, islandA, islandB))
    {
        ZV_WARN(0x5A17E006, "Out of memory merging two islands: both stay as they are.");
        return false;
    }
    zvpSimulationIsland* survivor = mergeSurvivor(islandA, islandB);
    zvpSimulationIsland* removed = survivor == islandA ? islandB : islandA;

    zvpEntityWorldAccess::lockCriticalOperations(world);

    const zvUint8 activeMark = zvUint8((survivor->m_activeMark | removed->m_activeMark) ? 1 : 0);
    bool activated = false;
    if (survivor->m_isInActiveIslandsArray || removed->m_isInActiveIslandsArray)
    {
        if (survivor->m_isInActiveIslandsArray && !removed->m_isInActiveIslandsArray)
        {
            removed->m_activeMark = 1;
            internalActivateIsland(world, removed, false);
            activated = true;
        }
        else if (!survivor->m_isInActiveIslandsArray)
        {
            ZV_ASSERT(0xF0FF0069, removed->m_isInActiveIslandsArray, "islandB->m_isInActiveIslandsArray");
            survivor->m_activeMark = 1;
            internalActivateIsland(world, survivor, false);
            activated = true;
        }
    }
    if (removed->m_looselyConnected)
        survivor->m_looselyConnected = 1;

    const bool appended =
        zvAgentNnMachine_AppendTrack(survivor->m_midphaseAgentTrack, removed->m_midphaseAgentTrack) &&
        zvAgentNnMachine_AppendTrack(survivor->m_narrowphaseAgentTrack, removed->m_narrowphaseAgentTrack);
    ZV_ASSERT(0x5A17E007, appended, "The merged tracks' room was taken before the merge");

    for (zvpEntity* entity : removed->m_entities)
    {
        entity->m_simulationIsland = survivor;
        entity->m_storageIndex = zvUint16(survivor->m_entities.getSize());
        survivor->m_entities.pushBack(entity);
    }
    for (zvpAction* action : removed->m_actions)
    {
        if (action == ZV_NULL)
            continue;
        action->m_island = survivor;
        survivor->m_actions.pushBack(action);
    }
    for (zvpEntity* entity : removed->m_entities)
        for (zvConstraintInternal& intern : entity->m_constraintsMaster)
            zvpSimulationIsland::setConstraintOwner(intern.m_constraint, survivor);
    survivor->mergeConstraintInfo(*removed);
    survivor->m_numConstraints += removed->m_numConstraints;
    removed->m_numConstraints = 0;
    if (activated && !survivor->m_isInActiveIslandsArray)
        ZV_ASSERT(0xF0FF00A7, false, "Internal error");

    zvArray<zvpSimulationIsland*>& removedArray = arrayOf(world, removed);
    ZV_ASSERT(0x69B9E470, removedArray[removed->m_storageIndex] == removed, "internal error");
    removeFromArray(removedArray, removed);

    survivor->m_needsSplitCheck = survivor->m_needsSplitCheck | removed->m_needsSplitCheck;
    survivor->m_actionCompactionNeeded = survivor->m_actionCompactionNeeded | removed->m_actionCompactionNeeded;
    survivor->m_activeMark = activeMark;
    if (removed->m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX)
        addIslandToDirtyList(world, survivor);
    ZV_ASSERT(0xF0FF0071,
              survivor->m_activeMark == survivor->m_isInActiveIslandsArray ||
                  survivor->m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX,
              "islandA->m_activeMark == islandA->m_isInActiveIslandsArray || islandA->m_dirtyListIndex != "
              "ZV_INVALID_OBJECT_INDEX");

    removed->m_entities.clear();
    removed->m_actions.clear();
    removeIslandFromDirtyList(world, removed);
    delete removed;

    if (survivor->m_isInActiveIslandsArray)
        keepBiggestActiveIslandFirst(world, survivor);

    zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
    return true;
}

void zvpWorldOperationUtil::keepBiggestActiveIslandFirst(zvpWorld* world, zvpSimulationIsland* island)
{
    ZV_ASSERT(0x3ADA00C7, island->m_isInActiveIslandsArray, "island->m_isInActiveIslandsArray");
    zvArray<zvpSimulationIsland*>& active = world->m_activeSimulationIslands;
    const int index = island->m_storageIndex;
    if (index == 0 || island->m_entities.getSize() <= active[0]->m_entities.getSize())
        return;
    zvpSimulationIsland* first = active[0];
    active[0] = island;
    active[index] = first;
    island->m_storageIndex = 0;
    first->m_storageIndex = zvUint16(index);
}

void zvpWorldOperationUtil::markIslandActive(zvpWorld* world, zvpSimulationIsland* island)
{
    island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
    const zvUint8 mark = island->m_activeMark;
    const zvUint8 grow = island->m_growRequested;
    if (!island->m_activeMark && island->m_isInActiveIslandsArray)
        island->m_growRequested = 1;
    island->m_activeMark = 1;
    // Off the dirty list, the mark would never be acted on.
    if (!addIslandToDirtyList(world, island))
    {
        island->m_activeMark = mark;
        island->m_growRequested = grow;
        ZV_WARN(0x5A17E026, "Out of memory waking an island: it stays as it is.");
    }
}

void zvpWorldOperationUtil::markIslandInactive(zvpWorld* world, zvpSimulationIsland* island)
{
    world->checkReadWrite();
    const zvUint8 mark = island->m_activeMark;
    island->m_activeMark = 0;
    if (!addIslandToDirtyList(world, island))
    {
        island->m_activeMark = mark;
        ZV_WARN(0x5A17E027, "Out of memory putting an island to sleep: it stays as it is.");
    }
}

void zvpWorldOperationUtil::markIslandInactiveMt(zvpWorld* world, zvpSimulationIsland* island)
{
    ZV_ASSERT(0xF02184ED,
              !(world->m_multiThreadCheck.isCheckingEnabled() && zvMultiThreadCheck::isGlobalActive() &&
                world->m_multiThreadCheck.getThreadId() == zvPlatform::getCurrentThreadId()),
              "You can only call this function when the engine is in multithreaded mode");
    world->checkReadOnly();
    DirtyListLock lock(world);
    const zvUint8 mark = island->m_activeMark;
    island->m_activeMark = 0;
    if (!listAsDirty(world, island))
    {
        island->m_activeMark = mark;
        ZV_WARN(0x5A17E027, "Out of memory putting an island to sleep: it stays as it is.");
    }
}

void zvpWorldOperationUtil::internalActivateIsland(zvpWorld* world, zvpSimulationIsland* island, bool allowMerge)
{
    world->checkReadWrite();
    ZV_ASSERT(0x3ADA00C7, island->m_activeMark && !island->m_isInActiveIslandsArray,
              "island->m_activeMark && !island->m_isInActiveIslandsArray");
    ZV_ASSERT(0xF0381288, world->m_wantSimulationIslands, "world->m_wantSimulationIslands");
    ZV_ASSERT(0xF0FF0073, !island->isFixed(), "!island->isFixed()");

    // Its place in the active list comes first: refused, the island stays asleep and wants to.
    if (world->m_activeSimulationIslands.reserve(world->m_activeSimulationIslands.getSize() + 1) != ZV_SUCCESS)
    {
        island->m_activeMark = 0;
        ZV_WARN(0x5A17E026, "Out of memory waking an island: it stays as it is.");
        return;
    }
    removeFromArray(world->m_inactiveSimulationIslands, island);
    appendToArray(world->m_activeSimulationIslands, island);
    island->m_isInActiveIslandsArray = 1;
    island->m_auxValue0 = 0.0f;
    island->m_auxValue1 = 0.0f;

    for (zvpEntity* entity : island->m_entities)
    {
        zvpMotion* motion = entity->getMotion();
        zvSweptTransformfUtil::setTimeInformation(0.0f, 0.0f, motion->m_motionState);
        motion->m_deactivationNumInactiveFrames[0] = 0;
        motion->m_deactivationNumInactiveFrames[1] = 0;
        setDeactivationSelectFlags(world, entity);
    }
    zvpWorldAgentUtil::warpTime(island, island->m_timeOfDeactivation, world->m_dynamicsStepInfo.m_stepInfo.m_startTime,
                                world);

    if (island->m_entities.isEmpty())
        return;
    zvpEntity* first = island->m_entities[0];
    first->addReference();
    zvpWorldCallbackUtil::fireIslandActivated(world, island);
    if (first->getSimulationIsland() != island)
    {
        first->removeReference();
        return;
    }
    if (first->getWorld() != world || first->getReferenceCount() == 1)
        ZV_ASSERT(0xAD903171, false, "zvpWorld corruption.");
    first->removeReference();

    if (allowMerge)
    {
        bool merged = false;
        zvpSimulationIsland* current = island;
        while (zvpSimulationIsland* small = findSmallIslandForMerge(
                   world->m_activeSimulationIslands, world,
                   zvMath::max2(current->m_numConstraints + 3, current->getNumEntities() + 1), current))
        {
            if (!mergeIslands(world, small, current))
                break;
            merged = true;
            current = first->getSimulationIsland();
        }
        if (merged)
            return;
    }
    keepBiggestActiveIslandFirst(world, island);
}

void zvpWorldOperationUtil::internalDeactivateIsland(zvpWorld* world, zvpSimulationIsland* island)
{
    world->checkReadWrite();
    ZV_ASSERT(0xF0381287, world->m_wantSimulationIslands, "world->m_wantSimulationIslands");
    ZV_ASSERT(0x6F1641EB, !island->m_activeMark && island->m_isInActiveIslandsArray,
              "!island->m_activeMark && island->m_isInActiveIslandsArray");
    if (s_deactivationCheck != ZV_NULL && !s_deactivationCheck(world, island))
    {
        island->m_activeMark = 1;
        return;
    }
    // Its place in the inactive list comes first: refused, the island stays awake and wants to.
    if (world->m_inactiveSimulationIslands.reserve(world->m_inactiveSimulationIslands.getSize() + 1) != ZV_SUCCESS)
    {
        island->m_activeMark = 1;
        ZV_WARN(0x5A17E027, "Out of memory putting an island to sleep: it stays as it is.");
        return;
    }
    removeFromArray(world->m_activeSimulationIslands, island);
    appendToArray(world->m_inactiveSimulationIslands, island);
    island->m_isInActiveIslandsArray = 0;
    island->m_timeOfDeactivation = world->m_dynamicsStepInfo.m_stepInfo.m_startTime;
    zvVector4f zero;
    zero.setZero();
    for (zvpEntity* entity : island->m_entities)
    {
        zvpMotion* motion = entity->getMotion();
        zvSweptTransformfUtil::freezeMotionState(zvSimdReal(island->m_timeOfDeactivation), motion->m_motionState);
        motion->setLinearVelocity(zero);
        motion->setAngularVelocity(zero);
    }
    zvpWorldCallbackUtil::fireIslandDeactivated(world, island);
}

void zvpWorldOperationUtil::processDirtyIslands(zvpWorld* world)
{
    world->checkReadWrite();
    zvArray<zvpSimulationIsland*>& dirty = world->m_dirtySimulationIslands;
    if (dirty.isEmpty())
        return;
    if (dirty.getSize() > 1)
    {
        zvAlgorithm::sort(dirty.begin(), dirty.getSize(),
                          [](const zvpSimulationIsland* a, const zvpSimulationIsland* b)
                          {
                              if (a == ZV_NULL || b == ZV_NULL)
                                  return a == ZV_NULL && b != ZV_NULL;
                              return a->m_entities[0]->getUid() < b->m_entities[0]->getUid();
                          });
        for (int i = 0; i < dirty.getSize(); i++)
            if (dirty[i] != ZV_NULL)
                dirty[i]->m_dirtyListIndex = zvUint16(i);
    }
    while (!dirty.isEmpty())
    {
        zvpSimulationIsland* island = dirty.back();
        dirty.popBack();
        if (island == ZV_NULL)
            continue;
        ZV_ASSERT(0xAD807021, island->m_world == world, "The island doesn't belong to a world anymore!!");
        island->m_dirtyListIndex = ZV_INVALID_OBJECT_INDEX;
        if (island->m_actionCompactionNeeded)
            island->compactActions();
        if (island->m_activeMark != island->m_isInActiveIslandsArray)
        {
            if (island->m_activeMark)
                internalActivateIsland(world, island, true);
            else
                internalDeactivateIsland(world, island);
        }
        else if (island->m_growRequested && island->m_activeMark)
        {
            island->m_growRequested = 0;
            zvpEntity* first = island->m_entities[0];
            zvpSimulationIsland* current = island;
            while (zvpSimulationIsland* small =
                       findSmallIslandForMerge(world->m_activeSimulationIslands, world, current->getSize(), current))
            {
                if (!mergeIslands(world, current, small))
                    break;
                current = first->getSimulationIsland();
            }
        }
    }
}

void zvpWorldOperationUtil::splitSimulationIslands(zvpWorld* world)
{
    world->checkReadWrite();
    ZV_ASSERT(0xAD000083, !world->m_pendingOperationsCount, "!world->m_pendingOperationsCount");
    if (!world->m_wantSimulationIslands)
        return;
    zvArray<zvpSimulationIsland*>& active = world->m_activeSimulationIslands;
    for (int i = active.getSize() - 1; i >= 0; i--)
        if (active[i]->m_needsSplitCheck)
            splitSimulationIsland(world, active[i]);
}

void zvpWorldOperationUtil::splitSimulationIsland(zvpWorld* world, zvpSimulationIsland* island)
{
    ZV_ASSERT(0xAD000192, !island->m_entities.isEmpty(),
              "Internal error: any empty islands should have been removed in removeEntitySI.");
    if (island->m_entities.isEmpty())
        return;
    island->m_needsSplitCheck = 0;
    zvArray<zvpSimulationIsland*>& islands = arrayOf(world, island);
    const int oldSize = islands.getSize();
    splitIsland(island, world, islands);
    for (int i = oldSize; i < islands.getSize(); i++)
    {
        zvpSimulationIsland* split = islands[i];
        split->m_isInActiveIslandsArray = island->m_isInActiveIslandsArray;
        split->m_activeMark = island->m_isInActiveIslandsArray;
        if (island->m_isInActiveIslandsArray && !island->m_activeMark)
            markIslandInactive(world, split);
        split->m_splitCheckCounter = zvUint8(island->m_splitCheckCounter + (i - oldSize));
    }
}

void zvpWorldOperationUtil::splitIsland(zvpSimulationIsland* island, zvpWorld* world,
                                        zvArray<zvpSimulationIsland*>& islandsOut, zvArray<zvpEntity*>* oldEntitiesOut)
{
    const int numEntities = island->m_entities.getSize();
    zvLocalBuffer<int> parents(numEntities);
    zvUnionFind unionFind(parents, numEntities);
    if (island->buildConnectivity(unionFind))
    {
        island->m_looselyConnected = 0;
        return;
    }
    zvInplaceArray<int, 32> groupSizes;
    unionFind.assignGroups(groupSizes);
    const int numGroups = groupSizes.getSize();
    zvLocalArray<zvUint8> packed(numGroups + 1);
    packed.setSize(numGroups + 1);
    zvLocalArray<int> rindex(numGroups);
    rindex.setSize(numGroups);
    for (int g = 0; g < numGroups; g++)
    {
        rindex[g] = g;
        packed[g] = 0;
    }

    // Per group: does it hold a moving entity, and its packing weight.
    zvLocalArray<int> weights(numGroups);
    weights.setSize(numGroups);
    zvLocalArray<zvUint8> moving(numGroups);
    moving.setSize(numGroups);
    for (int g = 0; g < numGroups; g++)
    {
        weights[g] = 0;
        moving[g] = 0;
    }
    GroupWeights groupWeights = {
        world, island->m_entities.begin(), numEntities, parents.begin(), weights.begin(), moving.begin()};
    if (zvpBroadPhaseParallelFor* threads =
            zvpBroadPhaseParallelFor::getForThisThread(numEntities, zvpSimulationIsland::SPLIT_PARALLEL_MIN_ENTITIES))
        threads->run(&weighGroupsOfPiece, &groupWeights, (numEntities + ENTITIES_PER_PIECE - 1) / ENTITIES_PER_PIECE);
    else
        groupWeights.weigh<false>(0, numEntities);

    const zvUint32 minSize = world->m_minDesiredIslandSize;
    int numNewGroups = numGroups;
    if (island->m_looselyConnected && world->m_wantDeactivation)
    {
        ZV_ASSERT(0xF0323F89, numEntities == unionFind.m_numNodes, "entities.getSize() == checker.m_numNodes");
        bool anyMoving = false;
        for (int g = 0; g < numGroups; g++)
            anyMoving |= moving[g] != 0;
        if (anyMoving)
        {
            int next = 1;
            for (int g = 0; g < numGroups; g++)
                rindex[g] = moving[g] ? 0 : next++;
            numNewGroups = next;
            for (int g = 0; g < numNewGroups; g++)
                packed[g] = 0;
            packed[0] = 1;
        }
    }
    else if (island->m_looselyConnected || minSize != 0)
    {
        for (int g = 0; g < numGroups; g++)
            if (world->m_wantDeactivation && !moving[g])
                weights[g] = -1;
        zvLocalArray<zvUint8> taken(numGroups);
        taken.setSize(numGroups);
        for (int g = 0; g < numGroups; g++)
            taken[g] = 0;
        int p = 0;
        for (int g = 0; g < numGroups; g++)
        {
            if (taken[g])
                continue;
            rindex[g] = p;
            packed[p] = 0;
            int w = weights[g];
            if (w >= 0)
                for (int h = g + 1; h < numGroups && zvUint32(w + 10) < minSize; h++)
                {
                    const int w2 = weights[h];
                    if (taken[h] || w2 < 0 || zvUint32(w + w2) >= minSize)
                        continue;
                    rindex[h] = p;
                    packed[p] = 1;
                    w += w2;
                    taken[h] = 1;
                }
            p++;
        }
        numNewGroups = p;
    }
    if (numNewGroups == 1)
        return;
    if (numNewGroups != numGroups || island->m_looselyConnected)
        unionFind.reindexGroups(rindex, groupSizes);
    const int biggest = unionFind.moveBiggestGroupFirst(groupSizes);
    const zvUint8 t = packed[0];
    packed[0] = packed[biggest];
    packed[biggest] = t;
    const int groups = groupSizes.getSize();
    if (groups == 1)
        return;
    const zvUint8 wasLooselyConnected = zvUint8(island->m_looselyConnected);
    island->m_looselyConnected = packed[0];

    zvLocalArray<zvpSimulationIsland*> targets(groups);
    targets.pushBack(island);
    const bool markNew = island->m_islandAccessMark.isMarkedForWrite() && zvMultiThreadCheck::isGlobalActive() &&
                         island->m_islandAccessMark.getMarkCount() > 0;
    // Refused the memory of the split, the islands made for it go and the island stays whole until a later
    // check; nothing but the entities' islands has changed by then.
    const int numListed = islandsOut.getSize();
    auto keepWhole = [&]()
    {
        ZV_WARN(0x5A17E004, "Out of memory splitting an island: it stays whole this step.");
        for (int j = targets.getSize() - 1; j >= 1; j--)
        {
            zvpSimulationIsland* split = targets[j];
            split->m_entities.clear();
            // Only the islands this split listed go from the list.
            const bool listed = islandsOut.getSize() > numListed && islandsOut.back() == split;
            ZV_ASSERT(0x5A17E005, listed, "The split islands are the last ones");
            if (listed)
                islandsOut.popBack();
            if (split->m_islandAccessMark.getMarkCount() > 0)
                split->m_islandAccessMark.unmarkForWrite();
            delete split;
        }
        island->m_looselyConnected = wasLooselyConnected;
        island->m_needsSplitCheck = 1;
    };
    // The list's room is taken first, so that every island made is listed.
    if (islandsOut.reserve(numListed + groups - 1) != ZV_SUCCESS)
    {
        keepWhole();
        return;
    }
    for (int j = 1; j < groups; j++)
    {
        zvpSimulationIsland* split = new zvpSimulationIsland(world);
        if (split == ZV_NULL)
        {
            keepWhole();
            return;
        }
        split->m_growRequested = 1;
        split->m_looselyConnected = packed[j];
        split->m_inIntegrateJob = island->m_inIntegrateJob;
        appendToArray(islandsOut, split);
        if (markNew)
            split->m_islandAccessMark.markForWrite();
        targets.pushBack(split);
        if (split->m_entities.reserve(groupSizes[j]) != ZV_SUCCESS)
        {
            keepWhole();
            return;
        }
    }

    zvLocalArray<zvpEntity*> entities(numEntities);
    entities.append(island->m_entities.begin(), numEntities);
    if (oldEntitiesOut != ZV_NULL)
        oldEntitiesOut->append(island->m_entities.begin(), numEntities);
    island->m_entities.clear();
    for (int i = 0; i < numEntities; i++)
    {
        zvpSimulationIsland* target = targets[parents[i]];
        zvpEntity* entity = entities[i];
        // In a multithreaded step another island's broadphase job may read the pointer meanwhile, to tell
        // whether a new pair joins two islands: it compares it only with islands of its own, which this split
        // neither makes nor takes, so the old pointer and the new give it the same answer.
        std::atomic_ref<zvpSimulationIsland*>(entity->m_simulationIsland).store(target, std::memory_order_relaxed);
        entity->m_storageIndex = zvUint16(target->m_entities.getSize());
        target->m_entities.pushBack(entity);
    }

    // The biggest group stays: a few bodies split off have few agents to look at.
    zvLocalArray<zvpEntity* const*> leaverGroups(groups - 1);
    zvLocalArray<int> leaverSizes(groups - 1);
    Leavers leavers = {ZV_NULL, ZV_NULL, 0, 0};
    if (leaverGroups.getCapacity() >= groups - 1 && leaverSizes.getCapacity() >= groups - 1)
    {
        for (int j = 1; j < groups; j++)
        {
            leaverGroups.pushBackUnchecked(targets[j]->m_entities.begin());
            leaverSizes.pushBackUnchecked(targets[j]->m_entities.getSize());
            leavers.m_numEntities += targets[j]->m_entities.getSize();
        }
        leavers = {leaverGroups.begin(), leaverSizes.begin(), groups - 1, leavers.m_numEntities};
    }
    const Leavers* known = leaverGroups.getSize() == groups - 1 ? &leavers : ZV_NULL;
    // The agents' new places are asked and their room taken before anything but the entities' islands has
    // changed: refused, the split is undone and the island stays whole until a later check.
    ForeignMoves narrowphaseMoves, midphaseMoves;
    zvpAgentMoveRoom room;
    markForeignEntries(island, island->m_narrowphaseAgentTrack, world->m_fixedIsland, known, narrowphaseMoves, room);
    markForeignEntries(island, island->m_midphaseAgentTrack, world->m_fixedIsland, known, midphaseMoves, room);
    // Each action goes to the island of its first movable entity, and is listed there now: the island's own
    // list is built aside. Refused a list's growth, the actions listed so far are taken out again.
    world->checkReadOnly();
    zvArray<zvpAction*> kept;
    int numActionsListed = 0; // the actions island->m_actions[0, numActionsListed) are listed
    for (; numActionsListed < island->m_actions.getSize(); numActionsListed++)
    {
        zvpAction* action = island->m_actions[numActionsListed];
        if (action == ZV_NULL)
            continue;
        zvLocalArray<zvpEntity*> actionEntities(10);
        action->getEntities(actionEntities);
        zvpSimulationIsland* movingIsland = ZV_NULL;
        for (const zvpEntity* entity : actionEntities)
            if (entity != ZV_NULL && entity->getSimulationIsland() != world->m_fixedIsland)
            {
                movingIsland = entity->getSimulationIsland();
                break;
            }
        ZV_ASSERT(0x4287F3F7, movingIsland != ZV_NULL && movingIsland != world->m_fixedIsland,
                  "movingIsland != ZV_NULL && movingIsland != fixedIsland");
        if (movingIsland == ZV_NULL)
            movingIsland = island;
        zvArray<zvpAction*>& list = movingIsland == island ? kept : movingIsland->m_actions;
        if (list.reserve(list.getSize() + 1) != ZV_SUCCESS)
            break;
        list.pushBackUnchecked(action);
        action->m_island = movingIsland;
    }
    if (numActionsListed < island->m_actions.getSize() || !room.reserve())
    {
        // Taken out in reverse order, each is the last of its list.
        for (int a = numActionsListed - 1; a >= 0; a--)
        {
            zvpAction* action = island->m_actions[a];
            if (action == ZV_NULL)
                continue;
            if (action->m_island != island)
                action->m_island->m_actions.popBack();
            action->m_island = island;
        }
        island->m_entities.clear();
        for (int i = 0; i < numEntities; i++)
        {
            zvpEntity* entity = entities[i];
            std::atomic_ref<zvpSimulationIsland*>(entity->m_simulationIsland).store(island, std::memory_order_relaxed);
            entity->m_storageIndex = zvUint16(i);
            island->m_entities.pushBackUnchecked(entity);
        }
        if (oldEntitiesOut != ZV_NULL)
            oldEntitiesOut->setSize(oldEntitiesOut->getSize() - numEntities);
        keepWhole();
        return;
    }

    for (int j = 1; j < groups; j++)
    {
        zvpSimulationIsland* split = targets[j];
        for (zvpEntity* entity : split->m_entities)
            for (zvConstraintInternal& intern : entity->m_constraintsMaster)
            {
                island->m_numConstraints--;
                split->m_numConstraints++;
                island->m_constraintInfo.m_sizeOfSchemas -= intern.m_sizeOfSchemas;
                island->m_constraintInfo.m_numSolverResults -= intern.m_numSolverResults;
                island->m_constraintInfo.m_numSolverElemTemps -= intern.m_numSolverElemTemps;
                split->m_constraintInfo.m_maxSizeOfSchema =
                    zvMath::max2(split->m_constraintInfo.m_maxSizeOfSchema, island->m_constraintInfo.m_maxSizeOfSchema);
                split->m_constraintInfo.m_sizeOfSchemas += intern.m_sizeOfSchemas;
                split->m_constraintInfo.m_numSolverResults += intern.m_numSolverResults;
                split->m_constraintInfo.m_numSolverElemTemps += intern.m_numSolverElemTemps;
                zvpSimulationIsland::setConstraintOwner(intern.m_constraint, split);
            }
    }

    island->m_actions.swap(kept);
    island->m_actionCompactionNeeded = 0;

    world->beginConstraintModificationUnchecked(island);
    moveForeignEntries(island, island->m_narrowphaseAgentTrack, world->m_fixedIsland, narrowphaseMoves, room);
    moveForeignEntries(island, island->m_midphaseAgentTrack, world->m_fixedIsland, midphaseMoves, room);
    world->endConstraintModificationUnchecked(island);
    shrinkSectorArray(island->m_midphaseAgentTrack);
    shrinkSectorArray(island->m_narrowphaseAgentTrack);

    for (int j = 1; j < groups; j++)
    {
        ZV_ASSERT(0xAD8766DD, targets[j] != island, "currentIsland != islands[i]");
        targets[j]->m_splitCheckCounter = zvUint8(island->m_splitCheckCounter + j);
    }
}

void zvpWorldOperationUtil::validateWorld(zvpWorld* world)
{
    world->checkReadOnly();
    for (int i = world->m_activeSimulationIslands.getSize() - 1; i >= 0; i--)
        world->m_activeSimulationIslands[i]->isValid();
    for (int i = world->m_inactiveSimulationIslands.getSize() - 1; i >= 0; i--)
        world->m_inactiveSimulationIslands[i]->isValid();
    if (world->m_fixedIsland)
        world->m_fixedIsland->isValid();
}

void zvpWorldOperationUtil::setDeactivationSelectFlags(zvpWorld* world, zvpEntity* entity)
{
    entity->getMotion()->setDeactivationWorldSelectFlags(world->m_deactivationNumInactiveFramesSelectFlag0,
                                                         world->m_deactivationNumInactiveFramesSelectFlag1,
                                                         world->m_deactivationIntegrateCounter);
}

bool zvpWorldOperationUtil::isMoving(const zvpWorld* world, const zvpEntity* entity)
{
    const zvUint8 flags[2] = {world->m_deactivationNumInactiveFramesSelectFlag0,
                              world->m_deactivationNumInactiveFramesSelectFlag1};
    for (int k = 0; k < 2; k++)
    {
        if (entity->getMotion()->getNumInactiveFramesMt(k, flags[k]) > 5)
            return false;
    }
    return true;
}

void zvpWorldOperationUtil::blockExecutingPendingOperations(zvpWorld* world, bool block)
{
    ZV_ASSERT(0xAD000400, bool(world->m_blockExecutingPendingOperations) != block,
              "Internal Error: blocking/unblocking executing pending operations performed multiple times...");
    world->m_blockExecutingPendingOperations = block;
    if (!block)
        world->attemptToExecutePendingOperations();
}
