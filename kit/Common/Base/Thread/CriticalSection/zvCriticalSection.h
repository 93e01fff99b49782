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
    /// Longest run of pauses a contended enter makes between two looks at
    /// the lock: tens of microseconds, so that a crowd of waiters leaves the
    /// holder's cache line alone while it takes the lock again and again.
    static constexpr int DEFAULT_MAX_SPIN_BACKOFF = 1024;

    /// spinCount 0 means 1000 times the number of hardware threads.
    /// maxSpinBackoff (at least 1) caps the waiters' pauses between looks:
    /// a lock whose holders seldom enter again right after leaving wants it
    /// short, or it stays free for longer than a hold lasts.
    explicit zvCriticalSection(int spinCount = 0, int maxSpinBackoff = DEFAULT_MAX_SPIN_BACKOFF);
    ~zvCriticalSection();

    zvCriticalSection(const zvCriticalSection&) = delete;
    zvCriticalSection& operator=(const zvCriticalSection&) = delete;

    /// Recursive for the holding thread.
    void enter();
    /// Enters only when that needs no wait: true when the calling thread now
    /// holds the lock (one level more when it held it already).
    bool tryEnter();
    /// Leaves one level; the holder must call it.
    void leave();

    ZV_FORCE_INLINE int getSpinCount() const { return m_spinCount; }
    ZV_FORCE_INLINE int getMaxSpinBackoff() const { return m_maxSpinBackoff; }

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
    int m_maxSpinBackoff;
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
