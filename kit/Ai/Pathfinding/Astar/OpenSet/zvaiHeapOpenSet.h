#pragma once

// The frontier of every A* search: a binary min-heap of (key, f cost) pairs
// laid out in a caller buffer. It never allocates.

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/zvBaseTypes.h>

#include <bit>

class zvaiHeapOpenSet
{
public:
    struct IndexCostPair
    {
        zvUint32 m_index;
        zvReal m_cost;
    };
    static_assert(sizeof(IndexCostPair) == 8);

    zvaiHeapOpenSet() = default;

    /// Views `bytes` of `buffer` as the heap; the open set starts empty.
    void bind(void* buffer, int bytes);

    /// The caller makes sure the heap is not full.
    void insert(zvUint32 key, zvReal cost);
    /// The caller makes sure the heap is not empty.
    zvUint32 popMinimum();
    /// Lowers the cost of a key already in the heap; a raise or an absent key
    /// is reported and changes nothing.
    void adjustValue(zvUint32 key, zvReal cost);

    bool isEmpty() const { return m_heapSize == 0; }
    bool isFull() const { return m_heapSize >= m_maxSize; }
    int getSize() const { return m_heapSize; }
    int getCapacity() const { return m_maxSize; }
    const IndexCostPair& getPair(int i) const { return m_heap[i]; }

    /// Whole-heap walk: no negative cost and no child cheaper than its parent.
    bool isOk() const;

private:
    friend struct zvAiPathfindingTrackerLayouts;
    // Non-negative floats order the same as their bit patterns taken as signed integers.
    static zvInt32 costBits(zvReal c) { return std::bit_cast<zvInt32>(c); }
    /// Answers the pair's final position.
    int siftUp(int pos, IndexCostPair pair);
    /// The pair at pos against its parent and children.
    bool isOkAt(int pos) const;

    IndexCostPair* m_heap = nullptr;
    zvInt32 m_heapSize = 0;
    zvInt32 m_maxSize = 0;
};

// Every build keeps its checks, so an operation checks only the pair it placed against its parent and
// children: the whole-heap walk (isOk) on every operation made each search quadratic in its frontier.
#define ZVAI_OPENSET_CHECK_AT(POS) ZV_ASSERT(0x1D6A5E21, isOkAt(POS), "isOk()")

// Inline: every expansion pops once and inserts per relaxed neighbour.
inline bool zvaiHeapOpenSet::isOkAt(int pos) const
{
    if (pos < 0 || pos >= m_heapSize)
        return true;
    const zvReal cost = m_heap[pos].m_cost;
    const int left = 2 * pos + 1;
    return cost >= 0.0f && (pos == 0 || m_heap[(pos - 1) / 2].m_cost <= cost) &&
           (left >= m_heapSize || cost <= m_heap[left].m_cost) &&
           (left + 1 >= m_heapSize || cost <= m_heap[left + 1].m_cost);
}

ZV_FORCE_INLINE int zvaiHeapOpenSet::siftUp(int pos, IndexCostPair pair)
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

ZV_FORCE_INLINE void zvaiHeapOpenSet::insert(zvUint32 key, zvReal cost)
{
    ZV_ASSERT(0x1D6A5E22, cost >= 0.0f, "newCost >= 0.0f");
    ZV_ASSERT(0x1D6A5E23, m_heapSize < m_maxSize, "m_heapSize < m_maxSize");
    if (m_heapSize >= m_maxSize)
        return;
    const int pos = siftUp(m_heapSize++, IndexCostPair{key, cost});
    ZVAI_OPENSET_CHECK_AT(pos);
}

ZV_FORCE_INLINE zvUint32 zvaiHeapOpenSet::popMinimum()
{
    ZV_ASSERT(0x1D6A5E24, m_heapSize > 0, "m_heapSize > 0");
    if (m_heapSize <= 0)
        return 0xFFFFFFFFu;
    const zvUint32 result = m_heap[0].m_index;
    const IndexCostPair last = m_heap[--m_heapSize];
    const zvInt32 bits = costBits(last.m_cost);
    int pos = 0;
    int child = 1;
    while (child < m_heapSize)
    {
        // The cheaper child without a branch on costs (ties keep the left one); a missing right
        // child stands in as the left one.
        const int right = child + 1 < m_heapSize ? child + 1 : child;
        child = costBits(m_heap[right].m_cost) < costBits(m_heap[child].m_cost) ? right : child;
        if (!(costBits(m_heap[child].m_cost) < bits))
            break;
        m_heap[pos] = m_heap[child];
        pos = child;
        child = 2 * pos + 1;
    }
    if (m_heapSize > 0)
        m_heap[pos] = last;
    ZVAI_OPENSET_CHECK_AT(pos);
    return result;
}
