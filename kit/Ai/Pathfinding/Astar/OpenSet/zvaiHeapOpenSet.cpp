#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>

#include <Common/Base/System/Error/zvError.h>

#include <emmintrin.h>

// Every build keeps its checks, so an operation checks only the pair it placed against its parent and
// children: the whole-heap walk (isOk) on every operation made each search quadratic in its frontier.
#define ZVAI_OPENSET_CHECK_AT(POS) ZV_ASSERT(0x1D6A5E21, isOkAt(POS), "isOk()")

void zvaiHeapOpenSet::bind(void* buffer, int bytes)
{
    m_heap = static_cast<IndexCostPair*>(buffer);
    m_heapSize = 0;
    m_maxSize = bytes > 0 ? bytes >> 3 : 0;
}

bool zvaiHeapOpenSet::isOkAt(int pos) const
{
    if (pos < 0 || pos >= m_heapSize)
        return true;
    const zvReal cost = m_heap[pos].m_cost;
    const int left = 2 * pos + 1;
    return cost >= 0.0f && (pos == 0 || m_heap[(pos - 1) / 2].m_cost <= cost) &&
           (left >= m_heapSize || cost <= m_heap[left].m_cost) &&
           (left + 1 >= m_heapSize || cost <= m_heap[left + 1].m_cost);
}

int zvaiHeapOpenSet::siftUp(int pos, IndexCostPair pair)
{
    const zvInt32 bits = costBits(pair.m_cost);
    while (pos > 0)
    {
        const int parent = (pos - 1) / 2;
        if (costBits(m_heap[parent].m_cost) <= bits)
            break;
        m_heap[pos] = m_heap[parent];
        pos = parent;
    }
    m_heap[pos] = pair;
    return pos;
}

void zvaiHeapOpenSet::insert(zvUint32 key, zvReal cost)
{
    ZV_ASSERT(0x1D6A5E22, cost >= 0.0f, "newCost >= 0.0f");
    ZV_ASSERT(0x1D6A5E23, m_heapSize < m_maxSize, "m_heapSize < m_maxSize");
    if (m_heapSize >= m_maxSize)
        return;
    const int pos = siftUp(m_heapSize++, IndexCostPair{key, cost});
    ZVAI_OPENSET_CHECK_AT(pos);
}

zvUint32 zvaiHeapOpenSet::popMinimum()
{
    ZV_ASSERT(0x1D6A5E24, m_heapSize > 0, "m_heapSize > 0");
    if (m_heapSize <= 0)
        return 0xFFFFFFFFu;
    const zvUint32 result = m_heap[0].m_index;
    const IndexCostPair last = m_heap[--m_heapSize];
    const zvInt32 bits = costBits(last.m_cost);
    int pos = 0;
    int child = (m_heapSize > 2 && costBits(m_heap[2].m_cost) < costBits(m_heap[1].m_cost)) ? 2 : 1;
    while (child < m_heapSize && costBits(m_heap[child].m_cost) < bits)
    {
        m_heap[pos] = m_heap[child];
        pos = child;
        child = 2 * pos + 1;
        if (child + 1 < m_heapSize && costBits(m_heap[child + 1].m_cost) < costBits(m_heap[child].m_cost))
            ++child;
    }
    if (m_heapSize > 0)
        m_heap[pos] = last;
    ZVAI_OPENSET_CHECK_AT(pos);
    return result;
}

void zvaiHeapOpenSet::adjustValue(zvUint32 key, zvReal cost)
{
    // A key is in the heap once. A search lowers mostly the keys it pushed lately, which sit near the
    // leaves, at the end of the array: the scan runs from there.
    int pos = m_heapSize - 1;
    // Four pairs a compare: the keys are lanes 0 and 2 of each two pairs; a match among the four
    // ends the wide scan and the plain one below picks it out.
    const __m128i wanted = _mm_set1_epi32(int(key));
    while (pos >= 3)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_heap[pos - 3]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_heap[pos - 1]));
        const int lowHits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(low, wanted)));
        const int highHits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(high, wanted)));
        if (((lowHits | highHits) & 0x5) != 0)
            break;
        pos -= 4;
    }
    while (pos >= 0 && m_heap[pos].m_index != key)
        --pos;
    if (pos < 0)
    {
        ZV_ASSERT(0x1D6A5E25, false, "false");
        return;
    }
    ZV_ASSERT(0x1D6A5E26, m_heap[pos].m_cost >= cost, "adjustedPair.m_cost.m_floatCost >= updatedCost");
    if (costBits(cost) > costBits(m_heap[pos].m_cost))
        return; // a raise would break the heap below this pair
    const int placed = siftUp(pos, IndexCostPair{key, cost});
    ZVAI_OPENSET_CHECK_AT(placed);
}

bool zvaiHeapOpenSet::isOk() const
{
    for (int i = 0; i < m_heapSize; ++i)
    {
        const IndexCostPair& pair = m_heap[i];
        if (!(pair.m_cost >= 0.0f))
            return false;
        const int left = 2 * i + 1;
        if (left < m_heapSize && !(pair.m_cost <= m_heap[left].m_cost))
            return false;
        if (left + 1 < m_heapSize && !(pair.m_cost <= m_heap[left + 1].m_cost))
            return false;
    }
    return true;
}
