#pragma once

// Counting semaphore: the sleeping and waking primitive of the job and task
// queues. Users keep their own count of sleepers under their own lock and
// release once per thread they mean to wake. A waiter spins a short while
// before it blocks, shorter when recent waits outlasted any useful spin; a
// release wakes blocked waiters only for the part of its count the spinning
// ones will not take. Destroy a semaphore only once no release can still be
// running on it (its wake call comes after its count).

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <atomic>

class zvSemaphore
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvSemaphore)

    /// Kit users pass an initial count of 0 and a maximum of 1000; counts
    /// above 65535 are not held.
    zvSemaphore(int initialCount = 0, int maxCount = 1000);
    ~zvSemaphore();

    zvSemaphore(const zvSemaphore&) = delete;
    zvSemaphore& operator=(const zvSemaphore&) = delete;

    /// Waits without time-out until the count is above 0, then takes one.
    void acquire();
    /// Adds count; a release that would pass the maximum adds nothing.
    void release(int count = 1);

    /// How long the next waiter spins before it blocks, in nanoseconds; it follows recent waits.
    zvUint64 getSpinNanoseconds() const { return m_spinNanoseconds.load(std::memory_order_relaxed); }

    static void acquire(zvSemaphore* semaphore) { semaphore->acquire(); }
    static void release(zvSemaphore* semaphore, int count = 1) { semaphore->release(count); }

private:
    /// Largest count the semaphore holds, whatever the maximum asked for.
    static constexpr int MAX_COUNT = 0xFFFF;

    /// Takes one when the count is above 0, leaving the given waiter kind in the same step.
    bool tryTake(zvUint32 leaving);
    void passOnLeftCount();
    /// Sets the spin of the next waits from how long this one took, from waitSince to waitEnd.
    void adaptSpin(zvUint64 spin, zvUint64 waitSince, zvUint64 waitEnd);

    /// Count (low 16 bits), spinning waiters (next 8) and blocked waiters (top 8).
    std::atomic<zvUint32> m_state;
    int m_maxCount;
    /// How long the next waiter spins before it blocks.
    std::atomic<zvUint64> m_spinNanoseconds;
    /// When the last release that had sleepers to wake was made: a blocked waiter's wait ends
    /// there, not when its wake-up came through, or a wait a spin would have covered looks too
    /// long to spin for and the spin, once cut, never grows back.
    std::atomic<zvUint64> m_wokenAt{0};
};
