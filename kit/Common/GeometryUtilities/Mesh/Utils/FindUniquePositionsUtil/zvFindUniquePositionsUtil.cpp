/*
 * Gives each distinct position an index in order of first arrival and returns that index when the
 * same x, y and z come again. The bits of the coordinates hash to a map key whose value is an
 * entry index, and entries sharing a key are chained by index. Positions and entries are appended
 * together, so entry n describes position n. The storage can be one caller-supplied buffer cut
 * into three blocks.
 */
#include <Common/GeometryUtilities/Mesh/Utils/FindUniquePositionsUtil/zvFindUniquePositionsUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    zvUint32 bitsOf(float f)
    {
        zvUint32 u;
        std::memcpy(&u, &f, sizeof(u));
        return u;
    }
    // Needs n in 1 to 31; with 0, the left shift by 32 would be undefined.
    zvUint32 rotateRight(zvUint32 v, int n)
    {
        return (v >> n) | (v << (32 - n));
    }

    /// Bit 0 cleared so a key never equals the map's empty key.
    zvUint32 hashPosition(const zvVector4f& p)
    {
        const zvUint32 x = bitsOf(p.getComponent<0>());
        const zvUint32 y = bitsOf(p.getComponent<1>());
        const zvUint32 z = bitsOf(p.getComponent<2>());
        return (rotateRight(z, 3) ^ rotateRight(y, 16) ^ x) & ~1u;
    }

    // Entries take 8 bytes each, rounded up to 16 so the map's block after them stays aligned:
    // capacity 3 needs 24 bytes and gets 32.
    int entriesBytes(int capacity)
    {
        return (8 * capacity + 15) & ~15;
    }
} // namespace

int zvFindUniquePositionsUtil::getSizeInBytesFor(int capacity)
{
    return 16 * capacity + entriesBytes(capacity) + zvPointerMap<zvUint32, zvInt32>::getSizeInBytesFor(capacity);
}

void zvFindUniquePositionsUtil::initWithBuffer(void* buffer, int capacity)
{
    ZV_ASSERT(0xFF00FF00, (zvUlong(buffer) & ZV_NATIVE_ALIGN_CHECK) == 0,
              "(zvUlong(_buffer) & ZV_NATIVE_ALIGN_CHECK) == 0");
    if (!buffer || capacity < 0 || (zvUlong(buffer) & ZV_NATIVE_ALIGN_CHECK) != 0)
        return;
    // The blocks follow the order and sizes summed in getSizeInBytesFor, so the buffer must hold
    // at least that many bytes for this capacity, and the two functions must change together.
    char* p = static_cast<char*>(buffer);
    m_positions.clearAndDeallocate();
    m_entries.clearAndDeallocate();
    m_hashMap.clearAndDeallocate();
    m_positions.setDataUserFree(reinterpret_cast<zvVector4f*>(p), 0, capacity);
    p += 16 * capacity;
    m_entries.setDataUserFree(reinterpret_cast<Entry*>(p), 0, capacity);
    p += entriesBytes(capacity);
    m_hashMap.initWithBuffer(p, zvPointerMap<zvUint32, zvInt32>::getSizeInBytesFor(capacity));
}

int zvFindUniquePositionsUtil::addPosition(const zvVector4f& position)
{
    const zvUint32 key = hashPosition(position);
    const auto it = m_hashMap.findKey(key);
    const int p = m_positions.getSize();
    if (!m_hashMap.isValid(it))
    {
        m_positions.pushBack(position);
        m_entries.pushBack({p, -1});
        m_hashMap.insert(key, m_entries.getSize() - 1);
        return p;
    }
    const int first = m_hashMap.getValue(it);
    for (int e = first; e >= 0; e = m_entries[e].m_nextEntryIndex)
    {
        // Sharing a key is not enough, so the coordinates are compared. w is ignored, and a repeat
        // leaves the first arrival's w in place.
        const zvVector4f& q = m_positions[m_entries[e].m_positionIndex];
        if (q.getComponent<0>() == position.getComponent<0>() && q.getComponent<1>() == position.getComponent<1>() &&
            q.getComponent<2>() == position.getComponent<2>())
            return m_entries[e].m_positionIndex;
    }
    m_positions.pushBack(position);
    // The new entry goes right behind the head, so the map's value stays valid: with head 0,
    // adding entry 4 and then 7 gives 0, 7, 4.
    m_entries.pushBack({p, m_entries[first].m_nextEntryIndex});
    m_entries[first].m_nextEntryIndex = m_entries.getSize() - 1;
    return p;
}

void zvFindUniquePositionsUtil::addPositions(const zvVector4f* positions, int numPositions)
{
    for (int i = 0; i < numPositions; ++i)
        addPosition(positions[i]);
}

void zvFindUniquePositionsUtil::clear()
{
    // Map values index the entries and entries index the positions, so they have to be emptied
    // together.
    m_entries.clear();
    m_hashMap.clear();
    m_positions.clear();
}
