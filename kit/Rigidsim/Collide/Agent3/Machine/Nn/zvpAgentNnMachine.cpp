#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>

#include <atomic>
#include <cstring>

namespace
{
    typedef zvpCollisionDispatcher::Agent3FuncsIntern Funcs;
    constexpr int SECTOR_SIZE = zvpAgentNnSector::SECTOR_SIZE;
    constexpr zvReal REAL_MAX = 3.40282e38f;

    ZV_FORCE_INLINE bool isTimCommand(int command)
    {
        return (command & ~zvAgent3::STREAM_TRANSFORM_FLAG) == zvAgent3::STREAM_CALL_WITH_TIM;
    }

    ZV_FORCE_INLINE zvpAgentData* agentDataOf(zvpAgentNnEntry* entry)
    {
        const int offset = isTimCommand(entry->m_streamCommand) ? int(sizeof(zvpAgentNnMachineTimEntry))
                                                                : int(sizeof(zvpAgentNnMachinePaddedEntry));
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(entry) + offset);
    }

    ZV_FORCE_INLINE zvpAgentNnMachineTimEntry* timOf(zvpAgentNnEntry* entry)
    {
        return static_cast<zvpAgentNnMachineTimEntry*>(entry);
    }

    ZV_FORCE_INLINE bool beyondEntry(const zvpAgentNnEntry* entry, const zvpAgentData* end)
    {
        return reinterpret_cast<const char*>(end) > reinterpret_cast<const char*>(entry) + entry->m_size;
    }

    ZV_FORCE_INLINE zvReal invalidTimeStamp()
    {
        const zvUint32 bits = 0xFFFFFFFFu;
        zvReal t;
        std::memcpy(&t, &bits, sizeof(t));
        return t;
    }

    ZV_FORCE_INLINE bool sameBits(zvReal a, zvReal b)
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }

    const zvpCollisionDispatcher* dispatcherOf(const zvpCollisionInput& input)
    {
        return input.m_dispatcher;
    }

    /// The record of an entry's agent type; types beyond the records report and give null.
    const Funcs* funcsOf(const zvpCollisionInput& input, const zvpAgentNnEntry* entry)
    {
        if (ZV_UNLIKELY(entry->m_agentType >= ZV_MAX_AGENT3_TYPES ||
                        entry->m_agentType >= dispatcherOf(input)->getNumAgent3Types()))
        {
            ZV_ASSERT(0xAD873433, false, "Invalid agent type");
            return ZV_NULL;
        }
        return &dispatcherOf(input)->getAgent3Funcs(entry->m_agentType);
    }

    void reportUnknownCommand()
    {
        ZV_ASSERT(0xF0000001, false, "Unknown command in zvCdAgentStream");
    }

    ZV_FORCE_INLINE zvpAgentNnSector* lastSector(zvpAgentNnTrack& track)
    {
        return track.m_sectors[track.m_sectors.getSize() - 1];
    }

    ZV_FORCE_INLINE zvpAgentNnEntry* entryAt(zvpAgentNnSector* sector, int offset)
    {
        return reinterpret_cast<zvpAgentNnEntry*>(sector->m_data + offset);
    }

    zvpAgentNnEntry* lastEntry(zvpAgentNnTrack& track)
    {
        const int size = track.getEntrySize();
        return entryAt(lastSector(track), track.getSectorSize(track.m_sectors.getSize() - 1) - size);
    }

    /// A new slot at the end of the track; null, with the track unchanged, when the heap refuses a sector
    /// or the sector list's growth.
    zvpAgentNnEntry* allocateSlot(zvpAgentNnTrack& track, zvpAgentNnSpareSectors* spares = ZV_NULL)
    {
        const int size = track.getEntrySize();
        if (track.m_bytesUsedInLastSector + size > SECTOR_SIZE)
        {
            zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
            zvpAgentNnSector* sector = ZV_NULL;
            if (spares != ZV_NULL && !spares->m_sectors.isEmpty())
            {
                sector = spares->m_sectors.back();
                spares->m_sectors.popBack();
            }
            else
                sector = static_cast<zvpAgentNnSector*>(heap.allocateBlock(int(sizeof(zvpAgentNnSector))));
            if (sector == ZV_NULL)
            {
                return ZV_NULL;
            }
            if (track.m_sectors.getSize() == track.m_sectors.getCapacity() &&
                track.m_sectors.reserve(track.m_sectors.getSize() + 1) != ZV_SUCCESS)
            {
                heap.freeBlock(sector, int(sizeof(zvpAgentNnSector)));
                return ZV_NULL;
            }
            track.m_sectors.pushBackUnchecked(sector);
            track.m_bytesUsedInLastSector = zvUint16(size);
            return sector->getBegin();
        }
        zvpAgentNnEntry* slot = entryAt(lastSector(track), track.m_bytesUsedInLastSector);
        track.m_bytesUsedInLastSector = zvUint16(track.m_bytesUsedInLastSector + size);
        return slot;
    }

    /// The smallest power of two above count + 3: the storage a shrink leaves.
    int shrunkCapacity(int count)
    {
        int p = 1;
        while (p <= count + 3)
            p <<= 1;
        return p;
    }

    template <typename Array> bool wantsShrink(const Array& array)
    {
        return shrunkCapacity(array.getSize()) < array.getCapacity();
    }

    /// Shrinks owned storage to the smallest power of two above count + 3 when that is smaller.
    template <typename Array> void shrinkStorage(Array& array)
    {
        if (wantsShrink(array))
            array.optimizeCapacity(shrunkCapacity(array.getSize()) - array.getSize(), true);
    }

    /// Releases the last slot of the track.
    void releaseLastSlot(zvpAgentNnTrack& track)
    {
        const int size = track.getEntrySize();
        const int used = track.getSectorSize(track.m_sectors.getSize() - 1) - size;
        if (used > 0)
        {
            track.m_bytesUsedInLastSector = zvUint16(used);
            return;
        }
        zvMemoryRouter::getInstance().heap().freeBlock(lastSector(track), int(sizeof(zvpAgentNnSector)));
        track.m_sectors.setSize(track.m_sectors.getSize() - 1);
        track.m_bytesUsedInLastSector = zvUint16(SECTOR_SIZE);
        shrinkStorage(track.m_sectors);
    }

    /// Points both collidables' records of the entry at its (new) address. The records belong to the two
    /// bodies' islands, which the caller must hold for writing.
    void repoint(zvpAgentNnEntry* entry)
    {
        for (int i = 0; i < 2; ++i)
            zvpRigidBodyAccess::checkIslandWriteAccess(zvpGetRigidBody(entry->m_collidable[i]));
        for (int i = 0; i < 2; ++i)
            entry->m_collidable[i]->getCollisionEntries()[entry->m_agentIndexOnCollidable[i]].m_agentEntry = entry;
    }

    void copyEntry(zvpAgentNnEntry* to, const zvpAgentNnEntry* from, int size)
    {
        ZV_ASSERT(0xF0FF0090, (reinterpret_cast<zvUlong>(to) | reinterpret_cast<zvUlong>(from)) % 16 == 0 && size > 0,
                  "Agent entries are 16-byte aligned blocks");
        std::memcpy(static_cast<void*>(to), from, size_t(size));
    }

    /// Frees the slot of an entry of the track: the track's last entry moves into it.
    void freeSlot(zvpAgentNnTrack& track, zvpAgentNnEntry* entry)
    {
        if (track.m_sectors.getSize() == 0 || track.getSectorSize(track.m_sectors.getSize() - 1) == 0)
        {
            ZV_ASSERT(0xAD000191, false, "Internal error: never have empty sectors");
            return;
        }
        zvpAgentNnEntry* last = lastEntry(track);
        if (last != entry)
        {
            copyEntry(entry, last, track.getEntrySize());
            repoint(entry);
        }
        releaseLastSlot(track);
    }

    ZV_FORCE_INLINE bool hasMotionState(const zvpCdBody& body)
    {
        return body.getMotionState() != ZV_NULL && (reinterpret_cast<zvUlong>(body.getMotionState()) & 1) == 0;
    }
    ZV_FORCE_INLINE const zvMotionState& motionOf(const zvpCdBody& body)
    {
        return *static_cast<const zvMotionState*>(body.getMotionState());
    }

    void setATb(zvpAgent3Input& in)
    {
        in.m_aTb.setMulInverseMul(in.m_bodyA->getTransform(), in.m_bodyB->getTransform());
    }

    void fillInput(zvpAgent3Input& in, const zvpCdBody* a, const zvpCdBody* b, const zvpProcessCollisionInput& input,
                   zvpContactMgr* mgr)
    {
        in.m_bodyA = a;
        in.m_bodyB = b;
        in.m_overrideBodyA = ZV_NULL;
        in.m_input = &input;
        in.m_contactMgr = mgr;
        setATb(in);
    }

    /// A body's transform at the step's start, from its swept transform.
    void transformAtStart(const zvpCdBody& body, zvTransformf& out)
    {
        if (!hasMotionState(body))
        {
            out = body.getTransform();
            return;
        }
        const zvSweptTransformf& st = motionOf(body).getSweptTransform();
        out.getRotation().setFromQuaternion(st.m_rotation0);
        zvVector4f com;
        com.setRotatedDir(out.getRotation(), st.m_centerOfMassLocal);
        out.getTranslation().setSub(st.m_centerOfMass0, com);
    }
} // namespace

int zvpAgentNnTrack::getNumEntries() const
{
    int n = 0;
    for (int i = 0; i < m_sectors.getSize(); ++i)
        n += getSectorSize(i) / getEntrySize();
    return n;
}

void zvAgentNnMachine_GetAgentType(const zvpCdBody* cdBodyA, const zvpCdBody* cdBodyB, const zvpCollisionInput& input,
                                   int& agentTypeOut, int& isFlippedOut)
{
    const int typeA = cdBodyA->getShape()->getType();
    const int typeB = cdBodyB->getShape()->getType();
    ZV_ASSERT(0x614ACA85, typeA >= 0 && typeA < ZV_MAX_SHAPE_TYPE,
              "(int) typeA >= 0 && (int) typeA < ZV_MAX_SHAPE_TYPE");
    ZV_ASSERT(0x614ACA86, typeB >= 0 && typeB < ZV_MAX_SHAPE_TYPE,
              "(int) typeB >= 0 && (int) typeB < ZV_MAX_SHAPE_TYPE");
    const zvpCollisionDispatcher* d = input.m_dispatcher;
    const bool predictive = input.m_createPredictiveAgents != 0;
    agentTypeOut = d->getAgent3Type(typeA, typeB, predictive);
    isFlippedOut =
        agentTypeOut == ZV_AGENT_TYPE_BRIDGE
            ? int(d->getIsFlipped(typeA, typeB))
            : int(d->getAgent3Funcs(agentTypeOut).m_symmetric == zvpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED);
    if (isFlippedOut)
        agentTypeOut = d->getAgent3Type(typeB, typeA, predictive);
}

namespace
{
    /// The entry's record on one side's collidable, appended to its records; false when their growth was
    /// refused (the index then names the first record the entry would have had).
    bool linkRecord(zvpAgentNnEntry* entry, zvpLinkedCollidable* self, zvpLinkedCollidable* other, int side)
    {
        zvArray<zvpLinkedCollidable::CollisionEntry>& records = self->getCollisionEntries();
        const int n = records.getSize();
        entry->m_agentIndexOnCollidable[side] = zvUint16(n);
        records.pushBack({entry, other});
        return records.getSize() > n;
    }

    /// What zvAgentNnMachine_CreateAgent writes once the slot has its records.
    zvpAgentNnEntry* initEntry(const zvpAgentNnTrack& track, zvpAgentNnEntry* entry, zvpLinkedCollidable* collA,
                               const zvpCdBody* cdBodyA, zvpLinkedCollidable* collB, const zvpCdBody* cdBodyB,
                               zvUint8 transformFlag, int agentType, zvpProcessCollisionInput& input,
                               zvpContactMgr* mgr)
    {
        entry->m_contactMgr = mgr;
        entry->m_nnTrackType = track.m_nnTrackType;
        entry->m_collidable[0] = collA;
        entry->m_collidable[1] = collB;

        zvpAgent3Input in;
        fillInput(in, cdBodyA, cdBodyB, input, mgr);

        zvpCollisionDispatcher* dispatcher = input.m_dispatcher;
        const int quality = dispatcher->getCollisionQualityIndex(collA->getBroadPhaseHandle()->m_objectQualityType,
                                                                 collB->getBroadPhaseHandle()->m_objectQualityType);
        entry->m_collisionQualityIndex = zvUint8(quality);
        input.m_collisionQualityInfo = dispatcher->getCollisionQualityInfo(quality);

        const Funcs& f = dispatcher->getAgent3Funcs(agentType);
        entry->m_agentType = zvUint8(&f - dispatcher->m_agent3Func);
        entry->m_numContactPoints = 0;
        entry->m_size = zvUint8(track.getEntrySize());
        if (f.m_sepNormalFunc)
        {
            entry->m_streamCommand = zvUint8(transformFlag | zvAgent3::STREAM_CALL_WITH_TIM);
            zvpAgentNnMachineTimEntry* tim = timOf(entry);
            tim->m_timeOfSeparatingNormal = invalidTimeStamp();
            tim->m_separatingNormal.setZero();
        }
        else
            entry->m_streamCommand = zvUint8(transformFlag | zvAgent3::STREAM_CALL);

        const zvpAgentData* end = f.m_createFunc(in, entry, agentDataOf(entry));
        ZV_ASSERT(0xF0100404, !beyondEntry(entry, end), "Your agent's initial size is too big");
        return entry;
    }
} // namespace

zvpAgentNnEntry* zvAgentNnMachine_CreateAgent(zvpAgentNnTrack& track, zvpLinkedCollidable* collA,
                                              const zvpCdBody* cdBodyA, zvpLinkedCollidable* collB,
                                              const zvpCdBody* cdBodyB, zvUint8 transformFlag, int agentType,
                                              zvpProcessCollisionInput& input, zvpContactMgr* mgr)
{
    zvpAgentNnEntry* entry = allocateSlot(track);
    if (entry == ZV_NULL)
    {
        return ZV_NULL;
    }
    // Room for both records first: a refused growth then leaves neither body with a record of the entry.
    zvArray<zvpLinkedCollidable::CollisionEntry>& recordsA = collA->getCollisionEntries();
    zvArray<zvpLinkedCollidable::CollisionEntry>& recordsB = collB->getCollisionEntries();
    if (recordsA.reserve(recordsA.getSize() + 1) != ZV_SUCCESS ||
        recordsB.reserve(recordsB.getSize() + 1) != ZV_SUCCESS)
    {
        releaseLastSlot(track);
        return ZV_NULL;
    }
    linkRecord(entry, collA, collB, 0);
    linkRecord(entry, collB, collA, 1);
    return initEntry(track, entry, collA, cdBodyA, collB, cdBodyB, transformFlag, agentType, input, mgr);
}

const zvpCdBody* zvAgentNnMachine_InitCdBodies(const zvpCdBody* body, zvpAgentNnTransformLevels& levels,
                                               zvUint8& transformFlagOut)
{
    int level = 0;
    while (body->getShape() && body->getShape()->getType() == zvcdShapeType::TRANSFORM)
    {
        if (level == ZV_MAX_NUM_TRANSFORM_LEVELS)
        {
            ZV_ASSERT(0xAD348329, false,
                      "A body's shape chain starts with more than "
                          << ZV_MAX_NUM_TRANSFORM_LEVELS << " transform shapes in a row; its agent is not run.");
            return ZV_NULL;
        }
        const zvpTransformShape* ts = static_cast<const zvpTransformShape*>(body->getShape());
        zvMotionState& ms = levels.m_motions[level];
        ZV_ASSERT(0x4763DA71, body->getMotionState() != &ms, "&thisT != &aTb");
        ms.getTransform().setMul(body->getTransform(), ts->getTransform());
        if (hasMotionState(*body))
        {
            const zvMotionState& source = motionOf(*body);
            zvQuaternionf shapeRotation;
            shapeRotation.setFromRotation(ts->getTransform().getRotation());
            zvSweptTransformf& st = ms.getSweptTransform();
            st = source.getSweptTransform();
            st.m_rotation0.setMul(source.getSweptTransform().m_rotation0, shapeRotation);
            st.m_rotation1.setMul(source.getSweptTransform().m_rotation1, shapeRotation);
            // The centre of mass stays where it is in the world; only its local coordinates change.
            st.m_centerOfMassLocal.setTransformedInversePos(ts->getTransform(),
                                                            source.getSweptTransform().m_centerOfMassLocal);
            ms.m_deltaAngle = source.m_deltaAngle;
            ms.m_objectRadius = source.m_objectRadius;
        }
        else
        {
            ZV_ASSERT(0x733AAE9E, false, "This cdbody has only a transform, not a motionstate");
            std::memset(static_cast<void*>(&ms.getSweptTransform()), 0, sizeof(zvSweptTransformf));
            ms.m_deltaAngle.setZero();
            ms.m_objectRadius = 0.0f;
        }
        zvpCdBody& child = levels.m_bodies[level];
        child = zvpCdBody(body);
        child.setShape(ts->getChildShape(), 0);
        child.setMotionState(&ms);
        body = &child;
        transformFlagOut = zvAgent3::STREAM_TRANSFORM_FLAG;
        ++level;
    }
    return body;
}

zvpAgentNnEntry* zvAgentNnMachine_FindAgent(const zvpLinkedCollidable* collA, const zvpLinkedCollidable* collB)
{
    const bool scanA = collA->getCollisionEntries().getSize() <= collB->getCollisionEntries().getSize();
    const zvpLinkedCollidable* scanned = scanA ? collA : collB;
    const zvpLinkedCollidable* other = scanA ? collB : collA;
    for (const zvpLinkedCollidable::CollisionEntry& e : scanned->getCollisionEntries())
        if (e.m_partner == other)
            return e.m_agentEntry;
    return ZV_NULL;
}

namespace
{
    void checkEntryType(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry)
    {
        ZV_ASSERT(0xF45BA902, entry->m_nnTrackType == track.m_nnTrackType,
                  "The entry's track type does not match the track's track type");
    }

    /// The position of the track's sector in whose used bytes the entry lies, or -1 (every sector is
    /// looked at).
    int scanSectors(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry)
    {
        const int numSectors = track.m_sectors.getSize();
        if (numSectors == 0)
            return -1;
        // One unsigned compare per sector: an entry below the sector's start wraps to a huge offset.
        const zvUlong p = reinterpret_cast<zvUlong>(entry);
        auto holds = [p](const zvpAgentNnSector* sector, zvUlong used)
        { return p - reinterpret_cast<zvUlong>(sector->m_data) < used; };
        const int last = numSectors - 1;
        if (holds(track.m_sectors[last], zvUlong(track.getSectorSize(last))))
            return last;
        // Every sector but the last is full. From the back: most entries freed or checked are the last ones.
        const int size = track.getEntrySize();
        const zvUlong full = zvUlong(SECTOR_SIZE / size * size);
        // Four sectors per branch: a pair the broadphase loses frees an entry anywhere in the track.
        const zvpAgentNnSector* const* sectors = track.m_sectors.begin();
        int i = last - 1;
        for (; i >= 3; i -= 4)
            if (int(holds(sectors[i], full)) | int(holds(sectors[i - 1], full)) | int(holds(sectors[i - 2], full)) |
                int(holds(sectors[i - 3], full)))
                break;
        for (; i >= 0; --i)
            if (holds(sectors[i], full))
                return i;
        return -1;
    }

    /// Below this many sectors the scan is as quick as the look-up.
    constexpr int MIN_SECTORS_BY_ADDRESS = 64;
    constexpr int GRANULE_SHIFT = 9;
    // A granule of a sector's size: at most one sector's data begins in a granule, and an entry lies in
    // the granule where its sector's data begins or in the next.
    static_assert(1 << GRANULE_SHIFT == SECTOR_SIZE, "a granule is one sector's data");

    using SectorPosition = zvpAgentNnTrack::SectorPosition;

    zvUlong dataBegin(const zvpAgentNnSector* sector)
    {
        return reinterpret_cast<zvUlong>(sector->m_data);
    }

    /// The slot of the granule's sector, or the empty slot where it goes.
    template <typename Track> auto& slotOf(Track& track, zvUlong granule)
    {
        auto& slots = track.m_sectorsByAddress;
        const zvUlong mask = zvUlong(slots.getSize() - 1);
        for (zvUlong i = (granule * 0x9E3779B97F4A7C15ull) >> 40;; i++)
        {
            auto& slot = slots[int(i & mask)];
            if (slot.m_begin == 0 || slot.m_begin >> GRANULE_SHIFT == granule)
                return slot;
        }
    }

    /// Notes every sector anew, in a table of at least four slots per sector.
    void noteAllSectors(zvpAgentNnTrack& track)
    {
        const int n = track.m_sectors.getSize();
        int capacity = 1;
        while (capacity < 4 * n)
            capacity <<= 1;
        zvArray<SectorPosition>& slots = track.m_sectorsByAddress;
        slots.clear();
        track.m_numSectorsByAddress = 0;
        if (slots.reserveExactly(capacity).isFailure())
            return; // without the table every free scans
        slots.setSizeUnchecked(capacity);
        std::memset(static_cast<void*>(slots.begin()), 0, sizeof(SectorPosition) * std::size_t(capacity));
        for (int i = 0; i < n; i++)
        {
            const zvUlong begin = dataBegin(track.m_sectors[i]);
            slotOf(track, begin >> GRANULE_SHIFT) = {begin, i};
        }
        track.m_numSectorsByAddress = n;
    }

    /// Notes one sector; a table half full is made anew from the track.
    void noteSector(zvpAgentNnTrack& track, int position)
    {
        if (2 * (track.m_numSectorsByAddress + 1) > track.m_sectorsByAddress.getSize())
        {
            noteAllSectors(track);
            return;
        }
        const zvUlong begin = dataBegin(track.m_sectors[position]);
        SectorPosition& slot = slotOf(track, begin >> GRANULE_SHIFT);
        track.m_numSectorsByAddress += slot.m_begin == 0 ? 1 : 0;
        slot = {begin, position};
    }

    /// The position of the sector in whose used bytes the entry lies, when the table knows it; else -1.
    /// The sector begins in the entry's granule or the one before.
    int lookUpSector(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry)
    {
        if (track.m_sectorsByAddress.isEmpty())
            return -1;
        const zvUlong p = reinterpret_cast<zvUlong>(entry);
        for (const zvUlong granule : {p >> GRANULE_SHIFT, (p >> GRANULE_SHIFT) - 1})
        {
            const SectorPosition& slot = slotOf(track, granule);
            if (slot.m_begin != 0 && slot.m_begin <= p && slot.m_position < track.m_sectors.getSize() &&
                dataBegin(track.m_sectors[slot.m_position]) == slot.m_begin &&
                p - slot.m_begin < zvUlong(track.getSectorSize(slot.m_position)))
                return slot.m_position;
        }
        return -1;
    }

    /// The membership check of a free. A long track's sectors are found by address (the broadphase's
    /// lost pairs free entries anywhere in the island's track, and the scan of thousands of sectors per
    /// free was most of the time the lost pairs took).
    bool holdsEntryToFree(zvpAgentNnTrack& track, const zvpAgentNnEntry* entry)
    {
        checkEntryType(track, entry);
        if (track.m_sectors.getSize() < MIN_SECTORS_BY_ADDRESS)
            return scanSectors(track, entry) >= 0;
        if (lookUpSector(track, entry) >= 0)
            return true;
        const int position = scanSectors(track, entry);
        if (position >= 0)
            noteSector(track, position);
        return position >= 0;
    }
} // namespace

int zvAgentNnMachine_FindEntryPosition(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry)
{
    if (entry->m_nnTrackType != track.m_nnTrackType)
        return -1;
    int sector = track.m_sectors.getSize() >= MIN_SECTORS_BY_ADDRESS ? lookUpSector(track, entry) : -1;
    if (sector < 0)
        sector = scanSectors(track, entry);
    if (sector < 0)
        return -1;
    const int size = track.getEntrySize();
    const zvUlong offset = reinterpret_cast<zvUlong>(entry) - dataBegin(track.m_sectors[sector]);
    if (offset % zvUlong(size) != 0)
        return -1;
    return sector * (SECTOR_SIZE / size) + int(offset / zvUlong(size));
}

bool zvAgentNnMachine_CheckTrackType(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry)
{
    checkEntryType(track, entry);
    return scanSectors(track, entry) >= 0;
}

void zvAgentNnMachine_FreeEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entry)
{
    if (!holdsEntryToFree(track, entry))
    {
        ZV_ASSERT(0xF0FF0083, false, "Internal Error: delallocating an entry from an incorrect track.");
        return;
    }
    freeSlot(track, entry);
}

void zvAgentNnMachine_FreeEntryOfWalk(zvpAgentNnTrack& track, zvpAgentNnEntry* entry)
{
    ZV_ASSERT(0xF45BA902, entry->m_nnTrackType == track.m_nnTrackType,
              "The entry's track type does not match the track's track type");
    freeSlot(track, entry);
}

namespace
{
    /// Runs the agent's destroy function: its contact points and constraint go.
    void destroyAgent(zvpAgentNnEntry* entry, zvpCollisionDispatcher* dispatcher, zvpConstraintOwner* owner)
    {
        switch (entry->m_streamCommand)
        {
        case zvAgent3::STREAM_NULL:
            break;
        case zvAgent3::STREAM_CALL:
        case zvAgent3::STREAM_CALL_WITH_TIM:
        case zvAgent3::STREAM_CALL_BRIDGE:
        case zvAgent3::STREAM_CALL_TRANSFORM:
        case zvAgent3::STREAM_CALL_WITH_TIM_TRANSFORM:
        case zvAgent3::STREAM_CALL_BRIDGE_TRANSFORM:
            if (entry->m_agentType < dispatcher->getNumAgent3Types())
                dispatcher->getAgent3Funcs(entry->m_agentType)
                    .m_destroyFunc(entry, agentDataOf(entry), entry->m_contactMgr, owner, dispatcher);
            else
                ZV_ASSERT(0xAD873433, false, "Invalid agent type");
            break;
        default:
            reportUnknownCommand();
        }
    }

    /// Takes the entry's record out of its side's collidable: the collidable's last record moves into
    /// its place. Touches only that collidable's records and the moved entry's index on it.
    void unlinkRecord(zvpAgentNnEntry* entry, int side)
    {
        zvpLinkedCollidable* coll = entry->m_collidable[side];
        zvArray<zvpLinkedCollidable::CollisionEntry>& records = coll->getCollisionEntries();
        const int index = entry->m_agentIndexOnCollidable[side];
        const int lastIndex = records.getSize() - 1;
        if (index != lastIndex)
        {
            zvpLinkedCollidable::CollisionEntry* data = records.begin();
            data[index] = data[lastIndex];
            zvpAgentNnEntry* moved = data[index].m_agentEntry;
            moved->m_agentIndexOnCollidable[moved->m_collidable[0] == coll ? 0 : 1] = zvUint16(index);
        }
        records.setSize(lastIndex);
    }
} // namespace

void zvAgentNnMachine_DestroyAgentEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entry,
                                        zvpCollisionDispatcher* dispatcher, zvpConstraintOwner* owner)
{
    ZV_ASSERT(0xF45BA902, entry->m_nnTrackType == track.m_nnTrackType,
              "The entry's track type does not match the track's track type");
    destroyAgent(entry, dispatcher, owner);
    for (int i = 0; i < 2; ++i)
    {
        unlinkRecord(entry, i);
        shrinkStorage(entry->m_collidable[i]->getCollisionEntries());
    }
    zvAgentNnMachine_FreeEntry(track, entry);
}

namespace
{
    constexpr int ENTRIES_PER_PIECE = 32;
    /// Pieces of the record edits: each takes the collidables whose address hashes to it.
    constexpr int RECORD_PIECE_BITS = 6;
    constexpr int RECORD_PIECES = 1 << RECORD_PIECE_BITS;

    /// A batch of frees as the pieces see it. Positions count entries from the track's start.
    struct EntryBatch
    {
        zvpAgentNnTrack* m_track;
        zvpAgentNnEntry* const* m_entries;
        int m_numEntries;
        int m_entrySize;
        int m_entriesPerSector;
        int* m_positions;
        /// Per record (two per entry, side 0 first): its piece, and whether its collidable's storage
        /// may shrink once every edit is made. Before the edits the first half flags, per entry, a
        /// look-up the address table missed.
        zvUint8* m_recordPieces;
        zvUint8* m_shrinks;
        /// (from, to) positions of the entries that move into freed slots.
        const int* m_moves;
        int m_numMoves;
    };

    int numPieces(int numItems)
    {
        return (numItems + ENTRIES_PER_PIECE - 1) / ENTRIES_PER_PIECE;
    }

    zvUint8 recordPieceOf(const zvpLinkedCollidable* collidable)
    {
        return zvUint8((reinterpret_cast<zvUlong>(collidable) * 0x9E3779B97F4A7C15ull) >> (64 - RECORD_PIECE_BITS));
    }

    zvpAgentNnEntry* entryAtPosition(const EntryBatch& batch, int position)
    {
        return entryAt(batch.m_track->m_sectors[position / batch.m_entriesPerSector],
                       position % batch.m_entriesPerSector * batch.m_entrySize);
    }

    /// Reads only, so that pieces of a batch look up at once: a miss of the address table scans, and
    /// the caller notes the sector afterwards (missed set).
    int positionOf(const EntryBatch& batch, const zvpAgentNnEntry* entry, bool& missed)
    {
        const zvpAgentNnTrack& track = *batch.m_track;
        if (entry->m_nnTrackType != track.m_nnTrackType)
            return -1;
        const bool byAddress = track.m_sectors.getSize() >= MIN_SECTORS_BY_ADDRESS;
        int sector = byAddress ? lookUpSector(track, entry) : -1;
        missed = byAddress && sector < 0;
        if (sector < 0)
            sector = scanSectors(track, entry);
        if (sector < 0)
            return -1;
        const zvUlong offset = reinterpret_cast<zvUlong>(entry) - dataBegin(track.m_sectors[sector]);
        if (offset % zvUlong(batch.m_entrySize) != 0)
            return -1;
        return sector * batch.m_entriesPerSector + int(offset / zvUlong(batch.m_entrySize));
    }

    void findPositions(void* context, int piece)
    {
        const EntryBatch& batch = *static_cast<const EntryBatch*>(context);
        const int end = zvMin2(batch.m_numEntries, (piece + 1) * ENTRIES_PER_PIECE);
        for (int k = piece * ENTRIES_PER_PIECE; k < end; k++)
        {
            const zvpAgentNnEntry* entry = batch.m_entries[k];
            bool missed = false;
            batch.m_positions[k] = positionOf(batch, entry, missed);
            batch.m_shrinks[k] = zvUint8(missed);
            batch.m_recordPieces[2 * k] = recordPieceOf(entry->m_collidable[0]);
            batch.m_recordPieces[2 * k + 1] = recordPieceOf(entry->m_collidable[1]);
        }
    }

    /// A collidable's records change in the entries' order, as one free after another would change them;
    /// the collidables of other pieces are left alone.
    void unlinkRecords(void* context, int piece)
    {
        const EntryBatch& batch = *static_cast<const EntryBatch*>(context);
        const int numRecords = 2 * batch.m_numEntries;
        for (int r = 0; r < numRecords; r++)
            if (batch.m_recordPieces[r] == piece)
                unlinkRecord(batch.m_entries[r >> 1], r & 1);
        for (int r = 0; r < numRecords; r++)
            if (batch.m_recordPieces[r] == piece)
                batch.m_shrinks[r] =
                    zvUint8(wantsShrink(batch.m_entries[r >> 1]->m_collidable[r & 1]->getCollisionEntries()));
    }

    void moveEntries(void* context, int piece)
    {
        const EntryBatch& batch = *static_cast<const EntryBatch*>(context);
        const int end = zvMin2(batch.m_numMoves, (piece + 1) * ENTRIES_PER_PIECE);
        for (int m = piece * ENTRIES_PER_PIECE; m < end; m++)
        {
            const zvpAgentNnEntry* from = entryAtPosition(batch, batch.m_moves[2 * m]);
            zvpAgentNnEntry* to = entryAtPosition(batch, batch.m_moves[2 * m + 1]);
            std::memcpy(static_cast<void*>(to), from, size_t(batch.m_entrySize));
            for (int i = 0; i < 2; ++i)
                to->m_collidable[i]->getCollisionEntries().begin()[to->m_agentIndexOnCollidable[i]].m_agentEntry = to;
        }
    }

    /// Where the surviving entries of the track's tail end up when the entries at the given positions are
    /// freed one after another, each slot taking the entry then last: (from, to) pairs into moves.
    /// tailPositions holds room for one position per entry freed. Returns the number of moves.
    int simulateFrees(const int* positions, int numFreed, int numEntries, int* tailPositions, int* tailOrigins,
                      int* moves)
    {
        // Only entries of the last numFreed slots move, and a slot below them never empties again.
        const int tail = numEntries - numFreed;
        for (int i = 0; i < numFreed; i++)
        {
            tailPositions[i] = tail + i;
            tailOrigins[i] = tail + i;
        }
        for (int k = 0; k < numFreed; k++)
        {
            const int origin = positions[k];
            const int position = origin >= tail ? tailPositions[origin - tail] : origin;
            if (origin >= tail)
                tailPositions[origin - tail] = -1;
            const int last = numEntries - 1 - k;
            if (position == last)
                continue;
            const int mover = tailOrigins[last - tail];
            tailPositions[mover - tail] = position;
            if (position >= tail)
                tailOrigins[position - tail] = mover;
        }
        int numMoves = 0;
        for (int i = 0; i < numFreed; i++)
            if (tailPositions[i] >= 0 && tailPositions[i] != tail + i)
            {
                moves[2 * numMoves] = tail + i;
                moves[2 * numMoves + 1] = tailPositions[i];
                numMoves++;
            }
        return numMoves;
    }

    /// Drops the sectors past the track's new end, the last first, as single frees would.
    void releaseSectorsPast(zvpAgentNnTrack& track, int numEntries, int entriesPerSector)
    {
        const int numSectors = (numEntries + entriesPerSector - 1) / entriesPerSector;
        const bool released = numSectors < track.m_sectors.getSize();
        while (numSectors < track.m_sectors.getSize())
        {
            zvMemoryRouter::getInstance().heap().freeBlock(lastSector(track), int(sizeof(zvpAgentNnSector)));
            track.m_sectors.setSize(track.m_sectors.getSize() - 1);
        }
        const int inLast = numEntries - (numSectors - 1) * entriesPerSector;
        track.m_bytesUsedInLastSector =
            zvUint16(numEntries == 0 || inLast == entriesPerSector ? SECTOR_SIZE : inLast * track.getEntrySize());
        if (released)
            shrinkStorage(track.m_sectors);
    }
} // namespace

bool zvAgentNnMachine_DestroyAgentEntries(zvpAgentNnTrack& track, zvpAgentNnEntry* const* entries, int numEntries,
                                          zvpCollisionDispatcher* dispatcher, zvpConstraintOwner* owner,
                                          zvpBroadPhaseParallelFor* parallelFor)
{
    if (numEntries == 0)
        return true;
    const int numSectors = track.m_sectors.getSize();
    if (numSectors == 0)
        return false;
    EntryBatch batch;
    batch.m_track = &track;
    batch.m_entries = entries;
    batch.m_numEntries = numEntries;
    batch.m_entrySize = track.getEntrySize();
    batch.m_entriesPerSector = SECTOR_SIZE / batch.m_entrySize;
    const int numTrackEntries =
        (numSectors - 1) * batch.m_entriesPerSector + track.getSectorSize(numSectors - 1) / batch.m_entrySize;

    zvLocalArray<int> positions(numEntries);
    zvLocalArray<zvUint8> recordBytes(4 * numEntries);
    zvLocalArray<int> tail(2 * numEntries);
    zvLocalArray<int> moves(2 * numEntries);
    zvLocalArray<zvUint32> seen((numTrackEntries + 31) / 32);
    if (positions.getCapacity() < numEntries || recordBytes.getCapacity() < 4 * numEntries ||
        tail.getCapacity() < 2 * numEntries || moves.getCapacity() < 2 * numEntries ||
        seen.getCapacity() < (numTrackEntries + 31) / 32)
        return false;
    positions.setSizeUnchecked(numEntries);
    recordBytes.setSizeUnchecked(4 * numEntries);
    tail.setSizeUnchecked(2 * numEntries);
    moves.setSizeUnchecked(2 * numEntries);
    batch.m_positions = positions.begin();
    batch.m_recordPieces = recordBytes.begin();
    batch.m_shrinks = recordBytes.begin() + 2 * numEntries;
    parallelFor->run(&findPositions, &batch, numPieces(numEntries));

    // Nothing has changed yet: an entry outside the track, or one given twice, leaves the frees to the
    // single path and its reports.
    seen.setSizeUnchecked((numTrackEntries + 31) / 32);
    std::memset(static_cast<void*>(seen.begin()), 0, sizeof(zvUint32) * size_t(seen.getSize()));
    for (int k = 0; k < numEntries; k++)
    {
        const int p = positions[k];
        if (p < 0 || p >= numTrackEntries || (seen[p >> 5] >> (p & 31) & 1) != 0)
            return false;
        seen[p >> 5] |= 1u << (p & 31);
    }
    if (numSectors >= MIN_SECTORS_BY_ADDRESS)
        for (int k = 0; k < numEntries; k++)
            if (batch.m_shrinks[k] != 0)
                noteSector(track, positions[k] / batch.m_entriesPerSector);

    // The records go first, so that no callback of an agent's destruction finds a pair being removed.
    std::memset(batch.m_shrinks, 0, size_t(2 * numEntries));
    parallelFor->run(&unlinkRecords, &batch, RECORD_PIECES);
    for (int k = 0; k < numEntries; k++)
    {
        // The entries were last touched on other threads.
        if (k + 12 < numEntries)
            zvMemUtil::prefetchForWrite(entries[k + 12], batch.m_entrySize);
        destroyAgent(entries[k], dispatcher, owner);
    }
    for (int r = 0; r < 2 * numEntries; r++)
        if (batch.m_shrinks[r] != 0)
            shrinkStorage(entries[r >> 1]->m_collidable[r & 1]->getCollisionEntries());

    batch.m_moves = moves.begin();
    batch.m_numMoves = simulateFrees(positions.begin(), numEntries, numTrackEntries, tail.begin(),
                                     tail.begin() + numEntries, moves.begin());
    if (zvMultiThreadCheck::isGlobalActive())
        for (int m = 0; m < batch.m_numMoves; m++)
        {
            const zvpAgentNnEntry* moved = entryAtPosition(batch, moves[2 * m]);
            for (int i = 0; i < 2; ++i)
                zvpRigidBodyAccess::checkIslandWriteAccess(zvpGetRigidBody(moved->m_collidable[i]));
        }
    parallelFor->run(&moveEntries, &batch, numPieces(batch.m_numMoves));
    releaseSectorsPast(track, numTrackEntries - numEntries, batch.m_entriesPerSector);
    return true;
}

namespace
{
    /// A batch of new agents as the record pieces see it.
    struct NewAgents
    {
        const zvpAgentNnNewAgent* m_agents;
        zvpAgentNnEntry* const* m_entries;
        int m_numAgents;
        /// Per record (two per agent, side 0 first): its piece.
        const zvUint8* m_recordPieces;
        /// Set when a piece's record growth was refused.
        std::atomic<bool>* m_refused;
    };

    /// A collidable's records grow in the batch's order, as one creation after another would grow them; the
    /// collidables of other pieces are left alone.
    void linkRecords(void* context, int piece)
    {
        const NewAgents& batch = *static_cast<const NewAgents*>(context);
        for (int r = 0; r < 2 * batch.m_numAgents; r++)
        {
            if (batch.m_recordPieces[r] == piece)
            {
                zvpLinkedCollidable* const* pair = batch.m_agents[r >> 1].m_collidables;
                const int side = r & 1;
                if (!linkRecord(batch.m_entries[r >> 1], pair[side], pair[1 - side], side))
                {
                    batch.m_refused->store(true, std::memory_order_relaxed);
                }
            }
        }
    }

    /// Takes back the records and slots of a batch whose records could not all be linked. A collidable's
    /// records of the batch are its last ones, in the batch's order, so it keeps those below the first index
    /// the batch gave it.
    void unlinkBatch(zvpAgentNnTrack& track, const zvpAgentNnNewAgent* agents, zvpAgentNnEntry* const* entries,
                     int numAgents)
    {
        for (int k = numAgents - 1; k >= 0; k--)
        {
            for (int side = 0; side < 2; side++)
            {
                zvArray<zvpLinkedCollidable::CollisionEntry>& records =
                    agents[k].m_collidables[side]->getCollisionEntries();
                records.setSize(zvMin2(records.getSize(), int(entries[k]->m_agentIndexOnCollidable[side])));
            }
        }
        for (int k = 0; k < numAgents; k++)
        {
            releaseLastSlot(track);
        }
    }

    /// Slots for numEntries new entries at the track's end, in order, as allocateSlot one after another
    /// would give them. False, with the track unchanged, when the heap refuses a sector.
    bool allocateSlots(zvpAgentNnTrack& track, int numEntries, zvpAgentNnEntry** slots)
    {
        const int size = track.getEntrySize();
        const int perSector = SECTOR_SIZE / size;
        const int numSectors = track.m_sectors.getSize();
        const int used = track.m_bytesUsedInLastSector;
        const int roomInLast = numSectors > 0 ? zvMin2(numEntries, (SECTOR_SIZE - used) / size) : 0;
        const int numNewSectors = (numEntries - roomInLast + perSector - 1) / perSector;
        zvLocalArray<zvpAgentNnSector*> sectors(numNewSectors);
        if (sectors.getCapacity() < numNewSectors)
        {
            return false;
        }
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        auto giveBack = [&]()
        {
            for (zvpAgentNnSector* sector : sectors)
            {
                heap.freeBlock(sector, int(sizeof(zvpAgentNnSector)));
            }
            return false;
        };
        for (int i = 0; i < numNewSectors; i++)
        {
            void* sector = heap.allocateBlock(int(sizeof(zvpAgentNnSector)));
            if (sector == ZV_NULL)
            {
                return giveBack();
            }
            sectors.pushBackUnchecked(static_cast<zvpAgentNnSector*>(sector));
        }
        // The capacity the list's doubling would reach one sector at a time.
        int capacity = track.m_sectors.getCapacity();
        while (capacity < numSectors + numNewSectors)
        {
            capacity = capacity > 0 ? 2 * capacity : 1;
        }
        if (capacity > track.m_sectors.getCapacity() && track.m_sectors.reserveExactly(capacity) != ZV_SUCCESS)
        {
            return giveBack();
        }
        track.m_sectors.append(sectors.begin(), numNewSectors);
        for (int k = 0; k < roomInLast; k++)
        {
            slots[k] = entryAt(track.m_sectors[numSectors - 1], used + k * size);
        }
        for (int k = roomInLast; k < numEntries; k++)
        {
            const int j = k - roomInLast;
            slots[k] = entryAt(track.m_sectors[numSectors + j / perSector], j % perSector * size);
        }
        if (numNewSectors > 0)
        {
            track.m_bytesUsedInLastSector =
                zvUint16((numEntries - roomInLast - (numNewSectors - 1) * perSector) * size);
        }
        else
        {
            track.m_bytesUsedInLastSector = zvUint16(used + numEntries * size);
        }
        return true;
    }
} // namespace

bool zvAgentNnMachine_CreateAgents(zvpAgentNnTrack& track, const zvpAgentNnNewAgent* agents, int numAgents,
                                   zvpProcessCollisionInput& input, zvpBroadPhaseParallelFor* parallelFor)
{
    if (numAgents == 0)
    {
        return true;
    }
    zvLocalArray<zvpAgentNnEntry*> entries(numAgents);
    zvLocalArray<zvUint8> recordPieces(2 * numAgents);
    if (entries.getCapacity() < numAgents || recordPieces.getCapacity() < 2 * numAgents ||
        !allocateSlots(track, numAgents, entries.begin()))
    {
        return false;
    }
    entries.setSizeUnchecked(numAgents);
    recordPieces.setSizeUnchecked(2 * numAgents);
    for (int k = 0; k < numAgents; k++)
    {
        recordPieces[2 * k] = recordPieceOf(agents[k].m_collidables[0]);
        recordPieces[2 * k + 1] = recordPieceOf(agents[k].m_collidables[1]);
    }
    std::atomic<bool> refused{false};
    NewAgents batch = {agents, entries.begin(), numAgents, recordPieces.begin(), &refused};
    if (parallelFor != ZV_NULL)
    {
        parallelFor->run(&linkRecords, &batch, RECORD_PIECES);
    }
    else
    {
        bool linked = true;
        for (int k = 0; k < numAgents; k++)
        {
            linked &= linkRecord(entries[k], agents[k].m_collidables[0], agents[k].m_collidables[1], 0);
            linked &= linkRecord(entries[k], agents[k].m_collidables[1], agents[k].m_collidables[0], 1);
        }
        refused.store(!linked, std::memory_order_relaxed);
    }
    if (refused.load(std::memory_order_relaxed))
    {
        unlinkBatch(track, agents, entries.begin(), numAgents);
        return false;
    }
    zvpCollisionDispatcher* dispatcher = input.m_dispatcher;
    for (int k = 0; k < numAgents; k++)
    {
        // The entries and the bodies were last touched on other threads.
        constexpr int AHEAD = 4;
        if (k + AHEAD < numAgents)
        {
            zvMemUtil::prefetchForWrite(entries[k + AHEAD], track.getEntrySize());
            for (const zvpLinkedCollidable* c : agents[k + AHEAD].m_collidables)
            {
                __builtin_prefetch(c->getMotionState(), 0, 0);
            }
        }
        const zvpAgentNnNewAgent& a = agents[k];
        input.m_collisionQualityInfo = dispatcher->getCollisionQualityInfo(a.m_qualityIndex);
        input.m_createPredictiveAgents = zvUint32(input.m_collisionQualityInfo->m_continuous);
        initEntry(track, entries[k], a.m_collidables[0], a.m_collidables[0], a.m_collidables[1], a.m_collidables[1], 0,
                  a.m_agentType, input, a.m_contactMgr);
    }
    return true;
}

namespace
{
    /// Entries leaving a track, as the copy pieces see them: (from, to) per copy.
    struct LeavingEntries
    {
        zvpAgentNnEntry* const* m_copies;
        int m_numCopies;
        int m_entrySize;
    };

    /// Copies each entry of the piece into its slot and points its collidables' records at the copy; an
    /// entry's records are its own, so the pieces write apart.
    void copyLeavingEntries(void* context, int piece)
    {
        const LeavingEntries& batch = *static_cast<const LeavingEntries*>(context);
        const int end = zvMin2(batch.m_numCopies, (piece + 1) * ENTRIES_PER_PIECE);
        for (int m = piece * ENTRIES_PER_PIECE; m < end; m++)
        {
            constexpr int AHEAD = 4;
            if (m + AHEAD < end)
            {
                __builtin_prefetch(batch.m_copies[2 * (m + AHEAD)], 0, 0);
                zvMemUtil::prefetchForWrite(batch.m_copies[2 * (m + AHEAD) + 1], batch.m_entrySize);
            }
            const zvpAgentNnEntry* from = batch.m_copies[2 * m];
            zvpAgentNnEntry* to = batch.m_copies[2 * m + 1];
            std::memcpy(static_cast<void*>(to), from, size_t(batch.m_entrySize));
            for (int i = 0; i < 2; ++i)
                to->m_collidable[i]->getCollisionEntries().begin()[to->m_agentIndexOnCollidable[i]].m_agentEntry = to;
        }
    }

    void runLeavingCopies(zvpBroadPhaseParallelFor* parallelFor, const LeavingEntries& batch)
    {
        const int pieces = numPieces(batch.m_numCopies);
        if (parallelFor != ZV_NULL && pieces > 1)
            parallelFor->run(&copyLeavingEntries, const_cast<LeavingEntries*>(&batch), pieces);
        else
            for (int piece = 0; piece < pieces; piece++)
                copyLeavingEntries(const_cast<LeavingEntries*>(&batch), piece);
    }

    /// The count of entries a track holds.
    int numEntriesOf(const zvpAgentNnTrack& track)
    {
        const int numSectors = track.m_sectors.getSize();
        const int size = track.getEntrySize();
        return numSectors == 0 ? 0
                               : (numSectors - 1) * (SECTOR_SIZE / size) + track.getSectorSize(numSectors - 1) / size;
    }

    /// Target tracks one batch of moves serves at most.
    constexpr int MAX_TARGETS_OF_MOVE = 2048;

    zvUint32 slotOfTarget(const zvpAgentNnTrack* target, zvUint32 mask)
    {
        return zvUint32((reinterpret_cast<zvUlong>(target) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    /// The capacity the list's doubling reaches one sector at a time.
    int grownCapacity(int capacity, int needed)
    {
        while (capacity < needed)
            capacity = capacity > 0 ? 2 * capacity : 1;
        return capacity;
    }
} // namespace

bool zvAgentNnMachine_MoveEntriesOut(zvpAgentNnTrack& track, zvpAgentNnTrack* const* targets, int numEntries,
                                     zvpBroadPhaseParallelFor* parallelFor)
{
    const int size = track.getEntrySize();
    const int perSector = SECTOR_SIZE / size;
    if (numEntries != numEntriesOf(track))
        return false;
    // The walk on positions alone: at[g] is the position the entry in slot g came from, and the moves are
    // noted in the walk's order.
    zvLocalArray<int> at(numEntries);
    zvLocalArray<int> origins(numEntries);
    if (at.getCapacity() < numEntries || origins.getCapacity() < numEntries)
        return false;
    at.setSizeUnchecked(numEntries);
    for (int g = 0; g < numEntries; g++)
        at[g] = g;
    int count = numEntries;
    int numMoves = 0;
    for (int g = 0; g < count;)
    {
        const zvpAgentNnTrack* target = targets[at[g]];
        if (target == ZV_NULL)
        {
            g++;
            continue;
        }
        if (target == &track || target->m_nnTrackType != track.m_nnTrackType || target->getEntrySize() != size)
            return false;
        origins.pushBackUnchecked(at[g]);
        numMoves++;
        count--;
        at[g] = at[count];
    }
    if (numMoves == 0)
        return true;

    // Per target track, in the order the moves first name them: its moves, and where they go. A target's
    // slots count from the start of its last sector (or of its first new one), its new sectors from
    // m_firstNewSector among all those the targets take.
    struct Target
    {
        zvpAgentNnTrack* m_track;
        int m_count;
        int m_next;
        int m_hadSectors;
        int m_numNewSectors;
        int m_firstNewSector;
    };
    // A split sheds its agents to some hundreds of islands at most: more targets than the table takes go
    // one by one.
    const int maxTargets = zvMin2(numMoves, MAX_TARGETS_OF_MOVE);
    zvUint32 tableSize = 16;
    while (tableSize < zvUint32(2 * maxTargets))
        tableSize <<= 1;
    const int tableCount = int(tableSize);
    const int numKeptSectors = (count + perSector - 1) / perSector;
    const int numSectors = track.m_sectors.getSize();
    const int numFreedSectors = numSectors - numKeptSectors;
    zvLocalArray<int> table(tableCount);
    zvLocalArray<Target> used(maxTargets);
    // Per move its target's entry in the table and its slot there.
    zvLocalArray<int> targetOf(numMoves);
    zvLocalArray<int> slotOf(numMoves);
    // The moves by the sector they leave: the kept sectors' first, then the freed ones', the last first.
    zvLocalArray<int> bySector(numSectors + 1);
    zvLocalArray<int> order(numMoves);
    // (from, to) per copy: the moves', in that order, and the tail's into the slots the moves left.
    zvLocalArray<zvpAgentNnEntry*> copies(4 * numMoves);
    if (table.getCapacity() < tableCount || used.getCapacity() < maxTargets || targetOf.getCapacity() < numMoves ||
        slotOf.getCapacity() < numMoves || bySector.getCapacity() < numSectors + 1 || order.getCapacity() < numMoves ||
        copies.getCapacity() < 4 * numMoves)
        return false;
    table.setSizeUnchecked(tableCount);
    targetOf.setSizeUnchecked(numMoves);
    slotOf.setSizeUnchecked(numMoves);
    bySector.setSizeUnchecked(numSectors + 1);
    order.setSizeUnchecked(numMoves);
    copies.setSizeUnchecked(4 * numMoves);
    for (int& entry : table)
        entry = -1;
    const zvUint32 mask = tableSize - 1;
    for (int m = 0; m < numMoves; m++)
    {
        zvpAgentNnTrack* target = targets[origins[m]];
        zvUint32 h = slotOfTarget(target, mask);
        while (table[int(h)] >= 0 && used[table[int(h)]].m_track != target)
            h = (h + 1) & mask;
        if (table[int(h)] < 0)
        {
            if (used.getSize() == maxTargets)
                return false;
            const int hadSectors = target->m_sectors.getSize() > 0 ? 1 : 0;
            table[int(h)] = used.getSize();
            used.pushBackUnchecked(
                Target{target, 0, hadSectors ? target->m_bytesUsedInLastSector / size : 0, hadSectors, 0, 0});
        }
        Target& t = used[table[int(h)]];
        t.m_count++;
        targetOf[m] = table[int(h)];
        slotOf[m] = t.m_next++;
    }
    int numNewSectors = 0;
    for (int u = 0; u < used.getSize(); u++)
    {
        Target& t = used[u];
        t.m_numNewSectors = (t.m_next + perSector - 1) / perSector - t.m_hadSectors;
        t.m_firstNewSector = numNewSectors;
        numNewSectors += t.m_numNewSectors;
    }
    // The new sector a move's slot lies in, or -1 for a target's old last sector.
    auto newSectorOf = [&](int m)
    {
        const Target& t = used[targetOf[m]];
        const int q = slotOf[m] / perSector - t.m_hadSectors;
        return q < 0 ? -1 : t.m_firstNewSector + q;
    };

    // Counting sort of the moves by the sector they leave, the kept sectors in order and the freed ones from
    // the last: the freed sectors are handed, as their moves are done, to the targets' later moves, so that
    // the heap gives out about as few sectors as the one-by-one walk, which freed the track's end as it
    // went (new memory is a page fault every eight sectors).
    auto rankOfSector = [&](int sector)
    { return sector < numKeptSectors ? sector : numSectors - 1 - sector + numKeptSectors; };
    for (int r = 0; r <= numSectors; r++)
        bySector[r] = 0;
    for (int m = 0; m < numMoves; m++)
        bySector[rankOfSector(origins[m] / perSector) + 1]++;
    for (int r = 0; r < numSectors; r++)
        bySector[r + 1] += bySector[r];
    for (int m = 0; m < numMoves; m++)
        order[bySector[rankOfSector(origins[m] / perSector)]++] = m;
    for (int r = numSectors; r > 0; r--)
        bySector[r] = bySector[r - 1];
    bySector[0] = 0;

    // The sectors the targets take: the freed ones once their moves are done, new ones before; the count
    // of new ones comes first, so that a refusal changes nothing.
    zvLocalArray<zvpAgentNnSector*> newSectors(numNewSectors);
    zvLocalArray<zvpAgentNnSector*> pool(numFreedSectors + numNewSectors);
    if (newSectors.getCapacity() < numNewSectors || pool.getCapacity() < numFreedSectors + numNewSectors)
        return false;
    newSectors.setSizeUnchecked(numNewSectors);
    for (int k = 0; k < numNewSectors; k++)
        newSectors[k] = ZV_NULL;
    // Moves up to the end of rank r run in one piece list; the ranks of a run end where it hands sectors on.
    constexpr int SECTORS_PER_RUN = 128;
    auto runEnd = [&](int r) { return r < numKeptSectors ? numKeptSectors : zvMin2(numSectors, r + SECTORS_PER_RUN); };
    // The walk below, counting only: which new sectors the runs take before the freed ones come.
    int numFresh = 0;
    {
        zvLocalArray<zvUint8> taken(numNewSectors);
        if (taken.getCapacity() < numNewSectors)
            return false;
        taken.setSizeUnchecked(numNewSectors);
        std::memset(taken.begin(), 0, size_t(numNewSectors));
        int numFree = 0;
        for (int r = 0; r < numSectors; r = runEnd(r))
        {
            for (int k = bySector[r]; k < bySector[runEnd(r)]; k++)
            {
                const int n = newSectorOf(order[k]);
                if (n >= 0 && taken[n] == 0)
                {
                    taken[n] = 1;
                    if (numFree > 0)
                        numFree--;
                    else
                        numFresh++;
                }
            }
            if (r >= numKeptSectors)
                numFree += runEnd(r) - r;
        }
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int k = 0; k < numFresh; k++)
    {
        void* sector = heap.allocateBlock(int(sizeof(zvpAgentNnSector)));
        if (sector == ZV_NULL)
        {
            for (zvpAgentNnSector* given : pool)
                heap.freeBlock(given, int(sizeof(zvpAgentNnSector)));
            return false;
        }
        pool.pushBackUnchecked(static_cast<zvpAgentNnSector*>(sector));
    }
    for (int u = 0; u < used.getSize(); u++)
    {
        zvpAgentNnTrack& target = *used[u].m_track;
        const int needed = target.m_sectors.getSize() + used[u].m_numNewSectors;
        const int capacity = grownCapacity(target.m_sectors.getCapacity(), needed);
        if (capacity > target.m_sectors.getCapacity() && target.m_sectors.reserveExactly(capacity) != ZV_SUCCESS)
        {
            for (zvpAgentNnSector* given : pool)
                heap.freeBlock(given, int(sizeof(zvpAgentNnSector)));
            return false;
        }
    }

    auto entryAtPosition = [&](int position)
    { return entryAt(track.m_sectors[position / perSector], position % perSector * size); };
    // Every copy's two places, worked out before any is made: a freed sector joins the pool only after
    // the runs that read it.
    for (int r = 0; r < numSectors; r = runEnd(r))
    {
        for (int k = bySector[r]; k < bySector[runEnd(r)]; k++)
        {
            const int m = order[k];
            const Target& t = used[targetOf[m]];
            const int n = newSectorOf(m);
            zvpAgentNnSector* sector;
            if (n < 0)
                sector = t.m_track->m_sectors[t.m_track->m_sectors.getSize() - 1];
            else
            {
                if (newSectors[n] == ZV_NULL)
                {
                    newSectors[n] = pool.back();
                    pool.popBack();
                }
                sector = newSectors[n];
            }
            copies[2 * k] = entryAtPosition(origins[m]);
            copies[2 * k + 1] = entryAt(sector, slotOf[m] % perSector * size);
        }
        if (r >= numKeptSectors)
            for (int q = r; q < runEnd(r); q++)
                pool.pushBackUnchecked(track.m_sectors[numSectors - 1 - q + numKeptSectors]);
    }
    // A slot whose entry changed held one that moved (out of a kept sector, in the first run), and the
    // tail's entries are only read.
    int numFills = 0;
    zvpAgentNnEntry** fills = copies.begin() + 2 * numMoves;
    for (int g = 0; g < count; g++)
        if (at[g] != g)
        {
            fills[2 * numFills] = entryAtPosition(at[g]);
            fills[2 * numFills + 1] = entryAtPosition(g);
            numFills++;
        }
    if (zvMultiThreadCheck::isGlobalActive())
        for (int c = 0; c < numMoves + numFills; c++)
            for (int i = 0; i < 2; ++i)
                zvpRigidBodyAccess::checkIslandWriteAccess(zvpGetRigidBody(copies[2 * c]->m_collidable[i]));
    bool filled = false;
    for (int r = 0; r < numSectors; r = runEnd(r))
    {
        // The fills read the freed sectors' staying entries: before any of those is handed on.
        if (r >= numKeptSectors && !filled)
        {
            runLeavingCopies(parallelFor, LeavingEntries{fills, numFills, size});
            filled = true;
        }
        const int first = bySector[r];
        runLeavingCopies(parallelFor, LeavingEntries{copies.begin() + 2 * first, bySector[runEnd(r)] - first, size});
    }
    if (!filled)
        runLeavingCopies(parallelFor, LeavingEntries{fills, numFills, size});

    // The track ends at its new count without its freed sectors, which the targets hold or the pool gives
    // back; the targets' new sectors follow their last.
    track.m_sectors.setSize(numKeptSectors);
    const int inLast = count - (numKeptSectors - 1) * perSector;
    track.m_bytesUsedInLastSector = zvUint16(count == 0 || inLast == perSector ? SECTOR_SIZE : inLast * size);
    if (numFreedSectors > 0)
        shrinkStorage(track.m_sectors);
    for (zvpAgentNnSector* left : pool)
        heap.freeBlock(left, int(sizeof(zvpAgentNnSector)));
    for (int u = 0; u < used.getSize(); u++)
    {
        const Target& t = used[u];
        zvpAgentNnTrack& target = *t.m_track;
        target.m_sectors.append(newSectors.begin() + t.m_firstNewSector, t.m_numNewSectors);
        const int inLastOfTarget = t.m_next - (t.m_next - 1) / perSector * perSector;
        target.m_bytesUsedInLastSector = zvUint16(inLastOfTarget * size);
    }
    return true;
}

void zvAgentNnMachine_DestroyTrack(zvpAgentNnTrack& track, zvpCollisionDispatcher* dispatcher,
                                   zvpConstraintOwner* owner)
{
    ZV_ASSERT(0xF0FF0002, !track.m_sectors.getSize(), "!track.m_sectors.getSize()");
    while (track.m_sectors.getSize())
        zvAgentNnMachine_DestroyAgentEntry(track, lastEntry(track), dispatcher, owner);
}

namespace
{
    zvpAgentNnEntry* allocateEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entryFromOtherTrack,
                                   zvpAgentNnSpareSectors* spares)
    {
        ZV_ASSERT(0xF45BA902, entryFromOtherTrack->m_nnTrackType == track.m_nnTrackType,
                  "The entry's track type does not match the track's track type");
        zvpAgentNnEntry* slot = allocateSlot(track, spares);
        if (slot == ZV_NULL)
        {
            return ZV_NULL;
        }
        copyEntry(slot, entryFromOtherTrack, track.getEntrySize());
        repoint(slot);
        return slot;
    }
} // namespace

zvpAgentNnEntry* zvAgentNnMachine_AllocateEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entryFromOtherTrack)
{
    return allocateEntry(track, entryFromOtherTrack, ZV_NULL);
}

zvpAgentNnEntry* zvAgentNnMachine_AllocateEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entryFromOtherTrack,
                                                zvpAgentNnSpareSectors& spares)
{
    return allocateEntry(track, entryFromOtherTrack, &spares);
}

zvpAgentNnSpareSectors::~zvpAgentNnSpareSectors()
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (zvpAgentNnSector* sector : m_sectors)
        heap.freeBlock(sector, int(sizeof(zvpAgentNnSector)));
}

bool zvAgentNnMachine_ReserveEntries(zvpAgentNnTrack& track, int count, zvpAgentNnSpareSectors& spares)
{
    if (count <= 0)
        return true;
    const int size = track.getEntrySize();
    const int perSector = SECTOR_SIZE / size;
    const int numSectors = track.m_sectors.getSize();
    const int freeInLast = numSectors == 0 ? 0 : (SECTOR_SIZE - track.m_bytesUsedInLastSector) / size;
    const int numNew = zvMax2(0, count - freeInLast + perSector - 1) / perSector;
    if (numNew == 0)
        return true;
    if (track.m_sectors.getCapacity() < numSectors + numNew &&
        track.m_sectors.reserve(numSectors + numNew) != ZV_SUCCESS)
        return false;
    if (spares.m_sectors.reserve(spares.m_sectors.getSize() + numNew) != ZV_SUCCESS)
        return false;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int k = 0; k < numNew; k++)
    {
        void* sector = heap.allocateBlock(int(sizeof(zvpAgentNnSector)));
        if (sector == ZV_NULL)
            return false;
        spares.m_sectors.pushBackUnchecked(static_cast<zvpAgentNnSector*>(sector));
    }
    return true;
}

bool zvAgentNnMachine_ReserveSectors(zvpAgentNnTrack& track, int numSectors)
{
    const int needed = track.m_sectors.getSize() + numSectors;
    return numSectors <= 0 || track.m_sectors.getCapacity() >= needed || track.m_sectors.reserve(needed) == ZV_SUCCESS;
}

bool zvAgentNnMachine_AppendTrack(zvpAgentNnTrack& track, zvpAgentNnTrack& other)
{
    if (track.m_nnTrackType != other.m_nnTrackType)
    {
        ZV_ASSERT(0xF45BA903, false, "Cannot append tracks of different types.");
        return false;
    }
    // The list's room comes before the first entry moves: refused, neither track has changed.
    if (!zvAgentNnMachine_ReserveSectors(track, other.m_sectors.getSize()))
        return false;
    const int size = track.getEntrySize();
    while (track.m_sectors.getSize() && track.m_bytesUsedInLastSector + size <= SECTOR_SIZE &&
           other.m_sectors.getSize())
    {
        zvAgentNnMachine_AllocateEntry(track, lastEntry(other));
        releaseLastSlot(other);
    }
    if (other.m_sectors.getSize())
    {
        track.m_sectors.append(other.m_sectors.begin(), other.m_sectors.getSize());
        track.m_bytesUsedInLastSector = other.m_bytesUsedInLastSector;
        other.m_sectors.clearAndDeallocate();
        other.m_bytesUsedInLastSector = zvUint16(SECTOR_SIZE);
    }
    return true;
}

bool zvAgentNnMachine_AppendTrackInEitherList(zvpAgentNnTrack& track, zvpAgentNnTrack& other)
{
    if (zvAgentNnMachine_AppendTrack(track, other))
        return true;
    typedef zvArrayBase<zvpAgentNnSector*> List;
    const int numOwn = track.m_sectors.getSize();
    // Only a block of other's own can be handed over, not its in-place slot.
    if (track.m_nnTrackType != other.m_nnTrackType || (other.m_sectors.getCapacityAndFlags() & List::DONT_DEALLOCATE_FLAG) ||
        other.m_sectors.getCapacity() < numOwn + other.m_sectors.getSize())
        return false;
    // The same moves as the append: the track's last sector fills from other's last entries first.
    const int size = track.getEntrySize();
    while (numOwn && track.m_bytesUsedInLastSector + size <= SECTOR_SIZE && other.m_sectors.getSize())
    {
        zvAgentNnMachine_AllocateEntry(track, lastEntry(other));
        releaseLastSlot(other);
    }
    const int numOther = other.m_sectors.getSize();
    if (numOther == 0)
        return true;
    zvpAgentNnSector** sectors = other.m_sectors.begin();
    for (int i = numOther - 1; i >= 0; --i)
        sectors[numOwn + i] = sectors[i];
    for (int i = 0; i < numOwn; ++i)
        sectors[i] = track.m_sectors[i];
    const int capacity = other.m_sectors.getCapacity();
    other.m_sectors.setDataUserFree(ZV_NULL, 0, 0);
    track.m_sectors.clearAndDeallocate();
    track.m_sectors.setDataAutoFree(sectors, numOwn + numOther, capacity);
    track.m_bytesUsedInLastSector = other.m_bytesUsedInLastSector;
    other.m_sectors.clearAndDeallocate();
    other.m_bytesUsedInLastSector = zvUint16(SECTOR_SIZE);
    return true;
}

void zvAgentNnMachine_CheckTrack(const zvpAgentNnTrack& track)
{
    const int size = track.getEntrySize();
    for (int s = 0; s < track.m_sectors.getSize(); ++s)
        for (int offset = 0; offset < track.getSectorSize(s); offset += size)
        {
            const zvpAgentNnEntry* entry = entryAt(track.m_sectors[s], offset);
            ZV_ASSERT(0xF45BA902, entry->m_nnTrackType == track.m_nnTrackType,
                      "The entry's track type does not match the track's track type");
            for (int i = 0; i < 2; ++i)
            {
                const zvArray<zvpLinkedCollidable::CollisionEntry>& entries =
                    entry->m_collidable[i]->getCollisionEntries();
                const int idx = entry->m_agentIndexOnCollidable[i];
                const bool inRange = idx < entries.getSize();
                ZV_ASSERT(i ? 0xF0FF0087 : 0xF0FF0084, inRange && entries[idx].m_agentEntry == entry,
                          "entry->m_collidable[" << i << "]->getCollisionEntriesNonDeterministic()[idx" << i
                                                 << "].m_agentEntry == entry");
                ZV_ASSERT(i ? 0xF0FF0086 : 0xF0FF0085, inRange && entries[idx].m_partner == entry->m_collidable[1 - i],
                          "entry->m_collidable[" << i << "]->getCollisionEntriesNonDeterministic()[idx" << i
                                                 << "].m_partner == entry->m_collidable[" << (1 - i) << "]");
                int found = 0;
                for (const zvpLinkedCollidable::CollisionEntry& e : entries)
                    found += e.m_agentEntry == entry;
                ZV_ASSERT(0xF0FF0002, found <= 1, "Duplicated Pntr to an agent entry found");
                ZV_ASSERT(0xF0FF0004, found >= 1, "Cannot find an agent");
            }
        }
}

void zvAgentNnMachine_CalcLinearMotionEstimate(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal deltaTime,
                                               zvVector4f& estimateOut)
{
    zvVector4f linear[2];
    zvReal angular[2];
    const zvpCdBody* bodies[2] = {&bodyA, &bodyB};
    for (int i = 0; i < 2; ++i)
    {
        linear[i].setZero();
        angular[i] = 0.0f;
        if (!hasMotionState(*bodies[i]))
            continue;
        const zvMotionState& ms = motionOf(*bodies[i]);
        const zvSweptTransformf& st = ms.getSweptTransform();
        const zvReal f = deltaTime * st.getInvDeltaTime().getReal();
        ZV_ASSERT(0xAD56DAAA, f <= 1.01f, "Internal error: input for TIM calculation may be corrupted.");
        linear[i].setSub(st.m_centerOfMass1, st.m_centerOfMass0);
        linear[i].setMul(linear[i], zvSimdReal(f));
        angular[i] = f * ms.m_deltaAngle.getComponent<3>() * ms.m_objectRadius;
    }
    estimateOut.setSub(linear[1], linear[0]);
    estimateOut.setComponent<3>(angular[0] + angular[1]);
}

namespace
{
    /// Runs one entry; returns true when the separating-normal cache skipped it.
    bool processEntry(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                      const zvpCdBody* bodyA, const zvpCdBody* bodyB)
    {
        const int command = entry->m_streamCommand;
        if (command & zvAgent3::STREAM_TRANSFORM_FLAG)
        {
            zvpAgentNnTransformLevels levelsA, levelsB;
            zvUint8 flag = 0;
            const zvpCdBody* leafA = zvAgentNnMachine_InitCdBodies(bodyA, levelsA, flag);
            const zvpCdBody* leafB = zvAgentNnMachine_InitCdBodies(bodyB, levelsB, flag);
            if (!leafA || !leafB)
                return false;
            entry->m_streamCommand = zvUint8(command & ~zvAgent3::STREAM_TRANSFORM_FLAG);
            const bool skipped = processEntry(entry, input, output, leafA, leafB);
            entry->m_streamCommand = zvUint8(entry->m_streamCommand | zvAgent3::STREAM_TRANSFORM_FLAG);
            return skipped;
        }
        switch (command)
        {
        case zvAgent3::STREAM_NULL:
            return false;
        case zvAgent3::STREAM_CALL_BRIDGE:
        {
            zvpCollisionAgent* agent = *reinterpret_cast<zvpCollisionAgent**>(agentDataOf(entry));
            agent->processCollision(*bodyA, *bodyB, input, output);
            return false;
        }
        case zvAgent3::STREAM_CALL:
        case zvAgent3::STREAM_CALL_WITH_TIM:
            break;
        default:
            ZV_ASSERT(0xF0DE82EA, false, "Unknown Stream Command in zvAgentNnMachine_ProcessAgent");
            return false;
        }

        const Funcs* f = funcsOf(input, entry);
        if (!f)
            return false;
        zvpAgent3ProcessInput in;
        fillInput(in, bodyA, bodyB, input, entry->m_contactMgr);
        zvAgentNnMachine_CalcLinearMotionEstimate(*bodyA, *bodyB, input.m_stepInfo.m_deltaTime, in.m_linearTimInfo);
        zvpAgentData* data = agentDataOf(entry);

        zvVector4f* separatingNormal = ZV_NULL;
        if (command == zvAgent3::STREAM_CALL_WITH_TIM)
        {
            zvpAgentNnMachineTimEntry* tim = timOf(entry);
            separatingNormal = &tim->m_separatingNormal;
            bool cached = true;
            if (!sameBits(tim->m_timeOfSeparatingNormal, input.m_stepInfo.m_startTime))
            {
                if (input.m_collisionQualityInfo && input.m_collisionQualityInfo->m_continuous && f->m_sepNormalFunc)
                {
                    // Refresh the cached normal from the bodies at the step's start.
                    zvTransformf startA, startB;
                    transformAtStart(*bodyA, startA);
                    transformAtStart(*bodyB, startB);
                    zvpCdBody atStartA(*bodyA), atStartB(*bodyB);
                    atStartA.setTransform(&startA);
                    atStartB.setTransform(&startB);
                    zvpAgent3Input startIn;
                    fillInput(startIn, &atStartA, &atStartB, input, entry->m_contactMgr);
                    f->m_sepNormalFunc(startIn, entry, data, tim->m_separatingNormal);
                }
                else
                {
                    tim->m_separatingNormal.set(0, 0, 0, -REAL_MAX);
                    cached = false;
                }
            }
            tim->m_timeOfSeparatingNormal = input.m_stepInfo.m_endTime;
            in.m_distAtT1 = -REAL_MAX;
            if (cached)
            {
                const zvVector4f& n = tim->m_separatingNormal;
                const zvReal d = n.getComponent<3>() -
                                 (n.dot<3>(in.m_linearTimInfo).getReal() + in.m_linearTimInfo.getComponent<3>());
                if (d >= input.m_tolerance)
                {
                    tim->m_separatingNormal.setComponent<3>(d);
                    if (entry->m_numContactPoints && f->m_cleanupFunc)
                    {
                        const zvpAgentData* end =
                            f->m_cleanupFunc(entry, data, entry->m_contactMgr, output.m_constraintOwner);
                        ZV_ASSERT(0xF0436DF0, !beyondEntry(entry, end), "Agent exceeding its size");
                    }
                    return true;
                }
                in.m_distAtT1 = d;
            }
        }
        const zvpAgentData* end = f->m_processFunc(in, entry, data, separatingNormal, output);
        ZV_ASSERT(separatingNormal ? 0xF0436DF0 : 0xF0436DEF, !beyondEntry(entry, end), "Agent exceeding its size");
        return false;
    }

    bool processAgent(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
    {
        ZV_TIMER_BEGIN("TtProcessNnEntry");
        const bool skipped = processEntry(entry, input, output, entry->m_collidable[0], entry->m_collidable[1]);
        ZV_TIMER_END();
        return skipped;
    }
} // namespace

void zvAgentNnMachine_ProcessAgent(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                   zvpProcessCollisionOutput& output)
{
    processAgent(entry, input, output);
}

void zvAgentNnMachine_ProcessEntry(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                   zvpProcessCollisionOutput& output)
{
    processAgent(entry, input, output);
}

int zvAgentNnMachine_ProcessTrackDiscrete(zvpConstraintOwner* owner, zvpAgentNnTrack& track,
                                          const zvpProcessCollisionInput& input)
{
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    void* mem = stack.allocateBlock(int(sizeof(zvpProcessCollisionOutput)));
    zvpProcessCollisionOutput& output = *new (mem) zvpProcessCollisionOutput(owner);
    const int size = track.getEntrySize();
    int skipped = 0;
    bool outOfMemory = false;
    // The agents read the quality of their own pair, as a single entry's collide sets it; the caller's
    // value comes back at the end.
    zvpProcessCollisionInput& in = const_cast<zvpProcessCollisionInput&>(input);
    const zvpCollisionQualityInfo* const callerQuality = input.m_collisionQualityInfo;
    zvAgentNnMachine::forEachEntry(
        track.m_sectors.begin(), track.m_sectors.getSize(), track.m_bytesUsedInLastSector, size,
        [&](zvpAgentNnEntry* entry)
        {
            output.reset();
            in.m_collisionQualityInfo = input.m_dispatcher->getCollisionQualityInfo(entry->m_collisionQualityIndex);
            skipped += processAgent(entry, input, output);
            if (zvGetOutOfMemoryState())
            {
                outOfMemory = true;
                return false;
            }
            if (!output.isEmpty())
                entry->m_contactMgr->processContact(*entry->m_collidable[0], *entry->m_collidable[1], input, output);
            return true;
        });
    in.m_collisionQualityInfo = callerQuality;
    output.~zvpProcessCollisionOutput();
    stack.freeBlock(mem, int(sizeof(zvpProcessCollisionOutput)));
    if (!outOfMemory)
        ZV_MONITOR_ADD_VALUE("MinumTim", skipped);
    return skipped;
}

namespace
{
    /// The record a time operation forwards to, after update has adjusted a TIM entry's cache;
    /// null for an empty entry or an unknown command (reported).
    template <typename TimUpdate>
    const Funcs* forwardTimeOperation(zvpAgentNnEntry* entry, const zvpCollisionInput& input, TimUpdate update)
    {
        const int command = entry->m_streamCommand;
        if (command == zvAgent3::STREAM_NULL)
            return ZV_NULL;
        const int base = command & ~zvAgent3::STREAM_TRANSFORM_FLAG;
        if (base == zvAgent3::STREAM_CALL_WITH_TIM)
            update(*timOf(entry));
        else if (base != zvAgent3::STREAM_CALL && base != zvAgent3::STREAM_CALL_BRIDGE)
        {
            reportUnknownCommand();
            return ZV_NULL;
        }
        return funcsOf(input, entry);
    }
} // namespace

void zvAgentNnMachine_InvalidateTimInEntry(zvpAgentNnEntry* entry, const zvpCollisionInput& input)
{
    const Funcs* f = forwardTimeOperation(entry, input,
                                          [](zvpAgentNnMachineTimEntry& tim)
                                          {
                                              tim.m_timeOfSeparatingNormal = invalidTimeStamp();
                                              tim.m_separatingNormal.setZero();
                                          });
    if (f && f->m_invalidateTimFunc)
        f->m_invalidateTimFunc(entry, agentDataOf(entry), input);
}

void zvAgentNnMachine_WarpTimeInEntry(zvpAgentNnEntry* entry, zvReal oldTime, zvReal newTime,
                                      const zvpCollisionInput& input)
{
    const Funcs* f = forwardTimeOperation(entry, input,
                                          [&](zvpAgentNnMachineTimEntry& tim) {
                                              tim.m_timeOfSeparatingNormal =
                                                  tim.m_timeOfSeparatingNormal == oldTime ? newTime : -1.0f;
                                          });
    if (f && f->m_warpTimeFunc)
        f->m_warpTimeFunc(entry, agentDataOf(entry), oldTime, newTime, input);
}

void zvAgentNnMachine_UpdateShapeCollectionFilter(zvpAgentNnEntry* entry, const zvpCollisionInput& input,
                                                  zvpConstraintOwner* owner)
{
    const int command = entry->m_streamCommand;
    if (command == zvAgent3::STREAM_NULL)
        return;
    const int base = command & ~zvAgent3::STREAM_TRANSFORM_FLAG;
    if (base != zvAgent3::STREAM_CALL && base != zvAgent3::STREAM_CALL_WITH_TIM && base != zvAgent3::STREAM_CALL_BRIDGE)
    {
        ZV_ASSERT(0xF0000001, false, "Unknown command in zvAgentNnMachine_UpdateShapeCollectionFilter");
        return;
    }
    const zvpCdBody* bodyA = entry->m_collidable[0];
    const zvpCdBody* bodyB = entry->m_collidable[1];
    zvpAgentNnTransformLevels levelsA, levelsB;
    if (command & zvAgent3::STREAM_TRANSFORM_FLAG)
    {
        zvUint8 flag = 0;
        bodyA = zvAgentNnMachine_InitCdBodies(bodyA, levelsA, flag);
        bodyB = zvAgentNnMachine_InitCdBodies(bodyB, levelsB, flag);
        if (!bodyA || !bodyB)
            return;
    }
    if (const Funcs* f = funcsOf(input, entry))
        if (f->m_updateFilterFunc)
            f->m_updateFilterFunc(entry, agentDataOf(entry), *bodyA, *bodyB, input, entry->m_contactMgr, owner);
}
