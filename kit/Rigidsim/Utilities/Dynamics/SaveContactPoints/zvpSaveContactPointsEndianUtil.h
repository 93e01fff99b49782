#pragma once

// Byte-order conversion of the raw byte arrays of a saved contact record
// (the agent entry, the sectors of its nested tracks, the contact-point
// properties): the serialisation formats convert the typed members, these
// bytes stay in the writer's order. Swapping is its own inverse. Every
// conversion checks the whole record first and changes nothing when an
// entry, a count or a nested track does not fit where it claims to be.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpCollisionDispatcher;
struct zvpCollisionInput;
struct zvpSerializedTrack1nInfo;
struct zvpSerializedSubTrack1nInfo;
class zvpSerializedAgentNnEntry;

class zvpSaveContactPointsEndianUtil
{
public:
    /// Converts one entry of room bytes and, through subTrack (or null), the nested track of its agent.
    /// offsetInSector: the entry's place in a one-to-n sector, whose sub-track (a zvpSerializedSubTrack1nInfo)
    /// is taken only where it names the agent's track; -1 for an Nn entry, whose agent takes the given track.
    /// sizeOut: the entry's size; subTrackUsedOut: whether subTrack was converted as the agent's track.
    /// ZV_FAILURE, reported and with nothing changed, for an entry that does not describe itself soundly.
    static zvResult swapAgentStreamCommand(const zvpCollisionInput& input, zvUint8* entry, int room,
                                           zvpSerializedTrack1nInfo* subTrack, int offsetInSector, int& sizeOut,
                                           bool& subTrackUsedOut);

    /// Converts every entry of the track's sectors and, each at its place, the nested tracks.
    static zvResult swapTrack(const zvpCollisionInput& input, zvpSerializedTrack1nInfo& track);

    /// The whole record into this machine's order: its agent entry with m_trackInfo, the byte-order mark
    /// and each whole properties record (a stream of a damaged striding converts no record).
    static zvResult swapSerializedEntry(const zvpCollisionInput& input, zvpSerializedAgentNnEntry& record);

    /// Only checks: the walk swapTrack makes, changing nothing.
    static zvResult checkTrack(const zvpCollisionDispatcher& dispatcher, const zvpSerializedTrack1nInfo& track);
};
