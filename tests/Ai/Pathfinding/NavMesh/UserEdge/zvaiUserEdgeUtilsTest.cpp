/*
 * Tests how user edges, which link two faces through explicit segments, are added to navmesh
 * instances, relinked and removed, and how the boxes and setups that describe such segments are
 * computed. The fixture cases put pairs into a streaming collection holding two instances of one
 * grid mesh, read the edges back through each face's run, and validate the collection. The
 * remaining cases use an instance outside a collection, or geometry alone.
 */
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    typedef zvaiUserEdgeUtils UE;
    typedef zvaiUserEdgeUtils::UserEdgePair Pair;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::Face Face;

    /// A pair between the centres of two grid faces' bottom edges, inside one section.
    Pair gridPair(zvUint32 uidA, int faceA, zvUint32 uidB, int faceB, int nx = 3)
    {
        Pair pair;
        // Faces count along x first, so with nx = 3 face 5 is column 2, row 1, and as side B its
        // points are (2.75, 1.5) and (2.25, 1.5), running against A's direction. An index outside
        // the grid still yields points, which the breach cases rely on.
        const float ax = float(faceA % nx), ay = float(faceA / nx);
        const float bx = float(faceB % nx), by = float(faceB / nx);
        pair.setPoint(0, zvVector4f(ax + 0.25f, ay + 0.5f, 0, 0));
        pair.setPoint(1, zvVector4f(ax + 0.75f, ay + 0.5f, 0, 0));
        pair.setPoint(2, zvVector4f(bx + 0.75f, by + 0.5f, 0, 0));
        pair.setPoint(3, zvVector4f(bx + 0.25f, by + 0.5f, 0, 0));
        pair.m_instanceUidA = uidA;
        pair.m_instanceUidB = uidB;
        pair.m_faceA = faceA;
        pair.m_faceB = faceB;
        return pair;
    }

    // Finds the k-th edge in a face's contiguous run of user edges. The face must have more than k
    // of them; one emptied by removal has a start index of -1.
    const Edge& userEdge(const zvaiNavMeshInstance& instance, int f, int k = 0)
    {
        return instance.getEdge(instance.getFace(f).m_startUserEdgeIndex + k);
    }

    // Holds two instances of one shared mesh. Pairs name them by UID, 1 for m_instances[0] and 2
    // for m_instances[1], so a test can link within a section or across two.
    struct UserEdgeFixture : public ::testing::Test
    {
        UserEdgeFixture()
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 3, 2);
            for (int s = 0; s < 2; ++s)
            {
                m_instances[s] = new zvaiNavMeshInstance();
                m_instances[s]->init(m_mesh, zvUint32(s + 1), true);
                m_collection.addInstance(m_instances[s], ZV_NULL);
            }
        }
        ~UserEdgeFixture() override
        {
            // Empties the collection while the instances still exist, then drops the references
            // taken by new, the mesh's last.
            m_collection.clear();
            for (zvaiNavMeshInstance* instance : m_instances)
            {
                instance->removeReference();
            }
            m_mesh->removeReference();
        }

        void add(const Pair& pair) { UE::addUserEdgePair(m_collection, pair, UE::UpdateParameters()); }

        void expectValid()
        {
            // Validation has to succeed and also stay silent, so a message that leaves the result
            // true still fails the test.
            zvTest::MessageCapture capture;
            EXPECT_TRUE(zvaiStreamingCollection::validateCollection(m_collection, false, true)) << capture.text();
            EXPECT_TRUE(capture.text().empty()) << capture.text();
        }

        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instances[2];
        zvaiStreamingCollection m_collection;
    };
} // namespace

// Faces 0 and 5 are in the same instance, so the opposites are bare face and edge indices, and
// neither edge has the external flag.
TEST_F(UserEdgeFixture, APairWithinOneSectionLinksByPlainIndices)
{
    zvaiNavMeshInstance& a = *m_instances[0];
    Pair pair = gridPair(1, 0, 1, 5);
    pair.m_direction = UE::USER_EDGE_A_TO_B;
    pair.m_userDataA = 11;
    pair.m_userDataB = 22;
    add(pair);
    const Edge& ea = userEdge(a, 0);
    const Edge& eb = userEdge(a, 5);
    EXPECT_EQ(a.getFace(0).m_numUserEdges, 1);
    EXPECT_EQ(ea.m_flags, zvaiNavMesh::EDGE_USER);
    // Travel goes from A to B, so the edge on B's side is the blocked one.
    EXPECT_EQ(eb.m_flags, zvaiNavMesh::EDGE_USER | zvaiNavMesh::EDGE_BLOCKED);
    EXPECT_EQ(ea.m_oppositeEdge, zvUint32(a.getFace(5).m_startUserEdgeIndex));
    EXPECT_EQ(ea.m_oppositeFace, 5u);
    EXPECT_EQ(eb.m_oppositeEdge, zvUint32(a.getFace(0).m_startUserEdgeIndex));
    EXPECT_EQ(eb.m_oppositeFace, 0u);
    EXPECT_EQ(a.getEdgeDataValue(a.getFace(0).m_startUserEdgeIndex), 11);
    EXPECT_EQ(a.getEdgeDataValue(a.getFace(5).m_startUserEdgeIndex), 22);
    // Costs -1 become the distance between the segment centres, (0.5, 0.5) to (2.5, 1.5).
    zvHalf expected;
    // The offsets 2 and 1 give sqrt(5), about 2.236, which a half cannot hold exactly. Rounding
    // the expected value to a half as well allows an exact comparison of bits.
    expected.setRealRounded(std::sqrt(5.0f));
    EXPECT_EQ(ea.m_userEdgeCost.getBits(), expected.getBits());
    EXPECT_EQ(eb.m_userEdgeCost.getBits(), expected.getBits());
    zvVector4f a0, a1;
    a.getEdgePointsLocal(a.getFace(0).m_startUserEdgeIndex, a0, a1);
    EXPECT_EQ(a0.getComponent<0>(), 0.25f);
    EXPECT_EQ(a1.getComponent<0>(), 0.75f);
    expectValid();
}

TEST_F(UserEdgeFixture, APairAcrossSectionsLinksByKeys)
{
    add(gridPair(1, 2, 2, 3));
    // Keys carry the runtime id, not the UID given in the pair.
    const int ra = m_instances[0]->getRuntimeId();
    const int rb = m_instances[1]->getRuntimeId();
    const Edge& ea = userEdge(*m_instances[0], 2);
    const Edge& eb = userEdge(*m_instances[1], 3);
    const zvUint32 external = zvaiNavMesh::EDGE_USER | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    EXPECT_EQ(ea.m_flags, external);
    EXPECT_EQ(eb.m_flags, external);
    EXPECT_EQ(ea.m_oppositeFace, zvaiGetPackedKey(rb, 3));
    EXPECT_EQ(ea.m_oppositeEdge, zvaiGetPackedKey(rb, m_instances[1]->getFace(3).m_startUserEdgeIndex));
    EXPECT_EQ(eb.m_oppositeFace, zvaiGetPackedKey(ra, 2));
    EXPECT_EQ(eb.m_oppositeEdge, zvaiGetPackedKey(ra, m_instances[0]->getFace(2).m_startUserEdgeIndex));
    expectValid();
}

// A face refers to its user edges by a start and a count, so they must be adjacent. Growing from
// one to two moves face 0's run to new slots and leaves the old slot dead.
TEST_F(UserEdgeFixture, ASecondPairMovesTheRunAndRelinksThePartner)
{
    zvaiNavMeshInstance& a = *m_instances[0];
    add(gridPair(1, 0, 1, 5));
    const int oldStart = a.getFace(0).m_startUserEdgeIndex;
    // The partner lies in the other section, so nothing in this one takes the old slot.
    add(gridPair(1, 0, 2, 2));
    const Face& face = a.getFace(0);
    ASSERT_EQ(face.m_numUserEdges, 2);
    EXPECT_NE(face.m_startUserEdgeIndex, oldStart);
    EXPECT_EQ(a.getEdgeDataValue(oldStart), zvaiNavMeshInstance::DEAD_EDGE);
    // Face 5 was linked to the old slot and would now point at a dead edge if it were not
    // relinked.
    EXPECT_EQ(userEdge(a, 5).m_oppositeEdge, zvUint32(face.m_startUserEdgeIndex));
    EXPECT_EQ(userEdge(a, 0, 0).m_oppositeFace, 5u);
    EXPECT_EQ(userEdge(a, 0, 1).m_oppositeFace, zvaiGetPackedKey(m_instances[1]->getRuntimeId(), 2));
    expectValid();
}

TEST_F(UserEdgeFixture, AGrowingFaceTakesTheRunAnotherFaceLeft)
{
    zvaiNavMeshInstance& a = *m_instances[0];
    zvArray<Pair> first;
    first.pushBack(gridPair(1, 1, 1, 3));
    first.pushBack(gridPair(1, 1, 1, 4));
    first.pushBack(gridPair(1, 2, 1, 4));
    UE::addUserEdgePairs(m_collection, first, UE::UpdateParameters());
    const int leftByFace1 = a.getFace(1).m_startUserEdgeIndex;
    ASSERT_EQ(a.getFace(1).m_numUserEdges, 2);

    zvArray<Pair> second;
    second.pushBack(gridPair(1, 1, 1, 5)); // face 1 grows to three and leaves its run of two
    second.pushBack(gridPair(1, 2, 1, 0)); // face 2 grows to two
    // The second batch needs runs of 3, 2, 1 and 1 for faces 1, 2, 0 and 5, seven slots in all.
    // Reusing the two slots left by face 1 and the one left by face 2 cuts that to four new ones.
    const int ownedBefore = a.getNumOwnedEdges();
    UE::addUserEdgePairs(m_collection, second, UE::UpdateParameters());
    EXPECT_EQ(a.getFace(2).m_startUserEdgeIndex, leftByFace1);
    EXPECT_EQ(a.getFace(2).m_numUserEdges, 2);
    // New runs: three for face 1 and one for face 0; face 5 takes the slot face 2 left.
    EXPECT_EQ(a.getNumOwnedEdges(), ownedBefore + 4);
    // Following the opposite twice must return to the starting edge. Each of the five pairs has
    // face 1 or 2 on one side, so every link is covered.
    for (int f : {1, 2, 4})
    {
        for (int k = 0; k < a.getFace(f).m_numUserEdges; ++k)
        {
            const Edge& edge = userEdge(a, f, k);
            EXPECT_EQ(a.getEdge(edge.getOppositeEdgeIndex()).getOppositeEdgeIndex(),
                      a.getFace(f).m_startUserEdgeIndex + k)
                << f;
        }
    }
    expectValid();
}

TEST_F(UserEdgeFixture, RemovingDetachesBothSidesAndCompactionDropsTheEdges)
{
    zvaiNavMeshInstance& a = *m_instances[0];
    add(gridPair(1, 0, 1, 5));
    add(gridPair(1, 0, 2, 4));
    zvArray<int> sections;
    // The result counts the edges taken from face 0; the two partner edges are not included.
    EXPECT_EQ(UE::removeUserEdgesFromFace(m_collection, zvaiGetPackedKey(a.getRuntimeId(), 0), &sections,
                                          UE::RemoveParameters()),
              2);
    EXPECT_EQ(a.getFace(0).m_numUserEdges, 0);
    EXPECT_EQ(a.getFace(0).m_startUserEdgeIndex, -1);
    // Partner edges stay in their faces' runs, with the invalid key in place of the link.
    EXPECT_EQ(userEdge(a, 5).m_oppositeEdge, ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(userEdge(*m_instances[1], 4).m_oppositeFace, ZVAI_INVALID_PACKED_KEY);
    EXPECT_EQ(sections.getSize(), 2);

    UE::removeUserEdges(a, &m_collection);
    EXPECT_EQ(a.getFace(5).m_numUserEdges, 0);
    EXPECT_EQ(a.getNumOwnedEdges(), 0);
    expectValid();

    // Clearing a whole instance leaves no partner in another section naming a dropped edge.
    add(gridPair(1, 1, 2, 1));
    UE::removeUserEdges(a, &m_collection);
    EXPECT_EQ(userEdge(*m_instances[1], 1).m_oppositeEdge, ZVAI_INVALID_PACKED_KEY);
    expectValid();
}

TEST_F(UserEdgeFixture, ContractBreachesAreReported)
{
    zvaiNavMeshInstance& a = *m_instances[0];
    struct Case
    {
        const char* m_name;
        Pair m_pair;
        // Zero means no message id is checked for the case.
        zvUint32 m_id;
        bool m_added;
    } cases[] = {
        {"negative face A", gridPair(1, -1, 1, 2), 0x4712B838, false},
        {"face B beyond", gridPair(1, 1, 1, 6), 0x4712B839, false},
        {"unknown UID", gridPair(1, 1, 9, 2), 0, false},
    };
    for (const Case& c : cases)
    {
        // An unchanged count shows that a refused pair adds no edge to this instance, not even for
        // its valid side. Face 6 is one past the end, as a 3 by 2 grid has faces 0 to 5.
        const int owned = a.getNumOwnedEdges();
        zvTest::MessageCapture capture;
        add(c.m_pair);
        if (c.m_id)
        {
            EXPECT_TRUE(capture.hasId(c.m_id)) << c.m_name;
        }
        EXPECT_EQ(a.getNumOwnedEdges(), owned) << c.m_name;
    }
    expectValid();

    a.m_faceFlags[1] = zvaiNavMesh::FACE_HIDDEN;
    {
        zvTest::MessageCapture capture;
        add(gridPair(1, 1, 1, 2));
        EXPECT_TRUE(capture.hasId(0x599723C8));
        // A hidden face is reported but does not stop the pair from being added.
        EXPECT_EQ(a.getFace(1).m_numUserEdges, 1);
    }
    // After the layer of one instance changes, a pair across the two is reported; whether it is
    // added is not checked.
    m_instances[1]->m_layer = 7;
    {
        zvTest::MessageCapture capture;
        add(gridPair(1, 0, 2, 0));
        EXPECT_TRUE(capture.hasId(0x506355B2));
    }
}

TEST(UserEdgeInstanceTest, TheInstanceFormsWorkOnALooseInstance)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 1);
    zvaiNavMeshInstance instance;
    instance.init(mesh, 5, true);
    // The false blocks face 0's edge and the true leaves face 1's open. The segment centres are 1
    // apart, so costs of 3 and 4 show that given values are used instead of the distance.
    UE::addUserEdgePairFromPointsToInstance(instance, 0, 1, zvVector4f(0.2f, 0.5f, 0, 0), zvVector4f(0.8f, 0.5f, 0, 0),
                                            zvVector4f(1.8f, 0.5f, 0, 0), zvVector4f(1.2f, 0.5f, 0, 0), false, true,
                                            3.0f, 4.0f);
    EXPECT_EQ(instance.getRuntimeId(), -1) << "the runtime id is restored";
    const Edge& ea = instance.getEdge(instance.getFace(0).m_startUserEdgeIndex);
    const Edge& eb = instance.getEdge(instance.getFace(1).m_startUserEdgeIndex);
    EXPECT_TRUE(ea.isBlocked());
    EXPECT_FALSE(eb.isBlocked());
    EXPECT_EQ(ea.m_oppositeFace, 1u);
    EXPECT_NEAR(ea.m_userEdgeCost.getReal(), 3.0f, 0.05f);
    EXPECT_NEAR(eb.m_userEdgeCost.getReal(), 4.0f, 0.05f);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvaiNavMeshUtils::validateInstance(instance, false, true)) << capture.text();
    mesh->removeReference();
}

TEST(UserEdgeObbTest, AThinBoxGivesItsLongAxisAcrossUp)
{
    zvaiUserEdgeUtils::Obb box;
    // With up along y, the segment spans x from 1 - 2 = -1 to 1 + 2 = 3, and the height spans y
    // from 1.5 to 2.5. The thinnest axis, z, supplies neither.
    box.m_transform.setTranslation(zvVector4f(1.0f, 2.0f, 3.0f, 0.0f));
    box.m_halfExtents = zvVector4f(2.0f, 0.5f, 0.01f, 0.0f);
    const zvVector4f up(0.0f, 1.0f, 0.0f, 0.0f);
    zvVector4f h0, h1, s0, s1;
    {
        zvTest::MessageCapture capture;
        box.getSegment(up, h0, h1, s0, s1);
        EXPECT_TRUE(capture.text().empty()) << capture.text();
    }
    EXPECT_EQ(s0.getComponent<0>(), -1.0f);
    EXPECT_EQ(s1.getComponent<0>(), 3.0f);
    EXPECT_EQ(s0.getComponent<1>(), 2.0f);
    EXPECT_EQ(h0.getComponent<1>(), 1.5f);
    EXPECT_EQ(h1.getComponent<1>(), 2.5f);

    // With up along x the long axis runs along up, so the segment is the middle axis.
    box.getSegment(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), h0, h1, s0, s1);
    EXPECT_EQ(s0.getComponent<1>(), 1.5f);
    EXPECT_EQ(s1.getComponent<1>(), 2.5f);

    // The smallest extent, 0.9, is close to the others and brings a message, where 0.01 above gave
    // none.
    box.m_halfExtents = zvVector4f(1.0f, 1.0f, 0.9f, 0.0f);
    zvTest::MessageCapture capture;
    box.getSegment(up, h0, h1, s0, s1);
    EXPECT_TRUE(capture.hasId(0x7966C3D1));
    EXPECT_TRUE(capture.contains("OBB for zvaiUserEdgeUtils isn't very thin!"));
}

TEST(UserEdgeObbTest, SetupFromSegmentsBuildsThinBoxesAndAUnitUp)
{
    zvaiUserEdgeUtils::UserEdgeSetup setup;
    EXPECT_EQ(setup.m_direction, zvaiUserEdgeUtils::USER_EDGE_BIDIRECTIONAL);
    EXPECT_TRUE(setup.m_forceAlign);
    EXPECT_EQ(setup.m_costAtoB, -1.0f);
    // The up vector has length 0.5 but is stored with length 1. A's half extent along x is half
    // its segment, 4 / 2 = 2.
    setup.setFromSegments(zvVector4f(0, 0, 0, 0), zvVector4f(4, 0, 0, 0), zvVector4f(0, 0, 5, 0),
                          zvVector4f(0, 2, 5, 0), zvVector4f(0, 0, 0.5f, 0));
    EXPECT_EQ(setup.m_worldUpA.getComponent<2>(), 1.0f);
    EXPECT_EQ(setup.m_worldUpB.getComponent<2>(), 1.0f);
    EXPECT_EQ(setup.m_obbA.m_halfExtents.getComponent<0>(), 2.0f);
    EXPECT_EQ(setup.m_obbA.m_halfExtents.getComponent<1>(), 0.5f);
    zvVector4f h0, h1, s0, s1;
    // Reading B back through getSegment checks its box without relying on which local axis holds
    // the segment. B runs along y from 0 to 2, and its height spans 1 along z.
    setup.m_obbB.getSegment(setup.m_worldUpB, h0, h1, s0, s1);
    EXPECT_NEAR(s0.getComponent<1>(), 0.0f, 1e-6f);
    EXPECT_NEAR(s1.getComponent<1>(), 2.0f, 1e-6f);
    EXPECT_NEAR(h1.getComponent<2>() - h0.getComponent<2>(), 1.0f, 1e-6f);
}
