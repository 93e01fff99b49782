#pragma once

// The per-thread memory router: the thread's stack allocator and the temp,
// heap, debug and solver allocators, filled by the memory system. Kit code
// reaches it through one thread-local slot per module.

#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>

class zvMemoryRouter
{
public:
    /// Held in the reference-lock marker while this thread holds the reference lock.
    static constexpr zvUint32 REFERENCE_LOCK_MARKER = 0x23DF4554;
    /// Bytes in front of every easyAlloc or alignedAllocate block.
    static constexpr int BLOCK_HEADER_SIZE = 16;

    /// Stack allocator with 0x8000-byte slabs (initialised later by the
    /// memory system); all other allocators null.
    zvMemoryRouter();
    ~zvMemoryRouter();
    zvMemoryRouter(const zvMemoryRouter&) = delete;
    zvMemoryRouter& operator=(const zvMemoryRouter&) = delete;

    /// The calling thread's router; the thread must have one.
    static ZV_FORCE_INLINE zvMemoryRouter& getInstance() { return *s_threadRouter; }
    /// The calling thread's router, null on a thread that was never given one.
    static ZV_FORCE_INLINE zvMemoryRouter* getInstancePtr() { return s_threadRouter; }
    /// Installs router (or null) for the calling thread.
    static void setThreadRouter(zvMemoryRouter* router);

    ZV_FORCE_INLINE zvLifoAllocator& stack() { return m_stack; }
    ZV_FORCE_INLINE zvMemoryAllocator& temp() { return *m_temp; }
    ZV_FORCE_INLINE zvMemoryAllocator& heap() { return *m_heap; }
    ZV_FORCE_INLINE zvMemoryAllocator& debug() { return *m_debug; }
    ZV_FORCE_INLINE zvMemoryAllocator& solver() { return *m_solver; }

    void setTemp(zvMemoryAllocator* a) { m_temp = a; }
    void setHeap(zvMemoryAllocator* a) { m_heap = a; }
    void setDebug(zvMemoryAllocator* a) { m_debug = a; }
    void setSolver(zvMemoryAllocator* a) { m_solver = a; }

    /// Address of the reference-lock marker word.
    ZV_FORCE_INLINE zvUint32* getRefObjectLockMarker() { return &m_refObjectLockMarker; }

    /// Calls resetPeak on the debug, heap, solver and temp allocators (those set).
    void resetPeakMemoryStatistics();

    /// size bytes behind a 16-byte header naming the allocator and the size; null on failure.
    static void* easyAlloc(zvMemoryAllocator& a, int size);
    /// Frees an easyAlloc block on a (not the allocator named in the header); null ignored.
    static void easyFree(zvMemoryAllocator& a, void* p);
    static int getEasyAllocSize(zvMemoryAllocator& a, const void* p);
    static const void* getEasyAllocStartAddress(zvMemoryAllocator& a, const void* p);

    /// size bytes at a multiple of alignment (a power of two), with a 16-byte
    /// header in front; asserts "Out of memory" and returns null on failure.
    static void* alignedAllocate(zvMemoryAllocator& a, int size, int alignment);
    /// Frees an alignedAllocate block on a; null ignored.
    static void alignedDeallocate(zvMemoryAllocator& a, void* p);

private:
    zvLifoAllocator m_stack;
    zvMemoryAllocator* m_temp;
    zvMemoryAllocator* m_heap;
    zvMemoryAllocator* m_debug;
    zvMemoryAllocator* m_solver;
    zvUint32 m_refObjectLockMarker;

    static inline constinit thread_local zvMemoryRouter* s_threadRouter = ZV_NULL;
};
