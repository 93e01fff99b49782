#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>

#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrackStreamWriter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(zvMemoryTrackTest, SectorsSizesAndUnloading)
{
    zvMemoryTrack t(8);
    EXPECT_EQ(0, t.getSize());
    EXPECT_TRUE(t.isAllRead());
    const std::string text = "the quick brown fox jumps";
    EXPECT_EQ(int(text.size()), t.write(text.data(), int(text.size())));
    EXPECT_EQ(4, t.getNumSectors());
    EXPECT_EQ(25, t.getSize());

    char buf[32] = {};
    EXPECT_EQ(17, t.read(buf, 17));
    EXPECT_EQ(text.substr(0, 17), std::string(buf, 17));
    t.unloadReadSectors();
    EXPECT_EQ(2, t.getNumSectors());
    EXPECT_EQ(25, t.getSize());
    EXPECT_EQ(8, t.getAvailableSize());
    EXPECT_EQ(8, t.read(buf, 8));
    EXPECT_EQ(text.substr(17), std::string(buf, 8));
}

TEST(zvMemoryTrackTest, ReadPastTheDataCopiesNothing)
{
    zvMemoryTrack t(8);
    t.write("abc", 3);
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    zvTest::MessageCapture cap;
    EXPECT_EQ(0, t.read(buf, 5));
    EXPECT_TRUE(cap.contains("Cannot read data"));
    EXPECT_EQ('x', buf[0]);
    EXPECT_EQ(3, t.getAvailableSize());
}

TEST(zvMemoryTrackTest, AppendTrackMovesEveryByte)
{
    zvMemoryTrack a(4), b(3);
    a.write("12345", 5);
    b.write("abcdefg", 7);
    char skip[2];
    b.read(skip, 2); // the other's read position is ignored
    a.appendTrack(&b);
    EXPECT_EQ(0, b.getSize());
    EXPECT_EQ(0, b.getNumSectors());
    ASSERT_EQ(12, a.getSize());
    char buf[12];
    a.read(buf, 12);
    EXPECT_EQ(0, std::memcmp(buf, "12345abcdefg", 12));

    zvMemoryTrackStreamWriter* w =
        new zvMemoryTrackStreamWriter(new zvMemoryTrack(16), zvMemoryTrackStreamWriter::TRACK_TAKE);
    EXPECT_EQ(3, w->write("xyz", 3));
    EXPECT_EQ(3, w->tell());
    EXPECT_EQ(ZV_FAILURE, w->seek(0, 0));
    w->clear();
    EXPECT_EQ(0, w->tell());
    w->removeReference();
}
