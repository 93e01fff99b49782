/*
 * Feeds NaN, infinite, oversized, wrongly indexed and borderline geometry to the static helpers of
 * zvaiNavMeshGenerationUtils, and checks both the data they leave behind and the messages they
 * raise. Most tests open a MessageCapture just before the call and then count message ids or look
 * for text. Limits are tested on both sides, so an off-by-one in a comparison shows. The last test
 * makes allocations fail during the copy and expects an empty result instead of a partial one.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshOutOfMemory.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    // Ids under which the captured messages are counted. Counting by id separates reports that one
    // call may raise together, and it does not depend on their wording.
    constexpr zvUint32 CORRUPT_VERTEX = 0x6355592D;
    constexpr zvUint32 RANGE = 0x62DA43BC;
    constexpr zvUint32 GRID_SIZE = 0x29ABB944;
    constexpr zvUint32 INVALID_TRIANGLE = 0x64B44AE5;
    constexpr zvUint32 OVERLAPS = 0x52FC2F9C;
    constexpr zvUint32 TOO_MANY = 0x507169F7;
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();

    zvArray<zvVector4f> makeVertices(const std::vector<zvVector4f>& points)
    {
        zvArray<zvVector4f> vertices;
        for (const zvVector4f& p : points)
        {
            vertices.pushBack(p);
        }
        return vertices;
    }

    /// n triangles all on the same three vertices.
    void fillColocated(zvGeometry& geometry, int n)
    {
        // The triangles below name vertices 0, 1 and 2 outright while these lines append, so the
        // geometry passed in must not have vertices yet.
        geometry.m_vertices.pushBack(zvVector4f(0, 0, 0, 0));
        geometry.m_vertices.pushBack(zvVector4f(1, 0, 0, 0));
        geometry.m_vertices.pushBack(zvVector4f(0, 1, 0, 0));
        geometry.m_triangles.setSize(n);
        for (zvGeometry::Triangle& t : geometry.m_triangles)
        {
            t.set(0, 1, 2, 0);
        }
    }
} // namespace

TEST(zvaiNavMeshGenerationInputChecksTest, QuantizationSnapsEveryLaneDownOrToTheNearestNegativeGridPoint)
{
    struct Row
    {
        float in;
        float out;
    };
    // With a grid of 0.25, 0.3 is 1.2 steps and drops to 1 step, 0.25. On the negative side -0.3
    // is -1.2 steps and goes to -1, while -0.4 is -1.6 steps and goes to -2, which is -0.5. The
    // half step -0.125 moves away from zero to -0.25. Exact comparison is possible because
    // multiples of 0.25 of this size have exact float values.
    const Row rows[] = {{0.3f, 0.25f},
                        {-0.3f, -0.25f},
                        {-0.4f, -0.5f},
                        {-0.125f, -0.25f},
                        {1.3f, 1.25f},
                        {0.25f, 0.25f},
                        {0.0f, 0.0f},
                        {-2.3f, -2.25f},
                        // Beyond the 32-bit integer range the whole part saturates instead of overflowing.
                        {1e30f, 2684354560.0f},
                        {-1e30f, -2684354560.0f}};
    zvGeometry geometry;
    for (const Row& r : rows)
    {
        // The lanes differ so that a lane mixed up with another shows.
        geometry.m_vertices.pushBack(zvVector4f(r.in, 0.3f, 1.3f, r.in));
    }
    Utils::quantizeGeometry(geometry, 0.25f);
    for (int i = 0; i < int(std::size(rows)); ++i)
    {
        const zvVector4f& v = geometry.m_vertices[i];
        EXPECT_EQ(rows[i].out, v.getComponent<0>()) << rows[i].in;
        EXPECT_EQ(0.25f, v.getComponent<1>());
        EXPECT_EQ(1.25f, v.getComponent<2>());
        EXPECT_EQ(rows[i].out, v.getComponent<3>()) << rows[i].in;
    }

    // A NaN lane has to stay NaN without disturbing its neighbours, so that later checks can still
    // find it. With a grid of 0.5, 0.6 is 1.2 steps and gives 0.5, and 0.3 is 0.6 steps and gives
    // 0, where rounding to the nearest point would give 0.5.
    zvVector4f nan(NaN, 0.6f, NaN, 0.3f);
    zvVector4f grid;
    grid.setAll(0.5f);
    zvVector4f inverse;
    // Must be the reciprocal of the grid, here 1 / 0.5.
    inverse.setAll(2.0f);
    Utils::quantizeVector(nan, grid, inverse);
    EXPECT_TRUE(std::isnan(nan.getComponent<0>()));
    EXPECT_EQ(0.5f, nan.getComponent<1>());
    EXPECT_EQ(0.0f, nan.getComponent<3>());
}

TEST(zvaiNavMeshGenerationInputChecksTest, AGridSizeOutsideTheOpenUnitIntervalIsAssertedAndSnapsNothing)
{
    // Both ends of the interval are excluded. NaN is listed because it fails every ordered
    // comparison, so a test for bad sizes written as "g <= 0 or g >= 1" would let it through.
    for (const float g : {0.0f, 1.0f, -0.25f, 1.5f, NaN})
    {
        zvGeometry geometry;
        geometry.m_vertices.pushBack(zvVector4f(0.3f, -0.3f, 1.7f, 2.2f));
        zvTest::MessageCapture capture;
        Utils::quantizeGeometry(geometry, g);
        EXPECT_EQ(1, capture.countId(GRID_SIZE)) << g;
        EXPECT_TRUE(capture.contains("Grid size for quantization must be positive and < 1"));
        const zvVector4f& v = geometry.m_vertices[0];
        EXPECT_EQ(0.3f, v.getComponent<0>()) << g;
        EXPECT_EQ(-0.3f, v.getComponent<1>()) << g;
        EXPECT_EQ(1.7f, v.getComponent<2>()) << g;
        EXPECT_EQ(2.2f, v.getComponent<3>()) << g;
    }
}

TEST(zvaiNavMeshGenerationInputChecksTest, VertexRangesWarnPerDirectionAndCorruptDataIsReportedInstead)
{
    const char* horizontal = "outside range given by m_maxHorizontalRange.";
    const char* vertical = "outside range given by m_maxVerticalRange.";
    const char* invalid = "Invalid AABB of all input vertices";
    struct Row
    {
        const char* name;
        std::vector<zvVector4f> points;
        zvVector4f up;
        int corrupt, invalidBox, horizontal, vertical;
    };
    const zvVector4f upZ(0, 0, 1, 0);
    const zvVector4f upY(0, 1, 0, 0);
    // The limits passed below are 10000 horizontally and 1000 vertically. A box 19998 wide and
    // 1998 high passes, while 20000 or 2000 warns. Each horizontal axis warns by itself, hence the
    // counts of 2. In the NaN row the x of 30000 would be too wide, but the corrupt vertices turn
    // the range warnings into a single report of an invalid box. No vertices at all give that same
    // report.
    const Row rows[] = {
        {"empty", {}, upZ, 0, 1, 0, 0},
        {"two NaN vertices",
         {zvVector4f(0, 0, 0, 0), zvVector4f(NaN, 0, 0, 0), zvVector4f(3e4f, 0, 0, 0), zvVector4f(0, 0, NaN, 0)},
         upZ,
         2,
         1,
         0,
         0},
        {"a NaN w is no corruption", {zvVector4f(0, 0, 0, NaN), zvVector4f(1, 1, 1, 0)}, upZ, 0, 0, 0, 0},
        {"just inside", {zvVector4f(-9999, -9999, -999, 0), zvVector4f(9999, 9999, 999, 0)}, upZ, 0, 0, 0, 0},
        {"wide along x", {zvVector4f(-10000, 0, 0, 0), zvVector4f(10000, 0, 0, 0)}, upZ, 0, 0, 1, 0},
        {"wide along x and y", {zvVector4f(0, 0, 0, 0), zvVector4f(2e4f, 3e4f, 0, 0)}, upZ, 0, 0, 2, 0},
        {"tall", {zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 2000, 0)}, upZ, 0, 0, 0, 1},
        // With y up the same box is wide across and z is a horizontal direction.
        {"tall in z with y up", {zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 2000, 0)}, upY, 0, 0, 0, 0},
        {"tall in y with y up", {zvVector4f(0, 0, 0, 0), zvVector4f(0, 2000, 0, 0)}, upY, 0, 0, 0, 1},
        {"everything", {zvVector4f(-1e5f, -1e5f, -1e5f, 0), zvVector4f(1e5f, 1e5f, 1e5f, 0)}, upY, 0, 0, 2, 1},
    };
    for (const Row& r : rows)
    {
        const zvArray<zvVector4f> vertices = makeVertices(r.points);
        zvTest::MessageCapture capture;
        Utils::checkVertexRanges(vertices, 10000.0f, 1000.0f, r.up);
        EXPECT_EQ(r.corrupt, capture.countId(CORRUPT_VERTEX)) << r.name;
        EXPECT_EQ(r.invalidBox, capture.count(invalid)) << r.name;
        EXPECT_EQ(r.horizontal, capture.count(horizontal)) << r.name;
        EXPECT_EQ(r.vertical, capture.count(vertical)) << r.name;
        // The invalid box and both kinds of range warning share one id, so its count must equal
        // their sum; a further message under that id would be noticed here.
        EXPECT_EQ(r.invalidBox + r.horizontal + r.vertical, capture.countId(RANGE)) << r.name << capture.text();
    }
}

TEST(zvaiNavMeshGenerationInputChecksTest, OverlapsAreCountedUpToTheLimitFromOneHundredThousandTriangles)
{
    const zvaiNavMeshGenerationSettings settings;
    const zvaiNavMeshGenerationUtils::InputRangeSettings ranges;
    // 99999 is one triangle too few for the check to run, 100000 is the smallest input it looks
    // at, and 100001 is the smallest with which a triangle can reach the limit of 100000 overlaps.
    for (const int n : {99999, 100000, 100001})
    {
        zvGeometry geometry;
        fillColocated(geometry, n);
        zvTest::MessageCapture capture;
        Utils::checkInputGeometry(settings, ranges, geometry);
        if (n <= 100000)
        {
            // The first box has n - 1 boxes after it, one short of the limit.
            EXPECT_EQ(0, capture.countId(OVERLAPS)) << n << capture.text();
        }
        else
        {
            // Triangle 1 has 99999 boxes after it, one below the limit, so triangle 0 is the only
            // one reported although all the boxes coincide.
            EXPECT_EQ(1, capture.countId(OVERLAPS)) << capture.text();
            EXPECT_TRUE(capture.contains("Lots of overlaps (100000) for triangle 0. If you see this warning a lot, "
                                         "it may indicate corrupt input geometry"))
                << capture.text();
        }
        EXPECT_EQ(0, capture.countId(RANGE)) << n;
    }
}

TEST(zvaiNavMeshGenerationInputChecksTest, OverlapCheckNamesTrianglesWithNanOrMissingVertices)
{
    zvGeometry geometry;
    fillColocated(geometry, 100000);
    geometry.m_vertices.pushBack(zvVector4f(0, NaN, 0, 0));
    // The vertices now have indices 0 to 3, with the NaN at 3. Triangle 7 uses that one, triangle
    // 9 points one past the end and triangle 11 has a negative index.
    geometry.m_triangles[7].set(0, 3, 2, 0);
    geometry.m_triangles[9].set(0, 1, 4, 0);
    geometry.m_triangles[11].set(-1, 1, 2, 0);
    zvTest::MessageCapture capture;
    Utils::checkTriangleOverlaps(geometry);
    EXPECT_EQ(3, capture.countId(INVALID_TRIANGLE)) << capture.text();
    EXPECT_TRUE(capture.contains("Triangle 7 has invalid vertices."));
    EXPECT_TRUE(capture.contains("Triangle 9 has invalid vertices."));
    EXPECT_TRUE(capture.contains("Triangle 11 has invalid vertices."));

    // Below the size of the check nothing is looked at.
    geometry.m_triangles.setSize(99999);
    capture.clear();
    Utils::checkTriangleOverlaps(geometry);
    EXPECT_EQ(0, capture.countId(INVALID_TRIANGLE));
}

TEST(zvaiNavMeshGenerationInputChecksTest, CopyingKeepsOnlyTrianglesOnFiniteExistingVertices)
{
    zvGeometry source;
    const float coordinates[][3] = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {NaN, 0, 0}, {0, INF, 0}, {1, 1, 0}};
    for (const auto& c : coordinates)
    {
        source.m_vertices.pushBack(zvVector4f(c[0], c[1], c[2], 0));
    }
    // Seven vertices exist, so 6 is the last valid index and 7 is just past the end. New numbers
    // are given in the order of first use: 3, 2, 0 become 0, 1, 2, and in the last triangle 2, 6,
    // 3 become 1, 3, 0.
    source.m_triangles.expandBy(1)->set(3, 2, 0, 10);
    source.m_triangles.expandBy(1)->set(0, 4, 2, 11);  // NaN
    source.m_triangles.expandBy(1)->set(0, 2, 5, 12);  // infinite
    source.m_triangles.expandBy(1)->set(0, 2, 7, 13);  // past the end
    source.m_triangles.expandBy(1)->set(-1, 2, 3, 14); // negative
    source.m_triangles.expandBy(1)->set(2, 6, 3, 15);
    zvGeometry copy;
    // A leftover vertex shows whether the copy replaces the old content of its target; had it been
    // kept, the count below would be 5.
    copy.m_vertices.pushBack(zvVector4f(5, 5, 5, 5));
    int dropped = -1;
    {
        zvTest::MessageCapture capture;
        ASSERT_TRUE(Utils::copyValidTriangles(copy, source, dropped).isSuccess());
        EXPECT_EQ(4, dropped);
        EXPECT_TRUE(capture.contains("4 of 6 input triangles")) << capture.text();
    }
    EXPECT_TRUE(copy.isValid());
    ASSERT_EQ(2, copy.m_triangles.getSize());
    // Renumbered by first use; the unused vertex 1 and the bad ones are gone.
    const float expected[][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}};
    ASSERT_EQ(4, copy.m_vertices.getSize());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i][0], copy.m_vertices[i].getComponent<0>()) << i;
        EXPECT_EQ(expected[i][1], copy.m_vertices[i].getComponent<1>()) << i;
    }
    const zvGeometry::Triangle& first = copy.m_triangles[0];
    const zvGeometry::Triangle& second = copy.m_triangles[1];
    EXPECT_EQ((std::vector<int>{0, 1, 2, 10}), (std::vector<int>{first.m_a, first.m_b, first.m_c, first.m_material}));
    EXPECT_EQ((std::vector<int>{1, 3, 0, 15}),
              (std::vector<int>{second.m_a, second.m_b, second.m_c, second.m_material}));

    // Clean input passes unreported; input with nothing usable leaves an empty copy.
    zvGeometry again;
    zvTest::MessageCapture capture;
    ASSERT_TRUE(Utils::copyValidTriangles(again, copy, dropped).isSuccess());
    EXPECT_EQ(0, dropped);
    EXPECT_EQ(2, again.m_triangles.getSize());
    EXPECT_EQ("", capture.text());
    // The last element goes first so that index 0 still means the first triangle. These two were
    // the good ones, which leaves four unusable triangles, and the target still holds two from the
    // call before.
    source.m_triangles.removeAt(5);
    source.m_triangles.removeAt(0);
    ASSERT_TRUE(Utils::copyValidTriangles(again, source, dropped).isSuccess());
    EXPECT_EQ(4, dropped);
    EXPECT_EQ(0, again.m_triangles.getSize());
    EXPECT_EQ(0, again.m_vertices.getSize());
}

TEST(zvaiNavMeshGenerationInputChecksTest, AMeshReachingThePackedKeyLimitIsReported)
{
    struct Row
    {
        int faces, edges;
        bool tooMany;
    };
    // 0x3FFFFF is 4194303, the largest count accepted, and one more in either count is enough to
    // fail. The last row puts the largest int in both, where a check that added the two would
    // overflow; it must still give exactly one report.
    const Row rows[] = {
        {0x3FFFFF, 0x3FFFFF, false}, {0x400000, 0, true}, {0, 0x400000, true}, {0x7FFFFFFF, 0x7FFFFFFF, true}};
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(r.tooMany, Utils::checkNavMeshSize(r.faces, r.edges).isFailure()) << r.faces << " " << r.edges;
        EXPECT_EQ(r.tooMany ? 1 : 0, capture.countId(TOO_MANY));
        EXPECT_EQ(r.tooMany, capture.contains("created a mesh with too many edges or faces"));
    }
}

TEST(zvaiNavMeshGenerationInputChecksTest, ACopyThatCannotGrowLeavesAnEmptyGeometry)
{
    zvaiTest::FailingHeap heap;
    zvGeometry source;
    fillColocated(source, 4);
    source.m_vertices.pushBack(zvVector4f(NaN, 0, 0, 0));
    source.m_triangles[1].set(0, 3, 2, 0);
    zvGeometry copy;
    int dropped = -1;
    // The source is complete before this call, so the failing allocations fall in the copy. The
    // second callback looks at the target after a failure: neither triangles nor vertices may
    // remain, or a caller could carry on with half a mesh.
    EXPECT_TRUE(heap.failEachAllocationInTurn([&] { return Utils::copyValidTriangles(copy, source, dropped); },
                                              [&]
                                              {
                                                  EXPECT_EQ(0, copy.m_triangles.getSize());
                                                  EXPECT_EQ(0, copy.m_vertices.getSize());
                                              }));
    // These values come from the run that finally succeeded: of four triangles, number 1 used the
    // NaN vertex 3 and was dropped.
    EXPECT_EQ(1, dropped);
    EXPECT_EQ(3, copy.m_triangles.getSize());
}
