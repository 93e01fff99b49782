#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvArrayStreamWriterTest, AppendsAndKeepsTheTerminator)
{
    zvArray<char> arr;
    arr.append("ab", 2);
    zvArrayStreamWriter w(&arr, zvArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(2, w.tell());
    EXPECT_EQ(0, arr.begin()[2]);
    EXPECT_EQ(3, w.write("cde", 3));
    ASSERT_EQ(5, arr.getSize());
    EXPECT_STREQ("abcde", arr.begin());

    // Overwrite in the middle: the size stays and the terminator too.
    EXPECT_EQ(ZV_SUCCESS, w.seek(2, zvStreamWriter::STREAM_END));
    EXPECT_EQ(3, w.tell());
    w.write("X", 1);
    EXPECT_STREQ("abcXe", arr.begin());

    EXPECT_EQ(ZV_FAILURE, w.seek(-1, zvStreamWriter::STREAM_SET));
    EXPECT_EQ(4, w.tell());

    w.clear();
    EXPECT_EQ(0, arr.getSize());
    EXPECT_EQ(0, w.tell());
    EXPECT_EQ(0, arr.begin()[0]);
}

TEST(zvArrayStreamWriterTest, SeekPastTheEndZeroFills)
{
    zvArray<char> arr;
    arr.append("xyz", 3);
    zvArrayStreamWriter w(&arr, zvArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(ZV_SUCCESS, w.seek(10, zvStreamWriter::STREAM_CUR));
    ASSERT_EQ(13, arr.getSize());
    ASSERT_GE(arr.getCapacity(), 14);
    for (int i = 3; i <= 13; ++i)
    {
        EXPECT_EQ(0, arr.begin()[i]) << i;
    }
    w.write("!", 1);
    EXPECT_EQ(14, arr.getSize());
    EXPECT_EQ('!', arr[13]);

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, w.seek(1, 9));
    EXPECT_TRUE(cap.contains("Bad 'whence' passed to seek()"));
    EXPECT_EQ(14, w.tell());
}

TEST(zvArrayStreamWriterTest, ShrunkArrayIsReportedAndNeverExposesOldBytes)
{
    zvArray<char> arr;
    arr.append("abcdefgh", 8);
    zvArrayStreamWriter w(&arr, zvArrayStreamWriter::ARRAY_BORROW);
    arr.setSize(2);
    zvTest::MessageCapture cap;
    w.write("Z", 1);
    EXPECT_TRUE(cap.contains("Array size has changed without a call to seek"));
    ASSERT_EQ(9, arr.getSize());
    EXPECT_EQ(0, std::memcmp(arr.begin(), "ab\0\0\0\0\0\0Z\0", 10));
}
