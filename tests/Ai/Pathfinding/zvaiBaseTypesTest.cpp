/*
 * Checks the bit layout of packed face keys and two ways of storing a float in 16 bits. A key is
 * split here by the same functions a caller would use, and bad input shows up as a reported
 * message id, not as a changed result. The tests share no state, so they can run in any order.
 */
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/Types/zvHalf.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvaiBaseTypesTest, PackedKeysJoinAndSplitSectionAndIndex)
{
    // The section sits above 22 index bits: 3 << 22 is 0x00C00000, and index 5 fills the low end.
    EXPECT_EQ(0x00C00005u, zvaiGetPackedKey(3, 5));
    EXPECT_EQ(0xFFFFFFFEu, zvaiGetPackedKey(1023, 0x3FFFFE));
    EXPECT_EQ(3u, zvaiGetRuntimeIdFromPacked(0x00C00005u));
    EXPECT_EQ(5u, zvaiGetIndexFromPacked(0x00C00005u));
}

TEST(zvaiBaseTypesTest, OutOfRangeKeysAreReported)
{
    struct Case
    {
        int m_section;
        int m_index;
        bool m_reported;
    };
    // Both limits are tested from each side: 1023 and 0x3FFFFF pass, while 1024, 0x400000 and -1
    // are reported.
    const Case cases[] = {{0, 0, false}, {1023, 0x3FFFFF, false}, {1024, 0, true},
                          {-1, 0, true}, {0, 0x400000, true},     {0, -1, true}};
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        zvaiGetPackedKey(c.m_section, c.m_index);
        EXPECT_EQ(c.m_reported, capture.hasId(0x59640C0C)) << c.m_section << " " << c.m_index;
    }
}

TEST(zvaiBaseTypesTest, SplittingTheInvalidKeyIsReportedAndStillSplits)
{
    zvTest::MessageCapture capture;
    EXPECT_EQ(1023u, zvaiGetRuntimeIdFromPacked(ZVAI_INVALID_PACKED_KEY));
    EXPECT_EQ(0x3FFFFFu, zvaiGetIndexFromPacked(ZVAI_INVALID_PACKED_KEY));
    // One message comes from each of the two splits.
    EXPECT_EQ(2, capture.countId(0x583F16BC));
}

TEST(zvaiBaseTypesTest, HalfRoundsWhereAskedAndTruncatesOtherwise)
{
    // 1.99 is 0x3FFEB852: truncation keeps 0x3FFE (1.984), rounding gives the nearer 0x3FFF (1.992).
    zvHalf h;
    h.setReal(1.99f);
    EXPECT_EQ(zvInt16(0x3FFE), h.getBits());
    h.setRealRounded(1.99f);
    EXPECT_EQ(zvInt16(0x3FFF), h.getBits());
    h.setRealRounded(-1.0f);
    EXPECT_EQ(zvInt16(0xBF80), h.getBits());
}
