/*
 * Tests two lookups from position to index. The first gives equal positions one shared index and
 * is checked against a std::map of first appearances; the second finds the nearest stored point
 * within a threshold and is checked against hand-worked cases and its own linear scan. The
 * closest-point lookup needs start() with a box and threshold before points are added, and its
 * indices are not stable, since removing a point renumbers another.
 */
#include <Common/GeometryUtilities/Mesh/Utils/FindClosestPositionUtil/zvFindClosestPositionUtil.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindUniquePositionsUtil/zvFindUniquePositionsUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <random>

TEST(zvFindUniquePositionsUtil, EqualPositionsShareTheFirstIndexAndSignedZerosStayApart)
{
    zvFindUniquePositionsUtil u;
    EXPECT_EQ(u.addPosition(zvVector4f(1, 2, 3, 7)), 0);
    EXPECT_EQ(u.addPosition(zvVector4f(0, 0, 0)), 1);
    EXPECT_EQ(u.addPosition(zvVector4f(1, 2, 3, 9)), 0); // w ignored
    // The two zeros compare equal as floats, yet the negative one gets an index of its own.
    // Callers must not expect 0 and -0 to merge.
    EXPECT_EQ(u.addPosition(zvVector4f(-0.0f, 0, 0)), 2);
    EXPECT_EQ(u.addPosition(zvVector4f(0, 0, 0)), 1);
    EXPECT_EQ(u.m_positions.getSize(), 3);
    u.clear();
    EXPECT_EQ(u.addPosition(zvVector4f(0, 0, 0)), 0);
}

TEST(zvFindUniquePositionsUtil, ACallerBufferHoldsEverythingAndChainsResolveCollisions)
{
    const int n = 4096;
    const int bytes = zvFindUniquePositionsUtil::getSizeInBytesFor(n);
    // aligned_alloc expects a size that is a multiple of the alignment, so the byte count is
    // rounded up to 16; 100 would become 112.
    void* buffer = std::aligned_alloc(16, size_t((bytes + 15) & ~15));
    {
        zvFindUniquePositionsUtil u;
        u.initWithBuffer(buffer, n);
        const int mapCapacity = u.m_hashMap.getCapacity();
        std::mt19937 rng(5);
        // Sixteen values per axis give 4096 possible positions for 4096 draws, so repeats and new
        // positions are mixed throughout the run.
        std::uniform_int_distribution<int> coord(0, 15);
        // First index of every distinct position, in order of first appearance.
        std::map<std::array<int, 3>, int> firstIndex;
        for (int i = 0; i < n; ++i)
        {
            const std::array<int, 3> c = {coord(rng), coord(rng), coord(rng)};
            const zvVector4f p = zvVector4f(float(c[0]), float(c[1]), float(c[2]));
            const int index = u.addPosition(p);
            // Stops the test before an index out of range is used to read the stored position.
            ASSERT_LT(index, u.m_positions.getSize());
            const zvVector4f& stored = u.m_positions[index];
            EXPECT_TRUE(stored.getComponent<0>() == p.getComponent<0>() &&
                        stored.getComponent<1>() == p.getComponent<1>() &&
                        stored.getComponent<2>() == p.getComponent<2>());
            const int expected = int(firstIndex.size());
            // emplace leaves an existing entry alone and returns it, so a repeat yields its first
            // index, while a new position yields the number of distinct ones seen before it.
            EXPECT_EQ(index, firstIndex.emplace(c, expected).first->second);
        }
        // Fewer chains than positions: distinct positions shared hashes and were told apart.
        EXPECT_LT(u.m_hashMap.getSize(), u.m_positions.getSize());
        // Every container still lives in the buffer: nothing was allocated.
        const char* lo = static_cast<const char*>(buffer);
        EXPECT_EQ(reinterpret_cast<const char*>(u.m_positions.begin()), lo);
        // The positions fill the first 16 * n bytes, 65536 here, and the entries follow directly.
        // A container that had grown would have moved out of the buffer.
        EXPECT_EQ(reinterpret_cast<const char*>(u.m_entries.begin()), lo + 16 * n);
        EXPECT_EQ(u.m_hashMap.getCapacity(), mapCapacity);
        EXPECT_EQ(u.m_positions.getSize(), int(firstIndex.size()));
        EXPECT_EQ(u.m_positions.getCapacity(), n);
    }
    // The inner scope has already destroyed the lookup, which kept its arrays in this memory until
    // then.
    std::free(buffer);
}

namespace
{
    const zvAabb s_unitBox(zvVector4f(0, 0, 0), zvVector4f(10, 10, 10));
}

TEST(zvFindClosestPositionUtil, TheSelfTestPasses)
{
    zvTest::MessageCapture capture;
    zvFindClosestPositionUtil u;
    EXPECT_TRUE(u.selfTest().isSuccess());
}

TEST(zvFindClosestPositionUtil, OnlyPointsStrictlyInsideTheThresholdAreFound)
{
    zvFindClosestPositionUtil u;
    u.start(s_unitBox, 0.5f);
    EXPECT_EQ(u.addPoint(zvVector4f(5, 5, 5)), 0);
    // The distance is exactly the threshold of 0.5, and the comparison is strict, so nothing is
    // found; at 0.499 the point is.
    EXPECT_EQ(u.findClosest(zvVector4f(5.5f, 5, 5)), -1);
    EXPECT_EQ(u.findClosest(zvVector4f(5.499f, 5, 5)), 0);
    EXPECT_EQ(u.findClosestLinear(zvVector4f(5.5f, 5, 5)), -1);
}

TEST(zvFindClosestPositionUtil, ATinyThresholdIsWarnedAboutAndQueriesStillAgree)
{
    zvTest::MessageCapture capture;
    zvFindClosestPositionUtil u;
    // The threshold is replaced by a larger one, but it must stay small: the last query, 0.001
    // away from a stored point, still has to miss.
    u.start(zvAabb(zvVector4f(-50, -50, -50), zvVector4f(50, 50, 50)), 1e-10f);
    EXPECT_TRUE(capture.contains("Provided threshold is too small, choosing a larger one!"));
    EXPECT_TRUE(capture.hasId(0x5345345A));
    u.addPoint(zvVector4f(1, 2, 3));
    u.addPoint(zvVector4f(-49, 50, 0));
    EXPECT_EQ(u.findClosest(zvVector4f(1, 2, 3)), 0);
    EXPECT_EQ(u.findClosest(zvVector4f(-49, 50, 0)), 1);
    EXPECT_EQ(u.findClosest(zvVector4f(1, 2, 3.001f)), -1);
}

TEST(zvFindClosestPositionUtil, NinePointsOfOneCellUseTwoBoxesAndAreAllFound)
{
    zvFindClosestPositionUtil u;
    u.start(s_unitBox, 1.0f);
    for (int i = 0; i < 9; ++i)
        u.addPoint(zvVector4f(5.0f + 0.01f * float(i), 5, 5));
    // The nine points span 0.08 and share one cell of the grid. One box does not hold them all, so
    // a second takes the rest.
    EXPECT_EQ(u.getNumBoxes(), 2);
    // Neighbours lie 0.01 apart under a threshold of 1, so all nine points are candidates for each
    // query. The search must go through both boxes and keep the nearest instead of stopping at the
    // first hit.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(u.findClosest(zvVector4f(5.0f + 0.01f * float(i), 5, 5)), i);
}

TEST(zvFindClosestPositionUtil, RemovingAPointMovesTheLastIntoItsIndex)
{
    zvFindClosestPositionUtil u;
    u.start(s_unitBox, 0.1f);
    for (int i = 0; i < 5; ++i)
        u.addPoint(zvVector4f(float(i) + 1, 2, 3));
    // The points x = 1 to 5 have indices 0 to 4. Removing x = 2 frees index 1, and the last point,
    // x = 5, moves there from index 4; x = 4 keeps index 3. Indices held by a caller must be
    // updated accordingly.
    EXPECT_TRUE(u.removePoint(zvVector4f(2, 2, 3)).isSuccess());
    EXPECT_TRUE(u.removePoint(zvVector4f(7, 7, 7)).isFailure());
    ASSERT_EQ(u.getPositions().getSize(), 4);
    EXPECT_EQ(u.findClosest(zvVector4f(5, 2, 3)), 1);
    EXPECT_EQ(u.findClosest(zvVector4f(2, 2, 3)), -1);
    EXPECT_EQ(u.findClosest(zvVector4f(4, 2, 3)), 3);
}

TEST(zvFindClosestPositionUtil, PointsOutsideTheBoxGetClampedCellsAndAgreeWithTheLinearScan)
{
    zvTest::MessageCapture capture;
    zvFindClosestPositionUtil u;
    u.start(s_unitBox, 0.5f);
    // The coordinate 1e30 is far beyond the range of an int, so it has to be clamped before it can
    // become a cell number.
    const zvVector4f outside[] = {zvVector4f(-20, 5, 5), zvVector4f(5, 1e30f, 5), zvVector4f(30, -30, 40),
                                  zvVector4f(-20.2f, 5, 5)};
    for (const zvVector4f& p : outside)
        u.addPoint(p);
    u.addPoint(zvVector4f(0, 5, 5));
    EXPECT_TRUE(capture.hasId(0x43534534));
    // Distant points end up in the same border cells, so a shared cell says nothing about
    // closeness and real distances must decide. The query at -1e20 is near no point, and the one
    // at 0.1 must find the point on the box face.
    const zvVector4f queries[] = {zvVector4f(-20.1f, 5, 5), zvVector4f(5, 1e30f, 5), zvVector4f(30, -30, 40.2f),
                                  zvVector4f(-1e20f, 5, 5), zvVector4f(0.1f, 5, 5)};
    for (const zvVector4f& q : queries)
        EXPECT_EQ(u.findClosest(q), u.findClosestLinear(q));
}
