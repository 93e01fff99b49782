/*
 * These tests check the operations of zvaiIntervalPartition, a piecewise linear function in which
 * each piece carries a line and an integer data value. The first test runs single operations on
 * small inputs with hand-written results. The second applies the operations to random partitions
 * and compares them, sample by sample, with Oracle, which recomputes the answer in double
 * precision straight from the same rows. There, each operation starts from a new copy of the first
 * partition, because the operations change their target in place, and a shared failure count ends
 * the run early. The last test feeds in ends that are not numbers and checks that the piece counts
 * stay small.
 */
#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include "zvaiIntervalPartitionTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace zvaiIntervalPartitionTest;

namespace
{
    typedef zvaiIntervalPartition P;

    P make(const std::vector<Row>& rows)
    {
        P p;
        fill(p, rows);
        return p;
    }
} // namespace

TEST(zvaiIntervalPartitionOperations, EnvelopesAndSetOperationsFollowTheirTables)
{
    // One table entry: op changes in place the partition built from a, and the outcome is then
    // compared with out, so out describes the whole remaining partition and not just the part that
    // changed.
    struct Case
    {
        const char* name;
        std::vector<Row> a;
        std::function<void(P&)> op;
        std::vector<Row> out;
    };
    // A row reads left, right, slope, offset, data, and its value at x is slope * x + offset. So
    // x01 is y = x over [0, 1], twoX is y = 2x over the same range, and mid is the constant 1 over
    // [0.25, 0.75].
    const Row x01 = {0.0f, 1.0f, 1.0f, 0.0f, -1};
    const Row twoX = {0.0f, 1.0f, 2.0f, 0.0f, -1};
    const Row mid = {0.25f, 0.75f, 0.0f, 1.0f, -1};
    // In the first two entries 2x meets the constant 1 at x = 0.5. The minimum follows 2x up to
    // 0.5, the constant up to 0.75 where mid ends, then 2x again. The maximum takes the constant
    // from 0.25, where 2x is only 0.5, and goes back to 2x at 0.5. Some lambdas capture the rows
    // above by reference, so the table must stay within this scope.
    const Case cases[] = {
        {"insertInterval<OP_MIN> into a rising line",
         {twoX},
         [&](P& p) { p.insertInterval<P::OP_MIN>(piece(mid)); },
         {{0.0f, 0.5f, 2.0f, 0.0f, -1}, {0.5f, 0.75f, 0.0f, 1.0f, -1}, {0.75f, 1.0f, 2.0f, 0.0f, -1}}},
        {"insertInterval<OP_MAX> into a rising line",
         {twoX},
         [&](P& p) { p.insertInterval<P::OP_MAX>(piece(mid)); },
         {{0.0f, 0.25f, 2.0f, 0.0f, -1}, {0.25f, 0.5f, 0.0f, 1.0f, -1}, {0.5f, 1.0f, 2.0f, 0.0f, -1}}},
        {"insertInterval into the gap in front",
         {{1.0f, 2.0f, 0.0f, 0.0f, 1}},
         [](P& p) {
             // The stretch from 0.5 to 1 is covered by neither piece and must stay a gap;
             // insertion does not stretch a piece to reach its neighbour.
             p.insertInterval<P::OP_MIN>(piece({0.0f, 0.5f, 0.0f, 3.0f, 2}));
         },
         {{0.0f, 0.5f, 0.0f, 3.0f, 2}, {1.0f, 2.0f, 0.0f, 0.0f, 1}}},
        {"insertInterval into an empty partition",
         {},
         [](P& p) {
             p.insertInterval<P::OP_MAX>(piece({0.0f, 0.5f, 0.0f, 3.0f, 2}));
         },
         {{0.0f, 0.5f, 0.0f, 3.0f, 2}}},
        {"insertInterval across a gap fills it",
         {{0.0f, 1.0f, 0.0f, 0.0f, 1}, {2.0f, 3.0f, 0.0f, 0.0f, 2}},
         [](P& p) {
             // The new constant 1 loses to the old zeros on [0.5, 1] and [2, 3], so it survives
             // only where nothing was defined: [1, 2] and [3, 4]. One inserted piece thus ends up
             // as two, both with data 3.
             p.insertInterval<P::OP_MIN>(piece({0.5f, 4.0f, 0.0f, 1.0f, 3}));
         },
         {{0.0f, 1.0f, 0.0f, 0.0f, 1},
          {1.0f, 2.0f, 0.0f, 1.0f, 3},
          {2.0f, 3.0f, 0.0f, 0.0f, 2},
          {3.0f, 4.0f, 0.0f, 1.0f, 3}}},
        {"insertInterval<OP_MIN> keeps the old data on an identical line",
         {{0.0f, 1.0f, 0.0f, 1.0f, 1}},
         [](P& p) {
             // Both lines are identical, so only the data shows who won. For insertInterval a tie
             // goes to the old piece under OP_MIN and to the new one under OP_MAX.
             p.insertInterval<P::OP_MIN>(piece({0.0f, 1.0f, 0.0f, 1.0f, 2}));
         },
         {{0.0f, 1.0f, 0.0f, 1.0f, 1}}},
        {"insertInterval<OP_MAX> takes the new data on an identical line",
         {{0.0f, 1.0f, 0.0f, 1.0f, 1}},
         [](P& p) {
             p.insertInterval<P::OP_MAX>(piece({0.0f, 1.0f, 0.0f, 1.0f, 2}));
         },
         {{0.0f, 1.0f, 0.0f, 1.0f, 2}}},
        {"combineUnion<OP_MIN> takes B's data on an identical line",
         {{0.0f, 1.0f, 0.0f, 1.0f, 1}},
         [](P& p) {
             // The tie rule of combineUnion is the reverse of insertInterval's: the argument wins
             // under OP_MIN, and the partition being changed wins under OP_MAX. Swapping one
             // operation for the other would therefore change the data on equal lines.
             p.combineUnion<P::OP_MIN>(make({{0.0f, 1.0f, 0.0f, 1.0f, 2}}));
         },
         {{0.0f, 1.0f, 0.0f, 1.0f, 2}}},
        {"combineUnion<OP_MAX> keeps A's data on an identical line",
         {{0.0f, 1.0f, 0.0f, 1.0f, 1}},
         [](P& p) {
             p.combineUnion<P::OP_MAX>(make({{0.0f, 1.0f, 0.0f, 1.0f, 2}}));
         },
         {{0.0f, 1.0f, 0.0f, 1.0f, 1}}},
        {"combineUnion<OP_MIN> of overlapping steps",
         {{0.0f, 0.5f, 0.0f, 1.0f, -1}},
         [](P& p) {
             // B's 0 undercuts A's 1 from 0.25 on. A ends at 0.5, but B's line and data carry on
             // past it, so the expected result has one piece over [0.25, 1] and no split at 0.5.
             p.combineUnion<P::OP_MIN>(make({{0.25f, 1.0f, 0.0f, 0.0f, -1}}));
         },
         {{0.0f, 0.25f, 0.0f, 1.0f, -1}, {0.25f, 1.0f, 0.0f, 0.0f, -1}}},
        {"combineIntersection<OP_MIN> of overlapping steps",
         {{0.0f, 0.5f, 0.0f, 1.0f, -1}},
         [](P& p) {
             // Same inputs as the union above, but only the shared domain [0.25, 0.5] remains,
             // with the lower value 0.
             p.combineIntersection<P::OP_MIN>(make({{0.25f, 1.0f, 0.0f, 0.0f, -1}}));
         },
         {{0.25f, 0.5f, 0.0f, 0.0f, -1}}},
        {"combineIntersection of an empty partition copies the other",
         {},
         [](P& p) {
             // An empty partition here acts as "no constraint yet" and not as an empty domain, so
             // the result is B. This differs from intersectWith, where an empty argument clears
             // everything.
             p.combineIntersection<P::OP_MAX>(make({{0.25f, 1.0f, 0.0f, 0.0f, 4}}));
         },
         {{0.25f, 1.0f, 0.0f, 0.0f, 4}}},
        {"combineUnion with an empty partition changes nothing",
         {x01},
         [](P& p) { p.combineUnion<P::OP_MIN>(P()); },
         {x01}},
        {"intersectWith keeps the line",
         {x01},
         [](P& p) {
             // Only the domain of the argument counts: its constant 0 is ignored and the slope 1
             // of the original line stays.
             p.intersectWith(make({{0.2f, 0.4f, 0.0f, 0.0f, -1}}));
         },
         {{0.2f, 0.4f, 1.0f, 0.0f, -1}}},
        {"intersectWith an empty partition clears", {x01}, [](P& p) { p.intersectWith(P()); }, {}},
        {"subtractDomain cuts holes",
         {x01},
         [](P& p) {
             // Taking [0.2, 0.4] and [0.6, 0.8] out of [0, 1] leaves three pieces of the same
             // line. The argument's values play no part.
             p.subtractDomain(make({{0.2f, 0.4f, 0.0f, 0.0f, -1}, {0.6f, 0.8f, 0.0f, 0.0f, -1}}));
         },
         {{0.0f, 0.2f, 1.0f, 0.0f, -1}, {0.4f, 0.6f, 1.0f, 0.0f, -1}, {0.8f, 1.0f, 1.0f, 0.0f, -1}}},
        {"subtractDomain of an empty partition changes nothing", {x01}, [](P& p) { p.subtractDomain(P()); }, {x01}},
        {"keepWhereBelow against a rising line",
         {{0.0f, 1.0f, 0.0f, 0.5f, -1}},
         [&](P& p) { p.keepWhereBelow(make({x01})); },
         {{0.5f, 1.0f, 0.0f, 0.5f, -1}}},
        {"windowExtreme<OP_MIN> of a rising line",
         {x01},
         [](P& p) { p.windowExtreme<P::OP_MIN>(0.1f); },
         {{0.1f, 0.9f, 1.0f, -0.1f, -1}}},
        {"windowExtreme<OP_MAX> of a rising line",
         {x01},
         [](P& p) { p.windowExtreme<P::OP_MAX>(0.1f); },
         {{0.1f, 0.9f, 1.0f, 0.1f, -1}}},
        {"windowExtreme wider than the domain clears", {x01}, [](P& p) { p.windowExtreme<P::OP_MIN>(1.0f); }, {}},
        {"windowExtremeGrow<OP_MIN> of a rising line",
         {x01},
         [](P& p) { p.windowExtremeGrow<P::OP_MIN>(0.1f); },
         {{-0.1f, 0.1f, 0.0f, 0.0f, -1}, {0.1f, 1.1f, 1.0f, -0.1f, -1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        P p = make(c.a);
        c.op(p);
        // The tolerance is needed because crossings and shifted ends are computed in float, where
        // numbers such as 0.1 and 0.9 are not exact.
        EXPECT_TRUE(matches(p, c.out, 1e-6f));
        EXPECT_TRUE(p.isOk());
    }
}

namespace
{
    // The exact function a partition stands for, evaluated in double precision.
    struct Oracle
    {
        std::vector<Row> rows;

        // Pieces are half-open here: where two touch, the shared end belongs to the right one, and
        // the last right end is undefined. expectMatchesAt reads results by the same rule, so the
        // two must change together.
        const Row* at(double x) const
        {
            for (const Row& r : rows)
            {
                if (r.left <= x && x < r.right)
                {
                    return &r;
                }
            }
            return nullptr;
        }

        static double value(const Row& r, double x) { return double(r.slope) * x + double(r.offset); }

        // The extreme over the part of [lo, hi] the pieces cover; false when they miss it.
        bool extremeOver(double lo, double hi, bool isMin, double& out) const
        {
            bool any = false;
            for (const Row& r : rows)
            {
                const double l = std::max(lo, double(r.left));
                const double h = std::min(hi, double(r.right));
                if (l > h)
                {
                    continue;
                }
                for (double x : {l, h})
                {
                    const double v = value(r, x);
                    out = !any ? v : (isMin ? std::min(out, v) : std::max(out, v));
                    any = true;
                }
            }
            return any;
        }

        // Whether the closed intervals, joined where they touch, hold [lo, hi].
        bool covers(double lo, double hi) const
        {
            double reach = lo;
            for (const Row& r : rows)
            {
                if (r.left > reach)
                {
                    break;
                }
                reach = std::max(reach, double(r.right));
            }
            return !rows.empty() && rows.front().left <= lo && reach >= hi;
        }
    };

    std::vector<Row> randomRows(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Half the ends sit on a coarse grid, so partitions share ends often.
        auto snap = [&](float x) { return unit(rng) < 0.5f ? std::round(x * 32.0f) / 32.0f : x; };
        std::vector<Row> rows;
        // Between 0 and 8 pieces, so empty partitions also turn up and exercise the special cases
        // of each operation.
        const int n = int(rng() % 9);
        float x = snap(-0.1f + 0.4f * unit(rng));
        for (int i = 0; i < n; ++i)
        {
            // In about three of ten cases x stays at the previous right end, which makes the
            // pieces touch.
            if (unit(rng) > 0.3f)
            {
                x = snap(x + 0.01f + 0.15f * unit(rng));
            }
            // Snapping to the 1/32 grid moves a value by at most 1/64, about 0.0156. The minimum
            // width of 0.02 is larger, so a piece keeps a positive width; a smaller minimum could
            // collapse pieces.
            const float right = snap(x + 0.02f + 0.3f * unit(rng));
            if (!(right > x))
            {
                continue;
            }
            // About a third of the lines are flat, the others have slopes between -2 and 2.
            const float slope = unit(rng) < 0.3f ? 0.0f : -2.0f + 4.0f * unit(rng);
            rows.push_back({x, right, slope, -1.0f + 2.0f * unit(rng), int(rng() % 100)});
            x = right;
        }
        return rows;
    }

    // Where a result may be read: the ends of both inputs, shifted by r for the windows, and uniform samples.
    std::vector<double> samplePoints(const std::vector<Row>& a, const std::vector<Row>& b, std::mt19937& rng)
    {
        std::vector<double> xs;
        for (const std::vector<Row>* rows : {&a, &b})
        {
            for (const Row& r : *rows)
            {
                // Piece ends are where a half-open lookup switches from one piece to the next, so
                // they are sampled exactly; uniform samples would hardly ever hit them.
                xs.push_back(r.left);
                xs.push_back(r.right);
            }
        }
        // The range starts left of any input, even after growing by the largest window radius of
        // about 0.205, so samples also check that nothing is defined there.
        std::uniform_real_distribution<double> span(-0.5, 2.5);
        for (int i = 0; i < 10000; ++i)
        {
            xs.push_back(span(rng));
        }
        return xs;
    }

    // Compares exactly, without tolerance: two pieces count as one only if they touch and agree in
    // slope, offset and data.
    bool mergeable(const P::Interval& a, const P::Interval& b)
    {
        return a.m_rightX == b.m_leftX && a.m_slope == b.m_slope && a.m_offset == b.m_offset &&
               a.m_intData == b.m_intData;
    }

    // isOk, and (for results rebuilt through the merging append) no point pieces or pieces that could be one.
    void expectWellFormed(const P& p, bool rebuilt)
    {
        EXPECT_TRUE(p.isOk()) << describe(p);
        // Callers pass false where the operation may hand back pieces as they were built, for
        // example when the other operand is empty, since the stricter checks hold only for rebuilt
        // output.
        if (!rebuilt)
        {
            return;
        }
        for (int i = 0; i < p.getNumIntervals(); ++i)
        {
            EXPECT_LT(p.getInterval(i).m_leftX, p.getInterval(i).m_rightX) << describe(p);
            if (i > 0)
            {
                EXPECT_FALSE(mergeable(p.getInterval(i - 1), p.getInterval(i))) << describe(p);
            }
        }
    }

    // Serves both as the allowed error between float results and the double oracle, and as the
    // distance at which two lines count as tied.
    const double s_tol = 1e-4;

    // Checks the result against the expected defined-ness and value (and data when given).
    struct Expected
    {
        bool defined;
        double value;
        int data; // -2: not checked (a near tie or a window)
    };

    void expectMatchesAt(const P& result, const std::vector<double>& xs, const std::function<bool(double)>& skip,
                         const std::function<Expected(double)>& expected, int& failures)
    {
        for (double x : xs)
        {
            // The counter is shared by all calls, so once six mismatches have been reported the
            // remaining samples are skipped and the log stays readable.
            if (failures > 5 || skip(x))
            {
                continue;
            }
            const Expected e = expected(x);
            int i = 0;
            // Finds the first piece holding x. If there is none, i ends at the piece count, which
            // means undefined.
            while (i < result.getNumIntervals() &&
                   !(result.getInterval(i).m_leftX <= x && x < result.getInterval(i).m_rightX))
            {
                ++i;
            }
            const bool defined = i < result.getNumIntervals();
            bool ok = defined == e.defined;
            if (ok && defined)
            {
                const P::Interval& v = result.getInterval(i);
                // The value must lie within s_tol, while the data must match exactly unless the
                // expectation carries -2. Note that -1 is an ordinary data value in the table
                // above and not a wildcard.
                ok =
                    std::fabs(Oracle::value({v.m_leftX, v.m_rightX, v.m_slope, v.m_offset, 0}, x) - e.value) <= s_tol &&
                    (e.data == -2 || e.data == v.m_intData);
            }
            if (!ok)
            {
                ++failures;
                ADD_FAILURE() << "at x = " << x << " want " << (e.defined ? "value " : "nothing ") << e.value
                              << " data " << e.data << "\ngot " << describe(result);
            }
        }
    }

    Expected none()
    {
        return {false, 0.0, -2};
    }
    Expected of(const Row& r, double x)
    {
        return {true, Oracle::value(r, x), r.data};
    }

    // The lower (isMin) or higher of two defined pieces; data unchecked at a near tie.
    Expected envelope(const Row* a, const Row* b, double x, bool isMin)
    {
        if (!a || !b)
        {
            return a ? of(*a, x) : (b ? of(*b, x) : none());
        }
        const double va = Oracle::value(*a, x), vb = Oracle::value(*b, x);
        Expected e = (isMin ? va <= vb : va >= vb) ? of(*a, x) : of(*b, x);
        // Near a crossing, float rounding may put the switch slightly to either side. The value is
        // almost the same both ways, but the data is not, so only the data check is dropped.
        if (std::fabs(va - vb) <= s_tol)
        {
            e.data = -2;
        }
        return e;
    }
} // namespace

TEST(zvaiIntervalPartitionOperations, EveryOperationMatchesDenseSampling)
{
    // The fixed seed makes runs repeatable with a given standard library. All draws share this one
    // generator, so adding or removing a draw changes every later case.
    std::mt19937 rng(0x5E6C0A57u);
    int failures = 0;
    for (int trial = 0; trial < 150 && failures <= 5; ++trial)
    {
        const Oracle a{randomRows(rng)};
        const Oracle b{randomRows(rng)};
        const std::vector<double> xs = samplePoints(a.rows, b.rows, rng);
        const P pa = make(a.rows), pb = make(b.rows);
        auto never = [](double) { return false; };
        SCOPED_TRACE(testing::Message() << "trial " << trial << "\nA " << describe(pa) << "\nB " << describe(pb));

        P r = pa;
        r.intersectWith(pb);
        expectWellFormed(r, true);
        expectMatchesAt(
            r, xs, never, [&](double x) { return a.at(x) && b.at(x) ? of(*a.at(x), x) : none(); }, failures);

        r = pa;
        r.subtractDomain(pb);
        // Subtracting an empty partition leaves A as it was built, so the strict checks apply only
        // when B has pieces.
        expectWellFormed(r, !pb.m_intervals.isEmpty());
        expectMatchesAt(
            r, xs, never, [&](double x) { return a.at(x) && !b.at(x) ? of(*a.at(x), x) : none(); }, failures);

        r = pa;
        r.keepWhereBelow(pb);
        expectWellFormed(r, !pb.m_intervals.isEmpty());
        // At a tie, rounding decides whether A is kept at all, not just which data it has, so
        // these samples are skipped entirely.
        auto nearTie = [&](double x)
        { return a.at(x) && b.at(x) && std::fabs(Oracle::value(*a.at(x), x) - Oracle::value(*b.at(x), x)) <= s_tol; };
        expectMatchesAt(
            r, xs, nearTie,
            [&](double x)
            {
                const Row* ra = a.at(x);
                const Row* rb = b.at(x);
                // A survives where B is undefined or where A is strictly lower.
                return ra && (!rb || Oracle::value(*ra, x) < Oracle::value(*rb, x)) ? of(*ra, x) : none();
            },
            failures);

        for (const bool isMin : {true, false})
        {
            SCOPED_TRACE(isMin ? "OP_MIN" : "OP_MAX");
            r = pa;
            // The operation is a template argument, so the runtime flag has to choose between two
            // instantiations.
            isMin ? r.combineUnion<P::OP_MIN>(pb) : r.combineUnion<P::OP_MAX>(pb);
            expectWellFormed(r, !pa.m_intervals.isEmpty() && !pb.m_intervals.isEmpty());
            expectMatchesAt(
                r, xs, never, [&](double x) { return envelope(a.at(x), b.at(x), x, isMin); }, failures);

            r = pa;
            isMin ? r.combineIntersection<P::OP_MIN>(pb) : r.combineIntersection<P::OP_MAX>(pb);
            expectWellFormed(r, !pa.m_intervals.isEmpty() && !pb.m_intervals.isEmpty());
            // When one operand is empty, the intersection is expected to equal the other one. If
            // both are empty this picks b, which has no rows, so nothing is expected.
            const Oracle& onlyIfEmpty = pa.m_intervals.isEmpty() ? b : a;
            expectMatchesAt(
                r, xs, never,
                [&](double x)
                {
                    if (a.rows.empty() || b.rows.empty())
                    {
                        return onlyIfEmpty.at(x) ? of(*onlyIfEmpty.at(x), x) : none();
                    }
                    return a.at(x) && b.at(x) ? envelope(a.at(x), b.at(x), x, isMin) : none();
                },
                failures);

            // One piece of B merged in; old pieces win ties under OP_MIN, the new one under OP_MAX.
            if (!b.rows.empty())
            {
                const Row one = b.rows[rng() % b.rows.size()];
                r = pa;
                isMin ? r.insertInterval<P::OP_MIN>(piece(one)) : r.insertInterval<P::OP_MAX>(piece(one));
                expectWellFormed(r, false);
                expectMatchesAt(
                    r, xs, never,
                    [&](double x)
                    {
                        // Uses the same half-open rule as Oracle::at, so the inserted piece and
                        // A's pieces agree on who owns a shared end.
                        const Row* ro = one.left <= x && x < one.right ? &one : nullptr;
                        return envelope(a.at(x), ro, x, isMin);
                    },
                    failures);
            }

            // The radius runs from 0.005 to just under 0.205, so it can exceed the whole span of a
            // short partition and reach the too-wide case.
            const float radius = 0.005f + 0.2f * float(rng() % 1000) / 1000.0f;
            // The span is measured from the first left end to the last right end, gaps included. A
            // radius equal to it already counts as too wide, as in the table, where radius 1
            // clears [0, 1].
            const bool tooWide =
                a.rows.empty() || double(radius) >= double(a.rows.back().right) - double(a.rows.front().left);
            // Window results jump where a window edge meets an end of a piece: stay clear of those.
            auto nearWindowEdge = [&](double x)
            {
                for (const Row& row : a.rows)
                {
                    for (double e : {double(row.left), double(row.right)})
                    {
                        // The second test also skips A's own ends, which are part of xs, so
                        // windows are effectively checked at B's ends and at the uniform samples.
                        if (std::fabs(std::fabs(x - e) - radius) < 1e-5 || std::fabs(x - e) < 1e-5)
                        {
                            return true;
                        }
                    }
                }
                return false;
            };
            for (const bool grow : {false, true})
            {
                SCOPED_TRACE(grow ? "windowExtremeGrow" : "windowExtreme");
                r = pa;
                if (grow)
                {
                    isMin ? r.windowExtremeGrow<P::OP_MIN>(radius) : r.windowExtremeGrow<P::OP_MAX>(radius);
                }
                else
                {
                    isMin ? r.windowExtreme<P::OP_MIN>(radius) : r.windowExtreme<P::OP_MAX>(radius);
                }
                // Grown results are only checked with isOk; the stricter checks apply to
                // windowExtreme when the window fits.
                expectWellFormed(r, !grow && !tooWide);
                expectMatchesAt(
                    r, xs, nearWindowEdge,
                    [&](double x)
                    {
                        double v = 0.0;
                        // The plain window is defined only where the pieces cover all of it. For
                        // [0, 1] and radius 0.1, x = 0.05 would need -0.05 and is undefined,
                        // whereas the growing version takes the extreme over the covered part [0,
                        // 0.15]. A too-wide radius yields nothing in both versions.
                        const bool inside = grow || a.covers(x - radius, x + radius);
                        if (tooWide || !inside || !a.extremeOver(x - radius, x + radius, isMin, v))
                        {
                            return none();
                        }
                        return Expected{true, v, -2};
                    },
                    failures);
            }
        }
    }
}

TEST(zvaiIntervalPartitionOperations, AnEndThatIsNotANumberEndsTheMergedPasses)
{
    // A NaN end compares false both ways; the passes that walk two partitions at once must still
    // move on instead of standing on it.
    const float nan = std::nanf("");
    // The three inputs have the NaN as a right end, as a left end, and as both ends of one piece,
    // with ordinary pieces after it in two of them.
    const std::vector<Row> nanRows[] = {{{0.0f, nan, 0.0f, 1.0f, 1}, {2.0f, 3.0f, 0.0f, 1.0f, 2}},
                                        {{nan, 1.0f, 0.0f, 1.0f, 1}},
                                        {{nan, nan, 0.0f, 1.0f, 1}, {2.0f, 3.0f, 0.0f, 1.0f, 2}}};
    const std::vector<Row> plain = {{0.0f, 0.5f, 1.0f, 0.0f, 3}, {0.5f, 4.0f, 0.0f, 2.0f, 4}};
    const std::function<void(P&, const P&)> passes[] = {
        [](P& a, const P& b) { a.combineUnion<P::OP_MIN>(b); }, [](P& a, const P& b) { a.combineUnion<P::OP_MAX>(b); },
        [](P& a, const P& b) { a.combineIntersection<P::OP_MIN>(b); }, [](P& a, const P& b) { a.keepWhereBelow(b); }};
    for (const std::vector<Row>& rows : nanRows)
    {
        for (const std::function<void(P&, const P&)>& pass : passes)
        {
            // Each pass runs with the NaN rows as the target and then as the argument, because the
            // two sides are advanced separately. Both partitions are rebuilt each time, since a
            // pass changes its target.
            P a = make(rows);
            pass(a, make(plain));
            P b = make(plain);
            pass(b, make(rows));
            // No particular result is expected for such input. The bound only shows that the pass
            // ended without piling up pieces; the inputs have at most two each.
            EXPECT_LE(a.getNumIntervals(), 16);
            EXPECT_LE(b.getNumIntervals(), 16);
        }
    }
}
