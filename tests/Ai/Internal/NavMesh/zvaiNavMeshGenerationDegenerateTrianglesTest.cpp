/*
 * Checks which triangles count as degenerate and that taking them out keeps the remaining data in
 * step. A table runs the criteria on one triangle with a good one beside it, the height and facing
 * measures are tested on their own, and removal is driven by a hand-set bit field. Triangles, edge
 * flags, face counts and per-triangle data describe the same triangles, so they are compared
 * together after a removal. The last test refuses all memory and expects the input untouched.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    zvArray<zvInt32> ints(std::initializer_list<zvInt32> values)
    {
        zvArray<zvInt32> a;
        for (zvInt32 v : values)
        {
            a.pushBack(v);
        }
        return a;
    }

    std::vector<zvInt32> vec(const zvArray<zvInt32>& a)
    {
        return std::vector<zvInt32>(a.begin(), a.end());
    }

    zvVector4f v(zvReal x, zvReal y, zvReal z)
    {
        zvVector4f r;
        r.set(x, y, z, 0.0f);
        return r;
    }

    const zvReal NaN = std::numeric_limits<zvReal>::quiet_NaN();

    // One triangle and the settings to test it under. m_area is held against twice the triangle's
    // area, m_width against its height over the longest edge.
    struct DegenerateCase
    {
        const char* m_name;
        zvVector4f m_p[3];
        zvInt32 m_indices[3];
        zvReal m_area;
        zvReal m_width;
        bool m_wallClimbing;
        zvVector4f m_up;
        bool m_removed;
    };
} // namespace

TEST(zvaiNavMeshGenerationDegenerateTriangles, EachTestFlagsWhatItShould)
{
    const zvVector4f up = v(0, 0, 1);
    const zvVector4f square[3] = {v(0, 0, 0), v(2, 0, 0), v(0, 2, 0)};
    // Long edge 100, height 0.01: twice the area is 1.
    const zvVector4f needle[3] = {v(0, 0, 0), v(100, 0, 0), v(50, 0.01f, 0)};
    // The normal is (0, -1, 0), so its dot product with up is 0, which stays. Tilting up by 1e-30
    // makes it -1e-30, which goes: the facing test has no tolerance.
    const zvVector4f upright[3] = {v(0, 0, 0), v(1, 0, 0), v(0, 0, 1)};
    const zvVector4f down[3] = {v(0, 0, 0), v(0, 2, 0), v(2, 0, 0)};
    // A NaN vertex must count as degenerate, whichever of the area, width and facing tests meets
    // it. A NaN threshold, by contrast, flags nothing.
    const zvVector4f bad[3] = {v(0, 0, 0), v(NaN, 0, 0), v(0, 2, 0)};
    // The triangle of square has twice its area equal to 4: over 3 it stays, under 5 it goes. The
    // needle passes the area test with 1 against 0.5, so its height of 0.01 decides: under 0.1 it
    // goes, over 0.005 it stays. Wall climbing lifts the facing test, but a repeated index is
    // still removed.
    const DegenerateCase cases[] = {
        {"repeated index, thresholds 0", {square[0], square[1], square[2]}, {0, 1, 0}, 0, 0, false, up, true},
        {"repeated index, wall climbing", {square[0], square[1], square[2]}, {1, 1, 2}, 0, 0, true, up, true},
        {"area 4 over threshold 3", {square[0], square[1], square[2]}, {0, 1, 2}, 3, 0, false, up, false},
        {"area 4 under threshold 5", {square[0], square[1], square[2]}, {0, 1, 2}, 5, 0, false, up, true},
        {"NaN area threshold is off", {square[0], square[1], square[2]}, {0, 1, 2}, NaN, 0, false, up, false},
        {"needle under width", {needle[0], needle[1], needle[2]}, {0, 1, 2}, 0.5f, 0.1f, false, up, true},
        {"needle over width", {needle[0], needle[1], needle[2]}, {0, 1, 2}, 0.5f, 0.005f, false, up, false},
        {"up-dot 0 stays", {upright[0], upright[1], upright[2]}, {0, 1, 2}, 0, 0, false, up, false},
        {"up-dot -1e-30 goes", {upright[0], upright[1], upright[2]}, {0, 1, 2}, 0, 0, false, v(0, 1e-30f, 1), true},
        {"facing down", {down[0], down[1], down[2]}, {0, 1, 2}, 0, 0, false, up, true},
        {"facing down, wall climbing", {down[0], down[1], down[2]}, {0, 1, 2}, 0, 0, true, up, false},
        {"NaN vertex, area test", {bad[0], bad[1], bad[2]}, {0, 1, 2}, 1, 0, true, up, true},
        {"NaN vertex, width test", {bad[0], bad[1], bad[2]}, {0, 1, 2}, 0, 1, true, up, true},
        {"NaN vertex, facing test", {bad[0], bad[1], bad[2]}, {0, 1, 2}, 0, 0, false, up, true},
    };
    for (const DegenerateCase& c : cases)
    {
        zvaiNavMeshGenerationSettings settings;
        settings.m_up = c.m_up;
        settings.m_degenerateAreaThreshold = c.m_area;
        settings.m_degenerateWidthThreshold = c.m_width;
        settings.m_wallClimbingSettings.m_enableWallClimbing = c.m_wallClimbing;
        zvArray<zvVector4f> vertices;
        for (const zvVector4f& p : c.m_p)
        {
            vertices.pushBack(p);
        }
        // A good triangle beside the tested one, in a face of its own, stays in every case.
        vertices.pushBack(v(0, 0, 0));
        vertices.pushBack(v(5, 0, 0));
        vertices.pushBack(v(0, 5, 0));
        zvArray<zvInt32> tris = ints({c.m_indices[0], c.m_indices[1], c.m_indices[2], 3, 4, 5});
        // The flags of the two triangles differ, so keeping the wrong ones would show.
        zvArray<zvInt32> conn = ints({1, 0, 1, 1, 1, 1});
        zvArray<zvInt32> perFace = ints({1, 1});
        zvArray<zvInt32> data = ints({7, 8});
        ASSERT_TRUE(Utils::removeDegenerateTriangles(vertices, tris, perFace, conn, &data, settings).isSuccess());
        if (c.m_removed)
        {
            EXPECT_EQ(std::vector<zvInt32>({3, 4, 5}), vec(tris)) << c.m_name;
            EXPECT_EQ(std::vector<zvInt32>({1, 1, 1}), vec(conn)) << c.m_name;
            // The emptied face keeps its place with a count of 0, so later faces keep their index.
            // Vertices aren't renumbered either: tris still says 3, 4, 5.
            EXPECT_EQ(std::vector<zvInt32>({0, 1}), vec(perFace)) << c.m_name;
            EXPECT_EQ(std::vector<zvInt32>({8}), vec(data)) << c.m_name;
        }
        else
        {
            EXPECT_EQ(6, tris.getSize()) << c.m_name;
            EXPECT_EQ(std::vector<zvInt32>({1, 1}), vec(perFace)) << c.m_name;
        }
    }
}

TEST(zvaiNavMeshGenerationDegenerateTriangles, HeightAndUpDot)
{
    // Height 0.01 over the long edge of 100.
    EXPECT_NEAR(1e-4f, Utils::calcTriangleHeightSquared(v(0, 0, 0), v(100, 0, 0), v(50, 0.01f, 0)), 1e-8f);
    // Twice the area is 4 and the longest edge squared is 8: 16 / 8 = 2. Three equal points must
    // give 0 rather than the NaN of 0 / 0.
    EXPECT_NEAR(2.0f, Utils::calcTriangleHeightSquared(v(0, 0, 0), v(2, 0, 0), v(0, 2, 0)), 1e-5f);
    EXPECT_EQ(0.0f, Utils::calcTriangleHeightSquared(v(1, 1, 1), v(1, 1, 1), v(1, 1, 1)));
    // Not normalised: twice the area times the length of up.
    EXPECT_EQ(8.0f, Utils::calcTriangleUpDot(v(0, 0, 0), v(2, 0, 0), v(0, 2, 0), v(0, 0, 2)));
    EXPECT_EQ(-4.0f, Utils::calcTriangleUpDot(v(0, 0, 0), v(0, 2, 0), v(2, 0, 0), v(0, 0, 1)));
}

TEST(zvaiNavMeshGenerationDegenerateTriangles, RemovalKeepsOrderAndFaceCounts)
{
    // Faces of 0, 2, 2 and 1 triangles; the third face loses both of its.
    zvArray<zvInt32> tris = ints({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    zvArray<zvInt32> conn = ints({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1});
    zvArray<zvInt32> perFace = ints({0, 2, 2, 1});
    zvArray<zvInt32> dataA = ints({10, 11, 12, 13, 14});
    zvArray<zvInt32> dataB = ints({20, 21, 22, 23, 24});
    // One bit per triangle, counted across all faces. With counts {0, 2, 2, 1}, bits 2 and 3 are
    // both triangles of face 2, or corners 6 to 11; the empty face 0 must not shift that.
    zvBitField remove(5, 0);
    remove.set(2);
    remove.set(3);
    Utils::removeTriangles(remove, tris, conn, perFace, &dataA, &dataB);
    EXPECT_EQ(std::vector<zvInt32>({0, 1, 2, 3, 4, 5, 12, 13, 14}), vec(tris));
    EXPECT_EQ(std::vector<zvInt32>({1, 0, 0, 0, 1, 0, 0, 1, 1}), vec(conn));
    EXPECT_EQ(std::vector<zvInt32>({0, 2, 0, 1}), vec(perFace));
    EXPECT_EQ(std::vector<zvInt32>({10, 11, 14}), vec(dataA));
    EXPECT_EQ(std::vector<zvInt32>({20, 21, 24}), vec(dataB));

    // The same array as both data arrays is refused and compacted once.
    zvTest::MessageCapture capture;
    // Three triangles are left by now, hence three bits. Bit 0 is the first triangle of face 1,
    // whose count drops from 2 to 1.
    zvBitField first(3, 0);
    first.set(0);
    Utils::removeTriangles(first, tris, conn, perFace, &dataA, &dataA);
    EXPECT_EQ(1, capture.countId(0x3B6E0A51));
    EXPECT_EQ(std::vector<zvInt32>({11, 14}), vec(dataA));
    EXPECT_EQ(std::vector<zvInt32>({0, 1, 0, 1}), vec(perFace));
}

TEST(zvaiNavMeshGenerationDegenerateTriangles, WithoutMemoryNothingChanges)
{
    zvaiNavMeshGenerationSettings settings;
    settings.m_up = v(0, 0, 1);
    zvArray<zvVector4f> vertices;
    vertices.pushBack(v(0, 0, 0));
    // Wound to face away from up, so with memory at hand this triangle would be removed. Finding
    // it unchanged shows that the failed call did nothing.
    vertices.pushBack(v(0, 2, 0));
    vertices.pushBack(v(2, 0, 0));
    zvArray<zvInt32> tris = ints({0, 1, 2});
    zvArray<zvInt32> conn = ints({1, 1, 1});
    zvArray<zvInt32> perFace = ints({1});
    zvArray<zvInt32> empty;

    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    zvTest::FailingAllocator failing(0);
    router.setHeap(&failing);
    // Empty input succeeds without asking for memory; the bit field's refusal changes nothing.
    const zvResult emptyResult = Utils::removeDegenerateTriangles(vertices, empty, perFace, empty, ZV_NULL, settings);
    const int allocationsForEmpty = failing.getNumAllocations();
    const zvResult r = Utils::removeDegenerateTriangles(vertices, tris, perFace, conn, ZV_NULL, settings);
    // The heap goes back in before the arrays above, which were filled from it, are freed.
    router.setHeap(&heap);
    EXPECT_TRUE(emptyResult.isSuccess());
    EXPECT_EQ(0, allocationsForEmpty);
    EXPECT_TRUE(r.isFailure());
    EXPECT_EQ(0, failing.getNumBlocksInUse());
    EXPECT_EQ(std::vector<zvInt32>({0, 1, 2}), vec(tris));
    EXPECT_EQ(std::vector<zvInt32>({1}), vec(perFace));
}
