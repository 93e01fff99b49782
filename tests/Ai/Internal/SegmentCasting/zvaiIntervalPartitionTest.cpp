/*
 * Checks the piecewise-linear partition by filling it from literal rows, running a single edit or
 * lookup, and comparing what remains with the expected rows. Most edits are driven from tables of
 * cases, so one loop body serves many of them, while lookups and copying are checked call by call.
 * Expected complaints are caught by a capture object that has to exist before the offending call.
 * Rows go straight into the interval array through the shared helpers, so each case starts from
 * precisely the pieces it lists.
 */
#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include "zvaiIntervalPartitionTestUtil.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zvaiIntervalPartitionTest;

TEST(zvaiIntervalPartition, AppendMergingJoinsOnlyContinuingPiecesAndDropsPoints)
{
    zvaiIntervalPartition p;
    // A new partition already has room for at least 16 pieces.
    EXPECT_GE(p.m_intervals.getCapacity(), 16);
    p.appendMerging(piece({0.0f, 0.5f, 1.0f, 0.0f, 3}));
    // Joins because all three conditions hold: it starts where the last piece ends, has the same
    // slope and offset, and carries the same data. The two halves become one piece from 0 to 1.
    p.appendMerging(piece({0.5f, 1.0f, 1.0f, 0.0f, 3}));
    EXPECT_TRUE(matches(p, {{0.0f, 1.0f, 1.0f, 0.0f, 3}}));

    fill(p, {{0.0f, 0.5f, 1.0f, 0.0f, 3}});
    // Only the data differs here, 4 against 3, and that alone keeps the border at 0.5.
    p.appendMerging(piece({0.5f, 1.0f, 1.0f, 0.0f, 4}));
    EXPECT_TRUE(matches(p, {{0.0f, 0.5f, 1.0f, 0.0f, 3}, {0.5f, 1.0f, 1.0f, 0.0f, 4}}));

    // A gap, a different line: no merge; a point piece: dropped.
    fill(p, {{0.0f, 0.5f, 1.0f, 0.0f, 3}});
    // The point at 0.7 has to vanish completely. Had it been stored, the next piece, which starts
    // at 0.6, would begin left of the last right end.
    p.appendMerging(piece({0.7f, 0.7f, 1.0f, 0.0f, 3}));
    p.appendMerging(piece({0.6f, 1.0f, 1.0f, 0.0f, 3}));
    // Touches the last piece at 1.0 with equal slope and data, but the offset of 0.5 puts it on
    // another line.
    p.appendMerging(piece({1.0f, 2.0f, 1.0f, 0.5f, 3}));
    EXPECT_TRUE(matches(p, {{0.0f, 0.5f, 1.0f, 0.0f, 3}, {0.6f, 1.0f, 1.0f, 0.0f, 3}, {1.0f, 2.0f, 1.0f, 0.5f, 3}}));

    zvTest::MessageCapture capture;
    // The last right end is 2.0 by now, so a piece starting at 1.5 overlaps and breaks the
    // left-to-right order that appending relies on.
    p.appendMerging(piece({1.5f, 3.0f, 0.0f, 0.0f, -1}));
    EXPECT_TRUE(capture.contains("interval.m_leftX >= prev.m_rightX"));
}

TEST(zvaiIntervalPartition, LookupsTreatIntervalsAsHalfOpen)
{
    zvaiIntervalPartition p;
    // Three pieces: flat at 1, then y = 2x, then flat at 5, with a gap from 1 to 2.
    fill(p, {{0.0f, 0.5f, 0.0f, 1.0f, -1}, {0.5f, 1.0f, 2.0f, 0.0f, -1}, {2.0f, 3.0f, 0.0f, 5.0f, -1}});
    // The shared border 0.5 belongs to the piece on its right, so a position has at most one
    // owner.
    EXPECT_EQ(1, p.findInterval(0.5f));
    EXPECT_EQ(0, p.findInterval(0.0f));
    EXPECT_EQ(-1, p.findInterval(1.5f));
    EXPECT_EQ(-1, p.findInterval(-0.1f));
    // Finds the last piece starting at or before x, whether or not it reaches x: -1 left of
    // everything, and the final index 2 for 9.0, far past the end.
    EXPECT_EQ(-1, p.findLastByLeftX(-0.1f));
    EXPECT_EQ(2, p.findLastByLeftX(9.0f));
    // Finds the first piece whose right end lies strictly beyond x. Piece 1 ends exactly at 1.0
    // and is skipped, giving 2; at 3.0 none is left, and the answer is the piece count.
    EXPECT_EQ(2, p.findFirstByRightX(1.0f));
    EXPECT_EQ(3, p.findFirstByRightX(3.0f));
    // A value no piece can produce, which shows that a failed evaluate leaves the output alone.
    // 3.0 fails because the last right end is excluded.
    float y = -7.0f;
    EXPECT_FALSE(p.evaluate(3.0f, y));
    EXPECT_EQ(-7.0f, y);
    EXPECT_TRUE(p.evaluate(0.75f, y));
    EXPECT_FLOAT_EQ(1.5f, y);
    // 1.5 lies in the gap, so the default comes back.
    EXPECT_EQ(4.0f, p.evaluateOrDefault(1.5f, 4.0f));
    EXPECT_EQ(0.0f, p.getExtremeX<zvaiIntervalPartition::OP_MIN>());
    EXPECT_EQ(3.0f, p.getExtremeX<zvaiIntervalPartition::OP_MAX>());
    // The extremes are taken over the pieces only, so the gap adds no zero: the middle piece runs
    // from 1 to 2, and the flat ones give 1 and 5.
    EXPECT_FLOAT_EQ(1.0f, p.getMinY());
    EXPECT_FLOAT_EQ(5.0f, p.getMaxY());

    // A gap anywhere, even outside the asked range, makes coversRange false.
    zvaiIntervalPartition gapped;
    fill(gapped, {{0.0f, 0.5f, 0.0f, 0.0f, -1}, {0.6f, 1.0f, 0.0f, 0.0f, -1}});
    EXPECT_FALSE(gapped.coversRange(0.2f, 0.3f));
    zvaiIntervalPartition touching;
    fill(touching, {{0.0f, 0.5f, 0.0f, 0.0f, -1}, {0.5f, 1.0f, 0.0f, 0.0f, -1}});
    // Unlike the lookups, coverage accepts a range ending exactly on the last right end. Pieces
    // that touch leave no gap between them.
    EXPECT_TRUE(touching.coversRange(0.2f, 1.0f));
    EXPECT_FALSE(touching.coversRange(0.2f, 1.1f));
    EXPECT_FALSE(touching.coversRange(-0.1f, 0.5f));
}

TEST(zvaiIntervalPartition, ComplementInRangeGivesDomainPieces)
{
    struct Case
    {
        std::vector<Row> in;
        std::vector<Row> out;
    };
    // Pieces with lines and data of their own: the gaps carry none of them.
    const Case cases[] = {
        {{{0.2f, 0.4f, 1.0f, 2.0f, 7}, {0.4f, 0.6f, 3.0f, 4.0f, 8}, {0.8f, 1.0f, 5.0f, 6.0f, 9}},
         {{0.0f, 0.2f, 0.0f, 0.0f, -1}, {0.6f, 0.8f, 0.0f, 0.0f, -1}}},
        {{}, {{0.0f, 1.0f, 0.0f, 0.0f, -1}}},
        // Every slot is rewritten from the one after it.
        {{{0.1f, 0.2f, 1.0f, 1.0f, 1}, {0.3f, 0.4f, 1.0f, 1.0f, 2}, {0.5f, 0.6f, 1.0f, 1.0f, 3}},
         {{0.0f, 0.1f, 0.0f, 0.0f, -1},
          {0.2f, 0.3f, 0.0f, 0.0f, -1},
          {0.4f, 0.5f, 0.0f, 0.0f, -1},
          {0.6f, 1.0f, 0.0f, 0.0f, -1}}},
        {{{-1.0f, 2.0f, 1.0f, 1.0f, 1}}, {}},
    };
    for (const Case& c : cases)
    {
        zvaiIntervalPartition p;
        fill(p, c.in);
        // Result pieces are what the input leaves free between 0 and 1. In the first case the
        // pieces touching at 0.4 yield no gap, so only 0 to 0.2 and 0.6 to 0.8 remain; in the
        // last, one piece reaches past both ends and nothing remains.
        p.complementInRange(0.0f, 1.0f);
        EXPECT_TRUE(matches(p, c.out));
        EXPECT_TRUE(p.isOk());
    }
}

TEST(zvaiIntervalPartition, DomainEditsFollowTheirTables)
{
    // One edit: op changes the partition built from in, and the result must equal out. The name
    // identifies the case when it fails.
    struct Case
    {
        const char* name;
        std::vector<Row> in;
        std::function<void(zvaiIntervalPartition&)> op;
        std::vector<Row> out;
    };
    // The line y = x over 0 to 1, which makes the remapped slopes and offsets easy to follow.
    const Row a01 = {0.0f, 1.0f, 1.0f, 0.0f, 5};
    // Some of the arithmetic: expandBy(0.1) cannot widen both sides of a gap of 0.05, so they meet
    // in its middle, 0.225. Stretching y = x to 0..2 halves the slope, and moving it to 1..2 gives
    // y = x - 1. mirrorX(1) sends x to 2 - x, so 2..3 becomes -1..0. The falling piece y = 2 - x
    // passes 0.75 at 1.25 and 0.25 at 1.75. simplify bridges the gap of 0.1 but not that of 1, and
    // a joined piece whose parts had different data gets -1.
    const Case cases[] = {
        {"clipToRange drops a piece touching at one point",
         {{0.0f, 0.5f, 0.0f, 0.0f, -1}, {0.5f, 1.0f, 0.0f, 0.0f, -1}},
         [](zvaiIntervalPartition& p) { p.clipToRange(0.5f, 2.0f); },
         {{0.5f, 1.0f, 0.0f, 0.0f, -1}}},
        {"clipToRange cuts both ends",
         {{0.0f, 0.5f, 0.0f, 0.0f, -1}, {0.6f, 1.0f, 0.0f, 0.0f, -1}, {1.0f, 2.0f, 0.0f, 0.0f, -1}},
         [](zvaiIntervalPartition& p) { p.clipToRange(0.25f, 1.0f); },
         {{0.25f, 0.5f, 0.0f, 0.0f, -1}, {0.6f, 1.0f, 0.0f, 0.0f, -1}}},
        {"expandBy meets in narrow gaps",
         {{0.0f, 0.2f, 0.0f, 0.0f, -1}, {0.25f, 0.5f, 0.0f, 0.0f, -1}},
         [](zvaiIntervalPartition& p) { p.expandBy(0.1f); },
         {{-0.1f, 0.225f, 0.0f, 0.0f, -1}, {0.225f, 0.6f, 0.0f, 0.0f, -1}}},
        {"shrinkBy removes what vanishes",
         {{0.0f, 1.0f, 0.0f, 0.0f, -1}, {2.0f, 4.0f, 0.0f, 0.0f, -1}},
         [](zvaiIntervalPartition& p) { p.shrinkBy(0.5f); },
         {{2.5f, 3.5f, 0.0f, 0.0f, -1}}},
        {"removeShorterThan keeps equal lengths",
         {{0.0f, 0.5f, 0.0f, 0.0f, -1}, {1.0f, 1.25f, 0.0f, 0.0f, -1}},
         [](zvaiIntervalPartition& p) { p.removeShorterThan(0.5f); },
         {{0.0f, 0.5f, 0.0f, 0.0f, -1}}},
        {"remapX keeps the values at the moved positions",
         {a01},
         [](zvaiIntervalPartition& p) { p.remapX(0.0f, 1.0f, 0.0f, 2.0f); },
         {{0.0f, 2.0f, 0.5f, 0.0f, 5}}},
        {"remapX with an offset",
         {a01},
         [](zvaiIntervalPartition& p) { p.remapX(0.0f, 1.0f, 1.0f, 2.0f); },
         {{1.0f, 2.0f, 1.0f, -1.0f, 5}}},
        {"remapY scales and lifts",
         {a01},
         [](zvaiIntervalPartition& p) { p.remapY(0.0f, 1.0f, 1.0f, 3.0f); },
         {{0.0f, 1.0f, 2.0f, 1.0f, 5}}},
        {"mirrorX reverses the order and the lines",
         {{0.0f, 1.0f, 1.0f, 0.0f, 1}, {2.0f, 3.0f, 0.0f, 4.0f, 2}},
         [](zvaiIntervalPartition& p) { p.mirrorX(1.0f); },
         {{-1.0f, 0.0f, 0.0f, 4.0f, 2}, {1.0f, 2.0f, -1.0f, 2.0f, 1}}},
        {"assignRange inside one piece",
         {},
         [a01](zvaiIntervalPartition& p)
         {
             zvaiIntervalPartition other;
             other.m_intervals.pushBack(piece(a01));
             // Both ends of the range fall inside the same piece, so it is cut twice while its
             // line and data stay.
             p.assignRange(other, 0.2f, 0.3f);
         },
         {{0.2f, 0.3f, 1.0f, 0.0f, 5}}},
        {"assignRange across pieces",
         {},
         [](zvaiIntervalPartition& p)
         {
             zvaiIntervalPartition other;
             // The gap from 2 to 3 must survive the copy. The range cuts the first and last pieces
             // and takes the middle one whole.
             fill(other, {{0.0f, 1.0f, 0.0f, 1.0f, 1}, {1.0f, 2.0f, 0.0f, 2.0f, 2}, {3.0f, 4.0f, 0.0f, 3.0f, 3}});
             p.assignRange(other, 0.5f, 3.5f);
         },
         {{0.5f, 1.0f, 0.0f, 1.0f, 1}, {1.0f, 2.0f, 0.0f, 2.0f, 2}, {3.0f, 3.5f, 0.0f, 3.0f, 3}}},
        {"clipToYRange on rising, falling and flat pieces",
         {{0.0f, 1.0f, 1.0f, 0.0f, 1},
          {1.0f, 2.0f, -1.0f, 2.0f, 2},
          {2.0f, 3.0f, 0.0f, 0.9f, 3},
          {3.0f, 4.0f, 0.0f, 0.2f, 4}},
         [](zvaiIntervalPartition& p) { p.clipToYRange(0.25f, 0.75f); },
         {{0.25f, 0.75f, 1.0f, 0.0f, 1}, {1.25f, 1.75f, -1.0f, 2.0f, 2}}},
        {"clipAboveLine cuts at the crossing",
         {{0.0f, 1.0f, 1.0f, 0.0f, 1}, {1.0f, 2.0f, 0.0f, 0.1f, 2}, {2.0f, 3.0f, 0.0f, 0.9f, 3}},
         [](zvaiIntervalPartition& p) { p.clipAboveLine(0.0f, 0.5f); },
         {{0.5f, 1.0f, 1.0f, 0.0f, 1}, {2.0f, 3.0f, 0.0f, 0.9f, 3}}},
        {"clipBelowLine cuts at the crossing",
         {{0.0f, 1.0f, 1.0f, 0.0f, 1}, {1.0f, 2.0f, 0.0f, 0.5f, 2}},
         [](zvaiIntervalPartition& p) { p.clipBelowLine(0.0f, 0.5f); },
         {{0.0f, 0.5f, 1.0f, 0.0f, 1}}},
        {"mergeTouchingIntervals keeps the first line of each run",
         {{0.0f, 1.0f, 1.0f, 0.0f, 1},
          {1.0f, 2.0f, 0.0f, 3.0f, 2},
          {2.5f, 3.0f, 0.0f, 0.0f, 3},
          {3.0f, 4.0f, 0.0f, 1.0f, 4}},
         [](zvaiIntervalPartition& p) { p.mergeTouchingIntervals(); },
         {{0.0f, 2.0f, 1.0f, 0.0f, 1}, {2.5f, 4.0f, 0.0f, 0.0f, 3}}},
        {"simplify joins collinear neighbours across a small gap only",
         {{0.0f, 1.0f, 1.0f, 0.0f, 1}, {1.1f, 2.0f, 1.0f, 0.0f, 2}, {3.0f, 4.0f, 1.0f, 0.0f, 3}},
         [](zvaiIntervalPartition& p) { p.simplify(0.2f, 0.2f, 0.01f); },
         {{0.0f, 2.0f, 1.0f, 0.0f, -1}, {3.0f, 4.0f, 1.0f, 0.0f, 3}}},
        {"simplify keeps a step",
         {{0.0f, 1.0f, 0.0f, 0.0f, 1}, {1.0f, 2.0f, 0.0f, 1.0f, 2}},
         [](zvaiIntervalPartition& p) { p.simplify(0.2f, 0.5f, 0.01f); },
         {{0.0f, 1.0f, 0.0f, 0.0f, 1}, {1.0f, 2.0f, 0.0f, 1.0f, 2}}},
    };
    for (const Case& c : cases)
    {
        // The assertions below are shared by all cases, so the trace is what tells them apart.
        SCOPED_TRACE(c.name);
        zvaiIntervalPartition p;
        fill(p, c.in);
        c.op(p);
        // The tolerance is for computed ends such as 0.225, which floats cannot hold exactly.
        EXPECT_TRUE(matches(p, c.out, 1e-6f));
        EXPECT_TRUE(p.isOk());
    }
}

TEST(zvaiIntervalPartition, RemapXRefusesToFlip)
{
    zvaiIntervalPartition p;
    fill(p, {{0.0f, 0.5f, 1.0f, 0.0f, 1}, {0.5f, 1.0f, 0.0f, 1.0f, 2}});
    // Kept for comparison, as a refused edit must not leave some pieces already changed.
    const zvaiIntervalPartition before = p;
    {
        zvTest::MessageCapture capture;
        // The target range runs from 1 down to 0, which would reverse the order of the pieces. The
        // call reports this and changes nothing.
        p.remapX(0.0f, 1.0f, 1.0f, 0.0f);
        EXPECT_TRUE(capture.contains("remapX does not yet support flipping"));
    }
    EXPECT_TRUE(p == before);
    // Mapping 0..1 onto itself has to reproduce each slope and offset exactly, since the
    // comparison takes no tolerance.
    p.remapY(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(p == before);
}

TEST(zvaiIntervalPartition, AppendAndAssignCopyPieces)
{
    zvaiIntervalPartition a, b;
    fill(a, {{0.0f, 1.0f, 1.0f, 0.0f, 1}});
    fill(b, {{1.0f, 2.0f, 1.0f, 0.0f, 1}});
    // b starts exactly where a ends, which is allowed. Both pieces have the same line and data, so
    // appendMerging would have joined them.
    a.append(b);
    // No merging at the seam.
    EXPECT_TRUE(matches(a, {{0.0f, 1.0f, 1.0f, 0.0f, 1}, {1.0f, 2.0f, 1.0f, 0.0f, 1}}));
    {
        zvTest::MessageCapture capture;
        // a now ends at 2 while b still starts at 1, so the same call is out of order.
        a.append(b);
        EXPECT_TRUE(capture.contains("Domains must be disjoint and properly ordered"));
    }
    zvaiIntervalPartition big;
    // Forty pieces, well over the 16 tested above. Piece i is flat at height i and spans i to i +
    // 0.5.
    for (int i = 0; i < 40; ++i)
    {
        big.appendInterval(piece({float(i), float(i) + 0.5f, 0.0f, float(i), i}));
    }
    zvaiIntervalPartition copy;
    copy.assign(big);
    EXPECT_TRUE(copy == big);
    // The edits touch the copy alone; big keeps its values and serves as the reference below.
    copy.translateX(1.0f);
    copy.translateY(2.0f);
    copy.setIntData(9);
    for (const zvaiIntervalPartition::Interval& v : copy.m_intervals)
    {
        EXPECT_EQ(9, v.m_intData);
    }
    // Piece 3 of big is flat at 3. In the copy it has moved right by 1 and up by 2, so sampling at
    // 4.25 gives 5.
    EXPECT_FLOAT_EQ(big.getInterval(3).evaluate(3.25f) + 2.0f, copy.getInterval(3).evaluate(4.25f));

    zvVector4f start, end;
    // Piece 0 now spans 1 to 1.5 at height 2. From the origin at x = 1, its ends land at x = 2 and
    // x = 2.5, both raised by 2 along z.
    copy.getInterval(0).toWorldSegment(zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.0f, 0.0f),
                                       zvVector4f(0.0f, 0.0f, 1.0f), start, end);
    EXPECT_FLOAT_EQ(2.0f, start.getComponent<0>());
    EXPECT_FLOAT_EQ(2.0f, start.getComponent<2>());
    EXPECT_FLOAT_EQ(2.5f, end.getComponent<0>());
}
