/*
 * Checks 128-bit identifiers held as four 32-bit words: their text form and parsing, random
 * generation, and combination by exclusive or. Generation goes through a singleton, which a scoped
 * helper swaps in for one test and puts back afterwards. The version and variant checks look at
 * the same bits twice, once as text digits and once as bits of the words.
 */
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Types/Uuid/zvUuid.h>
#include <Common/Base/Types/Uuid/zvUuidPseudoRandomGenerator.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    /// Creates the generator singleton for one test.
    struct ScopedGenerator
    {
        // This initializer runs before the constructor body, so it saves the old instance before
        // the body overwrites the pointer.
        zvUuidPseudoRandomGenerator* previous = zvUuidPseudoRandomGenerator::s_instance;
        ScopedGenerator()
        {
            zvUuidPseudoRandomGenerator::s_instance =
                static_cast<zvUuidPseudoRandomGenerator*>(zvUuidPseudoRandomGenerator::create());
        }
        ~ScopedGenerator()
        {
            zvUuidPseudoRandomGenerator::s_instance->removeReference();
            zvUuidPseudoRandomGenerator::s_instance = previous;
        }
    };
} // namespace

TEST(zvUuid, TextFormRoundTrip)
{
    zvStringBuf buf;
    EXPECT_STREQ(zvUuid::getNil().toString(buf), "00000000-0000-0000-0000-000000000000");
    zvUuid u(0x12345678u, 0xCDEF9ABCu, 0x33221100u, 0x77665544u);
    // The second word prints its low half first, 9abc then cdef. The last two words print from
    // their lowest byte up, so 0x33221100 gives 0011-2233.
    EXPECT_STREQ(u.toString(buf), "12345678-9abc-cdef-0011-223344556677");

    zvUuid back(1, 2, 3, 4);
    EXPECT_TRUE(back.setFromString("12345678-9ABC-cdef-0011-223344556677").isSuccess());
    EXPECT_EQ(back, u);
    EXPECT_TRUE(back.setFromString("00000000-0000-0000-0000-000000000000").isSuccess());
    EXPECT_EQ(back, zvUuid::getNil());

    // The third string still has 36 characters, but its first hyphen is one place late, so a
    // length check alone would not reject it.
    const char* bad[] = {"12345678-9abc-cdef-0011-22334455667", "12345678-9abc-cdef-0011-2233445566778",
                         "123456789-abc-cdef-0011-223344556677", "12345678-9abc-cdef-0011-22334455667g", ""};
    for (const char* t : bad)
    {
        EXPECT_FALSE(zvUuid::isValidUuidString(t)) << t;
        EXPECT_TRUE(u.setFromString(t).isFailure());
        // A failed parse must leave the previous value untouched.
        EXPECT_EQ(u, zvUuid(0x12345678u, 0xCDEF9ABCu, 0x33221100u, 0x77665544u));
    }
}

TEST(zvUuid, GeneratedUuidsCarryVersionAndVariant)
{
    ScopedGenerator gen;
    zvStringBuf buf;
    zvUuid previous;
    for (int i = 0; i < 64; ++i)
    {
        zvUuid u;
        u.generateUuid();
        const std::string s = u.toString(buf);
        ASSERT_EQ(s.size(), 36u);
        // Index 14 is the first digit of the third group, the version; index 19 opens the fourth
        // group, where the variant bits 10 allow only 8, 9, a or b.
        EXPECT_EQ(s[14], '4') << s;
        EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos) << s;
        EXPECT_NE(u, previous);
        zvUuid parsed;
        ASSERT_TRUE(parsed.setFromString(s.c_str()).isSuccess());
        EXPECT_EQ(parsed, u);
        previous = u;
    }
}

TEST(zvUuid, Combinations)
{
    const zvUuid a(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
    const zvUuid b(0x0F0F0F0Fu, 0xF0F0F0F0u, 0x0000FFFFu, 0x12345678u);
    zvUuid c;
    c.setCombination(a, b);
    EXPECT_EQ(c.m_data[0], a.m_data[0] ^ b.m_data[0]);
    EXPECT_EQ(c.m_data[3], a.m_data[3] ^ b.m_data[3]);
    // Plain exclusive or gives 0xD2D2D2D2 here, so the top digit d has to be overwritten with 4.
    // Likewise the low byte 0xCC of the next word has top bits 11, which must become 10.
    EXPECT_EQ(c.m_data[1] >> 28, 4u);
    EXPECT_EQ(c.m_data[2] & 0xC0u, 0x80u);

    zvTest::MessageCapture cap;
    c.setCombination(a, a);
    EXPECT_TRUE(cap.contains("srcUuid1 != srcUuid2"));
    // Equal inputs cancel to zero, leaving only the version and variant bits; the result is still
    // written after the report.
    EXPECT_EQ(c, zvUuid(0, 0x40000000u, 0x80u, 0));

    zvUuid t;
    t.setCombinationWithText(a, "");
    EXPECT_EQ(t, a);
    t.setCombinationWithText(a, "ABCDEFG");
    const zvUint8* bytes = reinterpret_cast<const zvUint8*>(t.m_data);
    // The text is folded over bytes 10 to 15: A to F fill the six places and G wraps round to byte
    // 10.
    EXPECT_EQ(bytes[10], zvUint8(0x33 ^ 'A' ^ 'G'));
    EXPECT_EQ(bytes[15], zvUint8(0x44 ^ 'F'));
    EXPECT_EQ(t.m_data[0], a.m_data[0]);
}
