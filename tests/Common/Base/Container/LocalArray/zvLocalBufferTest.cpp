/*
 * Tests a fixed-size buffer taken from the thread's stack allocator and given back by its
 * destructor. The cases cover the rounding to 128-byte units, release in and out of reverse order,
 * and a request too large to express. Each test measures the distance between probes of the
 * allocator's top.
 */
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
    /// The stack allocator's current top, found by a probe that takes nothing away.
    char* stackTop()
    {
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        void* p = stack.fastAllocate(16);
        stack.fastFree(p, 16);
        return static_cast<char*>(p);
    }
}

TEST(LocalBuffer, TakesWholeMultiplesOf128Bytes)
{
    struct Case
    {
        int m_count;
        int m_expectedBytes;
    };
    // With 4-byte ints, 32 fill exactly 128 bytes and 33 need 132, hence 256; 100 need 400, hence
    // 512.
    const Case cases[] = {{1, 128}, {32, 128}, {33, 256}, {64, 256}, {100, 512}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_count);
        char* top = stackTop();
        {
            zvLocalBuffer<int> b(c.m_count);
            EXPECT_EQ(b.begin(), reinterpret_cast<int*>(top));
            EXPECT_EQ(b.getSize(), c.m_count);
            EXPECT_EQ(stackTop() - top, c.m_expectedBytes);
            b[c.m_count - 1] = 1;
        }
        EXPECT_EQ(stackTop(), top);
    }
}

TEST(LocalBuffer, ReverseOrderOnlyMovesTheTopOutOfOrderGoesThroughTheSlowPath)
{
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // A gap left by earlier code would spoil the later checks, so the test stops here if there is
    // one.
    ASSERT_TRUE(stack.isCompact());
    char* top = stackTop();
    {
        zvLocalBuffer<int> a(1);
        zvLocalBuffer<int> b(33);
        EXPECT_EQ(reinterpret_cast<char*>(b.begin()) - reinterpret_cast<char*>(a.begin()), 128);
    }
    EXPECT_EQ(stackTop(), top);
    EXPECT_TRUE(stack.isCompact());

    // Locals are destroyed in reverse order; std::optional lets the test end the lower buffer
    // first.
    std::optional<zvLocalBuffer<int>> a(std::in_place, 1);
    std::optional<zvLocalBuffer<int>> b(std::in_place, 1);
    a.reset(); // out of order: recorded as a gap below the top
    EXPECT_FALSE(stack.isCompact());
    EXPECT_EQ(stackTop(), top + 256);
    b.reset(); // the top drops and swallows the gap
    EXPECT_TRUE(stack.isCompact());
    EXPECT_EQ(stackTop(), top);
}

TEST(LocalBuffer, OversizedRequestIsReportedNotTaken)
{
    char* top = stackTop();
    zvTest::MessageCapture cap;
    {
        // 0x7FFFFFFF doubles of 8 bytes are far more than an int can count in bytes. The buffer
        // ends up empty and its destructor leaves the top alone.
        zvLocalBuffer<double> b(0x7FFFFFFF);
        EXPECT_TRUE(cap.hasId(0x3A90C5E2));
        EXPECT_EQ(b.begin(), nullptr);
        EXPECT_EQ(b.getSize(), 0);
    }
    EXPECT_EQ(stackTop(), top);
}
