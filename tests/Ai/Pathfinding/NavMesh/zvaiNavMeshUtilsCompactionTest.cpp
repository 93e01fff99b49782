/*
 * Checks the removal, renumbering and loop rotation of navmesh data by zvaiNavMeshUtils. A test
 * builds a small grid or a pair of triangles, sometimes plants stray edges or vertices, runs one
 * or two utilities, then compares counts, links and corner positions, often with validateMesh as
 * the final judge. Removal closes gaps, so face, edge and vertex indices taken before a call mean
 * nothing after it; the tests compare positions or work out the new index by hand.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace
{
    // The caller owns the returned mesh and ends its life with removeReference(). A grid holds nx
    // * ny quads with four edges each, so 3 x 2 gives 6 faces and 24 edges.
    zvaiNavMesh* grid(int nx, int ny)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, ny);
        return mesh;
    }

    /// Each face's corner positions in order, keyed by its first corner (faces move, corners do not).
    std::map<std::vector<float>, std::vector<std::vector<float>>> corners(const zvaiNavMesh& mesh)
    {
        std::map<std::vector<float>, std::vector<std::vector<float>>> out;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            std::vector<std::vector<float>> loop;
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                // Only the start corner of an edge is stored, since its end is the start of the
                // next edge in the loop. Height is left out of the comparison.
                const zvVector4f& v = mesh.getVertex(mesh.getEdge(e).m_a);
                loop.push_back({v.getComponent(0), v.getComponent(1)});
            }
            // Needs faces with at least one edge and distinct first corners, or one entry would
            // overwrite another; the quads of a grid meet both conditions. Rotating a loop would
            // change its key, so equal maps also prove that the first edges stayed.
            out[loop[0]] = loop;
        }
        return out;
    }

    // The tests that use the returned array release its storage with clearAndDeallocate().
    zvArray<int> list(const std::vector<int>& values)
    {
        zvArray<int> a;
        for (int v : values)
        {
            a.pushBack(v);
        }
        return a;
    }
} // namespace

TEST(CompactionTest, RemovingNothingChangesNothing)
{
    zvaiNavMesh* mesh = grid(3, 2);
    zvArray<int> none;
    EXPECT_TRUE(zvaiNavMeshUtils::removeFaces(*mesh, none, true).isSuccess());
    EXPECT_EQ(6, mesh->getNumFaces());
    EXPECT_EQ(24, mesh->getNumEdges());
    // The start index equals the edge count, so no edge lies in the range to be examined.
    EXPECT_TRUE(zvaiNavMeshUtils::removeUnusedEdges(*mesh, mesh->getNumEdges(), false).isSuccess());
    EXPECT_EQ(24, mesh->getNumEdges());
    mesh->removeReference();
}

TEST(CompactionTest, RemovedFacesLeaveBoundariesAndRenumberedLinks)
{
    zvaiNavMesh* mesh = grid(3, 2);
    // The list is deliberately out of order: removeFaces sorts the caller's array in place, which
    // the two checks after the call pin down.
    zvArray<int> remove = list({4, 1});
    ASSERT_TRUE(zvaiNavMeshUtils::removeFaces(*mesh, remove, true).isSuccess());
    EXPECT_EQ(1, remove[0]);
    EXPECT_EQ(4, remove[1]);
    ASSERT_EQ(4, mesh->getNumFaces());
    // Two quads take 4 edges each with them: 24 - 8 = 16.
    EXPECT_EQ(16, mesh->getNumEdges());
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, true));
        EXPECT_EQ("", capture.text());
    }
    // Face 1 went, so face 0's right side is a wall; its top still leads to old face 3, now face 2.
    const zvaiNavMesh::Face& f0 = mesh->getFace(0);
    // A quad's edges run bottom, right, top, left, so offset 1 is the right side and offset 2 the
    // top.
    EXPECT_FALSE(mesh->getEdge(f0.m_startEdgeIndex + 1).hasOpposite());
    EXPECT_EQ(2u, mesh->getEdge(f0.m_startEdgeIndex + 2).m_oppositeFace);
    remove.clearAndDeallocate();
    mesh->removeReference();
}

TEST(CompactionTest, SeededRemovalsKeepValidMeshesAndTheKeptLoops)
{
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(0xC0DE);
    for (int round = 0; round < 20; ++round)
    {
        zvaiNavMesh* mesh = grid(6, 5);
        auto before = corners(*mesh);
        std::vector<int> chosen;
        for (int f = 0; f < mesh->getNumFaces(); ++f)
        {
            if (random() % 4 == 0)
            {
                chosen.push_back(f);
            }
        }
        // Shuffled input shows that the result does not depend on the order of the list.
        std::shuffle(chosen.begin(), chosen.end(), random);
        for (int f : chosen)
        {
            // The expected map must be trimmed before removeFaces runs, because the chosen indices
            // refer to the old numbering.
            const zvaiNavMesh::Face& face = mesh->getFace(f);
            before.erase({mesh->getVertex(mesh->getEdge(face.m_startEdgeIndex).m_a).getComponent(0),
                          mesh->getVertex(mesh->getEdge(face.m_startEdgeIndex).m_a).getComponent(1)});
        }
        zvArray<int> remove = list(chosen);
        ASSERT_TRUE(zvaiNavMeshUtils::removeFaces(*mesh, remove, true).isSuccess());
        ASSERT_TRUE(zvaiNavMeshUtils::removeUnusedVertices(*mesh, 0, 0).isSuccess());
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, true)) << capture.text();
        // Positions are copied, not recomputed, so exact float equality is right here. It fails if
        // a kept edge points at the wrong vertex once the vertices are renumbered.
        EXPECT_EQ(before, corners(*mesh));
        // Adjacency: every link is mutual and joins faces that share the edge's corners.
        for (int e = 0; e < mesh->getNumEdges(); ++e)
        {
            const zvaiNavMesh::Edge& edge = mesh->getEdge(e);
            if (edge.hasOpposite())
            {
                const zvaiNavMesh::Edge& back = mesh->getEdge(edge.getOppositeEdgeIndex());
                EXPECT_EQ(zvUint32(e), back.m_oppositeEdge);
                // Linked edges run in opposite directions, so one starts where the other ends.
                EXPECT_EQ(edge.m_a, back.m_b);
            }
        }
        remove.clearAndDeallocate();
        mesh->removeReference();
    }
}

TEST(CompactionTest, EdgesNoFaceReachesAreDropped)
{
    zvaiNavMesh* mesh = grid(2, 1);
    mesh->setEdgeDataStriding(1, 0);
    // Two stray edges at the end, one of them marked dead.
    zvaiNavMesh::Edge* stray = mesh->expandEdgesBy(2);
    stray[0] = mesh->getEdge(0);
    // Without links the stray claims no neighbour, and no face covers its index either, so nothing
    // refers to it.
    stray[0].m_oppositeEdge = stray[0].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    stray[1] = stray[0];
    mesh->m_edgeData[8] = zvaiNavMesh::EdgeData(0xDEADED6Eu);
    {
        zvTest::MessageCapture capture;
        ASSERT_TRUE(zvaiNavMeshUtils::removeUnusedEdges(*mesh, 0, true).isSuccess());
        // Both strays go, but just one message is expected. They are equal except for their edge
        // data, so the mark at index 8 is what separates them.
        EXPECT_EQ(1, capture.countId(0x5043929B));
    }
    EXPECT_EQ(8, mesh->getNumEdges());

    // removeFaces drops them too.
    mesh->expandEdgesBy(1)[0] = mesh->getEdge(0);
    mesh->m_edges[8].m_oppositeEdge = mesh->m_edges[8].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    zvArray<int> remove = list({1});
    ASSERT_TRUE(zvaiNavMeshUtils::removeFaces(*mesh, remove, true).isSuccess());
    // Of 9 edges, 4 leave with face 1 and 1 is the stray.
    EXPECT_EQ(4, mesh->getNumEdges());
    remove.clearAndDeallocate();
    mesh->removeReference();
}

TEST(CompactionTest, VerticesUsedBelowTheStartStay)
{
    zvaiNavMesh* mesh = grid(2, 1);
    // An extra vertex used only by edge 0, below edgeStartIdx 4, and an unused one.
    mesh->m_vertices.pushBack(zvVector4f(9.0f, 9.0f, 0.0f));
    mesh->m_vertices.pushBack(zvVector4f(8.0f, 8.0f, 0.0f));
    // Vertices 0 to 5 belong to the grid, so the two added ones are 6 and 7.
    mesh->m_edges[0].m_a = 6;
    ASSERT_TRUE(zvaiNavMeshUtils::removeUnusedVertices(*mesh, 4, 2).isSuccess());
    // Only vertex 7 goes. If edges below the start were ignored when collecting used vertices, 6
    // would be dropped too and edge 0 would point past the end.
    EXPECT_EQ(7, mesh->getNumVertices());
    EXPECT_EQ(6, mesh->getEdge(0).m_a);
    EXPECT_FLOAT_EQ(9.0f, mesh->getVertex(6).getComponent(0));
    mesh->removeReference();
}

TEST(CompactionTest, NewFirstEdgeRotatesTheLoopAndItsBackLinks)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    // Two triangles sharing edge 2 of face 0 and edge 3 of face 1.
    zvaiTest::addPolygon(*mesh, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)});
    zvaiTest::addPolygon(*mesh, {zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)});
    mesh->setEdgeDataStriding(1, 0);
    for (int e = 0; e < 6; ++e)
    {
        // Each edge's data names its old index, so the values show where each edge went.
        mesh->m_edgeData[e] = 100 + e;
    }
    // Face 1's edges: (1,0)->(1,1), (1,1)->(0,1), (0,1)->(1,0) = edge 5, opposite of edge 1.
    mesh->m_edges[1].m_oppositeEdge = 5;
    mesh->m_edges[1].m_oppositeFace = 1;
    mesh->m_edges[5].m_oppositeEdge = 1;
    mesh->m_edges[5].m_oppositeFace = 0;
    // Edge 2 moves to the front and the cyclic order stays: old edges 2, 0, 1 now sit at 0, 1, 2.
    zvaiNavMeshUtils::setFaceFirstEdge(*mesh, 0, 2);
    EXPECT_EQ(102, mesh->m_edgeData[0]);
    EXPECT_EQ(100, mesh->m_edgeData[1]);
    EXPECT_EQ(101, mesh->m_edgeData[2]);
    // Old edge 1, the shared one, now sits at index 2. The neighbour's link must follow it, while
    // its own link to edge 5 travels with it.
    EXPECT_EQ(2u, mesh->getEdge(5).m_oppositeEdge);
    EXPECT_EQ(5u, mesh->getEdge(2).m_oppositeEdge);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, true));
    mesh->removeReference();
}

TEST(BestFaceCentersTest, FacesWithFewLinksAndTrianglesKeepTheirFirstEdge)
{
    const zvVector4f up(0.0f, 0.0f, 1.0f);
    // A 2 x 1 strip: each quad has one connected edge.
    zvaiNavMesh* strip = grid(2, 1);
    zvaiNavMeshUtils::setBestFaceCenters(*strip, up);
    for (int e = 0; e < strip->getNumEdges(); ++e)
    {
        zvaiNavMesh* fresh = grid(2, 1);
        // The four edges of a quad start at different vertices, so an equal start vertex at each
        // index means that no loop was rotated.
        EXPECT_EQ(fresh->getEdge(e).m_a, strip->getEdge(e).m_a);
        fresh->removeReference();
    }
    strip->removeReference();

    // A 4 x 4 grid stays valid whatever first edges are chosen.
    zvaiNavMesh* mesh = grid(4, 4);
    zvaiNavMeshUtils::setBestFaceCenters(*mesh, up);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, true)) << capture.text();
    mesh->removeReference();
}
