#pragma once

// Short busy waits before a thread goes to sleep. Waking a sleeper costs a
// system call on each side and a scheduling delay of tens of microseconds or
// more on a busy machine; the kit's queues hand out work in steps of a few
// microseconds, so a waiter that looks again for a short while usually gets
// its answer without ever sleeping.

#include <Common/Base/System/Platform/zvPlatform.h>

#include <thread>

namespace zvSpinWait
{
    /// How long a waiter spins before it sleeps.
    constexpr zvUint64 DEFAULT_NANOSECONDS = 50000;
    /// Least spin of a waiter that adapts its spin: a few looks.
    constexpr zvUint64 MIN_NANOSECONDS = 1000;
    /// How long after its wait began a sleeper still looks for its wake, yielding its core between
    /// looks, before it blocks. The adapted spin follows the gaps a thread usually waits: work
    /// that comes in bursts, the next a few tens of microseconds after the last, after a long gap
    /// had cut the spin, found every waiter blocked and paid a wake-up of tens of microseconds
    /// for each. Yielding, the look costs a busy machine no core another thread wants, and it
    /// ends: an idle thread blocks this long after its work at most.
    constexpr zvUint64 YIELD_NANOSECONDS = 50000;

    /// Spin budget for the next wait of a waiter that spun spinNanoseconds
    /// and waited waitedNanoseconds in all. A wait a spin of up to the
    /// default would have covered raises the budget towards twice its
    /// length; a longer one, which sleeps anyway, halves it. Idle threads
    /// whose work comes in long gaps so stop burning the cores the working
    /// threads need, and those fed in short gaps keep their spin.
    constexpr zvUint64 nextSpinNanoseconds(zvUint64 spinNanoseconds, zvUint64 waitedNanoseconds)
    {
        const zvUint64 wanted = waitedNanoseconds > DEFAULT_NANOSECONDS
                                    ? MIN_NANOSECONDS
                                    : zvClamp(2 * waitedNanoseconds, MIN_NANOSECONDS, DEFAULT_NANOSECONDS);
        return (spinNanoseconds + wanted) / 2;
    }

    /// Pauses until done() holds or about nanoseconds have passed; answers done().
    template <typename DONE> bool spinUntil(DONE done, zvUint64 nanoseconds = DEFAULT_NANOSECONDS)
    {
        // The clock is read once per run of pauses, not per pause.
        constexpr int PAUSES_PER_LOOK = 16;
        if (done())
        {
            return true;
        }
        const zvUint64 end = zvPlatform::getHighResCounter() + nanoseconds;
        for (;;)
        {
            for (int i = 0; i < PAUSES_PER_LOOK; i++)
            {
                zvPlatform::spinPause();
                if (done())
                {
                    return true;
                }
            }
            if (zvPlatform::getHighResCounter() >= end)
            {
                return false;
            }
        }
    }

    /// Looks at done() between yields of the core until it holds or the counter reaches end;
    /// answers done().
    template <typename DONE> bool yieldUntil(DONE done, zvUint64 end)
    {
        for (;;)
        {
            if (done())
            {
                return true;
            }
            if (zvPlatform::getHighResCounter() >= end)
            {
                return false;
            }
            std::this_thread::yield();
        }
    }
} // namespace zvSpinWait
