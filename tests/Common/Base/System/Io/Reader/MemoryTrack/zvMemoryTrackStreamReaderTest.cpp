#include <Common/Base/System/Io/Reader/MemoryTrack/zvMemoryTrackStreamReader.h>

#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrackStreamWriter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvMemoryTrackStreamReaderTest, ReadsAreAllOrNothing)
{
    zvMemoryTrack track(4);
    zvMemoryTrackStreamWriter w(&track, zvMemoryTrackStreamWriter::TRACK_BORROW);
    zvMemoryTrackStreamReader r(&track, zvMemoryTrackStreamReader::TRACK_BORROW, false);
    w.write("012345", 6);

    char buf[16] = {};
    EXPECT_EQ(0, r.read(buf, 10));
    EXPECT_FALSE(r.isOk());
    EXPECT_EQ(6, track.getAvailableSize()); // nothing consumed
    EXPECT_EQ(0, buf[0]);

    w.write("6789", 4);
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(10, r.read(buf, 10));
    EXPECT_EQ(0, std::memcmp(buf, "0123456789", 10));
    EXPECT_TRUE(track.isAllRead());

    zvTest::MessageCapture cap;
    EXPECT_EQ(0, r.skip(1));
    EXPECT_TRUE(cap.contains("Not implemented."));
}

TEST(zvMemoryTrackStreamReaderTest, ReleasingReaderEmptiesTheTrack)
{
    zvMemoryTrack* track = new zvMemoryTrack(4);
    zvMemoryTrackStreamReader* r = new zvMemoryTrackStreamReader(track, zvMemoryTrackStreamReader::TRACK_TAKE, true);
    track->write("abcdefghij", 10);
    EXPECT_EQ(3, track->getNumSectors());
    char buf[16];
    EXPECT_EQ(5, r->read(buf, 5));
    EXPECT_EQ(2, track->getNumSectors()); // the first sector was released
    EXPECT_EQ(5, r->read(buf, 5));
    EXPECT_EQ(0, track->getNumSectors());
    EXPECT_EQ(0, track->getSize());
    track->write("k", 1);
    EXPECT_EQ(1, track->getNumSectors());
    EXPECT_EQ(1, r->read(buf, 1));
    EXPECT_EQ('k', buf[0]);
    r->removeReference(); // destroys the track
}
