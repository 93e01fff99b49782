/*
 * Tests how streaming sections are joined: findDependencies lists the sections whose boxes meet,
 * and setupStreaming matches the border edges of two meshes and, when cluster graphs are given,
 * the nodes behind those edges. The fixture fills one m_input that tests adjust before calling
 * setupStreaming, and the results are read back from the streaming sets of the meshes and graphs.
 * The later tests refuse one memory request at a time and check that a reported refusal leaves no
 * connection or new pair behind, while an unreported run leaves both sides in agreement.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
    typedef zvaiStreamingSet::NavMeshConnection Connection;

    /// Two 2 x 2 grids, B placed right of A so that their borders coincide.
    struct SideBySideFixture : public ::testing::Test
    {
        SideBySideFixture()
        {
            m_meshA = new zvaiNavMesh();
            m_meshB = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_meshA, 2, 2);
            zvaiTest::buildGrid(*m_meshB, 2, 2);
            m_mediatorA = zvaiNavMeshUtils::setupQueryMediator(*m_meshA);
            m_mediatorB = zvaiNavMeshUtils::setupQueryMediator(*m_meshB);
            m_input.m_meshA = m_meshA;
            m_input.m_meshB = m_meshB;
            m_input.m_mediatorA = m_mediatorA;
            m_input.m_mediatorB = m_mediatorB;
            // The uids have to differ and neither may be 0xFFFFFFFF, or setupStreaming reports an
            // error and records no connection.
            m_input.m_uidA = 1;
            m_input.m_uidB = 2;
            m_input.m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
            // Each grid is 2 units wide, so moving B by 2 in x puts its left border on A's right
            // border at x = 2.
            m_input.m_transformB.setTranslation(zvVector4f(2.0f, 0.0f, 0.0f));
        }
        ~SideBySideFixture() override
        {
            for (zvaiDirectedGraphExplicitCost* graph : {m_graphA, m_graphB})
            {
                // The graphs stay null in tests that never call attachGraphs.
                if (graph != ZV_NULL)
                {
                    graph->removeReference();
                }
            }
            m_mediatorA->removeReference();
            m_mediatorB->removeReference();
            m_meshA->removeReference();
            m_meshB->removeReference();
        }

        // Flattens the sets into rows of {own uid, opposite uid, own face, own edge, opposite
        // face, opposite edge}, which can be sorted and compared as plain vectors. Later tests
        // rely on this order: columns 2 and 3 of one side must equal columns 4 and 5 of the other.
        static std::vector<std::vector<int>> connections(const zvaiNavMesh& mesh)
        {
            std::vector<std::vector<int>> out;
            for (const zvaiStreamingSet& set : mesh.m_streamingSets)
            {
                for (const Connection& c : set.m_meshConnections)
                {
                    out.push_back({int(set.m_thisUid), int(set.m_oppositeUid), c.m_faceIndex, c.m_edgeIndex,
                                   c.m_oppositeFaceIndex, c.m_oppositeEdgeIndex});
                }
            }
            return out;
        }

        /// A cluster graph over each mesh with the given node positions; clusters lists {mesh (0: A, 1: B),
        /// face, node}.
        void attachGraphs(std::initializer_list<zvVector4f> nodesA, std::initializer_list<zvVector4f> nodesB,
                          std::initializer_list<std::array<int, 3>> clusters)
        {
            // Call this at most once per test and before setupStreaming: a second call would
            // overwrite the pointers the destructor releases, and the graphs only take part once
            // they are in m_input.
            m_graphA = new zvaiDirectedGraphExplicitCost();
            m_graphB = new zvaiDirectedGraphExplicitCost();
            for (const zvVector4f& p : nodesA)
            {
                // Only positions are filled in; no graph edges are added, as the tests look at
                // nothing but the connections between the two graphs.
                m_graphA->m_positions.pushBack(p);
            }
            for (const zvVector4f& p : nodesB)
            {
                m_graphB->m_positions.pushBack(p);
            }
            // The node in c[2] indexes the graph of the mesh that c[0] picks. Faces not listed
            // keep the cluster index buildGrid left them with.
            for (const std::array<int, 3>& c : clusters)
            {
                (c[0] == 0 ? m_meshA : m_meshB)->m_faces[c[1]].m_clusterIndex = c[2];
            }
            m_input.m_clusterGraphA = m_graphA;
            m_input.m_clusterGraphB = m_graphB;
        }

        zvaiNavMesh* m_meshA;
        zvaiNavMesh* m_meshB;
        zvaiDirectedGraphExplicitCost* m_graphA = ZV_NULL;
        zvaiDirectedGraphExplicitCost* m_graphB = ZV_NULL;
        zvaiStaticTreeNavMeshQueryMediator* m_mediatorA;
        zvaiStaticTreeNavMeshQueryMediator* m_mediatorB;
        zvaiStreamingUtils::FindEdgeOverlapsInput m_input;
    };
} // namespace

TEST(StreamingDependenciesTest, OverlappingSectionsDependOnlyWithASharedMaskBit)
{
    struct Row
    {
        zvUint32 maskA, maskB;
        // The masks are combined bit by bit: 1 & 2 is 0 and gives no pair, 3 & 2 is 2 and gives
        // one, 1 & 1 is 1 and gives one.
        int pairs;
    } rows[] = {{1, 2, 0}, {3, 2, 1}, {1, 1, 1}};
    for (const Row& row : rows)
    {
        zvArray<zvaiStreamingUtils::SectionAabbInfo> sections;
        sections.setSize(3);
        sections[0].m_aabb.m_min.set(0.0f, 0.0f, 0.0f);
        sections[0].m_aabb.m_max.set(1.0f, 1.0f, 1.0f);
        sections[0].m_mask = row.maskA;
        // The gap to the first box is 0.05, so the two meet only because of the 0.1 tolerance
        // passed below.
        sections[1].m_aabb.m_min.set(1.05f, 0.0f, 0.0f);
        sections[1].m_aabb.m_max.set(2.0f, 1.0f, 1.0f);
        sections[1].m_mask = row.maskB;
        // Far away, and a default record is empty.
        zvArray<zvaiStreamingUtils::IndexPair> pairs;
        zvaiStreamingUtils::findDependencies(sections, pairs, 0.1f);
        ASSERT_EQ(row.pairs, pairs.getSize()) << row.maskA << " " << row.maskB;
        if (row.pairs == 1)
        {
            // The sum accepts (0, 1) and (1, 0) alike, but no pair with section 2, whose sum would
            // be at least 2.
            EXPECT_EQ(1, pairs[0].m_indexA + pairs[0].m_indexB);
        }
        pairs.clearAndDeallocate();
        sections.clearAndDeallocate();
    }
}

TEST_F(SideBySideFixture, CoincidentBordersGetOneMirroredConnectionPerEdgePair)
{
    zvaiStreamingUtils::setupStreaming(m_input);
    // A's right edges (faces 1 and 3, own edge 1) meet B's left edges (faces 0 and 2, own edge 3).
    auto a = connections(*m_meshA);
    // Edge indices run through the whole mesh, four to a face: face * 4 + own edge. A's edges are
    // therefore 1 * 4 + 1 = 5 and 3 * 4 + 1 = 13, B's are 0 * 4 + 3 = 3 and 2 * 4 + 3 = 11.
    auto b = connections(*m_meshB);
    // Sorted because the order in which connections are made is not part of what is expected.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // The first row reads: from uid 1 to uid 2, A's face 1 and edge 5 meet B's face 0 and edge 3.
    // B's rows hold the same pairs with the two sides swapped.
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 2, 1, 5, 0, 3}, {1, 2, 3, 13, 2, 11}}), a);
    EXPECT_EQ((std::vector<std::vector<int>>{{2, 1, 0, 3, 1, 5}, {2, 1, 2, 11, 3, 13}}), b);

    // A second run rebuilds the same connections rather than adding to them.
    zvaiStreamingUtils::setupStreaming(m_input);
    auto again = connections(*m_meshA);
    std::sort(again.begin(), again.end());
    EXPECT_EQ(a, again);
    // The set for the uid pair (1, 2) is used again, so no second set appears next to it.
    EXPECT_EQ(1, m_meshA->m_streamingSets.getSize());
}

TEST_F(SideBySideFixture, EdgesShorterThanTwiceTheToleranceAreNotQuickMatched)
{
    // Grid edges are 1 unit long and twice the tolerance is 1.2, so even edges that coincide
    // exactly are passed over.
    m_input.m_edgeMatchTolerance = 0.6f;
    zvaiStreamingUtils::setupStreaming(m_input);
    EXPECT_TRUE(connections(*m_meshA).empty());
}

TEST_F(SideBySideFixture, MissingOrEqualUidsRecordNothing)
{
    {
        zvTest::MessageCapture capture;
        // 0xFFFFFFFF is the value that counts as a missing uid. The capture lives in its own block
        // so that its messages stay apart from those of the equal-uid case.
        m_input.m_uidB = 0xFFFFFFFF;
        zvaiStreamingUtils::setupStreaming(m_input);
        EXPECT_TRUE(capture.hasId(0x29477AB9));
    }
    EXPECT_TRUE(m_meshA->m_streamingSets.isEmpty());
    zvTest::MessageCapture capture;
    m_input.m_uidB = 1;
    zvaiStreamingUtils::setupStreaming(m_input);
    EXPECT_TRUE(capture.hasId(0x4A7A560E));
    EXPECT_TRUE(capture.contains("Can't match meshes with the same UID!"));
    // Only the connections are checked here, unlike the missing-uid case above, where not even an
    // empty set may be left on A.
    EXPECT_TRUE(connections(*m_meshA).empty());
    EXPECT_TRUE(connections(*m_meshB).empty());
}

TEST_F(SideBySideFixture, FacesWithoutClustersGetNoGraphConnection)
{
    // The border pairs are A1 with B0 and A3 with B2. A1 has node 0 and B0 has node 1, so they
    // give a graph connection; A3 has no cluster, so its pair stays a mesh connection only,
    // although B2 has node 0.
    attachGraphs({zvVector4f(1.5f, 0.5f, 0.0f)}, {zvVector4f(2.5f, 0.5f, 0.0f), zvVector4f(5.5f, 3.5f, 0.0f)},
                 {{0, 1, 0}, {1, 0, 1}, {1, 2, 0}});
    zvaiDirectedGraphExplicitCost* graphA = m_graphA;
    zvaiDirectedGraphExplicitCost* graphB = m_graphB;
    zvaiStreamingUtils::setupStreaming(m_input);
    EXPECT_EQ(2u, connections(*m_meshA).size());
    ASSERT_EQ(1, graphA->m_streamingSets.getSize());
    const zvaiStreamingSet& setA = graphA->m_streamingSets[0];
    const zvaiStreamingSet& setB = graphB->m_streamingSets[0];
    ASSERT_EQ(1, setA.m_graphConnections.getSize());
    EXPECT_EQ(0, setA.m_graphConnections[0].m_nodeIndex);
    EXPECT_EQ(1, setA.m_graphConnections[0].m_oppositeNodeIndex);
    ASSERT_EQ(1, setB.m_graphConnections.getSize());
    EXPECT_EQ(1, setB.m_graphConnections[0].m_nodeIndex);
    zvHalf expected;
    // A's node 0 at (1.5, 0.5) and B's node 1 at (5.5, 3.5) differ by (4, 3), a distance of 5; the
    // positions count as given, without m_transformB. The expected value goes through the same
    // 16-bit conversion as the stored cost, so the bits can be compared exactly.
    expected.setReal(5.0f * 1.00390625f);
    EXPECT_EQ(expected.getBits(), setA.m_graphConnections[0].m_edgeCost.getBits());
}

namespace
{
    /// Runs f with the heap and the temporary allocator refusing their request numbered refuse (from 0);
    /// true when that request was made.
    template <typename F>
    bool refusing(int refuse, F f)
    {
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        zvMemoryAllocator& heap = router.heap();
        zvMemoryAllocator& temp = router.temp();
        // One refuser replaces both allocators, so heap and temporary requests share a single
        // numbering and one loop over refuse reaches both kinds.
        zvTest::RefuseOneAllocator refuser(heap);
        refuser.m_refuse = refuse;
        router.setHeap(&refuser);
        router.setTemp(&refuser);
        f();
        // Both allocators must be put back before returning, because the router holds the address
        // of a local object.
        router.setTemp(&temp);
        router.setHeap(&heap);
        // Requests count from 0, so number 3 was made only if at least 4 were counted.
        return refuser.m_count > refuse;
    }
} // namespace

// Under each request refused in turn the dependencies are all listed or, reported, none (a refused pair
// left two overlapping sections without their dependency, unreported).
TEST(StreamingDependenciesTest, AllOrNoneAreListedUnderAnyRefusal)
{
    zvArray<zvaiStreamingUtils::SectionAabbInfo> sections;
    sections.setSize(12);
    for (int i = 0; i < sections.getSize(); ++i)
    {
        // Box i runs from 0.5 * i to 0.5 * i + 2 and so overlaps at least the three boxes after
        // it. That alone gives 11 + 10 + 9 = 30 pairs, beyond the 16 asserted below.
        sections[i].m_aabb.m_min.set(0.5f * float(i), 0.0f, 0.0f);
        sections[i].m_aabb.m_max.set(0.5f * float(i) + 2.0f, 1.0f, 1.0f);
        sections[i].m_mask = 1;
    }
    // No section has a negative index, so this entry cannot be mistaken for a found pair. Its
    // survival at index 0 shows that findDependencies appends and, on a refusal, takes back only
    // its own pairs.
    const zvaiStreamingUtils::IndexPair held = {-1, -2};
    zvArray<zvaiStreamingUtils::IndexPair> all;
    // The run without refusals is the reference; the comparison below goes index by index, so it
    // also expects the same order.
    zvaiStreamingUtils::findDependencies(sections, all, 0.1f);
    ASSERT_GT(all.getSize(), 16);
    for (int refuse = 0; refuse < 64; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvArray<zvaiStreamingUtils::IndexPair> pairs;
        pairs.pushBack(held);
        zvTest::MessageCapture capture;
        const bool refused =
            refusing(refuse, [&]() { zvaiStreamingUtils::findDependencies(sections, pairs, 0.1f); });
        ASSERT_GE(pairs.getSize(), 1);
        EXPECT_EQ(pairs[0].m_indexA, held.m_indexA);
        // The report must appear exactly when a request was refused: neither a silent loss nor a
        // false alarm passes.
        EXPECT_EQ(capture.hasId(0x5A17E02E), refused);
        if (refused)
        {
            EXPECT_EQ(pairs.getSize(), 1);
        }
        else
        {
            ASSERT_EQ(pairs.getSize(), all.getSize() + 1);
            for (int i = 0; i < all.getSize(); ++i)
            {
                EXPECT_TRUE(pairs[i + 1].m_indexA == all[i].m_indexA && pairs[i + 1].m_indexB == all[i].m_indexB);
            }
            // This request number was never reached, so higher numbers would only repeat the same
            // unrefused run.
            break;
        }
    }
}

// The two grids with a cluster graph each, matched under each request refused in turn: both sides get every
// connection, mesh and graph, or, reported, none (a refused growth left a connection on one side only, or a
// meeting edge without its box, unreported).
TEST_F(SideBySideFixture, ConnectionsAreAllOrNoneOnBothSidesUnderAnyRefusal)
{
    // All four border faces have a cluster here, so each of the two mesh connections comes with a
    // graph connection.
    attachGraphs({zvVector4f(0.5f, 0.5f, 0.0f), zvVector4f(1.5f, 1.5f, 0.0f)},
                 {zvVector4f(2.5f, 0.5f, 0.0f), zvVector4f(2.5f, 1.5f, 0.0f)},
                 {{0, 1, 0}, {0, 3, 1}, {1, 0, 0}, {1, 2, 1}});
    zvaiDirectedGraphExplicitCost* graphA = m_graphA;
    zvaiDirectedGraphExplicitCost* graphB = m_graphB;
    // Gives rows of {node, opposite node, cost bits}; taking the cost as bits keeps the comparison
    // exact.
    auto graphConnections = [](const zvaiDirectedGraphExplicitCost& graph)
    {
        std::vector<std::vector<int>> out;
        for (const zvaiStreamingSet& set : graph.m_streamingSets)
        {
            for (const zvaiStreamingSet::GraphConnection& c : set.m_graphConnections)
            {
                out.push_back({c.m_nodeIndex, c.m_oppositeNodeIndex, int(c.m_edgeCost.getBits())});
            }
        }
        return out;
    };
    zvaiStreamingUtils::setupStreaming(m_input);
    const auto meshA = connections(*m_meshA), meshB = connections(*m_meshB);
    const auto nodesA = graphConnections(*graphA), nodesB = graphConnections(*graphB);
    ASSERT_EQ(2u, meshA.size());
    ASSERT_EQ(2u, nodesA.size());
    for (int refuse = 0; refuse < 200; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        for (zvaiNavMesh* mesh : {m_meshA, m_meshB})
        {
            // Each round starts without sets, so connections found afterwards come from that
            // round's set-up and not from an earlier one.
            mesh->m_streamingSets.clearAndDeallocate();
        }
        for (zvaiDirectedGraphExplicitCost* graph : {graphA, graphB})
        {
            graph->m_streamingSets.clearAndDeallocate();
        }
        zvTest::MessageCapture capture;
        const bool made = refusing(refuse / 2, [&]() { zvaiStreamingUtils::setupStreaming(m_input); });
        if (capture.hasId(0x5A17E02F))
        {
            EXPECT_TRUE(connections(*m_meshA).empty());
            EXPECT_TRUE(connections(*m_meshB).empty());
            EXPECT_TRUE(graphConnections(*graphA).empty());
            EXPECT_TRUE(graphConnections(*graphB).empty());
        }
        else
        {
            // The face query's own refusals still find fewer edges unsaid; what is found is made on both sides.
            const auto madeA = connections(*m_meshA), madeB = connections(*m_meshB);
            // Stops the test on a mismatch, since the loop below indexes both lists with the same
            // i. Row i of A is checked against row i of B, so both sides must also list their
            // connections in the same order.
            ASSERT_EQ(madeA.size(), madeB.size());
            for (size_t i = 0; i < madeA.size(); i++)
            {
                // A row only has to occur in the reference run, as a refused face query may leave
                // fewer rows than the full two.
                EXPECT_TRUE(std::find(meshA.begin(), meshA.end(), madeA[i]) != meshA.end());
                EXPECT_EQ(madeA[i][2], madeB[i][4]);
                EXPECT_EQ(madeA[i][3], madeB[i][5]);
            }
            const auto joinedA = graphConnections(*graphA), joinedB = graphConnections(*graphB);
            EXPECT_EQ(joinedA.size(), madeA.size());
            ASSERT_EQ(joinedA.size(), joinedB.size());
            for (size_t i = 0; i < joinedA.size(); i++)
            {
                EXPECT_TRUE(std::find(nodesA.begin(), nodesA.end(), joinedA[i]) != nodesA.end());
                EXPECT_EQ(joinedA[i][0], joinedB[i][1]);
            }
        }
        // Ends once a request number is not reached, or at the first failure so that later rounds
        // do not repeat it.
        if (!made || ::testing::Test::HasFailure())
        {
            break;
        }
    }
}

// Set up again after B's cluster graph or B's mesh lost its sets (made anew), under each request refused
// in turn: the set-up that says it made no connection leaves none, so A keeps no connection into B.
TEST_F(SideBySideFixture, ARefusedSetUpAgainstANewSideLeavesNoConnection)
{
    attachGraphs({zvVector4f(0.5f, 0.5f, 0.0f), zvVector4f(1.5f, 1.5f, 0.0f)},
                 {zvVector4f(2.5f, 0.5f, 0.0f), zvVector4f(2.5f, 1.5f, 0.0f)},
                 {{0, 1, 0}, {0, 3, 1}, {1, 0, 0}, {1, 2, 1}});
    // Counts the graph connections over all sets of one graph.
    const auto joined = [](const zvaiDirectedGraphExplicitCost& graph)
    {
        int n = 0;
        for (const zvaiStreamingSet& set : graph.m_streamingSets)
            n += set.m_graphConnections.getSize();
        return n;
    };
    for (int refuse = 0; refuse < 400; ++refuse)
    {
        // Rounds alternate between the two cases and share a request number: rounds 6 and 7 both
        // refuse request 3, first with B's graph emptied, then with B's mesh emptied.
        const bool newMesh = refuse % 2 == 1;
        SCOPED_TRACE(testing::Message() << "request " << refuse / 2 << (newMesh ? ", B's mesh new" : ", B's graph new"));
        // This first set-up runs with the normal allocators, so A already holds connections into B
        // when B loses its sets. The refused set-up then has old entries to remove, not just new
        // ones to hold back.
        zvaiStreamingUtils::setupStreaming(m_input);
        ASSERT_EQ(2, joined(*m_graphA));
        (newMesh ? m_meshB->m_streamingSets : m_graphB->m_streamingSets).clearAndDeallocate();
        zvTest::MessageCapture capture;
        const bool made = refusing(refuse / 2, [&]() { zvaiStreamingUtils::setupStreaming(m_input); });
        if (capture.hasId(0x5A17E02F))
        {
            EXPECT_TRUE(connections(*m_meshA).empty());
            EXPECT_EQ(0, joined(*m_graphA));
            EXPECT_EQ(0, joined(*m_graphB));
        }
        else
        {
            // Without a report there may be fewer than two connections, but mesh and graph must
            // agree on the number, and so must the two graphs.
            EXPECT_EQ(int(connections(*m_meshA).size()), joined(*m_graphA));
            EXPECT_EQ(joined(*m_graphA), joined(*m_graphB));
        }
        // Leaving only on an odd round makes sure that both cases have run for the last request
        // number.
        if ((!made && newMesh) || ::testing::Test::HasFailure())
            break;
    }
}
