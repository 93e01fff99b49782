/*
 * Draws small directed graphs into a recording handler and checks the recorded calls by operation,
 * colour, tag and position. The fixture builds a fresh four-node graph for each of its tests,
 * while the last test puts two linked graphs into a streaming collection and then damages that
 * collection step by step. Settings are often reused from one drawing to the next, but each
 * drawing gets a new handler, so counts start at zero. Colour is what tells the lines apart: node
 * stars, edges inside a section and edges between sections each have their own.
 */
#include <Ai/Visualize/Debug/zvaiGraphDebugUtils.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include "zvaiVisualizeTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zvaiVisualizeTest::GlobalDisplay;
using zvaiVisualizeTest::Handler;
using zvaiVisualizeTest::near;
using zvaiVisualizeTest::Ref;
typedef zvaiGraphDebugUtils::DebugInfo Settings;

namespace
{
    /// Four nodes on a square of side 2; 0 <-> 1 and 1 -> 2.
    struct FourNodeGraph : public ::testing::Test
    {
        // Nodes are numbered in the order of the corners, and the edges refer to those numbers.
        // Node 3 has no edge, and node 2 has none going out.
        FourNodeGraph() : m_graph(new zvaiDirectedGraphExplicitCost())
        {
            const float corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
            for (const auto& c : corners)
                zvaiTestDetail::addNode(*m_graph, zvVector4f(c[0], c[1], 0));
            zvaiTestDetail::addEdge(*m_graph, 0, 1, 1.0f, 0);
            zvaiTestDetail::addEdge(*m_graph, 1, 0, 1.0f, 0);
            zvaiTestDetail::addEdge(*m_graph, 1, 2, 1.0f, 0);
        }
        ~FourNodeGraph() override { m_graph->removeReference(); }

        // The stride comes from the first node, so there must be at least one and all need the
        // same number of words. The words are appended, so call this once per graph.
        void setNodeData(const std::vector<std::vector<zvUint32>>& words)
        {
            m_graph->m_nodeDataStriding = int(words[0].size());
            for (const auto& node : words)
                for (zvUint32 w : node)
                    m_graph->m_nodeData.pushBack(w);
        }

        // Keeps the order in which the labels were drawn, which the tests compare as well.
        std::vector<std::string> texts(const Handler& h) const
        {
            std::vector<std::string> out;
            for (const auto& c : h.calls("display3dText"))
                out.push_back(c.m_text);
            return out;
        }

        // Holds the reference that came with new; the destructor gives it back.
        zvaiDirectedGraphExplicitCost* m_graph;
    };
} // namespace

TEST_F(FourNodeGraph, NodesLabelsAndHalfEdges)
{
    Settings s;
    s.m_labelNodes = true;
    Handler h;
    zvaiGraphDebugUtils::showGraph(s, *m_graph, &h, 3);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), texts(h));
    // A star is three lines.
    EXPECT_EQ(12, h.count("displayLine", 0xFF8A2BE2));
    // Edges and stars are both recorded as lines, so the edges are picked out by their colour.
    const auto edges = [&]
    {
        std::vector<Handler::Call> out;
        for (const auto& c : h.calls("displayLine"))
            if (c.m_color == 0xFF0000FF)
                out.push_back(c);
        return out;
    }();
    ASSERT_EQ(3u, edges.size());
    // Each edge is drawn from its source to the midpoint only. So 0 -> 1 and 1 -> 0 meet at (1, 0)
    // without covering each other, and 1 -> 2 ends at (2, 1).
    EXPECT_TRUE(near(edges[0].m_points[0], 0, 0, 0) && near(edges[0].m_points[1], 1, 0, 0));
    EXPECT_TRUE(near(edges[1].m_points[0], 2, 0, 0) && near(edges[1].m_points[1], 1, 0, 0));
    EXPECT_TRUE(near(edges[2].m_points[0], 2, 0, 0) && near(edges[2].m_points[1], 2, 1, 0));
    for (const auto& c : h.m_calls)
        EXPECT_EQ(3, c.m_tag);

    // Only edges, moved by the display transform.
    s.m_showNodes = s.m_labelNodes = false;
    // The fourth column moves everything by 5 along z, so the first edge's midpoint (1, 0, 0) is
    // expected at (1, 0, 5).
    s.m_displayTransform.setColumns(zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                                    zvVector4f(0, 0, 5, 1));
    Handler edgesOnly;
    zvaiGraphDebugUtils::showGraph(s, *m_graph, &edgesOnly, 3);
    ASSERT_EQ(3u, edgesOnly.m_calls.size());
    EXPECT_TRUE(near(edgesOnly.m_calls[0].m_points[1], 1, 0, 5));
}

TEST_F(FourNodeGraph, UserDataColoursAndSuffixes)
{
    // One word per node. A zero word adds no suffix to the label but still picks a colour, the
    // first in the list.
    setNodeData({{5}, {3}, {0}, {0}});
    Settings s;
    s.m_labelNodes = true;
    s.m_materialColors.pushBack(0xFF00FF00);
    s.m_materialColors.pushBack(0xFFFF0000);
    Handler h;
    zvaiGraphDebugUtils::showGraph(s, *m_graph, &h, 0);
    EXPECT_EQ((std::vector<std::string>{"0[5]", "1[3]", "2", "3"}), texts(h));
    // Node 0 (5 mod 2 = 1) and its edge in red, node 1 (3 mod 2 = 1) and its two edges too.
    EXPECT_EQ(3 + 1 + 3 + 2, h.count("displayLine", 0xFFFF0000));
    // Nodes 2 and 3 (0 mod 2 = 0) give two stars of three lines and no edges.
    EXPECT_EQ(6, h.count("displayLine", 0xFF00FF00));

    struct Row
    {
        std::vector<zvUint32> words;
        // Words that are all zero give an empty text, but a zero among other values is kept.
        const char* text;
    } rows[] = {{{0, 0}, ""}, {{3}, "[3]"}, {{1, 0, 2}, "[1, 0, 2]"}};
    for (const Row& row : rows)
    {
        zvStringBuf text;
        zvaiGraphDebugUtils::formatNodeData(int(row.words.size()), text, row.words.data());
        EXPECT_STREQ(row.text, text.cString());
    }
}

TEST_F(FourNodeGraph, WithoutAHandlerTheDebugDisplayTagIsUsed)
{
    Handler h;
    GlobalDisplay display(h);
    zvaiGraphDebugUtils::showGraph(Settings(), *m_graph, ZV_NULL, 3);
    // The loop would pass without checking anything if nothing had been drawn.
    ASSERT_FALSE(h.m_calls.empty());
    // The tag is 99 and not the 3 passed in, which counts only along with a handler.
    for (const auto& c : h.m_calls)
        EXPECT_EQ(99, c.m_tag);
}

TEST(zvaiGraphDebugUtils, TwoSectionsLabelBySectionAndSkipAMissingTargetGraph)
{
    zvaiDirectedGraphExplicitCost* a = new zvaiDirectedGraphExplicitCost();
    zvaiDirectedGraphExplicitCost* b = new zvaiDirectedGraphExplicitCost();
    zvaiTest::buildTwoSectionGraphs(*a, *b, 2, 1, 2);
    Ref<zvaiDirectedGraphInstance> ia(new zvaiDirectedGraphInstance());
    Ref<zvaiDirectedGraphInstance> ib(new zvaiDirectedGraphInstance());
    ia->tempInit(a);
    ib->tempInit(b);
    // The id matches b's place in the collection, the second, and is the section number seen in
    // its labels and in the keys of edges that lead to it.
    ib->setRuntimeId(1);
    zvaiStreamingCollection collection;
    collection.m_isTemporary = true;
    zvaiStreamingCollection::InstanceInfo info;
    info.m_clusterGraphInstance = ia.get();
    collection.m_instances.pushBack(info);
    info.m_clusterGraphInstance = ib.get();
    collection.m_instances.pushBack(info);

    Settings s;
    s.m_labelNodes = true;
    // With the stars off, the recorded lines are edges; labels appear all the same.
    s.m_showNodes = false;
    {
        Handler h;
        zvaiGraphDebugUtils::showGraphs(s, collection, &h, 0);
        std::vector<std::string> labels;
        for (const auto& c : h.calls("display3dText"))
            labels.push_back(c.m_text);
        EXPECT_EQ((std::vector<std::string>{"0:0", "0:1", "1:0", "1:1"}), labels);
        // The external pair meets half-way between x = 1 and x = 2.
        ASSERT_EQ(2, h.count("displayLine", 0xFFFF00FF));
        for (const auto& c : h.calls("displayLine"))
            if (c.m_color == 0xFFFF00FF)
            {
                // Both halves end at the same x, one coming from each section.
                EXPECT_NEAR(1.5f, c.m_points[1].getComponent<0>(), 1e-6f);
            }
    }
    {
        // Section 1 loses its graph: A's external edge has nothing to point at and is skipped.
        collection.m_instances[1].m_clusterGraphInstance = ZV_NULL;
        Handler h;
        zvaiGraphDebugUtils::showGraphs(s, collection, &h, 0);
        EXPECT_EQ(0, h.count("displayLine", 0xFFFF00FF));
        // Section 0 keeps its two inner edges, and section 1 draws nothing.
        EXPECT_EQ(2, h.count("displayLine", 0xFF0000FF));
    }
    {
        // A target node beyond the target graph is reported and skipped, not read.
        collection.m_instances[1].m_clusterGraphInstance = ib.get();
        // The second edge of a's node 1 is the external one. Its new target is node 7 of section
        // 1, which has only nodes 0 and 1.
        a->m_edges[a->m_nodes[1].m_startEdgeIndex + 1].m_target = zvaiGetPackedKey(1, 7);
        zvTest::MessageCapture capture;
        Handler h;
        zvaiGraphDebugUtils::showGraphs(s, collection, &h, 0);
        // The remaining line is b's edge back to a, whose target is still valid.
        EXPECT_EQ(1, h.count("displayLine", 0xFFFF00FF));
        EXPECT_FALSE(capture.text().empty());
    }
    a->removeReference();
    b->removeReference();
}
