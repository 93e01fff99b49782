#pragma once

// Closest stored point within a threshold, through a hashed uniform grid over
// a fixed box. Cells are at least three thresholds wide, so a query visits at
// most eight of them; a cell's indices sit in boxes of 8 from a free list.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>

class zvFindClosestPositionUtil
{
public:
    struct IntCoord
    {
        zvInt32 m_x;
        zvInt32 m_y;
        zvInt32 m_z;

        bool operator==(const IntCoord& o) const { return m_x == o.m_x && m_y == o.m_y && m_z == o.m_z; }
        zvUint32 hash() const;
    };

    struct Box
    {
        static constexpr int MAX_INDICES = 8;
        IntCoord m_coord;
        zvInt32 m_indices[MAX_INDICES];
        zvInt32 m_numIndices;
        Box* m_next;
    };

    zvFindClosestPositionUtil();
    ~zvFindClosestPositionUtil();
    zvFindClosestPositionUtil(const zvFindClosestPositionUtil&) = delete;
    zvFindClosestPositionUtil& operator=(const zvFindClosestPositionUtil&) = delete;

    /// Sets the grid up over aabb for the given search radius and empties the contents.
    void start(const zvAabb& aabb, zvReal threshold);
    /// Empties the points and boxes; the grid stays.
    void clear();

    /// Stores the point; resultOut reports a failed box or map allocation (the point is stored anyway).
    int addPoint(const zvVector4f& point, zvResult* resultOut = ZV_NULL);
    void addPoints(const zvVector4f* points, int numPoints);

    /// Index of the closest stored point strictly nearer than the threshold, or -1.
    int findClosest(const zvVector4f& point) const;
    /// The same answer by scanning every point.
    int findClosestLinear(const zvVector4f& point) const;
    /// A stored point within FLT_EPSILON squared distance in point's cell.
    zvResult findPoint(const zvVector4f& point, Box*& boxOut, int& slotOut, int& indexOut) const;
    /// Removes a stored point; the last point takes its index.
    zvResult removePoint(const zvVector4f& point);

    void setPositionsBuffer(void* buffer, int capacity);
    static int getSizeInBytesFor(int numPositions) { return 16 * numPositions; }

    /// Compares findClosest with findClosestLinear over random points and several thresholds.
    zvResult selfTest();

    const zvArray<zvVector4f>& getPositions() const { return m_positions; }
    int getNumBoxes() const { return m_boxFreeList.getNumUsedElements(); }

private:
    friend struct zvGeometryUtilitiesTrackerLayouts;
    IntCoord getCell(const zvVector4f& point) const;
    Box* newBox(const IntCoord& cell, int index);

    zvArray<zvVector4f> m_positions;
    zvFreeList m_boxFreeList;
    zvPointerMap<zvUint32, Box*> m_hashMap;
    zvAabb m_aabb;
    zvVector4f m_threshold;
    zvVector4f m_offset;
    zvVector4f m_scale;
};
