/*
 * Reads the processor's time-stamp counter and calibrates its rate against the platform's
 * high-resolution clock, so that tick differences convert to seconds. The rate sits in an
 * unsynchronised static where 0 means not measured yet.
 */
#include <Common/Base/System/Hardware/zvStopwatch.h>
#include <Common/Base/System/Platform/zvPlatform.h>

#include <cpuid.h>
#include <x86intrin.h>

zvInt64 zvStopwatch::s_ticksPerSecond = 0;

zvUint64 zvStopwatch::getTickCounter()
{
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    __asm__ __volatile__("" ::"r"(a), "r"(b), "r"(c), "r"(d) : "memory");
    return __rdtsc();
}

zvInt64 zvStopwatch::getTicksPerSecond()
{
    if (s_ticksPerSecond == 0)
    {
        double sum = 0.0;
        for (int i = 0; i < 100; i++)
        {
            zvUint64 t0 = getTickCounter();
            zvUint64 p0 = zvPlatform::getHighResCounter();
            // Being volatile keeps the compiler from removing the busy loop.
            volatile zvUint64 x = 1; // wraps by design
            for (int k = 0; k < 50000; k++)
            {
                x = x * x + x;
            }
            zvUint64 t1 = getTickCounter();
            zvUint64 p1 = zvPlatform::getHighResCounter();
            zvInt64 dp = zvInt64(p1 - p0);
            if (dp <= 0)
            {
                dp = 1;
            }
            sum += double(zvInt64(t1 - t0)) / double(dp);
        }
        // Averages the 100 ratios: 3 ticks per clock count at 1,000,000,000 counts per second give
        // 3,000,000,000.
        s_ticksPerSecond = zvInt64(sum * 0.01 * double(zvPlatform::getHighResFrequency()));
    }
    return s_ticksPerSecond;
}
