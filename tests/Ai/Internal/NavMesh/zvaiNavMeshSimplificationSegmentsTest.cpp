/*
 * Runs the border simplification on small hand-made partition outlines and checks which vertices
 * survive. A scene collects vertices and segments, run() sends them through the whole of
 * simplifySegments, and the scenes built on Removal call the convex or concave pass directly on
 * one segment. Expected results are lists of vertex indices, so they depend on the order in which
 * a scene adds its points. Later tests feed malformed segments and seeded random floors and check
 * general rules: twins stay mirrored, loops keep their winding, borders stay close to the traced
 * vertices and do not cross.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    std::vector<int> listOf(const zvArrayBase<int>& a)
    {
        return std::vector<int>(a.begin(), a.begin() + a.getSize());
    }

    /// Twins run over the same vertices the other way.
    bool reversedTwins(const zvArrayBase<zvVector4f>&, const Segment& a, const Segment& b, const zvaiNavMesh&,
                       zvResult&)
    {
        // Compares index lists, not positions, so it works because scenes share one vertex per
        // position: {0, 1, 2} and {2, 1, 0} are twins. Two empty lists also count as twins.
        const std::vector<int> la = listOf(a.m_indices), lb = listOf(b.m_indices);
        return la == std::vector<int>(lb.rbegin(), lb.rend());
    }

    /// Hand-made partition borders over one vertex array: equal positions share one vertex.
    struct Scene
    {
        zvaiNavMeshGenerationSettings m_settings;
        zvArray<zvVector4f> m_vertices;
        zvArray<Segment> m_segments;
        // Filled by the run: for each segment the index of its twin, or -1 when it has none.
        zvArray<int> m_twins;
        // One bit per vertex; a set bit makes the removal passes keep that vertex.
        zvBitField m_locked;
        zvaiSimplifySegmentsTimers m_timers;
        zvaiNavMesh m_mesh;
        /// Part 1's plane fitter; twins by their index lists, since the scenes have no mesh edges.
        Utils::SegmentPassServices m_services;
        /// One direction per partition when the partitions are seen along their own axes.
        zvArray<zvVector4f> m_partitionAxes;

        Scene()
        {
            // With up along z the outlines are projected along axis 2, the axis the directly
            // called passes and the area checks below use too.
            m_settings.m_up.set(0, 0, 1, 0);
            m_services.m_areTwins = reversedTwins;
        }

        Utils::Settings& simplification() { return m_settings.m_simplificationSettings; }

        int vertex(const zvVector4f& p)
        {
            for (int i = 0; i < m_vertices.getSize(); i++)
            {
                // Equality is exact, so borders that should meet must be given the very same
                // coordinates. New positions are numbered in order of first use, which is what the
                // expected index lists count on.
                if (m_vertices[i].equal(p).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
                {
                    return i;
                }
            }
            m_vertices.pushBack(p);
            return m_vertices.getSize() - 1;
        }

        int add(int partition, int opposite, const std::vector<zvVector4f>& points)
        {
            m_segments.setSize(m_segments.getSize() + 1);
            // The reference stays valid through the loop because vertex() can grow the vertex
            // array but does not touch the segment array.
            Segment& s = m_segments.back();
            s.m_partition = partition;
            s.m_oppositePartition = opposite;
            for (const zvVector4f& p : points)
            {
                s.m_indices.pushBack(vertex(p));
            }
            // There is one boundary entry per edge, so n indices need n - 1 entries. The lower
            // bound keeps a segment without points at 0 and not at -1.
            s.m_boundary.setSize(zvMax2(s.m_indices.getSize() - 1, 0));
            return m_segments.getSize() - 1;
        }

        /// An open segment and its twin running back over the same vertices.
        std::pair<int, int> addBorder(int partition, int opposite, std::vector<zvVector4f> points)
        {
            const int a = add(partition, opposite, points);
            // Going through the same points again finds the existing vertices, so the twin holds
            // the first segment's indices reversed and adds no vertex.
            const int b = add(opposite, partition, std::vector<zvVector4f>(points.rbegin(), points.rend()));
            return {a, b};
        }

        zvResult run(zvaiNavMeshGenerationProgressCallback* callback = ZV_NULL)
        {
            // The locks are sized once all vertices are in and cleared on every run, so a lock set
            // by hand beforehand would be lost. Tests that lock a vertex call a pass directly
            // instead.
            m_locked.setSizeAndFill(m_vertices.getSize(), 0);
            return Utils::simplifySegments(m_settings, m_vertices, m_segments, m_twins, m_mesh, m_locked, m_timers,
                                           m_partitionAxes.isEmpty() ? ZV_NULL : &m_partitionAxes, callback,
                                           m_services);
        }

        std::vector<int> indices(int s) const { return listOf(m_segments[s].m_indices); }
    };

    std::vector<zvVector4f> polygon(int n, zvReal radius, zvReal phase, bool clockwise)
    {
        std::vector<zvVector4f> points;
        for (int k = 0; k <= n; k++)
        {
            // The k % n makes the last point bit-identical to the first, so vertex() returns the
            // same index and the loop is closed. An angle of a full turn would give slightly
            // different coordinates and leave it open.
            const double a = phase + (clockwise ? -1.0 : 1.0) * 2.0 * M_PI * (k % n) / n;
            points.push_back(zvVector4f(zvReal(radius * std::cos(a)), zvReal(radius * std::sin(a)), 0.0f));
        }
        return points;
    }

    /// A 20 x 20 floor (partition 0, counter-clockwise) with a hole in its middle.
    struct HoleScene : Scene
    {
        int m_hole;

        explicit HoleScene(std::vector<zvVector4f> hole)
        {
            add(0, -1,
                {zvVector4f(-10, -10, 0), zvVector4f(10, -10, 0), zvVector4f(10, 10, 0), zvVector4f(-10, 10, 0),
                 zvVector4f(-10, -10, 0)});
            m_hole = add(0, -1, hole);
            // Only the box replacement is under test.
            simplification().m_maxBorderSimplifyArea = 0.0f;
            simplification().m_maxConcaveBorderSimplifyArea = 0.0f;
        }
    };

    // An eighth of pi turns the octagon by 22.5 degrees, so its corners sit either side of each
    // axis and four of its sides are square to the axes.
    constexpr double OCTAGON_PHASE = M_PI / 8.0;
} // namespace

TEST(zvaiNavMeshSimplificationSegments, SmallFlatHoleBecomesABox)
{
    // A clockwise octagon with its flats along the axes: its box is the square across the flats.
    HoleScene scene(polygon(8, 0.3f, OCTAGON_PHASE, true));
    // Taken before the run, because new corners are appended: the floor has 4 vertices and the
    // octagon 8, so the box's corners are 12 to 15.
    const int n = scene.m_vertices.getSize();
    ASSERT_EQ(scene.run(), ZV_SUCCESS);
    EXPECT_EQ(scene.indices(scene.m_hole), (std::vector<int>{n, n + 1, n + 2, n + 3, n}));
    EXPECT_EQ(scene.m_segments[scene.m_hole].m_boundary.getSize(), 4);
    // The flats lie 0.3 * cos(22.5 degrees) = 0.2772 from the centre, and the box is 0.002 wider
    // on each side, which gives 0.2792. The corners are listed clockwise, the direction the hole
    // ran in.
    const zvReal h = zvReal(0.3 * std::cos(M_PI / 8.0)) + 0.002f;
    const zvReal corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    for (int k = 0; k < 4; k++)
    {
        EXPECT_NEAR(scene.m_vertices[n + k].getComponent<0>(), corners[k][0], 1e-5f);
        EXPECT_NEAR(scene.m_vertices[n + k].getComponent<1>(), corners[k][1], 1e-5f);
        EXPECT_NEAR(scene.m_vertices[n + k].getComponent<2>(), 0.0f, 1e-5f);
    }
    // The floor's own outline runs the other way and is not a hole.
    EXPECT_EQ(scene.indices(0), (std::vector<int>{0, 1, 2, 3, 0}));
}

// Each row breaks one condition for the box replacement, and the hole must then come out with the
// indices it went in with.
TEST(zvaiNavMeshSimplificationSegments, HolesThatKeepTheirShape)
{
    struct Row
    {
        const char* m_name;
        std::vector<zvVector4f> m_hole;
        zvReal m_heightError;
    };
    std::vector<zvVector4f> lifted = polygon(8, 0.3f, OCTAGON_PHASE, true);
    // Vertex 2 is lifted because it is not the one repeated at the end; lifting the first point
    // alone would open the loop. Its 0.5 is well over the height error of 0.1 that this row sets.
    lifted[2].setComponent<2>(0.5f);
    // At radius 0.7 the octagon's area is about 1.39, against 0.25 at radius 0.3, the size that
    // the test above sees replaced. The counter-clockwise row runs in the floor outline's
    // direction and so is not taken for a hole.
    const Row rows[] = {
        {"four corners", polygon(4, 0.3f, OCTAGON_PHASE, true), 1.5f},
        {"over the replacement area", polygon(8, 0.7f, OCTAGON_PHASE, true), 1.5f},
        {"off its plane", lifted, 0.1f},
        {"counter-clockwise", polygon(8, 0.3f, OCTAGON_PHASE, false), 1.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        HoleScene scene(row.m_hole);
        scene.simplification().m_maxBorderHeightError = row.m_heightError;
        const std::vector<int> traced = scene.indices(scene.m_hole);
        const int n = scene.m_vertices.getSize();
        ASSERT_EQ(scene.run(), ZV_SUCCESS);
        EXPECT_EQ(scene.indices(scene.m_hole), traced);
        // An unchanged vertex count shows that no box corners were appended, not even unused ones.
        EXPECT_EQ(scene.m_vertices.getSize(), n);
    }
}

namespace
{
    struct RecordingCallback : zvaiNavMeshGenerationProgressCallback
    {
        std::vector<std::vector<int>> m_calls;
        // What stepProgress returns; false asks the simplification to stop.
        bool m_answer = true;

        bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext* c) override
        {
            // The last number records whether a context with segments was passed. The context is
            // tested first, so a null one is recorded as 0.
            m_calls.push_back({step, current, total, c && c->m_segments ? 1 : 0});
            return m_answer;
        }
    };

    /// Two partitions side by side; their shared border zigzags slightly along x = 5.
    struct TwoPartitions : Scene
    {
        int m_left, m_right;

        TwoPartitions()
        {
            // The border gets vertices 0 to 4 from bottom to top. Partition 0 lies to its left and
            // walks it upwards; partition 1 walks the twin downwards.
            const std::pair<int, int> border =
                addBorder(0, 1,
                          {zvVector4f(5, 0, 0), zvVector4f(5.05f, 2.5f, 0), zvVector4f(5, 5, 0),
                           zvVector4f(5.05f, 7.5f, 0), zvVector4f(5, 10, 0)});
            m_left = border.first;
            m_right = border.second;
            // Each outer boundary starts where its partition's side of the border ends and returns
            // to where that side began, so the two together form a closed counter-clockwise
            // outline. The two are segments 2 and 3.
            add(0, -1, {zvVector4f(5, 10, 0), zvVector4f(0, 10, 0), zvVector4f(0, 0, 0), zvVector4f(5, 0, 0)});
            add(1, -1, {zvVector4f(5, 0, 0), zvVector4f(10, 0, 0), zvVector4f(10, 10, 0), zvVector4f(5, 10, 0)});
        }
    };
} // namespace

TEST(zvaiNavMeshSimplificationSegments, TwinsEndIdenticalAndReversed)
{
    TwoPartitions scene;
    ASSERT_EQ(scene.run(), ZV_SUCCESS);
    EXPECT_EQ(scene.m_twins[scene.m_left], scene.m_right);
    EXPECT_EQ(scene.m_twins[scene.m_right], scene.m_left);
    EXPECT_EQ(scene.m_twins[2], -1);
    const std::vector<int> left = scene.indices(scene.m_left), right = scene.indices(scene.m_right);
    // The zigzag is just 0.05 deep, so the three inner vertices go. The two ends stay, since the
    // outer boundaries meet the border there.
    EXPECT_EQ(left, (std::vector<int>{0, 4}));
    EXPECT_EQ(right, std::vector<int>(left.rbegin(), left.rend()));
    EXPECT_EQ(scene.m_segments[scene.m_right].m_partition, 1);
    EXPECT_EQ(scene.m_segments[scene.m_right].m_oppositePartition, 0);
    EXPECT_TRUE(scene.m_segments[scene.m_right].isOK());
    // The boundary's corners are far larger than the area limit.
    EXPECT_EQ(scene.m_segments[2].m_indices.getSize(), 4);

    // Without a twin an internal segment stays as traced: the bookkeeping's own twin test finds
    // none here, since the scene's mesh holds none of the segments' edges.
    TwoPartitions alone;
    alone.m_services = Utils::SegmentPassServices();
    const std::vector<int> traced = alone.indices(alone.m_left);
    ASSERT_EQ(alone.run(), ZV_SUCCESS);
    EXPECT_EQ(alone.indices(alone.m_left), traced);
    EXPECT_EQ(alone.m_twins[alone.m_left], -1);
}

TEST(zvaiNavMeshSimplificationSegments, ProgressEvery99SegmentsAndStopping)
{
    Scene many;
    // Each segment has two points of its own and so nothing to remove, which leaves the progress
    // calls as the thing under test.
    for (int i = 0; i < 200; i++)
    {
        many.add(0, -1, {zvVector4f(zvReal(i), 0, 0), zvVector4f(zvReal(i) + 0.5f, 0, 0)});
    }
    RecordingCallback callback;
    ASSERT_EQ(many.run(&callback), ZV_SUCCESS);
    // Reports come at segments 0, 99 and 198, the multiples of 99 below 200. There is no closing
    // report at 200.
    EXPECT_EQ(callback.m_calls, (std::vector<std::vector<int>>{{16, 0, 200, 1}, {16, 99, 200, 1}, {16, 198, 200, 1}}));

    // A stop at the first report leaves every segment as traced and is no failure.
    HoleScene scene(polygon(8, 0.3f, OCTAGON_PHASE, true));
    const std::vector<int> traced = scene.indices(scene.m_hole);
    callback.m_answer = false;
    // The callback is used again, so the calls recorded by the first run have to go before they
    // are counted.
    callback.m_calls.clear();
    ASSERT_EQ(scene.run(&callback), ZV_SUCCESS);
    EXPECT_EQ(callback.m_calls.size(), 1u);
    EXPECT_EQ(scene.indices(scene.m_hole), traced);
}

namespace
{
    /// One segment's removal passes run directly, with an empty neighbourhood.
    struct Removal : Scene
    {
        int m_s = -1;
        // The boxes, the tree and the map stay empty, so the passes find no neighbouring border
        // that could hold a cut back, and the result depends on the segment's own shape and the
        // limits.
        zvArray<zvAabb> m_aabbs;
        zvcdDynamicAabbTree m_tree;
        Utils::PartitionSegmentMap m_map;

        // Has to run after the last vertex and segment are added, since it sizes the locks and
        // twins to match them. A test sets its own locks after this call, as it clears them all.
        void prepare()
        {
            m_locked.setSizeAndFill(m_vertices.getSize(), 0);
            m_twins.setSize(m_segments.getSize());
            for (int i = 0; i < m_twins.getSize(); i++)
            {
                m_twins[i] = -1;
            }
        }
        zvResult convex(int axisB = 2)
        {
            // The 2 projects along z for the segment's own partition; axisB is the axis for the
            // opposite side and is the same unless a test passes another.
            return Utils::simplifyConvex(m_settings, m_vertices, m_segments, m_aabbs, m_tree, m_twins, m_s, 2, axisB,
                                         m_map, m_timers.m_convexTimers, m_locked);
        }
        zvResult concave(int axisB = 2)
        {
            return Utils::simplifyConcave(m_settings, m_vertices, m_segments, m_aabbs, m_tree, m_twins, m_s, 2, axisB,
                                          m_map);
        }
    };

    /// The floor's right edge, walked upwards, with a corner at (10 + dx, 5).
    struct RightEdge : Removal
    {
        explicit RightEdge(zvReal dx)
        {
            // The vertices are numbered 0 to 6 from bottom to top, with the corner as number 3.
            // The floor lies to the left of the walk, so a positive dx is a bump out of the floor
            // and a negative one a notch into it.
            m_s = add(0, -1,
                      {zvVector4f(10, -2, 0), zvVector4f(10, 0, 0), zvVector4f(10, 4, 0), zvVector4f(10 + dx, 5, 0),
                       zvVector4f(10, 6, 0), zvVector4f(10, 10, 0), zvVector4f(10, 12, 0)});
            prepare();
        }
        zvReal cornerArea() const
        {
            // The corner's triangle has a base of 2, from y 4 to y 6, and a depth of dx. Tests set
            // their limits from this value, so a check right at the limit does not hang on
            // rounding.
            return Utils::projectedTriangleArea(m_vertices[2], m_vertices[3], m_vertices[4], 2);
        }
    };
} // namespace

TEST(zvaiNavMeshSimplificationSegments, ConvexPassCutsOnlyOutwardCornersOnTheBoundary)
{
    // A bump out of the floor is cut off, also at an area exactly at the limit; a notch into it stays.
    RightEdge bump(0.1f);
    bump.simplification().m_maxBorderSimplifyArea = bump.cornerArea();
    ASSERT_EQ(bump.convex(), ZV_SUCCESS);
    // With the bump gone all the inner vertices lie on one straight line, so just the two ends of
    // the open segment remain.
    EXPECT_EQ(bump.indices(bump.m_s), (std::vector<int>{0, 6}));

    // The notch vertex stays; its straight neighbours become outward corners once the collinear
    // vertices beyond them are gone, and go too.
    RightEdge notch(-0.1f);
    ASSERT_EQ(notch.convex(), ZV_SUCCESS);
    EXPECT_EQ(notch.indices(notch.m_s), (std::vector<int>{0, 3, 6}));

    // A locked corner keeps its place; the collinear vertices beside it go, and then (10, 4) is a
    // notch.
    RightEdge locked(0.1f);
    // Set after the constructor has called prepare(), which would clear it.
    locked.m_locked.assign(3, 1);
    ASSERT_EQ(locked.convex(), ZV_SUCCESS);
    // Once vertex 1 is gone the walk goes 6 straight up to (10, 4) and then turns right to (10.1,
    // 5). The cross product is 0 * 1 - 6 * 0.1 = -0.6, and a right turn is a notch to a
    // counter-clockwise outline, so the convex pass keeps vertex 2. Vertex 4 mirrors it.
    EXPECT_EQ(locked.indices(locked.m_s), (std::vector<int>{0, 2, 3, 4, 6}));

    // A shrink fraction of 1 switches the pass off.
    RightEdge off(0.1f);
    off.simplification().m_maxLoopShrinkFraction = 1.0f;
    ASSERT_EQ(off.convex(), ZV_SUCCESS);
    EXPECT_EQ(off.indices(off.m_s), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(zvaiNavMeshSimplificationSegments, ConcavePassFillsNotchesJustPastTheirVertex)
{
    RightEdge notch(-0.1f);
    const zvReal area = notch.cornerArea();
    // An area exactly at the concave limit is refused.
    notch.simplification().m_maxConcaveBorderSimplifyArea = area;
    const int n = notch.m_vertices.getSize();
    ASSERT_EQ(notch.concave(), ZV_SUCCESS);
    EXPECT_EQ(notch.indices(notch.m_s), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    notch.simplification().m_maxConcaveBorderSimplifyArea = area * 1.01f;
    ASSERT_EQ(notch.concave(), ZV_SUCCESS);
    const std::vector<int> filled = notch.indices(notch.m_s);
    // Seven entries become six: the notch vertex and its two neighbours, 2 to 4, make way for two
    // new vertices, and the rest keep their order.
    ASSERT_EQ(filled.size(), 6u);
    EXPECT_EQ(filled[0], 0);
    EXPECT_EQ(filled[1], 1);
    EXPECT_EQ(filled[4], 5);
    // The new chord runs 0.0015 beyond the notch vertex at x = 9.9.
    for (int k = 2; k <= 3; k++)
    {
        // An index of at least n means the vertex was appended. The old vertices are not moved,
        // which matters because other segments may use them.
        ASSERT_GE(filled[k], n);
        EXPECT_NEAR(notch.m_vertices[filled[k]].getComponent<0>(), 9.9f - 0.0015f, 1e-5f);
    }
    EXPECT_TRUE(notch.m_segments[notch.m_s].isOK());

    // Filling moves the border at the notch's neighbours by the depth plus the clearance, 0.1015:
    // a distance limit below that refuses the fill.
    for (const zvReal limit : {0.1f, 0.102f})
    {
        // A new scene for each limit, because a filled notch is no longer there to be tried again.
        RightEdge deep(-0.1f);
        deep.simplification().m_maxConcaveBorderSimplifyArea = area * 1.01f;
        deep.simplification().m_maxBorderDistanceError = limit;
        ASSERT_EQ(deep.concave(), ZV_SUCCESS);
        EXPECT_EQ(deep.indices(deep.m_s).size(), limit < 0.1015f ? 7u : 6u) << limit;
    }

    // An outward corner is no notch.
    RightEdge bump(0.1f);
    ASSERT_EQ(bump.concave(), ZV_SUCCESS);
    EXPECT_EQ(bump.indices(bump.m_s), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(zvaiNavMeshSimplificationSegments, ClosedLoopsKeepTheirAreaAndThreeCorners)
{
    struct Row
    {
        zvReal m_shrink;
        int m_numEntries;
    };
    // An island (partition 1 inside 0) as a square of side 2: cutting a corner halves its area.
    const Row rows[] = {{0.75f, 5}, {0.4f, 4}, {0.0f, 4}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_shrink);
        Removal island;
        island.m_s = island.add(
            1, 0,
            {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(2, 2, 0), zvVector4f(0, 2, 0), zvVector4f(0, 0, 0)});
        island.prepare();
        // A corner's triangle has an area of 2, so at a limit of 5 the size of the cut does not
        // decide the outcome; the shrink fraction and the corner count do.
        island.simplification().m_maxBorderSimplifyArea = 5.0f;
        island.simplification().m_maxLoopShrinkFraction = row.m_shrink;
        ASSERT_EQ(island.convex(), ZV_SUCCESS);
        const Segment& s = island.m_segments[island.m_s];
        EXPECT_EQ(s.m_indices.getSize(), row.m_numEntries);
        EXPECT_TRUE(s.isClosed());
        EXPECT_TRUE(s.isOK());
        // loopArea is negative for this counter-clockwise walk. A zero or positive value would
        // mean the loop had collapsed or turned over.
        EXPECT_LT(Utils::loopArea(island.m_vertices, s.m_indices, 2), 0.0f);
    }
}

TEST(zvaiNavMeshSimplificationSegments, SegmentsTooShortToBeALoopAreLeftAlone)
{
    struct Row
    {
        std::vector<int> m_indices;
        // Whether the size check in the code under test is expected to report the segment. Two
        // equal entries pass that check and still have to be left alone.
        bool m_reported;
    };
    const Row rows[] = {{{}, true}, {{0}, true}, {{0, 0}, false}};
    for (const Row& row : rows)
    {
        Removal r;
        // The rows use index 0 directly, so that vertex has to exist before the pass runs.
        r.vertex(zvVector4f(0, 0, 0));
        r.m_s = r.add(0, -1, {});
        for (int i : row.m_indices)
        {
            r.m_segments[r.m_s].m_indices.pushBack(i);
        }
        // The indices were pushed after add() had sized the boundary for an empty segment, so it
        // has to be sized again to one entry per edge.
        r.m_segments[r.m_s].m_boundary.setSize(zvMax2(int(row.m_indices.size()) - 1, 0));
        r.prepare();
        // Created right before the call so that it collects the messages of this call.
        zvTest::MessageCapture capture;
        EXPECT_EQ(Utils::simplifySegment(r.m_settings, r.m_vertices, r.m_segments, r.m_twins, r.m_s, 2, 2, r.m_map,
                                         r.m_locked, r.m_timers),
                  ZV_SUCCESS);
        EXPECT_EQ(r.indices(r.m_s), row.m_indices);
        EXPECT_EQ(capture.contains("indices.getSize() >= 2"), row.m_reported);
    }
}

TEST(zvaiNavMeshSimplificationSegments, BadSegmentsEndAndReadOnlyTheirArrays)
{
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    struct Row
    {
        const char* m_name;
        // The partition on the other side: -1 for a boundary segment, 1 for an internal one, which
        // is then added once from each side.
        int m_opposite;
        std::vector<int> m_indices;
    };
    // Vertices 0 to 3 are a 1 x 1 square, 4 repeats vertex 1's position, 5 is NaN.
    const Row rows[] = {
        {"one index", -1, {2}},
        {"one index inside", 1, {2}},
        {"closed of two entries", -1, {3, 3}},
        {"no indices inside", 1, {}},
        {"repeated vertices", -1, {0, 0, 1, 1, 2, 2, 3}},
        {"coincident vertices", -1, {0, 1, 4, 2, 3}},
        {"closed repeated vertex", -1, {0, 1, 1, 2, 0}},
        {"closed at one point", -1, {1, 4, 1, 4, 1}},
        {"NaN in an open segment", -1, {0, 1, 5, 2, 3}},
        {"NaN in a hole", -1, {0, 3, 5, 2, 1, 0}},
        {"index past the vertices", -1, {0, 1, 99, 2}},
        {"negative index", -1, {0, -3, 2, 3}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        Scene scene;
        for (const zvVector4f& p : {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)})
        {
            scene.m_vertices.pushBack(p);
        }
        // Pushed directly, because vertex() would find the equal position and hand back index 1,
        // and the row with coincident vertices would lose its point.
        scene.m_vertices.pushBack(zvVector4f(1, 0, 0));
        scene.m_vertices.pushBack(zvVector4f(nan, nan, nan));
        // Large area limits let the passes try nearly every removal, so they get as far as the
        // malformed entries.
        scene.simplification().m_maxBorderSimplifyArea = 10.0f;
        scene.simplification().m_maxConcaveBorderSimplifyArea = 10.0f;
        // A well-formed neighbour of the same partition, and the bad segment (twice when internal).
        scene.add(0, -1, {zvVector4f(-5, -5, 0), zvVector4f(5, -5, 0), zvVector4f(5, 5, 0)});
        for (int copy = 0; copy < (row.m_opposite == -1 ? 1 : 2); copy++)
        {
            const int s = scene.add(copy == 0 ? 0 : row.m_opposite, copy == 0 ? row.m_opposite : 0, {});
            const int count = int(row.m_indices.size());
            for (int i = 0; i < count; i++)
            {
                // The second copy is reversed so that the two are recognised as twins. An internal
                // segment without a twin is left as traced, and the bad entries would hardly be
                // used.
                scene.m_segments[s].m_indices.pushBack(row.m_indices[copy == 0 ? i : count - 1 - i]);
            }
            scene.m_segments[s].m_boundary.setSize(zvMax2(int(row.m_indices.size()) - 1, 0));
        }
        zvTest::MessageCapture capture;
        const zvResult result = scene.run();
        // Either result will do for malformed input. What counts is that the run ends and stays
        // inside its arrays.
        EXPECT_TRUE(result == ZV_SUCCESS || result == ZV_FAILURE);
        // This is the text of the array's own bounds check, so finding it would mean that one of
        // the bad indices was used to read an element.
        EXPECT_FALSE(capture.contains("i >= 0 && i < m_size")) << capture.text();
        for (int s = 0; s < scene.m_segments.getSize(); s++)
        {
            for (int i = 0; i < scene.m_segments[s].m_indices.getSize(); i++)
            {
                const int v = scene.m_segments[s].m_indices[i];
                // The two invalid indices may stay where the row put them. Any other index has to
                // name an existing vertex, which includes those appended during the run.
                EXPECT_TRUE(v == 99 || v == -3 || (v >= 0 && v < scene.m_vertices.getSize()));
            }
        }
    }
}

namespace
{
    /// Two jagged partitions side by side, each with two jagged holes, from a seed.
    struct SeededFloor : Scene
    {
        // Each segment's index list from before the run, to measure afterwards how far the borders
        // have moved.
        std::vector<std::vector<int>> m_traced;
        int m_left = -1, m_right = -1;

        SeededFloor(unsigned seed, bool fillNotches)
        {
            // The engine's numbers are fixed by the C++ standard but those of the distributions
            // are not. A seed repeats its floor within one build, while another standard library
            // may give a different floor.
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), unit(0.0f, 1.0f);
            auto side = [&](zvVector4f from, zvVector4f to, int n, bool ends)
            {
                std::vector<zvVector4f> points;
                // With ends, n pieces give n + 1 points; without, just the n - 1 inner ones. The
                // jitter below leaves both ends exact, so that neighbouring sides meet in one
                // shared vertex.
                for (int k = ends ? 0 : 1; k <= (ends ? n : n - 1); k++)
                {
                    zvVector4f p;
                    p.setInterpolate(from, to, zvSimdReal::fromFloat(zvReal(k) / zvReal(n)));
                    if (k > 0 && k < n)
                    {
                        // One draw per statement: argument order differs between compilers.
                        const zvReal jx = jitter(rng);
                        const zvReal jy = jitter(rng);
                        p.add(zvVector4f(jx, jy, 0.0f));
                    }
                    points.push_back(p);
                }
                return points;
            };
            std::vector<zvVector4f> border = side(zvVector4f(5, 0, 0), zvVector4f(5, 10, 0), 12, true);
            // Deep teeth along the shared border, whose cuts pass close to the holes beside it.
            for (size_t k = 1; k + 1 < border.size(); k++)
            {
                // Replaces the jittered x by one up to 0.6 either side of 5 and keeps the jittered
                // y. The points are 0.83 apart in y and move by at most 0.3 each, so they stay in
                // order and the border does not fold over itself. The two ends are left out
                // because the outlines join there.
                border[k].setComponent<0>(5.0f + 2.0f * jitter(rng));
            }
            const std::pair<int, int> twins = addBorder(0, 1, border);
            m_left = twins.first;
            m_right = twins.second;
            // Each floor's outer boundary, counter-clockwise, from the border's top end round to its bottom end.
            const zvVector4f corners[2][4] = {
                {zvVector4f(5, 10, 0), zvVector4f(0, 10, 0), zvVector4f(0, 0, 0), zvVector4f(5, 0, 0)},
                {zvVector4f(5, 0, 0), zvVector4f(10, 0, 0), zvVector4f(10, 10, 0), zvVector4f(5, 10, 0)}};
            for (int f = 0; f < 2; f++)
            {
                std::vector<zvVector4f> outline;
                for (int e = 0; e < 3; e++)
                {
                    const std::vector<zvVector4f> piece = side(corners[f][e], corners[f][e + 1], 6, false);
                    // Every side adds its start corner and five inner points, and the last corner
                    // follows after the loop, 19 points in all. Both ends match the ends of the
                    // shared border.
                    outline.push_back(corners[f][e]);
                    outline.insert(outline.end(), piece.begin(), piece.end());
                }
                outline.push_back(corners[f][3]);
                add(f, -1, outline);
                for (zvReal cy : {3.0f, 7.0f})
                {
                    const int n = 5 + int(unit(rng) * 8);
                    const zvReal radius = 0.2f + 0.6f * unit(rng);
                    // Clear of the teeth, but within reach of their cuts.
                    const zvReal gap = 1.2f * radius + 0.65f + 0.3f * unit(rng);
                    // A hole reaches at most 1.2 radii from its centre and a tooth at most 0.6
                    // from x = 5, so at least 0.05 stays free between them. A radius of 0.5 gives
                    // a gap of 1.25 to 1.55.
                    const zvReal cx = f == 0 ? 5.0f - gap : 5.0f + gap;
                    std::vector<zvVector4f> hole;
                    for (int k = 0; k <= n; k++)
                    {
                        // The negative angle makes the hole run clockwise, against the outline.
                        const double a = -2.0 * M_PI * (k % n) / n;
                        // Corners lie between 0.8 and 1.2 radii from the centre. The first and the
                        // closing point use the fixed 0.5, a factor of 1, so that they agree;
                        // separate draws would leave the loop open.
                        const zvReal r = radius * (0.8f + 0.4f * (k % n == 0 ? 0.5f : unit(rng)));
                        hole.push_back(zvVector4f(cx + zvReal(r * std::cos(a)), cy + zvReal(r * std::sin(a)), 0.0f));
                    }
                    hole.back() = hole.front();
                    add(f, -1, hole);
                }
            }
            for (int s = 0; s < m_segments.getSize(); s++)
            {
                m_traced.push_back(indices(s));
            }
            // Large cuts are allowed, so the crossing and distance limits are what holds them back.
            simplification().m_maxBorderSimplifyArea = 5.0f;
            simplification().m_maxBorderDistanceError = 0.3f;
            if (!fillNotches)
            {
                // With a limit of 0 no notch is small enough to fill, which leaves the corner cuts
                // and box replacements.
                simplification().m_maxConcaveBorderSimplifyArea = 0.0f;
            }
        }
    };

    // True when each segment's ends lie strictly on opposite sides of the other. Touching at an
    // end or running along the same line gives a zero sign and so no crossing, which lets
    // consecutive edges share a vertex. For (0, 0)-(2, 2) and (0, 2)-(2, 0) both sign products are
    // -1, a crossing.
    bool crossStrictly(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1)
    {
        auto orient = [](const zvVector4f& o, const zvVector4f& p, const zvVector4f& q)
        {
            const double r =
                double(p.getComponent<0>() - o.getComponent<0>()) * (q.getComponent<1>() - o.getComponent<1>()) -
                double(p.getComponent<1>() - o.getComponent<1>()) * (q.getComponent<0>() - o.getComponent<0>());
            return (r > 0) - (r < 0);
        };
        return orient(a0, a1, b0) * orient(a0, a1, b1) < 0 && orient(b0, b1, a0) * orient(b0, b1, a1) < 0;
    }
} // namespace

TEST(zvaiNavMeshSimplificationSegments, SeededFloorsKeepTheirBordersSound)
{
    int boxes = 0;
    for (int run = 0; run < 60; run++)
    {
        // Each seed is used by two runs in a row: runs 0 and 1 take seed 1, first without and then
        // with notches filled.
        const unsigned seed = unsigned(run / 2) + 1;
        // The distance limit holds for what the corner cuts and the notch fills leave.
        const bool fillNotches = (run & 1) != 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (fillNotches ? " with notches filled" : ""));
        SeededFloor floor(seed, fillNotches);
        // Vertices with this index or a higher one were created by the run.
        const int traced = floor.m_vertices.getSize();
        std::vector<zvReal> signs;
        for (int s = 0; s < floor.m_segments.getSize(); s++)
        {
            const Segment& seg = floor.m_segments[s];
            // The winding of each loop before the run. Open segments have none and get 0, which is
            // not read later.
            signs.push_back(seg.isClosed() ? Utils::loopArea(floor.m_vertices, seg.m_indices, 2) : 0.0f);
        }
        ASSERT_EQ(floor.run(), ZV_SUCCESS);

        // A second run gives the same segments and the same new vertices, bit for bit.
        SeededFloor again(seed, fillNotches);
        ASSERT_EQ(again.run(), ZV_SUCCESS);
        // Has to hold before the memcmp below, which reads the same number of bytes from both
        // arrays.
        ASSERT_EQ(again.m_vertices.getSize(), floor.m_vertices.getSize());
        for (int s = 0; s < floor.m_segments.getSize(); s++)
        {
            EXPECT_EQ(again.indices(s), floor.indices(s));
        }
        EXPECT_EQ(std::memcmp(again.m_vertices.begin(), floor.m_vertices.begin(),
                              sizeof(zvVector4f) * floor.m_vertices.getSize()),
                  0);

        // Both sides of the border end identical.
        const std::vector<int> left = floor.indices(floor.m_left), right = floor.indices(floor.m_right);
        EXPECT_EQ(left, std::vector<int>(right.rbegin(), right.rend()));
        EXPECT_LT(left.size(), floor.m_traced[floor.m_left].size());

        const zvReal limit = floor.simplification().m_maxBorderDistanceError;
        for (int s = 0; s < floor.m_segments.getSize(); s++)
        {
            const Segment& seg = floor.m_segments[s];
            EXPECT_TRUE(seg.isOK());
            if (seg.isClosed())
            {
                // The product is positive just when the loop still has an area and still runs the
                // way it did.
                EXPECT_GT(Utils::loopArea(floor.m_vertices, seg.m_indices, 2) * signs[s], 0.0f);
            }
            // A box has only new corners; every other border stays near the traced vertices.
            if (seg.isClosed() && seg.m_indices.getSize() == 5 && seg.m_indices[0] >= traced)
            {
                boxes++;
                continue;
            }
            // Measured from the old vertices to the new border, so it also catches a border that
            // dropped a stretch of the outline: the vertices left behind would be too far from any
            // remaining edge.
            for (int v : floor.m_traced[s])
            {
                zvReal best = ZV_REAL_MAX;
                for (int i = 0; i + 1 < seg.m_indices.getSize(); i++)
                {
                    best = zvMin2(best,
                                  Utils::pointSegmentDistanceSq(floor.m_vertices[v], floor.m_vertices[seg.m_indices[i]],
                                                                floor.m_vertices[seg.m_indices[i + 1]], ZV_NULL));
                }
                // Both sides are squared, 0.3 giving 0.09, and the small factor allows for
                // rounding at the limit.
                EXPECT_LE(best, limit * limit * 1.0001f) << "segment " << s << " vertex " << v;
            }
        }

        // No two borders of one partition cross.
        for (int a = 0; a < floor.m_segments.getSize(); a++)
        {
            // Starting at a itself also checks each segment for crossing itself.
            for (int b = a; b < floor.m_segments.getSize(); b++)
            {
                const Segment& sa = floor.m_segments[a];
                const Segment& sb = floor.m_segments[b];
                // Twins lie on the same line by design and say nothing about crossings. Boundary
                // segments have -1 here, which matches no b.
                if (floor.m_twins[a] == b)
                {
                    continue;
                }
                for (int i = 0; i + 1 < sa.m_indices.getSize(); i++)
                {
                    // Within one segment each pair of edges is visited once, and no edge is
                    // compared with itself.
                    for (int j = a == b ? i + 1 : 0; j + 1 < sb.m_indices.getSize(); j++)
                    {
                        EXPECT_FALSE(
                            crossStrictly(floor.m_vertices[sa.m_indices[i]], floor.m_vertices[sa.m_indices[i + 1]],
                                          floor.m_vertices[sb.m_indices[j]], floor.m_vertices[sb.m_indices[j + 1]]))
                            << "segments " << a << " and " << b;
                    }
                }
            }
        }
    }
    // Some holes were small enough to become boxes, so those paths ran too.
    EXPECT_GT(boxes, 0);
}

TEST(zvaiNavMeshSimplificationSegments, CutsNeverCrossAnotherBorderOfThePartition)
{
    // A bump out of the floor's right edge; a hole straddles the bump's base.
    for (bool withHole : {false, true})
    {
        SCOPED_TRACE(withHole);
        Scene scene;
        // The tip of the bump is vertex 2. Cutting it would run the border straight from (10, 4)
        // to (10, 6).
        const int edge = scene.add(0, -1,
                                   {zvVector4f(10, 0, 0), zvVector4f(10, 4, 0), zvVector4f(12, 5, 0),
                                    zvVector4f(10, 6, 0), zvVector4f(10, 10, 0)});
        if (withHole)
        {
            scene.add(0, -1, polygon(8, 0.3f, 0.0, true));
            for (int i = 5; i < scene.m_vertices.getSize(); i++)
            {
                // The edge uses vertices 0 to 4, so the hole's start at 5. The closing point
                // shares the first one's index, so each vertex moves once and the loop stays
                // closed. The hole then spans x 9.8 to 10.4 and lies across the line x = 10 that
                // the cut would take.
                scene.m_vertices[i].add(zvVector4f(10.1f, 5.0f, 0.0f));
            }
        }
        // The bump's triangle has an area of 2 and its tip is 2 away from the cut, both below 5.
        // With the other settings at zero as well, the hole is the one thing that differs between
        // the two cases.
        scene.simplification().m_maxBorderSimplifyArea = 5.0f;
        scene.simplification().m_maxBorderDistanceError = 5.0f;
        scene.simplification().m_minCorridorWidth = 0.0f;
        scene.simplification().m_maxCorridorWidth = 0.0f;
        scene.simplification().m_holeReplacementArea = 0.0f;
        ASSERT_EQ(scene.run(), ZV_SUCCESS);
        const std::vector<int> kept = scene.indices(edge);
        // The tip has to survive exactly when the hole is there. The case without a hole shows
        // that the limits alone would let it go.
        EXPECT_EQ(std::find(kept.begin(), kept.end(), 2) != kept.end(), withHole);
    }
}

TEST(zvaiNavMeshSimplificationSegments, PartitionsSeenAlongTheirOwnAxes)
{
    // Partition 0 seen from above, partition 1 from below: a removal may shrink neither outline's
    // area by much nor grow it, so a straight border loses its inner vertices and a zigzag keeps them.
    for (bool straight : {true, false})
    {
        SCOPED_TRACE(straight);
        Scene scene;
        const zvReal dx = straight ? 0.0f : 0.05f;
        const std::pair<int, int> border =
            scene.addBorder(0, 1,
                            {zvVector4f(5, 0, 0), zvVector4f(5 + dx, 2.5f, 0), zvVector4f(5, 5, 0),
                             zvVector4f(5 + dx, 7.5f, 0), zvVector4f(5, 10, 0)});
        scene.add(0, -1, {zvVector4f(5, 10, 0), zvVector4f(0, 10, 0), zvVector4f(0, 0, 0), zvVector4f(5, 0, 0)});
        scene.add(1, -1, {zvVector4f(5, 0, 0), zvVector4f(10, 0, 0), zvVector4f(10, 10, 0), zvVector4f(5, 10, 0)});
        // The position in this array is the partition number, so the axis for partition 0 has to
        // be pushed first.
        scene.m_partitionAxes.pushBack(zvVector4f(0, 0, 1));
        scene.m_partitionAxes.pushBack(zvVector4f(0, 0, -1));
        ASSERT_EQ(scene.run(), ZV_SUCCESS);
        const std::vector<int> left = scene.indices(border.first), right = scene.indices(border.second);
        // Removing vertex 1 of the zigzag moves a triangle of 0.5 * 5 * 0.05 = 0.125 from one
        // partition to the other, so one of the outlines would grow. The same border without
        // partition axes is reduced to its two ends in the twin test above.
        EXPECT_EQ(left, straight ? (std::vector<int>{0, 4}) : (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(right, std::vector<int>(left.rbegin(), left.rend()));
    }
}
