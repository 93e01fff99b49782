#pragma once

// Traversal stacks of the tree queries: a zvArray whose first block comes
// from the calling thread's stack allocator (rounded to 128 bytes) and that
// grows onto the heap by doubling, so depth is never limited. The stack
// block stays reserved until the stack is released, keeping the stack
// allocator's blocks in order.

#include <Common/Base/Container/LocalArray/zvLocalArray.h>

template <typename T> class zvcdTreeQueriesStack : public zvLocalArray<T>
{
public:
    /// Entries of every query stack before it moves to the heap.
    static constexpr int DEFAULT_CAPACITY = 64;

    explicit zvcdTreeQueriesStack(int capacity = DEFAULT_CAPACITY) : zvLocalArray<T>(capacity) {}

    ZV_FORCE_INLINE void push(const T& e) { this->pushBack(e); }

    ZV_FORCE_INLINE T popIndex()
    {
        ZV_ASSERT(0x3ee6303f, this->m_size > 0, "Stack underflow");
        if (ZV_UNLIKELY(this->m_size <= 0))
        {
            return T();
        }
        return this->m_data[--this->m_size];
    }
};

/// The two nodes of a pair walk.
struct zvcdTreeQueriesIndexPair
{
    zvUint32 m_a;
    zvUint32 m_b;
};
static_assert(sizeof(zvcdTreeQueriesIndexPair) == 8);
