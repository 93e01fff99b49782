/*
 * Checks the single steps that put extra vertices into a simplified mesh, each called directly
 * with small hand-made input. Vertices on borders come first: points along one segment, then both
 * sides of a border between two partitions. Vertices inside a partition follow, placed with the
 * triangulator that Rectangle has already filled. A bit field shared between the calls records
 * which user vertices a border has taken, so that neither a second border nor the interior uses
 * them again.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    // A point with w = 0; generateSegmentPoints puts the position along the segment into the w of
    // its results.
    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    std::vector<float> xs(const zvArray<zvVector4f>& points)
    {
        std::vector<float> out;
        for (const zvVector4f& q : points)
            out.push_back(q.getComponent<0>());
        return out;
    }

    // Replaces the whole content, so a fixture's array can be filled again with a shorter list.
    void fill(zvArray<int>& a, const std::vector<int>& v)
    {
        a.clear();
        for (int x : v)
            a.pushBack(x);
    }

    std::vector<int> values(const zvArray<int>& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }
} // namespace

// A stretch longer than the split length is cut into equal parts, each shorter than that length.
// With length 2, a stretch of 2 stays whole, 3 gives two parts of 1.5 and 5 gives three of 5/3.
// User vertices within the tolerance cut the segment first, and the stretches between them are
// then split separately.
TEST(zvaiNavMeshSimplificationExtraTest, SegmentPointsTakeUserVerticesAndSplitLongEdges)
{
    struct Case
    {
        const char* name;
        float length;
        bool boundary;
        bool splitOn;
        std::vector<zvVector4f> users;
        std::vector<float> expectedX;
        std::vector<int> usedAfter;
    };
    // Split length 2 on both kinds of border; tolerance 0.1.
    const Case cases[] = {
        {"exactly the split length", 2.0f, true, true, {}, {0, 2}, {}},
        {"2.5 split lengths", 5.0f, true, true, {}, {0, 5.0f / 3, 10.0f / 3, 5}, {}},
        {"1.5 split lengths", 3.0f, false, true, {}, {0, 1.5f, 3}, {}},
        {"splitting off", 5.0f, true, false, {p(1, 0.05f)}, {0, 1, 5}, {1}},
        {"user vertices at the ends stay free", 1.0f, true, true, {p(0, 0), p(1, 0.01f)}, {0, 1}, {0, 0}},
        {"user vertices sorted, far ones ignored",
         1.0f,
         true,
         true,
         {p(0.7f, 0), p(0.5f, 1), p(0.2f, -0.05f)},
         {0, 0.2f, 0.7f, 1},
         {1, 0, 1}},
        {"user vertex then splits", 5.0f, false, true, {p(4, 0)}, {0, 4.0f / 3, 8.0f / 3, 4, 5}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Utils::ExtraVertexSettings settings;
        settings.m_addVerticesOnBoundaryEdges = c.splitOn;
        settings.m_addVerticesOnPartitionBorders = c.splitOn;
        settings.m_boundaryEdgeSplitLength = 2.0f;
        settings.m_partitionBordersSplitLength = 2.0f;
        settings.m_userVertexOnBoundaryTolerance = 0.1f;
        zvArray<zvVector4f> users;
        for (const zvVector4f& u : c.users)
            users.pushBack(u);
        // One bit per user vertex, all clear, as no border has taken any yet.
        zvBitField used(users.getSize(), 0);
        zvArray<zvVector4f> points;
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::generateSegmentPoints(p(0, 0), p(c.length, 0), settings, c.boundary, users, used, points));
        const std::vector<float> got = xs(points);
        ASSERT_EQ(c.expectedX.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR(c.expectedX[i], got[i], 1e-5f) << i;
            // The w component holds the fraction of the segment covered so far, from 0 at the
            // start to 1 at the end: x = 1.5 on a segment of length 3 gives 0.5.
            EXPECT_NEAR(got[i] / c.length, points[int(i)].getComponent<3>(), 1e-5f) << i;
        }
        for (size_t i = 0; i < c.usedAfter.size(); ++i)
            EXPECT_EQ(c.usedAfter[i], used.get(int(i))) << i;
    }
}

TEST(zvaiNavMeshSimplificationExtraTest, AUserVertexNearTwoSegmentsGoesToTheFirst)
{
    Utils::ExtraVertexSettings settings;
    // With splitting off, a third point can come from the user vertex alone.
    settings.m_addVerticesOnBoundaryEdges = false;
    settings.m_userVertexOnBoundaryTolerance = 0.1f;
    zvArray<zvVector4f> users;
    users.pushBack(p(1, 0.05f));
    zvBitField used(1, 0);
    zvArray<zvVector4f> first, second;
    // The vertex lies 0.05 from both segments, within the tolerance of 0.1. The first call sets
    // its bit in used, and the second call skips it for that reason, so the order of the calls
    // decides which border gets it.
    ASSERT_EQ(ZV_SUCCESS, Utils::generateSegmentPoints(p(0, 0), p(2, 0), settings, true, users, used, first));
    ASSERT_EQ(ZV_SUCCESS, Utils::generateSegmentPoints(p(0, 0.1f), p(2, 0.1f), settings, true, users, used, second));
    EXPECT_EQ(3, first.getSize());
    EXPECT_EQ(2, second.getSize());
}

TEST(zvaiNavMeshSimplificationExtraTest, CircumcentreOrCentroid)
{
    // In a right-angled triangle the circumcentre is the middle of the longest side, here (1, 1,
    // 1).
    const zvVector4f c = Utils::calcCircumcentre(p(0, 0, 1), p(2, 0, 1), p(0, 2, 1));
    EXPECT_NEAR(1.0f, c.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(1.0f, c.getComponent<1>(), 1e-6f);
    EXPECT_NEAR(1.0f, c.getComponent<2>(), 1e-6f);
    // This triangle lies in the sloping plane z = x, so the check asks for equal distances to all
    // three corners instead of fixed coordinates.
    const zvVector4f tilted = Utils::calcCircumcentre(p(0, 0, 0), p(2, 0, 2), p(0, 2, 0));
    const float r = tilted.distanceTo(p(0, 0, 0)).getReal();
    EXPECT_NEAR(r, tilted.distanceTo(p(2, 0, 2)).getReal(), 1e-5f);
    EXPECT_NEAR(r, tilted.distanceTo(p(0, 2, 0)).getReal(), 1e-5f);
    // Points on one line have no circumcentre, and the centroid is returned instead: (0 + 1 + 5) /
    // 3 = 2.
    const zvVector4f collinear = Utils::calcCircumcentre(p(0, 0), p(1, 0), p(5, 0));
    EXPECT_NEAR(2.0f, collinear.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(0.0f, collinear.getComponent<1>(), 1e-6f);
}

namespace
{
    /// Two twin borders 0 -> 1 -> 2 and back, with input edge ids 10, 11 and 20, 21; the first
    /// edge is 10 long, the second 2.5.
    struct TwinBorders
    {
        TwinBorders()
        {
            vertices.pushBack(p(0, 0));
            vertices.pushBack(p(10, 0));
            vertices.pushBack(p(10, 2.5f));
            segments.setSize(2);
            // Entry i of m_boundary belongs to the edge from index i to index i + 1, so a border
            // has one id fewer than it has indices. The twin lists the same vertices backwards.
            fill(segments[0].m_indices, {0, 1, 2});
            fill(segments[0].m_boundary, {10, 11});
            segments[0].m_partition = 0;
            segments[0].m_oppositePartition = 1;
            fill(segments[1].m_indices, {2, 1, 0});
            fill(segments[1].m_boundary, {20, 21});
            segments[1].m_partition = 1;
            segments[1].m_oppositePartition = 0;
            // Entry i names the segment on the other side of segment i.
            fill(twins, {1, 0});
            // Thirty ids exist and none has an opposite yet. New edge ids are appended after them,
            // so they start at 30, clear of the ids 10 to 21 used above.
            fill(opposites, std::vector<int>(30, -1));
            settings.m_simplificationSettings.m_extraVertexSettings.m_addVerticesOnPartitionBorders = true;
            settings.m_simplificationSettings.m_extraVertexSettings.m_partitionBordersSplitLength = 4.0f;
        }
        zvResult run()
        {
            // The fixture has no user vertices, so there are no bits to keep.
            zvBitField used(0, 0);
            return Utils::addPartitionBorderVertices(settings, vertices, segments, twins, mesh, used, opposites);
        }
        zvaiNavMeshGenerationSettings settings;
        zvaiNavMesh mesh;
        zvArray<zvVector4f> vertices;
        zvArray<Segment> segments;
        zvArray<int> twins, opposites;
    };
} // namespace

// With split length 4 the edge of length 10 becomes three parts and the edge of 2.5 stays whole.
// Both sides must share the new vertices 3 and 4, in opposite order, or the partitions would no
// longer meet along the border.
TEST(zvaiNavMeshSimplificationExtraTest, TwinBordersGetMirroredVerticesAndPairedEdgeIds)
{
    TwinBorders t;
    ASSERT_EQ(ZV_SUCCESS, t.run());
    ASSERT_EQ(5, t.vertices.getSize());
    EXPECT_NEAR(10.0f / 3, t.vertices[3].getComponent<0>(), 1e-5f);
    EXPECT_NEAR(20.0f / 3, t.vertices[4].getComponent<0>(), 1e-5f);
    EXPECT_EQ(std::vector<int>({0, 3, 4, 1, 2}), values(t.segments[0].m_indices));
    EXPECT_EQ(std::vector<int>({2, 1, 4, 3, 0}), values(t.segments[1].m_indices));
    // The first part of a split edge, in the direction of its own segment, keeps the old id: 0 to
    // 3 stays 10, and 1 to 4 stays 21. Each new vertex adds two ids, one per side: 30 and 31 for
    // vertex 3, then 32 and 33 for vertex 4.
    EXPECT_EQ(std::vector<int>({10, 30, 32, 11}), values(t.segments[0].m_boundary));
    EXPECT_EQ(std::vector<int>({20, 21, 33, 31}), values(t.segments[1].m_boundary));
    ASSERT_EQ(34, t.opposites.getSize());
    // Following the opposite of a new edge twice must lead back to it, so neither side can point
    // at an edge that names another partner.
    for (int id = 30; id < 34; ++id)
        EXPECT_EQ(id, t.opposites[t.opposites[id]]) << id;
}

// In each case the step succeeds and adds neither vertices nor edge ids. Twins of different
// lengths can't be matched vertex by vertex, so that border is left alone and reported.
TEST(zvaiNavMeshSimplificationExtraTest, BordersStayWhenSplittingIsOffOrTwinsDisagree)
{
    struct Case
    {
        const char* name;
        bool on;
        float length;
        bool shortTwin;
        bool reported;
    };
    const Case cases[] = {
        {"switch off", false, 4.0f, false, false},
        {"split length 0", true, 0.0f, false, false},
        {"twins of different vertex counts", true, 4.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwinBorders t;
        t.settings.m_simplificationSettings.m_extraVertexSettings.m_addVerticesOnPartitionBorders = c.on;
        t.settings.m_simplificationSettings.m_extraVertexSettings.m_partitionBordersSplitLength = c.length;
        if (c.shortTwin)
        {
            // Drops the middle vertex from one side: two indices now face three.
            fill(t.segments[1].m_indices, {2, 0});
            fill(t.segments[1].m_boundary, {20});
        }
        // Copied after the twin may have been shortened, so the comparison is with what the step
        // was really given.
        const std::vector<int> before0 = values(t.segments[0].m_indices);
        const std::vector<int> before1 = values(t.segments[1].m_indices);
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, t.run());
        EXPECT_EQ(3, t.vertices.getSize());
        EXPECT_EQ(30, t.opposites.getSize());
        EXPECT_EQ(before0, values(t.segments[0].m_indices));
        EXPECT_EQ(before1, values(t.segments[1].m_indices));
        EXPECT_EQ(c.reported, capture.contains("seg.m_indices.getSize() == oppositeSegment.m_indices.getSize()"));
    }
}

namespace
{
    /// A w x h rectangle triangulated as one partition, with the triangulator kept for the
    /// interior-vertex steps, and an input face under it to drop points onto.
    struct Rectangle
    {
        Rectangle(float w, float h)
        {
            const std::vector<zvVector4f> corners = {p(0, 0), p(w, 0), p(w, h), p(0, h)};
            zvaiTest::buildIndexedMesh(input, corners, {{0, 1, 2, 3}});
            input.m_aabb.m_min = p(0, 0, 0);
            input.m_aabb.m_max = p(w, h, 0);
            segments.setSize(1);
            for (int i = 0; i < 4; ++i)
            {
                vertices.pushBack(corners[size_t(i)]);
                segments[0].m_indices.pushBack(i);
                segments[0].m_boundary.pushBack(i);
                points.pushBack(corners[size_t(i)]);
            }
            // The outline is closed by repeating the first vertex: five indices for four edges.
            segments[0].m_indices.pushBack(0);
            segmentIndices.pushBack(0);
            faceSlice.pushBack(0);
            // Wide enough to leave the rectangle unrestricted.
            box.m_min = p(-1e9f, -1e9f, -1e9f);
            box.m_max = p(1e9f, 1e9f, 1e9f);
            // The domain spans the rectangle so that its corners come back exactly.
            tri.setDomainFromPlane(reinterpret_cast<const zvReal*>(corners.data()), 4, 16, p(0, 0, 1), true, false,
                                   false);
            // A vertex fraction of 0 asks for no random vertices. The default settings would
            // already add some to a large rectangle, and the tests need a triangulation that holds
            // just the four corners.
            Utils::ExtraVertexSettings none;
            none.m_vertexSelectionMethod = Utils::ExtraVertexSettings::PROPORTIONAL_TO_VERTICES;
            none.m_vertexFraction = 0.0f;
            zvArray<int> indices, tags;
            zvBitField used;
            const zvArray<zvVector4f> noUsers;
            // An EXPECT, because the ASSERT macros return from the function and can't be used in a
            // constructor.
            EXPECT_EQ(ZV_SUCCESS, Utils::triangulatePartition(none, noUsers, input, vertices, segments, segmentIndices,
                                                              points, faceSlice, p(0, 0, 1), indices, tags,
                                                              zvBitField(), used, &tri, &box));
        }
        zvaiNavMesh input;
        zvArray<zvVector4f> vertices, points;
        zvArray<Segment> segments;
        zvArray<int> segmentIndices, faceSlice;
        zvAabb box;
        zvaiPartitionTriangulator tri;
    };
} // namespace

// By area the count is area times fraction, rounded down. The fraction 0.000125 means one vertex
// per 8000 square units: 7999 gives 0, 8001 gives 1 and 80040 gives 10. By vertices it is the
// count basis times the fraction, 10 * 0.5 = 5, but a rectangle of 80 x 10 = 800 square units is
// too small and gets none.
TEST(zvaiNavMeshSimplificationExtraTest, RandomExtraVerticesFollowTheSelectionRule)
{
    struct Case
    {
        const char* name;
        float height; // of an 80 m wide rectangle
        zvUint8 method;
        float vertexFraction;
        int countBasis;
        int expected;
        bool reported;
        // Rows that leave this out keep the value given here.
        float areaFraction = 0.000125f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"7999 square units by area", 99.9875f, 0, 0.0f, 0, 0, false},
        {"8001 square units by area", 100.0125f, 0, 0.0f, 0, 1, false},
        {"80040 square units by area", 1000.5f, 0, 0.0f, 0, 10, false},
        {"by vertices", 100.0125f, 1, 0.5f, 10, 5, false},
        {"by vertices below the minimum area", 10.0f, 1, 0.5f, 10, 0, false},
        {"an unknown method", 100.0f, 2, 0.5f, 10, 0, true},
        // Loaded settings are not checked: a negative or not-a-number fraction asks for nothing.
        {"a negative area fraction", 100.0f, 0, 0.0f, 0, 0, false, -1e9f},
        {"a not-a-number area fraction", 100.0f, 0, 0.0f, 0, 0, false, nan},
        {"a negative vertex fraction", 100.0125f, 1, -1e12f, 10, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rectangle r(80.0f, c.height);
        Utils::ExtraVertexSettings settings;
        settings.m_vertexSelectionMethod = c.method;
        settings.m_vertexFraction = c.vertexFraction;
        settings.m_areaFraction = c.areaFraction;
        zvArray<zvVector4f> first, second;
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, Utils::selectExtraVertices(settings, first, r.tri, c.countBasis));
        // The same call again must draw the same points bit for bit. The smoothing test relies on
        // this to know in advance which points addExtraVertices will start from.
        ASSERT_EQ(ZV_SUCCESS, Utils::selectExtraVertices(settings, second, r.tri, c.countBasis));
        EXPECT_EQ(c.reported, capture.contains("Invalid value for "
                                               "zvaiNavMeshSimplificationUtils::ExtraVertexSettings::m_"
                                               "vertexSelectionMethod"));
        ASSERT_EQ(c.expected, first.getSize());
        ASSERT_EQ(c.expected, second.getSize());
        for (int i = 0; i < first.getSize(); ++i)
        {
            EXPECT_EQ(0, std::memcmp(&first[i], &second[i], sizeof(zvVector4f))) << i;
            EXPECT_GE(first[i].getComponent<0>(), 0.0f);
            EXPECT_LE(first[i].getComponent<0>(), 80.0f);
            EXPECT_GE(first[i].getComponent<1>(), 0.0f);
            EXPECT_LE(first[i].getComponent<1>(), c.height);
        }
    }
}

// The passes do the inserting as well as the moving: with none, nothing is added. The first pass
// puts the points in where they were drawn, later ones shift them, and a damping of 1 holds them
// in place however many passes follow.
TEST(zvaiNavMeshSimplificationExtraTest, SmoothingPassesDecideWhereExtraVerticesLand)
{
    struct Case
    {
        const char* name;
        int iterations;
        float damping;
        bool asDrawn; // every drawn point lands where it was drawn
        int appended; // -1: some
    };
    const Case cases[] = {
        {"no pass", 0, 0.05f, false, 0},
        {"one pass inserts as drawn", 1, 0.05f, true, 10},
        {"full damping never moves", 6, 1.0f, true, 10},
        {"relaxation moves the points", 6, 0.05f, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rectangle r(80.0f, 1000.5f);
        Utils::ExtraVertexSettings settings;
        settings.m_numSmoothingIterations = c.iterations;
        settings.m_iterationDamping = c.damping;
        zvArray<zvVector4f> drawn;
        // Draws the points that the call below will draw again for itself, from the same settings,
        // triangulator and count basis. The rectangle of 80 x 1000.5 gives ten.
        ASSERT_EQ(ZV_SUCCESS, Utils::selectExtraVertices(settings, drawn, r.tri, 0));
        ASSERT_EQ(10, drawn.getSize());
        const int before = r.vertices.getSize();
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::addExtraVertices(r.faceSlice, p(0, 0, 1), r.input, r.tri, settings, 0, r.vertices));
        const int appended = r.vertices.getSize() - before;
        if (c.appended >= 0)
        {
            EXPECT_EQ(c.appended, appended);
        }
        else
        {
            EXPECT_GT(appended, 0);
        }
        // Counts new vertices that lie on a drawn point in x and y. Height is left out because the
        // vertices are dropped onto the floor after they are placed.
        int unmoved = 0;
        for (int i = before; i < r.vertices.getSize(); ++i)
        {
            EXPECT_NEAR(0.0f, r.vertices[i].getComponent<2>(), 1e-4f); // dropped onto the floor
            for (const zvVector4f& d : drawn)
                if (std::fabs(d.getComponent<0>() - r.vertices[i].getComponent<0>()) < 1e-3f &&
                    std::fabs(d.getComponent<1>() - r.vertices[i].getComponent<1>()) < 1e-3f)
                    ++unmoved;
        }
        if (c.asDrawn)
        {
            // When nothing moves, each new vertex matches one drawn point, so the two counts
            // agree. After relaxation at least one vertex must have left its place.
            EXPECT_EQ(appended, unmoved);
        }
        else if (appended > 0)
        {
            EXPECT_LT(unmoved, appended);
        }
    }
}

TEST(zvaiNavMeshSimplificationExtraTest, FreeUserVerticesInsideThePartitionAreDroppedAndInserted)
{
    Rectangle r(10.0f, 10.0f);
    zvArray<zvVector4f> users;
    users.pushBack(p(3, 4, 5));   // inside, above the floor
    users.pushBack(p(6, 6, -2));  // inside, already used on a border
    users.pushBack(p(30, 30, 0)); // outside the partition
    users.pushBack(p(3, 4, 5));   // a second copy of the first lands on its vertex
    // The bit of the second vertex is set by hand, as if a border had taken it, and the insertion
    // has to pass over it.
    zvBitField used(4, 0);
    used.set(1);
    const int before = r.vertices.getSize();
    ASSERT_EQ(ZV_SUCCESS, Utils::insertUserVertices(r.input, r.faceSlice, p(0, 0, 1), r.tri, users, used, r.vertices));
    // One vertex comes from four candidates: the second is marked as used, the third is outside
    // and the fourth falls on the first. The first starts at height 5 and ends on the floor at 0
    // with x and y unchanged.
    ASSERT_EQ(before + 1, r.vertices.getSize());
    EXPECT_NEAR(3.0f, r.vertices.back().getComponent<0>(), 1e-3f);
    EXPECT_NEAR(4.0f, r.vertices.back().getComponent<1>(), 1e-3f);
    EXPECT_NEAR(0.0f, r.vertices.back().getComponent<2>(), 1e-5f);
    EXPECT_EQ(1, used.get(1));
    EXPECT_EQ(0, used.get(0)); // the insertion never marks
}
