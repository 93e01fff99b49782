/*
 * Exercises a free list of fixed-size elements: size rounding, growth by blocks, collection, bulk
 * release and failing allocators. Where a counting allocator stands behind the list, its counts
 * are compared with the list's own. Memory goes back in two steps: garbage collection moves wholly
 * free blocks to a list of free blocks, and freeAllFreeBlocks then hands those to the allocator.
 */
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(zvFreeList, ElementSizeRoundsToAlignment)
{
    struct Case
    {
        int size, align, expected;
    };
    // A free element holds a pointer, so 8 is the least size and alignment.
    const Case cases[] = {{6, 8, 8}, {3, 8, 8}, {9, 8, 16}, {20, 16, 32}, {16, 16, 16}, {1, 32, 32}};
    for (const Case& c : cases)
    {
        zvFreeList fl(c.size, c.align, 1024);
        EXPECT_EQ(fl.getElementSize(), c.expected) << c.size << "/" << c.align;
        // Rounding decides the capacity: 20 bytes at alignment 16 take 32, so a 1024-byte block
        // holds 32 elements.
        EXPECT_EQ(fl.getNumElementsPerBlock(), 1024 / c.expected);
        void* p = fl.alloc();
        EXPECT_EQ(zvUlong(p) % zvUlong(c.align), 0u);
        fl.free(p);
    }

    zvTest::MessageCapture cap;
    // An alignment below 8 is raised to 8 with a message rather than refused, and size 3 then
    // rounds up to 8.
    zvFreeList small(3, 4, 256);
    EXPECT_TRUE(cap.hasId(0x324AB235));
    EXPECT_EQ(small.getAlignment(), 8);
    EXPECT_EQ(small.getElementSize(), 8);
}

TEST(zvFreeList, BlocksCollectAndReturn)
{
    // Declared before the list, so it is destroyed after it and can still take blocks back.
    zvTest::FailingAllocator alloc;
    zvFreeList fl(16, 16, 512, &alloc);
    std::vector<void*> items;
    void* first = fl.alloc();
    items.push_back(first);
    // Read after the first alloc, while the total covers a single block.
    const int perBlock = fl.getTotalNumElements();
    ASSERT_GT(perBlock, 1);
    // Runs to one element more than a block holds, which forces a second block.
    for (int i = 1; i < perBlock + 1; i++)
    {
        items.push_back(fl.alloc());
    }
    EXPECT_EQ(fl.getNumBlocks(), 2);
    EXPECT_EQ(alloc.getNumAllocations(), 2);
    EXPECT_TRUE(fl.isFreeElementListValid());
    // Sorting puts equal addresses side by side, so unique returns the end only if no element was
    // handed out twice.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(std::unique(items.begin(), items.end()), items.end());

    // Free one block's worth but keep one element of the other block: one block collected.
    fl.free(items.back());
    items.pop_back();
    // After the reversal items[0] is the highest address still held. It stays allocated and pins
    // its block while the loop empties the other one.
    std::reverse(items.begin(), items.end());
    for (size_t i = 1; i < items.size(); i++)
    {
        fl.free(items[i]);
    }
    EXPECT_TRUE(fl.isFreeElementListValid());
    EXPECT_EQ(fl.garbageCollect(), 1);
    EXPECT_EQ(fl.getNumFreeBlocks(), 1);
    EXPECT_TRUE(fl.isFreeElementListValid());

    fl.free(items[0]);
    EXPECT_EQ(fl.garbageCollect(), 1);
    EXPECT_EQ(fl.getNumFreeBlocks(), 2);
    EXPECT_EQ(fl.getNumFreeElements(), fl.getTotalNumElements());
    EXPECT_EQ(fl.freeAllFreeBlocks(), 2);
    EXPECT_EQ(fl.getTotalNumElements(), 0);
    EXPECT_EQ(alloc.getNumBlocksInUse(), 0);
}

TEST(zvFreeList, FreeAllReusesBlocksWithoutAsking)
{
    zvTest::FailingAllocator alloc;
    zvFreeList fl(24, 8, 256, &alloc);
    for (int i = 0; i < 30; i++)
    {
        fl.alloc();
    }
    int blocks = alloc.getNumAllocations();
    fl.freeAll();
    EXPECT_EQ(fl.getNumFreeElements(), fl.getTotalNumElements());
    // The second round asks for as many elements as the first, so the blocks kept by freeAll must
    // be enough.
    for (int i = 0; i < 30; i++)
    {
        ASSERT_NE(fl.alloc(), nullptr);
    }
    EXPECT_EQ(alloc.getNumAllocations(), blocks);
    EXPECT_TRUE(fl.isFreeElementListValid());
    // The second 30 elements are still handed out here; releaseAll returns their blocks all the
    // same.
    fl.releaseAll();
    EXPECT_EQ(alloc.getNumBlocksInUse(), 0);
}

TEST(zvFreeList, FailingAllocatorLeavesCountersUnchanged)
{
    zvTest::FailingAllocator alloc(0);
    zvFreeList fl(32, 16, 512, &alloc);
    EXPECT_EQ(fl.alloc(), nullptr);
    EXPECT_EQ(fl.getTotalNumElements(), 0);
    EXPECT_EQ(fl.getNumFreeElements(), 0);

    // With a block allocator that fails for the element buffer, the header goes back.
    zvTest::FailingAllocator headers;
    // Elements come from the exhausted allocator and headers from a working one, so a header left
    // behind would show as a block in use.
    zvFreeList fl2(32, 16, 512, &alloc, &headers);
    EXPECT_EQ(fl2.alloc(), nullptr);
    EXPECT_EQ(headers.getNumBlocksInUse(), 0);
    EXPECT_EQ(fl2.getTotalNumElements(), 0);
}

TEST(zvFreeList, SeparateHeadersWalkAndStatistics)
{
    zvTest::FailingAllocator elements;
    zvTest::FailingAllocator headers;
    zvFreeList fl(32, 32, 1024, &elements, &headers);
    std::vector<void*> items;
    for (int i = 0; i < 40; i++)
    {
        items.push_back(fl.alloc());
    }
    // A 1024-byte block holds 32 elements of 32 bytes, so 40 elements need two blocks and with
    // them two headers.
    EXPECT_EQ(headers.getNumAllocations(), 2);
    for (int i = 0; i < 40; i += 2)
    {
        fl.free(items[i]);
    }
    struct Walk
    {
        int used = 0, free = 0;
    } walk;
    // The callback captures nothing; its counts travel through the void pointer argument.
    fl.walkMemory(
        [](void*, int size, bool inUse, void* arg)
        {
            EXPECT_EQ(size, 32);
            Walk* w = static_cast<Walk*>(arg);
            (inUse ? w->used : w->free)++;
        },
        &walk);
    EXPECT_EQ(walk.used, 20);
    EXPECT_EQ(walk.free, fl.getTotalNumElements() - 20);

    zvMemoryAllocator::MemoryStatistics stats;
    fl.getMemoryStatistics(stats);
    EXPECT_EQ(stats.m_inUse, 20 * 32);
    EXPECT_EQ(stats.m_available, (fl.getTotalNumElements() - 20) * 32);
    EXPECT_EQ(stats.m_largestBlock, 32);
    EXPECT_GE(stats.m_allocated, 2 * 1024);

    // Incremental collection in steps of one block reaches the same end.
    for (int i = 1; i < 40; i += 2)
    {
        fl.free(items[i]);
    }
    int processed = 0;
    int calls = 0;
    while (!fl.incrementalGarbageCollect(1, &processed))
    {
        calls++;
        // Ends the test if collection never reports that it is done.
        ASSERT_LT(calls, 10);
    }
    // Collected blocks have left this count but are still held as free blocks until the call
    // below.
    EXPECT_EQ(fl.getNumBlocks(), 0);
    EXPECT_EQ(fl.getNumFreeBlocks(), 2);
    EXPECT_TRUE(fl.isFreeElementListValid());
    EXPECT_EQ(fl.freeAllFreeBlocks(), 2);
    EXPECT_EQ(headers.getNumBlocksInUse(), 0);
    EXPECT_EQ(elements.getNumBlocksInUse(), 0);
}

TEST(zvFreeList, DefaultBlockSizeWhenNoneGiven)
{
    zvTest::MessageCapture cap;
    zvFreeList fl;
    EXPECT_EQ(fl.alloc(), nullptr);
    EXPECT_TRUE(cap.hasId(0x324A2434));
}
