#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

// The non-checking heap keeps its statistics without a registry.

TEST(DefaultMemorySystemFast, ReallocateKeepsContentsAndCountsLikeAllocateCopyFree)
{
    // Small sizes take malloc-copy-free, large ones realloc.
    const struct
    {
        int m_from, m_to;
    } cases[] = {{16, 64}, {64, 16}, {3000, 5000}, {8192, 1 << 20}, {1 << 20, 8192}};
    for (const auto& c : cases)
    {
        zvDefaultMemorySystem system(/*checking*/ false);
        zvMemoryAllocator& heap = system.getHeapAllocator();
        unsigned char* p = static_cast<unsigned char*>(heap.allocateBlock(c.m_from));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < c.m_from; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 1);

        int granted = c.m_to;
        unsigned char* q = static_cast<unsigned char*>(heap.reallocateBuffer(p, c.m_from, granted));
        ASSERT_NE(q, nullptr);
        const int kept = c.m_from < c.m_to ? c.m_from : c.m_to;
        int wrong = 0;
        for (int i = 0; i < kept; ++i)
            wrong += q[i] != static_cast<unsigned char>(i * 7 + 1);
        EXPECT_EQ(wrong, 0) << c.m_from << " -> " << c.m_to;

        zvMemoryAllocator::MemoryStatistics stats;
        heap.getStatistics(stats);
        EXPECT_EQ(system.getNumLiveBlocks(), 1);
        EXPECT_EQ(stats.m_inUse, granted);
        EXPECT_EQ(stats.m_peakInUse, c.m_from + granted);

        heap.freeBuffer(q, granted);
        heap.getStatistics(stats);
        EXPECT_EQ(system.getNumLiveBlocks(), 0);
        EXPECT_EQ(stats.m_inUse, 0);
    }
}

TEST(DefaultMemorySystemFast, ReallocateOfNothingAllocates)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& heap = system.getHeapAllocator();
    int size = 32;
    void* p = heap.reallocateBuffer(nullptr, 0, size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);
    heap.freeBuffer(p, size);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
}

TEST(DefaultMemorySystemFast, StatisticsStayExactUnderConcurrentUse)
{
    zvDefaultMemorySystem system(/*checking*/ false);
    zvMemoryAllocator& heap = system.getHeapAllocator();
    void* held = heap.allocateBlock(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&heap, t] {
            for (int i = 0; i < 2000; ++i)
            {
                void* a = heap.allocateBlock(8 + t);
                int size = 24;
                void* b = heap.reallocateBuffer(heap.allocateBlock(16), 16, size);
                heap.freeBlock(a, 8 + t);
                heap.freeBuffer(b, size);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    zvMemoryAllocator::MemoryStatistics stats;
    heap.getStatistics(stats);
    EXPECT_EQ(system.getNumLiveBlocks(), 1);
    EXPECT_EQ(stats.m_inUse, 100);
    EXPECT_GE(stats.m_peakInUse, 100 + 8 + 16 + 24);
    heap.freeBlock(held, 100);
    EXPECT_EQ(system.getNumLiveBlocks(), 0);
}
