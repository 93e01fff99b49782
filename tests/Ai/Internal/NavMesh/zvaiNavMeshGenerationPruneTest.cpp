/*
 * Checks which regions pruning removes from a mesh and what it leaves behind when memory runs out.
 * The meshes are built from unlinked squares of different sizes, so a region can be recognised
 * afterwards by its side length alone. A table of rows varies minimum area, seeds and border
 * rules, and compares the sizes left and the warning raised. The last test makes allocations fail
 * during pruning and requires the mesh to stay as it was.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include "zvaiNavMeshOutOfMemory.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings::RegionPruningSettings PruningSettings;

    // The lower corner, side length and height of a square; its area is size * size.
    struct Island
    {
        float x, y, size, z;
    };

    /// One square face per island, none linked: each is a region of its own.
    void addIslands(zvaiNavMesh& mesh, const std::vector<Island>& islands)
    {
        for (const Island& i : islands)
        {
            zvaiTest::addPolygon(mesh,
                                 {zvVector4f(i.x, i.y, i.z), zvVector4f(i.x + i.size, i.y, i.z),
                                  zvVector4f(i.x + i.size, i.y + i.size, i.z), zvVector4f(i.x, i.y + i.size, i.z)});
        }
    }

    /// The sizes of the islands left, ascending.
    std::vector<float> sizesLeft(const zvaiNavMesh& mesh)
    {
        std::vector<float> out;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            // An island's first edge runs along x from its lower corner, so the difference of the
            // end points is its side: 5 - 3.5 = 1.5. This relies on a face that survives keeping
            // its start edge.
            const zvaiNavMesh::Edge& e = mesh.getEdge(mesh.getFace(f).m_startEdgeIndex);
            out.push_back(mesh.getVertex(e.m_b).getComponent<0>() - mesh.getVertex(e.m_a).getComponent<0>());
        }
        // Pruning may renumber the faces, so the sizes are sorted before they are compared.
        std::sort(out.begin(), out.end());
        return out;
    }
} // namespace

TEST(zvaiNavMeshGenerationPruneTest, RegionsStayForTheirAreaASeedOrTheBorder)
{
    const zvVector4f up(0, 0, 1);
    // Four 3 m squares at the corners of a 10 m box, two small ones in the middle.
    const std::vector<Island> corners = {{0, 0, 3, 0}, {7, 0, 3, 0}, {0, 7, 3, 0}, {7, 7, 3, 0}};
    const std::vector<Island> inside = {{4, 4, 1, 0}, {3.5f, 5.5f, 1.5f, 0}};
    const auto with = [&corners](std::vector<Island> more)
    {
        more.insert(more.end(), corners.begin(), corners.end());
        return more;
    };
    const std::vector<float> fourCorners = {3, 3, 3, 3};
    // The areas are 1 and 2.25 for the inner squares and 9 for the corners. With a minimum of 1.0
    // the first goes and the second stays. In the seed row all exceed 0.5, yet only the square
    // within reach of the seed survives, so area does not save a region once seeds are given. In
    // the row with a minimum of 20 every square is too small, and only touching the box's sides
    // keeps five of them.
    struct Row
    {
        const char* what;
        std::vector<Island> islands;
        float minArea, tolerance;
        bool preserveVertical;
        std::vector<zvVector4f> seeds;
        std::vector<float> left;
        bool warnsKeepingLargest;
    } rows[] = {
        {"an area equal to the minimum is not enough", with(inside), 1.0f, 0.0f, true, {}, {1.5f, 3, 3, 3, 3}, false},
        {"all too small: the largest stays", inside, 10.0f, 0.0f, true, {}, {1.5f}, true},
        {"near a seed", with(inside), 0.5f, 0.0f, true, {zvVector4f(4.5f, 4.5f, 0.2f)}, {1}, false},
        {"an island at the box's side stays for the border",
         with({{10.5f, 4, 1, 0}, inside[0]}),
         20.0f,
         0.25f,
         false,
         {},
         {1, 3, 3, 3, 3},
         false},
        {"one only at the top of the box stays while vertical borders count",
         with({{4, 4, 1, 3}}),
         5.0f,
         0.25f,
         true,
         {},
         {1, 3, 3, 3, 3},
         false},
        {"and goes when they do not", with({{4, 4, 1, 3}}), 5.0f, 0.25f, false, {}, fourCorners, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        zvaiNavMesh mesh;
        addIslands(mesh, row.islands);
        PruningSettings settings;
        settings.m_minRegionArea = row.minArea;
        settings.m_borderPreservationTolerance = row.tolerance;
        settings.m_preserveVerticalBorderRegions = row.preserveVertical;
        // The seed hovers 0.2 above the 1 m square and is at least 1 m from the other inner one,
        // so 0.5 separates them.
        settings.m_minDistanceToSeedPoints = 0.5f;
        for (const zvVector4f& s : row.seeds)
        {
            settings.m_regionSeedPoints.pushBack(s);
        }
        // A new capture per row keeps a warning from an earlier row out of this one's check.
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, Utils::pruneRegions(mesh, up, settings));
        EXPECT_EQ(row.left, sizesLeft(mesh));
        EXPECT_EQ(row.warnsKeepingLargest, capture.hasId(0x3033F052));
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
    }

    // A mesh without faces is reported by a message but still counts as success.
    zvaiNavMesh empty;
    PruningSettings settings;
    zvTest::MessageCapture capture;
    EXPECT_EQ(ZV_SUCCESS, Utils::pruneRegions(empty, up, settings));
    EXPECT_TRUE(capture.hasId(0x262D76C6));
    EXPECT_TRUE(capture.contains("No regions found. Empty nav mesh?"));
}

TEST(zvaiNavMeshGenerationPruneTest, PruningOutOfMemoryChangesNothing)
{
    zvaiTest::FailingHeap heap;
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 3);
    addIslands(mesh, {{1, 1, 0.5f, 0}, {1.2f, 2, 0.25f, 0}});
    const int faces = mesh.getNumFaces();
    PruningSettings settings;
    settings.m_minRegionArea = 1.0f;
    // The first function is the pruning under test, the second the check that the mesh has kept
    // its faces and is still valid after a failure.
    EXPECT_TRUE(heap.failEachAllocationInTurn([&] { return Utils::pruneRegions(mesh, zvVector4f(0, 0, 1), settings); },
                                              [&]
                                              {
                                                  ASSERT_EQ(faces, mesh.getNumFaces());
                                                  ASSERT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
                                              }));
    // The islands' areas, 0.25 and 0.0625, are below the minimum of 1.0. Seeing both gone shows
    // that pruning did go through in the end; otherwise a call that never changed anything would
    // pass.
    EXPECT_EQ(faces - 2, mesh.getNumFaces());
}
