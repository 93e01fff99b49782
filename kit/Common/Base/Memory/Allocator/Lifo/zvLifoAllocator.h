#pragma once

// Per-thread stack allocator: scratch memory normally freed in reverse order.
// The common case is a pointer bump inlined at the call site; out-of-order
// frees, blocks above the slab size and slab overflow take the slow path and
// cost speed and reports, never memory safety.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvLifoAllocator final : public zvMemoryAllocator
{
public:
    /// The allocators given to init, handed back by quit.
    struct Allocators
    {
        zvMemoryAllocator* m_slabAllocator = ZV_NULL;
        zvMemoryAllocator* m_largeBlockAllocator = ZV_NULL;
        zvMemoryAllocator* m_internalAllocator = ZV_NULL;
    };

    explicit zvLifoAllocator(int slabSize = 0x8000);
    /// Frees nothing: returning the memory is quit's work.
    ~zvLifoAllocator() override;

    /// slabAllocator gives the third and later slabs, largeBlockAllocator blocks
    /// above the slab size, internalAllocator the bookkeeping and the first two slabs.
    void init(zvMemoryAllocator* slabAllocator, zvMemoryAllocator* largeBlockAllocator,
              zvMemoryAllocator* internalAllocator);
    /// Returns all memory; fills allocatorsOut (when given) with the init allocators.
    void quit(Allocators* allocatorsOut = ZV_NULL);

    /// Outstanding large blocks plus outstanding slabs from the slab allocator.
    int numExternalAllocations() const;
    /// No out-of-order gaps and at most one slab in use.
    bool isCompact() const;
    bool isInitialized() const { return m_impl != ZV_NULL; }
    int getSlabSize() const { return m_slabSize; }

    ZV_FORCE_INLINE void* allocateBlock(int size) override { return fastAllocate(size); }
    ZV_FORCE_INLINE void freeBlock(void* p, int size) override { fastFree(p, size); }
    ZV_FORCE_INLINE void* allocateBuffer(int& size) override
    {
        size = roundUp(size);
        return fastAllocate(size);
    }
    ZV_FORCE_INLINE void freeBuffer(void* p, int size) override { fastFree(p, size); }
    void* reallocateBuffer(void* p, int oldSize, int& newSize) override;

    /// Writes nothing.
    void getStatistics(MemoryStatistics& stats) const override;
    int getAllocatedSize(const void* p, int size) const override;

    /// Slow paths of the inlined operations; sizes already rounded to 16.
    void* allocateSlow(int roundedSize);
    void freeSlow(void* p, int roundedSize);

    static ZV_FORCE_INLINE int roundUp(int n) { return (n + 15) & ~15; }

    /// Non-virtual fast paths for call sites that hold the concrete type.
    ZV_FORCE_INLINE void* fastAllocate(int size)
    {
        const int m = roundUp(size);
        // The unsigned compare also sends negative sizes to the slow path.
        if (ZV_LIKELY(zvUint32(m) <= zvUint32(m_slabSize) &&
                      zvUlong(m_cur) + zvUlong(m) <= zvUlong(m_slabEnd)))
        {
            char* result = m_cur;
            m_cur = result + m;
            return result;
        }
        return allocateSlow(m);
    }

    ZV_FORCE_INLINE void fastFree(void* p, int size)
    {
        const int m = roundUp(size);
        if (ZV_LIKELY(zvUint32(size) <= zvUint32(m_slabSize) &&
                      zvUlong(p) + zvUlong(m) == zvUlong(m_cur) && p != m_lastGapEnd))
        {
            m_cur = static_cast<char*>(p);
            return;
        }
        freeSlow(p, m);
    }

private:
    struct Implementation;

    void popGaps();
    void recordGap(char* p, int m);

    Implementation* m_impl;
    int m_slabSize;
    /// Next free byte of the current slab; null before the first slab.
    char* m_cur;
    char* m_slabEnd;
    /// End of the last recorded gap, null when there is none: a block ending
    /// there is not the top even when it abuts it.
    char* m_lastGapEnd;
    /// One emptied slab kept for reuse.
    char* m_spareSlab;
    zvMemoryAllocator* m_slabAllocator;
    zvMemoryAllocator* m_largeBlockAllocator;
    zvMemoryAllocator* m_internalAllocator;
};

static_assert(sizeof(zvLifoAllocator) == 8 + 8 + 8 + 8 * 7, "zvLifoAllocator layout (64-bit)");
