/*
 * Checks how faces of a navmesh and cells of a nav volume are labelled by connected region,
 * through the mesh, instance and volume entry points. Meshes are built by hand or as a grid, their
 * links are written or cut directly in the edge array, and the labels, region count and optional
 * sizes are compared with known answers or with a plain flood fill. Both ends of a link are
 * changed together, since the expected labels rely on symmetric links. The output array has to be
 * sized to the face or cell count before a call; one test shows that a shorter one is refused.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshUtils U;

    zvVector4f p(float x, float y)
    {
        return zvVector4f(x, y, 0.0f, 0.0f);
    }

    /// Two unit squares side by side (faces 0 and 1) with no link.
    void buildPair(zvaiNavMesh& mesh)
    {
        zvaiTest::addPolygon(mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1)});
        // Face 1 owns edges 4 to 7, so its left side, from (3, 1) back to (3, 0), is edge 7; the
        // right side of face 0 is edge 1. Tests link those two although the squares lie two units
        // apart: the stored opposite decides, not the geometry.
        zvaiTest::addPolygon(mesh, {p(3, 0), p(4, 0), p(4, 1), p(3, 1)});
    }

    // Points each edge at the other, so the link can be followed from both faces. Both edges get
    // the same flags with EDGE_ORIGINAL added, and whatever flags they had are overwritten.
    void link(zvaiNavMesh& mesh, int ea, int fa, int eb, int fb, int flags)
    {
        zvaiNavMesh::Edge& a = mesh.m_edges[ea];
        zvaiNavMesh::Edge& b = mesh.m_edges[eb];
        a.m_oppositeEdge = zvUint32(eb);
        a.m_oppositeFace = zvUint32(fb);
        b.m_oppositeEdge = zvUint32(ea);
        b.m_oppositeFace = zvUint32(fa);
        a.m_flags = b.m_flags = zvUint8(zvaiNavMesh::EDGE_ORIGINAL | flags);
    }

    /// Labels by a flood from each unvisited face in index order.
    std::vector<int> floodLabels(const zvaiNavMesh& mesh)
    {
        // The value -1 marks a face not reached yet, so the labels double as the visited set.
        std::vector<int> label(mesh.getNumFaces(), -1);
        int next = 0;
        for (int s = 0; s < mesh.getNumFaces(); ++s)
        {
            if (label[s] >= 0)
            {
                continue;
            }
            std::vector<int> stack = {s};
            label[s] = next;
            while (!stack.empty())
            {
                const zvaiNavMesh::Face& face = mesh.getFace(stack.back());
                stack.pop_back();
                // User edges and link flags are not looked at, so this reference fits only meshes
                // without user edges or external links.
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                    if (edge.hasOpposite() && label[edge.getOppositeFaceIndex()] < 0)
                    {
                        // Labelled when pushed rather than when popped, so no face enters the
                        // stack twice.
                        label[edge.getOppositeFaceIndex()] = next;
                        stack.push_back(edge.getOppositeFaceIndex());
                    }
                }
            }
            // Regions are numbered by their lowest face index, the order in which the unsorted
            // call is expected to number them too.
            ++next;
        }
        return label;
    }
} // namespace

TEST(ComputeRegionsTest, NoNodesGiveNoRegions)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvArray<int> regions;
    zvArray<zvReal> sizes;
    // Three stale entries show that the array is resized to the region count, here 0, and not just
    // filled.
    sizes.setSize(3);
    // Starts at -1 so that a count of 0 can only have been written by the call.
    U::ComputeRegionsResult result = {-1};
    EXPECT_TRUE(U::computeRegionsMesh(*mesh, true, regions, result, &sizes).isSuccess());
    EXPECT_EQ(result.m_numRegions, 0);
    EXPECT_EQ(sizes.getSize(), 0);
    mesh->removeReference();
}

TEST(ComputeRegionsTest, WhichLinksJoinTwoFaces)
{
    // An m_flags of -1 makes no link at all, while 0 makes a plain one. m_regions is 1 where the
    // link has to join the two faces and 2 where it must not.
    struct Case
    {
        const char* m_name;
        int m_flags;
        bool m_viaUserEdge;
        int m_regions;
    } cases[] = {
        {"no link", -1, false, 2},
        {"plain link", 0, false, 1},
        {"blocked link", zvaiNavMesh::EDGE_BLOCKED, false, 1},
        {"external link", zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE, false, 2},
        {"user edge", zvaiNavMesh::EDGE_USER, true, 1},
    };
    for (const Case& c : cases)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        buildPair(*mesh);
        if (c.m_viaUserEdge)
        {
            // One user edge on each face, appended after the own edges.
            zvaiNavMesh::Edge* user = mesh->expandEdgesBy(2);
            user[0] = user[1] = mesh->m_edges[0];
            // The two polygons own edges 0 to 7, so the appended user edges are 8 and 9, one for
            // each face.
            mesh->m_faces[0].m_startUserEdgeIndex = 8;
            mesh->m_faces[0].m_numUserEdges = 1;
            mesh->m_faces[1].m_startUserEdgeIndex = 9;
            mesh->m_faces[1].m_numUserEdges = 1;
            link(*mesh, 8, 0, 9, 1, c.m_flags);
        }
        else if (c.m_flags >= 0)
        {
            link(*mesh, 1, 0, 7, 1, c.m_flags);
        }
        zvArray<int> regions;
        regions.setSize(2);
        zvaiNavMeshInstance instance;
        instance.init(mesh, 0, false);
        EXPECT_EQ(U::computeRegionCountMesh(*mesh, false, regions, ZV_NULL), c.m_regions) << c.m_name;
        EXPECT_EQ(U::computeRegionCount(instance, true, regions, ZV_NULL), c.m_regions) << c.m_name;
        // These are the labels of the second, sorted call, which overwrote those of the first.
        // Only their equality is checked, since the two unit squares tie on size and either could
        // come first.
        EXPECT_EQ(regions[0] == regions[1], c.m_regions == 1) << c.m_name;
        mesh->removeReference();
    }
}

TEST(ComputeRegionsTest, SortedRegionsRunFromTheLargest)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(*mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1)});     // area 1
    zvaiTest::addPolygon(*mesh, {p(5, 0), p(7, 0), p(7, 2), p(5, 2)});     // area 4
    zvaiTest::addPolygon(*mesh, {p(10, 0), p(12, 0), p(12, 1), p(10, 1)}); // area 2
    zvaiTest::addPolygon(*mesh, {p(20, 0), p(20.5f, 0), p(20.5f, 1), p(20, 1)});
    zvaiTest::addPolygon(*mesh, {p(21, 0), p(21.5f, 0), p(21.5f, 1), p(21, 1)});
    // Faces 3 and 4 own edges 12 to 15 and 16 to 19, so this joins the right side of one to the
    // left side of the other. Each half measures 0.5 by 1, and together they tie with face 0 at
    // area 1.
    link(*mesh, 13, 3, 19, 4, 0); // two halves make a third region of area 1
    zvArray<int> regions;
    regions.setSize(5);
    zvArray<zvReal> sizes;
    U::ComputeRegionsResult result = {-1};
    ASSERT_TRUE(U::computeRegionsMesh(*mesh, true, regions, result, &sizes).isSuccess());
    ASSERT_EQ(result.m_numRegions, 4);
    // Areas 4, 2, 1 and 1 fix labels 0 and 1 for faces 1 and 2. The two regions of area 1 may come
    // in either order, so their labels are not pinned.
    EXPECT_EQ(regions[1], 0);
    EXPECT_EQ(regions[2], 1);
    EXPECT_EQ(regions[3], regions[4]);
    ASSERT_EQ(sizes.getSize(), 4);
    EXPECT_NEAR(sizes[0], 4.0f, 1e-5f);
    EXPECT_NEAR(sizes[1], 2.0f, 1e-5f);
    for (int k = 1; k < sizes.getSize(); ++k)
    {
        EXPECT_GE(sizes[k - 1], sizes[k]);
    }
    mesh->removeReference();
}

TEST(ComputeRegionsTest, LabelsMatchAFloodOverSeededGrids)
{
    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        // The seed alone decides which links are cut and is printed on a mismatch, so a failing
        // grid can be rebuilt.
        std::mt19937 random(seed);
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 7, 5);
        // Cut links at random, both sides at once.
        for (int e = 0; e < mesh->getNumEdges(); ++e)
        {
            zvaiNavMesh::Edge& edge = mesh->m_edges[e];
            // A link kept from its first edge is tried again from its other edge, so about one in
            // four survives.
            if (edge.hasOpposite() && random() % 2 == 0)
            {
                // The partner has to be looked up before edge is cleared, since its index is
                // stored there. Clearing one side only would leave a one-way link, and the flood
                // would then depend on the face it starts from.
                zvaiNavMesh::Edge& other = mesh->m_edges[edge.getOppositeEdgeIndex()];
                other.m_oppositeEdge = other.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                edge.m_oppositeEdge = edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            }
        }
        const std::vector<int> expected = floodLabels(*mesh);
        zvArray<int> regions;
        regions.setSize(mesh->getNumFaces());
        U::ComputeRegionsResult result = {-1};
        ASSERT_TRUE(U::computeRegionsMesh(*mesh, false, regions, result, ZV_NULL).isSuccess());
        EXPECT_EQ(std::vector<int>(regions.begin(), regions.end()), expected) << seed;
        EXPECT_EQ(result.m_numRegions, *std::max_element(expected.begin(), expected.end()) + 1) << seed;
        mesh->removeReference();
    }
}

TEST(ComputeRegionsTest, AShortOutputArrayIsRefusedUntouched)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 2);
    for (bool sortBySize : {false, true})
    {
        zvArray<int> regions;
        // One entry short of the grid's four faces. The filler 77 can't be a label of so small a
        // grid, so it shows whether the refused call wrote anything.
        regions.setSize(3);
        for (int i = 0; i < 3; ++i)
        {
            regions[i] = 77;
        }
        zvTest::MessageCapture capture;
        EXPECT_EQ(U::computeRegionCountMesh(*mesh, sortBySize, regions, ZV_NULL), -1);
        EXPECT_TRUE(capture.hasId(0x27A98F58));
        EXPECT_EQ(regions.getSize(), 3);
        EXPECT_EQ(regions[2], 77);
    }
    mesh->removeReference();
}

TEST(ComputeRegionsTest, VolumeCellsJoinThroughLocalEdgesOnly)
{
    zvaiNavVolume* volume = new zvaiNavVolume();
    // Cells 0 and 1 touch (1 is eight times 0); cell 2, the largest, links only to another section.
    const zvUint16 extents[3] = {1, 2, 3};
    for (int c = 0; c < 3; ++c)
    {
        zvaiNavVolume::Cell cell = {};
        // Each cell runs from 0 to its extent on all three axes, so the volumes are 1, 8 and 27.
        // Cells 0 and 1 joined make 9, still below 27, which puts the lone cell 2 first.
        cell.m_max[0] = cell.m_max[1] = cell.m_max[2] = extents[c];
        cell.m_startEdgeIndex = c;
        cell.m_numEdges = 1;
        volume->m_cells.pushBack(cell);
    }
    volume->m_edges.pushBack(zvaiNavVolume::Edge{0, 1u});
    volume->m_edges.pushBack(zvaiNavVolume::Edge{0, 0u});
    // With the external flag the opposite is a packed key, here cell 0 of section 1, and not a
    // local index. It must not join cell 2 to the local cell 0.
    volume->m_edges.pushBack(zvaiNavVolume::Edge{zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE, zvaiGetPackedKey(1, 0)});
    zvArray<int> regions;
    regions.setSize(3);
    zvArray<zvReal> sizes;
    U::ComputeRegionsResult result = {-1};
    ASSERT_TRUE(U::computeRegionsVolume(*volume, true, regions, result, &sizes).isSuccess());
    EXPECT_EQ(result.m_numRegions, 2);
    EXPECT_EQ(regions[2], 0);
    EXPECT_EQ(regions[0], 1);
    EXPECT_EQ(regions[1], 1);
    ASSERT_EQ(sizes.getSize(), 2);
    EXPECT_GT(sizes[0], sizes[1]);
    volume->removeReference();
}
