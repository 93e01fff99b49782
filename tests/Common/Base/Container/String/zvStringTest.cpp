/*
 * Checks stateless C-string helpers: comparison, search, copying, number parsing, formatting and
 * block operations on aligned memory. Details that callers can trip over are fixed here, such as
 * byte signedness, exclusive end bounds, padding, and whether a size means bytes or 16-byte units.
 */
#include <Common/Base/Container/String/zvString.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvStringTest, ComparisonsFollowTheirByteRules)
{
    EXPECT_EQ(0, zvString::strCmp("abc", "abc"));
    EXPECT_EQ(-1, zvString::strCmp("ab", "abc"));
    // As an unsigned byte 0x80 is 128 and sorts after 'a' at 97; the case-blind comparison below
    // reads it as -128 and sorts it before.
    EXPECT_EQ(1, zvString::strCmp("\x80", "a"));      // unsigned bytes
    EXPECT_EQ(-1, zvString::strCasecmp("\x80", "a")); // signed bytes
    EXPECT_EQ(0, zvString::strCasecmp("HeLLo", "hello"));
    EXPECT_EQ(-1, zvString::strCasecmp("hell", "HELLO"));
    // Three characters are compared, so the differing fourth has no effect.
    EXPECT_EQ(0, zvString::strNcasecmp("ABCx", "abcy", 3));
    EXPECT_EQ(1, zvString::strNcmp("b", "a", 1));
    EXPECT_TRUE(zvString::beginsWithCase("HELLO", "he"));
    EXPECT_TRUE(zvString::endsWith("file.txt", ".txt"));
    EXPECT_FALSE(zvString::endsWith("t", ".txt"));
    EXPECT_TRUE(zvString::endsWithCase("FILE.TXT", ".txt"));
    EXPECT_EQ(1, zvString::memCmp("abcdX", "abcdA", 5));
    // The first difference decides: 4 against 5 at index 3, although the last byte would say the
    // opposite.
    EXPECT_EQ(-1, zvString::memCmp("\x01\x02\x03\x04\x05", "\x01\x02\x03\x05\x00", 5));
    EXPECT_EQ(0, zvString::memCmp("same", "same", 4));
}

TEST(zvStringTest, SearchAndOccurrences)
{
    EXPECT_EQ(4, zvString::lastIndexOf("a/b/c", 'c'));
    EXPECT_EQ(-1, zvString::indexOf("abc", 'a', 5));
    // The search starts at 1, but the result still counts from the beginning of the text.
    EXPECT_EQ(2, zvString::indexOf("abcabc", 'c', 1, 6));
    EXPECT_EQ(-1, zvString::indexOf("abcabc", 'c', 0, 2));

    zvArray<int> hits;
    // The search resumes after a whole match, so "aaaa" gives 0 and 2, without the overlapping hit
    // at 1.
    EXPECT_TRUE(zvString::findAllOccurrences("aaaa", "aa", hits, true));
    ASSERT_EQ(2, hits.getSize());
    EXPECT_EQ(0, hits[0]);
    EXPECT_EQ(2, hits[1]);
    hits.clear();
    // With false the search ends at the first hit; otherwise index 3 would be found as well.
    EXPECT_TRUE(zvString::findAllOccurrences("xaaaa", "aa", hits, false));
    EXPECT_EQ(1, hits.getSize());
    EXPECT_FALSE(zvString::findAllOccurrences("xyz", "aa", hits, true));
}

TEST(zvStringTest, CopiesAndCase)
{
    char buf[8] = "zzzzzzz";
    // The count is filled up with zeros: two characters, two zeros, and the bytes from index 4 on
    // stay untouched.
    zvString::strNcpy(buf, "ab", 4);
    EXPECT_EQ(0, std::memcmp(buf, "ab\0\0zzz", 7));
    // With a count of zero neither pointer is read or written.
    zvString::strNcpy(ZV_NULL, ZV_NULL, 0);
    char lower[] = "AbC1";
    EXPECT_STREQ("abc1", zvString::strLwr(lower));
    EXPECT_STREQ("ABC1", zvString::strUpr(lower));

    // The copy gets its own terminator after three characters. It goes back through the matching
    // default free, while the copy below returns to the heap it was taken from.
    char* dup = zvString::strNdupDefault("abcdef", 3);
    EXPECT_STREQ("abc", dup);
    zvString::strFreeDefault(dup);
    dup = zvString::strDup("whole", zvMemoryRouter::getInstance().heap());
    EXPECT_STREQ("whole", dup);
    zvString::strFree(dup, zvMemoryRouter::getInstance().heap());
}

TEST(zvStringTest, ParsingAndFormattingUseTheCLocale)
{
    EXPECT_DOUBLE_EQ(3.25, zvString::parseReal("3.25"));
    const char* end = ZV_NULL;
    const char* bad = "x1";
    // When nothing can be parsed, the result is zero and end points at the start, which tells this
    // apart from a real "0".
    EXPECT_EQ(0.0, zvString::parseReal(bad, &end));
    EXPECT_EQ(bad, end);
    EXPECT_EQ(-31, zvString::parseInt64("-0x1F", 16));
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, zvString::parseUint64("18446744073709551615", 10));
    EXPECT_EQ(255u, zvString::parseUint32("ff", 16));

    char buf[16];
    // The returned count leaves out the terminator.
    EXPECT_EQ(4, zvString::snprintf(buf, sizeof(buf), "%.2f", 0.5));
    EXPECT_STREQ("0.50", buf);
    // Output that does not fit reports the full count.
    EXPECT_GE(zvString::snprintf(buf, 4, "%s", "too long"), 4);
    EXPECT_STREQ("too", buf);
}

TEST(zvStringTest, AlignedBlockRoutines)
{
    alignas(128) unsigned char a[256];
    alignas(16) unsigned char b[256];
    std::memset(a, 0x11, sizeof(a));
    // The size here is in bytes, while memCpy16 and memClear16 count 16-byte units: 2 units cover
    // indices 0 to 31.
    zvString::memClear128(a, 128);
    EXPECT_EQ(0, a[127]);
    EXPECT_EQ(0x11, a[128]);
    std::memset(b, 0x22, sizeof(b));
    zvString::memCpy16(a, b, 2);
    EXPECT_EQ(0x22, a[31]);
    // Still zero from the clear above, so the copy stopped after 32 bytes.
    EXPECT_EQ(0, a[32]);
    zvString::memClear16(b, 1);
    EXPECT_EQ(0, b[15]);
    EXPECT_EQ(0x22, b[16]);

    zvTest::MessageCapture cap;
    // Breaks two preconditions at once, and both are reported.
    zvString::memCpy16NonEmpty(a, b + 1, 0);
    EXPECT_TRUE(cap.contains("Size 0 not allowed"));
    EXPECT_TRUE(cap.contains("Unaligned address"));
}
