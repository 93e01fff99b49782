/*
 * Checks the router's helpers that put a 16-byte header in front of the memory they return, so
 * that a block can be freed from its pointer alone. A recording allocator shows the real size and
 * address of each request and release. The last test checks that a peak reset reaches the four
 * allocators a router holds.
 */
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    char* bytes(void* p) { return static_cast<char*>(p); }
}

TEST(MemoryRouter, AlignedAllocateLeavesRoomForHeaderAndFreesWholeBlock)
{
    struct Case
    {
        int m_size;
        int m_alignment;
    };
    // Includes an empty request and an alignment of 4, which is smaller than the header.
    const Case cases[] = {{100, 64}, {1, 64}, {0, 16}, {33, 128}, {7, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.m_size << " alignment " << c.m_alignment);
        zvTest::RecordingAllocator rec;
        void* p = zvMemoryRouter::alignedAllocate(rec, c.m_size, c.m_alignment);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(rec.m_events.size(), 1u);
        // Taken as a copy, so it stays valid when the deallocation below records another event.
        const zvTest::RecordingAllocator::Event alloc = rec.m_events[0];
        EXPECT_TRUE(alloc.m_isAlloc);
        // Header and worst-case padding are added up front: size 100 at alignment 64 asks for 180
        // bytes.
        EXPECT_EQ(alloc.m_size, c.m_size + c.m_alignment + 16);
        EXPECT_EQ(zvUlong(p) % zvUlong(c.m_alignment), 0u);
        const long offset = long(bytes(p) - bytes(alloc.m_ptr));
        EXPECT_GE(offset, 16);
        // The padding is at most alignment - 1. For 100 bytes at 64 the offset reaches 79 at most,
        // and 79 + 100 = 179 fits in 180.
        EXPECT_LE(offset, 16 + c.m_alignment - 1);
        // The block must hold the request behind the result.
        EXPECT_LE(offset + c.m_size, long(alloc.m_size));

        zvMemoryRouter::alignedDeallocate(rec, p);
        ASSERT_EQ(rec.m_events.size(), 2u);
        EXPECT_FALSE(rec.m_events[1].m_isAlloc);
        EXPECT_EQ(rec.m_events[1].m_ptr, alloc.m_ptr);
        // alignedDeallocate is given no size, so it must recover the full one by itself.
        EXPECT_EQ(rec.m_events[1].m_size, c.m_size + c.m_alignment + 16);
    }
}

TEST(MemoryRouter, AlignedAllocateOn16AlignedBlockReturnsBlockPlus16)
{
    zvTest::RecordingAllocator rec; // serves 16-aligned blocks
    void* p = zvMemoryRouter::alignedAllocate(rec, 48, 16);
    ASSERT_NE(p, nullptr);
    // The block is already 16-aligned and stays so behind the header, so no padding is added.
    EXPECT_EQ(bytes(p), bytes(rec.m_events[0].m_ptr) + 16);
    zvMemoryRouter::alignedDeallocate(rec, p);
}

TEST(MemoryRouter, EasyAllocKeepsSizeInHeaderAndFreesWholeBlock)
{
    zvTest::RecordingAllocator rec;
    void* p = zvMemoryRouter::easyAlloc(rec, 40);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(rec.m_events.size(), 1u);
    EXPECT_EQ(rec.m_events[0].m_size, 56);
    EXPECT_EQ(bytes(p), bytes(rec.m_events[0].m_ptr) + 16);
    // The caller sees the 40 bytes asked for, while the allocator is asked for 40 + 16 = 56 and
    // later gets 56 back.
    EXPECT_EQ(zvMemoryRouter::getEasyAllocSize(rec, p), 40);
    EXPECT_EQ(zvMemoryRouter::getEasyAllocStartAddress(rec, p), rec.m_events[0].m_ptr);

    zvMemoryRouter::easyFree(rec, p);
    ASSERT_EQ(rec.m_events.size(), 2u);
    EXPECT_EQ(rec.m_events[1].m_ptr, rec.m_events[0].m_ptr);
    EXPECT_EQ(rec.m_events[1].m_size, 56);
}

TEST(MemoryRouter, NullFreesDoNothing)
{
    zvTest::RecordingAllocator rec;
    zvTest::MessageCapture cap;
    zvMemoryRouter::easyFree(rec, nullptr);
    zvMemoryRouter::alignedDeallocate(rec, nullptr);
    EXPECT_TRUE(rec.m_events.empty());
    EXPECT_TRUE(cap.lines().empty());
}

TEST(MemoryRouter, AllocationFailures)
{
    zvTest::FailingAllocator failing(0);
    zvTest::MessageCapture cap;
    // easyAlloc fails without a message; alignedAllocate also returns null but reports it.
    EXPECT_EQ(zvMemoryRouter::easyAlloc(failing, 32), nullptr);
    EXPECT_TRUE(cap.lines().empty());

    EXPECT_EQ(zvMemoryRouter::alignedAllocate(failing, 32, 64), nullptr);
    EXPECT_TRUE(cap.hasId(0x30A343ED));
    EXPECT_TRUE(cap.contains("Out of memory"));

    // A bad alignment is refused before anything is allocated.
    cap.clear();
    zvTest::RecordingAllocator rec;
    // 24 is not a power of two.
    EXPECT_EQ(zvMemoryRouter::alignedAllocate(rec, 32, 24), nullptr);
    EXPECT_EQ(zvMemoryRouter::easyAlloc(rec, -1), nullptr);
    EXPECT_TRUE(rec.m_events.empty());
    // The negative size is refused too, but adds no second message with this id.
    EXPECT_EQ(cap.countId(0x30A343EE), 1);
}

TEST(MemoryRouter, ResetPeakReachesEveryAllocatorOnce)
{
    struct PeakCounter : zvTest::RecordingAllocator
    {
        void resetPeak() override { ++m_resets; }
        int m_resets = 0;
    };
    // A local router with a different allocator in each slot, so a slot that is skipped or reset
    // twice shows in its own count.
    zvMemoryRouter router;
    PeakCounter a[4];
    router.setDebug(&a[0]);
    router.setHeap(&a[1]);
    router.setSolver(&a[2]);
    router.setTemp(&a[3]);
    router.resetPeakMemoryStatistics();
    for (const PeakCounter& c : a)
        EXPECT_EQ(c.m_resets, 1);
    EXPECT_EQ(*router.getRefObjectLockMarker(), 0u);
}
