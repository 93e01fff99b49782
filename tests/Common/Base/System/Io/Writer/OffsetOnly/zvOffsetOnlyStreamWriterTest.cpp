/*
 * Drives a writer that is only ever given null buffers, so what it tracks is a position and a
 * size. Bad seeks are expected to report a message and still return success.
 */
#include <Common/Base/System/Io/Writer/OffsetOnly/zvOffsetOnlyStreamWriter.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvOffsetOnlyStreamWriterTest, CountsOffsetsAndSize)
{
    zvOffsetOnlyStreamWriter w;
    w.write(ZV_NULL, 10);
    w.write(ZV_NULL, 20);
    EXPECT_EQ(ZV_SUCCESS, w.seek(5, 0));
    w.write(ZV_NULL, 2);
    EXPECT_EQ(7, w.tell());
    // The size is the furthest position reached: 10 + 20 = 30. Writing 2 bytes at 5 moves the
    // position to 7 and leaves the size alone.
    EXPECT_EQ(30, w.getSize());
    w.seek(0, 2);
    EXPECT_EQ(30, w.tell());

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, w.seek(1, 5));
    EXPECT_TRUE(cap.contains("Unknown seek type given to fake stream writer."));
    EXPECT_EQ(ZV_SUCCESS, w.seek(-100, 1));
    EXPECT_TRUE(cap.contains("Underflow in seek() on fake stream writer."));
}
