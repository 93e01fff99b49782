/*
 * Builds small meshes by hand, runs edge connection on them and checks the links, the cut edges
 * and the mesh that is left. Most tests go through connectEdges, where pass 0 pairs edges on the
 * same two vertices and later passes compare geometry and split edges. One test calls the two
 * searches, findExact and findConnectable, directly to see their callbacks and timer counts. Faces
 * laid out by rect have vertices of their own and are joined by geometry, while faces put on
 * shared vertices suit the exact search. Each test owns its settings object and gives up the
 * reference at the end.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshOutOfMemory.h"

#include "zvaiNavMeshFaceBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshEdgePair EdgePair;
    typedef std::vector<zvVector4f> Corners;

    // Corners run anticlockwise seen from +z, starting at (x0, y0), so edge 0 is the bottom, 1 the
    // right side, 2 the top and 3 the left. Two rectangles side by side therefore meet in edges
    // that run opposite ways, which a match demands.
    Corners rect(float x0, float y0, float x1, float y1, float z = 0.0f)
    {
        return {zvVector4f(x0, y0, z), zvVector4f(x1, y0, z), zvVector4f(x1, y1, z), zvVector4f(x0, y1, z)};
    }

    // Counts directed links: two faces joined along one shared part add 2, one for the edge on
    // each side.
    int countLinks(const zvaiNavMesh& mesh)
    {
        int n = 0;
        for (const zvaiNavMesh::Edge& e : mesh.m_edges)
        {
            n += e.hasOpposite() ? 1 : 0;
        }
        return n;
    }

    /// Every link names an edge of the named face that links back to the edge's own face.
    void expectReciprocalLinks(const zvaiNavMesh& mesh)
    {
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                if (!edge.hasOpposite())
                {
                    continue;
                }
                const int o = edge.getOppositeEdgeIndex();
                const zvaiNavMesh::Face& other = mesh.getFace(edge.getOppositeFaceIndex());
                // A failed ASSERT leaves this helper but not the calling test, so the test's later
                // checks still run.
                ASSERT_TRUE(o >= other.m_startEdgeIndex && o < other.endEdgeIndex()) << "edge " << e;
                EXPECT_EQ(zvUint32(e), mesh.getEdge(o).m_oppositeEdge) << "edge " << e;
                EXPECT_EQ(zvUint32(f), mesh.getEdge(o).m_oppositeFace) << "edge " << e;
                // Either both ends are shared in reverse or neither is. Faces on separate vertices
                // may be linked with both comparisons false, but an edge that shares just one end
                // with its opposite fails.
                EXPECT_EQ(edge.m_a == mesh.getEdge(o).m_b, edge.m_b == mesh.getEdge(o).m_a);
            }
        }
    }

    // Keeps what the searches report, in call order, so that tests can count the calls and look at
    // the first and last. The arrays follow the argument order: in m_rejected, items 1 and 3 are
    // the edges and item 4 is the code.
    struct Recorder : public zvaiNavMeshGenerationProgressCallback
    {
        bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            m_progress.push_back({step, current, total});
            return false;
        }
        void edgePairRejected(int, int faceA, int edgeA, int faceB, int edgeB, int code) override
        {
            m_rejected.push_back({faceA, edgeA, faceB, edgeB, code});
        }

        std::vector<std::array<int, 3>> m_progress;
        std::vector<std::array<int, 5>> m_rejected;
    };

    // The caller owns the reference that new gives and must end with removeReference. Two
    // iterations beside the exact pass make three passes, which is where the progress total of 33
    // for 11 edges comes from.
    zvaiNavMeshGenerationSettings* newSettings()
    {
        zvaiNavMeshGenerationSettings* s = new zvaiNavMeshGenerationSettings();
        s->m_edgeConnectionIterations = 2;
        return s;
    }
} // namespace

// Runs one geometric pass on each row, then a few special layouts. Traced for the middle half: the
// neighbour covers y from 0.25 to 0.75 of face 0's right edge, so two vertices are added, the edge
// becomes three, face 0 goes from 4 to 6 edges, and the one shared part is counted from both
// sides.
TEST(zvaiNavMeshEdgeConnectionTest, MatchedEdgesAreSplitWhereTheirSharedPartsEndAndLinked)
{
    struct Row
    {
        const char* what;
        int pass;
        std::vector<Corners> faces;
        // Two neighbours meeting half way add one vertex, as both shared parts end at y = 0.5.
        // Their 6 links are three joined pairs: face 0 with each neighbour, and the neighbours
        // with each other.
        int addedVertices, links;
        int faceAEdges;
    } rows[] = {
        {"beside each other on the whole edge", 1, {rect(0, 0, 1, 1), rect(1, 0, 2, 1)}, 0, 2, 4},
        {"a neighbour along the middle half", 1, {rect(0, 0, 1, 1), rect(1, 0.25f, 2, 0.75f)}, 2, 2, 6},
        {"two neighbours meeting half way", 1, {rect(0, 0, 1, 1), rect(1, 0, 2, 0.5f), rect(1, 0.5f, 2, 1)}, 1, 6, 5},
        {"apart beyond the separation", 1, {rect(0, 0, 1, 1), rect(1.5f, 0, 2.5f, 1)}, 0, 0, 4},
        {"nothing to match", 1, {rect(0, 0, 1, 1)}, 0, 0, 4},
    };
    zvaiNavMeshGenerationSettings* settings = newSettings();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        zvaiNavMesh mesh;
        for (const Corners& c : row.faces)
        {
            zvaiTest::addPolygon(mesh, c);
        }
        const int vertices = mesh.getNumVertices();
        // A face's edges form one contiguous block, so a loop that outgrows its 4 slots cannot
        // stay in place, while one that keeps 4 edges is expected not to move.
        const int start = mesh.getFace(0).m_startEdgeIndex;
        ASSERT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, mesh, ZV_NULL, row.pass, ZV_NULL, ZV_NULL));
        EXPECT_EQ(vertices + row.addedVertices, mesh.getNumVertices());
        EXPECT_EQ(row.links, countLinks(mesh));
        EXPECT_EQ(row.faceAEdges, mesh.getFace(0).m_numEdges);
        EXPECT_EQ(row.faceAEdges != 4, mesh.getFace(0).m_startEdgeIndex != start) << "a longer loop moves";
        expectReciprocalLinks(mesh);
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
        int used = 0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            used += mesh.getFace(f).m_numEdges;
        }
        EXPECT_EQ(used, mesh.getNumEdges()) << "the unused edges are compacted away";
    }

    {
        // The first pass pairs edges on the same two vertices, without splitting.
        zvaiNavMesh mesh;
        for (const zvVector4f& v : {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0),
                                    zvVector4f(2, 0, 0), zvVector4f(2, 1, 0)})
        {
            mesh.m_vertices.pushBack(v);
        }
        zvaiTest::addFaceOn(mesh, {0, 1, 2, 3});
        zvaiTest::addFaceOn(mesh, {1, 4, 5, 2});
        ASSERT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, mesh, ZV_NULL, 0, ZV_NULL, ZV_NULL));
        EXPECT_EQ(6, mesh.getNumVertices());
        // Face 0 owns edges 0 to 3 and face 1 owns 4 to 7. Edge 1 runs from vertex 1 to 2 and edge
        // 7 from 2 back to 1, the one vertex pair the two faces share.
        EXPECT_EQ(7u, mesh.getEdge(1).m_oppositeEdge);
        EXPECT_EQ(1u, mesh.getEdge(1).m_oppositeFace);
        expectReciprocalLinks(mesh);
    }
    {
        // Face 0 grows from 4 to 5 edges and frees its block of 4; the triangle, growing to 4, takes it.
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, rect(0, 0, 1, 1));
        zvaiTest::addPolygon(mesh, rect(1, 0, 2, 0.5f));
        // The order of the faces matters: face 0 has to outgrow its block before the triangle
        // looks for space. The triangle's right edge, from y = 0 to 1, is cut at 0.5 by the last
        // rectangle, so it needs exactly the 4 slots set free.
        const int triangle =
            zvaiTest::addPolygon(mesh, {zvVector4f(4, 0, 0), zvVector4f(5, 0, 0), zvVector4f(5, 1, 0)});
        zvaiTest::addPolygon(mesh, rect(5, 0, 6, 0.5f));
        ASSERT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, mesh, ZV_NULL, 1, ZV_NULL, ZV_NULL));
        EXPECT_EQ(5, mesh.getFace(0).m_numEdges);
        EXPECT_EQ(4, mesh.getFace(triangle).m_numEdges);
        EXPECT_EQ(0, mesh.getFace(triangle).m_startEdgeIndex) << "the freed block is reused";
        EXPECT_EQ(4, countLinks(mesh));
        expectReciprocalLinks(mesh);
    }
    for (const bool climbing : {false, true})
    {
        // A floor meeting a wall at its right edge: only the climbing test joins them.
        SCOPED_TRACE(climbing);
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, rect(0, 0, 1, 1));
        // The wall's first edge runs from (1, 1, 0) to (1, 0, 0), against the floor's right edge,
        // and its normal points to -x, over the floor.
        zvaiTest::addPolygon(mesh,
                             {zvVector4f(1, 1, 0), zvVector4f(1, 0, 0), zvVector4f(1, 0, 1), zvVector4f(1, 1, 1)});
        settings->m_wallClimbingSettings.m_enableWallClimbing = climbing;
        zvTest::MessageCapture quiet;
        ASSERT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, mesh, ZV_NULL, 1, ZV_NULL, ZV_NULL));
        EXPECT_EQ(climbing ? 2 : 0, countLinks(mesh));
        // The settings object is shared by the whole test, so the flag goes back to off before the
        // next block uses it.
        settings->m_wallClimbingSettings.m_enableWallClimbing = false;
    }
    {
        zvaiNavMesh empty;
        EXPECT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, empty, ZV_NULL, 0, ZV_NULL, ZV_NULL));
        EXPECT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, empty, ZV_NULL, 1, ZV_NULL, ZV_NULL));
    }
    settings->removeReference();
}

// Reaching the limit is not a failure: the call still succeeds and sends a message. All four
// neighbours together would bring the face to 32760 + 8 = 32768 edges, and it is linked to none of
// them, although one alone would ask for just two more.
TEST(zvaiNavMeshEdgeConnectionTest, AFaceThatWouldPassTheEdgeLimitStaysUnconnectedThere)
{
    // A unit square whose bottom is cut into 32757 edges (32760 in all), and four short
    // neighbours along its right edge, each of which would cost it two more edges.
    Corners corners;
    const int bottomEdges = 32757;
    // 32757 edges need 32758 corners, hence the inclusive bound. The last corner lands exactly on
    // x = 1, and the right, top and left sides bring the face to 32760.
    for (int k = 0; k <= bottomEdges; ++k)
    {
        corners.push_back(zvVector4f(float(k) / float(bottomEdges), 0, 0));
    }
    corners.push_back(zvVector4f(1, 1, 0));
    corners.push_back(zvVector4f(0, 1, 0));
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, corners);
    ASSERT_EQ(32760, mesh.getFace(0).m_numEdges);
    for (int i = 0; i < 4; ++i)
    {
        // The neighbours cover y from 0.02 to 0.1, 0.27 to 0.35 and so on. None touches another or
        // an end of the edge, so each leaves free parts on both sides and needs two cuts.
        zvaiTest::addPolygon(mesh, rect(1, 0.02f + 0.25f * float(i), 2, 0.1f + 0.25f * float(i)));
    }
    zvaiNavMeshGenerationSettings* settings = newSettings();
    zvTest::MessageCapture capture;
    ASSERT_EQ(ZV_SUCCESS, Utils::connectEdges(*settings, mesh, ZV_NULL, 1, ZV_NULL, ZV_NULL));
    EXPECT_TRUE(capture.hasId(0x2D5E0B32));
    EXPECT_EQ(32760, mesh.getFace(0).m_numEdges);
    EXPECT_EQ(0, countLinks(mesh));
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
    settings->removeReference();
}

TEST(zvaiNavMeshEdgeConnectionTest, CandidatesAreTestedReportedAndCounted)
{
    // Three faces on one vertex pair: A's edge 1 runs (1, 0) to (1, 1), B's and C's run back.
    zvaiNavMesh mesh;
    for (const zvVector4f& v : {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0),
                                zvVector4f(2, 0, 0), zvVector4f(2, 1, 0), zvVector4f(1.5f, 0.5f, 0)})
    {
        mesh.m_vertices.pushBack(v);
    }
    // Edges are numbered in the order the faces are added: A has 0 to 3, B 4 to 7 and C 8 to 10.
    zvaiTest::addFaceOn(mesh, {0, 1, 2, 3});
    zvaiTest::addFaceOn(mesh, {1, 4, 5, 2});
    zvaiTest::addFaceOn(mesh, {1, 6, 2});
    zvaiNavMeshGenerationSettings* settings = newSettings();
    zvaiConnectEdgesTimers timers;
    zvaiNavMeshGenerationProgressCallbackContext context(settings);
    zvArray<EdgePair> pairs;
    Recorder exact;
    ASSERT_EQ(ZV_SUCCESS, Utils::findExact(*settings, mesh, ZV_NULL, pairs, timers, &exact, &context));
    // Three edges on one vertex pair leave no single partner to choose, so the exact search passes
    // them over; the geometric search below does find pairs among them.
    EXPECT_TRUE(pairs.isEmpty()) << "a run of three is skipped";
    EXPECT_TRUE(exact.m_rejected.empty());
    // 11 boundary edges on 9 vertex pairs: one call per run, the last at the last record.
    ASSERT_EQ(9u, exact.m_progress.size());
    EXPECT_EQ((std::array<int, 3>{7, 0, 33}), exact.m_progress.front());
    // The total is 11 edges times 3 passes. The exact search counts from 0 and ends at 10, while
    // findConnectable counts from 1 and adds 11 for each earlier pass, so pass 2 runs from 1 + 22
    // = 23 to 11 + 22 = 33.
    EXPECT_EQ((std::array<int, 3>{7, 10, 33}), exact.m_progress.back());
    EXPECT_EQ(1, timers.m_timer_setup.m_callCount);
    // The exact search tests no geometry, so the count checked later belongs to findConnectable
    // alone.
    EXPECT_EQ(0, timers.m_timer_calcConnectivity.m_callCount);

    Recorder connectable;
    ASSERT_EQ(ZV_SUCCESS, Utils::findConnectable(*settings, mesh, ZV_NULL, pairs, 2, timers, &connectable, &context));
    ASSERT_EQ(2, pairs.getSize()) << "A with B and A with C";
    for (const EdgePair& p : pairs)
    {
        EXPECT_EQ(0u, std::min(p.m_faceAKey, p.m_faceBKey));
    }
    ASSERT_EQ(11u, connectable.m_progress.size());
    EXPECT_EQ((std::array<int, 3>{7, 1 + 2 * 11, 33}), connectable.m_progress.front());
    EXPECT_EQ((std::array<int, 3>{7, 11 + 2 * 11, 33}), connectable.m_progress.back());
    int sameDirection = 0;
    for (const std::array<int, 5>& r : connectable.m_rejected)
    {
        // B's edge 7 and C's edge 10 both run (1, 1) to (1, 0).
        const bool bAndC = std::min(r[1], r[3]) == 7 && std::max(r[1], r[3]) == 10;
        // The two edges of a reported pair may come in either order, hence the min and max. A
        // count of 1 also shows that the pair is tested once and not once from each side.
        sameDirection += (bAndC && r[4] == Utils::REJECT_PLANAR_ALIGNMENT) ? 1 : 0;
        // -1 is the code of a match and must not be reported as a rejection.
        EXPECT_NE(-1, r[4]);
    }
    EXPECT_EQ(1, sameDirection) << "B's and C's edges run the same way";
    EXPECT_EQ(int(connectable.m_rejected.size()) + 2, timers.m_timer_calcConnectivity.m_callCount)
        << "every tested pair is timed";

    Recorder noContext;
    ASSERT_EQ(ZV_SUCCESS, Utils::findConnectable(*settings, mesh, ZV_NULL, pairs, 1, timers, &noContext, ZV_NULL));
    EXPECT_TRUE(noContext.m_progress.empty());
    EXPECT_EQ(connectable.m_rejected.size(), noContext.m_rejected.size()) << "rejections need no context";
    ASSERT_EQ(ZV_SUCCESS, Utils::findExact(*settings, mesh, ZV_NULL, pairs, timers, ZV_NULL, &context));

    zvaiNavMesh grid;
    zvaiTest::GridOptions options;
    options.m_nx = 2;
    options.m_ny = 1;
    options.m_blocked = {{0, zvaiTest::SIDE_RIGHT}};
    zvaiTest::buildGrid(grid, options);
    EXPECT_EQ(8, Utils::countBoundaryEdges(grid)) << "six walls and the blocked edge's two sides";
    settings->removeReference();
}

// Repeats the connection with allocations failing in turn: the first lambda restores the mesh, the
// second connects it and the third checks what is left. The restore is needed because a failed run
// may already have changed the mesh.
TEST(zvaiNavMeshEdgeConnectionTest, ConnectionOutOfMemoryFailsLeavingAValidMesh)
{
    zvaiTest::FailingHeap heap;
    zvaiNavMeshGenerationSettings* settings = newSettings();
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, rect(0, 0, 1, 1));
    zvaiTest::addPolygon(mesh, rect(1, 0.25f, 2, 0.75f));
    zvaiTest::addPolygon(mesh, rect(0, 1, 0.5f, 2));
    zvaiTest::addPolygon(mesh, rect(0.5f, 1, 1, 2));
    zvaiNavMesh original;
    ASSERT_EQ(ZV_SUCCESS, original.copy(mesh));
    const bool succeeded = heap.failEachAllocationInTurn(
        [&]
        {
            mesh.clearAndDeallocate();
            ASSERT_EQ(ZV_SUCCESS, mesh.copy(original));
        },
        [&] { return Utils::connectEdges(*settings, mesh, ZV_NULL, 1, ZV_NULL, ZV_NULL); },
        [&] { ASSERT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false)); }, 500);
    EXPECT_TRUE(succeeded);
    // A's top edge is cut at x = 0.5, where C and D meet, so the four joined pairs give 8 links.
    EXPECT_EQ(8, countLinks(mesh)) << "A with B, C and D, and C with D";
    expectReciprocalLinks(mesh);
    settings->removeReference();
}
