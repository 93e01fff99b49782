/*
 * Sweeps an axis-aligned box through the tree of a shape and hands the keys it may touch to a
 * collector. One query with the box around the whole path gathers candidate keys in scratch
 * memory. Each key then goes to the collector, unless a hit already found lies nearer than the
 * point where the moving box could reach that child.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

namespace
{
    /// Whether a box of half extents `half` moving from centre `from` by `path` meets `leaf` no later than
    /// the fraction `limit` of the path.
    bool reachesBefore(const zvVector4f& from, const zvVector4f& path, const zvVector4f& half, const zvAabb& leaf,
                       zvReal limit)
    {
        // Starting at 0 makes a box that already overlaps the leaf enter at once. Along one axis
        // with centre 0, half extent 1, leaf 4..6 and path 10, lo is 3 and hi is 7, so the box
        // enters at 0.3.
        zvReal enter = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const zvReal lo = leaf.m_min.getComponent(i) - half.getComponent(i) - from.getComponent(i);
            const zvReal hi = leaf.m_max.getComponent(i) + half.getComponent(i) - from.getComponent(i);
            const zvReal d = path.getComponent(i);
            // Without motion on this axis a division would be by zero; the overlap at the start
            // decides, and touching counts as overlap.
            if (d == 0.0f)
            {
                if (lo > 0.0f || hi < 0.0f)
                    return false;
                continue;
            }
            const zvReal t0 = lo / d, t1 = hi / d;
            enter = zvMax2(enter, zvMin2(t0, t1));
            // Both crossings lie before the start, so the leaf is behind the box.
            if (zvMax2(t0, t1) < 0.0f)
                return false;
        }
        // Exits are compared with zero, not with enter, so a true answer is conservative and may
        // keep a leaf passed diagonally.
        return enter <= limit;
    }
} // namespace

void zvpBvTreeShape::castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const
{
    zvVector4f centre;
    from.getCenter(centre);
    zvVector4f d;
    d.setSub(to, centre);
    const zvVector4f zero = zvVector4f::getConstant<ZV_QUADREAL_0>();
    zvVector4f dMin, dMax;
    // Splitting the path by sign stretches the box only towards its motion: d = (5, -2, 0) raises
    // max x by 5 and lowers min y by 2.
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
            // The block goes back with the size it was allocated with, so this must come before
            // capacity changes.
            stack.fastFree(keys, capacity * int(sizeof(zvpShapeKey)));
            capacity = int(numHits);
            keys = static_cast<zvpShapeKey*>(stack.fastAllocate(capacity * int(sizeof(zvpShapeKey))));
            numHits = queryAabbImpl(swept, keys, capacity);
        }
    }
    // If the rounds ended with keys still left over, just the capacity keys that were written may
    // be read.
    const int numKeys = numHits < zvUint32(capacity) ? int(numHits) : capacity;
    const zvpShapeContainer* container = getContainer();
    zvVector4f half;
    from.getHalfExtents(half);
    zvTransformf identity;
    identity.setIdentity();
    for (int i = 0; i < numKeys; ++i)
    {
        // Once the collector has found a hit, leaves the box reaches only later are not reported.
        const zvReal limit = collector.m_earlyOutFraction.getComponent(0);
        // The limit is read anew for each key because addLeaf may have lowered it. At 1 or more no
        // leaf is culled, which saves fetching the child.
        if (limit < 1.0f && container)
        {
            zvpShapeBufferStorage buffer;
            const zvpShape* child = container->getChildShape(keys[i], buffer);
            zvAabb leaf;
            // A key without a child cannot be tested and is still reported.
            if (child)
            {
                child->getAabb(identity, 0.0f, leaf);
                if (!reachesBefore(centre, d, half, leaf, limit))
                    continue;
            }
        }
        collector.addLeaf(keys[i]);
    }
    stack.fastFree(keys, capacity * int(sizeof(zvpShapeKey)));
}
