/*
 * Tests an instance bound to a shared graph: finding the closest node, and keeping extra edges per
 * node that the graph itself does not hold. Such owned edges lie in one contiguous run per node,
 * and a run that grows moves to another block while its old slots go to free lists sorted by block
 * size. Edge records, user counters and data words are parallel arrays that must move together, so
 * the helper tags all of them with the same value. Hand-made layouts check single allocation
 * choices, and a seeded sequence compares the instance with a simple model. Calls to validate()
 * check the bookkeeping along the way.
 */
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

TEST(zvaiDirectedGraphInstanceTest, ClosestNodeTakesTheLowerIndexOnTiesAndNeverANaNNode)
{
    struct Case
    {
        std::vector<zvVector4f> positions;
        zvVector4f point;
        zvaiPackedKey expected;
    };
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    // In order: no nodes gives the invalid key; two nodes at distance 1 give index 0; a farther
    // node before two tied ones gives index 1; a NaN position loses even to a distant node; and a
    // NaN position alone gives the invalid key. Ordered comparisons with NaN are false, so such a
    // node can't win a "closer than" test.
    const Case cases[] = {
        {{}, zvVector4f(0, 0, 0, 0), ZVAI_INVALID_PACKED_KEY},
        {{zvVector4f(-1, 0, 0, 0), zvVector4f(1, 0, 0, 0)}, zvVector4f(0, 0, 0, 0), 0},
        {{zvVector4f(5, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 0, 0, 0)}, zvVector4f(0, 0, 0, 0), 1},
        {{zvVector4f(nan, 0, 0, 0), zvVector4f(9, 9, 9, 0)}, zvVector4f(0, 0, 0, 0), 1},
        {{zvVector4f(nan, 0, 0, 0)}, zvVector4f(0, 0, 0, 0), ZVAI_INVALID_PACKED_KEY},
    };
    for (const Case& c : cases)
    {
        // Graph and instance are created with new and given up through removeReference at the end
        // of the loop body, not deleted directly.
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        for (const zvVector4f& p : c.positions)
        {
            graph->m_positions.pushBack(p);
            graph->m_nodes.pushBack({0, 0});
        }
        zvaiDirectedGraphInstance* instance = new zvaiDirectedGraphInstance();
        // The section uid 3 does not enter the key: until a runtime id is set, the expected key is
        // the bare node index.
        instance->init(graph, 3);
        EXPECT_EQ(c.expected, instance->getClosestNode(c.point)) << c.positions.size();
        // The section part follows the runtime id once the section is loaded.
        instance->setRuntimeId(2);
        if (c.expected != ZVAI_INVALID_PACKED_KEY)
        {
            // The runtime id sits above the 22 bits of the node index: index 1 in section 2 gives
            // (2 << 22) | 1 = 8388609. The invalid key is left out above because it is not a node
            // index to combine.
            EXPECT_EQ((2u << 22) | c.expected, instance->getClosestNode(c.point));
        }
        instance->removeReference();
        graph->removeReference();
    }
}

namespace
{
    /// A graph of n nodes without edges, bound to a new instance.
    struct OwnedEdgeGraph
    {
        explicit OwnedEdgeGraph(int n, int edgeDataStriding = 0)
        {
            m_graph = new zvaiDirectedGraphExplicitCost();
            for (int i = 0; i < n; ++i)
            {
                m_graph->m_positions.pushBack(zvVector4f(zvReal(i), 0, 0));
                m_graph->m_nodes.pushBack({0, 0});
            }
            // Has to come before init, which takes the striding over from the graph. A later
            // change reaches the instance through updateFromOriginalGraph.
            m_graph->setEdgeDataStriding(edgeDataStriding, 0);
            m_instance = new zvaiDirectedGraphInstance();
            m_instance->init(m_graph, 1);
        }
        ~OwnedEdgeGraph()
        {
            // The instance goes first, while this object still holds the graph it is bound to.
            m_instance->removeReference();
            m_graph->removeReference();
        }
        // The destructor gives up one reference to each object, so a copied helper would give up
        // the same references twice.
        OwnedEdgeGraph(const OwnedEdgeGraph&) = delete;
        OwnedEdgeGraph& operator=(const OwnedEdgeGraph&) = delete;

        /// Adds an owned edge to node n targeting t; its data word (when there is one) is t too.
        void add(int n, zvUint32 t)
        {
            zvaiDirectedGraphInstance::EdgeData* data;
            zvInt32* count;
            zvaiDirectedGraphExplicitCost::Edge* e = m_instance->addEdgeForNode(n, data, &count);
            ASSERT_NE(nullptr, e);
            // Target, user counter and data word all receive t, so a slot whose parts were moved
            // separately can be recognised. With a striding of 0 there is no data word and the
            // pointer is null.
            e->m_target = t;
            *count = zvInt32(t);
            if (data)
                *data = t;
        }
        // Returns the targets in run order. The order matters to callers, because removal fills
        // the gap with the last edge instead of shifting the rest.
        std::vector<zvUint32> targets(int n) const
        {
            std::vector<zvUint32> out;
            const zvaiInstancedEdgeRun run = m_instance->getOwnedEdgeRun(n);
            for (int k = 0; k < run.m_numEdges; ++k)
                out.push_back(m_instance->getEdge(run.m_startEdgeIndex + k).m_target);
            return out;
        }
        // Entry k lists the start slots of free blocks of k + 1 edges, so {{5}, {0}} means one
        // free slot at 5 and a free pair at 0..1. Empty lists are kept, and so count in
        // comparisons.
        std::vector<std::vector<int>> freeLists() const
        {
            std::vector<std::vector<int>> out;
            for (int k = 0; k < m_instance->m_freeEdgeBlocks.getSize(); ++k)
            {
                const zvArray<zvInt32>& list = m_instance->m_freeEdgeBlocks[k].m_blocks;
                out.emplace_back(list.begin(), list.end());
            }
            return out;
        }

        zvaiDirectedGraphExplicitCost* m_graph;
        zvaiDirectedGraphInstance* m_instance;
    };

    typedef std::vector<std::vector<int>> Lists;
} // namespace

TEST(zvaiDirectedGraphInstanceTest, OwnedRunsMoveThroughTheFreeBlockLists)
{
    {
        // A run of one, removed again: its slot is a free block of one and the node has no run.
        OwnedEdgeGraph g(3);
        g.add(0, 7);
        // The graph has no edges of its own, so the index of the first owned edge is 0.
        EXPECT_EQ(0, g.m_instance->getOwnedEdgeRun(0).m_startEdgeIndex);
        EXPECT_EQ(1, g.m_instance->getOwnedEdgeRun(0).m_numEdges);
        g.m_instance->removeOwnedEdge(0, 0);
        // A node whose last owned edge is gone reports start -1 and count 0, the same as having no
        // run.
        EXPECT_EQ(-1, g.m_instance->getOwnedEdgeRun(0).m_startEdgeIndex);
        EXPECT_EQ(0, g.m_instance->getOwnedEdgeRun(0).m_numEdges);
        EXPECT_EQ(0, g.m_instance->m_userEdgeCount[0]);
        EXPECT_EQ((Lists{{0}}), g.freeLists());
        EXPECT_TRUE(g.m_instance->validate());
        // The next run of one takes that block rather than new storage.
        g.add(1, 8);
        EXPECT_EQ(0, g.m_instance->getOwnedEdgeRun(1).m_startEdgeIndex);
        // The count stays at 1, which shows that slot 0 was used again and nothing was appended.
        EXPECT_EQ(1, g.m_instance->getNumOwnedEdges());
    }
    // One storage layout and the result of adding a third edge to node 0. Its run of two can't
    // grow in place, so a block of three must be found and the pair at 0..1 becomes free; that is
    // why 0 appears in the second list of each expected result.
    struct Case
    {
        const char* name;
        /// Owned storage: node 0's run of two at 0..1, node 1's run of one at usedSlot (or none),
        /// every other slot in the free blocks {start, size}.
        int numOwned;
        int usedSlot;
        std::vector<std::pair<int, int>> blocks;
        int expectedStart;
        int expectedNumOwned;
        Lists expectedLists;
    };
    // With no free block, three slots are appended: 2 + 3 = 5. A block of exactly three at 2 is
    // preferred to the four at 5. A block of four at 2 gives up 2..4 and slot 5 returns as a
    // single. Singles 2, 3 and 4 join into a block of three; slot 5 is in use there, so they are
    // not a free tail. A free slot 2 at the end is dropped first, so the new run starts at 2 and
    // ends the storage at 5 instead of 6.
    const Case cases[] = {
        {"new storage", 2, -1, {}, 2, 5, Lists{{}, {0}}},
        {"a block of three before a larger one", 9, -1, {{2, 3}, {5, 4}}, 2, 9, Lists{{}, {0}, {}, {5}}},
        {"a larger block, its remainder re-listed", 6, -1, {{2, 4}}, 2, 6, Lists{{5}, {0}, {}, {}}},
        // No block fits: touching blocks are joined before the storage grows.
        {"single slots joined", 6, 5, {{2, 1}, {3, 1}, {4, 1}}, 2, 6, Lists{{}, {0}, {}}},
        // A free tail goes back to the arrays before new storage is appended.
        {"a free tail given back", 3, -1, {{2, 1}}, 2, 5, Lists{{}, {0}}},
    };
    for (const Case& c : cases)
    {
        OwnedEdgeGraph g(3, 1);
        zvaiDirectedGraphInstance& in = *g.m_instance;
        // The arrays are filled by hand to reach layouts directly. Their lengths must agree, and
        // with a data striding of 1 the data array has one word per edge.
        in.m_ownedEdges.setSize(c.numOwned);
        in.m_userEdgeCount.setSize(c.numOwned);
        in.m_ownedEdgeData.setSize(c.numOwned);
        for (int e = 0; e < c.numOwned; ++e)
        {
            // 90 marks slots outside node 0's run, so moving the wrong slot would show up as a 90
            // among the values 1, 2, 3.
            in.m_ownedEdges[e] = zvaiDirectedGraphExplicitCost::Edge{zvHalf(), 0, 90};
            in.m_userEdgeCount[e] = 0;
            in.m_ownedEdgeData[e] = 90;
        }
        for (int k = 0; k < 2; ++k)
        {
            in.m_ownedEdges[k].m_target = zvUint32(k + 1);
            in.m_userEdgeCount[k] = k + 1;
            in.m_ownedEdgeData[k] = zvUint32(k + 1);
        }
        // The map leads from a node to its entry in m_instancedNodes. The size is read before the
        // push, when it equals the index the new entry will get.
        in.m_nodeMap[0] = in.m_instancedNodes.getSize();
        in.m_instancedNodes.pushBack(zvaiInstancedEdgeRun{0, 2});
        if (c.usedSlot >= 0)
        {
            in.m_nodeMap[1] = in.m_instancedNodes.getSize();
            in.m_instancedNodes.pushBack(zvaiInstancedEdgeRun{c.usedSlot, 1});
        }
        for (const std::pair<int, int>& b : c.blocks)
        {
            // Blocks of n edges belong in list n - 1, so the lists are extended until that index
            // exists.
            while (in.m_freeEdgeBlocks.getSize() < b.second)
                in.m_freeEdgeBlocks.pushBack(zvaiDirectedGraphInstance::FreeBlockList());
            in.m_freeEdgeBlocks[b.second - 1].m_blocks.pushBack(b.first);
        }
        // Confirms that the hand-made layout is consistent, so that a later failure comes from the
        // add or the remove.
        ASSERT_TRUE(in.validate()) << c.name;

        g.add(0, 3);
        const zvaiInstancedEdgeRun run = in.getOwnedEdgeRun(0);
        EXPECT_EQ(c.expectedStart, run.m_startEdgeIndex) << c.name;
        EXPECT_EQ(c.expectedNumOwned, in.getNumOwnedEdges()) << c.name;
        EXPECT_EQ(c.expectedLists, g.freeLists()) << c.name;
        // Edges, counters and data words moved together.
        EXPECT_EQ((std::vector<zvUint32>{1, 2, 3}), g.targets(0)) << c.name;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(zvUint32(k + 1), in.m_ownedEdgeData[run.m_startEdgeIndex + k]) << c.name;
            EXPECT_EQ(k + 1, in.m_userEdgeCount[run.m_startEdgeIndex + k]) << c.name;
        }
        EXPECT_TRUE(in.validate()) << c.name;

        // Removing the first of three moves the third into its place; the last slot is freed.
        in.removeOwnedEdge(0, run.m_startEdgeIndex);
        EXPECT_EQ((std::vector<zvUint32>{3, 2}), g.targets(0)) << c.name;
        EXPECT_EQ(3u, in.m_ownedEdgeData[run.m_startEdgeIndex]) << c.name;
        // For a run starting at 2, edge 4 moves into slot 2 and slot 4 becomes a free single. It
        // is appended to the first list, behind singles already there such as slot 5 in the
        // remainder case.
        EXPECT_EQ(run.m_startEdgeIndex + 2, g.freeLists()[0].back()) << c.name;
        EXPECT_TRUE(in.validate()) << c.name;
    }
}

TEST(zvaiDirectedGraphInstanceTest, ValidationChecksEveryEdgeOfEveryFreeBlock)
{
    OwnedEdgeGraph g(2);
    g.add(0, 1);
    g.add(0, 2);
    g.add(0, 3);
    ASSERT_TRUE(g.m_instance->validate());
    // Growing from one edge to three moves the run from 0 to 1..2 and then to 3..5. Slot 0 is left
    // as a free single and 1..2 as a free pair, so start is 3 here.
    const int start = g.m_instance->getOwnedEdgeRun(0).m_startEdgeIndex;
    struct Case
    {
        const char* name;
        int listIndex;
        int blockStart;
    };
    // Each block overlaps the run only past its first edge, or leaves an unused edge unlisted.
    const Case cases[] = {
        {"block of three ending in the run", 2, start - 2},
        {"block of two ending in the run", 1, start - 1},
        {"block past the owned edges", 0, g.m_instance->getNumEdges()},
    };
    // A new graph per case keeps one planted block from affecting the next. It repeats the same
    // three adds, so start, taken from g, holds for it too.
    for (const Case& c : cases)
    {
        OwnedEdgeGraph bad(2);
        bad.add(0, 1);
        bad.add(0, 2);
        bad.add(0, 3);
        while (bad.m_instance->m_freeEdgeBlocks.getSize() <= c.listIndex)
            bad.m_instance->m_freeEdgeBlocks.pushBack(zvaiDirectedGraphInstance::FreeBlockList());
        bad.m_instance->m_freeEdgeBlocks[c.listIndex].m_blocks.pushBack(c.blockStart);
        // Opened after the setup, so the lines it holds come from the validation and show that the
        // failure is reported as well as returned.
        zvTest::MessageCapture capture;
        EXPECT_FALSE(bad.m_instance->validate()) << c.name;
        EXPECT_FALSE(capture.lines().empty()) << c.name;
    }
    // Forgetting a free block leaves owned edges that are neither used nor free.
    g.m_instance->m_freeEdgeBlocks[1].m_blocks.clear();
    zvTest::MessageCapture capture;
    EXPECT_FALSE(g.m_instance->validate());
    EXPECT_TRUE(capture.contains("edgeIsFree.get(e)"));
}

TEST(zvaiDirectedGraphInstanceTest, ReadOnlyInstancesRefuseEveryChange)
{
    OwnedEdgeGraph g(2);
    // Declared after g, and so destroyed before g releases the graph that this instance reads.
    zvaiDirectedGraphInstance temp;
    temp.tempInit(g.m_graph);
    EXPECT_EQ(0, temp.getRuntimeId());
    EXPECT_EQ(2, temp.getNumNodes());
    zvTest::MessageCapture capture;
    zvaiDirectedGraphInstance::EdgeData* data = nullptr;
    EXPECT_EQ(nullptr, temp.addEdgeForNode(0, data));
    temp.removeOwnedEdge(0, 0);
    // One message from the refused add and one from the refused remove.
    EXPECT_EQ(2, capture.count("Can't instance nodes if zvaiDirectedGraphInstance::tempInit was used"));
    EXPECT_EQ(0, temp.getNumOwnedEdges());
    // The node map stays empty for a read-only instance, and validation has to accept that.
    EXPECT_TRUE(temp.m_nodeMap.isEmpty());
    EXPECT_TRUE(temp.validate());
    // A bound instance is not bound again.
    g.m_instance->init(g.m_graph, 9);
    // The uid is still the 1 given by the helper, not 9: the second init reports the failed
    // condition and changes nothing here.
    EXPECT_EQ(1u, g.m_instance->getSectionUid());
    EXPECT_TRUE(capture.contains("!m_originalGraph"));
}

TEST(zvaiDirectedGraphInstanceTest, DataStridingsFollowTheGraph)
{
    struct Case
    {
        int from;
        int to;
        std::vector<zvUint32> before;
        std::vector<zvUint32> after;
    };
    // Two edges; fill value 7.
    const Case cases[] = {
        {0, 2, {}, {7, 7, 7, 7}},
        {3, 1, {1, 2, 3, 4, 5, 6}, {1, 4}},
        {2, 0, {1, 2, 3, 4}, {}},
        {1, 3, {1, 2}, {1, 7, 7, 2, 7, 7}},
    };
    for (const Case& c : cases)
    {
        zvaiDirectedGraphExplicitCost graph;
        graph.m_edges.setSize(2);
        // The field is written directly so that the starting words can be chosen freely; the
        // setter under test runs once, on the finished layout.
        graph.m_edgeDataStriding = c.from;
        for (zvUint32 w : c.before)
            graph.m_edgeData.pushBack(w);
        ASSERT_TRUE(graph.setEdgeDataStriding(c.to, 7).isSuccess());
        EXPECT_EQ(c.to, graph.m_edgeDataStriding);
        EXPECT_EQ(c.after, std::vector<zvUint32>(graph.m_edgeData.begin(), graph.m_edgeData.end())) << c.from;
    }

    // An instance copies the graph's edge striding, and re-lays its owned data when it changes.
    OwnedEdgeGraph g(2, 1);
    EXPECT_EQ(1, g.m_instance->getEdgeDataStriding());
    g.add(0, 5);
    g.add(1, 6);
    ASSERT_TRUE(g.m_graph->setEdgeDataStriding(2, 0).isSuccess());
    // Changing the graph alone does not re-lay the instance's owned words; this call does. The
    // words 5 and 6 become the pairs 5 0 and 6 0.
    ASSERT_TRUE(g.m_instance->updateFromOriginalGraph().isSuccess());
    EXPECT_EQ(2, g.m_instance->getEdgeDataStriding());
    EXPECT_EQ((std::vector<zvUint32>{5, 0, 6, 0}),
              std::vector<zvUint32>(g.m_instance->m_ownedEdgeData.begin(), g.m_instance->m_ownedEdgeData.end()));
    EXPECT_TRUE(g.m_instance->validate());
}

TEST(zvaiDirectedGraphInstanceTest, SeededAddsAndRemovesStayValidAndRecycleStorage)
{
    for (zvUint32 seed = 1; seed <= 8; ++seed)
    {
        OwnedEdgeGraph g(6, 1);
        zvUint32 state = seed * 2654435761u;
        // A small generator with its own state, so a failing seed and step can be repeated
        // exactly. The unsigned arithmetic wraps by definition, and the shift drops the low bits,
        // which repeat with short periods in such a generator.
        auto next = [&state]()
        {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        std::vector<std::vector<zvUint32>> model(6);
        // Labels are not reused within a seed, so a value identifies one edge in the target,
        // counter and data arrays alike.
        zvUint32 label = 1;
        int largest = 0;
        for (int step = 0; step < 2000; ++step)
        {
            const int node = int(next() % 6);
            std::vector<zvUint32>& m = model[size_t(node)];
            // An empty run must add and a run of four must remove; in between a random bit
            // decides. This keeps m.size() above 0 in the branch that takes a remainder by it.
            if (m.size() < 4 && (m.empty() || next() % 2 == 0))
            {
                g.add(node, label);
                m.push_back(label++);
            }
            else
            {
                // Removal moves the run's last edge into the removed slot, as the model does.
                const int k = int(next() % m.size());
                // The run is read again for each removal because earlier adds may have moved it.
                // Adding k turns a position in the run into an edge index.
                const zvaiInstancedEdgeRun run = g.m_instance->getOwnedEdgeRun(node);
                g.m_instance->removeOwnedEdge(node, run.m_startEdgeIndex + k);
                m[size_t(k)] = m.back();
                m.pop_back();
            }
            ASSERT_EQ(m, g.targets(node)) << seed << " " << step;
            const zvaiInstancedEdgeRun run = g.m_instance->getOwnedEdgeRun(node);
            for (int k = 0; k < run.m_numEdges; ++k)
            {
                // Run indices count the graph's own edges first, so that number is subtracted to
                // index the owned arrays. One data word per edge lets the same index serve both
                // arrays.
                const int e = run.m_startEdgeIndex + k - g.m_instance->getNumOriginalEdges();
                ASSERT_EQ(m[size_t(k)], g.m_instance->m_ownedEdgeData[e]);
                ASSERT_EQ(zvInt32(m[size_t(k)]), g.m_instance->m_userEdgeCount[e]);
            }
            ASSERT_TRUE(g.m_instance->validate()) << seed << " " << step;
            largest = std::max(largest, g.m_instance->getNumOwnedEdges());
        }
        // Six nodes of at most four edges: recycled blocks keep the storage far below one slot per add.
        EXPECT_LT(largest, 80) << seed;
    }
}
