/*
 * Exercises a stack allocator that cuts blocks from slabs and sends requests above the slab size
 * to a separate allocator. The fixture puts one counting allocator behind each of its three
 * sources, so a test can tell where memory came from, and teardown checks that it all went back.
 * Blocks may be freed out of order: the gaps are remembered, and the top drops through them once
 * the block above is freed.
 */
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    constexpr int SLAB = 0x8000;

    /// A stack allocator with its own counting allocators behind it.
    class LifoAllocatorTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_lifo.init(&m_slabs, &m_large, &m_internal); }

        void TearDown() override
        {
            // A test that calls quit itself leaves the allocator uninitialised, with nothing more
            // to hand back.
            if (!m_lifo.isInitialized())
                return;
            zvTest::MessageCapture cap;
            zvLifoAllocator::Allocators allocators;
            // quit returns the allocators that init was given, so the owner can dispose of them.
            m_lifo.quit(&allocators);
            // quit reports blocks that are still outstanding, so silence means the test freed all
            // it took.
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
            EXPECT_EQ(allocators.m_slabAllocator, &m_slabs);
            EXPECT_EQ(allocators.m_largeBlockAllocator, &m_large);
            EXPECT_EQ(allocators.m_internalAllocator, &m_internal);
            EXPECT_EQ(m_internal.getNumBlocksInUse(), 0);
            EXPECT_EQ(m_slabs.getNumBlocksInUse(), 0);
            EXPECT_EQ(m_large.getNumBlocksInUse(), 0);
        }

        char* alloc(int n) { return static_cast<char*>(m_lifo.allocateBlock(n)); }

        // The three sources are declared before m_lifo and so outlive it.
        zvTest::FailingAllocator m_slabs;
        zvTest::FailingAllocator m_large;
        zvTest::FailingAllocator m_internal;
        zvLifoAllocator m_lifo{SLAB};
    };
}

TEST_F(LifoAllocatorTest, OneByteMovesTheTopBy16)
{
    char* a = alloc(1);
    char* b = alloc(1);
    ASSERT_NE(a, nullptr);
    // Sizes are rounded up to 16, so even a single byte moves the top by 16 and keeps the next
    // block aligned.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(zvUlong(a) % 16, 0u);
    m_lifo.freeBlock(b, 1);
    m_lifo.freeBlock(a, 1);
    EXPECT_EQ(alloc(1), a);
    m_lifo.freeBlock(a, 1);
    EXPECT_TRUE(m_lifo.isCompact());
    // The size is an in-out argument: 17 becomes 32, and the buffer must be freed with 32.
    int size = 17;
    void* c = m_lifo.allocateBuffer(size);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(c, a);
    m_lifo.freeBuffer(c, size);
}

TEST_F(LifoAllocatorTest, BlocksAboveTheSlabGoToTheLargeBlockAllocator)
{
    char* small = alloc(64);
    char* full = alloc(SLAB); // no room left in the first slab: a second one
    ASSERT_NE(full, nullptr);
    // A request of exactly SLAB bytes still counts as a slab request. Both slabs come from the
    // internal allocator, hence at least 2 * 0x8000 = 65536 bytes there.
    EXPECT_GE(m_internal.getBytesInUse(), 2 * SLAB);
    EXPECT_EQ(m_large.getNumAllocations(), 0);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);

    // One byte over the slab size changes the route; the request is rounded to SLAB + 16 = 32784
    // bytes.
    char* big = alloc(SLAB + 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(m_large.getBytesInUse(), SLAB + 16);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 1);
    m_lifo.freeBlock(big, SLAB + 1);
    EXPECT_EQ(m_large.getBytesInUse(), 0);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);

    m_lifo.freeBlock(full, SLAB);
    m_lifo.freeBlock(small, 64);
    EXPECT_TRUE(m_lifo.isCompact());
}

TEST_F(LifoAllocatorTest, OutOfOrderFreesMergeWhenTheTopComesDown)
{
    char* a = alloc(32);
    char* b = alloc(48);
    char* c = alloc(16);
    m_lifo.freeBlock(a, 32);
    EXPECT_FALSE(m_lifo.isCompact());
    m_lifo.freeBlock(b, 48); // extends a's gap
    EXPECT_FALSE(m_lifo.isCompact());
    m_lifo.freeBlock(c, 16); // top falls through the merged gap
    EXPECT_TRUE(m_lifo.isCompact());
    EXPECT_EQ(alloc(16), a);
    m_lifo.freeBlock(a, 16);

    // Freed bottom-up: each free starts its own gap, the last one pops them all.
    std::vector<char*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(alloc(16 * (i + 1)));
    // Blocks 1, 5 and 3 become separate gaps. Then 0 joins the gap above it, 6 the one below, 2
    // closes the space between 0-1 and 3, and 4 bridges the rest, leaving one gap from block 0 to
    // 6 beneath block 7.
    for (int i : {1, 5, 3, 0, 6, 2, 4})
        m_lifo.freeBlock(blocks[i], 16 * (i + 1));
    EXPECT_FALSE(m_lifo.isCompact());
    m_lifo.freeBlock(blocks[7], 128);
    EXPECT_TRUE(m_lifo.isCompact());
    EXPECT_EQ(alloc(16), blocks[0]);
    m_lifo.freeBlock(blocks[0], 16);
}

TEST_F(LifoAllocatorTest, SlabsAreReusedAndOnlyLaterSlabsAreCounted)
{
    char* s[3];
    // Each request fills a slab. The first two slabs come from the internal allocator and the
    // third from the slab allocator, which is the one numExternalAllocations counts.
    for (char*& p : s)
        p = alloc(SLAB);
    EXPECT_GE(m_internal.getNumAllocations(), 3); // record, slab 0, slab 1 (+ arrays)
    EXPECT_EQ(m_slabs.getNumBlocksInUse(), 1);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 1);
    EXPECT_FALSE(m_lifo.isCompact());

    m_lifo.freeBlock(s[2], SLAB); // the third slab becomes the spare
    EXPECT_EQ(m_slabs.getNumBlocksInUse(), 1);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 1);
    char* again = alloc(SLAB); // served from the spare
    EXPECT_EQ(again, s[2]);
    EXPECT_EQ(m_slabs.getNumAllocations(), 1);
    m_lifo.freeBlock(again, SLAB);
    m_lifo.freeBlock(s[1], SLAB); // the second slab replaces the spare
    // Just one spare is kept: when the second slab takes its place, the third goes back to the
    // slab allocator.
    EXPECT_EQ(m_slabs.getNumBlocksInUse(), 0);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);
    m_lifo.freeBlock(s[0], SLAB);
    EXPECT_TRUE(m_lifo.isCompact());
}

TEST_F(LifoAllocatorTest, ManyNonLifoFreesAreReportedOnceAtTheHundredthGap)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 205; ++i)
        blocks.push_back(alloc(16));
    zvTest::MessageCapture cap;
    // Every other block from the bottom: none of these frees can merge.
    int numGaps = 0;
    // Frees blocks 0, 2, up to 202, which makes 102 gaps. The report comes with the 101st, and the
    // last one shows that it is not repeated.
    for (int i = 0; i < 204; i += 2)
    {
        m_lifo.freeBlock(blocks[i], 16);
        ++numGaps;
        if (numGaps <= 100)
            ASSERT_EQ(cap.countId(0x38D9223E), 0) << "at gap " << numGaps;
        else
            ASSERT_EQ(cap.countId(0x38D9223E), 1) << "at gap " << numGaps;
    }
    EXPECT_EQ(cap.count("Many non-lifo allocations at this point.\nThe temp allocator is probably being used incorrectly"),
              1);
    m_lifo.freeBlock(blocks[204], 16);
    // From the top down, each free also swallows the gap below it: freeing 203 takes the top past
    // 202 as well.
    for (int i = 203; i > 0; i -= 2)
        m_lifo.freeBlock(blocks[i], 16);
    EXPECT_TRUE(m_lifo.isCompact());
    EXPECT_EQ(cap.countId(0x38D9223E), 1);
}

TEST_F(LifoAllocatorTest, FailedRequestsLeaveCountAndTopUnchanged)
{
    // Set after init, so the allocator starts normally and just later requests to these two
    // sources fail.
    m_large.setAllocationsBeforeFailure(0);
    m_slabs.setAllocationsBeforeFailure(0);
    zvTest::MessageCapture cap;

    char* a = alloc(16);
    EXPECT_EQ(alloc(SLAB * 2), nullptr);
    EXPECT_TRUE(cap.hasId(0x7D73EDE7));
    EXPECT_TRUE(cap.contains("Couldn't allocate block. The code may crash soon after this."));
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);
    // The next block follows a directly, so the failed request did not move the top.
    EXPECT_EQ(alloc(16), a + 16);
    m_lifo.freeBlock(a + 16, 16);

    char* s1 = alloc(SLAB); // second slab, from the internal allocator
    ASSERT_NE(s1, nullptr);
    cap.clear();
    EXPECT_EQ(alloc(SLAB), nullptr); // a third slab must come from the slab allocator
    EXPECT_TRUE(cap.hasId(0x1AF0A345));
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);
    // The top is still where it was: the current slab is full, the first one still holds a.
    m_lifo.freeBlock(s1, SLAB);
    // Freeing s1 leaves its slab and brings the top back to the first one, right behind a.
    EXPECT_EQ(alloc(16), a + 16);
    m_lifo.freeBlock(a + 16, 16);
    m_lifo.freeBlock(a, 16);
    EXPECT_TRUE(m_lifo.isCompact());
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);
}

TEST_F(LifoAllocatorTest, ReallocateTopInPlaceAndKeepOldOnFailure)
{
    char* a = alloc(64);
    int newSize = 200;
    // The top block can grow where it is: 200 rounds up to 208 and the address stays the same.
    EXPECT_EQ(m_lifo.reallocateBuffer(a, 64, newSize), a);
    EXPECT_EQ(newSize, 208);
    EXPECT_EQ(alloc(16), a + 208);
    m_lifo.freeBlock(a + 208, 16);

    std::memset(a, 0x3C, 208);
    m_large.setAllocationsBeforeFailure(0);
    zvTest::MessageCapture cap;
    int hugeSize = SLAB * 3;
    // Three slabs' worth can come from the large block allocator alone, which now refuses; a must
    // keep its contents and its size.
    EXPECT_EQ(m_lifo.reallocateBuffer(a, 208, hugeSize), nullptr);
    EXPECT_EQ(m_lifo.numExternalAllocations(), 0);
    for (int i = 0; i < 208; ++i)
        ASSERT_EQ(a[i], 0x3C);
    // a is still the top block.
    EXPECT_EQ(alloc(16), a + 208);
    m_lifo.freeBlock(a + 208, 16);

    // Moving a block that is not the top copies it.
    char* b = alloc(32);
    std::memset(b, 0x11, 32);
    int moved = 64;
    // b lies above a, so a cannot be resized in place. The new size of 64 is below 208, so 64
    // bytes are kept.
    char* c = static_cast<char*>(m_lifo.reallocateBuffer(a, 208, moved));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(c[i], 0x3C);
    m_lifo.freeBlock(c, 64);
    m_lifo.freeBlock(b, 32);
    // Just c and b were freed by hand, so a compact stack shows that the reallocation released a.
    EXPECT_TRUE(m_lifo.isCompact());
}

TEST_F(LifoAllocatorTest, FreeOfForeignBlockAsserts)
{
    char* a = alloc(16);
    alignas(16) char foreign[64];
    zvTest::MessageCapture cap;
    m_lifo.freeBlock(foreign, 16);
    EXPECT_TRUE(cap.hasId(0x552DCF6D));
    // Compact does not mean empty: a is still held, but there is no gap.
    EXPECT_TRUE(m_lifo.isCompact());
    m_lifo.freeBlock(a, 16);
}

TEST_F(LifoAllocatorTest, QuitWithBlocksOutstandingAssertsButReturnsSlabs)
{
    char* a = alloc(16);
    char* b = alloc(16);
    // Freeing a beneath b leaves a gap as well as an outstanding block when quit is called.
    m_lifo.freeBlock(a, 16);
    (void)b;
    zvTest::MessageCapture cap;
    m_lifo.quit();
    EXPECT_TRUE(cap.hasId(0x76A17B03));
    EXPECT_TRUE(cap.hasId(0x12BB6E86));
    EXPECT_EQ(m_internal.getNumBlocksInUse(), 0);
}
