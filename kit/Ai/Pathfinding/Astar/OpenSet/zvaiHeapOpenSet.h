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

    // The same heap over node positions of a search state instead of keys, with where each
    // position sits in the heap written to `where` on every move: the pop order and its ties are
    // those of the key form, and a cost is lowered without a search of the heap. A null `where`
    // keeps no positions and lowers a cost after a scan, as adjustValue.
    void insertTracked(zvUint32 node, zvReal cost, zvUint16* where);
    zvUint32 popMinimumTracked(zvUint16* where);
    /// What the next pop answers, left in the heap: a caller can read its node before the pop's
    /// sift-down, which only its next insert waits for.
    zvUint32 peekMinimum() const { return m_heapSize > 0 ? m_heap[0].m_index : 0xFFFFFFFFu; }
    /// Lowers the cost of a node in the heap, found where `where` says.
    void adjustValueTracked(zvUint32 node, zvReal cost, zvUint16* where);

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
    /// Answers the pair's final position; TRACK writes each moved pair's position to `where`.
    template <bool TRACK> int siftUp(int pos, IndexCostPair pair, zvUint16* where = nullptr);
    template <bool TRACK> zvUint32 pop(zvUint16* where);
    template <bool TRACK> void push(zvUint32 index, zvReal cost, zvUint16* where);
    /// Lowers the cost of the pair at pos (-1: the index is not in the heap, reported).
    template <bool TRACK> void lowerAt(int pos, zvUint32 index, zvReal cost, zvUint16* where);

    IndexCostPair* m_heap = nullptr;
    zvInt32 m_heapSize = 0;
    zvInt32 m_maxSize = 0;
};

// Every build keeps its checks: each cost is checked where it comes in (push, a lowering), and the
// sifts place a pair after comparing it with each pair it ends beside by the cost bits, which order as
// the costs do for the non-negative costs admitted, so they check nothing more (the whole-heap walk,
// isOk, on every operation made each search quadratic in its frontier).

template <bool TRACK> ZV_FORCE_INLINE int zvaiHeapOpenSet::siftUp(int pos, IndexCostPair pair, zvUint16* where)
{
    IndexCostPair* const heap = m_heap;
    const zvInt32 bits = costBits(pair.m_cost);
    // Positions as unsigned machine words: no sign fix in the halving and no widening at each access.
    size_t at = size_t(pos);
    while (at > 0)
    {
        const size_t parent = (at - 1) >> 1;
        const IndexCostPair above = heap[parent];
        if (costBits(above.m_cost) <= bits)
            break;
        heap[at] = above;
        if constexpr (TRACK)
            where[above.m_index] = zvUint16(at);
        at = parent;
    }
    heap[at] = pair;
    if constexpr (TRACK)
        where[pair.m_index] = zvUint16(at);
    return int(at);
}

template <bool TRACK> ZV_FORCE_INLINE void zvaiHeapOpenSet::push(zvUint32 index, zvReal cost, zvUint16* where)
{
    ZV_ASSERT(0x1D6A5E22, cost >= 0.0f, "newCost >= 0.0f");
    if (m_heapSize >= m_maxSize)
    {
        ZV_ASSERT(0x1D6A5E23, false, "m_heapSize < m_maxSize");
        return;
    }
    siftUp<TRACK>(m_heapSize++, IndexCostPair{index, cost}, where);
}

ZV_FORCE_INLINE void zvaiHeapOpenSet::insert(zvUint32 key, zvReal cost)
{
    push<false>(key, cost, nullptr);
}

ZV_FORCE_INLINE void zvaiHeapOpenSet::insertTracked(zvUint32 node, zvReal cost, zvUint16* where)
{
    if (where)
        push<true>(node, cost, where);
    else
        push<false>(node, cost, nullptr);
}

template <bool TRACK> ZV_FORCE_INLINE zvUint32 zvaiHeapOpenSet::pop(zvUint16* where)
{
    if (m_heapSize <= 0)
    {
        ZV_ASSERT(0x1D6A5E24, false, "m_heapSize > 0");
        return 0xFFFFFFFFu;
    }
    // Locals: the position writes could otherwise alias the heap's own fields.
    IndexCostPair* const heap = m_heap;
    const int size = --m_heapSize;
    const zvUint32 result = heap[0].m_index;
    const IndexCostPair last = heap[size];
    const zvInt32 bits = costBits(last.m_cost);
    // The slot the last pair leaves, just past the heap, stands in as a missing right child: no cost
    // orders above its bits, so a left child always wins against it, and each level's right child
    // is read without first testing it against the size.
    heap[size].m_cost = std::bit_cast<zvReal>(ZV_INT32_MAX);
    const size_t end = size_t(size);
    // The hole goes down the path of the cheaper children (ties keep the left one) to a leaf, each
    // moved up a level, and the last pair then climbs back over the path's pairs that cost no less
    // than it. The costs along the path never fall, so it ends where stopping at the first child
    // that costs no less would have put it, with the same pairs moved: the same heap, without a
    // comparison with the last pair at every level of the way down, which it mostly goes.
    size_t pos = 0;
    size_t child = 1;
    while (child < end)
    {
        const zvInt32 leftBits = costBits(heap[child].m_cost);
        const zvInt32 rightBits = costBits(heap[child + 1].m_cost);
        child += size_t(rightBits < leftBits);
        const IndexCostPair moved = heap[child];
        heap[pos] = moved;
        if constexpr (TRACK)
            where[moved.m_index] = zvUint16(pos);
        pos = child;
        child = 2 * pos + 1;
    }
    while (pos > 0)
    {
        const size_t parent = (pos - 1) >> 1;
        const IndexCostPair above = heap[parent];
        if (costBits(above.m_cost) < bits)
            break;
        heap[pos] = above;
        if constexpr (TRACK)
            where[above.m_index] = zvUint16(pos);
        pos = parent;
    }
    if (size > 0)
    {
        heap[pos] = last;
        if constexpr (TRACK)
            where[last.m_index] = zvUint16(pos);
    }
    return result;
}

ZV_FORCE_INLINE zvUint32 zvaiHeapOpenSet::popMinimum()
{
    return pop<false>(nullptr);
}

ZV_FORCE_INLINE zvUint32 zvaiHeapOpenSet::popMinimumTracked(zvUint16* where)
{
    return where ? pop<true>(where) : pop<false>(nullptr);
}

template <bool TRACK>
ZV_FORCE_INLINE void zvaiHeapOpenSet::lowerAt(int pos, zvUint32 index, zvReal cost, zvUint16* where)
{
    if (pos < 0)
    {
        ZV_ASSERT(0x1D6A5E25, false, "false");
        return;
    }
    ZV_ASSERT(0x1D6A5E21, cost >= 0.0f, "newCost >= 0.0f");
    ZV_ASSERT(0x1D6A5E26, m_heap[pos].m_cost >= cost, "adjustedPair.m_cost.m_floatCost >= updatedCost");
    if (costBits(cost) > costBits(m_heap[pos].m_cost))
        return; // a raise would break the heap below this pair
    siftUp<TRACK>(pos, IndexCostPair{index, cost}, where);
}

ZV_FORCE_INLINE void zvaiHeapOpenSet::adjustValueTracked(zvUint32 node, zvReal cost, zvUint16* where)
{
    if (!where)
    {
        adjustValue(node, cost);
        return;
    }
    const int pos = where[node];
    lowerAt<true>(pos < m_heapSize && m_heap[pos].m_index == node ? pos : -1, node, cost, where);
}
