#pragma once

// One 32-bit value per directed edge, the edge named by the positions of its
// two ends rather than by vertex indices: cut faces and the finished nav mesh
// do not share indices, but an edge keeps its end positions from one to the
// other. A CRC-64 of the six coordinates picks the candidates; the positions
// themselves decide, so edges whose keys collide are never confused.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiEdgeValueMap
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiEdgeValueMap)

    struct alignas(16) Entry
    {
        /// Only x, y and z take part.
        zvVector4f m_start;
        zvVector4f m_end;
        zvInt32 m_value;
    };

    zvaiEdgeValueMap() {}
    ~zvaiEdgeValueMap() {}
    zvaiEdgeValueMap(const zvaiEdgeValueMap&) = delete;
    zvaiEdgeValueMap& operator=(const zvaiEdgeValueMap&) = delete;

    /// Stores another entry even for an edge already present (lookups answer the earlier one).
    /// ZV_FAILURE when memory ran out; the map then holds what it held before.
    zvResult insert(const zvVector4f& start, const zvVector4f& end, zvInt32 value);
    /// The value of the first stored entry whose six coordinates equal the query's; w is ignored.
    zvInt32 getWithDefault(const zvVector4f& start, const zvVector4f& end, zvInt32 defaultValue) const;
    /// CRC-64/XZ over the x, y, z bytes of start, then those of end.
    static zvUint64 computeKey(const zvVector4f& start, const zvVector4f& end);

    zvMultiMapUint64 m_keyToIndex;
    zvArray<Entry> m_entries;
};
