#pragma once

// A track: fixed-size agent entries packed into 512-byte sectors. Every
// island owns a midphase and a narrowphase track. No sector is empty, all
// but the last are full, entries never straddle sectors and every entry
// starts on a 16-byte boundary.
//
// Entry budget (64-bit): the head holds three pointers, 40 bytes; the TIM
// layout puts its separating normal at 48 and the agent data at 64. Entry
// sizes follow from the head and the agent data they must hold.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>

class zvpContactMgr;
class zvpLinkedCollidable;

enum zvpAgentNnTrackType
{
    ZV_AGENT3_INVALID_TRACK = 0,
    ZV_AGENT3_MIDPHASE_TRACK = 1,
    ZV_AGENT3_NARROWPHASE_TRACK = 2
};

/// The head of every Nn entry.
struct zvpAgentNnEntry : public zvpAgentEntry
{
    /// This entry's index in m_collidable[i]'s collision-entry list.
    zvUint16 m_agentIndexOnCollidable[2];
    zvpContactMgr* m_contactMgr;
    /// Collision-quality level, 0..7.
    zvUint8 m_collisionQualityIndex;
    zvUint8 m_nnTrackType;
    zvpLinkedCollidable* m_collidable[2];

    ZV_FORCE_INLINE zvpAgentNnEntry* next() const
    {
        return reinterpret_cast<zvpAgentNnEntry*>(const_cast<char*>(reinterpret_cast<const char*>(this)) + m_size);
    }
};
static_assert(sizeof(zvpAgentNnEntry) == 40, "Nn entry head (64-bit)");

/// An entry whose agent keeps a separating-normal cache.
struct alignas(16) zvpAgentNnMachineTimEntry : public zvpAgentNnEntry
{
    /// The time at which the cached normal is valid.
    zvReal m_timeOfSeparatingNormal;
    /// Unit normal, w the separating distance.
    zvVector4f m_separatingNormal;
};
static_assert(sizeof(zvpAgentNnMachineTimEntry) == 64);

/// Every other entry: the agent data begins at the first 16-byte boundary after the head.
struct alignas(16) zvpAgentNnMachinePaddedEntry : public zvpAgentNnEntry
{
};
static_assert(sizeof(zvpAgentNnMachinePaddedEntry) == 48);

/// One block of the thread's heap holding whole entries.
struct alignas(16) zvpAgentNnSector
{
    static constexpr int SECTOR_SIZE = 512;
    zvUint8 m_data[SECTOR_SIZE];

    ZV_FORCE_INLINE zvpAgentNnEntry* getBegin() { return reinterpret_cast<zvpAgentNnEntry*>(m_data); }
};

struct zvpAgentNnTrack
{
    /// Agent data room of each track type; the entry size adds the larger head.
    static constexpr int MIDPHASE_NET_SIZE = 32;
    static constexpr int MAX_NET_SIZE = 96;
    static constexpr int MIDPHASE_ENTRY_SIZE = int(sizeof(zvpAgentNnMachinePaddedEntry)) + MIDPHASE_NET_SIZE;
    static constexpr int NARROWPHASE_ENTRY_SIZE = int(sizeof(zvpAgentNnMachineTimEntry)) + MAX_NET_SIZE;
    static_assert(MIDPHASE_ENTRY_SIZE % 16 == 0 && NARROWPHASE_ENTRY_SIZE % 16 == 0 && NARROWPHASE_ENTRY_SIZE < 256,
                  "entries start on 16-byte boundaries and their size fits the head's byte");

    explicit zvpAgentNnTrack(zvpAgentNnTrackType type)
        : m_bytesUsedInLastSector(zvpAgentNnSector::SECTOR_SIZE), m_nnTrackType(zvUint8(type))
    {
    }

    ZV_FORCE_INLINE int getEntrySize() const
    {
        return m_nnTrackType == ZV_AGENT3_MIDPHASE_TRACK ? MIDPHASE_ENTRY_SIZE : NARROWPHASE_ENTRY_SIZE;
    }
    /// Bytes of sector i that hold entries.
    ZV_FORCE_INLINE int getSectorSize(int i) const
    {
        const int used = i + 1 == m_sectors.getSize() ? m_bytesUsedInLastSector : zvpAgentNnSector::SECTOR_SIZE;
        // Constant divisors: the track walks ask this for every entry, and a division by a variable is slow.
        return m_nnTrackType == ZV_AGENT3_MIDPHASE_TRACK ? used / MIDPHASE_ENTRY_SIZE * MIDPHASE_ENTRY_SIZE
                                                         : used / NARROWPHASE_ENTRY_SIZE * NARROWPHASE_ENTRY_SIZE;
    }
    int getNumEntries() const;

    /// 512 when the last sector is full or there is none.
    zvUint16 m_bytesUsedInLastSector;
    zvUint8 m_nnTrackType;
    zvInplaceArray<zvpAgentNnSector*, 1> m_sectors;

    /// Where a sector's data began and the sector's position in m_sectors when it was noted (an
    /// address only: the sector may be gone since).
    struct SectorPosition
    {
        zvUlong m_begin;
        int m_position;
    };
    /// The sectors of a long track by the 512-byte granule their data begins in (at most one does: a
    /// sector takes more), for the membership check of a free. Open addressing, empty slots begin at 0.
    /// It may be stale once the sectors change: a hit counts only when m_sectors still holds the sector
    /// at its position, and anything else goes to the scan of every sector, which notes the sector.
    zvArray<SectorPosition> m_sectorsByAddress;
    /// Slots of m_sectorsByAddress taken.
    int m_numSectorsByAddress = 0;
};
