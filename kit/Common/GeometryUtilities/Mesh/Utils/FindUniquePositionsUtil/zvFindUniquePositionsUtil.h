#pragma once

// Shares exactly equal positions: every added position gets the index of the
// first equal one, or a new index. Bit patterns are hashed, so +0 and -0 differ.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvFindUniquePositionsUtil
{
public:
    struct Entry
    {
        zvInt32 m_positionIndex;
        /// Next entry of the same hash chain, or -1.
        zvInt32 m_nextEntryIndex;
    };

    zvFindUniquePositionsUtil() = default;
    zvFindUniquePositionsUtil(const zvFindUniquePositionsUtil&) = delete;
    zvFindUniquePositionsUtil& operator=(const zvFindUniquePositionsUtil&) = delete;

    /// Lays positions, entries and the map for capacity positions out in one 16-byte aligned
    /// buffer of getSizeInBytesFor(capacity) bytes, so adding up to capacity positions allocates nothing.
    void initWithBuffer(void* buffer, int capacity);
    static int getSizeInBytesFor(int capacity);

    int addPosition(const zvVector4f& position);
    void addPositions(const zvVector4f* positions, int numPositions);
    void clear();

    zvArray<zvVector4f> m_positions;
    zvPointerMap<zvUint32, zvInt32> m_hashMap;
    zvArray<Entry> m_entries;
};
