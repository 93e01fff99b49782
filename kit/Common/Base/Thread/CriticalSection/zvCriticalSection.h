#pragma once

// Recursive lock: spins a while on contention, then blocks.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <atomic>

class zvCriticalSection
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvCriticalSection)

    /// Spins per hardware thread for spin count 0.
    static constexpr int DEFAULT_SPIN_PER_THREAD = 1000;

    /// spinCount 0 means 1000 times the number of hardware threads.
    explicit zvCriticalSection(int spinCount = 0);
    ~zvCriticalSection();

    zvCriticalSection(const zvCriticalSection&) = delete;
    zvCriticalSection& operator=(const zvCriticalSection&) = delete;

    /// Recursive for the holding thread.
    void enter();
    /// Leaves one level; the holder must call it.
    void leave();

    ZV_FORCE_INLINE int getSpinCount() const { return m_spinCount; }

private:
    void enterContended();

    /// Bit 0 held, bit 1 a wake on its way to a sleeper, the rest the count
    /// of threads blocked (not spinning) in enter. One word, so that leave
    /// learns whether to wake in the step that frees the lock and touches the
    /// section no more, except for the wake itself, once another thread may
    /// own it.
    std::atomic<zvUint32> m_state;
    std::atomic<zvUint32> m_owner;
    int m_recursion;
    int m_spinCount;
};

/// Asks for p's cache line in the state a write needs. Under a contended lock
/// nearly every line the holder touches was last written by the previous
/// holder, on another core: fetched one after the other, those misses are
/// most of a hold.
ZV_FORCE_INLINE void zvPrefetchForWrite(const void* p)
{
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

/// Enters a section for the lifetime of the guard.
class zvCriticalSectionLock
{
public:
    explicit zvCriticalSectionLock(zvCriticalSection* section) : m_section(section) { m_section->enter(); }
    ~zvCriticalSectionLock() { m_section->leave(); }

    zvCriticalSectionLock(const zvCriticalSectionLock&) = delete;
    zvCriticalSectionLock& operator=(const zvCriticalSectionLock&) = delete;

private:
    zvCriticalSection* m_section;
};
