// Exact predicates and rounded constructions of the sweep-line cutter's grid.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterIntersection.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zvaiNewFaceCutterUtil;

namespace
{
    /// floor(n / d) without the rounding of the cutter's own quotients.
    zvInt64 floorDiv(zvInt64 n, zvInt64 d)
    {
        // C++ division truncates toward zero, so a quotient with a remainder and operands of
        // unlike sign is one too high. For -7 / 2, q is -3 with remainder -1 and becomes -4; -6 /
        // 2 has no remainder and stays -3.
        zvInt64 q = n / d;
        if (n % d != 0 && ((n < 0) != (d < 0)))
            --q;
        return q;
    }
} // namespace

TEST(zvaiNewFaceCutterPredicatesTest, SmallCasesGiveTheirExactValues)
{
    zvTest::MessageCapture capture;
    const Difference d1 = Vec2(0, 16383) - Vec2(16383, 0);
    EXPECT_EQ(-16383, d1.m_dx);
    EXPECT_EQ(16383, d1.m_dy);
    const Difference d2 = Vec2(5, 0) - Vec2(4, 1);
    EXPECT_EQ(1, d2.m_dx);
    EXPECT_EQ(-1, d2.m_dy);

    // The value is twice the triangle's signed area, positive for a counterclockwise turn;
    // swapping the last two points flips the sign. 16383 * 16383 is 268402689, which fits in 32
    // bits.
    EXPECT_EQ(16383 * 16383, orientation3(0, 0, 16383, 0, 16383, 16383));
    EXPECT_EQ(16383 * 16383, orientation3(Vec2(0, 0), Vec2(16383, 0), Vec2(16383, 16383)));
    EXPECT_EQ(-16383 * 16383, orientation3(Vec2(0, 0), Vec2(16383, 16383), Vec2(16383, 0)));

    struct QuotientCase
    {
        zvInt32 m_a, m_b, m_c, m_round, m_floor;
    };
    // Columns are a, b, c, then a * b / c rounded and floored. Halves round up toward positive
    // infinity: 0.5 gives 1, -0.5 gives 0 and -1.5 gives -1, while the floor of -1.5 is -2. A
    // negative divisor has to follow the same rules. The last row's product is 536805378, an exact
    // multiple of 3.
    const QuotientCase quotients[] = {
        {1, 1, 2, 1, 0},    {-1, 1, 2, 0, -1}, {1, -1, 2, 0, -1}, {-3, 1, 2, -1, -2},
        {3, 1, -2, -1, -2}, {-3, 1, -2, 2, 1}, {7, 3, 7, 3, 3},   {16383, 16383 * 2, 3, 178935126, 178935126},
    };
    for (const QuotientCase& q : quotients)
    {
        EXPECT_EQ(q.m_round, divRound(q.m_a, q.m_b, q.m_c)) << q.m_a << "*" << q.m_b << "/" << q.m_c;
        EXPECT_EQ(q.m_floor, divFloor(q.m_a, q.m_b, q.m_c)) << q.m_a << "*" << q.m_b << "/" << q.m_c;
    }

    // Taken together, the four results give the bits: 1 for x = 0, 2 for y = 0, 4 for x = 16383
    // and 8 for y = 16383. A corner has two of them, so (0, 16383) is 1 + 8 = 9, and an inner
    // point has none.
    EXPECT_EQ(3, getSideMask(Vec2(0, 0)));
    EXPECT_EQ(12, getSideMask(Vec2(16383, 16383)));
    EXPECT_EQ(0, getSideMask(Vec2(5, 9)));
    EXPECT_EQ(9, getSideMask(Vec2(0, 16383)));

    // The line runs in +x at y = 10, so its right side is below it. (5, 7) is pulled up onto the
    // line; (5, 12) on the left and (5, 10) on the line stay where they are.
    EXPECT_EQ(Vec2(5, 10), snapToLine(Vec2(0, 10), Vec2(10, 10), Vec2(5, 7)));
    EXPECT_EQ(Vec2(5, 12), snapToLine(Vec2(0, 10), Vec2(10, 10), Vec2(5, 12)));
    EXPECT_EQ(Vec2(5, 10), snapToLine(Vec2(0, 10), Vec2(10, 10), Vec2(5, 10)));

    // The exact middle is (2.5, 3.5), and both halves are rounded down.
    EXPECT_EQ(Vec2(2, 3), midpoint(Vec2(1, 2), Vec2(4, 5)));
    EXPECT_TRUE(slopeLess(Vec2(0, 0), Vec2(5, 1), Vec2(0, 0), Vec2(5, 2)));
    // A vertical direction, here (0, 1), counts as steeper than (5, 100), although its slope has
    // no finite quotient.
    EXPECT_TRUE(slopeLess(Vec2(0, 0), Vec2(5, 100), Vec2(0, 0), Vec2(0, 1)));
    EXPECT_TRUE(isStrictlyInside(Vec2(0, 0), Vec2(4, 4), Vec2(2, 2)));
    EXPECT_FALSE(isStrictlyInside(Vec2(0, 0), Vec2(4, 4), Vec2(4, 4)));
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterPredicatesTest, SnappedPointsNeverLieRightOfTheLine)
{
    zvTest::MessageCapture capture;
    // The fixed seed makes a failing point come up again in the next run.
    std::mt19937 rng(197);
    std::uniform_int_distribution<int> coord(1000, 15000);
    for (int i = 0; i < 20000; ++i)
    {
        const Vec2 a(coord(rng), coord(rng));
        const Vec2 b(coord(rng), coord(rng));
        // Equal points give no direction, and the projection below would divide by zero.
        if (a == b)
            continue;
        const Vec2 c(coord(rng), coord(rng));
        // Only points whose foot on the line lies in the domain.
        const Difference ab = b - a;
        // t is the foot's position along the line, 0 at a and 1 at b; it may lie outside that
        // range, as the line is not cut off at its ends. The margin of one cell below leaves room
        // for rounding the foot within the domain.
        const double t = double(dot(ab, c - a)) / (double(ab.m_dx) * ab.m_dx + double(ab.m_dy) * ab.m_dy);
        const double fx = a.getX() + t * ab.m_dx;
        const double fy = a.getY() + t * ab.m_dy;
        if (fx < 1 || fy < 1 || fx > DOMAIN_INT_MAX - 1 || fy > DOMAIN_INT_MAX - 1)
            continue;
        const Vec2 s = snapToLine(a, b, c);
        ASSERT_GE(orientation3(a, b, s), 0);
        if (orientation3(a, b, c) < 0)
        {
            // On the line or within one cell of it.
            const Difference d = b - a;
            const double len = std::sqrt(double(d.m_dx) * d.m_dx + double(d.m_dy) * d.m_dy);
            // orientation3 divided by the length is the distance from the line in cells. Rounding
            // within one cell can move a point by up to the cell's diagonal, about 1.41, which 1.5
            // just covers.
            ASSERT_LE(double(orientation3(a, b, s)) / len, 1.5);
        }
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterPredicatesTest, SegmentsTouchingAtAnEndOrOnlyCollinearNeverCross)
{
    zvTest::MessageCapture capture;
    Vec2 out(0, 0);
    // The first pair shares only its end point (10, 10), the second overlaps along y = 0 from x =
    // 2 to 10, and the third runs above the first segment without meeting it.
    EXPECT_FALSE(computeIntersection(Vec2(0, 0), Vec2(10, 10), Vec2(0, 10), Vec2(10, 10), out));
    EXPECT_FALSE(computeIntersection(Vec2(0, 0), Vec2(10, 0), Vec2(2, 0), Vec2(12, 0), out));
    EXPECT_FALSE(computeIntersection(Vec2(0, 0), Vec2(10, 0), Vec2(2, 1), Vec2(12, 3), out));
    // A start on the other segment crosses there.
    ASSERT_TRUE(computeIntersection(Vec2(0, 0), Vec2(10, 0), Vec2(4, 0), Vec2(12, 5), out));
    EXPECT_EQ(Vec2(4, 0), out);
    ASSERT_TRUE(computeIntersection(Vec2(0, 0), Vec2(10, 10), Vec2(0, 9), Vec2(10, 0), out));
    EXPECT_EQ(Vec2(4, 4), out); // (90/19, 90/19) rounded down
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterPredicatesTest, CrossingsAreTheFloorOfTheExactPointFromEitherSegment)
{
    zvTest::MessageCapture capture;
    std::mt19937 rng(0x5EED);
    std::uniform_int_distribution<int> coord(0, DOMAIN_INT_MAX);
    int crossings = 0;
    for (int i = 0; i < 100000; ++i)
    {
        Vec2 p[4];
        for (Vec2& v : p)
            v = Vec2(coord(rng), coord(rng));
        if (p[0] == p[1] || p[2] == p[3])
            continue;
        // Both segments are handed over with their lexicographically smaller end first.
        if (lessLex(p[1], p[0]))
            std::swap(p[0], p[1]);
        if (lessLex(p[3], p[2]))
            std::swap(p[2], p[3]);
        const Vec2 a = p[0], b = p[1], c = p[2], d = p[3];
        // tNum / denom is the crossing's position along a-b and uNum / denom the one along c-d.
        // The test for 0 to 1 is made without dividing, so it stays exact, but the inequalities
        // turn round when denom is negative.
        const zvInt64 denom = zvInt64(cross(b - a, d - c));
        const zvInt64 tNum = zvInt64(cross(c - a, d - c));
        const zvInt64 uNum = zvInt64(cross(c - a, b - a));
        const bool strictlyInside = denom != 0 && (denom > 0 ? (tNum > 0 && tNum < denom && uNum > 0 && uNum < denom)
                                                             : (tNum < 0 && tNum > denom && uNum < 0 && uNum > denom));
        Vec2 out(0, 0), out2(0, 0);
        const bool found = computeIntersection(a, b, c, d, out);
        const bool found2 = computeIntersection(c, d, a, b, out2);
        ASSERT_EQ(found, found2);
        // The check goes one way only: a crossing inside both segments must be found. For segments
        // that touch at an end, this loop asks just that both argument orders agree.
        if (strictlyInside)
        {
            ASSERT_TRUE(found);
        }
        if (found)
        {
            ++crossings;
            // A difference of up to 16383 times a cross product of up to 2 * 16383 * 16383 is
            // about 8.8e12, so the product has to be formed in 64 bits.
            const zvInt64 x = a.getX() + floorDiv(zvInt64(b.getX() - a.getX()) * tNum, denom);
            const zvInt64 y = a.getY() + floorDiv(zvInt64(b.getY() - a.getY()) * tNum, denom);
            ASSERT_EQ(x, out.getX());
            ASSERT_EQ(y, out.getY());
            ASSERT_EQ(out, out2);
        }
    }
    // Keeps the loop from passing with hardly any crossing compared.
    EXPECT_GT(crossings, 10000);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterPredicatesTest, IntersectsBeforeComparesHeightsAtTheSweepLine)
{
    struct Case
    {
        Vec2 m_a, m_b, m_c, m_d, m_sweep;
        bool m_expected;
    };
    const Case cases[] = {
        // Upper (0,10)->(10,0) and lower (0,0)->(10,10) have crossed by x = 6.
        {Vec2(0, 10), Vec2(10, 0), Vec2(0, 0), Vec2(10, 10), Vec2(6, 0), true},
        {Vec2(0, 10), Vec2(10, 0), Vec2(0, 0), Vec2(10, 10), Vec2(4, 0), false},
        {Vec2(0, 10), Vec2(10, 0), Vec2(0, 0), Vec2(10, 10), Vec2(5, 0), false},
        // A vertical lower segment stands at the sweep point's height.
        {Vec2(0, 10), Vec2(10, 0), Vec2(5, 0), Vec2(5, 20), Vec2(5, 6), true},
        {Vec2(0, 10), Vec2(10, 0), Vec2(5, 0), Vec2(5, 20), Vec2(5, 4), false},
    };
    for (const Case& c : cases)
    {
        // At x = 6 the upper segment is at 4 and the lower at 6, so they have crossed; at x = 4
        // they are at 6 and 4. At x = 5 both are at 5, and equal heights don't count as crossed.
        EXPECT_EQ(c.m_expected, intersectsBefore(c.m_a, c.m_b, c.m_c, c.m_d, c.m_sweep))
            << c.m_sweep.getX() << "," << c.m_sweep.getY();
    }
}

TEST(zvaiNewFaceCutterPredicatesTest, FarthestPairAndAngleSortOnASmallLoop)
{
    // (1, 1) and (9, 9) are farthest apart, with a squared distance of 128 against 82 for the next
    // pair. A single point answers with index 0 twice.
    const Vec2 loop[] = {Vec2(1, 1), Vec2(5, 2), Vec2(9, 9), Vec2(0, 8)};
    int i = -1, j = -1;
    findFarthestPair(loop, 4, i, j);
    EXPECT_EQ(0, i);
    EXPECT_EQ(2, j);
    findFarthestPair(loop, 1, i, j);
    EXPECT_EQ(0, i);
    EXPECT_EQ(0, j);

    // The angles about the origin are 90, 45, 0 and about 59 degrees; the result runs
    // counterclockwise from the x axis.
    Vec2 fan[] = {Vec2(0, 5), Vec2(5, 5), Vec2(5, 0), Vec2(3, 5)};
    sortByAngle(fan, 4, Vec2(0, 0));
    EXPECT_EQ(Vec2(5, 0), fan[0]);
    EXPECT_EQ(Vec2(5, 5), fan[1]);
    EXPECT_EQ(Vec2(3, 5), fan[2]);
    EXPECT_EQ(Vec2(0, 5), fan[3]);
}
