/*
 * Exercises the nav mesh container: record layouts, per-face and per-edge data words, array
 * growth, copying, swapping, and the graph adaptors that walk its edges. Each test builds its own
 * mesh, by hand or as a small grid, changes it through its methods and then reads the raw arrays
 * back. The rule behind the data tests is that a data array holds the number of faces or edges
 * times its striding, so a change to either must re-lay or resize the words. The out-of-memory
 * test swaps the process-wide heap, which makes restoring it part of the test.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshGraphAdaptors.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace
{
    std::vector<zvInt32> words(const zvArray<zvInt32>& a)
    {
        return std::vector<zvInt32>(a.begin(), a.end());
    }

    // Replaces the whole word array without looking at the striding, so the caller must pass
    // exactly edges times striding words.
    void setEdgeData(zvaiNavMesh& mesh, std::vector<zvInt32> data)
    {
        mesh.m_edgeData.clear();
        mesh.m_edgeData.append(data.data(), int(data.size()));
    }
} // namespace

TEST(zvaiNavMeshTest, RecordsKeepTheirStoredSizesAndDefaults)
{
    // Checked at compile time: a change to a record that alters its size stops the build instead
    // of failing a run.
    static_assert(sizeof(zvaiNavMesh::Face) == 16 && sizeof(zvaiNavMesh::Edge) == 20);
    static_assert(sizeof(zvaiStreamingSet::NavMeshConnection) == 16 &&
                  sizeof(zvaiStreamingSet::GraphConnection) == 16 && sizeof(zvaiStreamingSet::VolumeConnection) == 8);
    const zvaiNavMesh::Face face;
    EXPECT_EQ(-1, face.m_startEdgeIndex);
    EXPECT_EQ(-1, face.m_startUserEdgeIndex);
    EXPECT_EQ(0, face.m_numEdges);
    EXPECT_EQ(0, face.m_numUserEdges);
    EXPECT_EQ(-1, face.m_clusterIndex);
    EXPECT_EQ(0xCDCD, face.m_padding);
}

TEST(zvaiNavMeshTest, NewMeshIsEmptyWithUnitStridingsAndAnInvertedBox)
{
    zvaiNavMesh mesh;
    EXPECT_EQ(0, mesh.getNumFaces());
    EXPECT_EQ(0, mesh.getNumEdges());
    EXPECT_EQ(0, mesh.getNumVertices());
    EXPECT_EQ(1, mesh.m_faceDataStriding);
    EXPECT_EQ(1, mesh.m_edgeDataStriding);
    // The bits are compared because the bounds sit just inside the largest float, 0x7F7FFFFF, and
    // a printed value would hide the difference. The maximum is the same number with its sign bit
    // set, so min lies above max and the box counts as empty.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(mesh.m_aabb.m_min.getComponent<0>()));
    EXPECT_EQ(0xFF7FFFEEu, std::bit_cast<zvUint32>(mesh.m_aabb.m_max.getComponent<2>()));
    EXPECT_TRUE(mesh.m_aabb.isEmpty());
}

TEST(zvaiNavMeshTest, EdgeDataStridingReLaysTheWords)
{
    zvaiNavMesh mesh;
    mesh.expandEdgesBy(3);
    setEdgeData(mesh, {10, 11, 12});
    // Each edge keeps its word at the start of its new pair, and the added second word takes the
    // fill value 7.
    ASSERT_TRUE(mesh.setEdgeDataStriding(2, 7).isSuccess());
    EXPECT_EQ((std::vector<zvInt32>{10, 7, 11, 7, 12, 7}), words(mesh.m_edgeData));
    ASSERT_TRUE(mesh.setEdgeDataStriding(1, 0).isSuccess());
    EXPECT_EQ((std::vector<zvInt32>{10, 11, 12}), words(mesh.m_edgeData));
    // From no data at all every word is the fill value.
    ASSERT_TRUE(mesh.setEdgeDataStriding(0, 0).isSuccess());
    // The earlier words were lost at striding 0, so three edges times two words gives six fills.
    ASSERT_TRUE(mesh.setEdgeDataStriding(2, 5).isSuccess());
    EXPECT_EQ((std::vector<zvInt32>{5, 5, 5, 5, 5, 5}), words(mesh.m_edgeData));
}

TEST(zvaiNavMeshTest, WithoutEdgeDataNoWordIsEverKept)
{
    zvaiNavMesh mesh;
    ASSERT_TRUE(mesh.setEdgeDataStriding(0, 9).isSuccess());
    mesh.expandEdgesBy(2);
    zvaiNavMesh::AddEdgeContext ctx[2] = {};
    // With striding 0 there is no place for this word, so the append must drop it.
    ctx[0].m_data[0] = 42;
    mesh.appendEdges(ctx, 2);
    // Two expanded and two appended edges make four, so this call raises the count to six, still
    // without adding data words.
    mesh.truncateEdges(6);
    EXPECT_EQ(6, mesh.getNumEdges());
    EXPECT_EQ(0, mesh.m_edgeData.getSize());
    EXPECT_EQ(nullptr, mesh.getEdgeDataPtr(1));
    zvaiNavMesh::AddEdgeContext out;
    // A marker that survives if the read leaves the data words of its output alone.
    out.m_data[0] = -3;
    mesh.getEdgeWithData(0, out);
    EXPECT_EQ(-3, out.m_data[0]);
}

TEST(zvaiNavMeshTest, EdgesAndTheirDataTravelTogether)
{
    zvaiNavMesh mesh;
    // The striding has to be set before the append, as it decides how many words of each context
    // are stored.
    ASSERT_TRUE(mesh.setEdgeDataStriding(2, 0).isSuccess());
    zvaiNavMesh::AddEdgeContext ctx[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        ctx[i].m_edge.m_a = i;
        ctx[i].m_data[0] = 100 + i;
        ctx[i].m_data[1] = 200 + i;
    }
    ASSERT_NE(nullptr, mesh.appendEdges(ctx, 3));
    // Edge 2 ends up at index 1, and its pair 102, 202 must move with it, or the data would
    // describe another edge.
    mesh.removeEdgeAt(1);
    EXPECT_EQ((std::vector<zvInt32>{100, 200, 102, 202}), words(mesh.m_edgeData));
    EXPECT_EQ(2, mesh.getEdge(1).m_a);
    zvaiNavMesh::AddEdgeContext out;
    mesh.getEdgeWithData(1, out);
    EXPECT_EQ(102, out.m_data[0]);
    EXPECT_EQ(202, out.m_data[1]);
}

TEST(zvaiNavMeshTest, SetNumFacesGrowsWithZeroedDataAndTruncatesTheTail)
{
    zvaiNavMesh mesh;
    mesh.expandFacesBy(2);
    mesh.m_faceData[0] = 5;
    mesh.m_faceData[1] = 6;
    // The two new faces get zero words while 5 and 6 stay in place.
    ASSERT_TRUE(mesh.setNumFaces(4).isSuccess());
    EXPECT_EQ((std::vector<zvInt32>{5, 6, 0, 0}), words(mesh.m_faceData));
    ASSERT_TRUE(mesh.setNumFaces(1).isSuccess());
    EXPECT_EQ(1, mesh.getNumFaces());
    EXPECT_EQ((std::vector<zvInt32>{5}), words(mesh.m_faceData));
}

// Worked cases: 4 needing 5 doubles to 8, while 4 needing 20 goes straight to 20. From 1024 on,
// growth is by half: 1024 gives 1536, and 1030 gives 1545, brought up to 1552. A hint cuts the
// growth, so 8 needing 9 with hint 12 gives 12 rather than 16, but it cannot cut below the need,
// so 30 with hint 12 stays 30.
TEST(zvaiNavMeshTest, GrowthDoublesThenGrowsByHalfAndStopsAtTheHint)
{
    struct Case
    {
        int m_capacity, m_need, m_hint, m_expected;
    };
    const Case cases[] = {
        {0, 1, -1, 1},          {4, 5, -1, 8},          {4, 20, -1, 20},          {1000, 1001, -1, 2000},
        {1024, 1025, -1, 1536}, {1030, 1031, -1, 1552}, {8, 9, 12, 12},           {8, 9, 20, 16},
        {8, 30, 12, 30},        {16, 16, 4, 16},        {2048, 2049, 2500, 2500},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.m_expected, zvaiNavMesh::grownCapacity(c.m_capacity, c.m_need, c.m_hint))
            << c.m_capacity << " " << c.m_need << " " << c.m_hint;
    }
    zvaiNavMesh mesh;
    mesh.expandFacesBy(4);
    // Doubling 4 would give 8; the hint holds the capacity at 6.
    mesh.expandFacesBy(1, 6);
    EXPECT_EQ(6, mesh.m_faces.getCapacity());
}

TEST(zvaiNavMeshTest, CopyReproducesEveryMemberAndRefusesItself)
{
    zvaiNavMesh src;
    zvaiTest::buildGrid(src, 3, 2);
    // A striding other than the default shows whether the copy takes over both the striding and
    // the longer word array.
    src.setFaceDataStriding(2, 4);
    src.m_streamingSets.setSize(1);
    src.m_streamingSets[0].m_thisUid = 7;
    src.m_streamingSets[0].m_graphConnections.pushBack({1, 2, 3, zvHalf(), 0});
    src.m_erosionRadius = 0.25f;
    src.m_userData = 99;

    zvaiNavMesh dst;
    ASSERT_TRUE(dst.copy(src).isSuccess());
    EXPECT_EQ(src.getNumFaces(), dst.getNumFaces());
    EXPECT_EQ(src.getNumEdges(), dst.getNumEdges());
    EXPECT_EQ(words(src.m_faceData), words(dst.m_faceData));
    EXPECT_EQ(2, dst.m_faceDataStriding);
    EXPECT_EQ(99u, dst.m_userData);
    ASSERT_EQ(1, dst.m_streamingSets.getSize());
    EXPECT_EQ(7u, dst.m_streamingSets[0].m_thisUid);
    EXPECT_EQ(3u, dst.m_streamingSets[0].m_graphConnections[0].m_edgeData);

    zvTest::MessageCapture capture;
    // Copying a mesh onto itself is reported by message and must leave its contents alone.
    dst.copy(dst);
    EXPECT_TRUE(capture.hasId(0x4AFA8102));
    EXPECT_EQ(src.getNumFaces(), dst.getNumFaces());
}

TEST(zvaiNavMeshTest, CopyThatRunsOutOfMemoryLeavesTheMeshAsItWas)
{
    zvaiNavMesh src;
    zvaiTest::buildGrid(src, 4, 4);
    // Source and target differ in face count, edge count and striding, so a partly finished copy
    // would show in one of the checks below.
    src.setFaceDataStriding(3, 1);
    zvaiNavMesh dst;
    zvaiTest::buildGrid(dst, 1, 1);
    const std::vector<zvInt32> before = words(dst.m_faceData);

    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    // Fail at each allocation in turn: faces, edges, vertices, face data...
    for (int granted = 0; granted < 5; ++granted)
    {
        zvTest::FailingAllocator failing(granted);
        router.setHeap(&failing);
        const zvResult r = dst.copy(src);
        // The heap goes back before anything is checked, since the failing allocator lives only
        // for this pass of the loop and the router must not keep pointing at it.
        router.setHeap(&heap);
        EXPECT_TRUE(r.isFailure()) << granted;
        // Blocks obtained before the failure must have been given back.
        EXPECT_EQ(0, failing.getNumBlocksInUse()) << granted;
        EXPECT_EQ(1, dst.getNumFaces()) << granted;
        EXPECT_EQ(4, dst.getNumEdges()) << granted;
        EXPECT_EQ(1, dst.m_faceDataStriding) << granted;
        EXPECT_EQ(before, words(dst.m_faceData)) << granted;
    }
}

TEST(zvaiNavMeshTest, SwapExchangesArraysAndScalars)
{
    zvaiNavMesh a;
    zvaiTest::buildGrid(a, 2, 1);
    a.m_erosionRadius = 1.5f;
    zvaiNavMesh b;
    // Striding 0 differs from the default 1, which makes the exchange of scalars visible in both
    // directions.
    b.setEdgeDataStriding(0, 0);
    a.swap(b);
    EXPECT_EQ(0, a.getNumFaces());
    EXPECT_EQ(0, a.m_edgeDataStriding);
    EXPECT_EQ(2, b.getNumFaces());
    EXPECT_EQ(1.5f, b.m_erosionRadius);
}

TEST(zvaiNavMeshTest, GraphAdaptorsWalkUserEdgesThenOwnEdgesThenEnd)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 1);
    // The 2 by 1 grid has eight own edges, 0 to 7, so the added user edges are 8 and 9.
    zvaiNavMesh::Edge* user = mesh->expandEdgesBy(2);
    ASSERT_NE(nullptr, user);
    user[0] = mesh->getEdge(0);
    user[1] = mesh->getEdge(1);
    zvaiNavMesh::Face& face = mesh->getFace(1);
    face.m_startUserEdgeIndex = 8;
    face.m_numUserEdges = 2;

    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, false);
    const zvaiNavMeshGraphAdaptor meshGraph(*mesh);
    const zvaiNavMeshInstanceGraphAdaptor instanceGraph(instance);
    // Generic over the adaptor type, so the same loop checks both adaptors; an invalid edge index
    // ends the walk.
    auto walk = [](const auto& graph, int node)
    {
        std::vector<int> edges;
        for (int e = graph.getFirstEdge(node); graph.isEdgeValid(e); e = graph.getNextEdge(node, e))
        {
            edges.push_back(e);
        }
        return edges;
    };
    const std::vector<int> plain = {0, 1, 2, 3};
    // After the last user edge, 9, the walk must jump back to the face's first own edge, 4,
    // instead of going on to 10.
    const std::vector<int> withUser = {8, 9, 4, 5, 6, 7};
    EXPECT_EQ(plain, walk(meshGraph, 0));
    EXPECT_EQ(withUser, walk(meshGraph, 1));
    EXPECT_EQ(plain, walk(instanceGraph, 0));
    EXPECT_EQ(withUser, walk(instanceGraph, 1));
    EXPECT_EQ(2, instanceGraph.getNumNodes());
    EXPECT_FLOAT_EQ(meshGraph.getNodeArea(1).getReal(), instanceGraph.getNodeArea(1).getReal());

    // The shared edge of the two cells leads across; an outer one does not.
    int shared = -1;
    for (int e = 0; e < 4; ++e)
    {
        if (meshGraph.edgeHasNeighbor(e))
        {
            shared = e;
        }
    }
    // Stops here if no neighbour was found, as -1 is no edge to ask about.
    ASSERT_NE(-1, shared);
    EXPECT_EQ(1, meshGraph.getNeighbor(shared));
    mesh->removeReference();
}
