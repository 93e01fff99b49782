#pragma once

// The Nn agent machine: one agent entry per pair of overlapping linked
// collidables, kept in tracks. It creates, moves and destroys entries,
// keeps both collidables' entry lists pointing at them, runs each entry for
// a step (skipping pairs whose cached separating distance predicts no
// contact) and hands the points to the pair's contact manager.

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>

class zvpBroadPhaseParallelFor;
class zvpCollidable;
class zvpCollisionDispatcher;
class zvpConstraintOwner;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;

/// Transform shapes in a row that a chain may start with.
#define ZV_MAX_NUM_TRANSFORM_LEVELS 4

/// Buffers for collapsing the transform shapes at the top of one body's chain.
struct zvpAgentNnTransformLevels
{
    zvMotionState m_motions[ZV_MAX_NUM_TRANSFORM_LEVELS];
    zvpCdBody m_bodies[ZV_MAX_NUM_TRANSFORM_LEVELS];
};

/// The new entry, linked into both collidables' records; null, with the track and the records unchanged and no
/// agent made, when the heap refuses the entry's sector or the records' growth.
zvpAgentNnEntry* zvAgentNnMachine_CreateAgent(zvpAgentNnTrack& track, zvpLinkedCollidable* collA,
                                              const zvpCdBody* cdBodyA, zvpLinkedCollidable* collB,
                                              const zvpCdBody* cdBodyB, zvUint8 transformFlag, int agentType,
                                              zvpProcessCollisionInput& input, zvpContactMgr* mgr);

/// One agent of a batch: a pair of collidables that are their own cd bodies, in the agent's order.
struct zvpAgentNnNewAgent
{
    zvpLinkedCollidable* m_collidables[2];
    zvpContactMgr* m_contactMgr;
    int m_agentType;
    /// The pair's collision quality, which input holds while the agent is made.
    int m_qualityIndex;
};

/// zvAgentNnMachine_CreateAgent on each agent of the batch in turn, without transform flags: the slots in
/// order at the track's end, each collidable's records in the batch's order, and input left as the last
/// agent's creation leaves it. The records are written first, as pieces on the given threads (null: this
/// one), whose helpers grow the record arrays and so need memory routers of their own; the agents are then
/// made in order on the calling thread. False, with no agent made, no record linked and no slot kept, when
/// the heap refuses a sector or a collidable's record growth (or the stack has no room for the batch).
bool zvAgentNnMachine_CreateAgents(zvpAgentNnTrack& track, const zvpAgentNnNewAgent* agents, int numAgents,
                                   zvpProcessCollisionInput& input, zvpBroadPhaseParallelFor* parallelFor);

/// The agent3 index of the pair and whether the collidables must be swapped first.
void zvAgentNnMachine_GetAgentType(const zvpCdBody* cdBodyA, const zvpCdBody* cdBodyB, const zvpCollisionInput& input,
                                   int& agentTypeOut, int& isFlippedOut);

/// Collapses the transform shapes at the top of body's chain; returns the body to run the agent on,
/// null when the chain holds more transform shapes in a row than the buffers (reported).
const zvpCdBody* zvAgentNnMachine_InitCdBodies(const zvpCdBody* body, zvpAgentNnTransformLevels& levels,
                                               zvUint8& transformFlagOut);

zvpAgentNnEntry* zvAgentNnMachine_FindAgent(const zvpLinkedCollidable* collA, const zvpLinkedCollidable* collB);

void zvAgentNnMachine_DestroyAgentEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entry,
                                        zvpCollisionDispatcher* dispatcher, zvpConstraintOwner* owner);
/// Destroys distinct entries of the track and leaves the track and the collidables' records as
/// zvAgentNnMachine_DestroyAgentEntry on one entry after the other, in the given order, would.
/// The agents go in that order on the calling thread; the look-ups, the record edits and the entry moves,
/// which do not decide the outcome, run as pieces on the given threads. The records go before the agents,
/// so no callback of a destruction finds a pair of the batch. False, with nothing changed, when an entry
/// is given twice or does not lie in the track (or the stack has no room for the batch).
bool zvAgentNnMachine_DestroyAgentEntries(zvpAgentNnTrack& track, zvpAgentNnEntry* const* entries, int numEntries,
                                          zvpCollisionDispatcher* dispatcher, zvpConstraintOwner* owner,
                                          zvpBroadPhaseParallelFor* parallelFor);
void zvAgentNnMachine_DestroyTrack(zvpAgentNnTrack& track, zvpCollisionDispatcher* dispatcher,
                                   zvpConstraintOwner* owner);

/// Frees the entry's slot: the track's last entry moves into it.
void zvAgentNnMachine_FreeEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entry);
/// FreeEntry for a caller walking the track's sectors, which knows the entry lies in it: the
/// search for its sector is skipped.
void zvAgentNnMachine_FreeEntryOfWalk(zvpAgentNnTrack& track, zvpAgentNnEntry* entry);
/// The entry's place in the track, counting entries from its start, or -1 when the track does not hold it.
/// Reads only: a long track finds the sector by its address table, a short one (or a miss) by a scan.
int zvAgentNnMachine_FindEntryPosition(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry);
/// A copy of an entry of another track in a new slot of this one; the caller frees the source. Null, with both
/// tracks unchanged, when the heap refuses a sector.
zvpAgentNnEntry* zvAgentNnMachine_AllocateEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entryFromOtherTrack);
/// Sectors taken from the heap ahead of a series of moves into tracks, so that none of the moves can be
/// refused. What the moves leave unused goes back to the heap with the record.
struct zvpAgentNnSpareSectors
{
    zvpAgentNnSpareSectors() = default;
    zvpAgentNnSpareSectors(const zvpAgentNnSpareSectors&) = delete;
    zvpAgentNnSpareSectors& operator=(const zvpAgentNnSpareSectors&) = delete;
    ~zvpAgentNnSpareSectors();
    zvArray<zvpAgentNnSector*> m_sectors;
};
/// Room for count more entries at the end of the track: the new sectors they need, added to spares, and the
/// growth of the track's sector list. The track's entries stay as they are. False when the heap refuses;
/// what was taken stays in spares.
bool zvAgentNnMachine_ReserveEntries(zvpAgentNnTrack& track, int count, zvpAgentNnSpareSectors& spares);
/// zvAgentNnMachine_AllocateEntry that takes a new sector from spares before asking the heap: never null
/// for entries that zvAgentNnMachine_ReserveEntries made room for.
zvpAgentNnEntry* zvAgentNnMachine_AllocateEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entryFromOtherTrack,
                                                zvpAgentNnSpareSectors& spares);
/// Moves every entry at a position p of the track (counting entries from its start) whose targets[p] is not
/// null to the end of that other track of the same type, and leaves every track and the collidables' records
/// as a walk from the track's start would that moves each such entry and lets the track's last entry take its
/// slot, to be visited next. The walk's order is worked out and the target slots taken on the calling thread;
/// the copies, which do not decide the outcome, run as pieces on the given threads. numEntries is the
/// track's count. False, with every track's entries as they were, when the stack or the heap has no room for
/// the batch, or a target is the track itself or of another type.
bool zvAgentNnMachine_MoveEntriesOut(zvpAgentNnTrack& track, zvpAgentNnTrack* const* targets, int numEntries,
                                     zvpBroadPhaseParallelFor* parallelFor);
/// Moves every entry of other into track; other is left empty. False, with both tracks as they were, when
/// the track's sector list cannot grow to take other's sectors (or the tracks' types differ).
bool zvAgentNnMachine_AppendTrack(zvpAgentNnTrack& track, zvpAgentNnTrack& other);
/// zvAgentNnMachine_AppendTrack that, when the track's sector list cannot grow, builds the joined list in
/// other's list and gives it to the track, with the same entries in the same places. False, with both tracks
/// as they were, only when other's list also lacks the room for both tracks' sectors.
bool zvAgentNnMachine_AppendTrackInEitherList(zvpAgentNnTrack& track, zvpAgentNnTrack& other);
/// Grows the track's sector list to take numSectors more sectors without a heap request: false when refused.
bool zvAgentNnMachine_ReserveSectors(zvpAgentNnTrack& track, int numSectors);

/// Whether the entry lies in one of the track's entries' bytes.
bool zvAgentNnMachine_CheckTrackType(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry);
/// Reports every broken link between the track's entries and their collidables.
void zvAgentNnMachine_CheckTrack(const zvpAgentNnTrack& track);

void zvAgentNnMachine_ProcessAgent(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                   zvpProcessCollisionOutput& output);
/// The same per-entry step, for callers that collide single entries again.
void zvAgentNnMachine_ProcessEntry(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                   zvpProcessCollisionOutput& output);

namespace zvAgentNnMachine
{
    /// How many entries ahead of the one being processed a walk fetches its bodies' motions. Each link
    /// before them is fetched that much earlier again, so that it has arrived when the next is read: the
    /// records (collidables, contact manager) twice as far ahead, the entry itself three times as far, as
    /// a track's sectors are blocks of their own.
    constexpr int FETCH_AHEAD = 2;

    /// Asks for p's cache line. An asm statement the compiler must keep: the walk's cursor for the records
    /// has no use but its prefetches, and with the builtin the optimiser dropped the cursor and them with it,
    /// leaving each manager a miss when the motions' fetch reads it.
    ZV_FORCE_INLINE void fetchLine(const void* p)
    {
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
    }

    /// The entry's two collidables and the first two lines of its contact manager, which the motions' fetch
    /// reads.
    ZV_FORCE_INLINE void fetchRecords(const zvpAgentNnEntry* entry)
    {
        fetchLine(entry->m_collidable[0]);
        fetchLine(entry->m_collidable[1]);
        if (entry->m_contactMgr != ZV_NULL)
        {
            const char* manager = reinterpret_cast<const char*>(entry->m_contactMgr);
            fetchLine(manager);
            fetchLine(manager + 64);
        }
    }

    /// The motions of the entry's two bodies, which the agent reads first, and what its contact manager
    /// works on; reads the collidables and the manager.
    ZV_FORCE_INLINE void fetchMotions(const zvpAgentNnEntry* entry)
    {
        if (entry->m_contactMgr != ZV_NULL)
            entry->m_contactMgr->fetchForProcess();
        for (int i = 0; i < 2; i++)
        {
            // A body without motion points at its transform, marked in the lowest bit.
            const void* motion = reinterpret_cast<const void*>(
                reinterpret_cast<zvUlong>(entry->m_collidable[i]->getMotionState()) & ~zvUlong(1));
            if (motion != ZV_NULL)
                zvMemUtil::prefetch(motion, int(sizeof(zvMotionState)));
        }
    }

    /// A place in a run of whole sectors of one entry size: the last holds usedInLast bytes.
    template <typename SECTOR> struct EntryCursor
    {
        SECTOR const* m_sectors;
        int m_numSectors;
        int m_usedInLast;
        int m_stride;
        int m_sector;
        int m_offset;

        ZV_FORCE_INLINE int used() const
        {
            return m_sector + 1 == m_numSectors ? m_usedInLast : zvpAgentNnSector::SECTOR_SIZE;
        }
        ZV_FORCE_INLINE bool done() const { return m_sector >= m_numSectors || m_offset + m_stride > used(); }
        ZV_FORCE_INLINE zvpAgentNnEntry* get() const
        {
            return reinterpret_cast<zvpAgentNnEntry*>(reinterpret_cast<char*>(m_sectors[m_sector]) + m_offset);
        }
        ZV_FORCE_INLINE void next()
        {
            m_offset += m_stride;
            if (m_offset + m_stride > zvpAgentNnSector::SECTOR_SIZE && m_sector + 1 < m_numSectors)
            {
                m_sector++;
                m_offset = 0;
            }
        }
    };

    /// Calls visit on each entry of the sectors in order until it returns false: every sector's whole
    /// entries, the last one's within its first usedInLast bytes. The entries' bodies lie all over memory
    /// and were last moved, often on other threads, after the track was walked: they are fetched some
    /// entries ahead, a miss each otherwise.
    template <typename SECTOR, typename VISIT>
    void forEachEntry(SECTOR const* sectors, int numSectors, int usedInLast, int stride, VISIT&& visit)
    {
        if (numSectors <= 0 || stride <= 0)
            return;
        EntryCursor<SECTOR> at = {sectors, numSectors, usedInLast, stride, 0, 0};
        EntryCursor<SECTOR> entries = at, records = at, motions = at;
        // Lambdas, not the functions themselves: a forced-inline function cannot be called through a pointer.
        const auto fetchEntry = [stride](const zvpAgentNnEntry* e) { zvMemUtil::prefetch(e, stride); };
        const auto fetchRecordsOf = [](const zvpAgentNnEntry* e) { fetchRecords(e); };
        const auto fetchMotionsOf = [](const zvpAgentNnEntry* e) { fetchMotions(e); };
        // Each cursor fetches at its entry and moves on, until it runs off the end.
        const auto lead = [](EntryCursor<SECTOR>& cursor, auto fetch)
        {
            if (!cursor.done())
            {
                fetch(cursor.get());
                cursor.next();
            }
        };
        for (int i = 0; i < 3 * FETCH_AHEAD; i++)
        {
            lead(entries, fetchEntry);
            if (i < 2 * FETCH_AHEAD)
                lead(records, fetchRecordsOf);
            if (i < FETCH_AHEAD)
                lead(motions, fetchMotionsOf);
        }
        for (; !at.done(); at.next())
        {
            lead(entries, fetchEntry);
            lead(records, fetchRecordsOf);
            lead(motions, fetchMotionsOf);
            if (!visit(at.get()))
                return;
        }
    }
} // namespace zvAgentNnMachine

/// Runs every entry and reports their points; returns the number skipped through the separating-normal cache.
int zvAgentNnMachine_ProcessTrackDiscrete(zvpConstraintOwner* owner, zvpAgentNnTrack& track,
                                          const zvpProcessCollisionInput& input);

void zvAgentNnMachine_InvalidateTimInEntry(zvpAgentNnEntry* entry, const zvpCollisionInput& input);
void zvAgentNnMachine_WarpTimeInEntry(zvpAgentNnEntry* entry, zvReal oldTime, zvReal newTime,
                                      const zvpCollisionInput& input);
void zvAgentNnMachine_UpdateShapeCollectionFilter(zvpAgentNnEntry* entry, const zvpCollisionInput& input,
                                                  zvpConstraintOwner* owner);

/// How far the two bodies can approach during the step: xyz linear, w angular.
void zvAgentNnMachine_CalcLinearMotionEstimate(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal deltaTime,
                                               zvVector4f& estimateOut);
