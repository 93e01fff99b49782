/*
 * Checks string views built from a pointer and a length: number parsing, hashing, comparison,
 * equality and printing. Tables of literal cases fix the edge results, and random strings are then
 * compared with two plain byte-wise reference functions. A helper passes the length explicitly, so
 * zero bytes and bytes above 127 take part like any others.
 */
#include <Common/Base/Container/SubString/zvSubString.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
    // The length travels beside the pointer, so a zero byte inside s does not end the view.
    zvSubString span(const std::string& s)
    {
        return zvSubString(s.data(), int(s.size()));
    }

    // Bytes count as signed values whatever the platform's plain char is, so \xC3 is -61 and sorts
    // before 'a' at 97. When one string is a prefix of the other, the shorter one is smaller.
    int referenceCompare(const std::string& a, const std::string& b)
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
        {
            const int x = static_cast<signed char>(a[i]);
            const int y = static_cast<signed char>(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    // Works in unsigned arithmetic because signed overflow is undefined. For "abc": 97 * 31 + 98 =
    // 3105, and 3105 * 31 + 99 = 96354.
    int referenceHash(const std::string& s)
    {
        zvInt32 h = 0;
        for (char c : s)
            h = zvInt32(zvUint32(h) * 31u + zvUint32(zvInt32(static_cast<signed char>(c))));
        return h;
    }
} // namespace

TEST(zvSubString, ParseUintTable)
{
    struct Row
    {
        std::string text;
        zvUint32 expected;
    };
    // Too large a number saturates at 4294967295, yet 21 digits give 0 where 20 still saturate. A
    // minus sign wraps modulo 2^32, so -5 becomes 4294967291. The literal with the zero byte is
    // split in two because \02 would otherwise be read as one octal escape.
    const Row rows[] = {
        {"42", 42u},
        {"  7x", 7u},
        {"abc", 0u},
        {"", 0u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"-1", 4294967295u},
        {"-5", 4294967291u},
        {"+9", 9u},
        {"\t\n\v\f\r 12", 12u},
        {std::string(21, '1'), 0u},
        {std::string(20, '9'), 4294967295u},
        {std::string("1\0"
                     "2",
                     3),
         1u},
        {"- 3", 0u},
    };
    for (const Row& r : rows)
        EXPECT_EQ(span(r.text).parseUint(), r.expected) << "'" << r.text << "'";
}

TEST(zvSubString, HashAndCompareTables)
{
    EXPECT_EQ(span("abc").hash(), 96354);
    EXPECT_EQ(span("\xFF").hash(), -1);
    EXPECT_EQ(span("").hash(), 0);

    struct Row
    {
        std::string a;
        std::string b;
        int expected;
    };
    const Row rows[] = {
        {"ab", "abc", -1}, {"abd", "abc", 1}, {"abc", "abc", 0}, {"\xC3", "a", -1},
        {"a", "\xC3", 1},  {"", "", 0},       {"", "a", -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(span(r.a).compareTo(span(r.b)), r.expected) << "'" << r.a << "' vs '" << r.b << "'";
}

TEST(zvSubString, HashAndCompareMatchSignedCharReference)
{
    std::mt19937 rng(0x5B57);
    for (int iter = 0; iter < 2000; ++iter)
    {
        std::string a(rng() % 12, '\0');
        for (char& c : a)
            c = char(rng() & 0xFF);
        std::string b = a;
        // Often share a prefix, so that differences come late or not at all.
        if (rng() % 2)
            b.resize(rng() % (b.size() + 1));
        // The empty test comes first, as a remainder by a size of 0 would be undefined.
        if (!b.empty() && rng() % 2)
            b[rng() % b.size()] = char(rng() & 0xFF);
        if (rng() % 3 == 0)
            b.push_back(char(rng() & 0xFF));
        EXPECT_EQ(span(a).hash(), referenceHash(a));
        EXPECT_EQ(span(a).compareTo(span(b)), referenceCompare(a, b));
        EXPECT_EQ(span(a).equals(span(b)), a == b);
    }
}

TEST(zvSubString, EqualsTable)
{
    // Holds two equal runs at different addresses, so equality has to come from the bytes and not
    // from the pointers.
    const char text[] = "abcabc";
    const zvSubString ab(text, 2);
    EXPECT_TRUE(ab.equals(ab));
    EXPECT_TRUE(zvSubString(text, 0).equals(zvSubString(text + 3, 0)));
    EXPECT_TRUE(zvSubString(text, 3).equals(zvSubString(text + 3, 3)));
    EXPECT_FALSE(ab.equals(zvSubString(text, 3)));
    // Same start, different ends.
    EXPECT_FALSE(zvSubString(text, 3).equals(zvSubString(text, 4)));

    EXPECT_FALSE(ab.equalsCString("abc"));
    EXPECT_FALSE(zvSubString(text, 3).equalsCString("ab"));
    EXPECT_TRUE(zvSubString(text, 3).equalsCString("abc"));
    EXPECT_TRUE(zvSubString(text, 0).equalsCString(""));
    EXPECT_FALSE(zvSubString(text, 0).equalsCString("a"));

    zvSubString s;
    s.setFromCString("hello");
    EXPECT_EQ(s.getLength(), 5);
    EXPECT_TRUE(s.equalsCString("hello"));
}

TEST(zvSubString, NegativeLengthAssertsAndIsEmpty)
{
    // Set up before the view is built, because the message comes from its constructor.
    zvTest::MessageCapture cap;
    const char text[] = "abc";
    const zvSubString s(text, -2);
    EXPECT_TRUE(cap.contains("len >= 0"));
    EXPECT_EQ(s.getLength(), 0);
}

TEST(zvSubString, PrintWritesTheBytesAndChains)
{
    zvArray<char> out;
    {
        zvOstream os(out);
        const char text[] = {'a', '\0', 'b'};
        zvOstream& r1 = zvSubString::print(os, zvSubString(text, 0));
        EXPECT_EQ(&r1, &os);
        EXPECT_EQ(out.getSize(), 0);
        // The inner call runs first: three bytes, then one, 4 in total with the zero byte
        // included.
        zvSubString::print(zvSubString::print(os, zvSubString(text, 3)), zvSubString(text, 1));
    }
    ASSERT_EQ(out.getSize(), 4);
    EXPECT_EQ(std::string(out.begin(), size_t(out.getSize())), std::string("a\0ba", 4));
    out.clearAndDeallocate();
}
