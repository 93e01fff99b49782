/*
 * Exercises the graph container through its growth, failure, copy and swap paths, starting from a
 * three-node chain that a helper builds. Node records, positions and node data words have to keep
 * matching lengths, as do edge records and edge data words, so the tests read the arrays directly
 * after a resize or a refused allocation. Recognisable data values (10 n, 100 + e, uid 7) show
 * whether contents were kept, zeroed, copied or exchanged.
 */
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiDirectedGraphExplicitCost Graph;

    /// Nodes 0 -> 1 -> 2 along x, node data 2 words (10 n, 10 n + 1), edge data 1 word (100 + e).
    void buildChain(Graph& graph)
    {
        // Both stridings are set before any record exists, so the later expansions size the data
        // arrays too: 3 nodes at 2 words give the 6 words written below. The ASSERT_ macros also
        // require this helper to return void.
        ASSERT_TRUE(graph.setNodeDataStriding(2, 0).isSuccess());
        ASSERT_TRUE(graph.setEdgeDataStriding(1, 0).isSuccess());
        Graph::Node* nodes = graph.expandNodesBy(3);
        ASSERT_NE(nodes, nullptr);
        Graph::Edge* edges = graph.expandEdgesBy(2);
        ASSERT_NE(edges, nullptr);
        for (int n = 0; n < 3; ++n)
        {
            // Edge n belongs to node n, so nodes 0 and 1 own one edge and node 2 ends the chain
            // with an empty run. Its start index of 0 refers to nothing, because the count is 0.
            nodes[n].m_startEdgeIndex = n < 2 ? n : 0;
            nodes[n].m_numEdges = n < 2 ? 1 : 0;
            graph.m_positions[n] = zvVector4f(float(n), 0.0f, 0.0f, 0.0f);
            graph.m_nodeData[2 * n] = zvUint32(10 * n);
            graph.m_nodeData[2 * n + 1] = zvUint32(10 * n + 1);
        }
        for (int e = 0; e < 2; ++e)
        {
            edges[e].m_cost.setReal(1.0f);
            edges[e].m_flags = 0;
            edges[e].m_target = zvUint32(e + 1);
            graph.m_edgeData[e] = zvUint32(100 + e);
        }
        graph.m_streamingSets.pushBack(zvaiStreamingSet());
        // A non-default uid lets the copy and swap tests tell this streaming set from a freshly
        // made one.
        graph.m_streamingSets[0].m_thisUid = 7;
    }

    // Turns the engine array into a std::vector, so that one EXPECT_EQ compares length and
    // contents together.
    std::vector<zvUint32> words(const zvArray<zvUint32>& a)
    {
        return std::vector<zvUint32>(a.begin(), a.end());
    }
} // namespace

TEST(zvaiDirectedGraphExplicitCostTest, GrowingZeroesTheDataAndShrinkingKeepsTheStorage)
{
    Graph graph;
    buildChain(graph);
    EXPECT_TRUE(graph.validate());
    // A negative count is refused with null, and the node count must stay at 3.
    EXPECT_EQ(nullptr, graph.expandNodesBy(-1));
    EXPECT_EQ(3, graph.getNumNodes());

    ASSERT_TRUE(graph.setNumNodes(5).isSuccess());
    EXPECT_EQ(5, graph.m_positions.getSize());
    // Five nodes at 2 words make 10: the six old words keep their place and the four new ones are
    // zero.
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 10, 11, 20, 21, 0, 0, 0, 0}), words(graph.m_nodeData));
    // Read after the growth to 5, so the comparison below shows that shrinking to 2 drops elements
    // without giving memory back.
    const int nodeCapacity = graph.m_nodes.getCapacity();
    ASSERT_TRUE(graph.setNumNodes(2).isSuccess());
    EXPECT_EQ(2, graph.m_positions.getSize());
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 10, 11}), words(graph.m_nodeData));
    EXPECT_EQ(nodeCapacity, graph.m_nodes.getCapacity());
    EXPECT_TRUE(graph.setNumNodes(-1).isFailure());

    // The same rule with one word per edge: growing from 2 to 3 appends a single zero, and
    // shrinking to 1 leaves just the word of edge 0.
    ASSERT_TRUE(graph.setNumEdges(3).isSuccess());
    EXPECT_EQ((std::vector<zvUint32>{100, 101, 0}), words(graph.m_edgeData));
    ASSERT_TRUE(graph.setNumEdges(1).isSuccess());
    EXPECT_EQ((std::vector<zvUint32>{100}), words(graph.m_edgeData));

    // Without data words only the records grow.
    Graph bare;
    ASSERT_NE(nullptr, bare.expandEdgesBy(4));
    EXPECT_EQ(4, bare.getNumEdges());
    EXPECT_EQ(0, bare.m_edgeData.getSize());
}

TEST(zvaiDirectedGraphExplicitCostTest, RefusedMemoryLeavesTheGraphAsItWas)
{
    // Every block of the test comes from malloc, so that the refusing heaps may free each other's.
    zvTest::FailingAllocator plenty;
    zvTest::ScopedHeap outer(plenty);
    Graph graph;
    buildChain(graph);
    Graph copied;
    bool expanded = false;
    bool copiedWhole = false;
    // Raises the allowance by one per round, so that failure is met at successive allocations
    // inside the two operations. The loop ends once both have succeeded, and the limit of 16 ends
    // it if one never does.
    for (int granted = 0; granted < 16 && !(expanded && copiedWhole); ++granted)
    {
        zvTest::FailingAllocator failing(granted);
        zvTest::ScopedHeap heap(failing);
        if (!expanded)
        {
            expanded = graph.expandNodesBy(64) != nullptr;
            if (!expanded)
            {
                // Several arrays grow in one expansion, so a refusal at a later one must not leave
                // an earlier one longer: 3 nodes, 3 positions and 3 * 2 = 6 data words remain.
                EXPECT_EQ(3, graph.getNumNodes()) << granted;
                EXPECT_EQ(3, graph.m_positions.getSize()) << granted;
                EXPECT_EQ(6, graph.m_nodeData.getSize()) << granted;
            }
        }
        // The copy draws on the same allocator as the expansion attempted just before it in this
        // round.
        if (!copiedWhole)
        {
            copiedWhole = copied.copy(graph).isSuccess();
            if (!copiedWhole)
            {
                // A failed copy leaves the target empty, not half filled, so the next round can
                // try again on the same object.
                EXPECT_EQ(0, copied.getNumNodes()) << granted;
                EXPECT_EQ(0, copied.m_streamingSets.getSize()) << granted;
            }
        }
    }
    EXPECT_TRUE(expanded);
    EXPECT_TRUE(copiedWhole);
    // 3 + 64 = 67: the copy that succeeded was taken after the expansion had gone through.
    EXPECT_EQ(67, copied.getNumNodes());
}

TEST(zvaiDirectedGraphExplicitCostTest, CopiesAreIndependentAndSwapsExchangeEverything)
{
    Graph graph;
    buildChain(graph);
    Graph copy;
    ASSERT_TRUE(copy.copy(graph).isSuccess());
    EXPECT_TRUE(copy.validate());
    EXPECT_EQ(2, copy.m_nodeDataStriding);
    EXPECT_EQ(1, copy.m_edgeDataStriding);
    EXPECT_EQ(words(graph.m_nodeData), words(copy.m_nodeData));
    EXPECT_EQ(words(graph.m_edgeData), words(copy.m_edgeData));
    ASSERT_EQ(1, copy.m_streamingSets.getSize());
    EXPECT_EQ(7u, copy.m_streamingSets[0].m_thisUid);
    // Distinct storage is what makes the writes below invisible to the source graph.
    EXPECT_NE(graph.m_nodes.begin(), copy.m_nodes.begin());
    copy.m_edges[0].m_target = 2;
    // Besides testing independence, the 99 marks this copy, so that the swap below can be
    // followed.
    copy.m_nodeData[0] = 99;
    EXPECT_EQ(1u, graph.m_edges[0].m_target);
    EXPECT_EQ(0u, graph.m_nodeData[0]);
    // Copying a graph onto itself must succeed; the swap checks below then still find its three
    // nodes and the 99.
    EXPECT_TRUE(copy.copy(copy).isSuccess());

    // Differs from the chain in node count, striding and streaming sets, so a member left out of
    // the swap would show up in one of the checks below.
    Graph other;
    ASSERT_NE(nullptr, other.expandNodesBy(1));
    other.m_nodes[0].m_startEdgeIndex = 0;
    other.m_nodes[0].m_numEdges = 0;
    other.m_positions[0] = zvVector4f(5.0f, 5.0f, 5.0f, 0.0f);
    other.swap(copy);
    EXPECT_EQ(1, copy.getNumNodes());
    EXPECT_EQ(0, copy.m_nodeDataStriding);
    EXPECT_EQ(0, copy.m_streamingSets.getSize());
    EXPECT_EQ(3, other.getNumNodes());
    EXPECT_EQ(2, other.m_nodeDataStriding);
    EXPECT_EQ(99u, other.m_nodeData[0]);
    EXPECT_EQ(1, other.m_streamingSets.getSize());
    EXPECT_TRUE(other.validate());
}
