// Memberships of the sweep-line cutter's areas and its painter table.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterMembership.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvaiNewFaceCutterUtil;

TEST(zvaiNewFaceCutterMembershipTest, CutterCountsAddAndParitiesCancel)
{
    // The signed cutter count sits in the upper 16 bits of m_high: one cutter is 0x00010000, two
    // add up to 0x00020000, and a reversed one is -1 and cancels it.
    const Membership c = Membership::cutter();
    EXPECT_EQ(0x00020000u, combine(c, c).m_high);
    EXPECT_EQ(0u, combine(c, c).m_low);
    EXPECT_EQ(Membership::empty(), combine(c, reversed(c)));

    // -1 and +1 give 0 and leave painter bits 32-47 as they were.
    const Membership minusOne{0, 0xFFFF0000u};
    const Membership highPainter = Membership::painter(40);
    // 0xFFFF0000 + 0x00010000 wraps to 0 in 32 bits, and the carry leaves at the top, so the
    // painter bits in the lower half of m_high are untouched.
    EXPECT_EQ(highPainter, combine(combine(minusOne, highPainter), c));

    const Membership paintedFace = combine(Membership::face(), Membership::painter(3));
    EXPECT_TRUE(isOutputMembership(paintedFace));
    EXPECT_FALSE(isOutputMembership(combine(paintedFace, c)));
    // A count of -1 removes the area just as +1 does: what matters is that it isn't zero.
    EXPECT_FALSE(isOutputMembership(combine(paintedFace, minusOne)));
    EXPECT_FALSE(isOutputMembership(Membership::painter(3)));
    // A painter loop twice over the same area is no painter.
    EXPECT_EQ(Membership::face(), combine(paintedFace, reversed(Membership::painter(3))));
}

TEST(zvaiNewFaceCutterMembershipTest, TheLowestPainterBitWins)
{
    struct Case
    {
        zvUint64 m_bits;
        zvUint8 m_index;
    };
    // Painter i is bit i + 1, so bits 1 and 5 give index 0, and bits 3 and 47 give 2. Bit 0 and
    // the count bits from 48 up are not painters, hence NO_PAINTER for the fourth row.
    const Case cases[] = {
        {(1ull << 1) | (1ull << 5), 0},
        {(1ull << 3) | (1ull << 47), 2},
        {(1ull << 47) | 1, 46},
        {1ull | (3ull << 48), NO_PAINTER},
        {0, NO_PAINTER},
    };
    for (const Case& c : cases)
    {
        const Membership m{zvUint32(c.m_bits), zvUint32(c.m_bits >> 32)};
        // The casts make gtest print the indices as numbers; a zvUint8 would come out as a
        // character.
        EXPECT_EQ(int(c.m_index), int(getPainterIndex(m))) << std::hex << c.m_bits;
    }
}

TEST(zvaiNewFaceCutterMembershipTest, A48thPainterCutsAndTheEarlierOnesKeepTheirIndices)
{
    zvTest::MessageCapture capture;
    PainterTable table;
    // A loop with value -1 is a cutter and takes no slot: the first painter added after it still
    // gets index 0.
    EXPECT_EQ(Membership::cutter(), table.addLoop(-1));
    for (int i = 0; i < MAX_NUM_PAINTERS; ++i)
    {
        EXPECT_EQ(Membership::painter(i), table.addLoop(100 + i));
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    // The table is full now, so this loop becomes a cutter with a message, and the values stored
    // before it must stay readable under their old indices.
    EXPECT_EQ(Membership::cutter(), table.addLoop(999));
    EXPECT_EQ(1, capture.count("Couldn't add painter. Forcing as cutter instead."));
    for (int i = 0; i < MAX_NUM_PAINTERS; ++i)
    {
        EXPECT_EQ(100 + i, table.getValue(zvUint8(i), -1));
    }
    EXPECT_EQ(-7, table.getValue(NO_PAINTER, -7));
}
