/*
 * Checks a recursive lock that spins for a while before it sleeps: its two tuning values, its
 * levels of ownership and its wake-ups. One thread holds the lock while others try it or wait, and
 * atomics tell the test how far they have come. A thread has to leave as often as it entered
 * before another one gets in.
 */
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

#include <Common/Base/System/Platform/zvPlatform.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(zvCriticalSectionTest, SpinCount)
{
    zvCriticalSection byDefault(0);
    // A spin count of 0 selects the default of 1000 per hardware thread, so a machine with 8 of
    // them gets 8000.
    EXPECT_EQ(1000 * zvPlatform::getNumHardwareThreads(), byDefault.getSpinCount());
    zvCriticalSection given(4000);
    EXPECT_EQ(4000, given.getSpinCount());
}

TEST(zvCriticalSectionTest, BackoffCapIsAtLeastOnePause)
{
    // A cap of no pauses would never spend the spin budget, and a waiter
    // would spin for as long as the lock is held instead of sleeping.
    const struct
    {
        int m_given;
        int m_expected;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}};
    for (const auto& c : cases)
    {
        zvCriticalSection section(10, c.m_given);
        EXPECT_EQ(c.m_expected, section.getMaxSpinBackoff()) << c.m_given;
        // The spin count and the cap are passed side by side, so correcting the cap must not
        // disturb the count.
        EXPECT_EQ(10, section.getSpinCount()) << c.m_given;
    }
    EXPECT_EQ(zvCriticalSection::DEFAULT_MAX_SPIN_BACKOFF, zvCriticalSection(0).getMaxSpinBackoff());
}

TEST(zvCriticalSectionTest, ShortBackoffWaitersThatSleepAreAllLetIn)
{
    // Waiters that look every pause run through a small spin budget at once
    // and sleep while the holder sits on the lock; its leave must wake them.
    zvCriticalSection section(16, 1);
    constexpr int numThreads = 3;
    std::atomic<int> entered{0};
    // Taken before the threads are created, so that none of them can get in early.
    section.enter();
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back([&] {
            zvCriticalSectionLock guard(&section);
            entered++;
        });
    }
    // Gives the waiters time to use up their 16 spins and fall asleep. A thread that starts late
    // makes the check weaker but cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, entered.load());
    section.leave();
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(numThreads, entered.load());
}

TEST(zvCriticalSectionTest, RecursiveEnterBlocksOthersUntilTheLastLeave)
{
    zvCriticalSection section(10);
    section.enter();
    section.enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        zvCriticalSectionLock guard(&section);
        entered = true;
    });
    // One of the two levels is left after this, so the other thread must still be kept out when
    // the pause ends.
    section.leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    section.leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(zvCriticalSectionTest, TryEnterTakesOnlyAFreeOrOwnLock)
{
    zvCriticalSection section(10);
    ASSERT_TRUE(section.tryEnter());
    // Held here: a second level for this thread, nothing for another.
    EXPECT_TRUE(section.tryEnter());
    bool otherGot = true;
    // Ownership goes by thread, so the attempt has to come from another one. The join orders its
    // write to otherGot before the read below.
    std::thread([&] { otherGot = section.tryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    section.leave();
    std::thread([&] { otherGot = section.tryEnter(); }).join();
    EXPECT_FALSE(otherGot) << "one leave of two levels freed the lock";
    section.leave();
    // Free again: another thread takes it, and a blocking enter waits for its leave.
    std::atomic<bool> release{false};
    std::atomic<int> tried{0}; // 1 taken, 2 refused
    std::thread holder([&] {
        const bool taken = section.tryEnter();
        // Published only after the attempt, so the main thread does not try the lock before the
        // holder has its answer.
        tried = taken ? 1 : 2;
        while (!release.load())
        {
            std::this_thread::yield();
        }
        // Leaving is tied to a successful attempt, since a thread must not give up a level it
        // never took.
        if (taken)
        {
            section.leave();
        }
    });
    while (tried.load() == 0)
    {
        std::this_thread::yield();
    }
    EXPECT_EQ(1, tried.load());
    EXPECT_FALSE(section.tryEnter());
    // Has to come before the blocking enter: the holder keeps the lock until it sees this flag, so
    // in the other order both threads would wait forever.
    release = true;
    section.enter();
    section.leave();
    holder.join();
}

TEST(zvCriticalSectionTest, ContendedCounterStaysExact)
{
    zvCriticalSection section(0);
    constexpr int numThreads = 4;
    constexpr int numIterations = 20000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < numIterations; ++i)
            {
                // Each pass enters two levels, and the guards leave them in reverse order. The
                // lock must stay closed to others between the two leaves.
                zvCriticalSectionLock outer(&section);
                zvCriticalSectionLock inner(&section);
                // The counter is a plain long, so two threads inside at once could lose an update
                // and the sum would fall short of 4 * 20000 = 80000.
                counter = counter + 1;
            }
        });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(long(numThreads) * numIterations, counter);
}

TEST(zvCriticalSectionTest, HeapObjectsUseTheClassAllocator)
{
    zvTest::MessageCapture cap;
    zvCriticalSection* section = new zvCriticalSection(1);
    section->enter();
    section->leave();
    delete section;
    EXPECT_STREQ("zvCriticalSection::getTypeIdentifier", zvCriticalSection::getTypeIdentifier());
    // Allocating, using and deleting the section must not have raised a single message.
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}
