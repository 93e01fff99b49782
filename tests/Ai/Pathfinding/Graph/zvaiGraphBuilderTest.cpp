/*
 * Builds small explicit-cost graphs through the graph builders and checks the node runs, edge
 * costs and positions that come out. Positions are added first, since edges name their ends by the
 * index that addPosition returned. build then fills a graph that the test created and still has to
 * release. The last test stops before building and looks at how the hashing builder turns
 * positions into indices.
 */
#include <Ai/Pathfinding/Graph/zvaiGraphBuilder.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>

TEST(zvaiGraphBuilderTest, BuildsRunsPerSourceAndCollapsesDuplicatesOnRequest)
{
    // Two edges from 0 to 1 are added, with costs 5 and 2. Options 0 leaves one of them, with cost
    // 2, and options 1 keeps both, so node 1's run starts at 1 or at 2.
    for (const zvUint8 options : {zvUint8(0), zvUint8(1)})
    {
        zvaiDirectedGraphExplicitCostBuilder builder;
        builder.m_buildOptions = options;
        EXPECT_EQ(0, builder.addPosition(zvVector4f(0, 0, 0)));
        EXPECT_EQ(1, builder.addPosition(zvVector4f(1, 0, 0)));
        EXPECT_EQ(2, builder.addPosition(zvVector4f(2, 0, 0)));
        EXPECT_EQ(0, builder.addEdge(0, 1, 5.0f));
        builder.addEdge(0, 1, 2.0f);
        builder.addEdge(1, 0, 2.0f);
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        // build fills and hands back the graph it was given, so there is one object to release,
        // not two.
        ASSERT_EQ(graph, builder.build(graph));
        ASSERT_EQ(3, graph->getNumNodes());
        ASSERT_EQ(3, graph->m_positions.getSize());
        EXPECT_EQ(1.0f, graph->m_positions[1].getComponent(0));
        const int expected0 = options == 0 ? 1 : 2;
        EXPECT_EQ(0, graph->m_nodes[0].m_startEdgeIndex);
        EXPECT_EQ(expected0, graph->m_nodes[0].m_numEdges);
        EXPECT_EQ(expected0, graph->m_nodes[1].m_startEdgeIndex);
        EXPECT_EQ(1, graph->m_nodes[1].m_numEdges);
        // Node 2 has no links: it starts where the next edges would.
        EXPECT_EQ(expected0 + 1, graph->m_nodes[2].m_startEdgeIndex);
        EXPECT_EQ(0, graph->m_nodes[2].m_numEdges);
        for (int e = 0; e < graph->m_nodes[0].m_numEdges; ++e)
        {
            EXPECT_EQ(1u, graph->m_edges[e].m_target);
            EXPECT_EQ(0, graph->m_edges[e].m_flags);
        }
        if (options == 0)
        {
            EXPECT_EQ(2.0f, graph->m_edges[0].m_cost.getReal());
        }
        EXPECT_EQ(0u, graph->m_edges[expected0].m_target);
        graph->removeReference();
    }
}

TEST(zvaiGraphBuilderTest, CostsRoundIntoHalvesAndEmptyBuildsGiveEmptyRuns)
{
    zvaiDirectedGraphExplicitCostBuilder builder;
    for (int i = 0; i < 3; ++i)
        builder.addPosition(zvVector4f(zvReal(i), 0, 0));
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    builder.build(graph);
    for (int i = 0; i < 3; ++i)
    {
        // Without edges the start index is 0, whereas removeNodes marks an empty run with -1.
        EXPECT_EQ(0, graph->m_nodes[i].m_startEdgeIndex);
        EXPECT_EQ(0, graph->m_nodes[i].m_numEdges);
    }
    graph->removeReference();

    zvaiDirectedGraphExplicitCostBuilder costs;
    costs.addPosition(zvVector4f(0, 0, 0));
    costs.addPosition(zvVector4f(1, 0, 0));
    costs.addEdge(0, 1, 1.0f);
    costs.addEdge(1, 0, 1.5f);
    // A link from no node is attached to none.
    costs.addEdge(-1, 0, 1.0f);
    graph = new zvaiDirectedGraphExplicitCost();
    costs.build(graph);
    ASSERT_EQ(2, graph->m_edges.getSize());
    // The stored bits are the upper 16 bits of the 32-bit float: 1.0f is 0x3F800000 and gives
    // 0x3F80, 1.5f is 0x3FC00000 and gives 0x3FC0.
    EXPECT_EQ(zvInt16(0x3F80), graph->m_edges[0].m_cost.getBits());
    EXPECT_EQ(zvInt16(0x3FC0), graph->m_edges[1].m_cost.getBits());
    graph->removeReference();
}

TEST(zvaiGraphBuilderTest, HashingBuilderMergesPositionsWithEqualKeys)
{
    zvaiHashingDirectedGraphBuilder builder;
    const zvVector4f a(1, 2, 3);
    EXPECT_EQ(0, builder.addPosition(a));
    EXPECT_EQ(1, builder.addPosition(zvVector4f(4, 5, 6)));
    // The same position again yields its first index and does not count as a collision.
    EXPECT_EQ(0, builder.addPosition(a));
    EXPECT_EQ(0, builder.getNumCollisions());
    EXPECT_EQ(2, builder.m_positions.getSize());

    // x = 0, y = the x factor against x = the y factor, y = 0: both products are the same number.
    const zvVector4f p(0.0f, std::bit_cast<zvReal>(73856093u), 0.0f);
    const zvVector4f q(std::bit_cast<zvReal>(19349663u), 0.0f, 0.0f);
    ASSERT_EQ(zvaiHashingDirectedGraphBuilder::positionKey(p), zvaiHashingDirectedGraphBuilder::positionKey(q));
    const int first = builder.addPosition(p);
    EXPECT_EQ(2, first);
    // q differs from p but shares its key, so it gets p's index, the collision count rises and q's
    // own coordinates are not stored.
    EXPECT_EQ(first, builder.addPosition(q));
    EXPECT_EQ(1, builder.getNumCollisions());
    EXPECT_EQ(3, builder.m_positions.getSize());
}
