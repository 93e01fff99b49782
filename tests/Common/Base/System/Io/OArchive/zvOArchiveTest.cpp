/*
 * Checks binary writing: byte order, the block size of swapped arrays, narrowing of doubles, and
 * files. Most tests write through an archive in an inner scope and inspect the bytes once it is
 * gone. Expected bytes assume a little-endian host, where the swap flag produces big-endian data.
 * Round trips need the same flag on both sides and reads in the order of the writes.
 */
#include <Common/Base/System/Io/OArchive/zvOArchive.h>

#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Support/zvTestSupport.h>
#include <Common/Base/System/Io/zvIoTestUtil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(zvOArchiveTest, SwapFlagReversesEachElement)
{
    zvArray<char> plain, swapped;
    {
        zvOArchive a(plain, false);
        zvOArchive b(swapped, true);
        a.write32u(0x01020304);
        b.write32u(0x01020304);
        b.write8u(0xAB);
        b.write16(0x0102);
        b.writeDouble64(1.0);
        EXPECT_EQ(4, b.writeRaw("\x01\x02\x03\x04", 4));
    }
    EXPECT_EQ(0, std::memcmp(plain.begin(), "\x04\x03\x02\x01", 4));
    ASSERT_EQ(4 + 1 + 2 + 8 + 4, swapped.getSize());
    // Each element is reversed by its own size, so the double 1.0 comes out as 3F F0 and six
    // zeros. writeRaw ignores the flag and keeps its four bytes in order.
    EXPECT_EQ(0, std::memcmp(swapped.begin(), "\x01\x02\x03\x04\xAB\x01\x02\x3F\xF0\0\0\0\0\0\0\x01\x02\x03\x04", 19));
}

TEST(zvOArchiveTest, LongSwappedArraysGoOutIn512ByteBlocks)
{
    struct BlockRecorder : zvStreamWriter
    {
        bool isOk() const override { return true; }
        int write(const void* buf, int n) override
        {
            m_blocks.push_back(n);
            m_bytes.insert(m_bytes.end(), static_cast<const char*>(buf), static_cast<const char*>(buf) + n);
            return n;
        }
        std::vector<int> m_blocks;
        std::vector<char> m_bytes;
    };
    BlockRecorder* rec = new BlockRecorder();
    std::vector<zvInt16> values(300);
    for (int i = 0; i < 300; ++i)
    {
        // High and low bytes mostly differ, so a missed swap shows: i = 1 gives 258, which is
        // 0x0102.
        values[size_t(i)] = zvInt16(i * 257 + 1);
    }
    {
        zvOArchive a(rec, true);
        // 300 elements make 600 bytes, sent as 512 and 88. The result is the count of the last
        // block, not the total.
        EXPECT_EQ(88, a.writeArray16(values.data(), 300));
    }
    EXPECT_EQ((std::vector<int>{512, 88}), rec->m_blocks);
    for (int i = 0; i < 300; ++i)
    {
        const zvUint16 v = zvUint16(values[size_t(i)]);
        EXPECT_EQ(char(v >> 8), rec->m_bytes[size_t(2 * i)]);
        EXPECT_EQ(char(v & 0xFF), rec->m_bytes[size_t(2 * i + 1)]);
    }

    zvTest::MessageCapture cap;
    {
        zvOArchive a(rec, true);
        const char three[3] = {1, 2, 3};
        a.writeArrayGeneric(three, 3, 1);
    }
    EXPECT_TRUE(cap.contains("elemsize 3 not handled."));
    // An unknown element size is reported, but the bytes are still written.
    EXPECT_EQ(3, rec->m_blocks.back());
    rec->removeReference();
}

TEST(zvOArchiveTest, RoundTripThroughMemoryAndNarrowedDoubles)
{
    char block[64] = {};
    {
        zvOArchive out(block, sizeof(block), true);
        out.write64(-2);
        out.writeFloat32(1.5f);
        // Both values are exact in 32 bits, so they can be compared for equality after narrowing.
        const zvDouble64 d[2] = {0.25, -8.0};
        out.writeArrayDoubleAsFloat32(d, 2);
        EXPECT_TRUE(out.isOk());
    }
    zvIArchive in(block, sizeof(block), true);
    EXPECT_EQ(-2, in.read64());
    EXPECT_EQ(1.5f, in.readFloat32());
    zvDouble64 back[2];
    in.readArrayDoubleFromFloat32(back, 2);
    EXPECT_EQ(0.25, back[0]);
    EXPECT_EQ(-8.0, back[1]);
}

class zvOArchiveFileTest : public zvIoTest::FileSystemTest
{
};

TEST_F(zvOArchiveFileTest, FilesAndFailedOpens)
{
    const std::string path = m_dir.file("archive.bin");
    {
        zvOArchive out(path.c_str(), false);
        ASSERT_TRUE(out.isOk());
        out.write32(7);
        out.write16u(0xBEEF);
    }
    zvIArchive in(path.c_str(), false);
    ASSERT_TRUE(in.isOk());
    EXPECT_EQ(7, in.read32());
    EXPECT_EQ(0xBEEF, in.read16u());

    zvOArchive bad(m_dir.file("missing/dir/x").c_str(), false);
    EXPECT_FALSE(bad.isOk());
    // A failed open is harmless to later calls: writes return 0, and reads give all bits set.
    EXPECT_EQ(0, bad.write32(1));
    zvIArchive badIn(m_dir.file("missing.bin").c_str(), false);
    EXPECT_FALSE(badIn.isOk());
    EXPECT_EQ(zvUint32(0xFFFFFFFF), badIn.read32u());
}
