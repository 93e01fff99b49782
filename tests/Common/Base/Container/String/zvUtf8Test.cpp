/*
 * Checks conversion between UTF-8 and 16-bit text, including malformed input and destinations that
 * are too small. The converters return the full size needed, terminator included, even when they
 * write less, so a caller can compare it with its buffer. Truncation falls between whole
 * characters.
 */
#include <Common/Base/Container/String/zvUtf8.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Collects the code points and, on request, the bytes consumed for each, then checks that the
    // iterator reads -1 once it has ended.
    std::vector<zvInt32> decode(const char* s, std::vector<int>* widths = ZV_NULL)
    {
        std::vector<zvInt32> out;
        zvUtf8::Iterator it(s);
        int n = 0;
        while (it.advance(&n))
        {
            out.push_back(it.current());
            if (widths)
            {
                widths->push_back(n);
            }
        }
        EXPECT_EQ(-1, it.current());
        return out;
    }
} // namespace

TEST(zvUtf8Test, IteratorReplacesBadSequencesAndResynchronises)
{
    // A bad lead byte costs one byte: after 0xC3, '(' is no continuation, so it is decoded by
    // itself. A sequence cut off by the end consumes the bytes it has, hence the width 2.
    const struct
    {
        const char* m_bytes;
        std::vector<zvInt32> m_codePoints;
        std::vector<int> m_widths;
    } cases[] = {
        {"\xC3\x28", {0xFFFD, '('}, {1, 1}},
        {"\xE2\x82\xAC", {0x20AC}, {3}},
        {"\xF0\x9F\x98\x80z", {0x1F600, 'z'}, {4, 1}},
        {"\x80"
         "a",
         {0xFFFD, 'a'},
         {1, 1}},
        {"\xFF\xFE", {0xFFFD, 0xFFFD}, {1, 1}},
        {"a\xE2\x82", {'a', 0xFFFD}, {1, 2}}, // cut at the terminator
        {"", {}, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<int> widths;
        EXPECT_EQ(c.m_codePoints, decode(c.m_bytes, &widths)) << c.m_bytes;
        EXPECT_EQ(c.m_widths, widths) << c.m_bytes;
    }
    zvUtf8::Iterator none(ZV_NULL);
    EXPECT_FALSE(none.advance());
    // Five bytes hold three characters. The literal is split because 'b' would otherwise be read
    // as part of the hex escape.
    EXPECT_EQ(3, zvUtf8::strLen("a\xE2\x82\xAC"
                                "b"));
}

TEST(zvUtf8Test, Utf8FromWideCutsAfterWholeCharacters)
{
    const char16_t src[] = {u'a', 0x20AC, 0};
    char dst[8];
    std::memset(dst, 'x', sizeof(dst));
    // The second character takes three bytes, so 1 + 3 + 1 are needed. With room for 3, just "a"
    // and the terminator are written.
    EXPECT_EQ(5, zvUtf8::utf8FromWide(dst, 3, src));
    EXPECT_STREQ("a", dst);
    EXPECT_EQ(5, zvUtf8::utf8FromWide(dst, 8, src));
    EXPECT_STREQ("a\xE2\x82\xAC", dst);
    // The last argument limits the source to one unit, so the size needed drops to 2.
    EXPECT_EQ(2, zvUtf8::utf8FromWide(dst, 8, src, 1));
    EXPECT_STREQ("a", dst);

    char out[4];
    EXPECT_EQ(2, zvUtf8::encodeChar(out, 0xE9));
    EXPECT_EQ(3, zvUtf8::encodeChar(out, 0xD83D)); // a lone surrogate half
}

TEST(zvUtf8Test, SupplementaryCodePointsUseSurrogatePairs)
{
    const char* text = "x\xF0\x9F\x98\x80y";
    char16_t wide[8];
    EXPECT_EQ(5, zvUtf8::wideFromUtf8(wide, 8, text));
    EXPECT_EQ(u'x', wide[0]);
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(0xD83D, wide[1]);
    EXPECT_EQ(0xDE00, wide[2]);
    EXPECT_EQ(u'y', wide[3]);
    EXPECT_EQ(0, wide[4]);

    // The pair does not fit: it is left out whole and the text stays terminated.
    char16_t small[3];
    EXPECT_EQ(5, zvUtf8::wideFromUtf8(small, 3, text));
    EXPECT_EQ(u'x', small[0]);
    EXPECT_EQ(0, small[1]);

    zvUtf8::WideFromUtf8 w(text);
    // This array leaves the terminator out of its size, though it is there to read; the UTF-8
    // array below counts it, 6 + 1.
    ASSERT_EQ(4, w.getArray().getSize());
    EXPECT_EQ(0, w.cString()[4]);
    zvUtf8::Utf8FromWide back(w.cString());
    EXPECT_STREQ(text, back.cString());
    EXPECT_EQ(7, back.getArray().getSize());

    zvUtf8::Utf8FromWide none(ZV_NULL);
    EXPECT_EQ(ZV_NULL, none.cString());
    zvUtf8::WideFromUtf8 bad("\xC3(");
    ASSERT_EQ(2, bad.getArray().getSize());
    EXPECT_EQ(0xFFFD, bad.cString()[0]);
}
