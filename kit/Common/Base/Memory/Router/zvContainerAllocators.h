/*
 * Lets a container pick its memory source by type: each struct holds one stateless allocator
 * object, and get() returns it as a plain zvMemoryAllocator. A call on that object looks up the
 * calling thread's router, takes its heap, temp or debug allocator and passes the request on.
 * Nothing remembers which allocator served a block, so a block must be freed while the router of
 * the freeing thread leads to an allocator that accepts it.
 */
#pragma once

// Allocator arguments of containers. Each adaptor forwards to the matching
// member of the calling thread's router, read at every call, so one static
// instance serves every thread.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

// MEMBER is the name of a router accessor such as heap. The accessor dereferences its pointer, so
// the thread needs a router with that allocator set before the first call. allocateBlocks and
// freeBlocks are not overridden: the base class loops run and forward block by block. resetPeak
// does nothing here, so a container cannot reset the statistics of an allocator it shares with
// others.
#define ZV_DECLARE_CONTAINER_ALLOCATOR_FORWARDS_(MEMBER)                                         \
    void* allocateBlock(int size) override                                                       \
    {                                                                                            \
        return zvMemoryRouter::getInstance().MEMBER().allocateBlock(size);                       \
    }                                                                                            \
    void freeBlock(void* p, int size) override                                                   \
    {                                                                                            \
        zvMemoryRouter::getInstance().MEMBER().freeBlock(p, size);                               \
    }                                                                                            \
    void* allocateBuffer(int& size) override                                                     \
    {                                                                                            \
        return zvMemoryRouter::getInstance().MEMBER().allocateBuffer(size);                      \
    }                                                                                            \
    void freeBuffer(void* p, int size) override                                                  \
    {                                                                                            \
        zvMemoryRouter::getInstance().MEMBER().freeBuffer(p, size);                              \
    }                                                                                            \
    void* reallocateBuffer(void* p, int oldSize, int& newSize) override                          \
    {                                                                                            \
        return zvMemoryRouter::getInstance().MEMBER().reallocateBuffer(p, oldSize, newSize);     \
    }                                                                                            \
    void getStatistics(MemoryStatistics& stats) const override                                   \
    {                                                                                            \
        zvMemoryRouter::getInstance().MEMBER().getStatistics(stats);                             \
    }                                                                                            \
    int getAllocatedSize(const void* p, int size) const override                                 \
    {                                                                                            \
        return zvMemoryRouter::getInstance().MEMBER().getAllocatedSize(p, size);                 \
    }                                                                                            \
    void resetPeak() override {}                                                                 \
    ExtendedInterface* getExtendedInterface() override { return ZV_NULL; }

/// Forwards to the calling thread's heap: the default of arrays and maps.
struct zvContainerHeapAllocator
{
    // While a zvAllocationWatch lives it is the thread's heap, so requests made through this
    // adaptor pass through the watch and refusals can be noted.
    class Allocator final : public zvMemoryAllocator
    {
    public:
        // The qualified name is needed because the three nested classes are all called Allocator:
        // it keeps their type identifiers apart.
        ZV_DECLARE_CLASS_ALLOCATOR(zvContainerHeapAllocator::Allocator)
        ZV_DECLARE_CONTAINER_ALLOCATOR_FORWARDS_(heap)
    };

    // The object has no data members of its own, so threads share it without a lock.
    static inline Allocator s_alloc;
    static ZV_FORCE_INLINE zvMemoryAllocator& get() { return s_alloc; }
};

/// Forwards to the calling thread's temp allocator.
struct zvContainerTempAllocator
{
    // Allocating under one temp allocator, calling setTemp with another and then freeing sends the
    // block to the second one; swap only when no such block is outstanding.
    class Allocator final : public zvMemoryAllocator
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvContainerTempAllocator::Allocator)
        ZV_DECLARE_CONTAINER_ALLOCATOR_FORWARDS_(temp)
    };

    static inline Allocator s_alloc;
    static ZV_FORCE_INLINE zvMemoryAllocator& get() { return s_alloc; }
};

/// Forwards to the calling thread's debug allocator.
struct zvContainerDebugAllocator
{
    class Allocator final : public zvMemoryAllocator
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvContainerDebugAllocator::Allocator)
        ZV_DECLARE_CONTAINER_ALLOCATOR_FORWARDS_(debug)
    };

    static inline Allocator s_alloc;
    // The same signature in all three structs lets code templated on the struct change its
    // allocator without other edits.
    static ZV_FORCE_INLINE zvMemoryAllocator& get() { return s_alloc; }
};

#undef ZV_DECLARE_CONTAINER_ALLOCATOR_FORWARDS_
