/*
 * Builds a three-node tree by hand and checks the node layout, the reset and load paths, the
 * validator and the walks that count leaves. A lane's word is 0 when empty, odd for a leaf and
 * even for a child node, with the payload in word >> 1. Node 1 is the root, and node 0 has to stay
 * cleared. The validator test damages a fresh tree per case and compares the captured messages, so
 * the capture begins after the damage is done.
 */
#include "zvcdSimdTreeTestUtil.h"

#include <Support/zvTestSupport.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace zvcdSimdTreeTest;

namespace
{
    /// Root with two leaves and an internal child (node 2) of two leaves, boxes exact.
    void makeSmallTree(zvcdSimdTree& t)
    {
        t.clear();
        t.m_nodes.setSize(3);
        // Growing the array adds node 2 behind the two nodes left by clear(). It is cleared before
        // use so that its lanes 2 and 3 read as empty.
        t.getNode(2).clear();
        t.getNode(2).setChild(0, box(0, 0, 0, 1, 1, 1), 3);
        t.getNode(2).setChild(1, box(2, 0, 0, 3, 1, 1), 5);
        zvAabb c;
        // The root lane must equal the union of node 2's lanes exactly, so the box is taken from
        // the node itself; here it spans (0,0,0) to (3,1,1). The word 4 stored with it names node
        // 2, as 2 << 1.
        t.getNode(2).getCompoundAabb(c);
        t.getNode(1).setChild(0, box(5, 5, 5, 6, 6, 6), 1);
        t.getNode(1).setChild(1, c, 4);
        t.getNode(1).setChild(2, box(7, 7, 7, 7, 7, 7), 7);
    }

    int errorLines(const zvTest::MessageCapture& cap)
    {
        int n = 0;
        for (const std::string& l : cap.lines())
            n += l.find("] Error: ") != std::string::npos;
        return n;
    }
} // namespace

TEST(zvcdSimdTree, ClearedTreeIsTwoEmptyNodesAndKeepsCapacity)
{
    zvcdSimdTree t;
    EXPECT_EQ(t.getNumNodes(), 2);
    t.m_nodes.setSize(40);
    const int capacity = t.m_nodes.getCapacity();
    t.clear();
    EXPECT_EQ(t.getNumNodes(), 2);
    EXPECT_EQ(t.m_nodes.getCapacity(), capacity);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(t.getNode(i).getUsedMask(), 0);
        zvAabb c;
        t.getNode(i).getCompoundAabb(c);
        EXPECT_TRUE(c.isEmpty());
    }
    EXPECT_EQ(zvUlong(t.m_nodes.begin()) & 15, 0u);

    zvTest::MessageCapture cap;
    t.validate();
    EXPECT_TRUE(cap.lines().empty());
    zvArray<int> counts;
    EXPECT_EQ(t.computeLeafCounts(counts), 0);
}

TEST(zvcdSimdTree, LoadedTreeWithoutNodesIsClearedWhenFinished)
{
    zvcdSimdTree t;
    // With one node there is no root. The call with 0 leaves the array alone, while the call with
    // 1 brings back the cleared two-node state.
    t.m_nodes.setSize(1);
    t.finishLoadedObject(0);
    EXPECT_EQ(t.getNumNodes(), 1);
    t.finishLoadedObject(1);
    EXPECT_EQ(t.getNumNodes(), 2);
}

TEST(zvcdSimdTree, NodeLaneOperations)
{
    Node n;
    n.clear();
    n.setChild(2, box(1, 2, 3, 4, 5, 6), 9);
    n.setChild(0, box(0, 0, 0, 1, 1, 1), 4);
    // Lanes 0 and 2 are in use, giving 1 | 4 = 5. Word 9 is odd and so a leaf, word 4 is even and
    // so a child, which leaves 4 as the leaf mask.
    EXPECT_EQ(n.getUsedMask(), 5);
    EXPECT_EQ(n.getLeafMask(), 4);
    n.clearLane(2);
    EXPECT_EQ(n.data[2], 0u);
    // An emptied lane holds inverted bounds, so it adds nothing to a union of lanes. Lane 0 has to
    // keep its values.
    EXPECT_EQ(lane(n.lx, 2), lane(zvVector4f::getConstant<ZV_QUADREAL_MAX>(), 0));
    EXPECT_EQ(lane(n.hz, 2), lane(zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>(), 0));
    EXPECT_EQ(lane(n.hx, 0), 1.0f);

    zvcdSimdTree::TransposedAabb ta;
    ta.set(box(1, 2, 3, 4, 5, 6));
    zvcdSimdTree::TransposedPoint tp;
    tp.set(zvVector4f(7, 8, 9));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lane(ta.lx, i), 1.0f);
        EXPECT_EQ(lane(ta.hz, i), 6.0f);
        EXPECT_EQ(lane(tp.y, i), 8.0f);
    }
}

TEST(zvcdSimdTree, CompactLanesEveryMask)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        // For mask 10 the entries 22 and 44 move to the front in their old order and the count is
        // 2. Entries past the count are not checked.
        zvUint32 payload[4] = {11, 22, 33, 44};
        const int count = zvcdSimdTree::compactLanes(mask, payload);
        int k = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (mask & (1 << i))
            {
                EXPECT_EQ(payload[k], zvUint32(11 * (i + 1))) << "mask " << mask;
                k++;
            }
        }
        EXPECT_EQ(count, k) << "mask " << mask;
    }
    zvTest::MessageCapture cap;
    zvcdSimdTree::testCompactLanes();
    EXPECT_TRUE(cap.lines().empty());
}

TEST(zvcdSimdTree, ValidateReportsEachCorruptionOnce)
{
    const float ulpAbove1 = std::nextafter(1.0f, 2.0f);
    struct Case
    {
        const char* name;
        std::function<void(zvcdSimdTree&)> corrupt;
        std::vector<std::pair<zvUint32, const char*>> reports;
    };
    const std::vector<Case> cases = {
        {"sound", [](zvcdSimdTree&) {}, {}},
        {"node 0 used lane",
         [](zvcdSimdTree& t) { t.getNode(0).setAabb(1, box(0, 0, 0, 1, 1, 1)); },
         {{0x237BBEDD, "Node 0 must be invalid."}}},
        {"node 0 word", [](zvcdSimdTree& t) { t.getNode(0).data[3] = 8; }, {{0x237BBEDD, "Node 0 must be invalid."}}},
        {"used lane inverted",
         [](zvcdSimdTree& t) { t.getNode(1).setAabb(0, box(6, 6, 6, 5, 5, 5)); },
         {{0x237BBADD, "Invalid used AABBs bound."}, {0x2369B5DE, "Inconsistent node state."}}},
        {"empty lane with a box",
         [](zvcdSimdTree& t) { t.getNode(1).setAabb(3, box(0, 0, 0, 1, 1, 1)); },
         {{0x247BBADD, "Invalid empty AABBs bound."}, {0x2369B5DE, "Inconsistent node state."}}},
        {"child out of range",
         [](zvcdSimdTree& t)
         {
             // Word 100 names node 50 of a three-node tree. The lane also gets a proper box, so
             // that the bad index is the one error left to report.
             t.getNode(1).data[3] = 2 * 50;
             t.getNode(1).setAabb(3, box(0, 0, 0, 1, 1, 1));
         },
         {{0xB36BB5DF, "Node index out-of-range."}}},
        {"parent lane one ulp too large",
         [ulpAbove1](zvcdSimdTree& t)
         {
             // Node 2 reaches y = 1, and the next float above that still encloses its children.
             // The case pins down that parent bounds must match exactly, not merely contain.
             zvAabb c;
             t.getNode(2).getCompoundAabb(c);
             c.m_max.setComponent(1, ulpAbove1);
             t.getNode(1).setAabb(1, c);
         },
         {{0x236BBADD, "Invalid AABB."}}},
        {"NaN bound in a leaf lane",
         [](zvcdSimdTree& t)
         {
             // NaN compares false with any number, and this damage is expected to surface through
             // the node state check without the used-bounds message.
             zvAabb b = box(5, 5, 5, 6, 6, 6);
             b.m_max.setComponent(2, std::numeric_limits<float>::quiet_NaN());
             t.getNode(1).setAabb(0, b);
         },
         {{0x2369B5DE, "Inconsistent node state."}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvcdSimdTree t;
        makeSmallTree(t);
        c.corrupt(t);
        zvTest::MessageCapture cap;
        t.validate();
        // The total is compared as well, so an error that the case does not list makes it fail.
        EXPECT_EQ(errorLines(cap), int(c.reports.size()));
        for (const auto& r : c.reports)
        {
            EXPECT_EQ(cap.countId(r.first), 1) << r.second;
            EXPECT_EQ(cap.count(r.second), 1) << r.second;
            EXPECT_TRUE(cap.contains("DataStructures/SimdTree/zvcdSimdTree"));
        }
    }
}

TEST(zvcdSimdTree, CyclicLinksEndTheWalksAndStatistics)
{
    zvcdSimdTree t;
    makeSmallTree(t);
    // Node 2 points back at the root and at itself.
    t.getNode(2).data[2] = 2;
    t.getNode(2).data[3] = 4;
    {
        zvTest::MessageCapture cap;
        t.validate();
        EXPECT_GT(cap.countId(0x236BBADD), 0);
    }
    zvArray<int> counts;
    // The walks have to end despite the loops and still count the four leaves once. The depth gets
    // a lower bound instead of an exact value.
    EXPECT_EQ(t.computeLeafCounts(counts), 4);
    EXPECT_EQ(t.countLeaves(1, true), 4);
    EXPECT_GE(t.getMaxDepth(1), 1);
    // A child index far outside the array is skipped, not read.
    t.getNode(2).data[2] = 0x7FFFFFF0u;
    EXPECT_EQ(t.countLeaves(1, true), 4);
}

TEST(zvcdSimdTree, LeafStatistics)
{
    zvcdSimdTree t;
    makeSmallTree(t);
    zvArray<int> counts;
    EXPECT_EQ(t.computeLeafCounts(counts), 4);
    ASSERT_EQ(counts.getSize(), 3);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 4);
    EXPECT_EQ(counts[2], 2);
    // With false the count covers the node's own leaf lanes, with true it descends: the root has 2
    // of its own and 4 in total.
    EXPECT_EQ(t.countLeaves(1, false), 2);
    EXPECT_EQ(t.countLeaves(2, false), 2);
    EXPECT_EQ(t.getMaxDepth(1), 1);
    EXPECT_EQ(t.getMaxDepth(2), 0);
}

TEST(zvcdSimdTree, HeapObjectUsesTheClassAllocator)
{
    zvcdSimdTree* t = new zvcdSimdTree();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getNumNodes(), 2);
    delete t;
}
