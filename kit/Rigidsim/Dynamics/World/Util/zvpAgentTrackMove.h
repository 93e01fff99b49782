#pragma once

// Moving agent entries out of a track while walking it.

#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>

/// Moves every entry for which targetOf(entry) names a track (not null) into
/// that track. The track's last entry takes the freed slot, which is visited again.
template <typename F> void zvpMoveAgentEntries(zvpAgentNnTrack& track, F targetOf)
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
        zvAgentNnMachine_AllocateEntry(*target, entry);
        zvAgentNnMachine_FreeEntryOfWalk(track, entry);
    }
}
