#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>

#include <Common/Base/System/Error/zvError.h>

#include <emmintrin.h>

void zvaiHeapOpenSet::bind(void* buffer, int bytes)
{
    m_heap = static_cast<IndexCostPair*>(buffer);
    m_heapSize = 0;
    m_maxSize = bytes > 0 ? bytes >> 3 : 0;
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
    lowerAt<false>(pos, key, cost, nullptr);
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
