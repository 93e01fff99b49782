/*
 * Checks the text format of the basic operators, printf, and replacing the writer, all over fixed
 * memory buffers. The format helper runs a callback on a stream over a local buffer and returns
 * the text. Output must be the same whatever the process locale.
 */
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace
{
    std::string format(const std::function<void(zvOstream&)>& f)
    {
        // The buffer is never cleared, so returning it as a string relies on the stream to
        // terminate its text.
        char buf[256];
        {
            zvOstream os(buf, sizeof(buf), true);
            f(os);
        }
        return buf;
    }
}

TEST(zvOStreamTest, OperatorsUseTheirFormats)
{
    char pointerText[32];
    // The look of %p depends on the C library, so the expected text is made by that library too.
    std::snprintf(pointerText, sizeof(pointerText), "%p", static_cast<void*>(pointerText));
    // Character types differ: char prints as a letter, but the 8-bit integers print as numbers,
    // 200 and -3.
    const struct
    {
        std::function<void(zvOstream&)> m_write;
        std::string m_expected;
    } cases[] = {
        {[](zvOstream& os) { os << 'c'; }, "c"},
        {[](zvOstream& os) { os << static_cast<const char*>(ZV_NULL); }, "(null)"},
        {[](zvOstream& os) { os << "text"; }, "text"},
        {[](zvOstream& os) { os << false << ' ' << true; }, "false true"},
        {[&](zvOstream& os) { os << static_cast<void*>(pointerText); }, pointerText},
        {[](zvOstream& os) { os << zvInt16(-1) << ' ' << zvUint16(0xFFFF); }, "-1 65535"},
        {[](zvOstream& os) { os << INT_MIN << ' ' << 0xFFFFFFFFu; }, "-2147483648 4294967295"},
        {[](zvOstream& os) { os << zvInt64(INT64_MIN) << ' ' << zvUint64(UINT64_MAX); },
         "-9223372036854775808 18446744073709551615"},
        {[](zvOstream& os) { os << -5LL << ' ' << 7ULL; }, "-5 7"},
        {[](zvOstream& os) { os << 1.5f << ' ' << -0.25; }, "1.500000 -0.250000"},
        {[](zvOstream& os) { os << zvUint8(200) << zvInt8(-3); }, "200-3"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.m_expected, format(c.m_write));
    }
}

TEST(zvOStreamTest, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, ZV_NULL);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != ZV_NULL;
    const std::string text = format([](zvOstream& os) { os << 0.5; });
    // Restored before the checks, so neither a failure nor the skip leaves the locale changed for
    // other tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ("0.500000", text);
    if (!switched)
    {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
}

TEST(zvOStreamTest, PrintfAndWriterReplacement)
{
    char buf[64];
    zvOstream os(buf, sizeof(buf), true);
    EXPECT_TRUE(os.isOk());
    EXPECT_EQ(9, os.printf("%s=%03d", "value", 7));
    EXPECT_STREQ("value=007", buf);
    EXPECT_EQ(2, os.write("!!", 2));
    EXPECT_STREQ("value=007!!", buf);

    // Once the writer is detached, output is dropped and the buffer keeps its earlier text.
    os.setStreamWriter(ZV_NULL);
    EXPECT_FALSE(os.isOk());
    EXPECT_EQ(0, os.write("x", 1));
    os << "ignored" << 5;
    EXPECT_STREQ("value=007!!", buf);
}

TEST(zvOStreamTest, PrintfIsCutAtItsBuffer)
{
    // Twice the printf limit, so the cut comes from printf's own buffer and not from the target.
    // One byte of that buffer goes to the terminator.
    static char block[zvOstream::PRINTF_BUFFER_SIZE * 2];
    zvOstream os(block, sizeof(block), true);
    const std::string big(zvOstream::PRINTF_BUFFER_SIZE + 100, 'q');
    EXPECT_EQ(zvOstream::PRINTF_BUFFER_SIZE - 1, os.printf("%s", big.c_str()));
}
