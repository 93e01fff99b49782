/*
 * Sorts edges by smaller end and then larger end, ignoring direction, and marks where each run of
 * equal pairs begins. Both public setters feed one routine, which turns edges into key and index
 * records, orders them by one of three methods chosen by count and index range, then converts
 * indices to pointers. Group starts point into the sorted pointer array, whose entries point into
 * the geometry's edge array, so the groups hold only while both stay unchanged. A failed
 * reservation leaves zero groups.
 */
#include <Ai/Internal/Boolean/zvaiUniqueEdges.h>

namespace
{
    ZV_FORCE_INLINE zvUint32 lowEnd(const zvaiEdgeGeometry::Edge& e)
    {
        return zvMin2(e.m_a, e.m_b);
    }
    ZV_FORCE_INLINE zvUint32 highEnd(const zvaiEdgeGeometry::Edge& e)
    {
        return zvMax2(e.m_a, e.m_b);
    }

    /// A stable counting sort of the records by their keys, all below range.
    void countingPass(const zvRadixSort::SortData32* src, zvRadixSort::SortData32* dst, int n, int range, int* counts)
    {
        for (int k = 0; k <= range; k++)
        {
            counts[k] = 0;
        }
        for (int i = 0; i < n; i++)
        {
            // Counted one place up, so counts needs range + 1 entries.
            counts[src[i].m_key + 1]++;
        }
        // After this sum counts[k] is the number of keys below k, hence the first slot for key k.
        // Keys 2, 0, 2 with range 3 count to 0, 1, 0, 2 and sum to 0, 1, 1, 3, so the records land
        // in slots 1, 0 and 2.
        for (int k = 0; k < range; k++)
        {
            counts[k + 1] += counts[k];
        }
        for (int i = 0; i < n; i++)
        {
            dst[counts[src[i].m_key]++] = src[i];
        }
    }
} // namespace

zvaiUniqueEdges::~zvaiUniqueEdges()
{
    m_counts.clearAndDeallocate();
    m_buffer.clearAndDeallocate();
    m_radixData.clearAndDeallocate();
    m_startUniqueEdge.clearAndDeallocate();
    m_edges.clearAndDeallocate();
}

void zvaiUniqueEdges::clear()
{
    m_edges.clear();
    m_startUniqueEdge.clear();
    m_radixData.clear();
    m_buffer.clear();
    m_counts.clear();
}

zvResult zvaiUniqueEdges::setEdgeGeometry(const zvaiEdgeGeometry& geometry)
{
    return setEdges(geometry, ZV_NULL, geometry.getNumEdges());
}

zvResult zvaiUniqueEdges::setEdgeSubset(const zvaiEdgeGeometry& geometry, const zvUint32* edgeIndices,
                                        int numIndices)
{
    return setEdges(geometry, edgeIndices, numIndices);
}

zvResult zvaiUniqueEdges::setEdges(const zvaiEdgeGeometry& geometry, const zvUint32* subset, int n)
{
    clear();
    const Edge* edges = geometry.m_edges.begin();
    // Room for the worst case up front keeps the raw record pointer below valid and lets the
    // unchecked calls fit: padding adds at most 3 records, and n edges give at most n starts plus
    // the end.
    if (m_radixData.reserve(n + 4).isFailure() || m_buffer.reserve(n + 4).isFailure() ||
        m_edges.reserve(n + 1).isFailure() || m_startUniqueEdge.reserve(n + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    zvRadixSort::SortData32* records = m_radixData.begin();
    for (int i = 0; i < n; i++)
    {
        const zvUint32 k = subset ? subset[i] : zvUint32(i);
        // The larger end is keyed first because the last stable pass decides the main order.
        records[i].m_key = highEnd(edges[k]);
        records[i].m_value = k;
    }
    zvUint32 maxEnd = 0;
    for (int i = 0; i < n; i++)
    {
        maxEnd = zvMax2(maxEnd, records[i].m_key);
    }
    // Vertex indices about as many as the edges: two counting passes cost less than the
    // radix passes over every key byte, and order the records the same.
    const bool counting = n > 7 && maxEnd < zvUint32(4 * n + 256);
    // With 8 edges the limit is 288: a largest index of 287 is counted, 288 goes to the radix
    // sort.
    if (counting)
    {
        const int range = int(maxEnd) + 1;
        if (m_counts.reserve(range + 1).isFailure())
        {
            return ZV_FAILURE;
        }
        m_counts.setSizeUnchecked(range + 1);
        m_radixData.setSizeUnchecked(n);
        m_buffer.setSizeUnchecked(n);
        countingPass(records, m_buffer.begin(), n, range, m_counts.begin());
        zvRadixSort::SortData32* byHigh = m_buffer.begin();
        for (int i = 0; i < n; i++)
        {
            byHigh[i].m_key = lowEnd(edges[byHigh[i].m_value]);
        }
        countingPass(byHigh, records, n, range, m_counts.begin());
    }
    else if (n > 7)
    {
        // Two stable passes: by the larger end, then by the smaller one.
        const int count = (n + 3) & ~3;
        // Nine records are padded to 12. The all-ones key keeps the padding last through both
        // passes, so re-keying the first n records never looks up an edge by a padding index.
        for (int i = n; i < count; i++)
        {
            records[i].m_key = 0xFFFFFFFFu;
            records[i].m_value = 0xFFFFFFFFu;
        }
        m_radixData.setSizeUnchecked(count);
        m_buffer.setSizeUnchecked(count);
        zvRadixSort::sort32(records, count, m_buffer.begin());
        for (int i = 0; i < n; i++)
        {
            records[i].m_key = lowEnd(edges[records[i].m_value]);
        }
        zvRadixSort::sort32(records, count, m_buffer.begin());
    }
    else
    {
        // Order-keeping insertion sort by (smaller, larger) end.
        m_radixData.setSizeUnchecked(n);
        for (int i = 1; i < n; i++)
        {
            const zvRadixSort::SortData32 r = records[i];
            const Edge& e = edges[r.m_value];
            int j = i;
            for (; j > 0; j--)
            {
                const Edge& p = edges[records[j - 1].m_value];
                // Strictly less, so edges with the same two ends stay in input order.
                const bool less = lowEnd(e) < lowEnd(p) || (lowEnd(e) == lowEnd(p) && highEnd(e) < highEnd(p));
                if (!less)
                {
                    break;
                }
                records[j] = records[j - 1];
            }
            records[j] = r;
        }
    }

    m_edges.setSizeUnchecked(n);
    for (int i = 0; i < n; i++)
    {
        m_edges[i] = edges + records[i].m_value;
    }
    const Edge* const* sorted = m_edges.begin();
    for (int i = 0; i < n; i++)
    {
        if (i == 0 || lowEnd(*sorted[i]) != lowEnd(*sorted[i - 1]) || highEnd(*sorted[i]) != highEnd(*sorted[i - 1]))
        {
            m_startUniqueEdge.pushBackUnchecked(sorted + i);
        }
    }
    // The end marker closes the last group; with n = 0 it is the sole entry and the group count is
    // 0.
    m_startUniqueEdge.pushBackUnchecked(sorted + n);
    return ZV_SUCCESS;
}
