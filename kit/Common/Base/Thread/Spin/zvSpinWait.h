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
