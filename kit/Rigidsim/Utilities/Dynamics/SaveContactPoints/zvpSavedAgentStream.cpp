/*
 * Decodes a single entry of an agent stream, given as raw bytes, into its size, its kind of agent,
 * the start of its agent data and the position of a nested track. The command byte picks the
 * header layout, the dispatcher maps the agent type byte to a serialised kind, and that kind
 * decides how many data bytes must be present. Sizes are compared with the room the caller gives
 * before the data behind them is read, so a damaged entry ends in a warning and ZV_FAILURE. For Nn
 * entries the caller gets the expected size from the track type first and passes it in. No state
 * is kept between calls.
 */
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSavedAgentStream.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionAgent3/zvpCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/CollectionCollectionAgent3/zvpCollectionCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

#include <cstddef>

namespace
{
    typedef zvpSerializedAgentNnEntry Entry;

    // Agent data starts right behind the entry's header, and the Tim header and the padded one
    // each have their own length. describeEntry picks one of these four as the data offset.
    constexpr int ONE_N_PADDED_HEAD = int(sizeof(zvpAgent1nMachinePaddedEntry));
    constexpr int ONE_N_TIM_HEAD = int(sizeof(zvpAgent1nMachineTimEntry));
    constexpr int NN_PADDED_HEAD = int(sizeof(zvpAgentNnMachinePaddedEntry));
    constexpr int NN_TIM_HEAD = int(sizeof(zvpAgentNnMachineTimEntry));

    /// Agent data bytes: the GSK cache, then the manifold's four count bytes.
    constexpr int GSK_MANIFOLD_OFFSET = int(sizeof(zvpGskCache));
    constexpr int GSK_FLAGS_BYTE = int(offsetof(zvpGskCache, m_gskFlags));
    constexpr int MIDPHASE_TRACK_OFFSET = int(offsetof(zvpMidphaseAgentData, m_agent1nTrack));
    // Outside GSK mode a convex list agent keeps a nested track at this offset of its data, where
    // GSK mode has the cache and manifold.
    constexpr int CONVEX_LIST_TRACK_OFFSET = 16;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr int NN_TRACK_TYPE_BYTE = int(offsetof(zvpAgentNnEntry, m_nnTrackType));
#pragma GCC diagnostic pop

    /// The bytes the data of a GSK-manifold agent spans, or -1 when its counts are out of range.
    int gskDataSize(const zvUint8* data, int available)
    {
        // The four count bytes must lie inside the data before they are read.
        if (available < GSK_MANIFOLD_OFFSET + 4)
            return -1;
        const zvUint8* manifold = data + GSK_MANIFOLD_OFFSET;
        const int numPoints = manifold[2];
        // The two vertex counts are added as int, so 200 + 100 gives 300 and is refused instead of
        // wrapping to a small byte value.
        const int numVerts = manifold[0] + manifold[1];
        if (numPoints > 4 || numVerts > 16)
            return -1;
        // With 4 points and 3 + 3 vertices this is 4 + 32 + 12 = 48 bytes behind the cache.
        return GSK_MANIFOLD_OFFSET + 4 + 8 * numPoints + 2 * numVerts;
    }

    /// The data span of an agent of the kind; sets the nested track's offset in the data (or -1).
    int agentDataSize(zvUint8 type, const zvUint8* data, int available, int& trackOffsetOut)
    {
        trackOffsetOut = -1;
        switch (type)
        {
        case Entry::BOX_BOX_AGENT3:
            // When the data is too short to hold the count, the check is skipped; the full
            // manifold size returned below then exceeds the available bytes and describeEntry
            // refuses the entry.
            if (available > int(offsetof(zvpBoxBoxManifold, m_numPoints)) &&
                data[offsetof(zvpBoxBoxManifold, m_numPoints)] > zvpBoxBoxManifold::MAX_POINTS)
                return -1;
            return int(sizeof(zvpBoxBoxManifold));
        case Entry::CAPSULE_TRIANGLE_AGENT3:
            return int(sizeof(zvpCapsuleTriangleCache3));
        case Entry::PRED_GSK_AGENT3:
        case Entry::PRED_GSK_CYLINDER_AGENT3:
            return gskDataSize(data, available);
        case Entry::CONVEX_LIST_AGENT3:
            if (available <= GSK_FLAGS_BYTE)
                return -1;
            // The flag decides which of two layouts the same bytes have, so it is tested before
            // any track offset is reported.
            if (data[GSK_FLAGS_BYTE] & zvpConvexListAgent3Data::GSK_MODE)
                return gskDataSize(data, available);
            trackOffsetOut = CONVEX_LIST_TRACK_OFFSET;
            return CONVEX_LIST_TRACK_OFFSET + int(sizeof(zvpAgent1nTrack));
        case Entry::LIST_AGENT3:
        case Entry::BV_TREE_AGENT3:
        case Entry::COLLECTION_COLLECTION_AGENT3:
        case Entry::COLLECTION_AGENT3:
            trackOffsetOut = MIDPHASE_TRACK_OFFSET;
            return int(sizeof(zvpMidphaseAgentData));
        default:
            return -1;
        }
    }

    zvResult refuse(zvUint32 id, const char* text)
    {
        ZV_WARN(id, text);
        return ZV_FAILURE;
    }
} // namespace

zvUint8 zvpSavedAgentStream::getSerializedAgentType(const zvpCollisionDispatcher& dispatcher, int agent3Type)
{
    // The unsigned casts turn a negative index into a huge one, so one comparison covers both ends
    // of the range.
    if (unsigned(agent3Type) >= unsigned(dispatcher.getNumAgent3Types()) || agent3Type >= ZV_MAX_AGENT3_TYPES)
    {
        ZV_ASSERT(0xAD873434, false, "Invalid agent type");
        return Entry::INVALID_AGENT_TYPE;
    }
    // An agent is recognised by its process function, because the type index has meaning only
    // within its dispatcher. The position plus one is the returned kind, so the order here must
    // match the kind constants of Entry: the first function gives 1, the ninth 9.
    static const zvpCollisionDispatcher::Agent3ProcessFunc s_kinds[] = {
        zvpBoxBoxAgent3_process,          zvpCapsuleTriangleAgent3_process,      zvpPredGskAgent3_process,
        zvpPredGskCylinderAgent3_process, zvpConvexListAgent3_process,           zvpListAgent3_process,
        zvpBvTreeAgent3_process,          zvpCollectionCollectionAgent3_process, zvpCollectionAgent3_process};
    const zvpCollisionDispatcher::Agent3ProcessFunc process = dispatcher.getAgent3Funcs(agent3Type).m_processFunc;
    for (int i = 0; i < int(sizeof(s_kinds) / sizeof(s_kinds[0])); ++i)
        if (process == s_kinds[i])
            return zvUint8(i + 1);
    return Entry::INVALID_AGENT_TYPE;
}

int zvpSavedAgentStream::getNnEntrySize(int trackType)
{
    switch (trackType)
    {
    case ZV_AGENT3_MIDPHASE_TRACK:
        return zvpAgentNnTrack::MIDPHASE_ENTRY_SIZE;
    case ZV_AGENT3_NARROWPHASE_TRACK:
        return zvpAgentNnTrack::NARROWPHASE_ENTRY_SIZE;
    default:
        return 0;
    }
}

// Gives 0 when the room ends before the track type byte or the type is unknown. describeEntry
// accepts no Nn entry with an expected size of 0.
int zvpSavedAgentStream::getNnEntrySizeOf(const zvUint8* entry, int room)
{
    return room > NN_TRACK_TYPE_BYTE ? getNnEntrySize(entry[NN_TRACK_TYPE_BYTE]) : 0;
}

// Fills info step by step, so its contents count only on ZV_SUCCESS. The purpose matters for
// flipped commands, some Nn commands and the warning text; nnEntrySize is used only when isNn is
// set.
zvResult zvpSavedAgentStream::describeEntry(const zvpCollisionDispatcher& dispatcher, const zvUint8* entry, int room,
                                            bool isNn, int nnEntrySize, Purpose purpose, EntryInfo& info)
{
    info = EntryInfo();
    if (room < int(sizeof(zvpAgentEntry)))
        return refuse(0xAD810220, "Sector corrupted.");
    const int command = entry[0];
    const bool saving = purpose == PURPOSE_SAVE;
    bool tim = false;
    switch (command)
    {
    case 0:
    case 1:
        if (isNn)
            return refuse(0xAD810221, "Internal error. Stream null & stream end commands not supported for NnEntries.");
        // These two commands carry no agent, so the size must be exactly the padded header and the
        // type lookup is skipped.
        info.m_size = entry[3];
        if (info.m_size != ONE_N_PADDED_HEAD || info.m_size > room)
            return refuse(0xAD810222, "Sector corrupted.");
        return ZV_SUCCESS;
    case 3:
    case 11:
    case 5:
    case 13:
        if (isNn)
        {
            // Saving goes on after the warning, while loading refuses the entry.
            ZV_WARN(0xAD810223, "Internal error. NnEntry cannot be flipped.");
            if (!saving)
                return ZV_FAILURE;
        }
        // The mask drops bit 3, so 5 and 13 both count as Tim, 3 and 11 as padded.
        tim = (command & 7) == 5;
        break;
    case 2:
    case 4:
        tim = command == 4;
        break;
    case 10:
    case 12:
        if (isNn && !saving)
            return refuse(0xAD810224, "Unhandled command in stream.");
        tim = command == 12;
        break;
    case 6:
    case 14:
        if (saving)
            return refuse(0xAD810225, "Agent2 technology not supported by zvpSaveContactPointsUtil. Unregister agent2 "
                                      "agents, to save contact points between zvRigidBodies.");
        return refuse(0xAD810226, "Agent2 agents not supported.");
    default:
        // Command 8 among them: it gives no entry size to step by.
        return refuse(0xAD810227, "Unhandled command in stream.");
    }

    info.m_hasSeparatingNormal = tim;
    info.m_dataOffset = isNn ? (tim ? NN_TIM_HEAD : NN_PADDED_HEAD) : (tim ? ONE_N_TIM_HEAD : ONE_N_PADDED_HEAD);
    info.m_size = entry[3];
    if (isNn && info.m_size != nnEntrySize)
        return refuse(0xAD810228, "Top level (nn) entry of wrong size.");
    // The size must cover its header, fit the room and be a multiple of 16: 48 passes, 40 leaves 8
    // and fails. The first test also keeps the available data size below from going negative.
    if (info.m_size < info.m_dataOffset || info.m_size > room || (info.m_size & 15) != 0)
        return refuse(0xAD810229, "Sector corrupted.");

    info.m_agentType = getSerializedAgentType(dispatcher, entry[1]);
    if (info.m_agentType == Entry::INVALID_AGENT_TYPE)
        return refuse(0xAD81022A, "Unsupported agent3 type. Unregister some agent3 agents.");
    const int available = info.m_size - info.m_dataOffset;
    int trackOffset = -1;
    const int span = agentDataSize(info.m_agentType, entry + info.m_dataOffset, available, trackOffset);
    if (span < 0 || span > available)
        return refuse(0xAD81022B, "Invalid data in serialized zvpAgentNnEntry.");
    // Moves the offset from the start of the agent data to the start of the entry.
    if (trackOffset >= 0)
        info.m_nestedTrackOffset = info.m_dataOffset + trackOffset;
    return ZV_SUCCESS;
}
