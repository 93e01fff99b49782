/*
 * Tests the visitor that feeds a graph search, first alone, then with a single-node expansion and
 * finally under the full search. nextNode loads a node's original and owned edges into a cache,
 * nextEdge then picks one of them and yields the target key, and getCost prices that step, so the
 * calls are made in this order. Small test graphs place nodes on a line with chosen edge costs.
 * The expansion tests supply their own search state and open set, which must both hold the start
 * node before the expansion runs.
 */
#include "zvaiGraphTestGraphs.h"

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvaiGraphTest;

namespace
{
    // Estimates nothing, so the order of the open set depends on path cost alone.
    struct ZeroHeuristic
    {
        zvReal getHeuristic(zvUint32) const { return 0.0f; }
    };

    // Replaces the cost of a step by a fixed value and records what it was given. The recording
    // members are mutable because the overridden function is const, and the initial -1 would show
    // that no call took place.
    class ConstantModifier : public zvaiAstarCostModifier
    {
    public:
        explicit ConstantModifier(zvReal c) : m_cost(c) {}
        zvSimdReal getModifiedGraphCost(const DirectedGraphGetModifiedCostCallbackContext& context) const override
        {
            m_seenEdgeCost = context.m_edgeCost.getReal();
            m_seenAdjacent = context.m_nodePairInfo->m_adjacentNodeInfo.m_nodeKey;
            return zvSimdReal(m_cost);
        }
        zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& c) const override { return c.m_plainCost; }
        zvReal m_cost;
        mutable zvReal m_seenEdgeCost = -1.0f;
        mutable zvUint32 m_seenAdjacent = 0;
    };

    // Blocks the graph edges leading to one node, compared by its full key, and lets nav mesh
    // edges through.
    class RejectTarget : public zvaiAstarEdgeFilter
    {
    public:
        explicit RejectTarget(zvUint32 k) : m_rejected(k) {}
        bool isEnabledGraphEdge(const DirectedGraphIsEnabledCallbackContext& c) const override
        {
            return c.m_nodePairInfo->m_adjacentNodeInfo.m_nodeKey != m_rejected;
        }
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext&) const override { return true; }
        zvUint32 m_rejected;
    };

    std::vector<zvVector4f> line(int n)
    {
        std::vector<zvVector4f> p;
        for (int i = 0; i < n; ++i)
            p.push_back(zvVector4f(zvReal(i), 0, 0));
        return p;
    }
} // namespace

TEST(zvaiDirectedGraphVisitorTest, CachesOriginalThenOwnedEdgesWithFullTargetKeys)
{
    const zvUint32 external = key(7, 5);
    TestGraph g(line(4), {{0, 1, 1.0f}, {0, 2, 2.0f}, {1, 0, 1.0f}}, 3);
    g.addOwnedEdge(0, 3, 4.0f);
    // The flag marks a target that is already a full key into another section. The owned edge
    // above stores the plain index 3, which the cache turns into key(3, 3).
    g.addOwnedEdge(0, external, 8.0f, zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE);

    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    // Fills the cache from which the neighbour list, nextEdge and getCost below are served.
    ASSERT_TRUE(visitor.nextNode(key(3, 0), false));
    ASSERT_EQ(4, visitor.getNumCachedEdges());
    zvArray<int> neighbors;
    neighbors.reserve(4);
    visitor.getNeighbors(key(3, 0), neighbors);
    ASSERT_EQ(4, neighbors.getSize());
    // The owned run moved to a block of two when it grew; its first slot is free.
    const int owned = g.m_instance->getOwnedEdgeRun(0).m_startEdgeIndex;
    EXPECT_EQ(g.m_instance->getNumOriginalEdges() + 1, owned);
    // Neighbours are edge indices: the node's two original edges first, then its owned run. The
    // graph has three original edges, so the owned run begins at 4.
    const int expectedEdges[] = {0, 1, owned, owned + 1};
    const zvUint32 expectedTargets[] = {key(3, 1), key(3, 2), key(3, 3), external};
    const zvReal expectedCosts[] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedEdges[i], neighbors[i]);
        // Makes this edge the current one, which getCurrentEdge and getCost then refer to.
        const zvUint32 target = visitor.nextEdge(key(3, 0), neighbors[i], false);
        // The external target names a section this single graph does not hold, but the key stays.
        EXPECT_EQ(expectedTargets[i], visitor.getCurrentEdge()->m_target) << i;
        // The return value for the external edge is not compared, because section 7 has no graph
        // here.
        if (i < 3)
        {
            EXPECT_EQ(expectedTargets[i], target);
        }
        // The path cost of 10 so far is added to the edge cost, so the third edge gives 4 + 10 =
        // 14.
        EXPECT_EQ(expectedCosts[i] + 10.0f, visitor.getCost(key(3, 0), target, neighbors[i], 10.0f)) << i;
    }
    // The graph itself is untouched: only the cache holds full keys.
    EXPECT_EQ(1u, g.m_graph->m_edges[0].m_target);
}

TEST(zvaiDirectedGraphVisitorTest, CostsAddEveryFinalCostOfTheTargetAndModifiersNeverGoBelowZero)
{
    TestGraph g(line(3), {{0, 1, 2.0f}, {0, 2, 2.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    // Node 1 appears twice, so its final costs add up to 1 + 2 = 3. The 100 belongs to node 2 and
    // must not enter the cost of reaching node 1.
    const zvUint32 goals[] = {key(0, 1), key(0, 2), key(0, 1)};
    const zvReal finals[] = {1.0f, 100.0f, 2.0f};
    visitor.setGoals(goals, finals, 3);
    ASSERT_TRUE(visitor.nextNode(0, false));
    visitor.nextEdge(0, 0, false);
    EXPECT_EQ(5.0f + 2.0f + 3.0f, visitor.getCost(0, key(0, 1), 0, 5.0f));

    ConstantModifier negative(-5.0f);
    visitor.m_costModifier = &negative;
    // The modifier's -5 is raised to 0, so the step adds nothing to the 5 already paid.
    EXPECT_EQ(5.0f, visitor.getCost(0, key(0, 1), 0, 5.0f));
    // The modifier sees the edge's cost with the final costs, and the adjacent node.
    EXPECT_EQ(5.0f, negative.m_seenEdgeCost);
    EXPECT_EQ(key(0, 1), negative.m_seenAdjacent);
    ConstantModifier positive(0.5f);
    visitor.m_costModifier = &positive;
    // The modifier's result replaces edge and final costs together: 5 + 0.5, with neither the 2
    // nor the 3 added.
    EXPECT_EQ(5.5f, visitor.getCost(0, key(0, 1), 0, 5.0f));

    // Stored costs below 0 or not a number count as 0, as do final costs that bring a step below 0.
    visitor.m_costModifier = nullptr;
    for (const zvInt16 bits : {zvInt16(0xBF80), zvInt16(0x7FC0), zvInt16(0xFFC0)})
    {
        g.m_graph->m_edges[0].m_cost.setBits(bits);
        const zvReal negative[] = {-10.0f, -10.0f, -10.0f};
        // Node 1 collects two final costs of -10. With the stored cost counting as 0, the step
        // would be -20; it is held at 0 and the path cost stays 5.
        visitor.setGoals(goals, negative, 3);
        // Loads the node again, since the cache holds its own copies of the edges and would
        // otherwise keep the cost from before the change.
        ASSERT_TRUE(visitor.nextNode(0, false));
        visitor.nextEdge(0, 0, false);
        EXPECT_EQ(5.0f, visitor.getCost(0, key(0, 1), 0, 5.0f)) << bits;
    }
}

TEST(zvaiDirectedGraphVisitorTest, ExpansionStopsAtAFullStateAndStillClosesTheNode)
{
    TestGraph g(line(4), {{0, 1, 1.0f}, {0, 2, 1.0f}, {0, 3, 1.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    // Sized so that the state is full after two nodes, the start and its first neighbour.
    SearchMemory memory(8 * 16, 512 + 18 * 2);
    zvaiHashSearchState state;
    state.init(memory.m_info.m_searchStateBuffer, memory.m_info.m_searchStateSize);
    zvaiHeapOpenSet open;
    open.bind(memory.m_info.m_openSetBuffer, memory.m_info.m_openSetSize);
    ZeroHeuristic h;
    state.setStartNode(h, 0, 0.0f);
    open.insert(0, 0.0f);

    EXPECT_EQ(0u, zvaiDirectedGraphExpandNode(visitor, state, open, h));
    // Node 1 takes the last place. The edges to 2 and 3 find no room, yet the start node must
    // still end up closed and no longer open.
    EXPECT_EQ(2, state.getNumNodes());
    EXPECT_TRUE(state.getNode(0)->hasFlag(zvaiSearchStateNode::NODE_CLOSED));
    EXPECT_FALSE(state.getNode(0)->hasFlag(zvaiSearchStateNode::NODE_OPEN));
    EXPECT_EQ(1.0f, state.getNode(1)->m_gCost);
    // Asking for a node that the state could not take still yields one that can be read, with no
    // flags set.
    EXPECT_EQ(0, state.getNode(2)->m_flags);
    // Node 1 is the one left: the start was taken off the open set when it was expanded.
    EXPECT_EQ(1, open.getSize());
}

TEST(zvaiDirectedGraphVisitorTest, ACheaperCostReopensAClosedNodeAndFiltersSkipSteps)
{
    TestGraph g(line(3), {{0, 1, 2.0f}, {0, 2, 1.0f}});
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    SearchMemory memory;
    zvaiHashSearchState state;
    state.init(memory.m_info.m_searchStateBuffer, memory.m_info.m_searchStateSize);
    zvaiHeapOpenSet open;
    open.bind(memory.m_info.m_openSetBuffer, memory.m_info.m_openSetSize);
    ZeroHeuristic h;
    // Plants node 1 as closed at cost 10. The edge from the start reaches it at 0 + 2 = 2, which
    // is cheaper and must open it again.
    zvaiSearchStateNode* closed = state.getOrCreateNode(1);
    closed->m_gCost = 10.0f;
    closed->m_flags = zvaiSearchStateNode::NODE_CLOSED;
    state.setStartNode(h, 0, 0.0f);
    open.insert(0, 0.0f);
    // Without the filter, node 2 would be entered at cost 1 and the open set would hold two nodes.
    RejectTarget filter(2);
    visitor.m_edgeFilter = &filter;

    zvaiDirectedGraphExpandNode(visitor, state, open, h);
    const zvaiSearchStateNode* reopened = state.getNode(1);
    EXPECT_EQ(2.0f, reopened->m_gCost);
    EXPECT_TRUE(reopened->hasFlag(zvaiSearchStateNode::NODE_OPEN));
    EXPECT_FALSE(reopened->hasFlag(zvaiSearchStateNode::NODE_CLOSED));
    // The parent is stored as a position in the state's node storage, so it is looked up with
    // getNodeAt; the key found there is the start's 0.
    EXPECT_EQ(0, state.getNodeAt(reopened->m_parentIndex).m_index);
    // The filtered neighbour got a node but no cost.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(state.getNode(2)->m_gCost));
    ASSERT_EQ(1, open.getSize());
    EXPECT_EQ(1u, open.getPair(0).m_index);
}

TEST(zvaiDirectedGraphVisitorTest, MissingSectionGraphsAreReportedAndSkipped)
{
    TestGraph section0(line(2),
                       {{0, 1, 1.0f}, {0, key(3, 0), 1.0f, zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE}});
    zvaiStreamingInfoArray infos;
    // Section 3 has an entry, but its graph is null, so the lookup reaches an empty entry instead
    // of running past the array.
    setSections(infos, {section0.m_instance, nullptr, nullptr, nullptr});
    zvaiDirectedGraphVisitor visitor;
    visitor.setStreamingInfo(&infos);
    const char* tail = ". Make sure to specify the graph in e.g. zvaiWorld::loadNavMeshInstance, or disable "
                       "hierarchical A*.";
    {
        // A capture per block keeps the two reports apart: following an edge into the section
        // names m_outgoingGraph, and entering a node there names m_incomingGraph.
        zvTest::MessageCapture capture;
        ASSERT_TRUE(visitor.nextNode(key(0, 0), false));
        EXPECT_EQ(key(0, 1), visitor.nextEdge(key(0, 0), 0, false));
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, visitor.nextEdge(key(0, 0), 1, false));
        EXPECT_TRUE(capture.contains(std::string("m_outgoingGraph\nNull graph at section index 3") + tail))
            << capture.text();
    }
    {
        zvTest::MessageCapture capture;
        // A refused node leaves the cache empty, so no edges of the node visited before remain.
        EXPECT_FALSE(visitor.nextNode(key(3, 0), false));
        EXPECT_EQ(0, visitor.getNumCachedEdges());
        EXPECT_TRUE(capture.contains(std::string("m_incomingGraph\nNull graph at section index 3") + tail));
    }

    // A search through the same sections ignores the edge and refuses a goal there.
    SearchMemory memory, hierarchy(0, 0);
    zvaiDirectedGraphSearch search(memory.m_info, hierarchy.m_info);
    const zvUint32 start = key(0, 0);
    const zvUint32 goal = key(3, 0);
    zvaiDirectedGraphSearch::StartGoalInfo info;
    info.m_startNodeKeys = &start;
    info.m_numStartNodes = 1;
    info.m_goalNodeKeys = &goal;
    info.m_numGoals = 1;
    zvTest::MessageCapture capture;
    zvaiDirectedGraphVisitor fresh;
    fresh.setStreamingInfo(&infos);
    search.startSearch(&fresh, nullptr, info);
    int status = 0;
    // The status stays 0 while the search runs; the count keeps a search that never finishes from
    // hanging the test.
    for (int i = 0; i < 10 && status == 0; ++i)
        status = search.iteration();
    // 2 is the end without a reached goal, in contrast to the 1 expected in the next test. The
    // goal key was refused at the start, so its node never got the goal flag.
    EXPECT_EQ(2, status);
    EXPECT_FALSE(search.m_state.getNode(goal)->hasFlag(zvaiSearchStateNode::NODE_GOAL));
}

TEST(zvaiDirectedGraphVisitorTest, AGoalBehindTheThirtiethEdgeIsFound)
{
    std::vector<EdgeSpec> edges;
    // All thirty edges cost the same and the goal lies behind the last one, so an expansion that
    // stopped early would miss it.
    for (int i = 1; i <= 30; ++i)
        edges.push_back({0, zvUint32(i), 1.0f});
    TestGraph g(line(31), edges);
    zvaiDirectedGraphVisitor visitor;
    visitor.setSingleGraph(g.m_instance);
    SearchMemory memory, hierarchy(0, 0);
    zvaiDirectedGraphSearch search(memory.m_info, hierarchy.m_info);
    const zvUint32 start = 0;
    const zvUint32 goal = 30;
    zvaiDirectedGraphSearch::StartGoalInfo info;
    info.m_startNodeKeys = &start;
    info.m_numStartNodes = 1;
    info.m_goalNodeKeys = &goal;
    info.m_numGoals = 1;
    search.startSearch(&visitor, nullptr, info);
    int status = 0;
    // The limit of 100 is well above the 31 nodes of the graph.
    for (int i = 0; i < 100 && status == 0; ++i)
        status = search.iteration();
    EXPECT_EQ(1, status);
    EXPECT_EQ(goal, search.getLastClosedNode());
    // The goal is reached directly from the start, over one edge of cost 1.
    EXPECT_EQ(1.0f, search.m_state.getNode(goal)->m_gCost);
}
