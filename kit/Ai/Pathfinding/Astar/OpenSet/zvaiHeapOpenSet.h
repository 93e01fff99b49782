#pragma once

// The frontier of every A* search: a binary min-heap of (key, f cost) pairs
// laid out in a caller buffer. It never allocates.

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
