#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>
#include <Common/Base/System/Error/zvError.h>

void zvpBvTreeShape::castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const
{
    zvVector4f centre;
    from.getCenter(centre);
    zvVector4f d;
    d.setSub(to, centre);
    const zvVector4f zero = zvVector4f::getConstant<ZV_QUADREAL_0>();
    zvVector4f dMin, dMax;
    dMin.setMin(d, zero);
    dMax.setMax(d, zero);
    zvAabb swept;
    swept.m_min.setAdd(from.m_min, dMin);
    swept.m_max.setAdd(from.m_max, dMax);

    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    int capacity = CAST_AABB_KEY_CAPACITY;
    zvpShapeKey* keys = static_cast<zvpShapeKey*>(stack.fastAllocate(capacity * int(sizeof(zvpShapeKey))));
    zvUint32 numHits = queryAabbImpl(swept, keys, capacity);
    if (numHits > zvUint32(capacity))
    {
        ZV_WARN(0x16A02337, "queryAabb produced too many results (" << numHits << ")");
        // Dropping keys would lose contacts: ask again with room for all of them.
        // A tree answering ever more keys is bounded by a few rounds.
        for (int round = 0; round < 4 && numHits > zvUint32(capacity) && numHits < 0x10000000u; ++round)
        {
            stack.fastFree(keys, capacity * int(sizeof(zvpShapeKey)));
            capacity = int(numHits);
            keys = static_cast<zvpShapeKey*>(stack.fastAllocate(capacity * int(sizeof(zvpShapeKey))));
            numHits = queryAabbImpl(swept, keys, capacity);
        }
    }
    const int numKeys = numHits < zvUint32(capacity) ? int(numHits) : capacity;
    for (int i = 0; i < numKeys; ++i)
        collector.addLeaf(keys[i]);
    stack.fastFree(keys, capacity * int(sizeof(zvpShapeKey)));
}
