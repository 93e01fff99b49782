/*
 * Tests an array that starts in a block of the thread's stack allocator and moves to the heap once
 * it outgrows it. The stack block belongs to the array until release or destruction, even after
 * the elements have moved. Comparing the allocator's top before and after each step shows which
 * blocks are held, and isCompact tells whether a block was freed out of order.
 */
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // The block is returned at once, so the probe only reads the address the next allocation would
    // get.
    char* stackTop()
    {
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        void* p = stack.fastAllocate(16);
        stack.fastFree(p, 16);
        return static_cast<char*>(p);
    }
}

TEST(LocalArray, StartsOnTheStackAndMovesToTheHeapWhenItGrows)
{
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    char* top = stackTop();
    zvTest::MessageCapture cap;
    {
        zvLocalArray<int> a(4);
        EXPECT_EQ(reinterpret_cast<char*>(a.begin()), top);
        EXPECT_EQ(zvUint32(a.getCapacityAndFlags()), 0x80000004u);
        // 4 ints need 16 bytes, but blocks are taken in multiples of 128.
        EXPECT_EQ(stackTop() - top, 128);
        for (int i = 0; i < 4; ++i)
            a.pushBack(i);
        EXPECT_FALSE(a.wasReallocated());

        a.pushBack(4);
        EXPECT_TRUE(a.wasReallocated());
        EXPECT_EQ(a.getCapacityAndFlags() & zvArrayBase<int>::FLAG_MASK, 0);
        EXPECT_EQ(a[4], 4);
        EXPECT_EQ(a[0], 0);
        // The stack block stays reserved until destruction.
        EXPECT_EQ(stackTop() - top, 128);
    }
    EXPECT_EQ(stackTop(), top);
    EXPECT_TRUE(stack.isCompact());

    {
        zvLocalArray<int> outer(40);
        zvLocalArray<char> inner(1);
        // 40 ints are 160 bytes and round up to 256; the single char still takes 128.
        EXPECT_EQ(stackTop() - top, 256 + 128);
        inner.pushBack('a');
        EXPECT_FALSE(inner.wasReallocated());
    }
    EXPECT_EQ(stackTop(), top);
    EXPECT_TRUE(stack.isCompact());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(LocalArray, ReleaseInReverseOrderStaysOnTheFastPath)
{
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    char* top = stackTop();
    zvTest::MessageCapture cap;
    {
        zvLocalArray<int> first(8);
        zvLocalArray<int> second(8);
        second.pushBack(1);
        second.release();
        EXPECT_EQ(second.begin(), nullptr);
        EXPECT_EQ(second.getSize(), 0);
        // Zero capacity with the top bit still set: the destructor that runs later has nothing
        // left to free.
        EXPECT_EQ(zvUint32(second.getCapacityAndFlags()), 0x80000000u);
        // Only the block of first is still held.
        EXPECT_EQ(stackTop() - top, 128);
        first.release();
        EXPECT_EQ(stackTop(), top);
        EXPECT_TRUE(stack.isCompact());
    }
    EXPECT_EQ(stackTop(), top);

    {
        // Creation order: the first release leaves a gap (the slow path), the
        // second closes it.
        zvLocalArray<int> first(8);
        zvLocalArray<int> second(8);
        for (int i = 0; i < 40; i++)
            first.pushBack(i); // grown to the heap: both blocks go back
        EXPECT_TRUE(first.wasReallocated());
        first.release();
        // The block of second still lies above the freed one, so the top cannot drop yet.
        EXPECT_FALSE(stack.isCompact());
        second.release();
        EXPECT_TRUE(stack.isCompact());
    }
    EXPECT_EQ(stackTop(), top);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}
