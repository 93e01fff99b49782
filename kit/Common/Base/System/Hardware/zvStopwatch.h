#pragma once

// Time-stamp-counter stopwatch. The counter's rate is measured once against
// the monotonic clock; make the first call before threads share it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvStopwatch
{
public:
    /// Serialises with CPUID, then reads the time-stamp counter.
    static zvUint64 getTickCounter();
    /// Measured on the first call (100 short busy loops), cached afterwards.
    static zvInt64 getTicksPerSecond();
    static double divideTicks(zvInt64 a, zvInt64 b) { return double((long double)a / (long double)b); }
    static double ticksToSeconds(zvInt64 ticks) { return divideTicks(ticks, getTicksPerSecond()); }

private:
    static zvInt64 s_ticksPerSecond;
};
