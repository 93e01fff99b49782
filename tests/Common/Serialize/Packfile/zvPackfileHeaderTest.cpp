/*
 * Checks how a packfile's fixed 64-byte header is laid out, read from a stream and used to find
 * the section headers behind it, and how a section's export and import tables are parsed. Headers
 * are built in memory, copied to raw bytes and read back, so the tests hold the byte layout as
 * well as the field values. The file version and the size of the predicate array together decide
 * where a section header starts.
 */
#include <Common/Serialize/Packfile/zvPackfileHeader.h>

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // The `extra` zero bytes are room for data that follows the header in the stream, such as a
    // predicate array.
    std::vector<char> headerBytes(const zvPackfileHeader& h, size_t extra = 0)
    {
        std::vector<char> b(sizeof(h) + extra, 0);
        std::memcpy(b.data(), &h, sizeof(h));
        return b;
    }

    zvResult readHeader(const std::vector<char>& bytes, size_t n, zvPackfileHeader& out)
    {
        zvMemoryStreamReader reader(bytes.data(), int(n), zvMemoryStreamReader::MEMORY_INPLACE);
        return zvPackfileHeader::readAndCheckMagic(&reader, out);
    }

    /// 16-byte aligned storage for header plus section headers.
    struct alignas(16) Image
    {
        char m_bytes[64 + 32 + 4 * 64];
    };
} // namespace

TEST(zvPackfileHeader, DefaultHeaderIsFFExceptMagicsVersionAndFlags)
{
    zvPackfileHeader h;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&h);
    EXPECT_EQ(zvUint32(h.m_magic[0]), 0x57E0E057u);
    EXPECT_EQ(zvUint32(h.m_magic[1]), 0x10C0C010u);
    EXPECT_EQ(h.m_contentsVersion[0], 0);
    EXPECT_EQ(h.m_flags, 0);
    for (size_t i = 0; i < sizeof(h); ++i)
    {
        // Bytes 0 to 7 are the two magics, byte 40 is the first character of the contents version
        // and 56 to 59 are the flags. The two 16-bit predicate fields at the end stay 0xFF like
        // the rest.
        const bool special = i < 8 || i == 40 || (i >= 56 && i < 60);
        if (!special)
        {
            EXPECT_EQ(b[i], 0xFF) << "byte " << i;
        }
    }
}

TEST(zvPackfileHeader, ReadAndCheckMagicNeedsAllSixtyFourBytesAndBothMagics)
{
    zvPackfileHeader h;
    h.m_fileVersion = 11;
    const std::vector<char> bytes = headerBytes(h);
    zvPackfileHeader out;
    EXPECT_EQ(readHeader(bytes, 64, out), ZV_SUCCESS);
    EXPECT_EQ(out.m_fileVersion, 11);
    EXPECT_EQ(readHeader(bytes, 63, out), ZV_FAILURE);

    for (int word = 0; word < 2; ++word)
    {
        zvPackfileHeader bad;
        // Flipping one bit of one word leaves the other magic valid, so a check of a single word
        // would let one of the two rounds pass.
        bad.m_magic[word] ^= 1;
        EXPECT_EQ(readHeader(headerBytes(bad), 64, out), ZV_FAILURE) << "magic " << word;
    }
}

TEST(zvPackfileHeader, LegacyVersionHeaderHasNoPredicatesAndSectionsFollowIt)
{
    alignas(16) zvPackfileHeader h;
    h.m_fileVersion = 11;
    h.m_numSections = 1;
    // Fifteen bytes are the fourteen characters and their zero. Both predicate fields of `h` still
    // hold 0xFFFF, so the zeros expected below come from the read itself.
    std::memcpy(h.m_contentsVersion, "zv_2013.2.0-r1", 15);
    const std::vector<char> bytes = headerBytes(h);
    zvPackfileHeader out;
    ASSERT_EQ(readHeader(bytes, 64, out), ZV_SUCCESS);
    EXPECT_EQ(out.m_maxpredicate, 0);
    EXPECT_EQ(out.m_predicateArraySizePlusPadding, 0);
    EXPECT_EQ(reinterpret_cast<const char*>(out.getSectionHeader(0)), reinterpret_cast<const char*>(&out) + 64);

    // Another version keeps the fields as read.
    std::memcpy(h.m_contentsVersion, "zv_2014.1.0-r1", 15);
    ASSERT_EQ(readHeader(headerBytes(h), 64, out), ZV_SUCCESS);
    EXPECT_EQ(out.m_predicateArraySizePlusPadding, 0xFFFF);
}

TEST(zvPackfileHeader, ReadPredicatesStopsAtTheFirstZeroId)
{
    zvPackfileHeader h;
    h.m_fileVersion = 11;
    h.m_predicateArraySizePlusPadding = 16;
    std::vector<char> bytes = headerBytes(h, 16);
    // The size field gives 16 bytes, room for eight ids, but the zero in second place ends the
    // list after 20.
    const zvUint16 ids[2] = {20, 0};
    std::memcpy(bytes.data() + 64, ids, sizeof(ids));

    zvMemoryStreamReader reader(bytes.data(), int(bytes.size()), zvMemoryStreamReader::MEMORY_INPLACE);
    zvPackfileHeader out;
    ASSERT_EQ(zvPackfileHeader::readAndCheckMagic(&reader, out), ZV_SUCCESS);
    zvArray<zvUint16> preds;
    // This has to be the same reader: the header read left it at byte 64, where the array begins.
    ASSERT_EQ(zvPackfileHeader::readPredicates(&reader, out, preds), ZV_SUCCESS);
    ASSERT_EQ(preds.getSize(), 1);
    EXPECT_EQ(preds[0], 20);

    // Below version 10 there is no array to read.
    out.m_fileVersion = 9;
    zvArray<zvUint16> none;
    EXPECT_EQ(zvPackfileHeader::readPredicates(&reader, out, none), ZV_FAILURE);
    EXPECT_EQ(none.getSize(), 0);
}

TEST(zvPackfileHeader, SectionHeaderStrideFollowsTheFileVersion)
{
    struct Row
    {
        int version;
        int predicateBytes;
        int expectedSecond; // offset of section header 1
    };
    // Version 9 ignores the predicate bytes and has a stride of 48, so header 1 is at 64 + 48 =
    // 112. Version 10 skips the array first, giving 144. Version 11 also widens the stride to 64,
    // giving 160, or 128 without predicates.
    const Row rows[] = {{9, 32, 64 + 48}, {10, 32, 64 + 32 + 48}, {11, 32, 64 + 32 + 64}, {11, 0, 128}};
    for (const Row& r : rows)
    {
        Image img;
        zvPackfileHeader h;
        h.m_fileVersion = r.version;
        h.m_numSections = 2;
        h.m_predicateArraySizePlusPadding = zvUint16(r.predicateBytes);
        std::memcpy(img.m_bytes, &h, sizeof(h));
        const zvPackfileHeader* hp = reinterpret_cast<const zvPackfileHeader*>(img.m_bytes);
        EXPECT_EQ(reinterpret_cast<const char*>(hp->getSectionHeader(1)) - img.m_bytes, r.expectedSecond)
            << "version " << r.version;
    }

    Image img;
    zvPackfileHeader h;
    h.m_numSections = 0;
    std::memcpy(img.m_bytes, &h, sizeof(h));
    EXPECT_EQ(reinterpret_cast<const zvPackfileHeader*>(img.m_bytes)->getSectionHeader(0), nullptr);

    zvTest::MessageCapture cap;
    h.m_fileVersion = 12;
    EXPECT_EQ(h.getSectionHeaderStride(), 0);
    EXPECT_TRUE(cap.contains("Invalid handling of new packfile version"));
}

TEST(zvPackfileHeader, ExportAndImportTablesReadNamesAndStopOnCorruptEntries)
{
    alignas(16) char section[96];
    std::memset(section, 0xFF, sizeof(section));
    zvPackfileSectionHeader s;
    std::memset(&s, 0xFF, sizeof(s));
    // Bytes 0 to 31 are the data that entries may point into. The fixup tables are empty, exports
    // take 32 to 47 and imports 48 to 63.
    s.m_localFixupsOffset = s.m_globalFixupsOffset = s.m_virtualFixupsOffset = 32;
    s.m_exportsOffset = 32;
    // Export "ab" at 16, then the end marker; imports "x" at 8.
    const zvInt32 exportOff = 16, importOff = 8, end = -1;
    std::memcpy(section + 32, &exportOff, 4);
    // The name follows its 4-byte offset and is padded to a multiple of four: "ab" and its zero
    // fill 36 to 38, so the next entry starts at 40.
    std::memcpy(section + 36, "ab", 3);
    std::memcpy(section + 40, &end, 4);
    s.m_importsOffset = 48;
    std::memcpy(section + 48, &importOff, 4);
    std::memcpy(section + 52, "x", 2);
    std::memcpy(section + 56, &end, 4);
    s.m_endOffset = 64;

    zvArray<zvResource::Export> exps;
    zvArray<zvResource::Import> imps;
    ASSERT_EQ(s.getExports(section, exps), ZV_SUCCESS);
    ASSERT_EQ(s.getImports(section, imps), ZV_SUCCESS);
    ASSERT_EQ(exps.getSize(), 1);
    EXPECT_STREQ(exps[0].name, "ab");
    EXPECT_EQ(exps[0].data, section + 16);
    ASSERT_EQ(imps.getSize(), 1);
    EXPECT_STREQ(imps[0].name, "x");
    EXPECT_EQ(reinterpret_cast<char*>(imps[0].location), section + 8);

    zvTest::MessageCapture cap;
    // An offset past the data, an unaligned import slot, a name without its zero byte.
    const zvInt32 past = 32, unaligned = 4;
    // 32 is the first offset outside the 32 data bytes, which tests the bound exactly.
    std::memcpy(section + 32, &past, 4);
    exps.clear();
    EXPECT_EQ(s.getExports(section, exps), ZV_FAILURE);
    EXPECT_EQ(exps.getSize(), 0);
    std::memcpy(section + 48, &unaligned, 4);
    imps.clear();
    EXPECT_EQ(s.getImports(section, imps), ZV_FAILURE);
    std::memcpy(section + 48, &importOff, 4);
    // This overwrites the name, its zero and the end marker, so no zero is left before the end
    // offset of 64. The good slot offset was put back first, so the name alone makes the call
    // fail.
    std::memset(section + 52, 'y', 12);
    EXPECT_EQ(s.getImports(section, imps), ZV_FAILURE);
    EXPECT_EQ(imps.getSize(), 0);
}

TEST(zvPackfileHeader, ReadAlignedStringMovesToTheNextMultipleOfFour)
{
    alignas(4) const char table[16] = {'a', 'b', 'c', 0, 'd', 0, 0, 0, 'e', 'f', 'g', 'h', 0, 0, 0, 0};
    int off = 0;
    // `off` comes back behind the string and its padding: "abc" ends at 4 and needs none, "d" ends
    // at 6 and moves to 8, "efgh" ends at 13 and moves to 16.
    EXPECT_STREQ(zvPackfile::readAlignedString(table, off), "abc");
    EXPECT_EQ(off, 4);
    EXPECT_STREQ(zvPackfile::readAlignedString(table, off), "d");
    EXPECT_EQ(off, 8);
    EXPECT_STREQ(zvPackfile::readAlignedString(table, off), "efgh");
    EXPECT_EQ(off, 16);
}
