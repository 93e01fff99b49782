#include <Support/zvTestAllocators.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstdlib>

namespace zvTest
{
    FailingAllocator::FailingAllocator(int allocationsBeforeFailure) : m_remaining(allocationsBeforeFailure) {}
    FailingAllocator::~FailingAllocator() = default;

    void* FailingAllocator::allocateBlock(int size)
    {
        if (m_remaining <= 0)
            return ZV_NULL;
        --m_remaining;
        void* p = std::aligned_alloc(16, (size_t(size) + 15) & ~size_t(15));
        if (p)
        {
            ++m_numAllocations;
            ++m_blocksInUse;
            m_bytesInUse += size;
        }
        return p;
    }

    void FailingAllocator::freeBlock(void* p, int size)
    {
        if (!p)
            return;
        ++m_numFrees;
        --m_blocksInUse;
        m_bytesInUse -= size;
        std::free(p);
    }

    void FailingAllocator::getStatistics(MemoryStatistics& stats) const
    {
        stats.m_allocated = m_bytesInUse;
        stats.m_inUse = m_bytesInUse;
    }

    int FailingAllocator::getAllocatedSize(const void*, int size) const
    {
        return size;
    }

    RecordingAllocator::~RecordingAllocator() = default;

    void* RecordingAllocator::allocateBlock(int size)
    {
        void* p = std::aligned_alloc(16, (size_t(size) + 15) & ~size_t(15));
        m_events.push_back({true, p, size});
        return p;
    }

    void RecordingAllocator::freeBlock(void* p, int size)
    {
        m_events.push_back({false, p, size});
        std::free(p);
    }

    void RecordingAllocator::getStatistics(MemoryStatistics&) const {}
    int RecordingAllocator::getAllocatedSize(const void*, int size) const
    {
        return size;
    }

    ScopedHeap::ScopedHeap(zvMemoryAllocator& heap) : m_saved(&zvMemoryRouter::getInstance().heap())
    {
        zvMemoryRouter::getInstance().setHeap(&heap);
    }

    ScopedHeap::~ScopedHeap()
    {
        zvMemoryRouter::getInstance().setHeap(m_saved);
    }
} // namespace zvTest
