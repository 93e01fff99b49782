/*
 * Checks the estimates of zvaiHierarchicalGraphHeuristic and the coarse cluster search beneath it,
 * zvaiDirectedGraphEuclideanSearch. A Hierarchy joins a node graph, a cluster graph and the
 * heuristic; after init() the tests ask for the estimate of a node and compare it with distances
 * worked out from the same positions. Which formula applies depends on how the node's cluster
 * relates to the goals' clusters. The last test drives the coarse search directly, through its
 * starts, its parents and a node table without room.
 */
#include "../Graph/zvaiGraphTestGraphs.h"

#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalGraphHeuristic.h>
#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphEuclideanSearch.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>

using namespace zvaiGraphTest;

namespace
{
    // Several tests compare estimates with this by exact equality, so a less accurate distance
    // here could make them fail.
    zvReal dist(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }

    /// An original graph whose nodes name clusters, a cluster graph, and the heuristic over both.
    struct Hierarchy
    {
        // The node graph gets no edges, since the estimates rest on positions, cluster indices and
        // the cluster graph. An empty `clusters` leaves the nodes without cluster data.
        Hierarchy(const std::vector<zvVector4f>& nodes, const std::vector<zvUint32>& clusters,
                  const std::vector<zvVector4f>& clusterPositions, const std::vector<EdgeSpec>& clusterEdges)
            : m_original(nodes, {}), m_clusters(clusterPositions, clusterEdges), m_memory(2048, 9728),
              m_heuristic(m_memory.m_info)
        {
            if (!clusters.empty())
                m_original.setClusters(clusters);
            m_originalVisitor.setSingleGraph(m_original.m_instance);
            m_clusterVisitor.setSingleGraph(m_clusters.m_instance);
        }
        void init(zvUint32 start, const std::vector<zvUint32>& goals, bool withClusters = true)
        {
            // The heuristic is handed a pointer to the goals, and callers pass temporary lists, so
            // the keys are copied into a member that outlives the call.
            m_goals = goals;
            m_heuristic.init(&m_originalVisitor, withClusters ? &m_clusterVisitor : nullptr, start, m_goals.data(),
                             int(m_goals.size()));
        }
        zvVector4f node(int i) const { return m_original.m_graph->m_positions[i]; }
        zvVector4f cluster(int i) const { return m_clusters.m_graph->m_positions[i]; }

        TestGraph m_original;
        TestGraph m_clusters;
        zvaiDirectedGraphVisitor m_originalVisitor;
        zvaiDirectedGraphVisitor m_clusterVisitor;
        // Must stay above m_heuristic, which is constructed from its m_info.
        SearchMemory m_memory;
        zvaiHierarchicalGraphHeuristic m_heuristic;
        std::vector<zvUint32> m_goals;
    };
} // namespace

TEST(zvaiHierarchicalGraphHeuristicTest, EstimatesFollowTheClustersOfNodesAndGoals)
{
    // Nodes 0..2 in cluster 0, nodes 3, 4 and 6 in cluster 1, node 5 in cluster 2.
    const std::vector<zvVector4f> nodes = {zvVector4f(0, 0, 0), zvVector4f(1, 3, 0),  zvVector4f(2, 0, 0),
                                           zvVector4f(9, 1, 0), zvVector4f(11, 0, 0), zvVector4f(20, 5, 0),
                                           zvVector4f(12, 2, 0)};
    const std::vector<zvUint32> clusters = {0, 0, 0, 1, 1, 2, 1};
    const std::vector<zvVector4f> clusterPositions = {zvVector4f(1, 1, 0), zvVector4f(10, 0, 0), zvVector4f(20, 4, 0)};
    {
        // Without cluster graphs: the nearest goal.
        Hierarchy h(nodes, clusters, clusterPositions, {});
        h.init(0, {3, 5}, false);
        // Node 1 is about 8.2 from goal 3 and about 19.1 from goal 5.
        EXPECT_EQ(dist(h.node(1), h.node(3)), h.m_heuristic.getHeuristic(1));
    }
    {
        // In the cluster of two goals: the nearer of them.
        Hierarchy h(nodes, clusters, clusterPositions, {{0, 1, 9.0f}, {1, 0, 9.0f}});
        h.init(0, {3, 4});
        // Node 6 is about 2.2 from goal 4 and about 3.2 from goal 3.
        EXPECT_EQ(dist(h.node(6), h.node(4)), h.m_heuristic.getHeuristic(6));
        EXPECT_LT(dist(h.node(6), h.node(4)), dist(h.node(6), h.node(3)));
    }
    {
        // A cluster with an edge into the goal's cluster: the mean of the triangle's sides.
        Hierarchy h(nodes, clusters, clusterPositions, {{0, 1, 9.0f}});
        h.init(0, {4});
        const zvVector4f p = h.node(1), g = h.node(4), c = h.cluster(1);
        // Half the perimeter equals the mean of the direct line and the way through the cluster's
        // node: about 0.5 * (10.44 + 1 + 9.49) = 10.46.
        EXPECT_FLOAT_EQ(0.5f * (dist(p, g) + dist(c, g) + dist(p, c)), h.m_heuristic.getHeuristic(1));
        EXPECT_EQ(zvaiHierarchicalGraphHeuristic::calcAdjacentGoalEstimate(p, g, c), h.m_heuristic.getHeuristic(1));
    }
    {
        // Several goals; the only cluster edge runs from goal cluster 1 to cluster 0.
        Hierarchy h(nodes, clusters, clusterPositions, {{1, 0, 9.0f}});
        // Cluster 0 has no edge into cluster 1, so the adjacent case above does not apply. The
        // coarse search still reaches cluster 0, because it follows the edge from goal cluster 1
        // outward.
        h.init(0, {3, 5});
        const zvVector4f p = h.node(1), e = h.cluster(1), g = h.node(3);
        // The way leads to the coarse parent of cluster 0, adds that parent's coarse cost and goes
        // on to the goal. Here the parent is goal cluster 1 itself, so its cost is 0 and the sum
        // is about 9.49 + 1.41 = 10.90.
        EXPECT_FLOAT_EQ(dist(p, e) + 0.0f + dist(e, g), h.m_heuristic.getHeuristic(1));
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, h.m_heuristic.m_coarseSearch.getParent(1));
    }
    {
        // The node's cluster cannot be reached from any goal cluster.
        Hierarchy h(nodes, clusters, clusterPositions, {{0, 2, 1.0f}});
        h.init(0, {3});
        // Compared by bits, as the value lies just 17 steps below the largest float (0x7F7FFFFF):
        // it is still finite, yet distinct from that maximum.
        EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(h.m_heuristic.getHeuristic(1)));
    }
}

TEST(zvaiHierarchicalGraphHeuristicTest, BadInputsFallBackToTheStraightLine)
{
    const std::vector<zvVector4f> clusterPositions = {zvVector4f(0, 0, 0), zvVector4f(10, 0, 0)};
    std::vector<zvVector4f> nodes;
    // 18 nodes, so that index 17 exists for the 17th goal below.
    for (int i = 0; i < 18; ++i)
        nodes.push_back(zvVector4f(zvReal(i), 0, 0));
    {
        // No node data: reported, and every node counts as unclustered.
        Hierarchy h(nodes, {}, clusterPositions, {{0, 1, 1.0f}});
        // Created before init(), which is where the report is made.
        zvTest::MessageCapture capture;
        h.init(0, {5});
        EXPECT_TRUE(capture.contains("nodeDataPtr"));
        EXPECT_EQ(dist(h.node(2), h.node(5)), h.m_heuristic.getHeuristic(2));
    }
    {
        // 17 goals: reported, and the 17th (the nearest) is not used.
        std::vector<zvUint32> goals;
        for (zvUint32 i = 1; i <= 17; ++i)
            goals.push_back(i);
        Hierarchy h(nodes, {}, clusterPositions, {});
        zvTest::MessageCapture capture;
        h.init(0, goals, false);
        EXPECT_TRUE(capture.contains("numGoals <= MAX_GOALS"));
        EXPECT_EQ(16, h.m_heuristic.getNumGoals());
        // Node 17 is itself the dropped goal. Were it used the estimate would be 0; the nearest
        // goal kept is node 16, at distance 1.
        EXPECT_EQ(1.0f, h.m_heuristic.getHeuristic(17));
    }
}

TEST(zvaiDirectedGraphEuclideanSearchTest, StartsAreGoalClustersAndTheGoalIsTheStartCluster)
{
    TestGraph clusters({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)}, {{0, 1, 1.0f}, {1, 2, 1.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(clusters.m_instance);
    // Shared by the next three searches, which live one after another in their own scopes.
    SearchMemory memory(2048, 9728);
    {
        zvaiDirectedGraphEuclideanSearch search(memory.m_info);
        const zvUint32 starts[] = {ZVAI_INVALID_PACKED_KEY, ZVAI_INVALID_PACKED_KEY};
        search.startSearch(&visitor, starts, 2, 2);
        // Invalid start keys are passed over, so nothing is open and the first iteration already
        // reports that the goal cannot be reached.
        EXPECT_EQ(2, search.iteration());
    }
    {
        zvaiDirectedGraphEuclideanSearch search(memory.m_info);
        const zvUint32 starts[] = {1, 2};
        search.startSearch(&visitor, starts, 2, 2);
        EXPECT_TRUE(search.m_state.getNode(1)->hasFlag(zvaiSearchStateNode::NODE_START));
        EXPECT_TRUE(search.m_state.getNode(2)->hasFlag(zvaiSearchStateNode::NODE_GOAL));
        // Cluster 2 is both a start and the goal. Both starts cost 0, but the estimate is 0 for
        // cluster 2 and 1 for cluster 1, so cluster 2 is closed first. Neither has a parent, as
        // both are starts.
        EXPECT_EQ(1, search.iteration());
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, search.getParent(2));
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, search.getParent(1));
    }
    {
        zvaiDirectedGraphEuclideanSearch search(memory.m_info);
        const zvUint32 start = 0;
        search.startSearch(&visitor, &start, 1, 2);
        int status = 0;
        while (status == 0)
            status = search.iteration();
        EXPECT_EQ(1, status);
        // Parents lead back towards the start, here from 2 over 1 to 0, at a cost of 1 + 1.
        EXPECT_EQ(1u, search.getParent(2));
        EXPECT_EQ(0u, search.getParent(1));
        EXPECT_EQ(2.0f, search.getGCost(2));
    }
    {
        // A node table with no room: the search is not started at all.
        SearchMemory none(2048, 512);
        zvaiDirectedGraphEuclideanSearch search(none.m_info);
        const zvUint32 start = 0;
        search.startSearch(&visitor, &start, 1, 2);
        EXPECT_TRUE(search.m_openSet.isEmpty());
        EXPECT_EQ(0, search.m_state.getNumNodes());
        // A table without room gives status 2 here, whereas zvaiDirectedGraphSearch answers the
        // same shortage with status 3.
        EXPECT_EQ(2, search.iteration());
    }
}
