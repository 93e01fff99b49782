#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvMemoryStreamReaderTest, EndFlagSeekAndPeek)
{
    const char data[] = "abcdef";
    zvMemoryStreamReader r(data, 6, zvMemoryStreamReader::MEMORY_INPLACE);
    char buf[8] = {};
    EXPECT_EQ(4, r.peek(buf, 4));
    EXPECT_EQ(0, r.tell());
    EXPECT_EQ(4, r.read(buf, 4));
    EXPECT_EQ(2, r.read(buf, 10)); // a read past the end gets what remains
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(0, r.read(buf, 0));
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(0, r.read(buf, 1));
    EXPECT_FALSE(r.isOk());

    EXPECT_EQ(ZV_SUCCESS, r.seek(2, zvMemoryStreamReader::STREAM_END));
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(4, r.tell());
    EXPECT_EQ(ZV_FAILURE, r.seek(-3, zvMemoryStreamReader::STREAM_SET));
    EXPECT_EQ(0, r.tell());
    EXPECT_EQ(ZV_FAILURE, r.seek(100, zvMemoryStreamReader::STREAM_CUR));
    EXPECT_EQ(6, r.tell());
    EXPECT_EQ(ZV_FAILURE, r.seek(0, 7));
    EXPECT_EQ(0, r.tell());
    EXPECT_EQ(3, r.skip(3));
    EXPECT_EQ(3, r.skip(5));
    EXPECT_EQ(0, r.skip(1));
    EXPECT_FALSE(r.isOk());
    EXPECT_EQ(&r, r.getSeekableReader());
}

TEST(zvMemoryStreamReaderTest, CopyAndTakeOwnTheirBlocks)
{
    char data[] = "xyz";
    zvMemoryStreamReader* copy = new zvMemoryStreamReader(data, 3, zvMemoryStreamReader::MEMORY_COPY);
    data[0] = '!';
    char buf[4] = {};
    EXPECT_EQ(3, copy->read(buf, 3));
    EXPECT_STREQ("xyz", buf);
    copy->removeReference();

    char* block = static_cast<char*>(zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), 2));
    std::memcpy(block, "ok", 2);
    zvMemoryStreamReader* take = new zvMemoryStreamReader(block, 2, zvMemoryStreamReader::MEMORY_TAKE);
    EXPECT_EQ(2, take->read(buf, 2));
    take->removeReference(); // frees the block
}
