/*
 * Checks the platform layer's clock, debugger break, thread ids, atomics and thread slots against
 * values that can be predicted on whatever machine runs them.
 */
#include <Common/Base/System/Platform/zvPlatform.h>

#include <gtest/gtest.h>

#include <thread>

TEST(zvPlatformTest, CounterIsMonotonicInNanoseconds)
{
    EXPECT_EQ(1000000000ull, zvPlatform::getHighResFrequency());
    const zvUint64 a = zvPlatform::getHighResCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const zvUint64 b = zvPlatform::getHighResCounter();
    // At one tick per nanosecond, 2 ms are 2,000,000 ticks. The sleep may overshoot, so only a
    // lower bound can be tested.
    EXPECT_GE(b - a, 2000000ull);
    EXPECT_GE(zvPlatform::getNumHardwareThreads(), 1);
}

TEST(zvPlatformTest, DebugBreakWithoutDebuggerReturns)
{
    if (zvPlatform::isDebuggerAttached())
    {
        GTEST_SKIP() << "running under a tracer";
    }
    zvPlatform::debugBreak();
    SUCCEED();
}

TEST(zvPlatformTest, ThreadIdsDifferAndAvoidReservedValues)
{
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    EXPECT_EQ(self, zvPlatform::getCurrentThreadId());
    EXPECT_LT(self, 0xFFFFFFC1u);
    zvUint32 other = 0;
    std::thread t([&] { other = zvPlatform::getCurrentThreadId(); });
    // The join also makes the id written by the thread visible here without a lock.
    t.join();
    EXPECT_NE(self, other);
    EXPECT_NE(0u, other);
}

TEST(zvPlatformTest, AtomicsAndSlots)
{
    zvInt32 v = 5;
    // The arithmetic calls return the new value, not the old one: 5 + 3 gives 8.
    EXPECT_EQ(8, zvPlatform::atomicAdd(&v, 3));
    EXPECT_EQ(9, zvPlatform::atomicIncrement(&v));
    EXPECT_EQ(8, zvPlatform::atomicDecrement(&v));
    zvUint32 w = 1;
    // 2 does not match the stored 1, so w keeps its value for the next swap.
    EXPECT_FALSE(zvPlatform::atomicCompareAndSwap(&w, 2, 3));
    EXPECT_TRUE(zvPlatform::atomicCompareAndSwap(&w, 1, 3));
    EXPECT_EQ(3u, zvPlatform::atomicLoad(&w));

    EXPECT_FALSE(zvPlatform::setThreadSlot(zvPlatform::INVALID_THREAD_SLOT, &v));
    EXPECT_FALSE(zvPlatform::freeThreadSlot(zvPlatform::INVALID_THREAD_SLOT));
}
