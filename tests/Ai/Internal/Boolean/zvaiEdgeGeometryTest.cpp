/*
 * Exercises the edge geometry container, its validator and the per-face edge index on small
 * hand-made tables. Most tests build a geometry, apply one operation and compare counts, the exact
 * edge list or the captured messages. The rules behind the tables are that face 0 is a placeholder
 * without edges, the other faces have at least one edge, and a vertex starts as many edges as it
 * ends. The face index holds pointers into the edge array, so it is set again after the edges
 * change or another geometry is used. Heap behaviour is checked with a recording heap and with one
 * that fails on demand.
 */
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiEdgeGeometryTestBuild.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    typedef zvaiEdgeGeometry EG;

    typedef zvaiEdgeGeometryTest::TestEdge E;

    /// Vertices given as (x, y) at z 0.
    void build(EG& g, const std::vector<std::pair<float, float>>& xy, int numFaces, const std::vector<E>& edges)
    {
        std::vector<zvVector4f> vertices;
        for (auto& p : xy)
        {
            vertices.push_back(zvVector4f(p.first, p.second, 0.0f));
        }
        zvaiEdgeGeometryTest::build(g, vertices, numFaces, edges);
    }

    // Copies the edges in array order, so a comparison with an expected list also checks the order
    // and the data values.
    std::vector<E> edgesOf(const EG& g)
    {
        std::vector<E> out;
        for (const EG::Edge& e : g.m_edges)
        {
            out.push_back({e.m_a, e.m_b, e.m_face, e.m_data});
        }
        return out;
    }

    const std::vector<std::pair<float, float>> s_square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // One counter-clockwise loop on face 1: the normal is +z, the area is 1, and each vertex
    // starts one edge and ends one.
    const std::vector<E> s_squareEdges = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}, {3, 0, 1, 0}};
} // namespace

TEST(zvaiEdgeGeometry, NewGeometryAllocatesNothingAndSingleTriangleIsConsistent)
{
    {
        zvTest::ScopedRecordingHeap heap;
        EG g;
        EXPECT_EQ(g.getNumFaces(), 1);
        // The face array points at a member of the geometry itself, which is how a new geometry
        // has one face without a heap block. Its address therefore belongs to this one object.
        EXPECT_EQ(g.m_faces.begin(), &g.m_zeroFace);
        EXPECT_TRUE(g.checkConsistency().isSuccess());
        EXPECT_TRUE(heap.m_events.empty());
    }
    EG g;
    ASSERT_TRUE(g.setSingleTriangle().isSuccess());
    // The closing edge 2->0 comes first here, whereas setFromGeometry starts a triangle with its
    // first-to-second edge.
    const std::vector<E> expected = {{2, 0, 1, 0}, {0, 1, 1, 0}, {1, 2, 1, 0}};
    EXPECT_EQ(edgesOf(g), expected);
    ASSERT_EQ(g.getNumFaces(), 2);
    EXPECT_EQ(g.m_faces[0].m_flags, EG::FLAGS_NONE);
    EXPECT_EQ(g.m_faces[1].m_flags, EG::FLAGS_INPUT_GEOMETRY);
    EXPECT_EQ(g.m_faces[1].m_data, 0u);
    EXPECT_EQ(g.m_faces[1].m_faceIndex, 0u);
    // The three vertices exist already and just get their positions here.
    g.m_vertices[0] = zvVector4f(0, 0, 0);
    g.m_vertices[1] = zvVector4f(1, 0, 0);
    g.m_vertices[2] = zvVector4f(0, 1, 0);
    EXPECT_TRUE(g.checkConsistency().isSuccess());
}

TEST(zvaiEdgeGeometry, SwapKeepsEachGeometryOnItsOwnZeroFace)
{
    EG one;
    EG three;
    build(three, s_square, 3, {{0, 1, 1, 0}, {1, 0, 1, 0}, {2, 3, 2, 0}, {3, 2, 2, 0}});
    // Exchanging the array pointers alone would leave three using the zero face inside one, which
    // dies with one. Swap has to point the side that ends up without its own face storage at its
    // own member.
    one.swap(three);
    EXPECT_EQ(one.getNumFaces(), 3);
    EXPECT_EQ(three.getNumFaces(), 1);
    EXPECT_EQ(three.m_faces.begin(), &three.m_zeroFace);
    EXPECT_NE(one.m_faces.begin(), &three.m_zeroFace);
    EXPECT_TRUE(one.checkConsistency().isSuccess());
    // And back: the three faces return, the first geometry is on its own zero face again.
    one.swap(three);
    EXPECT_EQ(one.m_faces.begin(), &one.m_zeroFace);
    EXPECT_EQ(three.getNumFaces(), 3);
}

TEST(zvaiEdgeGeometry, CheckConsistencyReportsEachViolation)
{
    struct Case
    {
        // A piece of text that must occur in the captured output, so rewording a validator message
        // means changing it here as well.
        const char* message;
        int numFaces;
        std::vector<E> edges;
    };
    // Each entry breaks one rule on purpose. In the fifth, vertex 0 starts two edges and ends
    // none. In the last, vertex 9 starts one and ends one, so its balance is right and the range
    // check has to catch it.
    const std::vector<Case> cases = {
        {"If there are no faces, there can be no edges", 1, {{0, 1, 0, 0}}},
        {"Should be the same amount of faces data as faces", 3, {}},
        {"Edge indexes invalid/non-existant face", 2, {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 0, 1, 0}, {0, 1, 0, 0}}},
        {"Edge indexes invalid/non-existant face", 2, {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 0, 5, 0}}},
        {"false\nVertex (0) has different amount of start/ends", 2, {{0, 1, 1, 0}, {1, 2, 1, 0}, {0, 2, 1, 0}}},
        {"false\nA face 1 is not indexed by any edge", 3, {{0, 1, 2, 0}, {1, 2, 2, 0}, {2, 0, 2, 0}}},
        // A vertex index past the vertex array is refused before anything reads it.
        {"has a vertex index past the vertex count", 2, {{0, 1, 1, 0}, {1, 9, 1, 0}, {9, 0, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        EG g;
        build(g, s_square, c.numFaces, c.edges);
        // The capture is created after the build, so it holds messages from the check alone.
        zvTest::MessageCapture capture;
        EXPECT_TRUE(g.checkConsistency().isFailure()) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << c.message << " got: " << capture.text();
    }
    EG good;
    // The same four vertices pass with a closed loop, which ties the failures above to their face
    // counts and edges.
    build(good, s_square, 2, s_squareEdges);
    EXPECT_TRUE(good.checkConsistency().isSuccess());
}

TEST(zvaiEdgeGeometry, ReusedValidatorTakesNoHeapAfterTheFirstGeometry)
{
    zvaiEdgeGeometryValidator validator;
    EG g;
    build(g, s_square, 2, s_squareEdges);
    // The first check lets the validator take the storage it needs; recording begins after it.
    ASSERT_TRUE(g.checkConsistency(validator).isSuccess());
    zvTest::ScopedRecordingHeap heap;
    for (int i = 0; i < 1000; i++)
    {
        // Changing the data value gives a new geometry in each pass without touching what the
        // rules look at.
        g.m_edges[0].m_data = zvUint32(i);
        ASSERT_TRUE(g.checkConsistency(validator).isSuccess());
    }
    EXPECT_TRUE(heap.m_events.empty());
}

TEST(zvaiEdgeGeometry, RemoveFaceAndRemoveFaces)
{
    // Three triangles over 7 vertices; face 2 uses vertices 3..5 only.
    const std::vector<std::pair<float, float>> xy = {{0, 0}, {1, 0}, {0, 1}, {5, 0}, {6, 0}, {5, 1}, {9, 9}};
    // Face 3 is a two-edge loop between vertices 0 and 6. The edge 3->4 carries the data value 7
    // so that it can be recognised after renumbering.
    const std::vector<E> edges = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 0, 1, 0}, {3, 4, 2, 7},
                                  {4, 5, 2, 0}, {5, 3, 2, 0}, {0, 6, 3, 0}, {6, 0, 3, 0}};
    {
        EG g;
        build(g, xy, 4, edges);
        zvTest::MessageCapture capture;
        g.removeFace(0);
        EXPECT_TRUE(capture.contains("Cannot remove negative, or the zero face"));
        // Valid numbers are 1 to 3, so 4 is just past the end. Both refused calls must leave the
        // edge list as it was.
        g.removeFace(4);
        EXPECT_EQ(g.getNumFaces(), 4);
        EXPECT_EQ(edgesOf(g), edges);
    }
    {
        EG g;
        build(g, xy, 4, edges);
        const int one[] = {1};
        ASSERT_TRUE(g.removeFaces(one, 1).isSuccess());
        ASSERT_EQ(g.getNumFaces(), 3);
        // build sets m_faceIndex to the face's starting number, so it shows where a face came
        // from. The last face, 3, has moved into the freed slot 1 and face 2 has stayed, so
        // removal does not keep the face order.
        EXPECT_EQ(g.m_faces[1].m_faceIndex, 3u);
        EXPECT_EQ(g.m_faces[2].m_faceIndex, 2u);
        // Vertices 1 and 2 no longer have an edge but remain in the array. A caller cannot rely on
        // this: the next block removes two faces and ends with 3 vertices.
        EXPECT_EQ(g.getNumVertices(), 7);
        EXPECT_EQ(g.getNumEdges(), 5);
        EXPECT_TRUE(g.checkConsistency().isSuccess());
    }
    {
        EG g;
        build(g, xy, 4, edges);
        const int two[] = {1, 3};
        ASSERT_TRUE(g.removeFaces(two, 2).isSuccess());
        ASSERT_EQ(g.getNumFaces(), 2);
        EXPECT_EQ(g.m_faces[1].m_faceIndex, 2u);
        // Vertices 3, 4 and 5 have become 0, 1 and 2, face 2 has become 1, and the data value 7 is
        // still on its edge.
        const std::vector<E> expected = {{0, 1, 1, 7}, {1, 2, 1, 0}, {2, 0, 1, 0}};
        EXPECT_EQ(edgesOf(g), expected);
        ASSERT_EQ(g.getNumVertices(), 3);
        EXPECT_EQ(g.m_vertices[0].getComponent<0>(), 5.0f);
        EXPECT_EQ(g.m_vertices[1].getComponent<0>(), 6.0f);
        EXPECT_TRUE(g.checkConsistency().isSuccess());
    }
}

TEST(zvaiEdgeGeometry, FailedStorageLeavesAppendAndRemoveFacesUnchanged)
{
    const std::vector<E> twoFaces = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 0, 1, 0},
                                     {0, 2, 2, 0}, {2, 3, 2, 0}, {3, 0, 2, 0}};
    // Kept so that the router can be given its usual heap back at the end of each pass, before the
    // local failing heap is destroyed.
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    // Each step grants one more block, up to one short of what each call needs.
    for (int allowed = 0; allowed < 3; allowed++)
    {
        // The geometries live and die on the failing heap, which also serves their first blocks.
        zvTest::FailingAllocator failing;
        zvMemoryRouter::getInstance().setHeap(&failing);
        {
            // Both geometries are destroyed at the end of this block, while the failing heap is
            // still installed, so their blocks go back where they came from and the count below
            // can reach 0.
            EG g;
            EG other;
            build(g, s_square, 2, s_squareEdges);
            build(other, s_square, 3, twoFaces);
            // The limit is set after both builds, so the sources themselves are complete.
            failing.setAllocationsBeforeFailure(allowed);
            zvTest::MessageCapture capture;
            const zvResult appended = g.append(other);
            const int two[] = {1, 2};
            const zvResult removed = other.removeFaces(two, 2);
            EXPECT_TRUE(appended.isFailure());
            EXPECT_TRUE(removed.isFailure());
            // A half-done append would show up as one of these counts grown and another not. The
            // same holds for removeFaces and the counts of other.
            EXPECT_EQ(g.getNumEdges(), 4);
            EXPECT_EQ(g.getNumVertices(), 4);
            EXPECT_EQ(g.getNumFaces(), 2);
            EXPECT_EQ(other.getNumFaces(), 3);
            EXPECT_EQ(other.getNumEdges(), 6);
            // Lifts the limit so that the append below can get its storage.
            failing.setAllocationsBeforeFailure(0x7FFFFFFF);
            if (allowed == 2)
            {
                ASSERT_TRUE(g.append(other).isSuccess());
                // The zero face is shared, so the result has 2 + 3 - 1 = 4 faces. Appended vertex
                // numbers shift by 4 and face numbers by 1: the first edge of other now starts at
                // vertex 4, and its fourth edge has gone from face 2 to face 3.
                EXPECT_EQ(g.getNumFaces(), 4);
                EXPECT_EQ(g.getNumVertices(), 8);
                EXPECT_EQ(g.m_edges[4].m_a, 4u);
                EXPECT_EQ(g.m_edges[7].m_face, 3u);
                EXPECT_TRUE(g.checkConsistency().isSuccess());
            }
        }
        EXPECT_EQ(failing.getNumBlocksInUse(), 0);
        zvMemoryRouter::getInstance().setHeap(saved);
    }
}

TEST(zvaiEdgeGeometry, NormalsAreasAndBoxes)
{
    EG g;
    build(g, s_square, 2, s_squareEdges);
    zvaiFaceEdges fe;
    ASSERT_TRUE(fe.setEdgeGeometry(g).isSuccess());
    zvVector4f n;
    g.calcNormalFromEdges(fe.getFaceEdgesBegin(1), fe.getFaceEdgesEnd(1), n);
    EXPECT_TRUE(n.allExactlyEqual<4>(zvVector4f(0, 0, 1, 0)));
    EXPECT_EQ(g.calcAreaFromEdges(fe.getFaceEdgesBegin(1), fe.getFaceEdgesEnd(1)).getReal(), 1.0f);
    zvArray<zvVector4f> normals;
    g.calcFaceNormals(fe, normals);
    ASSERT_EQ(normals.getSize(), 2);
    // The zero face gets a zero normal, so the array can be indexed directly by face number.
    EXPECT_TRUE(normals[0].allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    EXPECT_TRUE(normals[1].allExactlyEqual<4>(zvVector4f(0, 0, 1, 0)));
    zvVector4f mean;
    g.calcAverageVertex(fe.getFaceEdgesBegin(1), fe.getFaceEdgesEnd(1), mean);
    EXPECT_TRUE(mean.allExactlyEqual<3>(zvVector4f(0.5f, 0.5f, 0)));

    // Using one position as both begin and end gives an empty run. The box stays empty and the
    // area is 0, and the condition is also reported.
    zvaiEdgeGeometry::EdgeRun none = fe.getFaceEdgesBegin(1);
    {
        zvTest::MessageCapture capture;
        zvAabb box;
        g.calcAabbFromEdges(none, none, box);
        EXPECT_TRUE(box.isEmpty());
        EXPECT_EQ(g.calcAreaFromEdges(none, none).getReal(), 0.0f);
        EXPECT_TRUE(capture.contains("end > start"));
    }

    // Zero area: all four vertices at one point; nearly zero: just under the threshold.
    EG flat;
    build(flat, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 2, s_squareEdges);
    ASSERT_TRUE(fe.setEdgeGeometry(flat).isSuccess());
    flat.calcNormalFromEdges(fe.getFaceEdgesBegin(1), fe.getFaceEdgesEnd(1), n);
    // With no direction to work from, the result is still a unit vector, (1, 0, 0).
    EXPECT_TRUE(n.allExactlyEqual<4>(zvVector4f(1, 0, 0, 0)));

    EG pair;
    build(pair, {{0, 0}, {1, 0}}, 2, {{0, 1, 1, 0}, {1, 0, 1, 0}});
    ASSERT_TRUE(fe.setEdgeGeometry(pair).isSuccess());
    pair.calcNormalFromEdges(fe.getFaceEdgesBegin(1), fe.getFaceEdgesEnd(1), n);
    // Two opposite edges enclose no area but do have a direction, here the x axis, and the result
    // is a unit vector perpendicular to it.
    EXPECT_TRUE(n.allExactlyEqual<4>(zvVector4f(0, -1, 0, 0)));
}

TEST(zvaiFaceEdges, FacesWithoutEdgesGetEmptyRangesAndBadFacesFail)
{
    EG g;
    // Faces 1 and 4 have no edges (4 is last).
    build(g, s_square, 5, {{0, 1, 2, 0}, {3, 0, 3, 0}, {1, 2, 2, 0}, {0, 3, 3, 0}});
    zvaiFaceEdges fe;
    ASSERT_TRUE(fe.setEdgeGeometry(g).isSuccess());
    ASSERT_EQ(fe.getNumFaces(), 5);
    // Indexed by face number, with the zero face first.
    const int counts[] = {0, 0, 2, 2, 0};
    for (int f = 0; f < 5; f++)
    {
        EXPECT_EQ(fe.getNumFaceEdges(zvUint32(f)), counts[f]) << f;
    }
    // No edge follows the ones of face 3, so the range of face 4 has to be closed at the end of
    // the pointer array.
    EXPECT_EQ(fe.getFaceEdgesEnd(4), fe.m_faceEdges.end());
    // Each group keeps edge-array order.
    EXPECT_EQ(fe.getFaceEdgesBegin(2)[0], &g.m_edges[0]);
    // The edges of faces 2 and 3 alternate in the array, so the second edge of face 2 is element
    // 2.
    EXPECT_EQ(fe.getFaceEdgesBegin(2)[1], &g.m_edges[2]);
    EXPECT_EQ(fe.findEdgeWithStart(3, 0), &g.m_edges[3]);
    EXPECT_EQ(fe.findEdgeWithEnd(3, 0), &g.m_edges[1]);
    // Vertex 2 is the end of 1->2, but that edge is on face 2; the search stays within the given
    // face.
    EXPECT_EQ(fe.findEdgeWithEnd(3, 2), nullptr);

    g.m_edges[1].m_face = 7;
    zvTest::MessageCapture capture;
    EXPECT_TRUE(fe.setEdgeGeometry(g).isFailure());
    EXPECT_TRUE(capture.contains("(*cur)->m_face < FaceIndex(numFaces)"));
}

TEST(zvaiEdgeGeometry, ExtractFaceAndVertexLoop)
{
    EG g;
    build(g, {{9, 9}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3,
          {{1, 2, 2, 5}, {9 - 9, 1, 1, 0}, {2, 3, 2, 0}, {3, 4, 2, 0}, {4, 1, 2, 0}, {1, 0, 1, 0}});
    EG out;
    ASSERT_TRUE(g.extractFace(2, out).isSuccess());
    ASSERT_EQ(out.getNumFaces(), 2);
    ASSERT_EQ(out.getNumVertices(), 4);
    EXPECT_EQ(out.m_vertices[0].getComponent<0>(), 0.0f);
    // Vertices 1 to 4 have become 0 to 3 and face 2 has become 1. The data value 5 of the first
    // edge is not carried over.
    const std::vector<E> expected = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}, {3, 0, 1, 0}};
    EXPECT_EQ(edgesOf(out), expected);
    EXPECT_TRUE(out.checkConsistency().isSuccess());

    zvaiFaceEdges fe;
    ASSERT_TRUE(fe.setEdgeGeometry(g).isSuccess());
    zvArray<int> loop;
    // The loop begins at the start vertex of the run's first edge, 1->2, and follows the edges to
    // 2, 3 and 4.
    EG::extractVertexLoop(fe.getFaceEdgesBegin(2), fe.getFaceEdgesEnd(2), loop);
    ASSERT_EQ(loop.getSize(), 4);
    EXPECT_EQ(loop[0], 1);
    EXPECT_EQ(loop[3], 4);

    // An open run stops at the missing successor instead of looping.
    g.m_edges[2].m_a = 0;
    ASSERT_TRUE(fe.setEdgeGeometry(g).isSuccess());
    zvTest::MessageCapture capture;
    EG::extractVertexLoop(fe.getFaceEdgesBegin(2), fe.getFaceEdgesEnd(2), loop);
    // The walk goes from 1 to 2 and finds no edge of the face starting at 2, so the loop holds
    // those two vertices.
    EXPECT_EQ(loop.getSize(), 2);
    EXPECT_TRUE(capture.contains("nextIndex >= 0"));
    // A run whose walk enters a cycle that misses the start ends after one step per edge.
    EG cyc;
    build(cyc, s_square, 2, {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}});
    ASSERT_TRUE(fe.setEdgeGeometry(cyc).isSuccess());
    EG::extractVertexLoop(fe.getFaceEdgesBegin(1), fe.getFaceEdgesEnd(1), loop);
    // The walk is 0, 1, 2, 3, 1: the start vertex and one more for each of the four edges. Without
    // that bound it would circle through 1, 2 and 3 for ever.
    EXPECT_EQ(loop.getSize(), 5);
    // findEdge returns a position in the edge array and respects direction, so 3->1 is found and
    // 1->3 gives -1.
    EXPECT_EQ(cyc.findEdge(3, 1), 3);
    EXPECT_EQ(cyc.findEdge(1, 3), -1);
}

TEST(zvaiEdgeGeometry, SetFromGeometryAndSetCopy)
{
    zvGeometry tris;
    tris.m_vertices.pushBack(zvVector4f(0, 0, 0));
    tris.m_vertices.pushBack(zvVector4f(1, 0, 0));
    tris.m_vertices.pushBack(zvVector4f(1, 1, 0));
    tris.m_vertices.pushBack(zvVector4f(0, 1, 0));
    zvGeometry::Triangle t;
    t.set(0, 1, 2, 4);
    tris.m_triangles.pushBack(t);
    t.set(0, 2, 3, 6);
    tris.m_triangles.pushBack(t);
    EG g;
    ASSERT_TRUE(g.setFromGeometry(tris, EG::FLAGS_CARVER, true).isSuccess());
    ASSERT_EQ(g.getNumFaces(), 3);
    EXPECT_EQ(g.m_faces[0].m_flags, EG::FLAGS_NONE);
    // Triangle i becomes face i + 1, so face 2 is the second triangle, with its material 6 as the
    // data value.
    EXPECT_EQ(g.m_faces[2].m_flags, EG::FLAGS_CARVER);
    EXPECT_EQ(g.m_faces[2].m_data, 6u);
    EXPECT_EQ(g.m_faces[2].m_faceIndex, 2u);
    // The two triangles lie in one plane but stay separate faces, and the diagonal is kept once in
    // each direction.
    const std::vector<E> expected = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 0, 1, 0},
                                     {0, 2, 2, 0}, {2, 3, 2, 0}, {3, 0, 2, 0}};
    EXPECT_EQ(edgesOf(g), expected);
    EXPECT_TRUE(g.checkConsistency().isSuccess());

    EG copy;
    ASSERT_TRUE(copy.set(g).isSuccess());
    EXPECT_EQ(edgesOf(copy), expected);
    EXPECT_EQ(copy.getNumFaces(), 3);
    EXPECT_EQ(copy.getNumVertices(), 4);
    const int listed[] = {1};
    copy.removeEdgesOfFaces(listed, 1);
    // The three edges of face 1 go and the three of face 2 remain.
    EXPECT_EQ(copy.getNumEdges(), 3);
    copy.clear();
    EXPECT_EQ(copy.getNumFaces(), 1);
    EXPECT_TRUE(copy.checkConsistency().isSuccess());
}
