#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryTestWorld.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
    typedef zvaiUserEdgeUtils UE;
    typedef zvaiUserEdgeUtils::UserEdgePair Pair;

    zvVector4f v(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    void expectPoint(const Pair& pair, int k, float x, float y)
    {
        zvVector4f p;
        pair.getPoint(k, p);
        EXPECT_NEAR(p.getComponent<0>(), x, 1e-5f) << "point " << k;
        EXPECT_NEAR(p.getComponent<1>(), y, 1e-5f) << "point " << k;
        EXPECT_NEAR(p.getComponent<2>(), 0.0f, 1e-5f) << "point " << k;
    }

    /// Runs make, which appends pairs after one already listed, under each heap request refused in turn: every pair
    /// of expected after it, or, said, only the one listed before.
    void expectEveryPairOrNone(const std::function<void(zvArray<Pair>&)>& make, const std::vector<Pair>& expected)
    {
        Pair listed;
        listed.m_faceA = 77;
        zvArray<Pair> pairs;
        const int numRefused = zvTest::underEachRefusal(
            [&]
            {
                pairs.clearAndDeallocate();
                pairs.pushBack(listed);
            },
            [&] { make(pairs); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                const bool said = capture.hasId(0x5A1D0A09);
                EXPECT_TRUE(!said || refused);
                ASSERT_EQ(said ? 1 : int(expected.size()) + 1, pairs.getSize()) << capture.text();
                EXPECT_EQ(77, pairs[0].m_faceA);
                for (int i = 1; i < pairs.getSize(); ++i)
                {
                    const Pair& want = expected[size_t(i - 1)];
                    EXPECT_EQ(want.m_faceA, pairs[i].m_faceA);
                    EXPECT_EQ(want.m_faceB, pairs[i].m_faceB);
                    for (int k = 0; k < 4; ++k)
                    {
                        zvVector4f p, q;
                        want.getPoint(k, p);
                        pairs[i].getPoint(k, q);
                        EXPECT_TRUE(p.equal(q).allAreSet<zvVector4ComparisonMask::MASK_XYZ>()) << i << " " << k;
                    }
                }
            });
        pairs.clearAndDeallocate();
        EXPECT_GT(numRefused, 1);
    }

    /// One section of an nx x 1 grid of unit quads, placed at `offset`.
    struct PairWorld
    {
        PairWorld(int nx, const zvVector4f& offset) : m_world(makeMesh(nx)) { m_section = m_world.addSection(offset); }

        static zvaiNavMesh* makeMesh(int nx)
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, nx, 1);
            return mesh;
        }

        std::vector<Pair> create(const UE::UserEdgeSetup& setup)
        {
            zvArray<Pair> pairs;
            UE::createUserEdgePairs(setup, *m_section, *m_world.m_mediator, pairs, 0.01f);
            return std::vector<Pair>(pairs.begin(), pairs.end());
        }

        zvaiTest::QueryWorld m_world;
        zvaiNavMeshInstance* m_section;
    };
} // namespace

TEST(UserEdgeProjectionTest, ASegmentIsClippedToTheFaceAlongUp)
{
    zvArray<zvVector4f> square;
    for (const zvVector4f& p : {v(0, 0), v(1, 0), v(1, 1), v(0, 1), v(0, 0)})
    {
        square.pushBack(p);
    }
    zvArray<zvVector4f> reversed;
    for (int i = square.getSize() - 1; i >= 0; --i)
    {
        reversed.pushBack(square[i]);
    }
    const zvVector4f up = v(0, 0, 1);
    for (const zvArray<zvVector4f>* loop : {&square, &reversed})
    {
        zvVector4f a, b;
        // Above the face and half beyond it: clipped at its side and dropped onto its plane.
        ASSERT_TRUE(
            zvaiPathProjectionUtil::projectSegmentOntoFace(*loop, 0, v(-1, 0.5f, 2), v(0.5f, 0.5f, 2), up, a, b));
        EXPECT_NEAR(a.getComponent<0>(), 0.0f, 1e-6f);
        EXPECT_NEAR(b.getComponent<0>(), 0.5f, 1e-6f);
        EXPECT_NEAR(a.getComponent<2>(), 0.0f, 1e-6f);
        EXPECT_FALSE(zvaiPathProjectionUtil::projectSegmentOntoFace(*loop, 0, v(2, 0.5f, 0), v(3, 0.5f, 0), up, a, b));
    }
}

TEST(UserEdgeCreatePairsTest, HalfOverlappingBoxesGiveOnePairOverThatHalf)
{
    const zvVector4f offset = v(10, 0);
    for (const zvUint8 space : {UE::USER_EDGE_SPACE_WORLD, UE::USER_EDGE_SPACE_LOCAL})
    {
        SCOPED_TRACE(int(space));
        PairWorld world(2, offset);
        // Segments over face 0 that reach one unit beyond the mesh: half of each lies on the face.
        const zvVector4f shift = space == UE::USER_EDGE_SPACE_WORLD ? offset : v(0, 0);
        zvVector4f a0, a1, b0, b1;
        a0.setAdd(v(-1, 0.25f), shift);
        a1.setAdd(v(1, 0.25f), shift);
        b0.setAdd(v(1, 0.75f), shift);
        b1.setAdd(v(-1, 0.75f), shift);
        UE::UserEdgeSetup setup;
        setup.setFromSegments(a0, a1, b0, b1, v(0, 0, 0.5f));
        setup.m_space = space;
        setup.m_userDataA = 7;
        setup.m_costBtoA = 3.0f;
        zvTest::MessageCapture capture;
        const std::vector<Pair> pairs = world.create(setup);
        EXPECT_TRUE(capture.text().empty()) << capture.text();
        ASSERT_EQ(pairs.size(), 1u);
        const Pair& pair = pairs[0];
        // In section space; B0 lies across from A1 and B1 across from A0.
        expectPoint(pair, 0, 1, 0.25f);
        expectPoint(pair, 1, 0, 0.25f);
        expectPoint(pair, 2, 0, 0.75f);
        expectPoint(pair, 3, 1, 0.75f);
        EXPECT_EQ(pair.m_faceA, 0);
        EXPECT_EQ(pair.m_faceB, 0);
        EXPECT_EQ(pair.m_instanceUidA, world.m_section->getSectionUid());
        EXPECT_EQ(pair.m_instanceUidB, world.m_section->getSectionUid());
        EXPECT_EQ(pair.m_userDataA, 7);
        zvHalf centres, given;
        centres.setRealRounded(0.5f);
        given.setRealRounded(3.0f);
        EXPECT_EQ(pair.m_costAtoB.getBits(), centres.getBits());
        EXPECT_EQ(pair.m_costBtoA.getBits(), given.getBits());
        EXPECT_EQ(pair.m_direction, UE::USER_EDGE_BIDIRECTIONAL);
    }
}

TEST(UserEdgeCreatePairsTest, WithoutAlignmentTheStartOfAMeetsTheEndOfB)
{
    PairWorld world(2, v(0, 0));
    UE::UserEdgeSetup setup;
    setup.setFromSegments(v(0.2f, 0.25f), v(1.8f, 0.25f), v(0.2f, 0.75f), v(1.8f, 0.75f), v(0, 0, 0.5f));
    setup.m_forceAlign = false;
    zvTest::MessageCapture capture;
    const std::vector<Pair> pairs = world.create(setup);
    ASSERT_EQ(pairs.size(), 2u);
    // A's stretch over face 0 is matched with B's over face 1, and the other way round.
    EXPECT_EQ(pairs[0].m_faceA, 0);
    EXPECT_EQ(pairs[0].m_faceB, 1);
    expectPoint(pairs[0], 0, 0.2f, 0.25f);
    expectPoint(pairs[0], 1, 1, 0.25f);
    expectPoint(pairs[0], 2, 1, 0.75f);
    expectPoint(pairs[0], 3, 1.8f, 0.75f);
    EXPECT_EQ(pairs[1].m_faceA, 1);
    EXPECT_EQ(pairs[1].m_faceB, 0);
    expectPoint(pairs[1], 0, 1, 0.25f);
    expectPoint(pairs[1], 1, 1.8f, 0.25f);
}

// Two pairs made across a two-quad strip after a pair already listed, under each heap request refused in turn: both
// pairs of the unrefused run, or, said, only the pair listed before (a refused query of the faces gave no pairs, or
// one side's, unsaid).
TEST(UserEdgeCreatePairsTest, ARefusalMakesEveryPairOrSaysSoAndMakesNone)
{
    PairWorld world(2, v(0, 0));
    UE::UserEdgeSetup setup;
    setup.setFromSegments(v(0.2f, 0.25f), v(1.8f, 0.25f), v(0.2f, 0.75f), v(1.8f, 0.75f), v(0, 0, 0.5f));
    setup.m_forceAlign = false;
    const std::vector<Pair> expected = world.create(setup);
    ASSERT_EQ(expected.size(), 2u);
    const zvaiNavMeshQueryMediator& mediator = *world.m_world.m_mediator;
    expectEveryPairOrNone([&](zvArray<Pair>& pairs)
                          { UE::createUserEdgePairs(setup, *world.m_section, mediator, pairs, 0.01f); },
                          expected);
}

TEST(UserEdgeCreatePairsTest, TouchingSegmentsWarnAndNoFaceGivesNoPair)
{
    PairWorld world(1, v(0, 0));
    UE::UserEdgeSetup setup;
    setup.setFromSegments(v(0.2f, 0.5f), v(0.8f, 0.5f), v(0.5f, 0.2f), v(0.5f, 0.8f), v(0, 0, 0.5f));
    {
        zvTest::MessageCapture capture;
        world.create(setup);
        EXPECT_TRUE(capture.hasId(0x2FD0F1B6));
        EXPECT_TRUE(capture.contains("Segments for zvaiUserEdgeUtils::createUserEdgePairs are touching or crossing. "
                                     "This may give unexpected results."));
    }
    // An up that is not of unit length, and a segment no longer than the tolerance, are reported.
    {
        UE::UserEdgeSetup bad = setup;
        bad.m_worldUpB = v(0, 0, 2);
        bad.m_obbA.m_halfExtents = zvVector4f(0.004f, 0.5f, 1e-7f, 0.0f);
        zvTest::MessageCapture capture;
        world.create(bad);
        EXPECT_TRUE(capture.hasId(0x1A9B16E6));
        EXPECT_FALSE(capture.hasId(0x1A9B16E5));
        EXPECT_TRUE(capture.contains("Input segments are too short!"));
    }
    // Side B far from the mesh: nothing under it, so no pair.
    setup.setFromSegments(v(0.2f, 0.5f), v(0.8f, 0.5f), v(5.8f, 5.5f), v(5.2f, 5.5f), v(0, 0, 0.5f));
    zvTest::MessageCapture capture;
    EXPECT_TRUE(world.create(setup).empty());
    EXPECT_TRUE(capture.text().empty()) << capture.text();
}

namespace
{
    /// A three-quad strip with a pair from face 0 to face 2; pieces are added per test.
    struct CutFixture : public ::testing::Test
    {
        CutFixture() : m_world(PairWorld::makeMesh(3))
        {
            m_section = m_world.addSection(v(0, 0));
            m_pair.setPoint(0, v(0.1f, 0.5f));
            m_pair.setPoint(1, v(0.9f, 0.5f));
            m_pair.setPoint(2, v(2.9f, 0.5f));
            m_pair.setPoint(3, v(2.1f, 0.5f));
            m_pair.m_instanceUidA = m_pair.m_instanceUidB = m_section->getSectionUid();
            m_pair.m_faceA = 0;
            m_pair.m_faceB = 2;
            m_pair.m_userDataA = 5;
        }

        /// Face f split at x = f + cut into two pieces; answers the first.
        int cutFace(int f, float cut)
        {
            const float x = float(f);
            const int first = m_world.addPiece(*m_section, f, {v(x, 0), v(x + cut, 0), v(x + cut, 1), v(x, 1)});
            m_world.addPiece(*m_section, f, {v(x + cut, 0), v(x + 1, 0), v(x + 1, 1), v(x + cut, 1)});
            return first;
        }

        std::vector<Pair> split(float minEdgeLength)
        {
            zvArray<Pair> out;
            const int s = m_section->getRuntimeId();
            UE::splitPairForCutMesh(*m_world.m_cutter, out, *m_world.m_collection, m_pair, s, s, minEdgeLength);
            return std::vector<Pair>(out.begin(), out.end());
        }

        zvaiTest::QueryWorld m_world;
        zvaiNavMeshInstance* m_section;
        Pair m_pair;
    };
} // namespace

TEST_F(CutFixture, APairOverACutFaceGivesOnePairPerPiece)
{
    // Not cut: the pair is kept as it is.
    std::vector<Pair> pairs = split(0.1f);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].m_faceA, 0);
    expectPoint(pairs[0], 1, 0.9f, 0.5f);

    const int first = cutFace(0, 0.5f);
    pairs = split(0.3f);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].m_faceA, first);
    EXPECT_EQ(pairs[1].m_faceA, first + 1);
    for (const Pair& pair : pairs)
    {
        EXPECT_EQ(pair.m_faceB, 2);
        EXPECT_EQ(pair.m_userDataA, 5);
    }
    // Each piece's stretch of A with the mirrored stretch of B.
    expectPoint(pairs[0], 0, 0.1f, 0.5f);
    expectPoint(pairs[0], 1, 0.5f, 0.5f);
    expectPoint(pairs[0], 2, 2.5f, 0.5f);
    expectPoint(pairs[0], 3, 2.1f, 0.5f);
    expectPoint(pairs[1], 0, 0.5f, 0.5f);
    expectPoint(pairs[1], 1, 0.9f, 0.5f);
    expectPoint(pairs[1], 2, 2.9f, 0.5f);
    expectPoint(pairs[1], 3, 2.5f, 0.5f);

    // A face whose pairs the cutter drops gives none.
    m_world.m_cutter->m_meshInfos[m_section->getRuntimeId()].m_magic[0] = -2;
    EXPECT_TRUE(split(0.3f).empty());
}

TEST_F(CutFixture, AStretchNoLongerThanTheMinimumGivesNoPair)
{
    const int first = cutFace(0, 0.2f);
    // The first piece holds 0.1 of segment A, the second 0.7.
    std::vector<Pair> pairs = split(0.3f);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].m_faceA, first + 1);
    // A segment shorter than the minimum gives nothing at all.
    EXPECT_TRUE(split(0.85f).empty());
}

TEST_F(CutFixture, BothFacesCutPairThePiecesOverMatchingStretches)
{
    const int firstA = cutFace(0, 0.5f);
    const int firstB = cutFace(2, 0.5f);
    const std::vector<Pair> pairs = split(0.1f);
    ASSERT_EQ(pairs.size(), 2u);
    // A's left half lies across from B's left half (B runs from right to left).
    EXPECT_EQ(pairs[0].m_faceA, firstA);
    EXPECT_EQ(pairs[0].m_faceB, firstB);
    EXPECT_EQ(pairs[1].m_faceA, firstA + 1);
    EXPECT_EQ(pairs[1].m_faceB, firstB + 1);
    expectPoint(pairs[0], 0, 0.1f, 0.5f);
    expectPoint(pairs[0], 1, 0.5f, 0.5f);
    expectPoint(pairs[0], 2, 2.5f, 0.5f);
    expectPoint(pairs[0], 3, 2.1f, 0.5f);
}

// A pair over two cut faces split under each heap request refused in turn: every piece pair of the unrefused split, or,
// said, none (a refused piece's loop or stretch dropped pieces unsaid).
TEST_F(CutFixture, ARefusedSplitGivesEveryPieceOrSaysSoAndNone)
{
    cutFace(0, 0.5f);
    cutFace(2, 0.3f);
    const std::vector<Pair> expected = split(0.05f);
    ASSERT_GE(expected.size(), 3u);
    const int s = m_section->getRuntimeId();
    const zvaiNavMeshCutter& cutter = *m_world.m_cutter;
    expectEveryPairOrNone([&](zvArray<Pair>& pairs)
                          { UE::splitPairForCutMesh(cutter, pairs, *m_world.m_collection, m_pair, s, s, 0.05f); },
                          expected);
}

TEST_F(CutFixture, CutMeshPairsBecomeUserEdgesOnThePieces)
{
    const int first = cutFace(0, 0.5f);
    zvArray<Pair> pairs;
    pairs.pushBack(m_pair);
    Pair other = m_pair;
    other.m_faceA = 1;
    other.setPoint(0, v(1.1f, 0.5f));
    other.setPoint(1, v(1.9f, 0.5f));
    pairs.pushBack(other);
    UE::CutMeshUpdateParameters params;
    params.m_minEdgeLength = 0.1f;
    {
        zvTest::MessageCapture capture;
        // Only the pairs touching a listed face are added.
        zvArray<zvaiPackedKey> listed, none;
        listed.pushBack(zvaiGetPackedKey(m_section->getRuntimeId(), 1));
        UE::addUserEdgePairsForCutFaces(*m_world.m_collection, pairs, *m_world.m_cutter, listed, none, params);
        EXPECT_EQ(m_section->getFace(1).m_numUserEdges, 1);
        EXPECT_EQ(m_section->getFace(first).m_numUserEdges, 0);
        EXPECT_EQ(m_section->getFace(2).m_numUserEdges, 1);
        EXPECT_TRUE(capture.text().empty()) << capture.text();
    }
    zvTest::MessageCapture capture;
    zvArray<Pair> cutOnly;
    cutOnly.pushBack(m_pair);
    UE::addUserEdgePairsToCutMesh(*m_world.m_collection, cutOnly, *m_world.m_cutter, params);
    EXPECT_EQ(m_section->getFace(first).m_numUserEdges, 1);
    EXPECT_EQ(m_section->getFace(first + 1).m_numUserEdges, 1);
    EXPECT_EQ(m_section->getFace(2).m_numUserEdges, 3);
    EXPECT_EQ(m_section->getFace(0).m_numUserEdges, 0);
    EXPECT_TRUE(capture.text().empty()) << capture.text();
    // Every user edge names a partner that names it back, within the partner face's run.
    for (int f = 0; f < m_section->getNumFaces(); ++f)
    {
        const zvaiNavMesh::Face& face = m_section->getFace(f);
        for (int k = 0; k < face.m_numUserEdges; ++k)
        {
            const int e = face.m_startUserEdgeIndex + k;
            const zvaiNavMesh::Edge& edge = m_section->getEdge(e);
            ASSERT_TRUE(edge.isUserEdge());
            const zvaiNavMesh::Face& partnerFace = m_section->getFace(int(edge.m_oppositeFace));
            const int pe = int(edge.m_oppositeEdge);
            EXPECT_GE(pe, partnerFace.m_startUserEdgeIndex);
            EXPECT_LT(pe, partnerFace.m_startUserEdgeIndex + partnerFace.m_numUserEdges);
            EXPECT_EQ(m_section->getEdge(pe).m_oppositeEdge, zvUint32(e));
            EXPECT_EQ(m_section->getEdge(pe).m_oppositeFace, zvUint32(f));
        }
    }
}
