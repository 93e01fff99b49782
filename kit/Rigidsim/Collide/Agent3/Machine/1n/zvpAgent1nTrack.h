#pragma once

// A one-to-n track: the child agents of one body against the children of a
// container, as variable-size entries packed back to back into 512-byte
// sectors. Read in sector order the entries form one stream, ordered by
// shape key and ending with exactly one END entry.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>

struct zvpAgent1nSector
{
    static constexpr int SECTOR_SIZE = 512;
    static constexpr int NET_SECTOR_SIZE = 496;

    ZV_FORCE_INLINE zvUint8* getBegin() { return m_data; }
    ZV_FORCE_INLINE zvUint8* getEnd() { return m_data + m_bytesAllocated; }

    /// Bytes of m_data that hold entries.
    zvUint32 m_bytesAllocated;
    zvUint32 m_padding[3];
    alignas(16) zvUint8 m_data[NET_SECTOR_SIZE];
};
static_assert(sizeof(zvpAgent1nSector) == zvpAgent1nSector::SECTOR_SIZE);

/// The head of every one-to-n entry: the child's keys follow the command bytes.
struct zvpAgent1nMachineEntry : public zvpAgentEntry
{
    zvpShapeKeyPair m_shapeKeyPair;
};
static_assert(sizeof(zvpAgent1nMachineEntry) == 12);

/// NULL and END entries and agents without a separating-plane cache: the state starts at 16.
struct alignas(16) zvpAgent1nMachinePaddedEntry : public zvpAgent1nMachineEntry
{
    zvUint32 m_padding;
};
static_assert(sizeof(zvpAgent1nMachinePaddedEntry) == 16);

/// Agents with a cached separating plane: the state starts at 32.
struct alignas(16) zvpAgent1nMachineTimEntry : public zvpAgent1nMachineEntry
{
    /// When the plane was computed; -1 for none.
    zvReal m_timeOfSeparatingNormal;
    /// xyz the normal, w the separating distance.
    zvVector4f m_separatingNormal;
};
static_assert(sizeof(zvpAgent1nMachineTimEntry) == 32);

struct zvpAgent1nTrack
{
    /// Sector indices from which the passes report a track as too long.
    static constexpr int MAX_NUM_SECTORS = 683;
    /// Entries are built in place only while this many bytes remain in a sector.
    static constexpr int MAX_ENTRY_SIZE = 128;

    zvArray<zvpAgent1nSector*> m_sectors;
};
static_assert(sizeof(zvpAgent1nTrack) == 16, "one heap array of sector pointers (64-bit)");
