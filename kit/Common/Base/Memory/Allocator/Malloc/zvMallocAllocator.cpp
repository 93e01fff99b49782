/*
 * Serves blocks from posix_memalign and keeps two byte counters, so each free must repeat the size
 * that was allocated or the total drifts.
 */
#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>

#include <cstdlib>

namespace
{
    constinit zvMallocAllocator s_mallocAllocator(16);
}

// Both the instance and this pointer are set up before dynamic initialisation, so constructors of
// other statics can already use them.
zvMallocAllocator* zvMallocAllocator::s_defaultMallocAllocator = &s_mallocAllocator;

zvMallocAllocator::~zvMallocAllocator() {}

void* zvMallocAllocator::allocateBlock(int size)
{
    if (size < 0)
        return ZV_NULL;
    const zvInt32 previous = m_inUse.fetch_add(size);
    if (previous + size > m_peakInUse.load(std::memory_order_relaxed))
        m_peakInUse.store(m_inUse.load(), std::memory_order_relaxed);

    // posix_memalign needs at least pointer alignment.
    const size_t alignment = size_t(zvMax2(m_alignment, int(sizeof(void*))));
    void* p = ZV_NULL;
    // posix_memalign reports failure through its return value and may leave p unspecified, so p is
    // reset by hand.
    if (posix_memalign(&p, alignment, size_t(size)) != 0)
        p = ZV_NULL;
    if (!p)
        m_inUse.fetch_sub(size);
    return p;
}

void zvMallocAllocator::freeBlock(void* p, int size)
{
    if (!p)
        return;
    m_inUse.fetch_sub(size);
    std::free(p);
}

void zvMallocAllocator::getStatistics(MemoryStatistics& stats) const
{
    stats.m_allocated = m_inUse.load();
    stats.m_peakInUse = m_peakInUse.load(std::memory_order_relaxed);
}

int zvMallocAllocator::getAllocatedSize(const void*, int size) const { return size; }

void zvMallocAllocator::resetPeak() { m_peakInUse.store(m_inUse.load(), std::memory_order_relaxed); }
