/*
 * Checks how byte streams of monitor entries turn into trees of timer nodes, and that broken
 * streams give warnings plus a usable partial tree. The tree cases chain entries on a
 * StreamBuilder, pass the bytes to build() and read names, values, counts and nesting from the
 * nodes; where warnings matter, a MessageCapture is set up before the call. Other cases store
 * frames in an analyzer object and read them back, or swap the label pointers in a stream for ids
 * and resolve them again. The last case parses bytes recorded by the real writer macros, which
 * holds writer and reader to one layout.
 */
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Error/zvError.h>

#include <Support/zvTestSupport.h>

#include "zvMonitorStreamTestStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using zvMonitorTest::StreamBuilder;
typedef zvMonitorStreamAnalyzer::Node Node;

namespace
{
    // Destroys through the analyzer's own deleteNode, so a Tree gives its root back even when a
    // failed ASSERT leaves the test early.
    struct TreeDeleter
    {
        void operator()(Node* n) const { zvMonitorStreamAnalyzer::deleteNode(n); }
    };
    typedef std::unique_ptr<Node, TreeDeleter> Tree;

    // Parses the bytes of s below a node named "root". With the default frame info ticks stay
    // unscaled: a list running from 100 to 180 reads 80. The reuse flag decides whether a repeated
    // begin adds to the existing node or creates another one.
    Tree build(const StreamBuilder& s, bool reuse = false,
               const zvMonitorStreamFrameInfo& info = zvMonitorStreamFrameInfo())
    {
        return Tree(zvMonitorStreamAnalyzer::buildFrameTree(s.begin(), s.end(), info, "root", reuse));
    }

    // The result is borrowed from the tree, so the owning Tree must outlive it. The index is not
    // checked here; ASSERT the child count first where it is in doubt.
    Node* child(const Node* n, int i)
    {
        return n->m_children[i];
    }
} // namespace

TEST(zvMonitorStreamAnalyzerTree, EntrySizesFollowTheWriterRecords)
{
    using namespace zvMonitorStreamEntrySizes;
    // Sizes are in bytes and include the 8-byte label: 8 is a bare label, 16 adds two 32-bit
    // words, 24 adds 8 bytes more. Size 0 marks a kind the reader does not know, and 'Q' plays
    // that part here and in the broken streams below.
    const struct
    {
        char m_kind;
        int m_size;
    } rows[] = {{'T', 16}, {'R', 16}, {'E', 16}, {'S', 16}, {'l', 16}, {'L', 24}, {'O', 24}, {'W', 24},
                {'M', 16}, {'m', 24}, {'Y', 8},  {'P', 8},  {'p', 8},  {'N', 8},  {'F', 8},  {'Q', 0}};
    for (const auto& row : rows)
        EXPECT_EQ(row.m_size, getEntrySize(row.m_kind)) << row.m_kind;
    // A filler word holds a small number instead of a label pointer, so it has no kind character
    // to look up and its size is a separate constant.
    EXPECT_EQ(8, FILLER_SIZE);
}

TEST(zvMonitorStreamAnalyzerTree, NestedTimersSumTheirTicks)
{
    zvMonitorStreamFrameInfo info;
    // Scales slot 0 only: A runs 200 - 100 = 100 ticks and reads 50, B runs 130 - 110 = 20 ticks
    // and reads 10.
    info.m_timerFactor0 = 0.5f;
    StreamBuilder s;
    // 0 and 255 are the two ends of the filler range. They sit between real entries to show that
    // padding neither warns nor disturbs the nesting.
    s.timer("TtA", 100, 7).filler(0).timer("TtB", 110, 8).timer("Et", 130, 9).filler(255).timer("Et", 200, 20);
    zvTest::MessageCapture cap;
    Tree root = build(s, false, info);
    EXPECT_TRUE(cap.lines().empty());
    ASSERT_EQ(1, root->m_children.getSize());
    Node* a = child(root.get(), 0);
    ASSERT_EQ(1, a->m_children.getSize());
    Node* b = child(a, 0);
    EXPECT_STREQ("A", a->m_name);
    EXPECT_STREQ("B", b->m_name);
    EXPECT_EQ(root.get(), a->m_parent);
    EXPECT_FLOAT_EQ(50.0f, a->m_value[0]);
    EXPECT_FLOAT_EQ(10.0f, b->m_value[0]);
    // Slot 1 comes from the second tick word, 20 - 7 = 13, and is not touched by the factor of
    // slot 0.
    EXPECT_FLOAT_EQ(13.0f, a->m_value[1]);
    EXPECT_EQ(1u, a->m_count[0]);
    EXPECT_EQ(1u, b->m_count[1]);
    // Start times are scaled by the slot 0 factor too: 100 and 110 ticks become 50 and 55.
    EXPECT_DOUBLE_EQ(50.0, a->m_absoluteStartTime);
    EXPECT_DOUBLE_EQ(55.0, b->m_absoluteStartTime);
    EXPECT_STREQ("zvMonitorStreamAnalyzer::Node::getTypeIdentifier", Node::getTypeIdentifier());
}

TEST(zvMonitorStreamAnalyzerTree, ReuseMergesRepeatedBegins)
{
    StreamBuilder s;
    // Two runs of A, 5 and 2 ticks long. Without reuse they are two siblings with one call each;
    // with reuse they are one node with 2 calls and 5 + 2 = 7 ticks.
    s.timer("TtA", 0).timer("Et", 5).timer("TtA", 10).timer("Et", 12);
    Tree off = build(s, false);
    Tree on = build(s, true);
    ASSERT_EQ(2, off->m_children.getSize());
    EXPECT_EQ(1u, child(off.get(), 1)->m_count[0]);
    ASSERT_EQ(1, on->m_children.getSize());
    EXPECT_EQ(2u, child(on.get(), 0)->m_count[0]);
    EXPECT_FLOAT_EQ(7.0f, child(on.get(), 0)->m_value[0]);
}

TEST(zvMonitorStreamAnalyzerTree, ListsSplitsWrapSelfAndDroppedSlots)
{
    {
        StreamBuilder s;
        // A list entry opens the list and its first split at the same tick. StB at 130 closes A
        // with 30, and the list end at 180 closes both B with 50 and the list with 80.
        s.list("LtList", "StA", 100).timer("StB", 130).timer("lt", 180);
        Tree root = build(s);
        Node* list = child(root.get(), 0);
        ASSERT_EQ(2, list->m_children.getSize());
        EXPECT_FLOAT_EQ(80.0f, list->m_value[0]);
        EXPECT_FLOAT_EQ(30.0f, child(list, 0)->m_value[0]);
        EXPECT_FLOAT_EQ(50.0f, child(list, 1)->m_value[0]);
        EXPECT_STREQ("B", child(list, 1)->m_name);
    }
    {
        StreamBuilder s;
        // The 32-bit tick counter wraps between begin and end. The unsigned difference 0x10 -
        // 0xFFFFFFF0 is 0x20, so the node must read 32 and not a huge or negative time.
        s.timer("TtA", 0xFFFFFFF0u).timer("Et", 0x10);
        Tree root = build(s);
        EXPECT_FLOAT_EQ(32.0f, child(root.get(), 0)->m_value[0]);
    }
    {
        StreamBuilder s;
        // An 'R' begin gets an extra first child, "self", for time not covered by the other
        // children: R runs 10 ticks, X takes 3 and Y takes 4, which leaves 3.
        s.timer("RtR", 0).timer("TtX", 1).timer("Et", 4).timer("TtY", 5).timer("Et", 9).timer("Et", 10);
        Tree root = build(s);
        Node* r = child(root.get(), 0);
        ASSERT_EQ(3, r->m_children.getSize());
        Node* self = child(r, 0);
        EXPECT_STREQ("self", self->m_name);
        EXPECT_EQ(r, self->m_parent);
        EXPECT_FLOAT_EQ(3.0f, self->m_value[0]);
        EXPECT_EQ(1u, self->m_count[0]);
    }
    // A node has the slots 0 to 11, so 12 and -1 lie just outside on either side. The second tick
    // word must then be dropped, while slot 0 still gets its 5 ticks.
    for (int slot : {12, -1})
    {
        zvMonitorStreamFrameInfo info;
        info.m_indexOfTimer1 = slot;
        StreamBuilder s;
        s.timer("TtA", 0, 100).timer("Et", 5, 300);
        Tree root = build(s, false, info);
        Node* a = child(root.get(), 0);
        EXPECT_FLOAT_EQ(5.0f, a->m_value[0]);
        for (int i = 1; i < 12; ++i)
            EXPECT_EQ(0u, a->m_count[i]) << slot;
    }
    {
        StreamBuilder s;
        // The multi timer brings its own sum and call count, 40 ticks over 7 calls, and needs no
        // end entry. The two MiCount values merge because reuse is on: 3 + 4 = 7 with a count of
        // 2.
        s.multi("YtMany", 40, 0, 7).command("PtGroup").value("MiCount", 3.0f).value("MiCount", 4.0f).command("pt");
        // The object node is named after the second string, "Crate", and not after its label. The
        // 'N' and 'm' entries leave no node, so the root ends up with three children.
        s.object("OtObj", "Crate", 1).timer("Et", 3).command("Nt").memory("mtAlloc", &s, 16);
        Tree root = build(s, true);
        ASSERT_EQ(3, root->m_children.getSize());
        Node* many = child(root.get(), 0);
        EXPECT_FLOAT_EQ(40.0f, many->m_value[0]);
        EXPECT_EQ(7u, many->m_count[0]);
        EXPECT_TRUE(many->m_buildFlags & Node::BUILD_MULTI_TIMER);
        Node* group = child(root.get(), 1);
        EXPECT_EQ(Node::NODE_GROUP, group->m_type);
        Node* count = child(group, 0);
        EXPECT_EQ(Node::NODE_VALUE, count->m_type);
        EXPECT_FLOAT_EQ(7.0f, count->m_value[0]);
        EXPECT_EQ(2u, count->m_count[0]);
        EXPECT_STREQ("Crate", child(root.get(), 2)->m_name);
    }
}

TEST(zvMonitorStreamAnalyzerTree, SlashNamesAttachToTheRoot)
{
    StreamBuilder s;
    // B begins while A is still open, yet the slash makes it a child of the root, and the slash
    // itself is not part of the node's name.
    s.timer("TtA", 0).timer("Tt/B", 1).timer("Et", 2).timer("Et", 3);
    Tree root = build(s);
    ASSERT_EQ(2, root->m_children.getSize());
    EXPECT_STREQ("B", child(root.get(), 1)->m_name);
}

TEST(zvMonitorStreamAnalyzerTree, BrokenStreamsWarnAndKeepTheTreeSoFar)
{
    // One broken stream: m_fill writes it, and the parse must report the id m_id with a message
    // that contains m_text. Several cases share one id, so the text and m_what help to tell them
    // apart.
    struct Row
    {
        const char* m_what;
        std::function<void(StreamBuilder&)> m_fill;
        zvUint32 m_id;
        const char* m_text;
    };
    // Has static storage, so the lambdas in the table can use it without a capture. Its first
    // character is a kind of size 0, which gives the walk no way to find the next entry.
    static const char kinkyLabel[] = "Qtx";
    const Row rows[] = {
        {"end without begin", [](StreamBuilder& s) { s.timer("Et", 1); }, 0xFAFE7975,
         "Unmatched ZV_TIMER_END() macro (with no ZV_TIMER_BEGIN()) in timed code"},
        {"end of another name",
         [](StreamBuilder& s) { s.timer("TtY", 1).timer("TtZ", 2).timer("Et", 3).timer("EtX", 4); }, 0xF03EDEFE,
         "Unmatched timercommand: 'tY' =! 'tX"},
        {"split without list", [](StreamBuilder& s) { s.timer("StA", 1); }, 0xFAFE79FA,
         "Unmatched ZV_TIMER_SPLIT_LIST() macro (with no ZV_TIMER_BEGIN_LIST()) in timed code"},
        {"list end without list", [](StreamBuilder& s) { s.timer("lt", 1); }, 0xFAFE79FB,
         "last beginList created was ROOT"},
        {"list end closing a timer", [](StreamBuilder& s) { s.list("LtL", "StA", 0).timer("TtIn", 1).timer("lt", 2); },
         0xF0323454, "timer 'In' has no END macro"},
        {"pop without push", [](StreamBuilder& s) { s.command("pt"); }, 0xF023DF45,
         "Mismatched ZV_TIMER_POP() function"},
        {"unknown kind", [](StreamBuilder& s) { s.timer("TtA", 0).command(kinkyLabel); }, 0x3D7745E3,
         "Inconsistent Monitor capture data"},
        {"open at the end", [](StreamBuilder& s) { s.timer("TtOuter", 0).timer("TtInner", 1); }, 0x3D7745E3,
         "for timer 'Inner'"},
        {"W without Y",
         [](StreamBuilder& s)
         {
             s.multi("YtA", 1, 1, 1);
             // Cuts off the 8-byte 'Y' entry that multi() writes first, so the stream starts with
             // a 'W' that has no name to go with it.
             s.m_bytes.erase(s.m_bytes.begin(), s.m_bytes.begin() + 8);
         },
         0x3D7745E3, "Inconsistent Monitor capture data"},
        {"pop emptied the node stack before E",
         [](StreamBuilder& s) { s.timer("TtA", 0).command("pt").timer("Et", 1); }, 0x3D7745E3,
         "Inconsistent Monitor capture data"},
        {"split on a parentless node", [](StreamBuilder& s) { s.timer("TtA", 0).command("pt").timer("StB", 1); },
         0x3D7745E3, "Inconsistent Monitor capture data"},
        {"list end after pops",
         [](StreamBuilder& s) { s.list("LtL", "StA", 0).command("pt").command("pt").timer("lt", 1); }, 0x3D7745E3,
         "Inconsistent Monitor capture data"},
        {"entry past the end",
         [](StreamBuilder& s)
         {
             s.timer("TtA", 0);
             // The 'T' entry needs 16 bytes. With 12 its label is still complete, but the second
             // tick word is missing.
             s.m_bytes.resize(12);
         },
         0x3D7745E3, "Inconsistent Monitor capture data"},
        {"half a label word", [](StreamBuilder& s) { s.m_bytes.resize(4, 0); }, 0x3D7745E3,
         "Inconsistent Monitor capture data"},
    };
    for (const Row& row : rows)
    {
        StreamBuilder s;
        row.m_fill(s);
        zvTest::MessageCapture cap;
        Tree root = build(s);
        // A broken stream must still give a root, even when the very first entry is the bad one.
        ASSERT_NE(nullptr, root.get()) << row.m_what;
        EXPECT_TRUE(cap.hasId(row.m_id)) << row.m_what << "\n" << cap.text();
        EXPECT_TRUE(cap.contains(row.m_text)) << row.m_what << "\n" << cap.text();
    }

    // The walk stops at the mismatch and keeps what it built.
    StreamBuilder s;
    // The unnamed end closes Z, then EtX meets the open Y and does not match. Y keeps its child Z,
    // and TtLater must not show up because it comes after the mismatch.
    s.timer("TtY", 1).timer("TtZ", 2).timer("Et", 3).timer("EtX", 4).timer("TtLater", 5);
    zvTest::MessageCapture cap;
    Tree root = build(s);
    ASSERT_EQ(1, root->m_children.getSize());
    EXPECT_STREQ("Y", child(root.get(), 0)->m_name);
    EXPECT_EQ(1, child(root.get(), 0)->m_children.getSize());
    EXPECT_EQ(1, cap.countId(0xF03EDEFE));
    EXPECT_FALSE(cap.contains("'tX'"));
}

TEST(zvMonitorStreamAnalyzerTree, ReservedEntryIsReportedAndPassed)
{
    StreamBuilder s;
    // Unlike 'Q', the reserved kind 'F' has a known size of 8, so the walk can report it once,
    // step over it and still close A with the end that follows.
    s.timer("TtA", 0).command("Ft").timer("Et", 4);
    zvTest::MessageCapture cap;
    Tree root = build(s);
    EXPECT_TRUE(cap.hasId(0x39129E52));
    EXPECT_EQ(1u, child(root.get(), 0)->m_count[0]);
    EXPECT_EQ(1, cap.countId(0x39129E52));
}

TEST(zvMonitorStreamAnalyzerCapture, StoreIsFixedAndFramesNameTheirStream)
{
    StreamBuilder s;
    s.timer("TtA", 0).timer("Et", 4);
    // The store has room for exactly two copies of the stream, over two threads and no SPUs. The
    // next capture, even of a single byte, has to be refused.
    zvMonitorStreamAnalyzer analyzer(2 * s.size(), 2, 0);
    zvMonitorStreamFrameInfo info;
    info.m_heading = "Frame";
    EXPECT_TRUE(analyzer.captureFrame(s.begin(), s.end(), info));
    info.m_threadId = 1;

    ASSERT_EQ(2 * s.size(), analyzer.m_data.getCapacity());
    // The report for a full store turns itself off after its first use. It is enabled here so that
    // the count does not depend on earlier tests, and again below so that later ones find it on.
    zvError::getInstance().setEnabled(int(0x98EFAED7), true);
    {
        zvTest::MessageCapture cap;
        EXPECT_TRUE(analyzer.captureFrame(s.begin(), s.end(), info));
        // One byte too many. The frame is refused as a whole: store size and frame count stay as
        // they were.
        EXPECT_FALSE(analyzer.captureFrame(s.begin(), s.begin() + 1, info));
        EXPECT_EQ(2 * s.size(), analyzer.m_data.getSize());
        EXPECT_EQ(1, analyzer.getNumFrames(1));
        EXPECT_EQ(1, cap.countId(0x98EFAED7));
        // Refused again, but the count of reports stays at 1 because the id is now disabled.
        EXPECT_FALSE(analyzer.captureFrame(s.begin(), s.end(), info));
        EXPECT_EQ(1, cap.countId(0x98EFAED7));
    }
    zvError::getInstance().setEnabled(int(0x98EFAED7), true);
    // Both threads share one store, so the first frame of thread 1 starts where the frame of
    // thread 0 ended, at s.size().
    EXPECT_EQ(s.size(), analyzer.getFrameInfo(1, 0).m_frameStreamStart);
    EXPECT_EQ(2 * s.size(), analyzer.getFrameInfo(1, 0).m_frameStreamEnd);
    EXPECT_STREQ("Frame", analyzer.getFrameInfo(1, 0).m_heading.cString());

    analyzer.resetCapture();
    // Valid thread ids here are 0 and 1. The store was emptied just before, so a size of 0 shows
    // that a refused frame left nothing behind.
    for (int badId : {2, -1})
    {
        zvTest::MessageCapture cap;
        info.m_threadId = badId;
        EXPECT_FALSE(analyzer.captureFrame(s.begin(), s.end(), info));
        EXPECT_TRUE(cap.hasId(0xACECA543));
        EXPECT_EQ(0, analyzer.m_data.getSize());
    }

    // Refused counts must leave the old setup in place. The pair -1 and 3 adds up to 2, a total
    // that would be fine, so the counts have to be checked one by one and not just by their sum.
    for (auto counts : {std::pair<int, int>(0, 0), {9, 0}, {4, 5}, {-1, 3}})
    {
        zvTest::MessageCapture cap;
        analyzer.setNumThreads(counts.first, counts.second);
        EXPECT_TRUE(cap.hasId(0x9876FA45));
        EXPECT_EQ(2, analyzer.getNumStreams());
        EXPECT_EQ(2, analyzer.m_numThreads);
    }
    analyzer.setNumThreads(3, 1);
    EXPECT_EQ(4, analyzer.getNumStreams());
    EXPECT_EQ(1, analyzer.m_numSpus);
}

TEST(zvMonitorStreamAnalyzerCapture, ThreadTreeHoldsEveryFrame)
{
    StreamBuilder s;
    s.timer("TtA", 0).timer("Et", 4);
    zvMonitorStreamAnalyzer analyzer(1024, 1, 0);
    zvMonitorStreamFrameInfo info;
    info.m_heading = "F0";
    ASSERT_TRUE(analyzer.captureFrame(s.begin(), s.end(), info));
    info.m_heading = "F1";
    ASSERT_TRUE(analyzer.captureFrame(s.begin(), s.end(), info));
    // Frames become children of a "/" node in capture order, each named by its heading. A frame's
    // own m_parent stays null, so walking up from a timer ends at its frame and not at "/".
    Tree tree(analyzer.buildThreadTree(0, false));
    EXPECT_STREQ("/", tree->m_name);
    ASSERT_EQ(2, tree->m_children.getSize());
    EXPECT_STREQ("F1", child(tree.get(), 1)->m_name);
    EXPECT_EQ(nullptr, child(tree.get(), 1)->m_parent);
    EXPECT_FLOAT_EQ(4.0f, child(child(tree.get(), 1), 0)->m_value[0]);
}

TEST(zvMonitorStreamAnalyzerStrings, CollectAndResolveRoundTripWithSwap)
{
    StreamBuilder s;
    s.list("LtList", "StA", 1, 2)
        .timer("StB", 3, 4)
        .timer("lt", 5, 6)
        .object("OtObj", "Crate", 7, 8)
        .timer("Et", 9, 10);
    // multi() adds two labels, "YtMany" and the "Wt" of the entry behind it. The filler 3 is a
    // number and must not be collected or followed as a pointer.
    s.multi("YtMany", 11, 12, 13).value("MfV", 1.5f).filler(3).command("Nt");

    zvMonitorStreamAnalyzer::StringSet strings;
    zvMonitorStreamAnalyzer::collectStrings(s.begin(), s.end(), strings);
    for (const char* l : {"LtList", "StA", "StB", "lt", "OtObj", "Crate", "Et", "YtMany", "Wt", "MfV", "Nt"})
    {
        bool found = false;
        // Compares text and not addresses, since equal literals in different places need not share
        // one address.
        for (auto it = strings.getIterator(); strings.isValid(it); it = strings.getNext(it))
            found |= std::strcmp(strings.getKey(it), l) == 0;
        EXPECT_TRUE(found) << l;
    }
    // Eleven distinct labels: the second strings of 'L' and 'O' entries count as well, here "StA"
    // and "Crate". An exact size also rules out extra keys such as the filler.
    EXPECT_EQ(11, strings.getSize());

    // The sender's copy: identifiers for labels, in the other byte order.
    zvMonitorStreamAnalyzer::StringIdMap ids;
    StreamBuilder remote = s;
    {
        zvMonitorStreamAnalyzer::StringSet seen;
        // Ids start above 255, because a label word of up to 255 is read as filler.
        zvUint64 next = 1000;
        zvPointerMap<const char*, zvUint64> idOf;
        for (auto it = strings.getIterator(); strings.isValid(it); it = strings.getNext(it))
        {
            idOf.insert(strings.getKey(it), next);
            ids.insert(next, strings.getKey(it));
            ++next;
        }
        // Replaces the label at off by its byte-swapped id. Returns the original pointer, since
        // the caller still needs the kind and the bytes in the stream no longer tell it.
        auto swapLabelAt = [&](size_t off)
        {
            const char* label;
            std::memcpy(&label, &remote.m_bytes[off], 8);
            // Filler keeps its number and is only swapped, so the receiver can recognise it again
            // after swapping back.
            zvUint64 id = (zvUlong(label) <= 255) ? zvUint64(zvUlong(label)) : idOf.getWithDefault(label, 0);
            id = __builtin_bswap64(id);
            std::memcpy(&remote.m_bytes[off], &id, 8);
            return label;
        };
        size_t off = 0;
        while (off < remote.m_bytes.size())
        {
            const char* label = swapLabelAt(off);
            if (zvUlong(label) <= 255)
            {
                off += 8;
                continue;
            }
            const int size = zvMonitorStreamEntrySizes::getEntrySize(label[0]);
            // Number of 32-bit words to swap after the label: one float for 'M', three for 'W',
            // two for the other kinds of 16 or more bytes, none for bare labels. These must match
            // the words that resolveStrings swaps back, or the final comparison fails.
            const int words = (label[0] == 'M') ? 1 : (label[0] == 'W' ? 3 : (size >= 16 ? 2 : 0));
            for (int w = 0; w < words; ++w)
            {
                zvUint32 v;
                std::memcpy(&v, &remote.m_bytes[off + 8 + 4 * w], 4);
                v = __builtin_bswap32(v);
                std::memcpy(&remote.m_bytes[off + 8 + 4 * w], &v, 4);
            }
            // These two kinds carry a second label pointer at byte 16, after the two tick words.
            if (label[0] == 'L' || label[0] == 'O')
                swapLabelAt(off + 16);
            off += size_t(size);
        }
    }
    // Makes sure the copy was really changed; otherwise the comparison after resolving would pass
    // without proving anything.
    ASSERT_NE(s.m_bytes, remote.m_bytes);
    EXPECT_TRUE(zvMonitorStreamAnalyzer::resolveStrings(remote.begin(), remote.end(), ids, true));
    EXPECT_EQ(s.m_bytes, remote.m_bytes);
}

TEST(zvMonitorStreamAnalyzerStrings, ResolveStopsBeforeTouchingWhatItCannotResolve)
{
    static const char kinky[] = "Qtx";
    zvMonitorStreamAnalyzer::StringIdMap ids;
    ids.insert(1000, "TtA");
    ids.insert(1001, "LtL");
    ids.insert(1002, kinky);
    ids.insert(1003, "OtO");
    // Appends an entry of the given size with the id in its first 8 bytes and zeros behind it. The
    // size must be at least 8 to hold the id.
    auto idEntry = [](StreamBuilder& s, zvUint64 id, int size)
    {
        std::vector<char> e(size_t(size), 0);
        std::memcpy(e.data(), &id, 8);
        s.raw(e.data(), e.size());
    };
    struct Row
    {
        const char* m_what;
        std::function<void(StreamBuilder&)> m_fill;
        zvUint32 m_id;
    };
    // The rows begin with a good 16-byte entry, so the failure lies at byte 16 and the checks
    // below can tell the resolved part from the untouched one.
    const Row rows[] = {
        {"unknown id",
         [&](StreamBuilder& s)
         {
             idEntry(s, 1000, 16);
             idEntry(s, 5555, 16);
         },
         0x00032154},
        {"unknown kind",
         [&](StreamBuilder& s)
         {
             idEntry(s, 1000, 16);
             idEntry(s, 1002, 16);
         },
         0x3F2FECD9},
        {"partial entry",
         [&](StreamBuilder& s)
         {
             idEntry(s, 1000, 16);
             idEntry(s, 1000, 12);
         },
         0x3F2FECD9},
        {"partial label",
         [&](StreamBuilder& s)
         {
             idEntry(s, 1000, 16);
             // Leaves 4 bytes after the first entry, half of a label.
             s.m_bytes.resize(20);
         },
         0x3F2FECD9},
        {"missing split id",
         [&](StreamBuilder& s)
         {
             idEntry(s, 1000, 16);
             // The label "LtL" resolves, but the split id at byte 16 of the entry is 0, which is
             // not in the map. The label must then stay unresolved too.
             idEntry(s, 1001, 24);
         },
         0x4BF11FF3},
    };
    for (const Row& row : rows)
    {
        StreamBuilder s;
        row.m_fill(s);
        const std::vector<char> before = s.m_bytes;
        zvTest::MessageCapture cap;
        EXPECT_FALSE(zvMonitorStreamAnalyzer::resolveStrings(s.begin(), s.end(), ids, false)) << row.m_what;
        EXPECT_TRUE(cap.hasId(row.m_id)) << row.m_what;
        // The first entry was resolved, the failing one left as it was.
        const char* first;
        std::memcpy(&first, s.begin(), 8);
        EXPECT_STREQ("TtA", first) << row.m_what;
        // Skips the first 16 bytes, as the label there has rightly changed from an id to a
        // pointer.
        EXPECT_TRUE(std::equal(before.begin() + 16, before.end(), s.m_bytes.begin() + 16)) << row.m_what;
    }

    StreamBuilder s;
    // The object name id is 0 and unknown, as with the split id above, but here it is no failure:
    // a placeholder name is filled in and the call succeeds.
    idEntry(s, 1003, 24);
    EXPECT_TRUE(zvMonitorStreamAnalyzer::resolveStrings(s.begin(), s.end(), ids, false));
    const char* objectName;
    std::memcpy(&objectName, s.begin() + 16, 8);
    EXPECT_STREQ("Unknown object name", objectName);
}

TEST(zvMonitorStreamAnalyzerTree, StreamsFromTheWriterMacros)
{
    const bool created = zvMonitorStream::getInstance() == ZV_NULL;
    if (created)
        zvMonitorStream::init();
    zvMonitorStream* stream = zvMonitorStream::getInstance();
    ASSERT_NE(nullptr, stream);
    // A plain copy of the stream's fields. It can be put back later because the false flag below
    // leaves any buffer the stream already owned unfreed.
    const zvMonitorStream saved = *stream;
    alignas(8) char buffer[1024];
    stream->setStaticBuffer(buffer, sizeof(buffer), false);

    ZV_TIMER_BEGIN("TtOuter");
    ZV_TIMER_BEGIN_LIST("LtList", "StFirst");
    ZV_TIMER_SPLIT_LIST("StSecond");
    ZV_MONITOR_ADD_VALUE("MiCount", 3);
    ZV_TIMER_END_LIST();
    zvMonitorStream::MultiTimerCommand acc = {};
    acc.m_callCount = 2;
    acc.m_timerCommand.m_time0 = 9;
    ZV_MONITOR_ADD_MULTI_TIMER("YtMany", acc);
    ZV_TIMER_PUSH("PtGroup");
    ZV_TIMER_POP();
    ZV_TIMER_END("EtOuter");
    // Read before the saved state goes back, since that assignment overwrites m_end.
    const char* end = stream->m_end;
    *stream = saved;
    if (created)
        zvMonitorStream::quit();

    // A fake clock: the n-th timer entry ticks at 10 n.
    zvUint32 tick = 0;
    // The real ticks differ from run to run, so they are overwritten in place. The walk reads each
    // label as a string and relies on the macros having written no filler.
    for (char* p = buffer; p < end;)
    {
        const char* label;
        std::memcpy(&label, p, sizeof(label));
        // Kinds that carry a tick. In stream order they get: outer begin 10, list begin 20, split
        // 30, list end 40, outer end 50.
        if (std::strchr("TESlL", label[0]))
        {
            tick += 10;
            std::memcpy(p + 8, &tick, 4);
        }
        p += zvMonitorStreamEntrySizes::getEntrySize(label[0]);
    }

    zvTest::MessageCapture cap;
    Tree root(zvMonitorStreamAnalyzer::buildFrameTree(buffer, end, zvMonitorStreamFrameInfo(), "root", false));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    ASSERT_EQ(1, root->m_children.getSize());
    Node* outer = child(root.get(), 0);
    // From the fake clock: outer 50 - 10 = 40, list 40 - 20 = 20, second split 40 - 30 = 10. The
    // multi timer keeps the 9 ticks set by hand.
    EXPECT_FLOAT_EQ(40.0f, outer->m_value[0]);
    ASSERT_EQ(3, outer->m_children.getSize());
    Node* list = child(outer, 0);
    EXPECT_FLOAT_EQ(20.0f, list->m_value[0]);
    ASSERT_EQ(2, list->m_children.getSize());
    EXPECT_STREQ("Second", child(list, 1)->m_name);
    EXPECT_FLOAT_EQ(10.0f, child(list, 1)->m_value[0]);
    // The value was added while the second split was open, so it hangs below that split and not
    // below the list.
    EXPECT_EQ(Node::NODE_VALUE, child(child(list, 1), 0)->m_type);
    EXPECT_FLOAT_EQ(9.0f, child(outer, 1)->m_value[0]);
    EXPECT_EQ(2u, child(outer, 1)->m_count[0]);
    EXPECT_EQ(Node::NODE_GROUP, child(outer, 2)->m_type);
}
