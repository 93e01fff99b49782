/*
 * Checks a string buffer that edits its text in place and starts with 128 bytes of capacity,
 * moving to larger storage when a text needs it. The array behind it counts the terminator while
 * getLength does not, so size checks differ by one from length checks. The tests go from
 * construction through searching, replacing and path editing to growth and joining, and end with
 * calls that break the contract but still give a defined text plus a report.
 */
#include <Common/Base/Container/String/zvStringBuf.h>

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

TEST(zvStringBufTest, EmptyAndNullConstructionHoldTheEmptyText)
{
    zvStringBuf a;
    zvStringBuf b(static_cast<const char*>(ZV_NULL));
    EXPECT_EQ(0, a.getLength());
    // The empty text still occupies one element, its terminator, even when built from null.
    EXPECT_EQ(1, b.getArray().getSize());
    EXPECT_STREQ("", b.cString());
    // The low part, 0x80, is the initial capacity of 128; the top bit is a flag kept in the same
    // word.
    EXPECT_EQ(int(0x80000080u), a.getArray().getCapacityAndFlags());
}

TEST(zvStringBufTest, ChompSliceAndSearch)
{
    zvStringBuf s("abc");
    // A count beyond the length is cut down to it, so the result is empty; chompStart does the
    // same.
    s.chompEnd(10);
    EXPECT_STREQ("", s.cString());
    s = "abc";
    s.chompStart(10);
    EXPECT_STREQ("", s.cString());
    s = "abcdef";
    s.chompStart(2);
    EXPECT_STREQ("cdef", s.cString());
    // The arguments are a start and a length: from "cdef", index 1 and two characters give "de".
    s.slice(1, 2);
    EXPECT_STREQ("de", s.cString());

    zvStringBuf t("aaa");
    // Matches may overlap: "aa" fits at 0 and at 1, and the last one counts.
    EXPECT_EQ(1, t.lastIndexOf("aa"));
    EXPECT_EQ(0, t.indexOf("aa"));
    EXPECT_EQ(-1, t.indexOf("b"));
    zvStringBuf h("Hello World");
    EXPECT_EQ(6, h.indexOfIgnoreCase("wORLD"));
    EXPECT_EQ(0, h.indexOfIgnoreCase(""));
    EXPECT_EQ(4, h.indexOfChar('o'));
    EXPECT_EQ(7, h.lastIndexOfChar('o'));
    // The end bound is exclusive, so the 'o' at index 4 lies just outside.
    EXPECT_EQ(-1, h.indexOfChar('o', 0, 4));

    zvStringBuf ab("ab");
    EXPECT_FALSE(ab.startsWith("abc"));
    EXPECT_TRUE(ab.startsWithIgnoreCase("ABC"));
    EXPECT_TRUE(h.endsWithIgnoreCase("WORLD"));
    EXPECT_FALSE(ab.endsWith("xab"));
}

TEST(zvStringBufTest, ReplaceGrowingShrinkingAndMissing)
{
    // The rows cover longer, shorter and equally long replacements. In "banana", removing "an"
    // everywhere takes out indices 1 to 4 and leaves "ba"; removing it once leaves "bana".
    const struct
    {
        const char* m_text;
        const char* m_from;
        const char* m_to;
        zvStringBuf::ReplaceType m_type;
        const char* m_expected;
        bool m_result;
    } cases[] = {
        {"banana", "a", "xy", zvStringBuf::REPLACE_ALL, "bxynxynxy", true},
        {"banana", "an", "", zvStringBuf::REPLACE_ONE, "bana", true},
        {"banana", "an", "", zvStringBuf::REPLACE_ALL, "ba", true},
        {"banana", "a", "xy", zvStringBuf::REPLACE_ONE, "bxynana", true},
        {"banana", "q", "xy", zvStringBuf::REPLACE_ALL, "banana", false},
        {"banana", "q", "", zvStringBuf::REPLACE_ALL, "banana", false},
        {"aaa", "a", "b", zvStringBuf::REPLACE_ALL, "bbb", true},
    };
    for (const auto& c : cases)
    {
        zvStringBuf s(c.m_text);
        // The result tells whether anything was replaced; without a match the text stays as it
        // was.
        EXPECT_EQ(c.m_result, s.replace(c.m_from, c.m_to, c.m_type)) << c.m_text << " " << c.m_from;
        EXPECT_STREQ(c.m_expected, s.cString()) << c.m_text << " " << c.m_from;
        // Checked apart from the text, because a string comparison stops at the first terminator
        // and would not notice a stale stored size.
        EXPECT_EQ(int(std::string(c.m_expected).size()), s.getLength());
    }
}

TEST(zvStringBufTest, PathOperations)
{
    // Backslashes become slashes, "." goes away and ".." cancels the part before it, so "b/.."
    // vanishes in the first row. A ".." with nothing before it to cancel is kept, as is a leading
    // double slash, while inner doubles and a trailing slash are removed.
    const struct
    {
        const char* m_in;
        const char* m_normalized;
    } normalize[] = {
        {"c:\\a\\.\\b\\..\\d", "c:/a/d"},      {"/../x", "/../x"},      {"a//b/", "a/b"},
        {"//server/share/../x", "//server/x"}, {"../../a/..", "../.."}, {"", ""},
    };
    for (const auto& c : normalize)
    {
        zvStringBuf s(c.m_in);
        s.pathNormalize();
        EXPECT_STREQ(c.m_normalized, s.cString()) << c.m_in;
    }

    zvStringBuf p("a/");
    // Slashes on both sides of a joint merge into one. An empty buffer gets no separator, so the
    // text below does not turn into "/x".
    p.pathAppend("b/", "/c");
    EXPECT_STREQ("a/b/c", p.cString());
    zvStringBuf e;
    e.pathAppend("x");
    EXPECT_STREQ("x", e.cString());

    const struct
    {
        const char* m_in;
        const char* m_base;
        const char* m_dir;
        const char* m_ext;
    } parts[] = {
        {"a/b/c", "c", "a/b", ""},
        {"c", "c", "", ""},
        {"dir.old/file", "file", "dir.old", ".old/file"},
        {"d\\f.txt", "f.txt", "d", ".txt"},
    };
    for (const auto& c : parts)
    {
        // The path operations overwrite the buffer they are called on, so each needs a copy of its
        // own.
        zvStringBuf b(c.m_in), d(c.m_in), x(c.m_in);
        b.pathBaseName();
        d.pathDirname();
        x.pathExtension();
        EXPECT_STREQ(c.m_base, b.cString()) << c.m_in;
        EXPECT_STREQ(c.m_dir, d.cString()) << c.m_in;
        EXPECT_STREQ(c.m_ext, x.cString()) << c.m_in;
    }
}

TEST(zvStringBufTest, LongPrintfGrowsTheBuffer)
{
    // 300 characters and a terminator do not fit in the initial 128 bytes, so formatting has to
    // continue in larger storage.
    const std::string expected(300, 'x');
    zvStringBuf s;
    s.printf("%s", expected.c_str());
    EXPECT_EQ(300, s.getLength());
    EXPECT_GE(s.getArray().getCapacity(), 301);
    EXPECT_EQ(expected, s.cString());

    s.appendPrintf("-%d-%.2f", 42, 0.5);
    EXPECT_EQ(expected + "-42-0.50", s.cString());

    zvStringBuf small;
    small.printf("%d", 7);
    EXPECT_STREQ("7", small.cString());
    EXPECT_EQ(128, small.getArray().getCapacity());
}

TEST(zvStringBufTest, JoinInsertSplitAndCopies)
{
    zvStringBuf j("a", "bc", "d");
    EXPECT_STREQ("abcd", j.cString());
    // A null argument ends the list, so the text after it is not joined.
    j.setJoin("x", ZV_NULL, "ignored");
    EXPECT_STREQ("x", j.cString());
    // A length of -1 takes the whole text. The steps give "12x", then "12xyz", then ">12xyz".
    j.insert(0, "12", -1);
    j.append("yz");
    j.prepend(">", 1);
    EXPECT_STREQ(">12xyz", j.cString());

    // Appending the buffer's own text while it grows past the in-place storage.
    zvStringBuf self(std::string(100, 'q').c_str());
    // The result needs 201 bytes where 128 are in place. The source points into the text being
    // moved, so it must still be readable after the growth.
    self.appendCount(self.cString(), self.getLength());
    EXPECT_EQ(std::string(200, 'q'), self.cString());

    zvStringBuf big(std::string(500, 'z').c_str());
    zvStringBuf copy(big);
    EXPECT_EQ(500, copy.getLength());
    EXPECT_GE(copy.getArray().getCapacity(), 501);
    EXPECT_TRUE(copy == big.cString());

    zvStringBuf csv("a,b,,c");
    zvStringBuf::PartArray parts;
    // Adjacent separators yield an empty part instead of merging. The assertion guards the
    // indexing below.
    ASSERT_EQ(4, csv.split(',', parts));
    EXPECT_STREQ("a", parts[0]);
    EXPECT_STREQ("", parts[2]);
    EXPECT_STREQ("c", parts[3]);

    zvStringBuf mixed("MiXeD");
    mixed.lowerCase();
    EXPECT_STREQ("mixed", mixed.cString());
    mixed.upperCase();
    EXPECT_STREQ("MIXED", mixed.cString());
    EXPECT_TRUE(mixed.replaceChar('X', '-', zvStringBuf::REPLACE_ONE));
    EXPECT_STREQ("MI-ED", mixed.cString());
    EXPECT_EQ(0, mixed.compareToIgnoreCase("mi-ed"));
    EXPECT_TRUE(mixed < "MJ");

    zvStringPtr ptr("from handle");
    zvStringBuf fromPtr(ptr);
    EXPECT_STREQ("from handle", fromPtr.cString());
}

TEST(zvStringBufTest, ContractViolationsAreReported)
{
    zvTest::MessageCapture cap;
    zvStringBuf s("abc");
    // No end bound is supported: the search runs to the end anyway.
    EXPECT_EQ(1, s.indexOf("b", 0, 2));
    EXPECT_TRUE(cap.hasId(0x1FBC29BF));
    // One character follows index 2, so the length 5 is cut to 1 and reported.
    s.slice(2, 5);
    EXPECT_TRUE(cap.hasId(0x79E7A47C));
    EXPECT_STREQ("c", s.cString());
    zvStringBuf t("hello");
    // The source overlaps the destination. This is reported, yet the three characters arrive
    // intact.
    t.set(t.cString() + 1, 3);
    EXPECT_TRUE(cap.hasId(0x75A34527));
    EXPECT_STREQ("ell", t.cString());
}
