/*
 * Files points by the cubic cell they fall in, so a radius query compares only points in the cells
 * its search cube touches. start sets the origin and cell size and has to come before points are
 * added; addPoint then stores the position and puts its index in a box chained under the cell's
 * hash. Lookups walk that chain and compare the full cell coordinate, because different cells can
 * share a hash. Removal keeps the position array dense by moving the last point, so indices are
 * not permanent.
 */
#include <Common/GeometryUtilities/Mesh/Utils/FindClosestPositionUtil/zvFindClosestPositionUtil.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/System/Error/zvError.h>

#include <cfloat>

namespace
{
    constexpr float MAX_CELLS = 16777216.0f; // 2^24 along the largest axis
    // Beyond every cell of the grown domain (at most 2^24 + 2 along an axis) and exact as a float.
    constexpr float MAX_CELL_COORD = 33554432.0f;

    zvUint32 rotate16(zvUint32 v)
    {
        return (v >> 16) | (v << 16);
    }

    /// Grid coordinate to a cell index; clamped first, since converting a negative
    /// or huge float to an integer is undefined.
    zvInt32 toCell(float g)
    {
        // Written as a negated test so that NaN also ends up in cell 0 and never reaches the
        // conversion.
        if (!(g > 0.0f))
            return 0;
        return zvInt32(g < MAX_CELL_COORD ? g : MAX_CELL_COORD);
    }
} // namespace

// Clearing bit 0 makes some neighbours collide: cell (5, 1, 2) mixes to 65536 ^ 512 ^ 5 = 66053
// and becomes 66052, the key of (4, 1, 2) as well. Equal hashes therefore never prove equal cells.
zvUint32 zvFindClosestPositionUtil::IntCoord::hash() const
{
    return (rotate16(zvUint32(m_y)) ^ (zvUint32(m_z) << 8) ^ zvUint32(m_x)) & ~1u;
}

zvFindClosestPositionUtil::zvFindClosestPositionUtil()
    : m_boxFreeList(int(sizeof(Box)), int(alignof(Box)), 4096), m_aabb(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0)),
      m_threshold(0, 0, 0, 0), m_offset(0, 0, 0, 0), m_scale(1, 1, 1, 1)
{
}

zvFindClosestPositionUtil::~zvFindClosestPositionUtil()
{
    clear();
}

void zvFindClosestPositionUtil::start(const zvAabb& aabb, zvReal threshold)
{
    m_threshold.setAll(threshold);
    zvVector4f grow;
    // The margin of three thresholds lets a query point lie up to two thresholds outside aabb
    // while its search cube, one threshold to each side, still fits the grid.
    grow.setAll(3.0f * threshold);
    m_aabb.m_min.setSub(aabb.m_min, grow);
    m_aabb.m_max.setAdd(aabb.m_max, grow);
    m_offset.setNeg<4>(m_aabb.m_min);

    float extent = 0.0f;
    for (int a = 0; a < 3; ++a)
        extent = zvMax2(extent, aabb.m_max.getComponent(a) - aabb.m_min.getComponent(a));
    // The tiny floor keeps the divisions below defined when the threshold is 0. The extent is that
    // of the box before growing: 100 with a threshold of 1 gives cells of 3, while a threshold of
    // 1e-10 would need far more than 2^24 cells, so the cell becomes 100 / 2^24, about 6e-6.
    const float minCell = zvMax2(3.0f * threshold, FLT_EPSILON * FLT_EPSILON);
    if (extent / minCell > MAX_CELLS)
        ZV_WARN(0x5345345A, "Provided threshold is too small, choosing a larger one!");
    // One cell edge is max(3t, L / 2^24); a flat box still gets cells of 3t.
    const float cell = zvMax2(minCell, extent / MAX_CELLS);
    const float scale = 1.0f / cell;
    m_scale = zvVector4f(scale, scale, scale, 1.0f);
    // Points filed under the previous origin and scale would be looked up in the wrong cells, so
    // they cannot be kept.
    clear();
}

void zvFindClosestPositionUtil::clear()
{
    m_positions.clear();
    // The map's values point into these boxes, so the map has to be emptied along with them.
    m_boxFreeList.freeAll();
    m_hashMap.clear();
}

zvFindClosestPositionUtil::IntCoord zvFindClosestPositionUtil::getCell(const zvVector4f& point) const
{
    bool inside = true;
    for (int a = 0; a < 3; ++a)
        inside = inside && point.getComponent(a) >= m_aabb.m_min.getComponent(a) &&
                 point.getComponent(a) <= m_aabb.m_max.getComponent(a);
    // A point outside the grid is reported; if execution goes on, toCell still clamps it to a
    // usable index.
    ZV_ASSERT(0x5345345A, inside, "m_aabb.containsPoint(point)");
    zvVector4f g;
    g.setAdd(point, m_offset);
    g.mul(m_scale);
    const bool nonNegative = g.getComponent<0>() >= 0.0f && g.getComponent<1>() >= 0.0f && g.getComponent<2>() >= 0.0f;
    ZV_ASSERT(0x43534534, nonNegative, "p.greaterEqualZero().allAreSet<zvVector4ComparisonMask::MASK_XYZ>()");
    return {toCell(g.getComponent<0>()), toCell(g.getComponent<1>()), toCell(g.getComponent<2>())};
}

// Returns a box already holding its first index but not linked anywhere, or null when the
// allocation fails. The caller links it.
zvFindClosestPositionUtil::Box* zvFindClosestPositionUtil::newBox(const IntCoord& cell, int index)
{
    Box* box = static_cast<Box*>(m_boxFreeList.alloc());
    if (!box)
        return ZV_NULL;
    box->m_coord = cell;
    box->m_indices[0] = index;
    box->m_numIndices = 1;
    box->m_next = ZV_NULL;
    return box;
}

int zvFindClosestPositionUtil::addPoint(const zvVector4f& point, zvResult* resultOut)
{
    if (resultOut)
        *resultOut = ZV_SUCCESS;
    const IntCoord cell = getCell(point);
    const zvUint32 hash = cell.hash();
    const int index = m_positions.getSize();
    m_positions.pushBack(point);
    if (m_positions.getSize() == index)
    {
        // Out of memory: a box must never name a position that was not stored.
        if (resultOut)
            *resultOut = ZV_FAILURE;
        return -1;
    }

    // The map holds one box per hash, the head of a chain that can mix boxes of several cells.
    Box* first = m_hashMap.getWithDefault(hash, ZV_NULL);
    if (!first)
    {
        Box* box = newBox(cell, index);
        zvResult res = ZV_FAILURE;
        if (box)
            m_hashMap.tryInsert(hash, box, res);
        // The unlinked box goes back to the free list. The point keeps its index, but grid lookups
        // will not find it, while findClosestLinear still does.
        if (res.isFailure())
        {
            if (box)
                m_boxFreeList.free(box);
            if (resultOut)
                *resultOut = ZV_FAILURE;
        }
        return index;
    }
    // A box takes the index only if it belongs to this very cell and has room; the ninth point of
    // a cell therefore opens a second box.
    for (Box* b = first; b; b = b->m_next)
        if (b->m_coord == cell && b->m_numIndices < Box::MAX_INDICES)
        {
            b->m_indices[b->m_numIndices++] = index;
            return index;
        }
    Box* box = newBox(cell, index);
    if (!box)
    {
        if (resultOut)
            *resultOut = ZV_FAILURE;
        return index;
    }
    // Linking behind the head leaves the map's value unchanged, so no second map insertion, which
    // could fail, is needed.
    box->m_next = first->m_next;
    first->m_next = box;
    return index;
}

void zvFindClosestPositionUtil::addPoints(const zvVector4f* points, int numPoints)
{
    for (int i = 0; i < numPoints; ++i)
        addPoint(points[i]);
}

int zvFindClosestPositionUtil::findClosest(const zvVector4f& point) const
{
    zvVector4f lo, hi;
    lo.setSub(point, m_threshold);
    hi.setAdd(point, m_threshold);
    // The cube is two thresholds wide and a cell at least three, so each axis spans one or two
    // cells. With cells of 3 and a threshold of 1, a point 2.5 from the grid's origin covers 1.5
    // to 3.5, which is cells 0 and 1.
    const IntCoord c0 = getCell(lo);
    const IntCoord c1 = getCell(hi);
    const float t2 = m_threshold.getComponent<0>() * m_threshold.getComponent<0>();
    // Starting at the squared threshold with a strict comparison rejects points exactly at the
    // threshold. With a threshold of 0 nothing can be accepted, and the first cell returns -1.
    float best = t2;
    int result = -1;
    for (int x = c0.m_x; x <= c1.m_x; ++x)
        for (int y = c0.m_y; y <= c1.m_y; ++y)
            for (int z = c0.m_z; z <= c1.m_z; ++z)
            {
                const IntCoord cell = {x, y, z};
                bool exact = false;
                for (const Box* b = m_hashMap.getWithDefault(cell.hash(), ZV_NULL); b && !exact; b = b->m_next)
                {
                    if (!(b->m_coord == cell))
                        continue;
                    for (int s = 0; s < b->m_numIndices; ++s)
                    {
                        const int k = b->m_indices[s];
                        const float d = m_positions[k].distanceToSquared(point).getReal();
                        if (d >= best)
                            continue;
                        best = d;
                        result = k;
                        // No later point can beat distance 0, so the flag ends the chain walk and
                        // the test after it ends the cell loops.
                        if (d <= 0.0f)
                        {
                            exact = true;
                            break;
                        }
                    }
                }
                if (best <= 0.0f)
                    return result;
            }
    return best >= t2 ? -1 : result;
}

// Uses neither boxes nor map, which makes it an independent reference for selfTest. The threshold
// is applied only to the final minimum, and ties go to the lowest index.
int zvFindClosestPositionUtil::findClosestLinear(const zvVector4f& point) const
{
    float best = FLT_MAX;
    int result = -1;
    for (int i = 0; i < m_positions.getSize(); ++i)
    {
        const float d = m_positions[i].distanceToSquared(point).getReal();
        if (d < best)
        {
            best = d;
            result = i;
        }
    }
    const float t2 = m_threshold.getComponent<0>() * m_threshold.getComponent<0>();
    return best < t2 ? result : -1;
}

// Takes the first match in chain order, not the nearest one, and leaves the outputs untouched on
// failure.
zvResult zvFindClosestPositionUtil::findPoint(const zvVector4f& point, Box*& boxOut, int& slotOut, int& indexOut) const
{
    const IntCoord cell = getCell(point);
    for (Box* b = m_hashMap.getWithDefault(cell.hash(), ZV_NULL); b; b = b->m_next)
    {
        if (!(b->m_coord == cell))
            continue;
        for (int s = 0; s < b->m_numIndices; ++s)
            if (m_positions[b->m_indices[s]].distanceToSquared(point).getReal() < FLT_EPSILON)
            {
                boxOut = b;
                slotOut = s;
                indexOut = b->m_indices[s];
                return ZV_SUCCESS;
            }
    }
    return ZV_FAILURE;
}

zvResult zvFindClosestPositionUtil::removePoint(const zvVector4f& point)
{
    Box* box = ZV_NULL;
    int slot = -1, removed = -1;
    if (findPoint(point, box, slot, removed).isFailure())
        return ZV_FAILURE;
    // The box's last index fills the gap. A box that becomes empty stays in its chain, where
    // addPoint can refill it for the same cell.
    box->m_indices[slot] = box->m_indices[--box->m_numIndices];

    const int last = m_positions.getSize() - 1;
    if (removed != last)
    {
        Box* lastBox = ZV_NULL;
        int lastSlot = -1, lastIndex = -1;
        // The last point's slot has to be found before the array changes, since findPoint reads
        // the positions. Removing index 1 of 5 rewrites the slot holding 4 to 1, copies position 4
        // over position 1, then shrinks the array to 4.
        const zvResult foundLastPoint = findPoint(m_positions[last], lastBox, lastSlot, lastIndex);
        ZV_ASSERT(0x64B5733E, foundLastPoint == ZV_SUCCESS, "foundLastPoint == ZV_SUCCESS");
        ZV_ASSERT(0x7F3F330C, lastIndex == m_positions.getSize() - 1, "lastIndex == m_positions.getSize()-1");
        if (foundLastPoint.isSuccess())
            lastBox->m_indices[lastSlot] = removed;
        m_positions[removed] = m_positions[last];
    }
    m_positions.popBack();
    return ZV_SUCCESS;
}

// Call this while no points are stored: it empties the positions but not the boxes or the map,
// whose indices would then refer to nothing. A rejected buffer leaves the current storage as it
// was.
void zvFindClosestPositionUtil::setPositionsBuffer(void* buffer, int capacity)
{
    ZV_ASSERT(0xFF00FF00, (zvUlong(buffer) & 15) == 0, "(zvUlong(buffer) & (ZV_REAL_ALIGNMENT-1)) == 0");
    if (!buffer || capacity < 0 || (zvUlong(buffer) & 15) != 0)
        return;
    m_positions.clearAndDeallocate();
    m_positions.setDataUserFree(static_cast<zvVector4f*>(buffer), 0, capacity);
}

// Overwrites the current grid and contents, so run it on an instance whose points are not needed.
// The fixed seed makes runs repeatable.
zvResult zvFindClosestPositionUtil::selfTest()
{
    zvPseudoRandomGenerator rng(100);
    zvArray<zvVector4f> points;
    points.reserveExactly(1000);
    for (int i = 0; i < 1000; ++i)
    {
        zvVector4f p = rng.nextVector11();
        p.mul(zvSimdReal(50.0f));
        points.pushBack(p);
    }
    const zvAabb box(zvVector4f(-50, -50, -50, -50), zvVector4f(50, 50, 50, 50));
    // The range covers both extremes: 1e-10 forces the enlarged cell size, while 100 gives cells
    // of 300 over a grown box 700 wide, so only cells 0 to 2 on each axis.
    for (float t : {1e-10f, 1e-5f, 0.01f, 1.0f, 15.0f, 100.0f})
    {
        start(box, t);
        addPoints(points.begin(), points.getSize());
        for (int i = 0; i < 2000; ++i)
        {
            zvVector4f q;
            // The first 1000 queries are the stored points themselves and exercise the exact-match
            // exit; the rest are fresh random points.
            if (i < 1000)
                q = points[i];
            else
            {
                q = rng.nextVector11();
                q.mul(zvSimdReal(50.0f));
            }
            const int a = findClosest(q);
            const int b = findClosestLinear(q);
            // Equally distant points may be met in a different order by the two searches, so
            // differing indices pass when their distances are equal.
            const bool same = a == b || (a >= 0 && b >= 0 &&
                                         m_positions[a].distanceToSquared(q).getReal() ==
                                             m_positions[b].distanceToSquared(q).getReal());
            if (!same)
            {
                clear();
                return ZV_FAILURE;
            }
        }
        clear();
    }
    return ZV_SUCCESS;
}
