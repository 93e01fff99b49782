#include <Common/Serialize/Util/Xml/zvFloatParseUtil.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/SubString/zvSubString.h>

#include "../../../Base/System/Io/zvIoTestUtil.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    typedef zvFloatParseUtil U;

    zvUint32 bits(float f)
    {
        zvUint32 u;
        std::memcpy(&u, &f, 4);
        return u;
    }

    float fromBits(zvUint32 u)
    {
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

    double doubleFromBits(zvUint64 u)
    {
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }

    zvResult parse(const std::string& s, float& out)
    {
        return U::parse(zvSubString(s.data(), int(s.size())), out);
    }

    TEST(zvFloatParseUtil, ParsesDecimalAndSpecialTexts)
    {
        struct Row
        {
            const char* m_text;
            zvUint32 m_bits;
        };
        const Row ok[] = {
            {"0.5", 0x3F000000u},       {"1.5", 0x3FC00000u},
            {"-2", 0xC0000000u},        {"+3", 0x40400000u},
            {".25", 0x3E800000u},       {"1e+10.0", bits(1e10f)},
            {"1e-005", bits(1e-5f)},    {"1E3", bits(1000.0f)},
            {"1.#INF00", 0x7F800000u},  {"-1.#INF00", 0xFF800000u},
            {"1.#QNAN0", 0x7F800001u},  {"-1.#QNAN0", 0xFF800001u},
            {"-1.#IND00", 0xFFC00000u}, {"3.40282e+38", bits(3.40282e38f)},
        };
        for (const Row& r : ok)
        {
            float f = -7.0f;
            EXPECT_EQ(parse(r.m_text, f), ZV_SUCCESS) << r.m_text;
            EXPECT_EQ(bits(f), r.m_bits) << r.m_text;
        }
        // Text the conversion cannot read whole is refused, not read as 0.0.
        const char* bad[] = {"1#",    "1.#INF", "abc",   "1.5x", "inf", "nan",     "-",   "1e",
                             "1.0.0", " 1",     "0x1p3", "1,5",  "--1", "1e+10.5", "+-1", "1e400"};
        for (const char* t : bad)
        {
            float f = -7.0f;
            EXPECT_EQ(parse(t, f), ZV_FAILURE) << t;
            EXPECT_EQ(f, -7.0f) << t;
        }
        float f;
        EXPECT_EQ(parse(std::string(64, '1'), f), ZV_SUCCESS);
        EXPECT_EQ(parse(std::string(65, '1'), f), ZV_FAILURE);
    }

    TEST(zvFloatParseUtil, DecimalsReadAsTheFullConversionReadsThem)
    {
        // Texts of 1 to 17 digits with and without a point, sign and leading
        // zeros, on both sides of the 15 digits read by the short path, and
        // ties of the float rounding: every one gives the bits of the
        // correctly rounded double narrowed to float.
        std::mt19937 random(195);
        std::vector<std::string> texts = {"0",
                                          "-0",
                                          "0.0",
                                          "-0.0",
                                          "16777217",
                                          "16777219",
                                          "0.1",
                                          "999999999999999",
                                          "9999999999999999",
                                          "1.00000005960464477",
                                          "0.000000000000001",
                                          "00012.50"};
        for (int i = 0; i < 20000; i++)
        {
            const int digits = 1 + int(random() % 17);
            std::string t = (random() % 3 == 0) ? "-" : "";
            const int point = int(random() % unsigned(digits + 1));
            for (int d = 0; d < digits; d++)
            {
                if (d == point && d > 0)
                    t += '.';
                t += char('0' + random() % 10);
            }
            texts.push_back(t);
        }
        for (const std::string& t : texts)
        {
            double d = 0.0;
            const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), d);
            ASSERT_TRUE(r.ec == std::errc() && r.ptr == t.data() + t.size()) << t;
            float f = -7.0f;
            ASSERT_EQ(parse(t, f), ZV_SUCCESS) << t;
            EXPECT_EQ(bits(f), bits(float(d))) << t;
        }
        // Texts within half a double's step of the midpoint between two floats: the double they
        // round to is that midpoint, so narrowing it gives the other float than a conversion
        // straight to float does (that one rounds down for the first three, up for the rest).
        // Reals have always been read through the double; the short path keeps those bits.
        const char* nearMidpoints[] = {"9.73636770248413", "-3.47051465511322", "1.82947438955307",
                                       "9.62654733657837", "-5.80956768989563", "5.8095676898956300"};
        for (const char* t : nearMidpoints)
        {
            const char* end = t + std::strlen(t);
            double d = 0.0;
            float direct = 0.0f;
            ASSERT_EQ(std::from_chars(t, end, d).ptr, end) << t;
            ASSERT_EQ(std::from_chars(t, end, direct).ptr, end) << t;
            ASSERT_NE(bits(float(d)), bits(direct)) << t << " is no double-rounding case";
            float f = -7.0f;
            ASSERT_EQ(parse(t, f), ZV_SUCCESS) << t;
            EXPECT_EQ(bits(f), bits(float(d))) << t;
        }
        // Forms the short path leaves to the full conversion.
        const char* longer[] = {"1.", "+3", ".5", "1e5", "1.5e-3", "-.5"};
        for (const char* t : longer)
        {
            float f = -7.0f;
            EXPECT_EQ(parse(t, f), ZV_SUCCESS) << t;
            double d = 0.0;
            const char* first = t[0] == '+' ? t + 1 : t;
            std::from_chars(first, t + std::strlen(t), d);
            EXPECT_EQ(bits(f), bits(float(d))) << t;
        }
    }

    TEST(zvFloatParseUtil, ClassesAndTexts)
    {
        struct Row
        {
            zvUint32 m_bits;
            U::FloatClass m_class;
            const char* m_text;
        };
        const Row rows[] = {
            {0xFF800000u, U::CLASS_NEG_INF, "-1.#INF00"}, {0x7F800000u, U::CLASS_POS_INF, "1.#INF00"},
            {0xFF812345u, U::CLASS_NEG_NAN, "-1.#QNAN0"}, {0x7FC00000u, U::CLASS_POS_NAN, "1.#QNAN0"},
            {0xFFC00000u, U::CLASS_IND, "-1.#IND00"},     {0x40400000u, U::CLASS_FINITE, "3.0"},
            {0x3F000000u, U::CLASS_FINITE, "0.5"},        {bits(1e10f), U::CLASS_FINITE, "1e+10.0"},
        };
        for (const Row& r : rows)
        {
            const float f = fromBits(r.m_bits);
            EXPECT_EQ(U::getFloatClass(f), r.m_class) << std::hex << r.m_bits;
            zvStringBuf text;
            U::calcFloatTextWithPoint(f, text);
            EXPECT_STREQ(text.cString(), r.m_text);
            // What is written reads back as the same class and value.
            float back = 0.0f;
            ASSERT_EQ(parse(text.cString(), back), ZV_SUCCESS) << text.cString();
            EXPECT_TRUE(U::equals(back, f)) << text.cString();
            if (r.m_class != U::CLASS_FINITE)
            {
                EXPECT_EQ(U::getFloatClass(U::getSpecialValue(r.m_class)), r.m_class);
            }
        }
        zvStringBuf text;
        U::calcFloatText(3.0f, text);
        EXPECT_STREQ(text.cString(), "3");

        // Doubles: classes by the high word, and a NaN whose high word looks like
        // an infinity is still a NaN.
        EXPECT_EQ(U::getDoubleClass(-std::numeric_limits<double>::infinity()), U::CLASS_NEG_INF);
        EXPECT_EQ(U::getDoubleClass(std::numeric_limits<double>::infinity()), U::CLASS_POS_INF);
        EXPECT_EQ(U::getDoubleClass(doubleFromBits(0xFFF8000000000000ull)), U::CLASS_IND);
        EXPECT_EQ(U::getDoubleClass(doubleFromBits(0x7FF0000000000001ull)), U::CLASS_POS_NAN);
        EXPECT_EQ(U::getDoubleClass(doubleFromBits(0xFFF0000000000001ull)), U::CLASS_NEG_NAN);
        U::calcFloatTextWithPoint(100.0, text);
        EXPECT_STREQ(text.cString(), "100.0");
        U::calcFloatTextWithPoint(std::numeric_limits<double>::infinity(), text);
        EXPECT_STREQ(text.cString(), "1.#INF00");

        EXPECT_TRUE(U::equals(0.0f, -0.0f));
        EXPECT_TRUE(U::equals(fromBits(0x7FC00000u), fromBits(0x7F800001u)));
        EXPECT_FALSE(U::equals(fromBits(0x7FC00000u), fromBits(0xFFC00001u)));
        EXPECT_FALSE(U::equals(1.0f, 2.0f));
    }

    TEST(zvFloatParseUtil, FiniteTextsAreThoseOfPrintfG)
    {
        // Stored files hold "%g" texts: a spread of finite floats and doubles,
        // subnormals among them (the tests run with denormals flushed), and
        // the values where the rounding or the style changes.
        const auto expectG = [](double d, const zvStringBuf& text)
        {
            char ref[64];
            std::snprintf(ref, sizeof(ref), "%g", d);
            EXPECT_STREQ(text.cString(), ref) << std::hexfloat << d;
        };
        const double edges[] = {0.0,      -0.0,  1.0,    999999.0, 999999.5, 9999995.0, 0.0001, 0.00001,   9.999995e-5,
                                123456.5, 1.0e6, 0.5e-4, 2.5e-310, 1.7e308,  -3.25,     0.1,    1.0 / 3.0, 4.9e-324};
        zvStringBuf text;
        for (double d : edges)
        {
            U::calcFloatText(d, text);
            expectG(d, text);
            if (U::getFloatClass(float(d)) == U::CLASS_FINITE)
            {
                U::calcFloatText(float(d), text);
                expectG(double(float(d)), text);
            }
        }
        // Short exact decimals, the common values of a scene: sixty-fourths
        // up to past 10^6, small and large integers, and their negatives.
        for (int i = -70000000; i <= 70000000; i += 997)
        {
            for (float f : {float(i) / 64.0f, float(i) / 1024.0f, float(i / 64)})
            {
                U::calcFloatText(f, text);
                expectG(double(f), text);
            }
        }
        for (float f : {-0.0f, 0.0f, 1e-4f, 0.015625f, 0.0078125f, 999999.0f, 1e6f, 999999.5f, 123456.5f, 16777216.0f})
        {
            U::calcFloatText(f, text);
            expectG(double(f), text);
        }
        zvUint64 state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 200000; i++)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const float f = fromBits(zvUint32(state >> 32));
            if (U::getFloatClass(f) != U::CLASS_FINITE)
            {
                continue;
            }
            U::calcFloatText(f, text);
            expectG(double(f), text);
            const double d = doubleFromBits(state);
            if (U::getDoubleClass(d) == U::CLASS_FINITE)
            {
                U::calcFloatText(d, text);
                expectG(d, text);
            }
        }
    }

    TEST(zvFloatParseUtil, IndependentOfTheProcessLocale)
    {
        zvIoTest::ScopedCommaLocale comma;
        if (!comma.ok())
        {
            GTEST_SKIP() << "no locale with a comma decimal point (install de_DE.UTF-8)";
        }
        zvStringBuf text;
        U::calcFloatTextWithPoint(1.5f, text);
        EXPECT_STREQ(text.cString(), "1.5");
        float f = 0.0f;
        EXPECT_EQ(parse("2.75", f), ZV_SUCCESS);
        EXPECT_EQ(f, 2.75f);
        EXPECT_EQ(parse("2,75", f), ZV_FAILURE);
    }
} // namespace
