/*
 * Implements the router's set-up and two static block schemes that store the size in front of the
 * returned pointer, so that the caller can free without repeating it. Both write a BlockHeader
 * directly before the user's bytes, and the free functions step back to it to rebuild the original
 * request. A pointer must go back through the scheme it came from, with the same allocator.
 */
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    /// The 16 bytes in front of an easyAlloc or alignedAllocate block.
    struct BlockHeader
    {
        /// The allocator that served the block; cleared when it is freed.
        zvMemoryAllocator* m_allocator;
        /// Easy block: the requested size; aligned block: size plus alignment.
        zvInt32 m_size;
        /// Aligned block: distance from the underlying block to the returned pointer.
        zvInt32 m_offset;
    };
    // An 8-byte pointer and two 4-byte integers make 16; headerOf steps back by the constant, so
    // both must agree.
    static_assert(sizeof(BlockHeader) == zvMemoryRouter::BLOCK_HEADER_SIZE, "block header layout (64-bit)");

    ZV_FORCE_INLINE BlockHeader* headerOf(const void* p)
    {
        return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                              zvMemoryRouter::BLOCK_HEADER_SIZE);
    }
}

zvMemoryRouter::zvMemoryRouter()
    : m_stack(0x8000), m_temp(ZV_NULL), m_heap(ZV_NULL), m_debug(ZV_NULL), m_solver(ZV_NULL),
      m_refObjectLockMarker(0)
{
}

zvMemoryRouter::~zvMemoryRouter() {}

void zvMemoryRouter::setThreadRouter(zvMemoryRouter* router) { s_threadRouter = router; }

void zvMemoryRouter::resetPeakMemoryStatistics()
{
    zvMemoryAllocator* allocators[] = {m_debug, m_heap, m_solver, m_temp};
    for (zvMemoryAllocator* a : allocators)
    {
        if (a)
            a->resetPeak();
    }
}

void* zvMemoryRouter::easyAlloc(zvMemoryAllocator& a, int size)
{
    // The upper bound keeps size plus the 16 header bytes within a signed 32-bit value.
    if (size < 0 || size > ZV_INT32_MAX - BLOCK_HEADER_SIZE)
        return ZV_NULL;
    void* block = a.allocateBlock(size + BLOCK_HEADER_SIZE);
    if (!block)
        return ZV_NULL;
    BlockHeader* header = static_cast<BlockHeader*>(block);
    header->m_allocator = &a;
    header->m_size = size;
    header->m_offset = 0;
    return static_cast<char*>(block) + BLOCK_HEADER_SIZE;
}

void zvMemoryRouter::easyFree(zvMemoryAllocator& a, void* p)
{
    if (!p)
        return;
    BlockHeader* header = headerOf(p);
    // The size is read out first because the header lies inside the block being freed.
    const int size = header->m_size;
    header->m_allocator = ZV_NULL;
    a.freeBlock(header, size + BLOCK_HEADER_SIZE);
}

// p must not be null: the header is read without a check.
int zvMemoryRouter::getEasyAllocSize(zvMemoryAllocator&, const void* p) { return headerOf(p)->m_size; }

const void* zvMemoryRouter::getEasyAllocStartAddress(zvMemoryAllocator&, const void* p) { return headerOf(p); }

void* zvMemoryRouter::alignedAllocate(zvMemoryAllocator& a, int size, int alignment)
{
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0 || size < 0 ||
        size > ZV_INT32_MAX - BLOCK_HEADER_SIZE - alignment)
    {
        ZV_ASSERT(0x30A343EE, false, "Bad aligned allocation: size " << size << ", alignment " << alignment);
        return ZV_NULL;
    }
    char* block = static_cast<char*>(a.allocateBlock(size + alignment + BLOCK_HEADER_SIZE));
    if (!block)
    {
        ZV_ASSERT(0x30A343ED, false, "Out of memory");
        return ZV_NULL;
    }
    // Rounds up so that at least 16 bytes stay free for the header. With block 0x1008 and
    // alignment 64, the sum 0x1057 is masked to 0x1040: offset 56, header at 0x1030. For size 100
    // the request was 180 bytes, so the user's bytes end at 0x10A4, before the block's end at
    // 0x10BC.
    const zvUlong aligned =
        (zvUlong(block) + zvUlong(alignment) + zvUlong(BLOCK_HEADER_SIZE - 1)) & ~zvUlong(alignment - 1);
    char* result = block + (aligned - zvUlong(block));
    BlockHeader* header = headerOf(result);
    header->m_allocator = &a;
    header->m_size = size + alignment;
    header->m_offset = zvInt32(result - block);
    return result;
}

void zvMemoryRouter::alignedDeallocate(zvMemoryAllocator& a, void* p)
{
    if (!p)
        return;
    BlockHeader* header = headerOf(p);
    const int size = header->m_size;
    const int offset = header->m_offset;
    header->m_allocator = ZV_NULL;
    // Undoes both adjustments: in the example of size 100 and alignment 64, m_size is 164, and
    // adding 16 gives back the 180 bytes requested.
    a.freeBlock(static_cast<char*>(p) - offset, size + BLOCK_HEADER_SIZE);
}
