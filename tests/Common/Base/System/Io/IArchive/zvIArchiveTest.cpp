/*
 * Checks binary reading with and without byte swapping, and what a caller gets when the data runs
 * out.
 */
#include <Common/Base/System/Io/IArchive/zvIArchive.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvIArchiveTest, ShortReadFillsTheWholeDestination)
{
    const char five[5] = {1, 2, 3, 4, 5};
    zvIArchive in(five, 5, false);
    unsigned char dst[8] = {};
    // Only five bytes exist, so the count is 5, yet all eight become 0xFF, overwriting even those
    // read.
    EXPECT_EQ(5, in.readArrayGeneric(dst, 8, 1));
    for (unsigned char b : dst)
    {
        EXPECT_EQ(0xFF, b);
    }
    EXPECT_EQ(zvUint8(0xFF), in.read8u());
    EXPECT_FALSE(in.isOk());
}

TEST(zvIArchiveTest, SwappedReadsReverseEachElement)
{
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02, 0x7F};
    zvIArchive in(bytes, sizeof(bytes), true);
    EXPECT_EQ(0x01020304u, in.read32u());
    zvUint16 pair[2];
    in.readArray16u(pair, 2);
    EXPECT_EQ(1, pair[0]);
    EXPECT_EQ(2, pair[1]);
    EXPECT_EQ(0x7F, in.read8());
    char raw[2];
    EXPECT_EQ(0, in.readRaw(raw, 2));

    zvIArchive none(static_cast<zvStreamReader*>(ZV_NULL), false);
    EXPECT_FALSE(none.isOk());
    // All bits set reads as -1 in a signed type.
    EXPECT_EQ(-1, none.read32());
}
