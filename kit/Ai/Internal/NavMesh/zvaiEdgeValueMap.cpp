/*
 * Appends one record per edge to an array and finds it again through a multimap from coordinate
 * hash to array index. Both insert and getWithDefault take their key from computeKey, so the two
 * always agree on the bytes hashed.
 */
#include <Ai/Internal/NavMesh/zvaiEdgeValueMap.h>

#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>

zvUint64 zvaiEdgeValueMap::computeKey(const zvVector4f& start, const zvVector4f& end)
{
    // Twelve of the sixteen bytes stored per point are hashed, which leaves w out. The hash sees
    // bits, not values: 0.0 and -0.0 give different keys, so a query needs bit-identical
    // coordinates.
    zvFloat32 coords[2][4];
    start.store<4>(coords[0]);
    end.store<4>(coords[1]);
    zvCrc64StreamWriter crc(0);
    crc.write(coords[0], 12);
    crc.write(coords[1], 12);
    return crc.getCrc();
}

zvResult zvaiEdgeValueMap::insert(const zvVector4f& start, const zvVector4f& end, zvInt32 value)
{
    const zvUint64 key = computeKey(start, end);
    const int n = m_entries.getSize();
    // Room is made before anything changes, as expandByUnchecked makes none itself.
    if (m_entries.reserve(n + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    Entry& e = *m_entries.expandByUnchecked(1);
    e.m_start = start;
    e.m_end = end;
    e.m_value = value;
    if (m_keyToIndex.tryInsert(key, zvUint64(zvInt64(n))).isFailure())
    {
        // An entry without its key could never be found again.
        m_entries.popBack();
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvInt32 zvaiEdgeValueMap::getWithDefault(const zvVector4f& start, const zvVector4f& end, zvInt32 defaultValue) const
{
    const zvUint64 key = computeKey(start, end);
    for (int slot = m_keyToIndex.findKey(key); m_keyToIndex.isValid(slot); slot = m_keyToIndex.findNextIndex(slot, key))
    {
        const Entry& e = m_entries[int(m_keyToIndex.getValue(slot))];
        if (e.m_start.equal(start).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
            e.m_end.equal(end).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
        {
            return e.m_value;
        }
    }
    return defaultValue;
}
