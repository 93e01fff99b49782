/*
 * Searches a small graph for the cheapest node route and checks its nodes, its length, the result
 * for an invalid start and the hierarchical variant. The graph offers a cheap way over three edges
 * and a dear direct one, so the answer shows that cost and not the number of edges is minimised.
 * One input object serves the first and last search with a single setting changed between them.
 */
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

#include <Ai/Pathfinding/Graph/zvaiGraphTestGraphs.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

typedef zvaiAstarOutputParameters Out;

namespace
{
    /// A chain 0 - 1 - 2 - 3 with a dear shortcut 0 - 3.
    zvaiGraphTest::TestGraph* chain()
    {
        std::vector<zvVector4f> positions;
        for (int i = 0; i < 4; ++i)
        {
            // The nodes stand one unit apart, so the straight distance from 0 to 3 equals the
            // cheapest cost and does not overestimate it.
            positions.push_back(zvVector4f(float(i), 0.0f, 0.0f, 0.0f));
        }
        // Each connection is listed once per direction. Going through 1 and 2 costs 3, against 8
        // for the direct edge.
        return new zvaiGraphTest::TestGraph(positions, {{0, 1, 1.0f},
                                                        {1, 0, 1.0f},
                                                        {1, 2, 1.0f},
                                                        {2, 1, 1.0f},
                                                        {2, 3, 1.0f},
                                                        {3, 2, 1.0f},
                                                        {0, 3, 8.0f},
                                                        {3, 0, 8.0f}});
    }
} // namespace

TEST(zvaiFindGraphPathTest, TheRouteKeepsItsStartAndGoalNodes)
{
    zvaiGraphTest::TestGraph* graph = chain();
    zvaiPathfindingUtil::FindGraphPathInput input;
    input.setStartNode(zvaiGraphTest::key(0, 0));
    input.setGoalNode(zvaiGraphTest::key(0, 3));
    input.m_searchParameters.m_useHierarchicalHeuristic = false;
    zvaiPathfindingUtil::FindGraphPathOutput output;
    zvaiPathfindingUtil::findGraphPathInGraph(*graph->m_graph, input, output, ZV_NULL);
    EXPECT_EQ(output.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(output.m_outputParameters.m_goalIndex, 0);
    EXPECT_NEAR(output.m_outputParameters.m_pathLength, 3.0f, 1e-3f);
    ASSERT_EQ(output.m_pathNodes.getSize(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(output.m_pathNodes[i], zvaiGraphTest::key(0, i));
    }

    // Without a valid start (or goal) nothing is searched.
    zvaiPathfindingUtil::FindGraphPathInput invalid = input;
    // Set on a copy, so the invalid start does not carry over into the hierarchical search below.
    invalid.setStartNode(ZVAI_INVALID_PACKED_KEY);
    zvaiPathfindingUtil::FindGraphPathOutput none;
    zvaiPathfindingUtil::findGraphPathInGraph(*graph->m_graph, invalid, none, ZV_NULL);
    EXPECT_EQ(none.m_outputParameters.m_status, Out::SEARCH_INVALID);
    EXPECT_EQ(none.m_outputParameters.m_goalIndex, -1);
    EXPECT_TRUE(none.m_pathNodes.isEmpty());

    // The hierarchy with a cluster graph is announced as beta.
    input.m_searchParameters.m_useHierarchicalHeuristic = true;
    zvaiGraphTest::TestGraph* clusters = chain();
    // Node i goes into cluster i, and the cluster graph is a second chain with the same costs, so
    // the coarse costs agree with the fine ones and the route stays at four nodes.
    graph->setClusters({0, 1, 2, 3});
    zvaiPathfindingUtil::FindGraphPathOutput beta;
    zvTest::MessageCapture capture;
    zvaiPathfindingUtil::findGraphPathInGraph(*graph->m_graph, input, beta, clusters->m_graph);
    EXPECT_TRUE(capture.contains(
        "Hierarchical graph searches are in beta. Behavior or interface may change in future releases."));
    EXPECT_EQ(beta.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED);
    EXPECT_EQ(beta.m_pathNodes.getSize(), 4);
    delete clusters;
    delete graph;
}
