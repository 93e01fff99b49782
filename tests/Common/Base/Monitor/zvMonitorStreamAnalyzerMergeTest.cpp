/*
 * Checks merging, navigation, the combined summary table and the flat timer totals against small
 * inputs whose results can be worked out by hand. build turns a stream into a tree, group makes an
 * empty one to merge into, and Tree releases either through deleteNode, also when an assert leaves
 * the test early. The summary table is compared as text, including its padding. The last test uses
 * random nested frames and takes the tree as the reference for extractTimerTotals.
 */
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include "zvMonitorStreamTestStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using zvMonitorTest::StreamBuilder;
typedef zvMonitorStreamAnalyzer::Node Node;

namespace
{
    struct TreeDeleter
    {
        void operator()(Node* n) const { zvMonitorStreamAnalyzer::deleteNode(n); }
    };
    typedef std::unique_ptr<Node, TreeDeleter> Tree;

    Tree build(const StreamBuilder& s, const zvMonitorStreamFrameInfo& info = zvMonitorStreamFrameInfo())
    {
        return Tree(zvMonitorStreamAnalyzer::buildFrameTree(s.begin(), s.end(), info, "root", false));
    }

    Tree group(const char* name = "Sum")
    {
        return Tree(new Node(ZV_NULL, name, Node::NODE_GROUP));
    }

    /// Writes into a zero-filled block and hands the text back.
    struct TextOut
    {
        std::vector<char> m_buf = std::vector<char>(1 << 20, 0);
        // m_os writes into m_buf, so m_buf has to be declared first. text() stops at the first
        // zero byte, which the zero fill supplies as long as the output is shorter than the block.
        zvOstream m_os{m_buf.data(), int(m_buf.size()), true};
        std::string text() const { return std::string(m_buf.data()); }
    };

    StreamBuilder twoLevel()
    {
        StreamBuilder s;
        // A runs from 0 to 10 with B inside from 1 to 3, then C from 10 to 15: A is 10, B 2 and C
        // 5.
        s.timer("TtA", 0).timer("TtB", 1).timer("Et", 3).timer("Et", 10).timer("TtC", 10).timer("Et", 15);
        return s;
    }
} // namespace

TEST(zvMonitorStreamAnalyzerMerge, MergeAddsByName)
{
    Tree tree = build(twoLevel());
    Tree sum = group();
    zvMonitorStreamAnalyzer::mergeTree(sum.get(), tree.get());
    ASSERT_EQ(2, sum->m_children.getSize());
    Node* a = sum->m_children[0];
    EXPECT_STREQ("A", a->m_name);
    EXPECT_FLOAT_EQ(10.0f, a->m_value[0]);
    EXPECT_FLOAT_EQ(2.0f, a->m_children[0]->m_value[0]);
    // a can still be used after this call because a second merge adds to the existing nodes
    // instead of replacing them.
    zvMonitorStreamAnalyzer::mergeTree(sum.get(), tree.get());
    EXPECT_FLOAT_EQ(20.0f, a->m_value[0]);
    EXPECT_EQ(2u, a->m_count[0]);
    EXPECT_EQ(2u, a->m_children[0]->m_count[0]);
    EXPECT_EQ(1, tree->m_children[0]->m_count[0]);

    StreamBuilder reversed;
    reversed.timer("TtC", 0).timer("Et", 1).timer("TtA", 1).timer("Et", 4);
    // Adds 3 to A and 1 to C, giving 20 + 3 and 10 + 1. Children are matched by name, so the
    // opposite order in the source does not move them.
    zvMonitorStreamAnalyzer::mergeTree(sum.get(), build(reversed).get());
    ASSERT_EQ(2, sum->m_children.getSize());
    EXPECT_FLOAT_EQ(23.0f, sum->m_children[0]->m_value[0]);
    EXPECT_FLOAT_EQ(11.0f, sum->m_children[1]->m_value[0]);
}

TEST(zvMonitorStreamAnalyzerMerge, ColumnMergeCopiesOneSlot)
{
    Tree tree = build(twoLevel());
    Tree dest = group();
    zvMonitorStreamAnalyzer::mergeTree(dest.get(), tree.get());
    zvMonitorStreamAnalyzer::mergeIntoColumn(dest.get(), tree.get(), 3, 0, 0.0f);
    EXPECT_FLOAT_EQ(10.0f, dest->m_children[0]->m_value[3]);
    EXPECT_EQ(1u, dest->m_children[0]->m_count[3]);
    EXPECT_FLOAT_EQ(10.0f, dest->m_children[0]->m_value[0]);

    // Two calls below go past the last slot but only one message is expected, so the id is enabled
    // beforehand, and again afterwards for whatever runs next.
    zvError::getInstance().setEnabled(int(0x6945FADE), true);
    zvTest::MessageCapture cap;
    zvMonitorStreamAnalyzer::mergeIntoColumn(dest.get(), tree.get(), 12, 0, 0.0f);
    zvMonitorStreamAnalyzer::mergeIntoColumn(dest.get(), tree.get(), 40, 0, 0.0f);
    EXPECT_EQ(1, cap.countId(0x6945FADE));
    EXPECT_TRUE(cap.contains("Too many threads for monitor stream analyser."));
    // Both oversized slots end up in slot 11. B reads 2 there after two calls, not 4, so the times
    // are not summed.
    EXPECT_FLOAT_EQ(2.0f, dest->m_children[0]->m_children[0]->m_value[11]);
    zvError::getInstance().setEnabled(int(0x6945FADE), true);

    // Each pair is a destination and a source slot, one of them out of range. The first is spelled
    // out as std::pair so that the type of the list can be deduced.
    for (auto slots : {std::pair<int, int>(-1, 0), {0, 12}, {0, -1}})
    {
        cap.clear();
        zvMonitorStreamAnalyzer::mergeIntoColumn(dest.get(), tree.get(), slots.first, slots.second, 0.0f);
        EXPECT_EQ(1, cap.countId(0x6945FADF));
    }
    EXPECT_FLOAT_EQ(10.0f, dest->m_children[0]->m_value[0]);
}

TEST(zvMonitorStreamAnalyzerMerge, NavigationKeys)
{
    // root -> T1 (children X, Y), T2
    Tree root = group("root");
    // A new node attaches itself to the parent it is given, so root frees them all and the raw
    // pointers serve only for comparing.
    Node* t1 = new Node(root.get(), "T1", Node::NODE_TIMER);
    Node* t2 = new Node(root.get(), "T2", Node::NODE_TIMER);
    Node* x = new Node(t1, "X", Node::NODE_TIMER);
    Node* y = new Node(t1, "Y", Node::NODE_TIMER);
    auto keys = [](bool up, bool down, bool left, bool right)
    {
        zvMonitorStreamAnalyzer::CursorKeys k;
        k.m_up = up;
        k.m_down = down;
        k.m_left = left;
        k.m_right = right;
        return k;
    };
    const auto up = keys(true, false, false, false), down = keys(false, true, false, false);
    const auto left = keys(false, false, true, false), right = keys(false, false, false, true);

    EXPECT_EQ(nullptr, zvMonitorStreamAnalyzer::navigateTree(up, nullptr));
    EXPECT_EQ(t1, zvMonitorStreamAnalyzer::navigateTree(up, t1));
    EXPECT_EQ(t1, zvMonitorStreamAnalyzer::navigateTree(left, t1));
    EXPECT_EQ(t2, zvMonitorStreamAnalyzer::navigateTree(down, t1));
    EXPECT_EQ(t2, zvMonitorStreamAnalyzer::navigateTree(down, t2));

    // Right opens T1 but leaves the cursor on it; from here on X and Y take part in the moves.
    EXPECT_EQ(t1, zvMonitorStreamAnalyzer::navigateTree(right, t1));
    EXPECT_TRUE(t1->m_flags & Node::NODE_EXPANDED);
    EXPECT_EQ(x, zvMonitorStreamAnalyzer::navigateTree(down, t1));
    EXPECT_EQ(t1, zvMonitorStreamAnalyzer::navigateTree(up, x));
    // Up from T2 lands on Y, the last visible row above it, and not on its sibling T1.
    EXPECT_EQ(y, zvMonitorStreamAnalyzer::navigateTree(up, t2));
    EXPECT_EQ(t2, zvMonitorStreamAnalyzer::navigateTree(down, y));
    // Left on a leaf goes to the parent and collapses it in the same step.
    EXPECT_EQ(t1, zvMonitorStreamAnalyzer::navigateTree(left, y));
    EXPECT_FALSE(t1->m_flags & Node::NODE_EXPANDED);
    EXPECT_EQ(t1, zvMonitorStreamAnalyzer::navigateTree(up, t2));
    // Keys apply in order up, down, left, right.
    t1->m_flags |= Node::NODE_EXPANDED;
    // Up takes X to T1, then down goes back to X, as T1 is open again.
    EXPECT_EQ(x, zvMonitorStreamAnalyzer::navigateTree(keys(true, true, false, false), x));
}

TEST(zvMonitorStreamAnalyzerMerge, CombinedSummaryTable)
{
    Tree tree = build(twoLevel());
    {
        TextOut out;
        zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions options;
        zvMonitorStreamAnalyzer::printCombinedThreadSummary(tree.get(), 1, 0, out.m_os, options);
        // Widest: "B" at depth 2 -> 1 + 2 * 4 + 8.
        EXPECT_EQ(17, options.m_firstValueColumn);
        const std::string expected = "Timer Name\n\n"
                                     "A (1)            10.000 (1)\n"
                                     "    B (1)          2.000  (1)\n"
                                     "C (1)            5.000  (1)\n";
        EXPECT_EQ(expected, out.text());
    }
    {
        Tree dest = group();
        zvMonitorStreamAnalyzer::mergeTree(dest.get(), tree.get());
        // Slot 0 becomes the column Thread 0 and slot 1 the column Spu 0, as the call below asks
        // for one of each. The count after a name adds both slots, hence A (2).
        zvMonitorStreamAnalyzer::mergeIntoColumn(dest.get(), tree.get(), 1, 0, 0.0f);
        TextOut out;
        zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions options;
        options.m_useTabs = true;
        options.m_showExpandedOnly = true;
        options.m_activeNode = dest->m_children[1];
        zvMonitorStreamAnalyzer::printCombinedThreadSummary(dest.get(), 1, 1, out.m_os, options);
        // The first character marks the active node C; the second marks A, whose child B is hidden
        // because A is not expanded.
        const std::string expected = "Timer Name\tThread 0\tSpu 0\n\n"
                                     " >A (2) \t10.000 (1)\t10.000 (1)\n"
                                     "> C (2) \t5.000  (1)\t5.000  (1)\n";
        EXPECT_EQ(expected, out.text());
    }
}

TEST(zvMonitorStreamAnalyzerMerge, TimerTotalsCountOutermostRuns)
{
    StreamBuilder s;
    s.timer("TtA", 0).timer("TtA", 2).timer("Et", 4).timer("Et", 10); // recursion: 10
    s.timer("TtA", 20).object("OtObj", "Obj", 21).timer("Et", 22).timer("TtB", 23).timer("Et", 25).timer("Et", 30);
    s.list("LtL", "StA", 40).timer("StB", 45).timer("lt", 47); // split A: 5, L: 7, B: 2
    // B gets 2 from its timer, 2 from the split and 9 here, 13 in all. V ends at 5, not 7, since
    // values are not added up.
    s.multi("YtB", 9, 0, 3).value("MiV", 2.0f).value("MiV", 5.0f);
    const char* names[] = {"A", "B", "L", "V", "Missing"};
    // Starting at -1 shows that a name without a match is written too: Missing has to come back as
    // 0.
    float out[5] = {-1, -1, -1, -1, -1};
    zvTest::MessageCapture cap;
    zvMonitorStreamAnalyzer::extractTimerTotals(s.begin(), s.end(), zvMonitorStreamFrameInfo(), names, 5, out);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_FLOAT_EQ(25.0f, out[0]);
    EXPECT_FLOAT_EQ(11.0f + 2.0f, out[1]);
    EXPECT_FLOAT_EQ(7.0f, out[2]);
    EXPECT_FLOAT_EQ(5.0f, out[3]);
    EXPECT_FLOAT_EQ(0.0f, out[4]);

    for (int slot : {12, -3})
    {
        zvMonitorStreamFrameInfo info;
        info.m_indexOfTimer0 = slot;
        cap.clear();
        zvMonitorStreamAnalyzer::extractTimerTotals(s.begin(), s.end(), info, names, 5, out);
        EXPECT_TRUE(cap.hasId(0x1C538CA3));
        // The first call left 5 in out[3], so 0 shows that the results are cleared even when the
        // slot is refused.
        EXPECT_FLOAT_EQ(0.0f, out[3]);
    }

    StreamBuilder bad;
    // Ft is passed over, as A still ends at 3. Qt ends the walk: the run from 5 to 9 would
    // otherwise make it 7.
    bad.timer("TtA", 0).command("Ft").timer("Et", 3).command("Qt").timer("TtA", 5).timer("Et", 9);
    cap.clear();
    zvMonitorStreamAnalyzer::extractTimerTotals(bad.begin(), bad.end(), zvMonitorStreamFrameInfo(), names, 1, out);
    EXPECT_TRUE(cap.hasId(0x39129E52));
    EXPECT_TRUE(cap.hasId(0x3D7745E4));
    EXPECT_FLOAT_EQ(3.0f, out[0]);
}

namespace
{
    float outermostSum(const Node* node, const char* name)
    {
        // Returns without looking below a match, because its time already includes nested runs of
        // the same name.
        if (node->m_type != Node::NODE_VALUE && std::strcmp(node->m_name, name) == 0)
            return node->m_value[0];
        float sum = 0.0f;
        for (const Node* child : node->m_children)
            sum += outermostSum(child, name);
        return sum;
    }
} // namespace

TEST(zvMonitorStreamAnalyzerMerge, TimerTotalsMatchTheTreeOnRandomStreams)
{
    std::mt19937 rng(20261219);
    const char* names[] = {"A", "B", "C"};
    for (int round = 0; round < 300; ++round)
    {
        StreamBuilder s;
        zvUint32 clock = zvUint32(rng());
        zvMonitorTest::randomNestedFrame(s, rng, clock);
        zvTest::MessageCapture cap;
        Tree tree = build(s);
        float totals[3];
        zvMonitorStreamAnalyzer::extractTimerTotals(s.begin(), s.end(), zvMonitorStreamFrameInfo(), names, 3, totals);
        ASSERT_TRUE(cap.lines().empty()) << cap.text();
        for (int i = 0; i < 3; ++i)
        {
            float expected = 0.0f;
            for (const Node* child : tree->m_children)
                expected += outermostSum(child, names[i]);
            // ASSERT_FLOAT_EQ tolerates a few units in the last place, which leaves room for the
            // two sides adding in a different order.
            ASSERT_FLOAT_EQ(expected, totals[i]) << "round " << round << " name " << names[i];
        }
    }
}
