/*
 * Runs zvaiDirectedGraphSearch over small fixed graphs, random two-section graphs and a clustered
 * corridor, and checks its status, costs and parent chains. A GraphRun owns the search's memory
 * and starts the search from a Query in its constructor; the tests then step it with iteration()
 * or finish(). Status 0 means that more iterations are needed, 1 that a goal was reached, 2 that
 * no goal can be reached and 3 that the search was terminated. The random test takes its expected
 * costs from dijkstra(), which works on a separate adjacency map, not on the graphs under test.
 */
#include "../Graph/zvaiGraphTestGraphs.h"

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>
#include <Ai/Pathfinding/Astar/zvaiAstarOutputParameters.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <queue>
#include <random>

using namespace zvaiGraphTest;

namespace
{
    // The cost arrays run parallel to the key arrays: initialCosts[i] belongs to starts[i] and
    // finalCosts[i] to goals[i]. A cost array is either empty, meaning no extra costs, or as long
    // as its key array; nothing here checks the length.
    struct Query
    {
        std::vector<zvUint32> starts;
        std::vector<zvReal> initialCosts;
        std::vector<zvUint32> goals;
        std::vector<zvReal> finalCosts;
    };

    struct GraphRun
    {
        // The default of 37376 bytes is 512 + 18 * 2048, which is room for 2048 nodes by the
        // formula that the full-state tests below use. The hierarchy gets no memory, which goes
        // with the null cluster graphs passed to startSearch().
        GraphRun(zvaiDirectedGraphVisitor& visitor, const Query& q, int stateBytes = 37376)
            : m_memory(8192, stateBytes), m_hierarchy(0, 0), m_search(m_memory.m_info, m_hierarchy.m_info)
        {
            // These pointers borrow from q, which in many tests is a temporary that is gone by the
            // time iteration() is called.
            zvaiDirectedGraphSearch::StartGoalInfo info;
            info.m_startNodeKeys = q.starts.data();
            // An empty vector's data() need not be null, so the absence of costs is passed as an
            // explicit null.
            info.m_initialCosts = q.initialCosts.empty() ? nullptr : q.initialCosts.data();
            info.m_numStartNodes = int(q.starts.size());
            info.m_goalNodeKeys = q.goals.data();
            info.m_finalCosts = q.finalCosts.empty() ? nullptr : q.finalCosts.data();
            info.m_numGoals = int(q.goals.size());
            m_search.startSearch(&visitor, nullptr, info);
        }
        // Steps the search until it reports a non-zero status. If the cap is hit first the result
        // is 0, so a search that never ends fails the caller's check instead of hanging the test.
        int finish(int maxIterations = 100000)
        {
            int status = 0;
            for (int i = 0; i < maxIterations && status == 0; ++i)
            {
                status = m_search.iteration();
                ++m_iterations;
            }
            return status;
        }
        // Both memories must be declared before m_search: members are initialised in declaration
        // order, and the search is built from the two m_info records.
        SearchMemory m_memory;
        SearchMemory m_hierarchy;
        zvaiDirectedGraphSearch m_search;
        int m_iterations = 0;
    };
} // namespace

TEST(zvaiDirectedGraphSearchTest, StartsGoalsAndFullStatesEndTheSearchAsTheStatusSays)
{
    // There are three ways from 0 to 3: directly for 5, over 1 and 2 for 3, and over 2 alone for
    // 2. The expected cost of 2 therefore shows that the direct edge, which reaches the goal
    // first, was replaced by a cheaper route.
    TestGraph g({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0), zvVector4f(3, 0, 0)},
                {{0, 1, 1.0f}, {1, 2, 1.0f}, {2, 3, 1.0f}, {0, 2, 1.0f}, {0, 3, 5.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    {
        GraphRun run(visitor, {{1}, {}, {1}, {}});
        // The start is also the goal, so the first iteration already closes it.
        EXPECT_EQ(1, run.m_search.iteration());
        EXPECT_EQ(1u, run.m_search.getLastClosedNode());
    }
    {
        GraphRun run(visitor, {{0}, {}, {3}, {}});
        EXPECT_EQ(1, run.finish());
        EXPECT_EQ(2.0f, run.m_search.m_state.getNode(3)->m_gCost);
    }
    {
        // Room for the start, the goal and one more node: the first expansion fills the state.
        GraphRun run(visitor, {{0}, {}, {3}, {}}, 512 + 18 * 3);
        // 512 + 18 * 3 = 566 bytes hold nodes 0 and 3 and one of nodes 1 and 2, but expanding node
        // 0 needs both of them.
        EXPECT_EQ(3, run.m_search.iteration());
        EXPECT_EQ(zvaiAstarOutputParameters::TERMINATED_SEARCH_STATE_FULL, run.m_search.getTerminationCause());
    }
    // A state without room for the start, or for the start and the goal, ends the search at once
    // rather than answering that the goal cannot be reached.
    for (int nodes : {0, 1})
    {
        GraphRun run(visitor, {{0}, {}, {3}, {}}, 512 + 18 * nodes);
        EXPECT_EQ(3, run.m_search.iteration()) << nodes;
        EXPECT_EQ(zvaiAstarOutputParameters::TERMINATED_SEARCH_STATE_FULL, run.m_search.getTerminationCause());
        // No node was closed, so there is no key to report.
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, run.m_search.getLastClosedNode());
    }
}

TEST(zvaiDirectedGraphSearchTest, AnUnreachableStartIsNotPushedAndWarnedOnce)
{
    // So far apart that the straight-line estimate overflows the largest real.
    TestGraph g({zvVector4f(-3e38f, 0, 0), zvVector4f(3e38f, 0, 0)}, {{0, 1, 1.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    // The capture spans both runs, so the count of 1 below covers two separate searches.
    zvTest::MessageCapture capture;
    for (int i = 0; i < 2; ++i)
    {
        GraphRun run(visitor, {{0}, {}, {1}, {}});
        // The nodes lie 6e38 apart, beyond the float maximum of about 3.4e38. The start is dropped
        // for its estimate alone, although the edge to the goal costs just 1, and the empty open
        // set then gives status 2.
        EXPECT_TRUE(run.m_search.m_openSet.isEmpty());
        EXPECT_EQ(2, run.m_search.iteration());
    }
    EXPECT_EQ(1, capture.count("Search goal not reachable!"));
}

TEST(zvaiDirectedGraphSearchTest, InitialCostsShiftTheRoute)
{
    // Both starts are equally far from node 2 and both edges cost 3, so the initial costs alone
    // decide. With 0 and 1 the route leaves node 0 at a total of 3; with 5 and 1 it would cost 8
    // from node 0, so it leaves node 1 at a total of 4.
    TestGraph g({zvVector4f(0, 0, 0), zvVector4f(0, 2, 0), zvVector4f(2, 1, 0)}, {{0, 2, 3.0f}, {1, 2, 3.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    for (const zvReal first : {0.0f, 5.0f})
    {
        GraphRun run(visitor, {{0, 1}, {first, 1.0f}, {2}, {}});
        ASSERT_EQ(1, run.finish());
        const zvaiSearchStateNode* goal = run.m_search.m_state.getNode(2);
        // m_parentIndex is a position in the node table, to be used with getNodeAt(), while
        // getNode() looks up by key. The key of a node found by position is its m_index.
        const zvUint32 from = run.m_search.m_state.getNodeAt(goal->m_parentIndex).m_index;
        EXPECT_EQ(first == 0.0f ? 0u : 1u, from);
        EXPECT_EQ((first == 0.0f ? 0.0f : 1.0f) + 3.0f, goal->m_gCost);
    }
}

namespace
{
    struct RefEdge
    {
        // A packed key of section and node, as in Query, so that edges between sections need no
        // special case.
        zvUint32 to;
        zvReal cost;
    };

    /// The cheapest cost of any goal over the decoded edge costs, with initial and final costs.
    zvReal dijkstra(const std::map<zvUint32, std::vector<RefEdge>>& adjacency, const Query& q)
    {
        // Sums are kept in double, so the reference adds next to no rounding of its own.
        std::map<zvUint32, double> best;
        typedef std::pair<double, zvUint32> Item;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (size_t i = 0; i < q.starts.size(); ++i)
        {
            const double c = q.initialCosts.empty() ? 0.0 : q.initialCosts[i];
            // A start listed twice keeps its lower initial cost.
            if (!best.count(q.starts[i]) || c < best[q.starts[i]])
            {
                best[q.starts[i]] = c;
                heap.push({c, q.starts[i]});
            }
        }
        while (!heap.empty())
        {
            const Item top = heap.top();
            heap.pop();
            // A node is pushed again when its cost drops, and the older, dearer entry stays in the
            // heap; it is skipped here.
            if (top.first > best[top.second])
                continue;
            // Entries leave the heap in rising cost order, so the first goal popped is the
            // cheapest. A start that is also a goal returns its initial cost without any final
            // cost, since final costs are added on arrival over an edge.
            if (std::find(q.goals.begin(), q.goals.end(), top.second) != q.goals.end())
                return zvReal(top.first);
            auto it = adjacency.find(top.second);
            if (it == adjacency.end())
                continue;
            for (const RefEdge& e : it->second)
            {
                double c = top.first + e.cost;
                // The loop does not stop at the first match: a goal key listed twice adds both of
                // its final costs.
                for (size_t i = 0; i < q.goals.size(); ++i)
                    if (q.goals[i] == e.to && !q.finalCosts.empty())
                        c += q.finalCosts[i];
                if (!best.count(e.to) || c < best[e.to])
                {
                    best[e.to] = c;
                    heap.push({c, e.to});
                }
            }
        }
        // Costs here are never negative, so -1 can stand for an unreachable goal.
        return -1.0f;
    }
} // namespace

TEST(zvaiDirectedGraphSearchTest, MatchesDijkstraOnRandomTwoSectionGraphs)
{
    // The fixed seed makes the trials repeatable. All draws share this generator, so adding or
    // removing one changes everything drawn after it.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> coord(0.0f, 20.0f), extra(0.0f, 3.0f);
    int found = 0;
    for (int trial = 0; trial < 60; ++trial)
    {
        // Each section gets 2 to 41 nodes.
        const int n[2] = {int(rng() % 40) + 2, int(rng() % 40) + 2};
        std::vector<zvVector4f> positions[2];
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < n[s]; ++i)
                positions[s].push_back(zvVector4f(coord(rng), coord(rng), coord(rng)));
        std::map<zvUint32, std::vector<RefEdge>> adjacency;
        std::vector<EdgeSpec> edges[2];
        // An edge held back from the TestGraph constructor and added to the instance afterwards,
        // so that the search meets both kinds of storage.
        struct Owned
        {
            int node;
            zvUint32 target;
            zvReal cost;
            zvUint16 flags;
        };
        std::vector<Owned> owned[2];
        for (int s = 0; s < 2; ++s)
        {
            const int numEdges = n[s] * 3;
            for (int e = 0; e < numEdges; ++e)
            {
                const int from = int(rng() % zvUint32(n[s]));
                const bool external = rng() % 4 == 0;
                const int ts = external ? 1 - s : s;
                const int to = int(rng() % zvUint32(n[ts]));
                // The edge cost must not fall below the distance, or the straight-line estimate
                // could exceed the true cost and the search could settle for a dearer route. A
                // distance of 10 gives a cost of at least 10.21.
                const float d =
                    positions[s][size_t(from)].distanceTo<ZV_ACCURACY_FULL>(positions[ts][size_t(to)]).getReal();
                // Above the straight line even after rounding into 16 bits.
                const float cost = d * 1.02f + 0.01f + extra(rng);
                // Within a section the target is a plain node index; across sections it is a
                // packed key and the edge carries the external flag.
                const zvUint32 target = external ? key(ts, to) : zvUint32(to);
                const zvUint16 flags = external ? zvUint16(zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) : 0;
                zvHalf h;
                // The reference uses the cost as it reads back from 16 bits. With the unrounded
                // cost the sums could differ by more than the tolerance below.
                h.setRealRounded(cost);
                adjacency[key(s, from)].push_back({key(ts, to), h.getReal()});
                if (rng() % 3 == 0)
                    owned[s].push_back({from, target, cost, flags});
                else
                    edges[s].push_back({from, target, cost, flags});
            }
        }
        TestGraph g0(positions[0], edges[0], 0), g1(positions[1], edges[1], 1);
        TestGraph* graphs[2] = {&g0, &g1};
        for (int s = 0; s < 2; ++s)
            for (const Owned& o : owned[s])
                graphs[s]->addOwnedEdge(o.node, o.target, o.cost, o.flags);
        zvaiStreamingInfoArray infos;
        setSections(infos, {g0.m_instance, g1.m_instance});

        Query q;
        const int numStarts = 1 + int(rng() % 2), numGoals = 1 + int(rng() % 3);
        for (int i = 0; i < numStarts; ++i)
        {
            const int s = int(rng() % 2);
            q.starts.push_back(key(s, int(rng() % zvUint32(n[s]))));
            q.initialCosts.push_back(extra(rng));
        }
        for (int i = 0; i < numGoals; ++i)
        {
            const int s = int(rng() % 2);
            q.goals.push_back(key(s, int(rng() % zvUint32(n[s]))));
            q.finalCosts.push_back(extra(rng));
        }
        zvaiDirectedGraphVisitor visitor;
        visitor.setStreamingInfo(&infos);
        GraphRun run(visitor, q);
        const int status = run.finish();
        const zvReal expected = dijkstra(adjacency, q);
        if (expected < 0.0f)
        {
            EXPECT_EQ(2, status) << trial;
            continue;
        }
        ASSERT_EQ(1, status) << trial;
        ++found;
        const zvaiHashSearchState& state = run.m_search.m_state;
        const zvaiSearchStateNode* node = state.getNode(run.m_search.getLastClosedNode());
        // The tolerance is relative above 1 and absolute below: a cost of 50 may be off by 0.0005.
        EXPECT_NEAR(expected, node->m_gCost, 1e-5f * std::max(1.0f, expected)) << trial;
        // The parent chain runs along real edges back to a start.
        while (!node->hasFlag(zvaiSearchStateNode::NODE_START))
        {
            // An assertion, because a negative index must not reach getNodeAt().
            ASSERT_GE(node->m_parentIndex, 0);
            const zvaiSearchStateNode& parent = state.getNodeAt(node->m_parentIndex);
            const std::vector<RefEdge>& out = adjacency[parent.m_index];
            EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const RefEdge& e) { return e.to == node->m_index; }))
                << trial;
            node = &parent;
        }
        EXPECT_NE(q.starts.end(), std::find(q.starts.begin(), q.starts.end(), node->m_index));
    }
    // Guards against a pass in which most of the 60 trials had no route to compare.
    EXPECT_GT(found, 30);
}

TEST(zvaiDirectedGraphSearchTest, SearchesWithClusterGraphsFindTheRouteAndSettleClustersOnDemand)
{
    // A corridor of 12 nodes in three clusters of four, with a dead-end branch off node 2; the cluster
    // graph links neighbouring clusters both ways.
    std::vector<zvVector4f> positions;
    std::vector<EdgeSpec> edges;
    std::vector<zvUint32> clusters;
    for (int i = 0; i < 12; ++i)
    {
        positions.push_back(zvVector4f(zvReal(i), 0, 0));
        clusters.push_back(zvUint32(i / 4));
        if (i + 1 < 12)
        {
            // 1.1 for a step of length 1 keeps the estimate below the true cost.
            edges.push_back({i, zvUint32(i + 1), 1.1f});
            edges.push_back({i + 1, zvUint32(i), 1.1f});
        }
    }
    positions.push_back(zvVector4f(2, 5, 0));
    clusters.push_back(0);
    edges.push_back({2, 12, 5.5f});
    TestGraph g(positions, edges);
    g.setClusters(clusters);
    // Each cluster node sits at the middle of its four corridor nodes (0 to 3 average 1.5), and
    // 4.4 is four steps of 1.1.
    TestGraph c({zvVector4f(1.5f, 0, 0), zvVector4f(5.5f, 0, 0), zvVector4f(9.5f, 0, 0)},
                {{0, 1, 4.4f}, {1, 0, 4.4f}, {1, 2, 4.4f}, {2, 1, 4.4f}});
    zvaiStreamingInfoArray infos, clusterInfos;
    setSections(infos, {g.m_instance});
    setSections(clusterInfos, {c.m_instance});
    zvaiDirectedGraphVisitor visitor;
    visitor.setStreamingInfo(&infos);

    // Unlike in GraphRun the hierarchy needs real memory here, for the coarse search over the
    // clusters.
    SearchMemory memory, hierarchy(2048, 9728);
    zvaiDirectedGraphSearch search(memory.m_info, hierarchy.m_info);
    const zvUint32 start = 0, goal = 11;
    zvaiDirectedGraphSearch::StartGoalInfo info;
    info.m_startNodeKeys = &start;
    info.m_numStartNodes = 1;
    info.m_goalNodeKeys = &goal;
    info.m_numGoals = 1;
    zvTest::MessageCapture capture;
    search.startSearch(&visitor, &clusterInfos, info);
    EXPECT_EQ(0u, search.m_heuristic.getStartClusterKey());
    EXPECT_EQ(2u, search.m_heuristic.getGoalClusterKey(0));
    int status = 0;
    for (int i = 0; i < 100 && status == 0; ++i)
        status = search.iteration();
    ASSERT_EQ(1, status);
    zvHalf step;
    step.setRealRounded(1.1f);
    EXPECT_FLOAT_EQ(11.0f * step.getReal(), search.m_state.getNode(goal)->m_gCost);
    // The coarse search settled the clusters it was asked about, from the goal's cluster outward.
    const zvaiHashSearchState& coarse = search.m_heuristic.m_coarseSearch.m_state;
    // The coarse search runs backwards: the goal's cluster 2 is its start and the start's cluster
    // 0 its goal. The parent of cluster 0 is thus the next cluster on the way to the goal.
    EXPECT_TRUE(coarse.getNode(2)->hasFlag(zvaiSearchStateNode::NODE_START));
    EXPECT_TRUE(coarse.getNode(0)->hasFlag(zvaiSearchStateNode::NODE_GOAL));
    EXPECT_EQ(1u, search.m_heuristic.m_coarseSearch.getParent(0));
    EXPECT_TRUE(capture.text().empty()) << capture.text();
}
