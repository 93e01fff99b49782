#pragma once

// Counting semaphore: the sleeping and waking primitive of the job and task
// queues. Users keep their own count of sleepers under their own lock and
// release once per thread they mean to wake. A waiter spins a short while
// before it blocks; a release wakes blocked waiters only for the part of its
// count the spinning ones will not take.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <atomic>

class zvSemaphore
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvSemaphore)

    /// Kit users pass an initial count of 0 and a maximum of 1000.
    zvSemaphore(int initialCount = 0, int maxCount = 1000);
    ~zvSemaphore();

    zvSemaphore(const zvSemaphore&) = delete;
    zvSemaphore& operator=(const zvSemaphore&) = delete;

    /// Waits without time-out until the count is above 0, then takes one.
    void acquire();
    /// Adds count; a release that would pass the maximum adds nothing.
    void release(int count = 1);

    static void acquire(zvSemaphore* semaphore) { semaphore->acquire(); }
    static void release(zvSemaphore* semaphore, int count = 1) { semaphore->release(count); }

private:
    /// Takes one when the count is above 0.
    bool tryTake();

    std::atomic<int> m_count;
    /// Waiters in the spinning part of acquire.
    std::atomic<int> m_spinners;
    /// Waiters blocked in acquire.
    std::atomic<int> m_sleepers;
    int m_maxCount;
};
