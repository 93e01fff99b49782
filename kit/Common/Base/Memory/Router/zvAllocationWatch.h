#pragma once

// A stand-in for the calling thread's heap that passes every request on and
// notes whether one was refused: work that goes on past a refused block
// (filling what it could, dropping the rest) can then be failed as out of
// memory as a whole.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

/// The thread's heap while it lives; every block goes to and comes from the heap it replaced.
class zvAllocationWatch : public zvMemoryAllocator
{
public:
    zvAllocationWatch() : m_next(zvMemoryRouter::getInstance().heap()) { zvMemoryRouter::getInstance().setHeap(this); }
    ~zvAllocationWatch() override { zvMemoryRouter::getInstance().setHeap(&m_next); }
    zvAllocationWatch(const zvAllocationWatch&) = delete;
    zvAllocationWatch& operator=(const zvAllocationWatch&) = delete;

    /// Whether the heap refused a block of more than 0 bytes since the watch began.
    bool failed() const { return m_failed; }

    /// While one lives, no watch of this thread counts a refusal: for room asked ahead of need, whose refusal
    /// the asker copes with by growing the room later.
    class Uncounted
    {
    public:
        Uncounted() { ++s_uncounted; }
        ~Uncounted() { --s_uncounted; }
        Uncounted(const Uncounted&) = delete;
        Uncounted& operator=(const Uncounted&) = delete;
    };

    void* allocateBlock(int size) override { return note(m_next.allocateBlock(size), size); }
    void freeBlock(void* p, int size) override { m_next.freeBlock(p, size); }
    void* allocateBuffer(int& size) override { return note(m_next.allocateBuffer(size), size); }
    void freeBuffer(void* p, int size) override { m_next.freeBuffer(p, size); }
    void* reallocateBuffer(void* p, int oldSize, int& newSize) override
    {
        return note(m_next.reallocateBuffer(p, oldSize, newSize), newSize);
    }
    void allocateBlocks(void** blocksOut, int numBlocks, int blockSize) override
    {
        m_next.allocateBlocks(blocksOut, numBlocks, blockSize);
        for (int i = 0; i < numBlocks; i++)
        {
            note(blocksOut[i], blockSize);
        }
    }
    void freeBlocks(void** blocks, int numBlocks, int blockSize) override
    {
        m_next.freeBlocks(blocks, numBlocks, blockSize);
    }
    void getStatistics(MemoryStatistics& stats) const override { m_next.getStatistics(stats); }
    int getAllocatedSize(const void* p, int size) const override { return m_next.getAllocatedSize(p, size); }
    void resetPeak() override { m_next.resetPeak(); }
    ExtendedInterface* getExtendedInterface() override { return m_next.getExtendedInterface(); }

private:
    void* note(void* p, int size)
    {
        m_failed = m_failed || (p == ZV_NULL && size > 0 && s_uncounted == 0);
        return p;
    }

    static inline thread_local int s_uncounted = 0;

    zvMemoryAllocator& m_next;
    bool m_failed = false;
};
