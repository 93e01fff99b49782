/*
 * Exercises the planar hull helpers one by one and then the whole path from a point cloud to a
 * silhouette. Loops are closed, with the last point a copy of the first, so a loop of n corners
 * holds n + 1 points. The small tests use shapes whose results can be worked out by hand,
 * including degenerate input and outputs with too little capacity. The random test at the end
 * compares silhouettes with a separate hull computed in double precision by the helpers in the
 * anonymous namespace. Message captures show whether a call reported anything, so they must exist
 * before the call they watch.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Support/Ai/zvaiSilhouetteTestParameters.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    const zvVector4f s_up(0.0f, 0.0f, 1.0f, 0.0f);

    zvQTransformf identity()
    {
        zvQTransformf t;
        t.setIdentity();
        return t;
    }

    // Clears the loop and refills it at height 0. The pushes do not check for room, so the loop's
    // capacity must be at least the number of pairs; the fullest case here is the four-point
    // triangle in a loop of four.
    void fill(zvArrayBase<zvVector4f>& loop, const std::vector<std::pair<float, float>>& xy)
    {
        loop.clear();
        for (const auto& p : xy)
        {
            loop.pushBackUnchecked(zvVector4f(p.first, p.second, 0.0f, 0.0f));
        }
    }

    float distance2d(const zvVector4f& a, float x, float y)
    {
        return std::hypot(a.getComponent<0>() - x, a.getComponent<1>() - y);
    }

    /// Distance from p to the line through a and b in the plane.
    float lineDistance(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
    {
        const float dx = b.getComponent<0>() - a.getComponent<0>();
        const float dy = b.getComponent<1>() - a.getComponent<1>();
        const float px = p.getComponent<0>() - a.getComponent<0>();
        const float py = p.getComponent<1>() - a.getComponent<1>();
        // The cross product is the area spanned by the edge and the point, so dividing by the edge
        // length leaves the height. The points a and b must differ, or this divides by zero.
        return std::fabs(dx * py - dy * px) / std::hypot(dx, dy);
    }

    // ---- exact reference in double precision ----

    struct P2
    {
        double x, y;
    };

    // Positive when b lies left of the ray from o through a, zero when the three are in line,
    // negative when it lies to the right.
    double cross(const P2& o, const P2& a, const P2& b)
    {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }

    /// Counter-clockwise hull, not closed, collinear points left out.
    std::vector<P2> exactHull(std::vector<P2> pts)
    {
        // Sorting by x and then y lets one sweep build the lower chain and the sweep back build
        // the upper one. The input must not be empty, because size() - 1 is taken below.
        std::sort(pts.begin(), pts.end(),
                  [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        std::vector<P2> h(2 * pts.size());
        size_t k = 0;
        for (size_t i = 0; i < pts.size(); ++i)
        {
            // Popping on zero as well as on a right turn is what leaves out collinear and repeated
            // points.
            while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
                --k;
            h[k++] = pts[i];
        }
        // The upper chain starts on top of the finished lower one. The bound t = k + 1 keeps the
        // popping from eating into the lower chain, and the sweep starts at the last point but one
        // because the last is already on the hull.
        for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;)
        {
            while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
                --k;
            h[k++] = pts[i];
        }
        // The backward sweep ends on the starting point again, so that duplicate is cut off.
        h.resize(k - 1);
        return h;
    }

    double segmentDistance(const P2& p, const P2& a, const P2& b)
    {
        const double dx = b.x - a.x, dy = b.y - a.y;
        double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        // Without the clamp, a point past an end of the segment would be measured against the
        // endless line and come out too near. The ends must differ; exactHull never yields equal
        // neighbours.
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }

    /// 0 inside the counter-clockwise hull, else the distance to it.
    double outsideDistance(const P2& p, const std::vector<P2>& hull)
    {
        bool inside = true;
        double best = 1e300;
        for (size_t i = 0; i < hull.size(); ++i)
        {
            const P2& a = hull[i];
            const P2& b = hull[(i + 1) % hull.size()];
            // Being inside means being on or left of each edge. For the unit square and p = (2,
            // 0.5), the edge from (1, 0) to (1, 1) gives a cross product of -1, so p is outside
            // and the nearest segment is 1 away.
            inside = inside && cross(a, b, p) >= 0;
            best = std::min(best, segmentDistance(p, a, b));
        }
        return inside ? 0.0 : best;
    }

    /// p placed by the float transform, in double.
    P2 placed(const zvQTransformf& t, const zvVector4f& v)
    {
        const double qx = t.m_rotation.getComponent<0>(), qy = t.m_rotation.getComponent<1>(),
                     qz = t.m_rotation.getComponent<2>(), qw = t.m_rotation.getComponent<3>();
        const double px = v.getComponent<0>(), py = v.getComponent<1>(), pz = v.getComponent<2>();
        // v' = v + 2w(q x v) + 2 q x (q x v)
        const double cx = qy * pz - qz * py, cy = qz * px - qx * pz, cz = qx * py - qy * px;
        // Only x and y are finished, since the reference hull lives in the plane across up. The
        // formula needs a unit quaternion: a half turn about z, (0, 0, 1, 0), takes (1, 0, 0) to x
        // = 1 + 2 * -1 = -1.
        const double ccx = qy * cz - qz * cy, ccy = qz * cx - qx * cz;
        return {px + 2 * (qw * cx + ccx) + t.m_translation.getComponent<0>(),
                py + 2 * (qw * cy + ccy) + t.m_translation.getComponent<1>()};
    }
} // namespace

TEST(zvaiConvex2dUtils, DegenerateCloudsGiveNoSilhouette)
{
    const zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    // Seen along up, the first cloud is one straight line despite its point at height 5, and the
    // second collapses to a single spot. The radius of 0.1 passed below must not turn such input
    // into a thin or round silhouette.
    const std::vector<std::vector<zvVector4f>> clouds = {
        {zvVector4f(0, 0, 0), zvVector4f(1, 1, 0), zvVector4f(2, 2, 5), zvVector4f(3, 3, 0)},
        {zvVector4f(1, 2, 0), zvVector4f(1, 2, 3), zvVector4f(1, 2, -1)},
        {zvVector4f(4, 4, 4)},
        {},
    };
    for (const std::vector<zvVector4f>& cloud : clouds)
    {
        zvLocalArray<zvVector4f> loop(128);
        EXPECT_FALSE(zvaiConvex2dUtils::getSilhouetteFromPointCloud(cloud.data(), int(cloud.size()), params, identity(),
                                                                    zvSimdReal(0.1f), zvSimdReal(0.01f), loop))
            << cloud.size();
    }
}

TEST(zvaiConvex2dUtils, BuildConvexHullPlacesAndClosesTheHullOrFailsWithoutRoom)
{
    // The corners sit at height 3 and the inner point at height 1. After the move by 30 each hull
    // point must be at 33; a 31 would mean the inner point had been kept.
    const std::vector<zvVector4f> square = {zvVector4f(1, 1, 3), zvVector4f(0, 0, 3), zvVector4f(0.5f, 0.5f, 1),
                                            zvVector4f(1, 0, 3), zvVector4f(0, 1, 3)};
    zvQTransformf t;
    t.m_rotation.setIdentity();
    t.m_translation.set(10.0f, 20.0f, 30.0f, 0.0f);
    zvLocalArray<zvVector4f> loop(16);
    ASSERT_TRUE(zvaiConvex2dUtils::buildConvexHull(square.data(), 5, s_up, zvVector4f(1, 0, 0), t, loop));
    ASSERT_EQ(5, loop.getSize());
    EXPECT_TRUE(loop[0].allExactlyEqual<3>(loop[4]));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(33.0f, loop[i].getComponent<2>()) << "placed, not flattened";
    }
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiConvexSilhouette::validateHull(loop, s_up));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    zvLocalArray<zvVector4f> small(4);
    // The loop starts with a stale point, so the size of 0 below proves that a failed build
    // empties its output and does not merely leave it untouched. Four slots are one short of the
    // square's closed loop.
    small.pushBackUnchecked(zvVector4f(9, 9, 9));
    EXPECT_FALSE(zvaiConvex2dUtils::buildConvexHull(square.data(), 5, s_up, zvVector4f(1, 0, 0), t, small));
    EXPECT_EQ(0, small.getSize());
}

TEST(zvaiConvex2dUtils, PointCloudIntoTooSmallAnOutputFails)
{
    // The hull of a square needs five points; an output of four is no silhouette.
    const std::vector<zvVector4f> square = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0),
                                            zvVector4f(0, 1, 0)};
    zvLocalArray<zvVector4f> loop(4);
    zvTest::MessageCapture capture;
    EXPECT_FALSE(zvaiConvex2dUtils::getSilhouetteFromPointCloud(square.data(), 4, zvaiTest::worldSilhouetteParameters(),
                                                                identity(), zvSimdReal(0.0f), zvSimdReal(0.01f), loop));
    EXPECT_TRUE(capture.contains("n <= getCapacity()")) << capture.text();
    // Failure must be reported and returned, and the size must still not run past the capacity.
    EXPECT_LE(loop.getSize(), loop.getCapacity());
}

TEST(zvaiConvex2dUtils, ZeroRadiusGivesTheFlattenedHull)
{
    // The heights all differ and the last point is inside the square. With no growth and no
    // rotation the corners pass through unrounded, which is why exact comparisons with 0 and 2
    // work.
    const std::vector<zvVector4f> cube = {zvVector4f(0, 0, 0), zvVector4f(2, 0, 1), zvVector4f(2, 2, 2),
                                          zvVector4f(0, 2, 3), zvVector4f(1, 1, 7)};
    zvLocalArray<zvVector4f> loop(128);
    ASSERT_TRUE(zvaiConvex2dUtils::getSilhouetteFromPointCloud(cube.data(), 5, zvaiTest::worldSilhouetteParameters(),
                                                               identity(), zvSimdReal(0.0f), zvSimdReal(0.01f), loop));
    ASSERT_EQ(5, loop.getSize());
    for (int i = 0; i < loop.getSize(); ++i)
    {
        EXPECT_EQ(0.0f, loop[i].getComponent<2>());
        const float x = loop[i].getComponent<0>();
        const float y = loop[i].getComponent<1>();
        EXPECT_TRUE((x == 0.0f || x == 2.0f) && (y == 0.0f || y == 2.0f)) << x << " " << y;
    }
}

TEST(zvaiConvex2dUtils, WeldDropsClosePointsButKeepsFour)
{
    zvLocalArray<zvVector4f> loop(16);
    fill(loop, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    zvaiConvex2dUtils::weld(loop, zvSimdReal(0.01f));
    EXPECT_EQ(5, loop.getSize());

    // The points (1, 0) and (1, 0.05) are 0.05 apart yet weld at 0.01, which fits a tolerance on
    // squared length: 0.05 * 0.05 = 0.0025. The earlier point survives, so index 2 holds the
    // corner at y = 1.
    fill(loop, {{0, 0}, {1, 0}, {1, 0.05f}, {1, 1}, {0, 1}, {0, 0}});
    zvaiConvex2dUtils::weld(loop, zvSimdReal(0.01f));
    ASSERT_EQ(5, loop.getSize());
    EXPECT_EQ(1.0f, loop[2].getComponent<1>());

    // A point just before the closing one, close to the first.
    fill(loop, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.05f}, {0, 0}});
    zvaiConvex2dUtils::weld(loop, zvSimdReal(0.01f));
    // The extra point has to go, not the closing one, or the loop would no longer end on its first
    // point.
    ASSERT_EQ(5, loop.getSize());
    EXPECT_TRUE(loop[4].allExactlyEqual<3>(loop[0]));

    // Everything within the tolerance: never fewer than 4.
    fill(loop, {{0, 0}, {0.01f, 0}, {0.02f, 0}, {0.03f, 0}, {0.04f, 0}, {0, 0}});
    zvaiConvex2dUtils::weld(loop, zvSimdReal(0.01f));
    EXPECT_EQ(4, loop.getSize());
    EXPECT_TRUE(loop[3].allExactlyEqual<3>(loop[0]));

    // A NaN that follows a point is welded away unseen; a first point is checked.
    fill(loop, {{std::nanf(""), 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 1.5f}, {std::nanf(""), 0}});
    zvTest::MessageCapture capture;
    zvaiConvex2dUtils::weld(loop, zvSimdReal(0.01f));
    EXPECT_TRUE(capture.contains("Corrupt points data")) << capture.text();
    EXPECT_GE(loop.getSize(), 4);
}

TEST(zvaiConvex2dUtils, RemoveColinearDropsStraightCorners)
{
    zvLocalArray<zvVector4f> loop(16);
    // The point (0.5, 0) lies on the edge from (0, 0) to (1, 0) and is dropped, so index 1 becomes
    // the corner at x = 1.
    fill(loop, {{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    zvaiConvex2dUtils::removeColinear(zvSimdReal(0.005f), s_up, loop);
    ASSERT_EQ(5, loop.getSize());
    EXPECT_EQ(1.0f, loop[1].getComponent<0>());

    // The straight corner at the closing point goes too.
    fill(loop, {{0.5f, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0.5f, 0}});
    zvaiConvex2dUtils::removeColinear(zvSimdReal(0.005f), s_up, loop);
    ASSERT_EQ(5, loop.getSize());
    EXPECT_TRUE(loop[4].allExactlyEqual<3>(loop[0]));
    // Dropping the shared first and last point makes (1, 0) the new start, so the closing copy has
    // to be rewritten to match it.
    EXPECT_EQ(1.0f, loop[0].getComponent<0>());

    // The corner at (1, 0) is almost straight, but a triangle is already at the minimum of four
    // points, so it stays.
    fill(loop, {{0, 0}, {1, 0}, {2, 0.001f}, {0, 0}});
    zvaiConvex2dUtils::removeColinear(zvSimdReal(0.005f), s_up, loop);
    EXPECT_EQ(4, loop.getSize());
}

TEST(zvaiConvex2dUtils, ExpandByRad2MitresSquareCorners)
{
    zvLocalArray<zvVector4f> loop(16);
    fill(loop, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    zvaiConvex2dUtils::expandByRad2(loop, s_up, zvSimdReal(1.0f), 0.4f);
    ASSERT_EQ(5, loop.getSize());
    // A right-angled corner turns by 90 degrees, and the cosine of half of that, 0.707, is above
    // the 0.4 passed in, so each corner moves to a single mitre point. That point is 1 / 0.707 =
    // 1.414 from the old corner, which takes (0, 0) to (-1, -1).
    const float expected[4][2] = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i][0], loop[i].getComponent<0>(), 1e-5f) << i;
        EXPECT_NEAR(expected[i][1], loop[i].getComponent<1>(), 1e-5f) << i;
    }
    EXPECT_NEAR(std::sqrt(2.0f), distance2d(loop[0], 0, 0), 1e-5f);
    EXPECT_TRUE(loop[4].allExactlyEqual<3>(loop[0]));
}

TEST(zvaiConvex2dUtils, ExpandByRad2BevelsASharpCornerWhileThereIsRoom)
{
    // The half angle at the apex. The outline turns there by 160 degrees, and the cosine of 80 is
    // 0.17, below 0.4, so the apex is bevelled. The other two corners turn by 100 degrees, and the
    // cosine of 50 is 0.64, so they keep their mitres.
    const float a = 10.0f * 3.14159265f / 180.0f;
    const std::vector<std::pair<float, float>> triangle = {
        {0, 0}, {5 * std::cos(a), -5 * std::sin(a)}, {5 * std::cos(a), 5 * std::sin(a)}, {0, 0}};
    const float r = 0.5f;

    zvLocalArray<zvVector4f> roomy(16);
    fill(roomy, triangle);
    // The expansion works in place, so the original corners are copied out first for the distance
    // checks.
    const zvVector4f apex = roomy[0];
    const zvVector4f b = roomy[1];
    const zvVector4f c = roomy[2];
    zvaiConvex2dUtils::expandByRad2(roomy, s_up, zvSimdReal(r), 0.4f);
    // Two bevel points, two mitres and the closing copy. The loop runs counter-clockwise, so the
    // bevel point on the upper edge, coming from c, precedes the one on the lower edge towards b.
    ASSERT_EQ(5, roomy.getSize());
    // Two bevel points at the apex: each on its edge's offset line, both r beyond the apex along the bisector.
    EXPECT_NEAR(r, lineDistance(roomy[0], c, apex), 1e-5f);
    EXPECT_NEAR(r, lineDistance(roomy[1], apex, b), 1e-5f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(-r, roomy[i].getComponent<0>(), 1e-5f) << i;
    }
    EXPECT_GT(roomy[0].getComponent<1>(), 0.0f);
    EXPECT_LT(roomy[1].getComponent<1>(), 0.0f);
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiConvexSilhouette::validateHull(roomy, s_up));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    // No spare room: a mitre, r / cos(80 degrees) from the apex, and the capacity is kept.
    zvLocalArray<zvVector4f> tight(4);
    fill(tight, triangle);
    zvaiConvex2dUtils::expandByRad2(tight, s_up, zvSimdReal(r), 0.4f);
    ASSERT_EQ(4, tight.getSize());
    // 0.5 / 0.1736 is about 2.88, far beyond the 0.4 limit that bevelling would have kept to.
    EXPECT_NEAR(r / std::cos(80.0f * 3.14159265f / 180.0f), distance2d(tight[0], 0, 0), 1e-4f);
    EXPECT_TRUE(tight[3].allExactlyEqual<3>(tight[0]));
}

TEST(zvaiConvex2dUtils, BoxSilhouettes)
{
    zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    // This adds to the radius passed in the call: 0.25 + 0.25 = 0.5, so half extents of 1, 2 and 3
    // become 1.5, 2.5 and 3.5, the height included.
    params.m_extraExpansion = 0.25f;
    const zvAabb box(zvVector4f(-1, -2, -3), zvVector4f(1, 2, 3));

    zvLocalArray<zvVector4f> loop(9);
    {
        zvTest::MessageCapture capture;
        zvaiConvex2dUtils::getSilhouetteFromAabb(params, box, zvSimdReal(0.25f), loop);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    ASSERT_EQ(5, loop.getSize());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(1.5f, std::fabs(loop[i].getComponent<0>()));
        EXPECT_EQ(2.5f, std::fabs(loop[i].getComponent<1>()));
        EXPECT_EQ(3.5f, std::fabs(loop[i].getComponent<2>())) << "placed, not flattened";
    }

    // Nine slots are demanded up front, although the result above fills only five. With eight the
    // call must report that and still stay within the capacity.
    zvLocalArray<zvVector4f> small(8);
    zvTest::MessageCapture capture;
    zvaiConvex2dUtils::getSilhouetteFromAabb(params, box, zvSimdReal(0.0f), small);
    EXPECT_TRUE(capture.contains("silhouetteOut.getCapacity() >= 9")) << capture.text();
    EXPECT_LE(small.getSize(), 8);
}

TEST(zvaiConvex2dUtils, SilhouettesOfRandomCloudsEncloseTheExactHullWithinTheMitreDistance)
{
    std::mt19937 rng(120);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    const float extra = 0.1f;
    // The largest cloud has as many points as the output loop has slots.
    for (int n : {8, 28, 128})
    {
        for (int trial = 0; trial < 40; ++trial)
        {
            std::vector<zvVector4f> cloud;
            for (int i = 0; i < n; ++i)
            {
                // One draw per statement: argument order would differ between compilers.
                const float x = coord(rng);
                const float y = coord(rng);
                cloud.push_back(zvVector4f(x, y, coord(rng), 0.0f));
            }
            zvQTransformf t;
            float c[7];
            for (float& v : c)
            {
                v = unit(rng);
            }
            // Four draws form the rotation, which must be normalized because placed() assumes a
            // unit quaternion. The other three give a move of up to 5 along each axis.
            zvVector4f q(c[0], c[1], c[2], c[3]);
            q.normalize<4, ZV_ACCURACY_FULL>();
            t.m_rotation.m_vec = q;
            t.m_translation.set(5.0f * c[4], 5.0f * c[5], 5.0f * c[6], 0.0f);

            zvLocalArray<zvVector4f> loop(128);
            // Opened before the silhouette is built, so the check for silence further down covers
            // the generation and both validations.
            zvTest::MessageCapture capture;
            ASSERT_TRUE(zvaiConvex2dUtils::getSilhouetteFromPointCloud(cloud.data(), n, params, t, zvSimdReal(extra),
                                                                       zvSimdReal(0.01f), loop));
            ASSERT_GE(loop.getSize(), 4);
            EXPECT_TRUE(zvaiConvexSilhouette::validateHull(loop, s_up)) << "closed";

            zvArray<zvVector4f> placedCloud;
            std::vector<P2> exactPoints;
            for (const zvVector4f& p : cloud)
            {
                zvVector4f w;
                w.setTransformedPos(t, p);
                placedCloud.pushBack(w);
                exactPoints.push_back(placed(t, p));
            }
            // The result is judged only through the captured messages. The cloud is placed first
            // because the loop is already in world space.
            zvaiConvex2dUtils::validateHull(placedCloud, s_up, loop, false);
            EXPECT_TRUE(capture.lines().empty()) << n << " points, trial " << trial << ": " << capture.text();

            // Mitres are taken only at corners whose half-turn cosine is at least the bevel threshold.
            const double radius = extra + params.m_extraExpansion;
            // A mitre lies at the radius divided by the half-turn cosine from its corner, so the
            // smallest allowed cosine gives the longest reach. With a radius of 0.1 and a
            // threshold of 0.4, that would be 0.25.
            const double mitreDistance = radius / params.m_bevelThreshold;
            const std::vector<P2> hull = exactHull(exactPoints);
            for (int i = 0; i < loop.getSize(); ++i)
            {
                EXPECT_EQ(0.0f, loop[i].getComponent<2>());
                const P2 p = {loop[i].getComponent<0>(), loop[i].getComponent<1>()};
                const double d = outsideDistance(p, hull);
                // The small allowance covers the gap between the float silhouette and the double
                // reference.
                EXPECT_LE(d, mitreDistance + 1e-4) << n << " points, trial " << trial << ", point " << i;
                EXPECT_GT(d, radius * 0.5) << "grown outward";
            }
        }
    }
}
