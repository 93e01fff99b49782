#pragma once

// Counts the blocks the thread's heap hands out while it stands in for it,
// so a benchmark can show that a reused work record stops allocating.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

class zvBenchCountingHeap : public zvMemoryAllocator
{
public:
    zvBenchCountingHeap() : m_heap(&zvMemoryRouter::getInstance().heap()) { zvMemoryRouter::getInstance().setHeap(this); }
    ~zvBenchCountingHeap() override { zvMemoryRouter::getInstance().setHeap(m_heap); }
    void* allocateBlock(int size) override
    {
        m_count++;
        return m_heap->allocateBlock(size);
    }
    void freeBlock(void* p, int size) override { m_heap->freeBlock(p, size); }
    void getStatistics(MemoryStatistics& stats) const override { m_heap->getStatistics(stats); }
    int getAllocatedSize(const void* p, int size) const override { return m_heap->getAllocatedSize(p, size); }
    long m_count = 0;

private:
    zvMemoryAllocator* m_heap;
};
