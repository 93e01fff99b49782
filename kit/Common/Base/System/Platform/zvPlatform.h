#pragma once

// The small operating-system layer under the kit: POSIX and the C++ library.

#include <Common/Base/Types/zvBaseTypes.h>

namespace zvPlatform
{
    /// True when a tracer (debugger) was attached at the first call; the
    /// answer is kept for the rest of the process.
    bool isDebuggerAttached();

    /// Stops in the debugger when one is attached; otherwise does nothing.
    void debugBreak();

    /// Prints the reason to stderr and aborts: for states the kit cannot go on from.
    [[noreturn]] void breakpointTrap(const char* why);

    /// Writes text to the debug output (stderr).
    void debugOutput(const char* text);

    /// Monotonic high-resolution counter and its ticks per second.
    zvUint64 getHighResCounter();
    zvUint64 getHighResFrequency();

    /// Number of hardware threads, at least 1.
    int getNumHardwareThreads();

    /// Kernel id of the calling thread; never one of the multithread check's
    /// reserved values (0xFFFFFFC1 and up).
    zvUint32 getCurrentThreadId();

    /// Thread-local slots: an index per slot, a pointer per thread and slot.
    static constexpr zvUint32 INVALID_THREAD_SLOT = 0xFFFFFFFFu;
    /// A new slot holding null on every thread, or INVALID_THREAD_SLOT.
    zvUint32 allocThreadSlot();
    bool freeThreadSlot(zvUint32 slot);
    void* getThreadSlot(zvUint32 slot);
    bool setThreadSlot(zvUint32 slot, void* value);

    /// Interlocked operations, sequentially consistent.
    ZV_FORCE_INLINE zvInt32 atomicAdd(zvInt32* p, zvInt32 delta) { return __atomic_add_fetch(p, delta, __ATOMIC_SEQ_CST); }
    ZV_FORCE_INLINE zvInt32 atomicIncrement(zvInt32* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
    ZV_FORCE_INLINE zvInt32 atomicDecrement(zvInt32* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
    ZV_FORCE_INLINE zvUint32 atomicLoad(const zvUint32* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
    /// Stores desired when *p equals expected; answers whether it did.
    ZV_FORCE_INLINE bool atomicCompareAndSwap(zvUint32* p, zvUint32 expected, zvUint32 desired)
    {
        return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    }

    /// Hint inside spin loops.
    ZV_FORCE_INLINE void spinPause() { __builtin_ia32_pause(); }
}
