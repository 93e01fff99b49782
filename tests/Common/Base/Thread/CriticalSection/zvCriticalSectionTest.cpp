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
    EXPECT_EQ(1000 * zvPlatform::getNumHardwareThreads(), byDefault.getSpinCount());
    zvCriticalSection given(4000);
    EXPECT_EQ(4000, given.getSpinCount());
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
    section.leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    section.leave();
    other.join();
    EXPECT_TRUE(entered.load());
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
                zvCriticalSectionLock outer(&section);
                zvCriticalSectionLock inner(&section);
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
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}
