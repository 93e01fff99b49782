/*
 * Checks what a path search is handed before it runs: the defaults of a request, the memory it
 * works in, and the nodes and costs made from a point on an edge. The first two tests stand alone.
 * The last uses a fixture that loads a two-node graph into a streaming collection; the edge
 * setters look their keys up there, so the graph has to stay loaded while they are called.
 */
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

TEST(zvaiPathfindingUtilTest, RequestRecordsKeepTheirDefaults)
{
    const zvaiPathfindingUtil::FindPathInput input(3);
    EXPECT_EQ(3, input.m_goalPoints.getSize());
    EXPECT_EQ(3, input.m_goalFaceKeys.getSize());
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, input.m_startFaceKey);
    EXPECT_EQ(100000, input.m_maxNumberOfIterations);
    const zvaiNavMeshPathSearchParameters& p = input.m_searchParameters;
    EXPECT_EQ(3, p.m_outputPathFlags);
    EXPECT_EQ(1, p.m_lineOfSightFlags);
    EXPECT_EQ(1.0f, p.m_heuristicWeight);
    EXPECT_EQ(0.01f, p.m_simpleRadiusThreshold);
    EXPECT_EQ(-1.0f, p.m_searchSphereRadius);
    EXPECT_EQ(-1.0f, p.m_searchCapsuleRadius);
    // The bits are compared because this limit lies just below the largest finite float
    // (0x7F7FFFFF), where a rounded decimal literal could land on a neighbour.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(p.m_maximumPathLength));
    EXPECT_FALSE(p.m_useHierarchicalHeuristic);
    EXPECT_TRUE(p.m_validateInputs && p.m_projectedRadiusCheck && p.m_useGrandparentDistanceCalculation);
    EXPECT_EQ(nullptr, input.m_searchBuffers.m_openSetBuffer);

    const zvaiPathfindingUtil::FindGraphPathInput graphInput;
    EXPECT_TRUE(graphInput.m_searchParameters.m_useHierarchicalHeuristic);
    EXPECT_EQ(100000, graphInput.m_maxNumberOfIterations);

    const zvaiAstarOutputParameters out;
    EXPECT_EQ(-1, out.m_goalIndex);
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(out.m_pathLength));
    EXPECT_EQ(zvaiAstarOutputParameters::SEARCH_IN_PROGRESS, out.m_status);
}

TEST(zvaiPathfindingUtilTest, SearchBuffersTakeDefaultsClampedSizesOrCallerMemory)
{
    struct Case
    {
        zvInt32 open, state;
        bool hierarchical;
        int expectedOpen, expectedState;
    };
    // Zero or less asks for the default, and the hierarchical flag picks the smaller pair. A size
    // within the limits is kept to the byte, as 530 shows. Oversized requests are cut: the state
    // to 0x90200, its regular default, the open set to 262144 bytes, twice its default of 0x20000.
    const Case cases[] = {
        {0, 0, false, 0x20000, 0x90200},
        {-5, 0, true, 0x8000, 0x24200},
        {4096, 530, false, 4096, 530},
        // Stored sizes may ask far more than a search can index.
        {0x7FFFFFFF, 0x7FFFFFFF, false, 8 * 32768, 0x90200},
    };
    for (const Case& c : cases)
    {
        zvaiSearchParameters::BufferSizes sizes;
        sizes.m_maxOpenSetSizeBytes = c.open;
        sizes.m_maxSearchStateSizeBytes = c.state;
        zvaiSearchMemoryStorage storage;
        zvaiSearchParameters::SearchBuffers buffers;
        ASSERT_TRUE(zvaiSearchParameters::allocateSearchBuffers(sizes, storage, buffers, c.hierarchical).isSuccess());
        EXPECT_EQ(c.expectedOpen, storage.m_openSetSize);
        EXPECT_EQ(c.expectedState, storage.m_searchStateSize);
        // The buffers record only points into the storage, so the storage has to outlive its use.
        EXPECT_EQ(storage.m_openSetBuffer, buffers.m_openSetBuffer);
        EXPECT_EQ(storage.m_searchStateBuffer, buffers.m_searchStateBuffer);
        EXPECT_NE(nullptr, buffers.m_searchStateBuffer);
    }

    zvaiPathfindingUtil::FindPathInput input;
    zvaiSearchMemoryStorage regular, hierarchy;
    ASSERT_TRUE(input.setupSearchBuffers(regular, hierarchy).isSuccess());
    EXPECT_EQ(0x90200, regular.m_searchStateSize);
    EXPECT_EQ(0x24200, hierarchy.m_searchStateSize);
    EXPECT_EQ(hierarchy.m_openSetBuffer, input.m_hierarchySearchBuffers.m_openSetBuffer);
    // The storages are declared after the input and so die first; clearing takes its pointers away
    // before that.
    input.clearSearchBuffers();
    EXPECT_EQ(nullptr, input.m_searchBuffers.m_searchStateBuffer);

    // Caller memory is wrapped, never owned: it is still ours after the storage dies.
    alignas(16) static char open[256], state[1024];
    {
        zvaiSearchMemoryStorage wrapped;
        ASSERT_TRUE(wrapped.setup(256, 1024, open, state).isSuccess());
        EXPECT_EQ(static_cast<void*>(open), wrapped.m_openSetBuffer);
        EXPECT_EQ(static_cast<void*>(state), wrapped.m_searchStateBuffer);
        EXPECT_EQ(1024, wrapped.m_searchStateSize);
        EXPECT_EQ(0, wrapped.m_searchStateStorage.getSize());
    }
    state[0] = 1; // a freed block would trip the checked builds here
    EXPECT_EQ(1, state[0]);
}

namespace
{
    // Node 0 -> 1 costs 4, 1 -> 0 costs 2, in one loaded graph.
    struct GraphOnEdge : public ::testing::Test
    {
        GraphOnEdge()
        {
            m_graph = new zvaiDirectedGraphExplicitCost();
            // Each pair gives a node's first edge and its edge count, so the edges below must be
            // pushed in node order.
            m_graph->m_nodes.pushBack({0, 1});
            m_graph->m_nodes.pushBack({1, 1});
            zvaiDirectedGraphExplicitCost::Edge e{};
            // Costs of 4 and 2 are powers of two and survive the rounding, which lets the test
            // compare results exactly.
            e.m_cost.setRealRounded(4.0f);
            e.m_target = 1;
            m_graph->m_edges.pushBack(e);
            e.m_cost.setRealRounded(2.0f);
            e.m_target = 0;
            m_graph->m_edges.pushBack(e);
            for (int i = 0; i < 2; ++i)
                m_graph->m_positions.pushBack(zvVector4f(zvReal(i), 0.0f, 0.0f, 0.0f));
            m_instance = new zvaiDirectedGraphInstance();
            m_instance->init(m_graph, 5);
            EXPECT_TRUE(m_collection.addGraph(m_instance).isSuccess());
        }
        ~GraphOnEdge() override
        {
            // The instance leaves the collection before the fixture drops its references, and is
            // released before the graph it was initialised on.
            m_collection.removeGraph(m_instance);
            m_instance->removeReference();
            m_graph->removeReference();
        }

        zvaiStreamingCollection m_collection;
        zvaiDirectedGraphExplicitCost* m_graph;
        zvaiDirectedGraphInstance* m_instance;
    };
} // namespace

TEST_F(GraphOnEdge, PointsOnAnEdgeStartAtBothEnds)
{
    // A packed key holds the section's runtime id above its low 22 bits and the node or edge index
    // within them.
    const zvaiPackedKey base = zvaiPackedKey(m_instance->getRuntimeId()) << 22;
    struct Case
    {
        zvReal t;
        std::vector<zvReal> costs;
    };
    // At t = 0.25 the way back to node 0 takes a quarter of the reverse edge, 0.25 * 2 = 0.5, and
    // the way on to node 1 three quarters of the forward edge, 0.75 * 4 = 3. At either end one
    // cost is zero, yet both nodes are still listed.
    for (const Case& c : {Case{0.0f, {0.0f, 4.0f}}, Case{1.0f, {2.0f, 0.0f}}, Case{0.25f, {0.5f, 3.0f}}})
    {
        zvaiPathfindingUtil::FindGraphPathInput input;
        ASSERT_TRUE(input.setStartOnEdge(m_collection, base | 0, base | 0, c.t));
        EXPECT_EQ((std::vector<zvaiPackedKey>{base | 0, base | 1}),
                  std::vector<zvaiPackedKey>(input.m_startNodeKeys.begin(), input.m_startNodeKeys.end()));
        EXPECT_EQ(c.costs, std::vector<zvReal>(input.m_initialCosts.begin(), input.m_initialCosts.end())) << c.t;
        ASSERT_TRUE(input.setGoalOnEdge(m_collection, base | 0, base | 0, c.t));
        EXPECT_EQ(c.costs, std::vector<zvReal>(input.m_finalCosts.begin(), input.m_finalCosts.end()));
    }

    zvaiPathfindingUtil::FindGraphPathInput input;
    input.setStartNode(base | 1);
    input.setGoalNode(base | 0);
    EXPECT_EQ(1, input.m_startNodeKeys.getSize());
    EXPECT_EQ(0.0f, input.m_initialCosts[0]);
    EXPECT_EQ(0, input.m_finalCosts.getSize());
    // An edge of a section not loaded is reported by the collection and changes nothing.
    zvTest::MessageCapture capture;
    // The node key is valid here; only the edge key names another section, so the refusal comes
    // from the edge.
    EXPECT_FALSE(input.setStartOnEdge(m_collection, base | 0, (zvaiPackedKey(7) << 22) | 0, 0.5f));
    EXPECT_EQ(1, input.m_startNodeKeys.getSize());
    EXPECT_FALSE(capture.lines().empty());
}
