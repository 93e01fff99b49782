#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// A growth the heap refuses is a short write, as a full disk is for a file: nothing of the write lands,
// the array keeps what it held, and the stream stays not ok so a caller checking at the end sees it.
TEST(zvArrayStreamWriterTest, RefusedGrowthIsAShortWriteAndLeavesTheStreamNotOk)
{
    zvTest::FailingAllocator heapAllocator;
    zvTest::ScopedHeap heap(heapAllocator);
    zvArray<char> arr;
    {
        zvArrayStreamWriter w(&arr, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(2, w.write("ab", 2));
        EXPECT_TRUE(w.isOk());
        const int capacity = arr.getCapacity();
        heapAllocator.setAllocationsBeforeFailure(0);
        const std::string big(size_t(capacity) * 4, 'x');
        EXPECT_EQ(0, w.write(big.data(), int(big.size())));
        EXPECT_FALSE(w.isOk());
        EXPECT_EQ(2, w.tell());
        ASSERT_EQ(2, arr.getSize());
        EXPECT_STREQ("ab", arr.begin());

        // Room is granted again, but the lost bytes are not: the stream stays not ok.
        heapAllocator.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_EQ(1, w.write("c", 1));
        EXPECT_FALSE(w.isOk());
    }
    arr.clearAndDeallocate();
}
