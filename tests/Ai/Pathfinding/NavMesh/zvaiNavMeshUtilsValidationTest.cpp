/*
 * Exercises validateMesh and validateInstance on small grid meshes, first sound and then damaged
 * in one place at a time. Tests check the returned bool together with the message ids picked up by
 * a MessageCapture, since a failure for the wrong reason would otherwise go unnoticed. In the
 * corruption tables a lambda does the damage before the capture is created, so what is counted
 * comes from the validator. Mesh tests build their own mesh on the stack, while instance tests
 * share the mesh of the ValidatedInstance fixture and must leave it unchanged.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
    typedef zvaiNavMeshUtils U;

    struct MeshCase
    {
        const char* m_name;
        std::function<void(zvaiNavMesh&)> m_corrupt;
        zvUint32 m_id;
        /// Reports of the id expected, -1 for any number above 0.
        int m_count;
    };

    // Puts all faces in the same state, -1 meaning no cluster, so that a case can then change face
    // 0 alone and leave the mesh partly clustered.
    void setAllClusters(zvaiNavMesh& mesh, int cluster)
    {
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            mesh.m_faces[f].m_clusterIndex = zvInt16(cluster);
        }
    }

    /// Adds an owned triangle (flag FACE_CUT) over three new owned vertices.
    void addOwnedTriangle(zvaiNavMeshInstance& instance, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        const zvVector4f corners[3] = {a, b, c};
        const int v0 = instance.getNumVertices();
        instance.appendOwnedVertices(corners, 3);
        zvaiNavMeshInstance::AddEdgeContext edges[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            edges[k].m_edge.m_a = v0 + k;
            // The remainder closes the loop: with v0 = 12 the edges run 12 to 13, 13 to 14 and 14
            // back to 12. Validation reports a loop whose edges do not meet.
            edges[k].m_edge.m_b = v0 + (k + 1) % 3;
            // Both halves of the link stay invalid, so the triangle is an island and no neighbour
            // has to link back to it.
            edges[k].m_edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            edges[k].m_edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            edges[k].m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
        }
        // The order matters: edges need the index of the first new vertex, and the face needs the
        // index of the first new edge.
        const int e0 = instance.appendOwnedEdges(edges, 3);
        zvaiNavMeshInstance::AddFaceContext face = {};
        face.m_face.m_startEdgeIndex = e0;
        face.m_face.m_numEdges = 3;
        face.m_face.m_startUserEdgeIndex = -1;
        face.m_face.m_clusterIndex = -1;
        face.m_faceFlags = zvaiNavMesh::FACE_CUT;
        instance.appendFaceFlagsAndData(&face, 1);
        // Clearance data is set up again only now that the new face and edges are in place,
        // because validation also checks the clearance entries and where each face's run of them
        // starts.
        instance.initClearanceCache();
        instance.resetVertexClearances();
    }

    // A 3 by 2 grid mesh with an instance of it, built anew for each test. The tests may change
    // m_instance freely.
    struct ValidatedInstance : public ::testing::Test
    {
        ValidatedInstance()
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 3, 2);
            m_instance.init(m_mesh, 0, true);
            m_instance.setRuntimeId(0);
        }
        // Gives up the reference that came with new. This body runs before the member m_instance
        // is destroyed, so the fixture's own reference goes first.
        ~ValidatedInstance() override { m_mesh->removeReference(); }

        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance m_instance;
    };
} // namespace

TEST(zvaiNavMeshValidationTest, ASoundMeshPassesSilently)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 2);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(U::validateMesh(mesh, true));
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    // No faces: nothing to check but the box of the vertices.
    zvaiNavMesh empty;
    EXPECT_TRUE(U::validateMesh(empty, true));
    // Pushing straight into the array does not update the mesh's box, so this single vertex is
    // enough to make the mesh fail.
    empty.m_vertices.pushBack(zvVector4f(0, 0, 0));
    EXPECT_FALSE(U::validateMesh(empty, true));
    EXPECT_TRUE(capture.hasId(0x53A2ECB0));
}

TEST(zvaiNavMeshValidationTest, EachCorruptionIsReportedAndFailsTheMesh)
{
    // The grid has 6 faces of 4 edges and 12 vertices. Face f owns edges 4f to 4f + 3, so edge 4 *
    // 1 + 3 = 7 belongs to face 1 and is the partner of edge 1 of face 0. Where a link leads to
    // the wrong edge, or to none in the array, two reports are expected instead of one.
    const MeshCase cases[] = {
        {"user flag on an own edge", [](zvaiNavMesh& m) { m.m_edges[5].m_flags |= zvaiNavMesh::EDGE_USER; }, 0x71EC7B73,
         1},
        {"broken loop", [](zvaiNavMesh& m) { m.m_edges[2].m_b = m.m_edges[0].m_a; }, 0x1B5ED013, -1},
        {"only face 0 clustered",
         [](zvaiNavMesh& m)
         {
             // Both cluster cases expect 5 reports although one leaves five faces unclustered and
             // the other a single one. The count is that of the faces that differ from face 0, not
             // of the unclustered faces.
             setAllClusters(m, -1);
             m.m_faces[0].m_clusterIndex = 0;
         },
         0x60F13EAE, 5},
        {"all but face 0 clustered",
         [](zvaiNavMesh& m)
         {
             setAllClusters(m, 2);
             m.m_faces[0].m_clusterIndex = -1;
         },
         0x60F13EAE, 5},
        {"one-way link", [](zvaiNavMesh& m) { m.m_edges[4 * 1 + 3].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY; },
         0x6AE4D2C3, 1},
        {"link back to another edge", [](zvaiNavMesh& m) { m.m_edges[4 * 1 + 3].m_oppositeEdge = 0; }, 0x4E35C6F2, 2},
        {"face data short", [](zvaiNavMesh& m) { m.m_faceData.popBack(); }, 0x2557084C, 1},
        {"edge data long", [](zvaiNavMesh& m) { m.m_edgeData.pushBack(0); }, 0x2557084D, 1},
        {"degenerate edge", [](zvaiNavMesh& m) { m.m_edges[0].m_b = m.m_edges[0].m_a; }, 0x775E20D7, 1},
        // Indices past their arrays: reported, and never read.
        {"own edges past the end", [](zvaiNavMesh& m) { m.m_faces[5].m_numEdges = 400; }, 0x39E470F4, 1},
        {"negative start edge", [](zvaiNavMesh& m) { m.m_faces[5].m_startEdgeIndex = -8; }, 0x39E470F4, 1},
        {"user edges past the end",
         [](zvaiNavMesh& m)
         {
             // The start alone lies far past the 24 edges, yet adding the count of 2 still fits an
             // int.
             m.m_faces[2].m_startUserEdgeIndex = 1 << 30;
             m.m_faces[2].m_numUserEdges = 2;
         },
         0x39E470F5, 1},
        {"boundary edge vertex out of range", [](zvaiNavMesh& m) { m.m_edges[0].m_a = 1000; }, 0x4B8CC1E2, 1},
        {"negative vertex", [](zvaiNavMesh& m) { m.m_edges[1].m_b = -3; }, 0x417820B7, 1},
        {"opposite edge out of range", [](zvaiNavMesh& m) { m.m_edges[1].m_oppositeEdge = 0x3FFFF0; }, 0x4E35C6F2, 2},
    };
    for (const MeshCase& c : cases)
    {
        // A fresh grid for each case keeps one corruption from showing up in the next.
        zvaiNavMesh mesh;
        zvaiTest::buildGrid(mesh, 3, 2);
        c.m_corrupt(mesh);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(U::validateMesh(mesh, true)) << c.m_name;
        if (c.m_count < 0)
        {
            EXPECT_TRUE(capture.hasId(c.m_id)) << c.m_name << "\n" << capture.text();
        }
        else
        {
            // An exact count also catches a validator that reports the same damage twice or lets
            // it set off further reports of that id.
            EXPECT_EQ(c.m_count, capture.countId(c.m_id)) << c.m_name << "\n" << capture.text();
        }
    }
}

TEST(zvaiNavMeshValidationTest, FaceLimitIsTheReachOfAPackedKey)
{
    // Tries both sides of the limit: exactly ZVAI_MAX_NUM_FACES faces must pass, and one more must
    // fail with the id below.
    for (int n : {int(ZVAI_MAX_NUM_FACES), int(ZVAI_MAX_NUM_FACES) + 1})
    {
        zvaiNavMesh mesh;
        // No data words per face, so the large face count needs no matching face data array.
        mesh.setFaceDataStriding(0, 0);
        ASSERT_TRUE(mesh.setNumFaces(n).isSuccess());
        for (int f = 0; f < n; ++f)
        {
            mesh.m_faces[f] = zvaiNavMesh::Face();
        }
        zvTest::MessageCapture capture;
        EXPECT_EQ(n == int(ZVAI_MAX_NUM_FACES), U::validateMesh(mesh, false));
        EXPECT_EQ(n != int(ZVAI_MAX_NUM_FACES), capture.hasId(0x4127A879));
    }
}

TEST(zvaiNavMeshValidationTest, VerticesMustLieInTheBoxBoundsIncluded)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 2, 1);
    // On the box's maximum corner.
    EXPECT_TRUE(U::validateMesh(mesh, true));
    // Vertex 5 is the last of the 3 by 2 vertices, at (2, 1, 0). Only z changes, and as the box is
    // flat in z, 0.25 is enough to leave it.
    mesh.m_vertices[5].set(2.0f, 1.0f, 0.25f, 0.0f);
    zvTest::MessageCapture capture;
    EXPECT_FALSE(U::validateMesh(mesh, true));
    // Vertex 5 ends two edges of its face.
    EXPECT_EQ(2, capture.countId(0x70360DAA));
    EXPECT_TRUE(capture.contains("!checkVerticesInsideAabb || aabb.containsPoint(edgeA)\nBad vertex:[2,1,0.25,0]not "
                                 "contained in AABB: [[0,0,0,0] [2,1,0,0]]"))
        << capture.text();
    capture.clear();
    // The same mesh passes once the box check is switched off, which shows that the vertex
    // position was the only complaint.
    EXPECT_TRUE(U::validateMesh(mesh, false));
}

TEST_F(ValidatedInstance, ASoundInstancePassesSilently)
{
    zvTest::MessageCapture capture;
    // Making an edge and a face writable gives the instance copies of its own, so the maps are
    // checked with real entries and not just with -1.
    m_instance.getWritableEdge(5);
    m_instance.getWritableFace(2);
    EXPECT_TRUE(U::validateInstance(m_instance, true, true)) << capture.text();
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST_F(ValidatedInstance, OwnedVerticesMayUseTheGrowthOfTheBox)
{
    // The mesh box is [0, 3] x [0, 2]: 5 % growth is 0.05 in y.
    addOwnedTriangle(m_instance, zvVector4f(0, 0, 0), zvVector4f(1, -0.04f, 0), zvVector4f(0.5f, 0.5f, 0));
    zvTest::MessageCapture capture;
    EXPECT_TRUE(U::validateInstance(m_instance, true, true)) << capture.text();
    // Now y = -0.06 lies beyond the allowed -0.05. The first triangle is still there and valid, so
    // the two reports come from the two edges that meet at the new low vertex.
    addOwnedTriangle(m_instance, zvVector4f(0, 0, 0), zvVector4f(1, -0.06f, 0), zvVector4f(0.5f, 0.5f, 0));
    EXPECT_FALSE(U::validateInstance(m_instance, true, true));
    EXPECT_EQ(2, capture.countId(0x70360DAA));
}

TEST_F(ValidatedInstance, EachInstanceCorruptionIsReported)
{
    struct Case
    {
        const char* m_name;
        std::function<void(zvaiNavMeshInstance&)> m_corrupt;
        zvUint32 m_id;
    };
    // Several cases write to m_faceMap or m_edgeMap with no writable face or edge made first, so
    // they rely on init having filled the maps.
    const Case cases[] = {
        {"empty face map, fewer instanced faces",
         [](zvaiNavMeshInstance& i)
         {
             // Copies one face out of six before the map is emptied, so the instanced faces are
             // fewer than the originals and an empty map cannot account for them.
             i.getWritableFace(1);
             i.m_faceMap.clear();
         },
         0x45D8054D},
        {"hidden face linked back by its visible neighbour",
         [](zvaiNavMeshInstance& i) { i.m_faceFlags[0] = zvaiNavMesh::FACE_HIDDEN; }, 0x4E35C6F2},
        {"clearance entry -0.5", [](zvaiNavMeshInstance& i) { i.m_clearanceCache[4] = zvHalf(-0.5f); }, 0x31F2CAED},
        {"two originals on one slot",
         [](zvaiNavMeshInstance& i)
         {
             // Two separate copies are made first, so that afterwards faces 1 and 2 both name the
             // copy of face 1. Each entry is in range by itself; only the sharing is wrong.
             i.getWritableFace(1);
             i.getWritableFace(2);
             i.m_faceMap[2] = i.m_faceMap[1];
         },
         0x68F39CB5},
        {"map entry past the instanced faces",
         [](zvaiNavMeshInstance& i)
         {
             // With a single instanced face, 7 is past the end of the instanced faces.
             i.getWritableFace(1);
             i.m_faceMap[1] = 7;
         },
         0x37A37221},
        {"map entry below -1", [](zvaiNavMeshInstance& i) { i.m_faceMap[3] = -5; }, 0x37A37221},
        // Face 0's own edge 1 then resolves to no edge at all.
        {"edge map entry past the instanced edges",
         [](zvaiNavMeshInstance& i)
         {
             i.getWritableEdge(1);
             i.m_edgeMap[1] = 9;
         },
         0x37A37221},
        {"edge map short", [](zvaiNavMeshInstance& i) { i.m_edgeMap.popBack(); }, 0x784BB2DD},
        {"owned face flag", [](zvaiNavMeshInstance& i) { i.m_faceFlags[1] = zvaiNavMesh::FACE_CUT; }, 0x3B32E309},
        {"flags short", [](zvaiNavMeshInstance& i) { i.m_faceFlags.popBack(); }, 0x4F8CE478},
        {"cutting info without owned edge", [](zvaiNavMeshInstance& i) { i.m_cuttingInfo.pushBack(0); }, 0x204D6B0B},
        {"instanced data short",
         [](zvaiNavMeshInstance& i)
         {
             // Instances edge 3 first, so that there is edge data to shorten.
             i.getWritableEdge(3);
             i.m_instancedEdgeData.popBack();
         },
         0x57A8DE92},
        {"face clearance start", [](zvaiNavMeshInstance& i) { i.m_faceClearanceIndices[2] = 1; }, 0x509CFDB0},
        {"global clearance NaN", [](zvaiNavMeshInstance& i) { i.m_globalClearanceCache[1].setBits(zvInt16(0x7FC0)); },
         0x110B190A},
        {"bad transform",
         [](zvaiNavMeshInstance& i) { i.getReferenceFrame().m_transform.getTranslation().set(NAN, 0, 0, 0); },
         0x44A1EAD1},
    };
    for (const Case& c : cases)
    {
        zvaiNavMeshInstance instance;
        // The instance is new for each case, but the mesh is the fixture's, so a corruption may
        // touch only the instance.
        instance.init(m_mesh, 0, true);
        c.m_corrupt(instance);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(U::validateInstance(instance, true, true)) << c.m_name;
        EXPECT_TRUE(capture.hasId(c.m_id)) << c.m_name << "\n" << capture.text();
    }
}

// A sound instance with face and edge maps validated under each heap request refused in turn: valid, or, said, not
// valid (a refused copy of a map left its entries unchecked and the instance valid, unsaid).
TEST_F(ValidatedInstance, AMapCheckTheHeapRefusesFindsTheInstanceNotValid)
{
    // Done outside the refusal loop, so that the allocations of these two calls are not among the
    // requests refused.
    m_instance.getWritableFace(2);
    m_instance.getWritableEdge(5);
    bool valid = false;
    // The first lambda is run again for each heap request refused, and the second judges that run.
    // The result travels between them through valid, which both capture by reference.
    const int numRefused = zvTest::underEachRefusal([&] { valid = U::validateInstance(m_instance, true, true); },
                                                    [&](bool refused, const zvTest::MessageCapture& capture)
                                                    {
                                                        EXPECT_EQ(valid, !refused) << capture.text();
                                                        EXPECT_EQ(capture.hasId(0x4E35C6F5), refused);
                                                    });
    // Pins the number of allocations in a validation. Another allocation in validateInstance
    // changes this count and needs its own refusal handling.
    EXPECT_EQ(numRefused, 2) << "one copy of each map";
}

TEST_F(ValidatedInstance, ClearanceEntriesOfZeroAndMinusOnePass)
{
    // Counterpart of the -0.5 case above: zero and exactly -1 are accepted, while a negative value
    // between them is reported. The global cache accepts -1 as well.
    m_instance.m_clearanceCache[0] = zvHalf(0.0f);
    m_instance.m_clearanceCache[1] = zvHalf(-1.0f);
    m_instance.m_globalClearanceCache[0] = zvHalf(-1.0f);
    EXPECT_TRUE(U::validateInstance(m_instance, true, true));
}
