#include <Ai/Pathfinding/Astar/Heuristic/zvaiHierarchicalNavMeshHeuristic.h>

#include <Ai/Pathfinding/Graph/zvaiGraphTestGraphs.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using zvaiTest::at;
using zvaiTest::face0;
typedef zvaiAstarOutputParameters Out;

namespace
{
    zvReal dist(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }

    /// A 5 x 1 strip whose face f is cluster f, with a hand-built cluster graph of the face centres
    /// linked to their neighbours at cost 1 (the link between clusters 2 and 3 optional).
    struct ClusteredStrip : public ::testing::Test
    {
        void build(bool linkMiddle = true)
        {
            zvaiNavMesh* mesh = zvaiTest::gridWithHoles(5, 1, {});
            for (int f = 0; f < 5; ++f)
            {
                mesh->m_faces[f].m_clusterIndex = zvInt16(f);
            }
            m_world = new zvaiTest::ClearanceWorld(mesh);
            m_world->add();
            std::vector<zvVector4f> centres;
            std::vector<zvaiGraphTest::EdgeSpec> edges;
            for (int c = 0; c < 5; ++c)
            {
                centres.push_back(at(float(c) + 0.5f, 0.5f));
                for (int d : {c - 1, c + 1})
                {
                    const bool middle = (c == 2 && d == 3) || (c == 3 && d == 2);
                    if (d >= 0 && d < 5 && (linkMiddle || !middle))
                    {
                        edges.push_back({c, zvUint32(d), 1.0f});
                    }
                }
            }
            m_clusters = new zvaiGraphTest::TestGraph(centres, edges);
            m_world->m_collection->m_instances[0].m_clusterGraphInstance = m_clusters->m_instance;
            m_graph.setCollection(*m_world->m_collection);
            m_visitor.setStreamingInfo(&m_world->m_collection->m_instances);
        }
        ~ClusteredStrip() override
        {
            if (m_world)
            {
                m_world->m_collection->m_instances[0].m_clusterGraphInstance = ZV_NULL;
            }
            delete m_clusters;
            delete m_world;
        }

        /// The estimate of the start node from a point of a face, towards the goals.
        zvReal estimate(const zvVector4f& p, int startFace, const std::vector<zvVector4f>& goals,
                        const std::vector<zvaiPackedKey>& keys)
        {
            m_graph.m_cachedFaceKey = face0(startFace);
            m_graph.m_cachedFace = m_world->section(0).getFace(startFace);
            m_heuristic.init(&m_graph, &m_visitor, face0(startFace), p, keys.data(), goals.data(), int(goals.size()));
            return m_heuristic.getHeuristic(ZVAI_START_NODE_KEY);
        }

        zvaiTest::ClearanceWorld* m_world = ZV_NULL;
        zvaiGraphTest::TestGraph* m_clusters = ZV_NULL;
        zvaiNavMeshSectionGraph m_graph;
        zvaiDirectedGraphVisitor m_visitor;
        zvaiGraphTest::SearchMemory m_memory;
        zvaiHierarchicalNavMeshHeuristic m_heuristic{m_memory.m_info};
    };
} // namespace

TEST_F(ClusteredStrip, EstimatesFollowTheClusterGraph)
{
    build();
    const zvVector4f g = at(4.7f, 0.4f);
    const std::vector<zvVector4f> goals = {g};
    const std::vector<zvaiPackedKey> keys = {face0(4)};
    const zvVector4f c4 = at(4.5f, 0.5f);
    struct Case
    {
        int face;
        zvVector4f p;
        zvReal expected;
    } cases[] = {
        // The goal's own cluster: straight to the goal.
        {4, at(4.2f, 0.3f), dist(at(4.2f, 0.3f), g)},
        // Next to the goal's cluster: the mean of the direct line and the way through its node.
        {3, at(3.3f, 0.6f), 0.5f * (dist(at(3.3f, 0.6f), g) + dist(c4, g) + dist(at(3.3f, 0.6f), c4))},
        // Three clusters away: to the coarse parent (cluster 2), its cost 2, then from cluster 4's node.
        {1, at(1.2f, 0.2f), dist(at(1.2f, 0.2f), at(2.5f, 0.5f)) + 2.0f + dist(c4, g)},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(estimate(c.p, c.face, goals, keys), c.expected, 1e-4f) << c.face;
    }
}

TEST_F(ClusteredStrip, AGoalOnlyInItsOwnClusterCounts)
{
    build();
    // Goal 0 is nearer as the crow flies, but only goal 1 shares the start's cluster.
    const std::vector<zvVector4f> goals = {at(2.9f, 0.5f), at(3.9f, 0.5f)};
    const std::vector<zvaiPackedKey> keys = {face0(2), face0(3)};
    const zvVector4f p = at(3.05f, 0.5f);
    EXPECT_NEAR(estimate(p, 3, goals, keys), dist(p, goals[1]), 1e-5f);
}

TEST_F(ClusteredStrip, AnUnreachableClusterStopsTheSearchAtOnce)
{
    build(false);
    EXPECT_EQ(estimate(at(0.5f, 0.5f), 0, {at(4.5f, 0.5f)}, {face0(4)}), ZV_REAL_MAX);

    zvaiTest::PathRequest r;
    r.from(at(0.5f, 0.5f), 0).to(at(4.5f, 0.5f), 4);
    r.m_input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
    r.m_input->m_searchParameters.m_useHierarchicalHeuristic = true;
    zvTest::MessageCapture capture;
    const zvaiPathfindingUtil::FindPathOutput& out = r.run(*m_world->m_collection);
    EXPECT_EQ(out.m_outputParameters.m_status, Out::SEARCH_UNREACHABLE);
    EXPECT_LE(capture.count("Search goal not reachable!"), 1);
}

TEST_F(ClusteredStrip, TheHierarchicalSearchFindsTheSameRoute)
{
    build();
    for (bool hierarchical : {false, true})
    {
        zvaiTest::PathRequest r;
        r.from(at(0.5f, 0.3f), 0).to(at(4.5f, 0.8f), 4);
        r.m_input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
        r.m_input->m_searchParameters.m_useHierarchicalHeuristic = hierarchical;
        const zvaiPathfindingUtil::FindPathOutput& out = r.run(*m_world->m_collection);
        ASSERT_EQ(out.m_outputParameters.m_status, Out::SEARCH_SUCCEEDED) << hierarchical;
        EXPECT_EQ(out.m_visitedEdges.getSize(), 4) << hierarchical;
    }
}

TEST_F(ClusteredStrip, ANewSearchForgetsWhichClustersBorderedTheLastGoals)
{
    build();
    // Cluster 3 borders the first goal's cluster; for the second goal, two clusters away, the estimate
    // goes through the coarse route again.
    const zvVector4f p = at(3.3f, 0.6f);
    const zvVector4f c4 = at(4.5f, 0.5f);
    const zvVector4f near = at(4.7f, 0.4f);
    EXPECT_NEAR(estimate(p, 3, {near}, {face0(4)}), 0.5f * (dist(p, near) + dist(c4, near) + dist(p, c4)), 1e-4f);
    const zvVector4f far = at(1.2f, 0.5f);
    EXPECT_NEAR(estimate(p, 3, {far}, {face0(1)}), dist(p, at(2.5f, 0.5f)) + 1.0f + dist(at(1.5f, 0.5f), far), 1e-4f);
    // Back to the first goal: the answer of the first search again.
    EXPECT_NEAR(estimate(p, 3, {near}, {face0(4)}), 0.5f * (dist(p, near) + dist(c4, near) + dist(p, c4)), 1e-4f);
}
