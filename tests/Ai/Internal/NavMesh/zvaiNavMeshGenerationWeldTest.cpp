/*
 * Checks exact welding of positions and the tolerance merge of mesh vertices on small hand-built
 * meshes with nearly coinciding corners. The merge tests add polygons that each bring their own
 * vertices, link sides by index where needed, call mergeVertices, then compare counts, corner
 * loops and opposite links. Edge indices follow the order in which polygons are added, so the
 * hard-coded ones depend on that order. The last test repeats the merge on one mesh while
 * allocations are refused, which works only if a failed attempt leaves the mesh intact.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include "zvaiNavMeshOutOfMemory.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z);
    }

    /// Links edge ea of face fa and edge eb of face fb (plain indices) both ways.
    void link(zvaiNavMesh& mesh, int ea, int fa, int eb, int fb)
    {
        mesh.m_edges[ea].m_oppositeEdge = zvUint32(eb);
        mesh.m_edges[ea].m_oppositeFace = zvUint32(fa == fb ? fa : fb);
        mesh.m_edges[eb].m_oppositeEdge = zvUint32(ea);
        mesh.m_edges[eb].m_oppositeFace = zvUint32(fa);
    }

    /// The corner positions of face f in loop order.
    std::vector<std::vector<float>> faceCorners(const zvaiNavMesh& mesh, int f)
    {
        std::vector<std::vector<float>> out;
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            // Only x and y are kept, so faces that differ just in z compare equal.
            const zvVector4f& v = mesh.getVertex(mesh.getEdge(e).m_a);
            out.push_back({v.getComponent<0>(), v.getComponent<1>()});
        }
        return out;
    }

    // Near 1 this reaches the next float, so 1 + tiny differs from 1. Added to 2, 20 or 30 it is
    // lost to rounding, and those corners coincide exactly.
    const float tiny = 1e-7f;
} // namespace

TEST(zvaiNavMeshGenerationWeldTest, ExactWeldingJoinsOnlyBitEqualPositions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zvArray<zvVector4f> v;
    // The zeros at 3 and 4 compare equal as floats but differ in the sign bit, so they must stay
    // apart. The NaNs at 5 and 6 stay apart too, although they come from the same value.
    for (const zvVector4f& x : {p(1, 2, 3), p(1, 2, 3), p(1 + tiny, 2, 3), p(0, 0, 0), p(-0.0f, 0, 0), p(nan, 0, 0),
                                p(nan, 0, 0), p(1, 2, 3)})
    {
        v.pushBack(x);
    }
    zvArray<int> remap;
    ASSERT_EQ(ZV_SUCCESS, Utils::weldExact(v, remap));
    ASSERT_EQ(8, remap.getSize());
    // Equal positions share one representative, itself one of them.
    EXPECT_EQ(remap[0], remap[1]);
    EXPECT_EQ(remap[0], remap[7]);
    // A representative maps to itself, so one lookup is enough and no chain has to be followed.
    EXPECT_EQ(remap[0], remap[remap[0]]);
    const int alone[] = {2, 3, 4, 5, 6};
    for (const int i : alone)
    {
        EXPECT_EQ(i, remap[i]) << "vertex " << i << " stays on its own";
    }
}

TEST(zvaiNavMeshGenerationWeldTest, MergingRebuildsFaceLoopsAroundCollapsedEdges)
{
    {
        // Two squares whose shared side was built twice, the copies 1e-7 apart.
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1)});
        zvaiTest::addPolygon(mesh, {p(1 + tiny, 0), p(2, 0), p(2, 1), p(1 + tiny, 1)});
        // Vertices 1 and 4 merge, as do 2 and 7, which takes 8 vertices to 6. Edge 1 runs up the
        // seam and edge 7 down it, hence the crossed ends below.
        ASSERT_EQ(ZV_SUCCESS, Utils::mergeVertices(mesh, 0.0004f));
        EXPECT_EQ(6, mesh.getNumVertices());
        EXPECT_EQ(mesh.getEdge(1).m_a, mesh.getEdge(7).m_b) << "the seam's ends are shared";
        EXPECT_EQ(mesh.getEdge(1).m_b, mesh.getEdge(7).m_a);
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
    }
    {
        // A triangle two of whose corners merge keeps two edges until the degenerate faces go.
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, {p(0, 0), p(1, 0), p(0, tiny)});
        zvaiTest::addPolygon(mesh, {p(5, 0), p(6, 0), p(5, 1)});
        // Corner 2 joins corner 0, so the side between them collapses and only 0->1 and 1->0
        // remain.
        ASSERT_EQ(ZV_SUCCESS, Utils::mergeVertices(mesh, 0.0004f));
        ASSERT_EQ(2, mesh.getNumFaces());
        EXPECT_EQ(2, mesh.getFace(0).m_numEdges);
        ASSERT_EQ(ZV_SUCCESS, Utils::removeDegenerateFaces(mesh));
        ASSERT_EQ(1, mesh.getNumFaces());
        EXPECT_EQ((std::vector<std::vector<float>>{{5, 0}, {6, 0}, {5, 1}}), faceCorners(mesh, 0));
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
    }
}

TEST(zvaiNavMeshGenerationWeldTest, APinchedFaceKeepsItsLargestLoop)
{
    // An empty kept list means that the whole face is expected to disappear. The first two figures
    // have loops winding in opposite directions, so the tie in the second row holds only when size
    // is judged without its sign.
    struct Row
    {
        const char* what;
        std::vector<zvVector4f> corners;
        std::vector<std::vector<float>> kept;
    } rows[] = {
        {"the larger loop second",
         {p(0, 0), p(-1, -0.5f), p(-1, 0.5f), p(tiny, 0), p(2, -1), p(2, 1)},
         {{0, 0}, {2, -1}, {2, 1}}},
        {"equal loops: the first",
         {p(0, 0), p(-1, -0.5f), p(-1, 0.5f), p(tiny, 0), p(1, -0.5f), p(1, 0.5f)},
         {{0, 0}, {-1, -0.5f}, {-1, 0.5f}}},
        {"pinched at two vertices",
         {p(0, 0), p(1, -1), p(2, 0), p(3, -1), p(tiny, 0), p(1, 1), p(2 + tiny, 0), p(3, 1)},
         {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, row.corners);
        // A neighbour across the figure's second edge, which the smaller loop loses in the first row.
        zvaiTest::addPolygon(mesh, {p(-1, -0.5f), p(-2, 0), p(-1, 0.5f)});
        // The neighbour's third edge runs from (-1, 0.5) to (-1, -0.5). With 6 corners in the
        // figure it is edge 6 + 2 = 8.
        link(mesh, 1, 0, int(row.corners.size()) + 2, 1);
        ASSERT_EQ(ZV_SUCCESS, Utils::mergeVertices(mesh, 0.0004f));
        if (row.kept.empty())
        {
            EXPECT_EQ(1, mesh.getNumFaces()) << "the face goes";
            // The neighbour is now face 0, and its link to the removed face must be cleared.
            EXPECT_FALSE(mesh.getEdge(mesh.getFace(0).m_startEdgeIndex + 2).hasOpposite());
        }
        else
        {
            ASSERT_EQ(2, mesh.getNumFaces());
            EXPECT_EQ(row.kept, faceCorners(mesh, 0));
            const zvaiNavMesh::Edge& neighbour = mesh.getEdge(mesh.getFace(1).m_startEdgeIndex + 2);
            // A second corner at x = 2 identifies the first row, where the linked edge belonged to
            // the discarded loop.
            if (row.kept[1][0] == 2)
            {
                EXPECT_FALSE(neighbour.hasOpposite()) << "its opposite was dropped";
            }
            else
            {
                ASSERT_TRUE(neighbour.hasOpposite());
                // Removing edges can renumber the rest, so the link is followed there and back
                // instead of being compared with a fixed index.
                EXPECT_EQ(mesh.getFace(1).m_startEdgeIndex + 2,
                          int(mesh.getEdge(neighbour.m_oppositeEdge).m_oppositeEdge));
            }
        }
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
    }
}

TEST(zvaiNavMeshGenerationWeldTest, MergingOutOfMemoryLeavesTheMeshAsItWas)
{
    // Declared before the meshes so that they are destroyed first; the heap's destructor expects
    // no blocks in use.
    zvaiTest::FailingHeap heap;
    // Enough vertices to need more than one grid box, a pinch and a face that collapses to nothing.
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 3);
    zvaiTest::addPolygon(mesh, {p(10, 0), p(11, 0), p(10, tiny)});
    zvaiTest::addPolygon(mesh, {p(20, 0), p(19, -0.5f), p(19, 0.5f), p(20 + tiny, 0), p(21, -1), p(21, 1)});
    zvaiTest::addPolygon(mesh, {p(30, 0), p(30 + tiny, 0), p(30, tiny)});
    zvaiNavMesh before;
    ASSERT_EQ(ZV_SUCCESS, before.copy(mesh));
    // No prepare step rebuilds the mesh, so each try starts from what the previous refusal left
    // behind.
    const bool succeeded = heap.failEachAllocationInTurn([&] { return Utils::mergeVertices(mesh, 0.0004f); },
                                                         [&]
                                                         {
                                                             ASSERT_EQ(before.getNumVertices(), mesh.getNumVertices());
                                                             ASSERT_EQ(before.getNumEdges(), mesh.getNumEdges());
                                                             ASSERT_EQ(before.getNumFaces(), mesh.getNumFaces());
                                                             for (int e = 0; e < mesh.getNumEdges(); ++e)
                                                             {
                                                                 ASSERT_EQ(before.getEdge(e).m_a, mesh.getEdge(e).m_a);
                                                                 ASSERT_EQ(before.getEdge(e).m_oppositeEdge,
                                                                           mesh.getEdge(e).m_oppositeEdge);
                                                             }
                                                             ASSERT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
                                                         });
    EXPECT_TRUE(succeeded);
    // The triangle at 10 and the pinched face lose one vertex each and the triangle at 30 loses
    // two. The corners of the discarded loop still count.
    EXPECT_EQ(before.getNumVertices() - 4, mesh.getNumVertices());
    EXPECT_EQ(before.getNumFaces() - 1, mesh.getNumFaces()) << "the face left without edges";
}
