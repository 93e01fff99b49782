#pragma once

// How saving, loading and byte-order conversion read one agent-stream entry:
// its command decides the head before the agent data, the agent3 table of
// the dispatcher names the agent's kind, and the kind decides where the agent
// keeps a nested one-to-n track and how many bytes its data spans. Every
// offset found is checked against the entry's size and the room the entry
// has, so a damaged record is refused before any byte is read past it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpCollisionDispatcher;

namespace zvpSavedAgentStream
{
    /// What the caller does with the entry; the commands each accepts differ.
    enum Purpose
    {
        /// A live entry being saved: flipped and transform entries are taken.
        PURPOSE_SAVE,
        /// A saved entry being converted or restored.
        PURPOSE_LOAD
    };

    struct EntryInfo
    {
        /// The entry's size byte.
        int m_size = 0;
        /// Bytes before the agent data; 0 for null and end entries.
        int m_dataOffset = 0;
        /// The serialised agent kind; 0 for null and end entries.
        zvUint8 m_agentType = 0;
        /// Whether the head caches a separating normal.
        bool m_hasSeparatingNormal = false;
        /// Offset of the nested track from the start of the entry, -1 for none.
        int m_nestedTrackOffset = -1;
    };

    /// The serialised kind of an agent3 type index: compares the table's process function with those of
    /// the nine kinds; 0 for every other agent (and, after the report, for an index beyond the table).
    zvUint8 getSerializedAgentType(const zvpCollisionDispatcher& dispatcher, int agent3Type);

    /// Reads the entry's head and agent layout. ZV_FAILURE, reported, when the command is not accepted for
    /// the purpose, the size does not hold the head (an Nn entry must have exactly nnEntrySize bytes) or
    /// exceeds room, the agent is of no supported kind, or the agent's data reaches past the entry.
    zvResult describeEntry(const zvpCollisionDispatcher& dispatcher, const zvUint8* entry, int room, bool isNn,
                           int nnEntrySize, Purpose purpose, EntryInfo& infoOut);

    /// The live Nn entry size of a track type, 0 for an invalid type.
    int getNnEntrySize(int trackType);
    /// The same for the track-type byte of an Nn entry's head; 0 when room bytes do not reach that byte.
    int getNnEntrySizeOf(const zvUint8* entry, int room);
} // namespace zvpSavedAgentStream
