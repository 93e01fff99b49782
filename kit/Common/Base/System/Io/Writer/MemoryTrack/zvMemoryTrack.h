#pragma once

// An append-only byte store made of equal sectors, read from the front.
// Fully read sectors can be released while writing goes on.

#include <Common/Base/Container/Array/zvArray.h>

class zvMemoryTrack
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvMemoryTrack)

    explicit zvMemoryTrack(int numBytesPerSector);
    /// Clears the track and frees its sector array.
    ~zvMemoryTrack();
    zvMemoryTrack(const zvMemoryTrack&) = delete;
    zvMemoryTrack& operator=(const zvMemoryTrack&) = delete;

    /// Appends n bytes; returns the bytes stored (fewer only without memory).
    int write(const void* data, int n);
    /// Reads exactly n bytes; when fewer are available nothing is copied and 0 returned.
    int read(void* dst, int n);
    /// Frees the sectors that have been read completely.
    void unloadReadSectors();
    /// Moves every byte of other (read or not) to the end of this track; other ends empty.
    void appendTrack(zvMemoryTrack* other);
    void clear();

    ZV_FORCE_INLINE int getSize() const
    {
        return (m_numSectorsUnloaded + m_sectors.getSize() - 1) * m_numBytesPerSector + m_numBytesLastSector;
    }
    ZV_FORCE_INLINE int getAvailableSize() const { return getSize() - m_numBytesRead; }
    ZV_FORCE_INLINE bool isAllRead() const { return getSize() == m_numBytesRead; }
    ZV_FORCE_INLINE int getNumBytesPerSector() const { return m_numBytesPerSector; }
    ZV_FORCE_INLINE int getNumSectors() const { return m_sectors.getSize(); }

private:
    int m_numBytesPerSector;
    int m_numBytesLastSector;
    /// Counted from the first byte ever written, released sectors included.
    int m_numBytesRead;
    int m_numSectorsUnloaded;
    zvArray<char*> m_sectors;
};
