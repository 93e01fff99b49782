#pragma once

// Moving agent entries out of a track while walking it.

#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>

/// The room a series of moves takes in its target tracks, counted first and then taken from the heap at
/// once, so that a refusal comes before any entry has moved and the moves themselves cannot be refused.
class zvpAgentMoveRoom
{
public:
    /// Counts one more entry going to target.
    void add(zvpAgentNnTrack* target)
    {
        if (m_refused)
            return;
        if (m_last >= 0 && m_counts[m_last].m_track == target)
        {
            m_counts[m_last].m_count++;
            return;
        }
        if (2 * (m_numTargets + 1) > m_counts.getSize() && !grow())
        {
            m_refused = true;
            return;
        }
        const int slot = find(target);
        if (m_counts[slot].m_track == ZV_NULL)
        {
            m_counts[slot].m_track = target;
            m_numTargets++;
        }
        m_counts[slot].m_count++;
        m_last = slot;
    }

    /// Takes the room counted so far: false when the heap refuses it (or refused the counts).
    bool reserve()
    {
        if (m_refused)
            return false;
        for (const Count& c : m_counts)
            if (c.m_track != ZV_NULL && !zvAgentNnMachine_ReserveEntries(*c.m_track, c.m_count, m_spares))
                return false;
        return true;
    }

    /// The entries counted so far going to target.
    int countOf(const zvpAgentNnTrack* target) const
    {
        if (m_counts.isEmpty())
            return 0;
        const Count& c = m_counts[find(target)];
        return c.m_track == target ? c.m_count : 0;
    }

    /// Moves the entry into target, in room that reserve took.
    zvpAgentNnEntry* move(zvpAgentNnTrack& target, zvpAgentNnEntry* entry)
    {
        return zvAgentNnMachine_AllocateEntry(target, entry, m_spares);
    }

private:
    struct Count
    {
        zvpAgentNnTrack* m_track;
        int m_count;
    };

    int find(const zvpAgentNnTrack* target) const
    {
        const zvUint32 mask = zvUint32(m_counts.getSize() - 1);
        zvUint32 h = zvUint32((reinterpret_cast<zvUlong>(target) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_counts[int(h)].m_track != ZV_NULL && m_counts[int(h)].m_track != target)
            h = (h + 1) & mask;
        return int(h);
    }

    bool grow()
    {
        const int newSize = m_counts.isEmpty() ? 16 : 2 * m_counts.getSize();
        zvArray<Count> old;
        old.swap(m_counts);
        if (m_counts.reserveExactly(newSize).isFailure())
        {
            m_counts.swap(old);
            return false;
        }
        m_counts.setSizeUnchecked(newSize);
        for (Count& c : m_counts)
            c = Count{ZV_NULL, 0};
        for (const Count& c : old)
            if (c.m_track != ZV_NULL)
                m_counts[find(c.m_track)] = c;
        m_last = -1;
        return true;
    }

    zvArray<Count> m_counts;
    int m_numTargets = 0;
    int m_last = -1;
    bool m_refused = false;
    zvpAgentNnSpareSectors m_spares;
};

/// Counts into room every entry of the track for which targetOf(entry) names a track (not null).
template <typename F> void zvpCountAgentMoves(const zvpAgentNnTrack& track, F targetOf, zvpAgentMoveRoom& room)
{
    const int size = track.getEntrySize();
    for (int sector = 0; sector < track.m_sectors.getSize(); sector++)
        for (int offset = 0; offset < track.getSectorSize(sector); offset += size)
            if (zvpAgentNnTrack* target =
                    targetOf(reinterpret_cast<const zvpAgentNnEntry*>(track.m_sectors[sector]->m_data + offset)))
                room.add(target);
}

/// Moves every entry for which targetOf(entry) names a track (not null) into that track, in room that
/// zvpCountAgentMoves counted with the same targetOf and reserve took. The track's last entry takes the freed
/// slot, which is visited again.
template <typename F> void zvpMoveAgentEntries(zvpAgentNnTrack& track, F targetOf, zvpAgentMoveRoom& room)
{
    const int size = track.getEntrySize();
    int sector = 0, offset = 0;
    while (sector < track.m_sectors.getSize())
    {
        if (offset >= track.getSectorSize(sector))
        {
            sector++;
            offset = 0;
            continue;
        }
        zvpAgentNnEntry* entry = reinterpret_cast<zvpAgentNnEntry*>(track.m_sectors[sector]->m_data + offset);
        zvpAgentNnTrack* target = targetOf(entry);
        if (target == ZV_NULL)
        {
            offset += size;
            continue;
        }
        if (room.move(*target, entry) == ZV_NULL)
        {
            // Only a target the count did not see gets here: the entry stays rather than lose its slot.
            ZV_ASSERT(0x5A17E001, false, "An agent entry moved to a track without room reserved for it");
            offset += size;
            continue;
        }
        zvAgentNnMachine_FreeEntryOfWalk(track, entry);
    }
}

/// zvpMoveAgentEntries with its room counted and taken first: false, with every entry where it was, when the
/// heap refuses the room.
template <typename F> bool zvpMoveAgentEntries(zvpAgentNnTrack& track, F targetOf)
{
    zvpAgentMoveRoom room;
    zvpCountAgentMoves(track, targetOf, room);
    if (!room.reserve())
        return false;
    zvpMoveAgentEntries(track, targetOf, room);
    return true;
}
