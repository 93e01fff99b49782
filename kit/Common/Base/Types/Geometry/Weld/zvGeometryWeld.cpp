#include <Common/Base/Types/Geometry/Weld/zvGeometryWeld.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <cstring>

namespace
{
    /// The exact weld's table has at least two 16-byte slots a vertex, rounded up to a power of two, and
    /// must fit one array (under 2^30 bytes): 2^24 vertices at most; beyond, the sweep runs.
    constexpr int MAX_EXACT_WELD_VERTICES = 1 << 24;

    template <typename T> void growSize(zvArray<T>& a, int n)
    {
        if (a.getSize() < n)
            a.setSize(n);
    }

    /// Sized to n without a fill; false when the heap refuses the room.
    template <typename T> bool takeScratch(zvArray<T>& a, int n)
    {
        if (a.reserveExactly(n).isFailure())
            return false;
        a.setSizeUnchecked(n);
        return true;
    }

    /// A tolerance of +0 welds only positions equal in value; -0 would shift the boxes of -0 coordinates.
    bool isExactTolerance(zvReal tolerance)
    {
        zvUint32 bits;
        std::memcpy(&bits, &tolerance, sizeof(bits));
        return bits == 0;
    }

    /// A position's cell at tolerance 0, the bits of its coordinates plus 0 (-0 and +0 share it), and its
    /// group in the last lane.
    struct ExactCell
    {
        zvUint32 m_bits[3];
        zvInt32 m_group;
    };

    /// The greedy sweep at tolerance +0, without the sweep. There a vertex joins the earliest
    /// representative in x order at distance 0, so a vertex with a coordinate that is not finite is its
    /// own (its distance to anything is NaN), and the others of one cell, whose coordinates differ at
    /// most in the sign of a zero, join the first of them in the sweep's order: by their box's converted
    /// min x, then by index (the radix sort is stable). The cells are found by hashing and put in that
    /// order by a sort of one entry each.
    zvResult computeExactUniqueVertices(const zvArray<zvVector4f>& verts, zvArray<zvVector4f>& uniqueVertsOut,
                                        zvArray<int>& vertexRemapOut, zvArray<zvRadixSort::SortData32>& sortArray,
                                        zvArray<zv1AxisSweep::AabbInt>& sortedAabbs, zvReal tolerance)
    {
        const int numVerts = verts.getSize();
        int numSlots = 16;
        while (numSlots < 2 * numVerts)
            numSlots *= 2;
        zvArray<ExactCell> table;
        zvArray<zvUint32> firsts, firstKeys;
        if (!takeScratch(table, numSlots) || !takeScratch(firsts, numVerts) || !takeScratch(firstKeys, numVerts))
            return ZV_FAILURE;
        ExactCell* const slots = table.begin();
        for (int i = 0; i < numSlots; ++i)
            slots[i].m_group = -1;
        zvUint32* const first = firsts.begin();
        zvUint32* const firstKey = firstKeys.begin();
        int* const remap = vertexRemapOut.begin();
        const zvVector4f* const v = verts.begin();
        const zvUint32 mask = zvUint32(numSlots - 1);
        // The boxes' half size as the sweep computes it, at run time: with denormals taken as zero a
        // denormal minus it is 0, where a folded x - 0 would keep x.
        zvVector4f half;
        half.setAll(tolerance * 0.5f);
        int numGroups = 0;
        for (int i = 0; i < numVerts; ++i)
        {
            // As the sweep takes them: the cell of the coordinates plus 0, the box's min x minus 0.
            ZV_ALIGN16 zvUint32 cell[4];
            ZV_ALIGN16 zvUint32 low[4];
            _mm_store_ps(reinterpret_cast<float*>(cell), _mm_add_ps(v[i].m_quad, _mm_setzero_ps()));
            _mm_store_ps(reinterpret_cast<float*>(low), _mm_sub_ps(v[i].m_quad, half.m_quad));
            const zvUint32 key = zv1AxisSweep::AabbInt::convert(low[0]);
            const bool finite = (cell[0] & 0x7F800000u) != 0x7F800000u && (cell[1] & 0x7F800000u) != 0x7F800000u &&
                                (cell[2] & 0x7F800000u) != 0x7F800000u;
            int group = -1;
            if (finite)
            {
                zvUint32 h = (cell[0] * 0x9E3779B1u) ^ (cell[1] * 0x85EBCA77u) ^ (cell[2] * 0xC2B2AE3Du);
                h = (h ^ (h >> 15)) & mask;
                while (slots[h].m_group >= 0 && (slots[h].m_bits[0] != cell[0] || slots[h].m_bits[1] != cell[1] ||
                                                 slots[h].m_bits[2] != cell[2]))
                    h = (h + 1) & mask;
                group = slots[h].m_group;
                if (group < 0)
                {
                    slots[h].m_bits[0] = cell[0];
                    slots[h].m_bits[1] = cell[1];
                    slots[h].m_bits[2] = cell[2];
                    slots[h].m_group = numGroups;
                }
            }
            if (group < 0)
            {
                group = numGroups++;
                first[group] = zvUint32(i);
                firstKey[group] = key;
            }
            else if (key < firstKey[group])
            {
                first[group] = zvUint32(i);
                firstKey[group] = key;
            }
            remap[i] = group;
        }
        table.clearAndDeallocate();

        // The cells in order of their first vertex's index, then stably by its key: the sweep's order.
        const int fixedSize = (numGroups + 3) & ~3;
        const int bufferRecords = int((zvInt64(fixedSize) * zvInt64(sizeof(zvRadixSort::SortData32)) +
                                       zvInt64(sizeof(zv1AxisSweep::AabbInt)) - 1) /
                                      zvInt64(sizeof(zv1AxisSweep::AabbInt)));
        growSize(sortArray, fixedSize);
        growSize(sortedAabbs, bufferRecords);
        if (sortArray.getSize() < fixedSize || sortedAabbs.getSize() < bufferRecords ||
            uniqueVertsOut.reserve(numGroups).isFailure())
            return ZV_FAILURE;
        zvRadixSort::SortData32* const keys = sortArray.begin();
        int numListed = 0;
        for (int i = 0; i < numVerts; ++i)
        {
            const int group = remap[i];
            if (first[group] == zvUint32(i))
            {
                keys[numListed].m_key = firstKey[group];
                keys[numListed++].m_value = zvUint32(group);
            }
        }
        for (int i = numListed; i < fixedSize; ++i)
        {
            keys[i].m_key = 0xFFFFFFFFu;
            keys[i].m_value = zvUint32(i);
        }
        if (fixedSize)
            zvRadixSort::sort32(keys, fixedSize, reinterpret_cast<zvRadixSort::SortData32*>(sortedAabbs.begin()));
        // Each cell's number in that order, in the keys' stead.
        zvUint32* const rank = firstKey;
        for (int r = 0; r < numGroups; ++r)
        {
            rank[keys[r].m_value] = zvUint32(r);
            uniqueVertsOut.pushBackUnchecked(v[first[keys[r].m_value]]);
        }
        for (int i = 0; i < numVerts; ++i)
            remap[i] = int(rank[remap[i]]);
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvGeometryWeld::computeUniqueVertices(const zvArray<zvVector4f>& verts, zvArray<zvVector4f>& uniqueVertsOut,
                                               zvArray<int>& vertexRemapOut, zvArray<zv1AxisSweep::AabbInt>& vertAabbs,
                                               zvArray<zvRadixSort::SortData32>& sortArray,
                                               zvArray<zv1AxisSweep::AabbInt>& sortedAabbs, zvReal tolerance)
{
    const int numVerts = verts.getSize();
    vertexRemapOut.setSize(numVerts);
    uniqueVertsOut.clear();
    if (isExactTolerance(tolerance) && numVerts <= MAX_EXACT_WELD_VERTICES)
    {
        if (vertexRemapOut.getSize() != numVerts)
            return ZV_FAILURE;
        return computeExactUniqueVertices(verts, uniqueVertsOut, vertexRemapOut, sortArray, sortedAabbs, tolerance);
    }
    ZV_ASSERT(0x4BE7D0AE, vertAabbs.getCapacity() >= numVerts + 4, "vertAabbs.getCapacity() >= numVerts + 4");
    // A short scratch array is grown rather than written past its end.
    const int numRecords = numVerts + zv1AxisSweep::NUM_PADDING;
    vertAabbs.setSize(numRecords);
    growSize(sortArray, numRecords);
    growSize(sortedAabbs, numRecords);
    if (vertexRemapOut.getSize() != numVerts || vertAabbs.getSize() != numRecords || sortArray.getSize() < numRecords ||
        sortedAabbs.getSize() < numRecords)
        return ZV_FAILURE;

    zvVector4f half;
    half.setAll(tolerance * 0.5f);
    for (int i = 0; i < numVerts; ++i)
    {
        zvAabb box;
        box.m_min.setSub(verts[i], half);
        box.m_max.setAdd(verts[i], half);
        vertAabbs[i].set(box, zvUint32(i));
    }
    for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
        vertAabbs[numVerts + i].setEndMarker();
    zv1AxisSweep::sortAabbsUsingBuffers(vertAabbs.begin(), numVerts, sortArray, sortedAabbs);

    // Walking the records in x order, a vertex joins the earliest representative before it that lies
    // in its x band and within the tolerance, else becomes one; that is the greedy sweep. Earlier
    // representatives are found through a hash of tolerance-sized cells, so runs of equal x (grids,
    // exact duplicates) do not make the band scan quadratic.
    const float tol2 = tolerance * tolerance;
    const zv1AxisSweep::AabbInt* recs = vertAabbs.begin();
    const bool exact = !(tolerance > 0.0f);
    const float invCell = exact ? 0.0f : 1.0f / tolerance;
    auto cellOf = [&](const zvVector4f& v, zvInt64 c[3])
    {
        for (int a = 0; a < 3; ++a)
        {
            const float x = v.getComponent(a) + 0.0f; // -0 and +0 share a cell
            if (exact)
            {
                zvUint32 bits;
                std::memcpy(&bits, &x, sizeof(bits));
                c[a] = zvInt64(bits);
            }
            else
            {
                // Clamped before the conversion; far points that share a clamped cell are still told apart
                // by their distance.
                const double g = std::floor(double(x) * double(invCell));
                c[a] = !(g > -1e15) ? zvInt64(-1e15) : (g < 1e15 ? zvInt64(g) : zvInt64(1e15));
            }
        }
    };
    auto keyOf = [](const zvInt64 c[3])
    {
        zvUint64 h = zvUint64(c[0]) * 0x9E3779B97F4A7C15ull;
        h ^= zvUint64(c[1]) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
        h ^= zvUint64(c[2]) * 0x165667B19E3779F9ull + (h >> 32);
        return (h ^ (h >> 31)) & ~(zvUint64(1) << 63); // never the map's empty key
    };
    zvPointerMap<zvUint64, zvInt32> cells;
    zvArray<int> repNext, repRecord;
    // Every vertex may be a representative: with this room the pushes below cannot fail.
    if (cells.reserve(numVerts).isFailure() || repNext.reserve(numVerts).isFailure() ||
        repRecord.reserve(numVerts).isFailure() || uniqueVertsOut.reserve(numVerts).isFailure())
        return ZV_FAILURE;
    const int reach = exact ? 0 : 1;
    for (int i = 0; i < numVerts; ++i)
    {
        const int k = int(recs[i].m_key);
        zvInt64 c[3];
        cellOf(verts[k], c);
        int best = -1; // record position of the chosen representative
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz)
                {
                    const zvInt64 n[3] = {c[0] + dx, c[1] + dy, c[2] + dz};
                    for (int r = cells.getWithDefault(keyOf(n), -1); r >= 0; r = repNext[r])
                    {
                        const int pos = repRecord[r];
                        if ((best < 0 || pos < best) && recs[i].m_min[0] <= recs[pos].m_max[0] &&
                            verts[int(recs[pos].m_key)].distanceToSquared(verts[k]).getReal() <= tol2)
                            best = pos;
                    }
                }
        if (best >= 0)
        {
            vertexRemapOut[k] = vertexRemapOut[int(recs[best].m_key)];
            continue;
        }
        vertexRemapOut[k] = uniqueVertsOut.getSize();
        uniqueVertsOut.pushBack(verts[k]);
        const zvUint64 key = keyOf(c);
        const auto it = cells.findKey(key);
        repRecord.pushBack(i);
        if (cells.isValid(it))
        {
            repNext.pushBack(cells.getValue(it));
            cells.setValue(it, repRecord.getSize() - 1);
        }
        else
        {
            repNext.pushBack(-1);
            zvResult inserted;
            cells.tryInsert(key, repRecord.getSize() - 1, inserted);
            if (inserted.isFailure())
                return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvGeometryWeld::weldVerticesCore(zvGeometry& geom, zvReal tolerance, bool keepVertexOrder,
                                          zvArray<int>& vertexRemapOut, zvArray<int>& triangleRemapOut,
                                          zvArray<zvVector4f>& uniqueVerts, zvArray<zv1AxisSweep::AabbInt>& vertAabbs,
                                          zvArray<zvRadixSort::SortData32>& sortArray,
                                          zvArray<zv1AxisSweep::AabbInt>& sortedAabbs)
{
    // Everything is had before the geometry is touched: out of memory it stays as it was.
    const int numTris = geom.m_triangles.getSize();
    if (computeUniqueVertices(geom.m_vertices, uniqueVerts, vertexRemapOut, vertAabbs, sortArray, sortedAabbs,
                              tolerance)
            .isFailure() ||
        triangleRemapOut.reserve(numTris).isFailure())
        return ZV_FAILURE;
    const int numVerts = geom.m_vertices.getSize();
    if (keepVertexOrder)
    {
        zvArray<int> newIndex;
        zvArray<zvVector4f> orderedVerts;
        newIndex.setSize(uniqueVerts.getSize());
        if (newIndex.getSize() != uniqueVerts.getSize() || orderedVerts.reserve(uniqueVerts.getSize()).isFailure())
            return ZV_FAILURE;
        for (int i = 0; i < newIndex.getSize(); ++i)
            newIndex[i] = -1;
        for (int i = 0; i < numVerts; ++i)
        {
            int& n = newIndex[vertexRemapOut[i]];
            if (n < 0)
            {
                n = orderedVerts.getSize();
                orderedVerts.pushBack(uniqueVerts[vertexRemapOut[i]]);
            }
            vertexRemapOut[i] = n;
        }
        ZV_ASSERT(0x36B08746, orderedVerts.getSize() == uniqueVerts.getSize(),
                  "orderedVerts.getSize() == uniqueVerts.getSize()");
        geom.m_vertices.swap(orderedVerts);
    }
    else
    {
        geom.m_vertices.clear();
        geom.m_vertices.append(uniqueVerts.begin(), uniqueVerts.getSize());
    }

    triangleRemapOut.setSize(numTris);
    int numKept = 0;
    // Through pointers: the checked element access costs more than the loop's work.
    const int* const remap = vertexRemapOut.begin();
    int* const triangleRemap = triangleRemapOut.begin();
    zvGeometry::Triangle* const triangles = geom.m_triangles.begin();
    for (int i = 0; i < numTris; ++i)
    {
        zvGeometry::Triangle t = triangles[i];
        const bool inRange = zvUint32(t.m_a) < zvUint32(numVerts) && zvUint32(t.m_b) < zvUint32(numVerts) &&
                             zvUint32(t.m_c) < zvUint32(numVerts);
        if (inRange)
        {
            t.m_a = remap[t.m_a];
            t.m_b = remap[t.m_b];
            t.m_c = remap[t.m_c];
        }
        if (!inRange || t.m_a == t.m_b || t.m_a == t.m_c || t.m_b == t.m_c)
        {
            triangleRemap[i] = -1;
            continue;
        }
        triangleRemap[i] = numKept;
        triangles[numKept++] = t;
    }
    geom.m_triangles.setSize(numKept);
    return ZV_SUCCESS;
}

zvResult zvGeometryWeld::weldVerticesWithRemap(zvGeometry& geom, zvReal tolerance, bool keepVertexOrder,
                                               zvArray<int>& vertexRemapOut, zvArray<int>& triangleRemapOut)
{
    const int n = geom.m_vertices.getSize() + zv1AxisSweep::NUM_PADDING;
    zvArray<zvVector4f> uniqueVerts;
    zvArray<zv1AxisSweep::AabbInt> vertAabbs;
    zvArray<zvRadixSort::SortData32> sortArray;
    zvArray<zv1AxisSweep::AabbInt> sortedAabbs;
    // The exact weld sizes what it uses of the sort's scratch itself and uses no boxes.
    if (!isExactTolerance(tolerance) || geom.m_vertices.getSize() > MAX_EXACT_WELD_VERTICES)
    {
        // Refused, the boxes' room is a failure here: the core takes a short one for a caller's fault.
        if (vertAabbs.reserveExactly(n).isFailure())
            return ZV_FAILURE;
        sortArray.setSize(n);
        sortedAabbs.setSize(n);
        if (sortArray.getSize() != n || sortedAabbs.getSize() != n)
            return ZV_FAILURE;
    }
    return weldVerticesCore(geom, tolerance, keepVertexOrder, vertexRemapOut, triangleRemapOut, uniqueVerts, vertAabbs,
                            sortArray, sortedAabbs);
}

zvResult zvGeometryWeld::weldVertices(zvGeometry& geom, zvReal tolerance)
{
    zvArray<int> vertexRemap;
    zvArray<int> triangleRemap;
    return weldVerticesWithRemap(geom, tolerance, false, vertexRemap, triangleRemap);
}
