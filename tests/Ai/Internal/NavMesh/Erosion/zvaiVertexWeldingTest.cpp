/*
 * Runs zvaiVertexWelding on small hand-built meshes: grid size and snapping, whole welds,
 * collapsing of flagged edges, removal of collapsed faces, and joining of loose cutter points. A
 * test typically builds a mesh, runs one operation, then checks counts, indices and opposite
 * links, often through validateMesh as well. Edge numbers appear as literals and follow the order
 * in which faces were added; a grid cell owns four consecutive edges, ordered bottom, right, top,
 * left. Removing edges renumbers the ones behind them, so checks made afterwards use the new
 * numbers.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    typedef zvaiVertexWelding W;
    typedef zvaiNavMesh::Edge Edge;

    // Passed as the up direction, kUp makes weldVertices ignore height when it compares corners,
    // while the zero vector kNoUp makes it compare full 3-D distance.
    const zvVector4f kUp(0.0f, 0.0f, 1.0f, 0.0f);
    const zvVector4f kNoUp(0.0f, 0.0f, 0.0f, 0.0f);

    /// validateMesh's verdict, with nothing reported on the way.
    void expectValid(const zvaiNavMesh& mesh)
    {
        // The capture has to exist before the call, or messages raised by the validation would
        // escape the check below.
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
        EXPECT_EQ("", capture.text());
    }

    zvBitField flagsOf(const zvaiNavMesh& mesh, const std::vector<int>& edges)
    {
        // One bit per edge, sized from the mesh as it is now, so the indices listed must be those
        // from before any collapse.
        zvBitField flags(mesh.getNumEdges(), 0);
        for (int e : edges)
        {
            flags.set(e);
        }
        return flags;
    }

    void linkEdges(zvaiNavMesh& mesh, int faceA, int edgeA, int faceB, int edgeB)
    {
        // Both directions are written, edge and face together, because each side stores its own
        // copy of the link. Positions are not compared, so a test may link edges of a face that
        // has no area.
        mesh.m_edges[edgeA].m_oppositeEdge = zvUint32(edgeB);
        mesh.m_edges[edgeA].m_oppositeFace = zvUint32(faceB);
        mesh.m_edges[edgeB].m_oppositeEdge = zvUint32(edgeA);
        mesh.m_edges[edgeB].m_oppositeFace = zvUint32(faceA);
    }

    /// Face 0 a triangle, face 1 (answered) of numEdges edges whose first lies across the triangle's second.
    int addTriangleAndCollapsedFace(zvaiNavMesh& mesh, int numEdges)
    {
        const int x = zvaiTest::addPolygon(mesh, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)});
        std::vector<zvVector4f> corners = {zvVector4f(0, 1, 0), zvVector4f(1, 0, 0)};
        // With numEdges 1 only the corner (0, 1, 0) stays; with 2 the face runs to (1, 0, 0) and
        // back, enclosing nothing.
        corners.resize(size_t(numEdges));
        const int s = zvaiTest::addPolygon(mesh, corners);
        // The literals 1 and 3 need an empty mesh on entry: the triangle then takes edges 0 to 2
        // and the second face starts at 3.
        linkEdges(mesh, x, 1, s, 3);
        return s;
    }

    void expectOneFaceWithBoundaryEdge(const zvaiNavMesh& mesh, int e)
    {
        // A fatal failure here leaves only this helper, which is enough to keep the edge lookups
        // below from running on a wrong mesh.
        ASSERT_EQ(1, mesh.getNumFaces());
        EXPECT_FALSE(mesh.m_edges[e].hasOpposite());
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mesh.m_edges[e].m_oppositeFace);
    }

    /// The face's own edges form a closed loop.
    void expectClosedLoop(const zvaiNavMesh& mesh, int f)
    {
        const zvaiNavMesh::Face& face = mesh.m_faces[f];
        for (int k = 0; k < face.m_numEdges; k++)
        {
            const int e = face.m_startEdgeIndex + k;
            // The modulo wraps the last edge to the first: with three edges the pairs are 0-1, 1-2
            // and 2-0.
            const int next = face.m_startEdgeIndex + (k + 1) % face.m_numEdges;
            EXPECT_EQ(mesh.m_edges[e].m_b, mesh.m_edges[next].m_a) << "face " << f << " edge " << k;
        }
    }
} // namespace

TEST(zvaiVertexWelding, QuantumIsAPowerOfTwoOfTheLargestFaceExtent)
{
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh,
                         {zvVector4f(0, 0, 0), zvVector4f(10, 0, 0), zvVector4f(10, 10, 0), zvVector4f(0, 10, 0)});
    // Exact comparison works because a power of two has no rounding error as a float.
    EXPECT_EQ(std::ldexp(1.0f, -10), W::calcWeldQuantum(mesh));

    struct Row
    {
        float in, out;
    };
    // Powers of two must come back unchanged (1, 0.25), and anything between two of them goes to
    // the higher one: 0.75 to 1, 1.5 to 2, 3 to 4. The float and double versions have to agree.
    for (const Row& r : {Row{1.0f, 1.0f}, Row{1.5f, 2.0f}, Row{0.75f, 1.0f}, Row{0.25f, 0.25f}, Row{3.0f, 4.0f}})
    {
        EXPECT_EQ(r.out, W::roundUpToPowerOfTwo(r.in)) << r.in;
        EXPECT_EQ(double(r.out), W::roundUpToPowerOfTwo(double(r.in))) << r.in;
    }
}

TEST(zvaiVertexWelding, AMeshWithoutFacesReportsOnceAndKeepsItsVertices)
{
    zvaiNavMesh mesh;
    mesh.m_vertices.pushBack(zvVector4f(0.3f, 1.7f, -2.2f));
    mesh.m_vertices.pushBack(zvVector4f(0.3f, 1.7f, -2.2f));
    zvTest::MessageCapture capture;
    // Starts at a value the call would not produce, so the 0 expected below shows that the output
    // was written even though there was nothing to weld.
    zvReal q = -1.0f;
    W::weldVertices(mesh, kUp, 0.01f, q);
    EXPECT_EQ(0.0f, q);
    EXPECT_EQ(1, capture.count("x>0"));
    // The two identical vertices stay separate and keep their unsnapped coordinates.
    ASSERT_EQ(2, mesh.getNumVertices());
    EXPECT_EQ(1.7f, mesh.m_vertices[1].getComponent<1>());
}

TEST(zvaiVertexWelding, SnappingTruncatesTowardZeroAndClampsBothSigns)
{
    // A power of two has an exact inverse, here 8, so scaling to grid units and back adds no error
    // of its own.
    const float q = 0.125f;
    zvVector4f qv, inv;
    qv.setAll(q);
    inv.setAll(1.0f / q);
    // In grid units these are -0.3, 0.7, 1.2 and -1.9. Dropping the fraction gives 0, 0, 1 and -1,
    // where rounding to nearest would give 0, 1, 1 and -2.
    zvVector4f v(-0.3f * q, 0.7f * q, 1.2f * q, -1.9f * q);
    {
        zvTest::MessageCapture capture;
        W::snapToGrid(v, qv, inv);
        EXPECT_EQ("", capture.text());
    }
    EXPECT_EQ(0.0f, v.getComponent<0>());
    EXPECT_EQ(0.0f, v.getComponent<1>());
    EXPECT_EQ(q, v.getComponent<2>());
    EXPECT_EQ(-q, v.getComponent<3>());

    // Two components lie beyond the signed 32-bit range and the third sits exactly on its lower
    // limit. One call gives one message, however many components were clamped.
    zvVector4f far(3e9f * q, -3e9f * q, -2147483648.0f * q, 0.0f);
    zvTest::MessageCapture capture;
    W::snapToGrid(far, qv, inv);
    EXPECT_EQ(1, capture.count("2^31"));
    // As a float 2147483647 becomes 2^31, so the expected coordinate is 2^31 x 0.125 = 268435456.
    EXPECT_EQ(2147483647.0f * q, far.getComponent<0>());
    EXPECT_EQ(-2147483648.0f * q, far.getComponent<1>());
    EXPECT_EQ(-2147483648.0f * q, far.getComponent<2>());
}

TEST(zvaiVertexWelding, PlanarModeJoinsAcrossUpAndKeepsHeights3DModeDoesNot)
{
    const float tol = 0.01f;
    for (const bool planar : {true, false})
    {
        SCOPED_TRACE(planar ? "planar" : "3-D");
        zvaiNavMesh mesh;
        // A to B is 0.5 x tolerance across and 2 m up.
        zvaiTest::addPolygon(
            mesh, {zvVector4f(0, 0, 0), zvVector4f(0.5f * tol, 0, 2), zvVector4f(4, 4, 0), zvVector4f(0, 4, 0)});
        zvReal q = 0.0f;
        W::weldVertices(mesh, planar ? kUp : kNoUp, tol, q);
        expectValid(mesh);
        ASSERT_EQ(1, mesh.getNumFaces());
        expectClosedLoop(mesh, 0);
        if (planar)
        {
            // Seen from above A and B coincide, so their edge collapses and the quad becomes a
            // triangle. Both vertices survive because their heights differ: they share x but keep
            // z at 0 and 2.
            ASSERT_EQ(3, mesh.m_faces[0].m_numEdges);
            ASSERT_EQ(4, mesh.getNumVertices());
            EXPECT_EQ(mesh.m_vertices[0].getComponent<0>(), mesh.m_vertices[1].getComponent<0>());
            EXPECT_EQ(0.0f, mesh.m_vertices[0].getComponent<2>());
            EXPECT_EQ(2.0f, mesh.m_vertices[1].getComponent<2>());
        }
        else
        {
            // In 3-D the two corners are 2 m apart against a tolerance of 0.01, so nothing
            // collapses.
            EXPECT_EQ(4, mesh.m_faces[0].m_numEdges);
            EXPECT_EQ(4, mesh.getNumVertices());
        }
    }
}

TEST(zvaiVertexWelding, CoincidentCornersOfOppositeEdgesJoinAtAnyTolerance)
{
    zvaiNavMesh mesh;
    const int f0 = zvaiTest::addPolygon(mesh, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)});
    const int f1 = zvaiTest::addPolygon(mesh, {zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)});
    // Edge 1 runs from (1, 0) to (0, 1) and edge 5 runs back. The six corners listed occupy four
    // distinct positions, hence the four vertices expected.
    linkEdges(mesh, f0, 1, f1, 5);
    zvReal q = 0.0f;
    W::weldVertices(mesh, kNoUp, 0.0f, q);
    expectValid(mesh);
    EXPECT_EQ(4, mesh.getNumVertices());
    EXPECT_EQ(mesh.m_edges[1].m_a, mesh.m_edges[5].m_b);
    EXPECT_EQ(mesh.m_edges[1].m_b, mesh.m_edges[5].m_a);
}

TEST(zvaiVertexWelding, CollapsingEdgesFollowsTheTable)
{
    {
        SCOPED_TRACE("a quad losing two adjacent edges goes; its neighbours meet");
        zvaiNavMesh mesh;
        zvaiTest::buildGrid(mesh, 2, 2);
        // Face 3 (top right): its right (13) and top (14) sides are boundary edges.
        const Edge below = mesh.m_edges[12];
        // Only edges 12 and 15 would remain, and two edges enclose no area, so the face goes and
        // the neighbours across them, 6 and 9, are linked. Faces 0 to 2 come first in the arrays
        // and keep their numbers.
        W::collapseEdges(mesh, flagsOf(mesh, {13, 14}));
        expectValid(mesh);
        ASSERT_EQ(3, mesh.getNumFaces());
        // Face 1's top and face 2's right are now each other's opposites.
        const Edge& top1 = mesh.m_edges[6];
        const Edge& right2 = mesh.m_edges[9];
        EXPECT_EQ(9, top1.getOppositeEdgeIndex());
        EXPECT_EQ(2, top1.getOppositeFaceIndex());
        EXPECT_EQ(6, right2.getOppositeEdgeIndex());
        EXPECT_EQ(1, right2.getOppositeFaceIndex());
        EXPECT_EQ(below.m_a, top1.m_b);
    }
    {
        SCOPED_TRACE("a quad losing its first edge keeps three, the last ending at B");
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh,
                             {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)});
        // Read before the collapse, because edge 0 is the one that disappears.
        const int b = mesh.m_edges[0].m_b;
        W::collapseEdges(mesh, flagsOf(mesh, {0}));
        ASSERT_EQ(1, mesh.getNumFaces());
        ASSERT_EQ(3, mesh.m_faces[0].m_numEdges);
        EXPECT_EQ(b, mesh.m_edges[0].m_a);
        // The old edge 3 is now edge 2. It used to end at A and must end at B for the loop to
        // close.
        EXPECT_EQ(b, mesh.m_edges[2].m_b);
        expectValid(mesh);
    }
    {
        SCOPED_TRACE("a triangle losing its first edge goes");
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)});
        W::collapseEdges(mesh, flagsOf(mesh, {0}));
        EXPECT_EQ(0, mesh.getNumFaces());
        EXPECT_EQ(0, mesh.getNumEdges());
    }
    {
        SCOPED_TRACE("a face left with one edge leaves its neighbour a boundary edge");
        zvaiNavMesh mesh;
        zvaiTest::buildGrid(mesh, 2, 1);
        // Face 1 keeps only its left side, across from face 0's right.
        zvTest::MessageCapture capture;
        // Edge 7 alone is left of face 1, so there is no second neighbour to hand edge 1 over to.
        W::collapseEdges(mesh, flagsOf(mesh, {4, 5, 6}));
        EXPECT_EQ("", capture.text());
        expectValid(mesh);
        expectOneFaceWithBoundaryEdge(mesh, 1);
    }
}

TEST(zvaiVertexWelding, CollapsingKeepsExternalKeysAndUserEdges)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 1);
    // Face 2's right side leads into section 5; face 0 and face 2 are joined by a user-edge pair.
    Edge& external = mesh.m_edges[9];
    external.m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    // The section number sits above bit 22 and the index below it. Such a key refers to another
    // section, so renumbering the edges here must leave it untouched.
    external.m_oppositeEdge = (5u << 22) | 77u;
    external.m_oppositeFace = (5u << 22) | 33u;
    zvaiTest::addUserEdgePair(mesh, 0, 3, 2, 9, 1.0f);
    expectValid(mesh);
    const zvInt16 userEdges0 = mesh.m_faces[0].m_numUserEdges;
    const zvInt16 userEdges2 = mesh.m_faces[2].m_numUserEdges;
    // Without user edges the count comparisons after the collapse would pass while proving
    // nothing.
    ASSERT_GT(userEdges0, 0);

    // Face 0's bottom side goes: the edges behind it move down by one.
    W::collapseEdges(mesh, flagsOf(mesh, {0}));
    expectValid(mesh);
    ASSERT_EQ(3, mesh.getNumFaces());
    EXPECT_EQ(userEdges0, mesh.m_faces[0].m_numUserEdges);
    EXPECT_EQ(userEdges2, mesh.m_faces[2].m_numUserEdges);
    const zvaiNavMesh::Face& f2 = mesh.m_faces[2];
    // Found through the face's start index, because the edge's old number 9 no longer applies once
    // edge 0 is gone.
    const Edge& moved = mesh.m_edges[f2.m_startEdgeIndex + 1];
    EXPECT_TRUE(moved.isExternal());
    EXPECT_EQ((5u << 22) | 77u, moved.m_oppositeEdge);
    EXPECT_EQ((5u << 22) | 33u, moved.m_oppositeFace);
    const Edge& user = mesh.m_edges[mesh.m_faces[0].m_startUserEdgeIndex];
    EXPECT_TRUE(user.isUserEdge());
}

TEST(zvaiVertexWelding, RemovingCollapsedFacesLinksOrUnlinksTheirNeighbours)
{
    {
        SCOPED_TRACE("two edges: the neighbours become opposites");
        zvaiNavMesh mesh;
        const int s = addTriangleAndCollapsedFace(mesh, 2);
        const int y = zvaiTest::addPolygon(mesh, {zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(1, 1, 0)});
        // The collapsed face holds edges 3 and 4, and the new triangle starts at 5. With the
        // middle face removed that triangle becomes face 1, so indices are read back through the
        // faces.
        linkEdges(mesh, s, 4, y, 5);
        W::removeCollapsedFaces(mesh);
        ASSERT_EQ(2, mesh.getNumFaces());
        expectValid(mesh);
        const Edge& ex = mesh.m_edges[mesh.m_faces[0].m_startEdgeIndex + 1];
        const Edge& ey = mesh.m_edges[mesh.m_faces[1].m_startEdgeIndex];
        EXPECT_EQ(1, ex.getOppositeFaceIndex());
        EXPECT_EQ(0, ey.getOppositeFaceIndex());
        EXPECT_EQ(mesh.m_faces[1].m_startEdgeIndex, ex.getOppositeEdgeIndex());
    }
    {
        SCOPED_TRACE("one edge: the neighbour becomes a boundary edge");
        zvaiNavMesh mesh;
        addTriangleAndCollapsedFace(mesh, 1);
        W::removeCollapsedFaces(mesh);
        expectOneFaceWithBoundaryEdge(mesh, 1);
    }
}

TEST(zvaiVertexWelding, CutterPointsMeetAtTheirMeanOrOnAMeshVertex)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 2, 2);
    const float tol = 0.05f;
    zvArray<zvVector4f> points;
    points.pushBack(zvVector4f(0.50f, 0.50f, 0.0f));
    points.pushBack(zvVector4f(0.52f, 0.50f, 0.0f));
    points.pushBack(zvVector4f(1.01f, 1.00f, 0.0f));
    points.pushBack(zvVector4f(0.99f, 1.01f, 0.0f));
    points.pushBack(zvVector4f(1.60f, 0.30f, 0.0f));
    // Points 0 and 1 are 0.02 apart and meet at x = 0.51. Points 2 and 3 average (1.00, 1.005),
    // only 0.005 from a mesh vertex, which takes precedence over the mean. Point 4 has nothing
    // within 0.05 and must stay put.
    W::weldCutterPoints(points, mesh, tol);
    EXPECT_NEAR(0.51f, points[0].getComponent<0>(), 1e-6f);
    // Exact equality matters between the two points: a near match would still leave two distinct
    // corners.
    EXPECT_EQ(points[0].getComponent<0>(), points[1].getComponent<0>());
    // The second pair's mean lies within the tolerance of the mesh vertex (1, 1): exactly on it.
    EXPECT_EQ(1.0f, points[2].getComponent<0>());
    EXPECT_EQ(1.0f, points[2].getComponent<1>());
    EXPECT_EQ(1.0f, points[3].getComponent<0>());
    EXPECT_EQ(1.60f, points[4].getComponent<0>());
}
