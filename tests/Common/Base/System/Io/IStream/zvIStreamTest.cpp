/*
 * Checks text parsing from memory, files, buffered readers and a memory track. Each case extracts
 * a value and then often drains the stream with rest(), because how much input a parse consumes
 * matters as much as its result. Failed extractions still write the target: integers get 0, reals
 * -1 and words the empty string.
 */
#include <Common/Base/System/Io/IStream/zvIStream.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/System/Io/Reader/Buffered/zvBufferedStreamReader.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>
#include <Common/Base/System/Io/zvIoTestUtil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    /// What remains unread in the stream.
    std::string rest(zvIstream& is)
    {
        std::string out;
        char c;
        while (is.read(&c, 1) == 1)
        {
            out += c;
        }
        return out;
    }
} // namespace

TEST(zvIStreamTest, IntegersInEveryBase)
{
    // The prefix picks the base: "0755" is octal, 7*64 + 5*8 + 5 = 493. "0x1" at the very end of
    // the input is not taken as hex, so the 0 is read alone and "x1" stays.
    const struct
    {
        const char* m_text;
        zvInt64 m_value;
        const char* m_rest;
    } cases[] = {
        {"  -0x1F rest", -31, " rest"},
        {"0755", 493, ""},
        {"0", 0, ""},
        {"+12abc", 12, "abc"},
        {"0xFF", 255, ""},
        {"0xff", 255, ""},
        {"0x1", 0, "x1"},
        {"\t\r\n 42\n", 42, "\n"},
        {"abc", 0, "bc"}, // no number: one character is stepped over
    };
    for (const auto& c : cases)
    {
        zvIstream is(c.m_text, int(std::strlen(c.m_text)));
        // Starting from 99 shows that a result of 0 was really written.
        zvInt64 v = 99;
        is >> v;
        EXPECT_EQ(c.m_value, v) << c.m_text;
        EXPECT_EQ(c.m_rest, rest(is)) << c.m_text;
    }

    const char* narrow = "-1 65535 70000 -2";
    zvIstream is(narrow, int(std::strlen(narrow)));
    zvInt16 s;
    zvUint16 u;
    zvInt16 wrapped;
    zvUint32 neg;
    is >> s >> u >> wrapped >> neg;
    EXPECT_EQ(-1, s);
    EXPECT_EQ(65535, u);
    // Narrow targets keep the low bits: 70000 - 65536 = 4464.
    EXPECT_EQ(zvInt16(70000), wrapped);
    EXPECT_EQ(0xFFFFFFFEu, neg);
}

TEST(zvIStreamTest, RealsBoolsWordsAndLines)
{
    // A comma is accepted as the decimal separator. At "abc" the real parser gives -1 and steps
    // over one character, leaving "bc".
    const char* text = "3,25 -1.5e2 abc";
    zvIstream is(text, int(std::strlen(text)));
    double a, b, c;
    is >> a >> b >> c;
    EXPECT_DOUBLE_EQ(3.25, a);
    EXPECT_DOUBLE_EQ(-150.0, b);
    EXPECT_EQ(-1.0, c);
    EXPECT_EQ("bc", rest(is));

    // The whole word must match. "trueish" and a real "false" both give false, but only the latter
    // is consumed, so the unread rest tells them apart.
    const struct
    {
        const char* m_text;
        bool m_value;
        const char* m_rest;
    } bools[] = {
        {"true\n", true, "\n"}, {"trueish", false, "trueish"}, {"falsX ", false, "falsX "},
        {"false", false, ""},   {"  true", true, ""},
    };
    for (const auto& bc : bools)
    {
        zvIstream bs(bc.m_text, int(std::strlen(bc.m_text)));
        // The opposite start value proves that the extraction wrote the result.
        bool v = !bc.m_value;
        bs >> v;
        EXPECT_EQ(bc.m_value, v) << bc.m_text;
        EXPECT_EQ(bc.m_rest, rest(bs)) << bc.m_text;
    }

    const char* words = "  hello world";
    zvIstream ws(words, int(std::strlen(words)));
    zvStringBuf w;
    ws >> w;
    EXPECT_STREQ("hello", w.cString());
    EXPECT_EQ(" world", rest(ws));

    // A word this long must grow its storage and must not be cut.
    const std::string longWord(300, 'w');
    zvIstream lw(longWord.c_str(), int(longWord.size()));
    zvStringPtr p;
    lw >> p;
    EXPECT_EQ(longWord, p.cString());

    const char* lines = "abc\ndef";
    zvIstream ls(lines, int(std::strlen(lines)));
    char buf[8];
    // The newline is consumed but neither stored nor counted, so the next call starts at "def".
    EXPECT_EQ(3, ls.getline(buf, 8));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(3, ls.getline(buf, 8));
    EXPECT_STREQ("def", buf);

    const char* longLine = "abcdefghij";
    zvIstream ll(longLine, int(std::strlen(longLine)));
    // When no line end fits, the result is -1 and an empty buffer, but the eight characters tried
    // are gone, leaving "ij".
    EXPECT_EQ(-1, ll.getline(buf, 8));
    EXPECT_STREQ("", buf);
    EXPECT_EQ("ij", rest(ll));
}

TEST(zvIStreamTest, ExhaustedStreamsTurnNotOk)
{
    zvIstream empty("", 0);
    // Emptiness is noticed only by a read that fails, so a new stream over no data is still ok.
    EXPECT_TRUE(empty.isOk());
    int v = 5;
    empty >> v;
    EXPECT_EQ(0, v);
    EXPECT_FALSE(empty.isOk());

    zvIstream reals(" ", 1);
    double d = 0;
    reals >> d;
    EXPECT_EQ(-1.0, d);
    EXPECT_FALSE(reals.isOk());

    zvIstream words("", 0);
    zvStringBuf w("old");
    words >> w;
    EXPECT_STREQ("", w.cString());
    EXPECT_FALSE(words.isOk());

    // A stream without a reader is not ok and reads nothing.
    zvIstream none(static_cast<zvStreamReader*>(ZV_NULL));
    EXPECT_FALSE(none.isOk());
    none >> v >> d >> w;
    EXPECT_EQ(0, v);
    char c = 'x';
    none >> c;
    EXPECT_EQ(0, c);

    // A reading loop over bad input always ends.
    const char* junk = "12 ?? x 7";
    zvIstream loop(junk, int(std::strlen(junk)));
    int count = 0;
    // Failed parses step over a character, which brings the loop to the end. The limit of 100
    // keeps a stuck stream from hanging the test.
    while (loop.isOk() && count < 100)
    {
        int x;
        loop >> x;
        ++count;
    }
    EXPECT_LT(count, 100);
}

TEST(zvIStreamTest, NumbersIgnoreACommaDecimalProcessLocale)
{
    // Under such a locale the C library's own number parsing would stop at the '.' in "2.5".
    zvIoTest::ScopedCommaLocale comma;
    if (!comma.ok())
    {
        GTEST_SKIP() << "no locale with a ',' decimal separator can be set up here";
    }
    const char* text = "2.5 0x10 017 1e-3";
    zvIstream is(text, int(std::strlen(text)));
    double a, d;
    int hex, oct;
    is >> a >> hex >> oct >> d;
    EXPECT_DOUBLE_EQ(2.5, a);
    EXPECT_EQ(16, hex);
    EXPECT_EQ(15, oct);
    EXPECT_DOUBLE_EQ(0.001, d);
}

TEST(zvIStreamTest, ParsesThroughABufferedReaderAndATrack)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
    {
        // The text comes to 13890 bytes, so a 1024-byte buffer is refilled many times and some
        // numbers lie across a block edge.
        text += std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    }
    zvMemoryStreamReader* mem =
        new zvMemoryStreamReader(text.data(), int(text.size()), zvMemoryStreamReader::MEMORY_INPLACE);
    zvBufferedStreamReader* buffered = new zvBufferedStreamReader(mem, 1024);
    // The buffered reader holds its own reference, so the local one can go. The stream does the
    // same for the buffered reader below.
    mem->removeReference();
    zvIstream is(buffered);
    buffered->removeReference();
    for (int i = 0; i < 3000; ++i)
    {
        int v = -1;
        is >> v;
        ASSERT_EQ(i, v);
    }

    // A track reader cannot peek, so nothing parses, but nothing breaks either.
    zvMemoryTrack track(64);
    track.write("5", 1);
    zvIstream ts(&track);
    int v = 9;
    ts >> v;
    EXPECT_EQ(0, v);
}

class zvIStreamFileTest : public zvIoTest::FileSystemTest
{
};

TEST_F(zvIStreamFileTest, OpensFilesThroughTheFileSystem)
{
    m_dir.writeFile("numbers.txt", "1 2.5 word\n");
    zvIstream is(m_dir.file("numbers.txt").c_str());
    ASSERT_TRUE(is.isOk());
    int i;
    float f;
    zvStringBuf w;
    is >> i >> f >> w;
    EXPECT_EQ(1, i);
    EXPECT_FLOAT_EQ(2.5f, f);
    EXPECT_STREQ("word", w.cString());

    zvIstream missing(m_dir.file("missing.txt").c_str());
    EXPECT_FALSE(missing.isOk());
    missing >> i;
    EXPECT_EQ(0, i);
}
