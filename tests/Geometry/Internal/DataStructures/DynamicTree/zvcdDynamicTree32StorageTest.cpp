// The tree of 32-byte nodes with 16-bit links packed into the box's w lanes:
// storage, edits, path sorting, rebuild and compaction, and a seeded run of
// every edit checked against the 48-byte tree, which shares the operations.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

using namespace zvcdTreeTest;
using zvcdDynamicTree::DefaultTree32Storage;
using zvcdDynamicTree::DefaultTree48Storage;

namespace
{
    // Bounds are compared as bit patterns, so an expected value has to match exactly and not
    // merely compare equal as a float.
    zvUint32 bitsOf(float f)
    {
        return std::bit_cast<zvUint32>(f);
    }

    // Reads the raw word at byte 12 of the node, the w lane of its first vector, where the parent
    // link sits. getParent() gives only the index; this also shows the tag bits stored around it,
    // so the tests can check the whole word of a root, whose parent is 0.
    zvUint32 parentWord(const DefaultTree32Storage& t, zvUint32 i)
    {
        zvUint32 w;
        std::memcpy(&w, reinterpret_cast<const char*>(&t.getNode(i)) + 12, sizeof(w));
        return w;
    }

    /// Nodes 1..count taken from a fresh reservation, the ones not in keep released again.
    void takeNodes(DefaultTree32Storage& t, int count, const std::vector<zvUint32>& keep)
    {
        // Needs a fresh tree, since the loop below expects slots 1 to count in order. An ASSERT
        // that fails here leaves only this helper, not the calling test.
        ASSERT_TRUE(t.reserveNodes(count).isSuccess());
        zvResult r;
        for (int i = 1; i <= count; ++i)
            ASSERT_EQ(zvUint32(i), t.allocateNode(r));
        // Releasing from the top down leaves the lowest free slot at the head of the free list.
        // With count 9 and keep {3, 5, 9} the order is 8, 7, 6, 4, 2, 1, so slot 1 would be handed
        // out next.
        for (int i = count; i >= 1; --i)
        {
            if (std::find(keep.begin(), keep.end(), zvUint32(i)) == keep.end())
                t.releaseNode(zvUint32(i));
        }
    }

    // A zero child 0 marks the node as a leaf, and child 1 then carries the user data instead of a
    // link. The parent link is left to makeInternal.
    void makeLeaf(DefaultTree32Storage& t, zvUint32 i, const zvAabb& b, zvUint32 data)
    {
        t.getNode(i).setAabb(b);
        t.getNode(i).setChildren(0, data);
    }

    // Links both ways and then computes the box from the two children, so the children need their
    // final boxes first and a tree has to be built bottom up. The node's own parent is not set;
    // for the root the caller sets it to 0.
    void makeInternal(DefaultTree32Storage& t, zvUint32 i, zvUint32 c0, zvUint32 c1)
    {
        t.getNode(i).setChildren(c0, c1);
        t.getNode(c0).setParent(i);
        t.getNode(c1).setParent(i);
        t.refitNode(i);
    }

    // Copies the whole node array, including slot 0 and the free slots, so two equal copies mean
    // that not even an unused slot was written. The root index and the counters are not part of
    // it.
    std::vector<char> bytesOf(const DefaultTree32Storage& t)
    {
        const char* p = reinterpret_cast<const char*>(t.m_nodes.begin());
        return std::vector<char>(p, p + t.m_nodes.getSize() * int(sizeof(DefaultTree32Storage::Node)));
    }

    /// Same root, counters and, node by node, the same links and boxes.
    ::testing::AssertionResult sameShape(const DefaultTree48Storage& a, const DefaultTree32Storage& b)
    {
        // Sizes and roots have to agree first, because the walk below uses indices from a to read
        // nodes of b.
        if (a.m_root != b.m_root || a.m_numLeaves != b.m_numLeaves || a.m_path != b.m_path ||
            a.m_firstFree != b.m_firstFree || a.m_nodes.getSize() != b.m_nodes.getSize())
            return ::testing::AssertionFailure() << "counters differ";
        // Only nodes reachable from the root are compared. Of the free list just the head is
        // checked above; a difference deeper in it shows up once later edits take those slots.
        for (zvUint32 n = a.m_root; n != 0; n = a.nextNode(n, 0))
        {
            const auto& x = a.getNode(n);
            const auto& y = b.getNode(n);
            if (x.getParent() != y.getParent() || x.getChild(0) != y.getChild(0) || x.getChild(1) != y.getChild(1) ||
                !sameBox(x.getAabb(), y.getAabb()))
                return ::testing::AssertionFailure() << "node " << n << " differs";
        }
        return ::testing::AssertionSuccess();
    }
} // namespace

TEST(zvcdDynamicTree32Storage, ReservationGrantsSlotsInOrderAndFreeListIsLastInFirstOut)
{
    DefaultTree32Storage t;
    EXPECT_EQ(0, t.m_nodes.getSize());
    // Asking for no nodes succeeds without allocating, so not even slot 0 exists yet.
    EXPECT_TRUE(t.reserveNodes(0).isSuccess());
    EXPECT_EQ(0, t.m_nodes.getCapacity());

    // Index 0 means "no node" and is never handed out, so ten nodes take eleven slots.
    ASSERT_TRUE(t.reserveNodes(10).isSuccess());
    EXPECT_EQ(11, t.m_nodes.getCapacity());
    EXPECT_EQ(11, t.m_nodes.getSize());
    zvResult r;
    for (zvUint32 i = 1; i <= 10; ++i)
        EXPECT_EQ(i, t.allocateNode(r));
    EXPECT_EQ(0u, t.m_firstFree);

    // Slot 7 goes in first and 9 on top of it, so 9 comes back before 7.
    t.releaseNode(7);
    t.releaseNode(9);
    EXPECT_EQ(9u, t.allocateNode(r));
    EXPECT_EQ(7u, t.allocateNode(r));

    // Every existing slot counts: the next reservation doubles.
    ASSERT_TRUE(t.reserveNodes(1).isSuccess());
    // Eleven slots exist and one more node would need only twelve, but the array doubles to 22.
    // The free list was empty, so the first slot handed out is 11, the lowest new one.
    EXPECT_EQ(22, t.m_nodes.getCapacity());
    EXPECT_EQ(11u, t.allocateNode(r));
}

TEST(zvcdDynamicTree32Storage, GrowthStopsAtTheLinkWidthAndFailsUnchangedBeyond)
{
    DefaultTree32Storage t;
    // With slot 0 this makes 0x9001 slots. Twice that is 0x12002, too many for a 16-bit link,
    // while the 0xA001 slots needed by the next call still fit, so that call succeeds with a
    // clipped size. No node is taken in between: a reservation adds to the existing slots even
    // when they are free.
    ASSERT_TRUE(t.reserveNodes(0x9000).isSuccess());
    // Doubling would pass 0xFFFF slots: the array stops there.
    ASSERT_TRUE(t.reserveNodes(0x1000).isSuccess());
    EXPECT_EQ(0xFFFF, t.m_nodes.getSize());

    // The head is kept to show that the refused reservation leaves the free list alone as well as
    // the size.
    const zvUint32 head = t.m_firstFree;
    zvTest::MessageCapture capture;
    EXPECT_TRUE(t.reserveNodes(1).isFailure());
    EXPECT_TRUE(capture.hasId(0x8dabc363));
    EXPECT_EQ(0xFFFF, t.m_nodes.getSize());
    EXPECT_EQ(head, t.m_firstFree);
}

TEST(zvcdDynamicTree32Storage, InsertAtTheNodeLimitFailsWithoutLinkingAnything)
{
    DefaultTree32Storage t;
    ASSERT_TRUE(t.reserveNodes(0xFFFE).isSuccess());
    std::mt19937 rng(11);
    // The first leaf takes one node and each later one takes two, itself and a new parent. That
    // gives 1 + 2 * 0x7FFE = 0xFFFD nodes for 0x7FFF leaves.
    int inserted = 0;
    for (;;)
    {
        zvResult r;
        // Unlike insert, this reports a full tree through r and returns an index of all ones,
        // which is the loop's only way out.
        const zvUint32 leaf = t.tryInsert(randomBox(rng), zvUint32(inserted & 0xFFFF), r);
        if (r.isFailure())
        {
            EXPECT_EQ(0xFFFFFFFFu, leaf);
            break;
        }
        inserted++;
    }
    // 0xFFFE nodes make 0x7FFF leaves and one spare node, too few for another.
    EXPECT_EQ(0x7FFF, inserted);
    EXPECT_EQ(0x7FFF, t.getNumLeaves());
    EXPECT_TRUE(isValidTree(t));
}

TEST(zvcdDynamicTree32Storage, EmptyRootBoxAndPreOrderWalks)
{
    DefaultTree32Storage t;
    zvAabb e;
    // An empty tree gives an inverted box, with a huge positive min and a huge negative max, so
    // its union with an ordinary box is that box. All four lanes are checked, w included.
    t.getRootAabb(e);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0x7F7FFFEEu, bitsOf(e.m_min.getComponent(i)));
        EXPECT_EQ(0xFF7FFFEEu, bitsOf(e.m_max.getComponent(i)));
    }

    // R(L1, M(L2, L3)) as 1(2, 3(4, 5)).
    takeNodes(t, 5, {1, 2, 3, 4, 5});
    makeLeaf(t, 2, box(0, 0, 0, 1, 1, 1), 20);
    makeLeaf(t, 4, box(2, 0, 0, 3, 1, 1), 40);
    makeLeaf(t, 5, box(4, 0, 0, 5, 1, 1), 50);
    // Node 3 comes before node 1 because makeInternal reads the children's boxes, and node 1 needs
    // the finished box of node 3.
    makeInternal(t, 3, 4, 5);
    makeInternal(t, 1, 2, 3);
    t.getNode(1).setParent(0);
    t.m_root = 1;
    t.m_numLeaves = 3;
    ASSERT_TRUE(isValidTree(t));
    EXPECT_EQ(0x3F000000u, parentWord(t, 1));

    std::vector<zvUint32> order;
    // The walk starts from the successor of node 1, so the root itself is not in the list. A
    // result of 0 ends it.
    for (zvUint32 n = t.nextDepthFirst(1, 0); n != 0; n = t.nextDepthFirst(n, 0))
        order.push_back(n);
    EXPECT_EQ((std::vector<zvUint32>{2, 3, 4, 5}), order);
    // Nothing lies to the right of node 3, so skipping its subtree ends the walk, while skipping
    // leaf 2 leads to its sibling 3.
    EXPECT_EQ(0u, t.nextSkippingChildren(3, 0));
    EXPECT_EQ(3u, t.nextSkippingChildren(2, 0));

    zvArray<zvAabb> boxes;
    t.collectLeafAabbs(3, boxes);
    ASSERT_EQ(2, boxes.getSize());
    EXPECT_TRUE(sameBox(boxes[0], box(2, 0, 0, 3, 1, 1)));
    // The w lanes of a stored node hold links. A box handed out has to have them cleared, or link
    // bits would be taken for a coordinate.
    EXPECT_EQ(0.0f, boxes[1].m_max.getComponent(3));

    DefaultTree32Storage::NodeContext root, c0, c1;
    t.getRoot(root);
    t.getChildren(root, c0, c1);
    EXPECT_EQ(2, c0.m_index);
    EXPECT_EQ(3, c1.m_index);
    // Node 3 is internal, so its stored w lanes hold real child links; the box in the context has
    // to come without them.
    EXPECT_EQ(0.0f, c1.m_aabb.m_max.getComponent(3));
}

TEST(zvcdDynamicTree32Storage, InsertAndRemoveTakeAndFreeNodesInOrder)
{
    DefaultTree32Storage t;
    // A single leaf is the root itself, with no internal node above it and a parent of 0.
    const zvUint32 a = t.insert(box(0, 0, 0, 1, 1, 1), 100);
    EXPECT_EQ(a, t.m_root);
    EXPECT_EQ(0x3F000000u, parentWord(t, a));
    const zvUint32 b = t.insert(box(2, 0, 0, 3, 1, 1), 200);
    const zvUint32 root = t.m_root;
    // The new parent takes the old node as child 0 and the new leaf as child 1.
    EXPECT_EQ(a, t.getNode(root).getChild(0));
    EXPECT_EQ(b, t.getNode(root).getChild(1));
    EXPECT_EQ(200u, t.getLeafData(b));

    // Equal cost from both children: the new leaf goes below child 0.
    const zvUint32 c = t.insert(box(1, 0, 0, 2, 1, 1), 300);
    const zvUint32 below = t.getNode(root).getChild(0);
    EXPECT_EQ(a, t.getNode(below).getChild(0));
    EXPECT_EQ(c, t.getNode(below).getChild(1));
    ASSERT_TRUE(isValidTree(t));

    // Removing c frees its parent first and c second. The free list is last in, first out, so c is
    // at its head.
    t.remove(c);
    EXPECT_EQ(c, t.m_firstFree) << "the leaf is freed after its parent";
    // The parent of b is the root, which is freed along with b. The sibling a moves up to be the
    // root and its parent link goes back to 0.
    t.remove(b);
    EXPECT_EQ(a, t.m_root);
    EXPECT_EQ(0x3F000000u, parentWord(t, a));
    zvResult r;
    EXPECT_EQ(b, t.allocateNode(r));
    EXPECT_EQ(root, t.allocateNode(r));
    // Given back in the reverse of the order they were taken, the two slots leave the free list as
    // it was: b first, then the old root.
    t.releaseNode(root);
    t.releaseNode(b);
    ASSERT_TRUE(isValidTree(t));
    t.remove(a);
    EXPECT_EQ(0u, t.m_root);
    EXPECT_EQ(0, t.getNumLeaves());
}

TEST(zvcdDynamicTree32Storage, IncrementalStepsAdvanceThePathOnlyOnInternalRoots)
{
    DefaultTree32Storage t;
    t.insert(box(0, 0, 0, 1, 1, 1), 1);
    // A root that is a leaf offers nothing to optimize, so the path counter stays at 0. Later,
    // with an internal root, it advances by one for each of the three steps.
    t.optimizeIncrementalSteps(3, 2);
    EXPECT_EQ(0u, t.m_path);
    std::mt19937 rng(5);
    for (int i = 0; i < 20; ++i)
        t.insert(randomBox(rng), zvUint32(i + 2));
    t.optimizeIncrementalSteps(3, 2);
    EXPECT_EQ(3u, t.m_path);
    EXPECT_TRUE(isValidTree(t));
}

TEST(zvcdDynamicTree32Storage, SortingAlongAPathSwapsARootAboveItsSmallerChild)
{
    DefaultTree32Storage t;
    // Root 5 with a leaf in slot 3 and a leaf in slot 9.
    takeNodes(t, 9, {3, 5, 9});
    makeLeaf(t, 3, box(0, 0, 0, 1, 1, 1), 7);
    makeLeaf(t, 9, box(2, 0, 0, 3, 1, 1), 8);
    // The links start out as (9, 3), so the root in slot 5 lies above a child with a lower index,
    // which the sort has to correct.
    makeInternal(t, 5, 9, 3);
    t.getNode(5).setParent(0);
    t.m_root = 5;
    t.m_numLeaves = 2;
    ASSERT_TRUE(isValidTree(t));

    std::map<zvUint32, zvUint32> moved;
    // Code outside the tree refers to leaves by node index, so the sort reports each leaf it
    // moves. Leaf 7 goes from slot 3 to slot 5 and is reported; leaf 8 stays in slot 9 and is not.
    t.sortNodesAlongPath(0, 0xFFFF, [&moved](zvUint32 data, zvUint32 index) { moved[data] = index; });
    EXPECT_EQ(3u, t.m_root);
    // The root now sits in slot 3, and its children are in index order, 5 before 9.
    EXPECT_EQ(5u, t.getNode(3).getChild(0));
    EXPECT_EQ(9u, t.getNode(3).getChild(1));
    EXPECT_EQ(7u, t.getLeafData(5));
    EXPECT_EQ((std::map<zvUint32, zvUint32>{{7u, 5u}}), moved);
    EXPECT_TRUE(isValidTree(t));
}

TEST(zvcdDynamicTree32Storage, RebuildKeepsSmallTreesAndLeavesAndCompactNumbersInPreOrder)
{
    for (int n = 0; n <= 2; ++n)
    {
        DefaultTree32Storage t;
        for (int i = 0; i < n; ++i)
            t.insert(box(float(i), 0, 0, float(i) + 1, 1, 1), zvUint32(i));
        const std::vector<char> before = bytesOf(t);
        // With at most two leaves there is no better shape to find, so the rebuild has to succeed
        // without changing a byte. For n = 0 it is called with root 0.
        EXPECT_TRUE(t.rebuildSAH(t.m_root, true, 32, 16).isSuccess());
        EXPECT_EQ(before, bytesOf(t)) << n << " leaves";
    }

    // Forty identical boxes of zero size give the builder no split that is better than another. It
    // still has to end with a valid tree and lose no leaf.
    DefaultTree32Storage same;
    for (int i = 0; i < 40; ++i)
        same.insert(box(1, 1, 1, 1, 1, 1), zvUint32(i));
    const auto sameBefore = collectLeaves(same);
    ASSERT_TRUE(same.rebuildSAH(same.m_root, true, 32, 16).isSuccess());
    EXPECT_TRUE(isValidTree(same));
    EXPECT_TRUE(sameLeaves(sameBefore, collectLeaves(same)));

    DefaultTree32Storage t;
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i)
        t.insert(randomBox(rng), zvUint32(i));
    const auto leaves = collectLeaves(t);
    // A rebuild reuses the tree's own slots, so the array may not grow.
    const int size = t.m_nodes.getSize();
    ASSERT_TRUE(t.rebuild(zvcdDynamicTree::RSAH_FLAG_MINIMIZE, 32, 16).isSuccess());
    EXPECT_TRUE(isValidTree(t));
    EXPECT_TRUE(sameLeaves(leaves, collectLeaves(t)));
    EXPECT_EQ(size, t.m_nodes.getSize());

    ASSERT_TRUE(t.compact().isSuccess());
    EXPECT_EQ(1u, t.m_root);
    // Pre-order numbering means the walk meets 1, 2, 3 and so on. 300 leaves make 599 nodes, and
    // the counter ends one past the last, at 600.
    zvUint32 expect = 1;
    for (zvUint32 n = t.m_root; n != 0; n = t.nextDepthFirst(n, 0))
        EXPECT_EQ(expect++, n);
    EXPECT_EQ(zvUint32(2 * 300), expect);
    EXPECT_TRUE(isValidTree(t));
}

TEST(zvcdDynamicTree32Storage, RebuildWithoutMemoryLeavesTheTreeAsItWas)
{
    DefaultTree32Storage t;
    std::mt19937 rng(8);
    for (int i = 0; i < 50; ++i)
        t.insert(randomBox(rng), zvUint32(i));
    const std::vector<char> before = bytesOf(t);
    {
        // Rebuild and compact both have to notice the failed allocation before they write to the
        // tree. The heap's scope ends before the bytes are compared.
        LimitedHeap heap(0);
        EXPECT_TRUE(t.rebuildSAH(t.m_root, true, 32, 16).isFailure());
        EXPECT_TRUE(t.compact().isFailure());
    }
    EXPECT_EQ(before, bytesOf(t));
}

TEST(zvcdDynamicTree32Storage, LoadedTreeWithABrokenLinkIsReportedAndEmptied)
{
    DefaultTree32Storage t;
    for (int i = 0; i < 4; ++i)
        t.insert(box(float(i), 0, 0, float(i) + 1, 1, 1), zvUint32(i));
    // Passing here first shows that the failure below comes from the changed link alone.
    EXPECT_TRUE(t.checkLoadedNodes());
    // Four leaves use seven nodes, so this index lies far outside the array. The check has to
    // catch it before anything follows the link, and it empties the tree so that nothing can do so
    // later.
    t.getNode(t.m_root).setChild(1, 0xFFF0);
    zvTest::MessageCapture capture;
    EXPECT_FALSE(t.checkLoadedNodes());
    EXPECT_TRUE(capture.hasId(0x3A7C1E50));
    EXPECT_EQ(0u, t.m_root);
    EXPECT_EQ(0, t.m_nodes.getSize());
}

// Every edit on both node formats from one seeded script: the trees stay
// sound after each (links both ways, tagged parent words, boxes holding
// their children's, a free list apart from the tree), the leaf records
// follow every move, and both formats build the very same tree.
TEST(zvcdDynamicTree32Storage, SeededEditsMatchThe48ByteTree)
{
    DefaultTree48Storage wide;
    DefaultTree32Storage narrow;
    std::mt19937 rng(2024);
    std::map<zvUint32, zvUint32> leafOf; // data -> node
    std::map<zvUint32, zvAabb> boxOf;
    zvUint32 nextData = 0;
    // The rebuild is given no callback for moved leaves, so their indices are read back from the
    // tree. Entries are only overwritten, which is enough because a rebuild drops no leaf.
    auto refreshLeaves = [&]()
    {
        for (const auto& l : collectLeaves(narrow))
            leafOf[l.m_data] = l.m_index;
    };
    // Needs a non-empty map, which holds because the script inserts while there are fewer than
    // three leaves. The map is ordered by data, so one seed always picks the same leaves.
    auto pick = [&]()
    {
        auto it = leafOf.begin();
        std::advance(it, std::uniform_int_distribution<int>(0, int(leafOf.size()) - 1)(rng));
        return it;
    };

    for (int step = 0; step < 3000; ++step)
    {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        if (leafOf.size() < 3 || op <= 2)
        {
            const zvAabb b = randomBox(rng);
            // The data shares the 16-bit width of the links. 3000 steps stay far below the wrap,
            // so each leaf keeps its own key.
            const zvUint32 d = nextData++ & 0xFFFF;
            const zvUint32 leaf = narrow.insert(b, d);
            // Both trees have to hand out the same index, since every later edit passes the one
            // recorded index to both.
            ASSERT_EQ(wide.insert(b, d), leaf);
            leafOf[d] = leaf;
            boxOf[d] = b;
        }
        else if (op == 3)
        {
            auto it = pick();
            narrow.remove(it->second);
            wide.remove(it->second);
            // boxOf goes first because its key is read through the iterator, which erasing from
            // leafOf ends.
            boxOf.erase(it->first);
            leafOf.erase(it);
        }
        else if (op <= 5)
        {
            auto it = pick();
            const zvAabb b = randomBox(rng);
            if (op == 4)
            {
                narrow.update(it->second, b);
                wide.update(it->second, b);
            }
            else
            {
                narrow.updateLocal(it->second, b);
                wide.updateLocal(it->second, b);
            }
            boxOf[it->first] = b;
        }
        else if (op == 6)
        {
            narrow.optimizeIncrementalSteps(3, 2);
            wide.optimizeIncrementalSteps(3, 2);
        }
        else if (op <= 8)
        {
            const zvUint32 bits = zvUint32(rng());
            // Only the narrow tree's callback updates the map. The wide tree has to make the same
            // moves, and sameShape below confirms that it did.
            narrow.sortNodesAlongPath(bits, 0xFFFF, [&](zvUint32 d, zvUint32 i) { leafOf[d] = i; });
            wide.sortNodesAlongPath(bits, 0xFFFF, [](zvUint32, zvUint32) {});
        }
        else
        {
            ASSERT_TRUE(narrow.rebuildWithFlags(zvcdDynamicTree::RSAH_FLAG_DEFAULT, 32, 16).isSuccess());
            ASSERT_TRUE(wide.rebuildWithFlags(zvcdDynamicTree::RSAH_FLAG_DEFAULT, 32, 16).isSuccess());
            refreshLeaves();
        }

        ASSERT_TRUE(isValidTree(narrow, false)) << "step " << step;
        ASSERT_TRUE(sameShape(wide, narrow)) << "step " << step;
        // Looks up each leaf by its recorded index, which catches a move that was not reported
        // even when the tree itself is sound.
        for (const auto& [d, leaf] : leafOf)
        {
            ASSERT_TRUE(narrow.isLeaf(leaf));
            ASSERT_EQ(d, narrow.getLeafData(leaf));
            ASSERT_TRUE(sameBox(boxOf[d], narrow.getNode(leaf).getAabb()));
        }
    }
}
