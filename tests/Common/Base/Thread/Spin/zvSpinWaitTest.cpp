#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <gtest/gtest.h>

TEST(zvSpinWait, SpinFollowsTheWaitsItCouldHaveCovered)
{
    using namespace zvSpinWait;
    struct Case
    {
        zvUint64 m_spin;
        zvUint64 m_waited;
        zvUint64 m_next;
    };
    const Case cases[] = {
        // A short wait moves the budget half way to twice its length.
        {DEFAULT_NANOSECONDS, 10000, (DEFAULT_NANOSECONDS + 20000) / 2},
        {MIN_NANOSECONDS, 10000, (MIN_NANOSECONDS + 20000) / 2},
        // Waits a spin could just cover climb to the default, no further.
        {DEFAULT_NANOSECONDS, DEFAULT_NANOSECONDS, DEFAULT_NANOSECONDS},
        {MIN_NANOSECONDS, 40000, (MIN_NANOSECONDS + DEFAULT_NANOSECONDS) / 2},
        // Longer waits sleep anyway: the budget halves towards the least.
        {DEFAULT_NANOSECONDS, DEFAULT_NANOSECONDS + 1, (DEFAULT_NANOSECONDS + MIN_NANOSECONDS) / 2},
        {MIN_NANOSECONDS, 10000000, MIN_NANOSECONDS},
        // A wait shorter than a look keeps at least the least spin.
        {MIN_NANOSECONDS, 0, MIN_NANOSECONDS},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(nextSpinNanoseconds(c.m_spin, c.m_waited), c.m_next) << c.m_spin << " " << c.m_waited;
    }
    // Gaps longer than any spin bring an idle thread down to the least spin within a few waits.
    zvUint64 spin = DEFAULT_NANOSECONDS;
    for (int i = 0; i < 8; i++)
    {
        spin = nextSpinNanoseconds(spin, 1000000);
    }
    EXPECT_LT(spin, MIN_NANOSECONDS + 200);
}
