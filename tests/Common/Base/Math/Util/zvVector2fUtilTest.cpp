/*
 * Checks 2D helpers for convex hulls, the smallest enclosing rectangle and segment crossing. A
 * hull runs counter-clockwise and is closed: its first point is repeated at the end, so a hull of
 * four corners has five entries. Where several answers are equally right, such as duplicate points
 * or a free starting corner, the tests accept any of them. Degenerate input and output arrays that
 * are too small are covered as well.
 */
#include <Common/Base/Math/Util/zvVector2fUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    zvArray<zvVector2f> pointsOf(std::initializer_list<zvVector2f> l)
    {
        zvArray<zvVector2f> a;
        for (const zvVector2f& p : l)
            a.pushBack(p);
        return a;
    }

    // Reserves one entry more than there are points, enough for a hull that uses every point plus
    // the repeated first index. convexHullIndices fails when the output has too little capacity,
    // so the reserve cannot be dropped.
    std::vector<int> hullOf(const zvArray<zvVector2f>& pts)
    {
        zvArray<int> out;
        out.reserve(pts.getSize() + 1);
        EXPECT_EQ(zvVector2fUtil::convexHullIndices(pts, out), ZV_SUCCESS);
        return std::vector<int>(out.begin(), out.end());
    }
} // namespace

TEST(Vector2Util, HullOfSquareWithDuplicatedCorner)
{
    const zvArray<zvVector2f> pts = pointsOf({{1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}, {0.5f, 0}});
    // Counter-clockwise from the lowest-left corner; the edge midpoint (0.5, 0) is left out.
    const std::vector<int> h = hullOf(pts);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h.front(), 1);
    EXPECT_EQ(h.back(), 1);
    EXPECT_EQ(h[1], 2);
    // Points 0 and 4 are both (1, 1), so either index is a correct answer for this corner.
    EXPECT_TRUE(h[2] == 0 || h[2] == 4);
    EXPECT_EQ(h[3], 3);

    zvArray<zvVector2f> hull;
    ASSERT_EQ(zvVector2fUtil::convexHull(pts, hull), ZV_SUCCESS);
    ASSERT_EQ(hull.getSize(), 5);
    EXPECT_TRUE(hull[2] == zvVector2f(1, 1));
}

TEST(Vector2Util, DegenerateHulls)
{
    // Points on one line give a flat hull that goes from the lowest point to the highest and back;
    // the middle point (2, 3) is dropped.
    EXPECT_EQ(hullOf(pointsOf({{2, 5}, {2, -1}, {2, 3}})), (std::vector<int>{1, 0, 1}));
    // Identical points give a single index with no closing repeat, and which of the three it is
    // stays open.
    const std::vector<int> same = hullOf(pointsOf({{4, 4}, {4, 4}, {4, 4}}));
    ASSERT_EQ(same.size(), 1u);
    EXPECT_TRUE(same[0] >= 0 && same[0] < 3);
    EXPECT_EQ(hullOf(pointsOf({{0, 0}, {3, 1}})), (std::vector<int>{0, 1, 0}));

    zvTest::MessageCapture cap;
    const zvArray<zvVector2f> pts = pointsOf({{0, 0}, {1, 0}, {0, 1}});
    zvArray<int> small;
    // Three points can need four entries, so a capacity of 2 must fail and leave the output empty.
    small.reserve(2);
    EXPECT_EQ(zvVector2fUtil::convexHullIndices(pts, small), ZV_FAILURE);
    EXPECT_TRUE(cap.hasId(0x52C91212));
    EXPECT_EQ(small.getSize(), 0);

    zvArray<zvVector2f> none, out;
    EXPECT_EQ(zvVector2fUtil::convexHull(none, out), ZV_FAILURE);
    EXPECT_TRUE(cap.hasId(0x1A776041));
}

TEST(Vector2Util, PolylineHull)
{
    zvTest::MessageCapture cap;
    zvArray<int> out;
    // The old entry must be gone afterwards: the size check expects only the five entries of the
    // closed hull.
    out.pushBack(99);
    const zvArray<zvVector2f> quad = pointsOf({{0, 0}, {2, 0}, {3, 2}, {0, 1}});
    ASSERT_EQ(zvVector2fUtil::convexHullSimplePolyline(quad, out), ZV_SUCCESS);
    ASSERT_EQ(out.getSize(), 5);
    EXPECT_EQ(out[0], out[4]);
    // The hull may start at any corner, so the closing repeat is left off and the indices are
    // sorted before comparing.
    std::vector<int> seen(out.begin(), out.end() - 1);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    // Counter-clockwise: every consecutive turn is to the left.
    for (int i = 0; i + 2 < out.getSize(); ++i)
        EXPECT_TRUE(quad[out[i + 2]].leftOfLine(quad[out[i]], quad[out[i + 1]]));

    // A concave polyline: the reflex vertex is dropped.
    const zvArray<zvVector2f> concave = pointsOf({{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}});
    ASSERT_EQ(zvVector2fUtil::convexHullSimplePolyline(concave, out), ZV_SUCCESS);
    // Four corners remain, plus the closing repeat. Vertex 2 at (2, 1) lies inside the hull and
    // must not appear.
    EXPECT_EQ(out.getSize(), 5);
    EXPECT_EQ(std::count(out.begin(), out.end(), 2), 0);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(Vector2Util, MinimumAreaRectangle)
{
    const zvArray<zvVector2f> rect = pointsOf({{1, 1}, {5, 1}, {5, 3}, {1, 3}, {2, 2}});
    zvVector2f c(9, 9), a0(9, 9), a1(9, 9);
    zvResult r = ZV_FAILURE;
    const float area = zvVector2fUtil::minimumAreaRectangle(rect, c, a0, a1, r);
    EXPECT_EQ(r, ZV_SUCCESS);
    EXPECT_NEAR(area, 8.0f, 1e-4f);
    EXPECT_NEAR(c.m_x, 3.0f, 1e-4f);
    EXPECT_NEAR(c.m_y, 2.0f, 1e-4f);
    // The axes are half-extents: a 4 by 2 rectangle gives lengths 2 and 1, so the squares are 4
    // and 1. Which axis comes first is left open, hence min and max.
    const float l0 = a0.lengthSquared(), l1 = a1.lengthSquared();
    EXPECT_NEAR(std::min(l0, l1), 1.0f, 1e-4f);
    EXPECT_NEAR(std::max(l0, l1), 4.0f, 1e-4f);

    zvVector2f c2(9, 9);
    // A single point counts as success, but the area is a huge value and the centre is left as the
    // caller set it. The result code alone does not show that a rectangle was found.
    const float none = zvVector2fUtil::minimumAreaRectangle(pointsOf({{1, 2}}), c2, a0, a1, r);
    EXPECT_EQ(r, ZV_SUCCESS);
    EXPECT_EQ(none, 3.40282002e38f);
    EXPECT_TRUE(c2 == zvVector2f(9, 9));
}

TEST(Vector2Util, StrictSegmentIntersection)
{
    const zvVector2f o(0, 0), a(2, 2), b(0, 2), c(2, 0);
    // Only a crossing inside both segments counts. These two diagonals meet at (1, 1); the cases
    // below merely touch or never meet.
    EXPECT_TRUE(zvVector2fUtil::segmentsIntersectStrictly(o, a, b, c));
    EXPECT_FALSE(zvVector2fUtil::segmentsIntersectStrictly(o, b, c, a)); // parallel
    EXPECT_FALSE(zvVector2fUtil::segmentsIntersectStrictly(o, a, a, c)); // shared end point
    EXPECT_FALSE(zvVector2fUtil::segmentsIntersectStrictly(o, c, zvVector2f(1, 0), zvVector2f(1, 5))); // T at end
}
