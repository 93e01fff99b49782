#pragma once

// Short busy waits before a thread goes to sleep. Waking a sleeper costs a
// system call on each side and a scheduling delay of tens of microseconds or
// more on a busy machine; the kit's queues hand out work in steps of a few
// microseconds, so a waiter that looks again for a short while usually gets
// its answer without ever sleeping.

#include <Common/Base/System/Platform/zvPlatform.h>

namespace zvSpinWait
{
    /// How long a waiter spins before it sleeps.
    constexpr zvUint64 DEFAULT_NANOSECONDS = 50000;
    /// Least spin of a waiter that adapts its spin: a few looks.
    constexpr zvUint64 MIN_NANOSECONDS = 1000;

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
} // namespace zvSpinWait
