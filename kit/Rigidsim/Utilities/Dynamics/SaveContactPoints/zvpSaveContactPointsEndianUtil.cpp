/*
 * Reverses, in place, the bytes of the multi-byte fields inside saved collision-agent entries. The
 * public functions hand a single entry to walkEntry or a whole track to walkTrack, and those two
 * call each other as deep as tracks are nested. One flag turns the walk from a dry run into a
 * conversion, and conversions make the dry run first. describeEntry reads an entry's size and
 * offsets from bytes not yet swapped, so describing has to come before swapping at each entry.
 * Sector counts, sub-track places and the atom's fields are used as plain numbers and must already
 * be in this machine's order.
 */
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsEndianUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSavedAgentStream.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
    typedef zvpSerializedAgentNnEntry Entry;
    using zvpSavedAgentStream::EntryInfo;

    ZV_FORCE_INLINE void swap16(zvUint8* p)
    {
        std::swap(p[0], p[1]);
    }
    // Exchanges the outer pair, then the inner pair: 11 22 33 44 becomes 44 33 22 11. Working on
    // bytes, it needs no alignment.
    ZV_FORCE_INLINE void swap32(zvUint8* p)
    {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
    // Each component is reversed by itself; reversing all 16 bytes in one go would also exchange
    // the first component with the last.
    ZV_FORCE_INLINE void swapVector(zvUint8* p)
    {
        for (int i = 0; i < 4; ++i)
            swap32(p + 4 * i);
    }

    /// The GSK cache's vertex ids and the manifold's point ids and vertex-id block.
    void swapGskData(zvUint8* data)
    {
        for (int i = 0; i < 4; ++i)
            swap16(data + 2 * i);
        zvUint8* manifold = data + sizeof(zvpGskCache);
        // The counts are single bytes, so they read the same in either byte order.
        const int numPoints = manifold[2];
        for (int i = 0; i < numPoints; ++i)
            swap16(manifold + 6 + 8 * i);
        const int numVerts = manifold[0] + manifold[1];
        // With 2 points, the point ids lie at 6 and 14 and this block starts at 4 + 16 = 20;
        // counts of 3 and 2 then give five ids, the last at 28.
        for (int j = 0; j < numVerts; ++j)
            swap16(manifold + 4 + 8 * numPoints + 2 * j);
    }

    /// The head fields behind the pointers and the agent's own data; describeEntry has checked every offset.
    void swapEntryBytes(zvUint8* entry, const EntryInfo& info, bool isNn)
    {
        // Must return before the normal is reached, because that is addressed 16 bytes in front of
        // the data offset.
        if (info.m_dataOffset == 0)
            return;
        if (!isNn)
        {
            swap32(entry + 4);
            swap32(entry + 8);
        }
        if (info.m_hasSeparatingNormal)
        {
            // The time stands directly behind the plain head, whose size depends on the kind of
            // entry, while the normal is found backwards from the agent's data.
            const int timeAt = isNn ? int(sizeof(zvpAgentNnEntry)) : int(sizeof(zvpAgent1nMachineEntry));
            swap32(entry + timeAt);
            swapVector(entry + info.m_dataOffset - 16);
        }
        zvUint8* data = entry + info.m_dataOffset;
        switch (info.m_agentType)
        {
        case Entry::BOX_BOX_AGENT3:
        {
            const int numPoints = data[offsetof(zvpBoxBoxManifold, m_numPoints)];
            for (int i = 0; i < numPoints; ++i)
                swap16(data + 2 + 4 * i);
            swapVector(data + offsetof(zvpBoxBoxManifold, m_cachedNormal));
            swap32(data + offsetof(zvpBoxBoxManifold, m_packedNormal));
            break;
        }
        case Entry::CAPSULE_TRIANGLE_AGENT3:
            for (int i = 0; i < 3; ++i)
            {
                // The 16-bit values lie at 0, 2 and 4 and the 32-bit values at 8, 12 and 16, so
                // bytes 6 and 7 are left alone.
                swap16(data + 2 * i);
                swap32(data + 8 + 4 * i);
            }
            swap32(data + 20);
            swap32(data + 24);
            break;
        // GSK data is converted only when the agent has no nested track; with one, walkEntry has
        // the track's entries converted by walkTrack instead.
        case Entry::CONVEX_LIST_AGENT3:
            if (info.m_nestedTrackOffset < 0)
                swapGskData(data);
            break;
        case Entry::PRED_GSK_AGENT3:
        case Entry::PRED_GSK_CYLINDER_AGENT3:
            swapGskData(data);
            break;
        default:
            break;
        }
    }

    zvResult walkTrack(const zvpCollisionDispatcher& dispatcher, zvpSerializedTrack1nInfo& track, bool swap);
    /// offsetInSector: the entry's offset in its sector, -1 for an Nn entry (whose agent takes track as it is).
    zvResult walkEntry(const zvpCollisionDispatcher& dispatcher, zvUint8* entry, int room,
                       zvpSerializedTrack1nInfo* track, int offsetInSector, bool swap, int& sizeOut, bool& usedOut)
    {
        usedOut = false;
        const bool isNn = offsetInSector < 0;
        EntryInfo info;
        const int nnSize = isNn ? zvpSavedAgentStream::getNnEntrySizeOf(entry, room) : 0;
        if (zvpSavedAgentStream::describeEntry(dispatcher, entry, room, isNn, nnSize, zvpSavedAgentStream::PURPOSE_LOAD,
                                               info)
                .isFailure())
            return ZV_FAILURE;
        sizeOut = info.m_size;
        // In a sector the candidate belongs to this entry only if its offset is exactly where the
        // agent keeps its track: an entry at 64 with a nested offset of 32 takes a sub-track at
        // 96. The isNn test comes first, so that the cast is made only for tracks that are
        // sub-tracks.
        const bool holdsTrack = track && info.m_nestedTrackOffset >= 0 &&
                                (isNn || static_cast<zvpSerializedSubTrack1nInfo*>(track)->m_offsetInSector ==
                                             offsetInSector + info.m_nestedTrackOffset);
        if (holdsTrack)
        {
            if (walkTrack(dispatcher, *track, swap).isFailure())
                return ZV_FAILURE;
            usedOut = true;
        }
        else if (isNn && track && !track->m_sectors.isEmpty())
        {
            // An Nn agent without a nested track accepts an empty track but not one with sectors,
            // which nothing would convert. A sector entry with a foreign candidate still succeeds
            // with usedOut false, and walkTrack decides what becomes of the candidate.
            ZV_WARN(0xAD810234, "Track has not been used.");
            return ZV_FAILURE;
        }
        if (swap)
            swapEntryBytes(entry, info, isNn);
        return ZV_SUCCESS;
    }

    /// A sub-track's place as one number, sectors 512 bytes apart; sound places grow along the walk.
    ZV_FORCE_INLINE zvInt64 placeOf(const zvpSerializedSubTrack1nInfo& s)
    {
        // Sector 2, offset 40 gives 2 * 512 + 40 = 1064. The index is widened before multiplying,
        // so a large one cannot overflow an int.
        return zvInt64(s.m_sectorIndex) * zvpAgent1nSector::SECTOR_SIZE + s.m_offsetInSector;
    }

    zvResult walkTrack(const zvpCollisionDispatcher& dispatcher, zvpSerializedTrack1nInfo& track, bool swap)
    {
        if (!track.isValid())
            return ZV_FAILURE;
        const int numSubTracks = track.m_subTracks.getSize();
        // Index of the first sub-track not yet taken. It only moves forward, at most one step per
        // entry, so sub-tracks have to be stored in the order in which the walk meets their
        // agents.
        int next = 0;
        for (int j = 0; j < track.m_sectors.getSize(); ++j)
        {
            zvpAgent1nSector* sector = track.m_sectors[j];
            // Compared as unsigned, so a count that would be negative as an int is refused too,
            // and the cast below keeps the value.
            if (sector->m_bytesAllocated > zvUint32(zvpAgent1nSector::NET_SECTOR_SIZE))
            {
                ZV_WARN(0xAD810230, "unsigned(m_bytesAllocated) <= NET_SECTOR_SIZE");
                return ZV_FAILURE;
            }
            const int used = int(sector->m_bytesAllocated);
            for (int offset = 0; offset < used;)
            {
                zvUint8* entry = sector->m_data + offset;
                // The next sub-track, when it lies in this sector; the entry's agent decides whether it is its own.
                zvpSerializedSubTrack1nInfo* candidate = ZV_NULL;
                if (next < numSubTracks && track.m_subTracks[next]->m_sectorIndex == j)
                    candidate = track.m_subTracks[next];
                int size = 0;
                bool usedSubTrack = false;
                if (walkEntry(dispatcher, entry, used - offset, candidate, offset, swap, size, usedSubTrack)
                        .isFailure())
                    return ZV_FAILURE;
                if (usedSubTrack)
                    ++next;
                offset += size;
                // A sub-track at or before what has been walked that no entry took lies outside every agent.
                if (next < numSubTracks &&
                    placeOf(*track.m_subTracks[next]) < zvInt64(j) * zvpAgent1nSector::SECTOR_SIZE + offset)
                {
                    // After a 48-byte entry at the start of sector 1 the walk stands at 512 + 48 =
                    // 560. An untaken sub-track at offset 32 has place 544 and fails here; one at
                    // offset 80, place 592, waits for a later entry.
                    ZV_WARN(0xAD810231, "Track has not been used.");
                    return ZV_FAILURE;
                }
            }
        }
        if (next < numSubTracks)
        {
            // What is left over names a sector or an offset that the walk never reached.
            ZV_WARN(0xAD810232, "Not all subTracks have their endianness swapped.");
            return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }

    const zvpCollisionDispatcher* dispatcherOf(const zvpCollisionInput& input)
    {
        ZV_ASSERT(0xAD810233, input.m_dispatcher, "The collision input has no dispatcher.");
        return input.m_dispatcher;
    }
} // namespace

// On refusal sizeOut keeps its old value and subTrackUsedOut is false, since the dry run writes to
// locals.
zvResult zvpSaveContactPointsEndianUtil::swapAgentStreamCommand(const zvpCollisionInput& input, zvUint8* entry,
                                                                int room, zvpSerializedTrack1nInfo* subTrack,
                                                                int offsetInSector, int& sizeOut, bool& subTrackUsedOut)
{
    subTrackUsedOut = false;
    const zvpCollisionDispatcher* dispatcher = dispatcherOf(input);
    if (!dispatcher)
        return ZV_FAILURE;
    // Check everything first, so that a refused entry is left as it was.
    int size = 0;
    bool used = false;
    if (walkEntry(*dispatcher, entry, room, subTrack, offsetInSector, false, size, used).isFailure())
        return ZV_FAILURE;
    // The result is not looked at: this walk repeats the checks just passed, and describes each
    // entry before swapping it.
    walkEntry(*dispatcher, entry, room, subTrack, offsetInSector, true, sizeOut, subTrackUsedOut);
    return ZV_SUCCESS;
}

zvResult zvpSaveContactPointsEndianUtil::checkTrack(const zvpCollisionDispatcher& dispatcher,
                                                    const zvpSerializedTrack1nInfo& track)
{
    // The walk without swapping only reads.
    return walkTrack(dispatcher, const_cast<zvpSerializedTrack1nInfo&>(track), false);
}

zvResult zvpSaveContactPointsEndianUtil::swapTrack(const zvpCollisionInput& input, zvpSerializedTrack1nInfo& track)
{
    const zvpCollisionDispatcher* dispatcher = dispatcherOf(input);
    // The null test has to come first, because checkTrack takes the dispatcher by reference.
    if (!dispatcher || checkTrack(*dispatcher, track).isFailure())
        return ZV_FAILURE;
    walkTrack(*dispatcher, track, true);
    return ZV_SUCCESS;
}

zvResult zvpSaveContactPointsEndianUtil::swapSerializedEntry(const zvpCollisionInput& input,
                                                             zvpSerializedAgentNnEntry& record)
{
    int size = 0;
    bool used = false;
    if (swapAgentStreamCommand(input, record.m_nnEntryData, Entry::NN_ENTRY_DATA_SIZE, &record.m_trackInfo, -1, size,
                               used)
            .isFailure())
        return ZV_FAILURE;
    // The mark is written in this machine's order whichever way the bytes were turned. A second
    // call would turn them back and leave the same mark, so call this once, on a record in the
    // other order.
    const zvUint32 mark = Entry::ENDIAN_CHECK_VALUE;
    std::memcpy(record.m_endianCheckBuffer, &mark, sizeof(mark));

    const zvpSimpleContactConstraintAtom& atom = record.m_atom;
    const int striding = atom.m_contactPointPropertiesStriding;
    const int numUserDatas = atom.m_numUserDatasForBodyA + atom.m_numUserDatasForBodyB;
    const int fixedSize = int(sizeof(zvpContactPointProperties));
    // A striding that cannot hold the record's words is damaged: leave the stream alone.
    if (striding == 0 || striding < fixedSize + 4 * numUserDatas)
        return ZV_SUCCESS;
    // Reached only with a striding that is not 0, so the division is defined. It rounds down: 100
    // bytes at a striding of 48 make 2 records, and the last 4 bytes stay as they are.
    const int numRecords = record.m_propertiesStream.getSize() / striding;
    for (int i = 0; i < numRecords; ++i)
    {
        zvUint8* p = record.m_propertiesStream.begin() + i * striding;
        swap32(p + offsetof(zvpContactPointProperties, m_solverDistance));
        swap32(p + offsetof(zvpContactPointProperties, m_impulseApplied));
        swap32(p + offsetof(zvpContactPointProperties, m_internalSolverData));
        swap32(p + offsetof(zvpContactPointProperties, m_userData));
        // The user data words follow the fixed part without a gap; bytes between them and the next
        // record are not touched.
        for (int k = 0; k < numUserDatas; ++k)
            swap32(p + fixedSize + 4 * k);
    }
    return ZV_SUCCESS;
}
