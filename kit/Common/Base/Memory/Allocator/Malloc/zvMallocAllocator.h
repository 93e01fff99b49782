#pragma once

// Allocator over the run-time library's aligned allocation. Counts bytes in
// use atomically; the peak is updated without synchronisation and may lag
// under contention.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <atomic>

class zvMallocAllocator : public zvMemoryAllocator
{
public:
    /// alignment: a power of two.
    explicit constexpr zvMallocAllocator(int alignment = 16) : m_alignment(alignment), m_inUse(0), m_peakInUse(0) {}
    ~zvMallocAllocator() override;

    void* allocateBlock(int size) override;
    void freeBlock(void* p, int size) override;
    /// m_allocated = bytes in use, m_peakInUse = peak; the others untouched.
    void getStatistics(MemoryStatistics& stats) const override;
    int getAllocatedSize(const void* p, int size) const override;
    /// Peak becomes the bytes in use.
    void resetPeak() override;

    /// The module's instance with alignment 16.
    static zvMallocAllocator* s_defaultMallocAllocator;

private:
    int m_alignment;
    std::atomic<zvInt32> m_inUse;
    /// Relaxed: written without synchronisation, may lag.
    std::atomic<zvInt32> m_peakInUse;
};
