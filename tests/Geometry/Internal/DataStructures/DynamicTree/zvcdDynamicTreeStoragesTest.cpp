/*
 * Exercises DefaultTree48Storage, a binary tree of boxes held in one node array, where index 0
 * stands for no node and unused nodes hang on a list from m_firstFree. Some tests link a tree by
 * hand from reserved nodes, so indices and visiting order are known in advance; others grow one
 * through insert and remove with fixed random seeds. Failure tests restrict the heap, then require
 * a failed result and check what the storage or the query output holds. Each test builds its own
 * storage, and isValidTree is the shared structural check after changes.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvcdTreeTest;
using zvcdDynamicTree::DefaultTree48Storage;

namespace
{
    // Returns indices in the order the storage hands them out; the nodes stay allocated. The
    // result r is not inspected, but a failed allocation would show up as index 0 in the list.
    std::vector<zvUint32> drainFreeList(DefaultTree48Storage& s, int n)
    {
        std::vector<zvUint32> out;
        for (int i = 0; i < n; ++i)
        {
            zvResult r;
            out.push_back(s.allocateNode(r));
        }
        return out;
    }

    /// The four leaves of a balanced tree, built by hand: root 1 = (2, 3), 2 = (4, 5), 3 = (6, 7).
    void buildBalanced(DefaultTree48Storage& s)
    {
        // Reserving all seven first makes the allocations below come out as 1 to 7, the numbers
        // the links rely on. Fatal assertions need a function returning void, so the tree is
        // passed by reference.
        ASSERT_TRUE(s.reserveNodes(7).isSuccess());
        zvResult r;
        for (int i = 1; i <= 7; ++i)
            ASSERT_EQ(zvUint32(i), s.allocateNode(r));
        auto link = [&s](zvUint32 p, zvUint32 a, zvUint32 b)
        {
            s.getNode(p).m_children[0] = a;
            s.getNode(p).m_children[1] = b;
            s.getNode(a).m_parent = p;
            s.getNode(b).m_parent = p;
        };
        // Leaf boxes are disjoint along x: leaf 4 covers 40 to 41, leaf 7 covers 70 to 71. A leaf
        // has 0 as first child and its user data in the second slot, so leaf 4 carries 104.
        for (zvUint32 leaf = 4; leaf <= 7; ++leaf)
        {
            auto& n = s.getNode(leaf);
            const float x = float(leaf) * 10.0f;
            n.m_aabb = box(x, 0, 0, x + 1, 1, 1);
            n.m_children[0] = 0;
            n.m_children[1] = 100 + leaf;
        }
        link(2, 4, 5);
        link(3, 6, 7);
        link(1, 2, 3);
        // Children are refitted before the root, whose box is built from theirs.
        s.refitNode(2);
        s.refitNode(3);
        s.refitNode(1);
        // link sets parents only on children, so the root's must be cleared here; root and leaf
        // count are also set by hand because insert never ran.
        s.getNode(1).m_parent = 0;
        s.m_root = 1;
        s.m_numLeaves = 4;
    }
} // namespace

TEST(zvcdDynamicTreeStorage, ReserveLeavesRecordZeroOffTheListAndAlwaysGrows)
{
    DefaultTree48Storage s;
    EXPECT_TRUE(s.reserveNodes(0).isSuccess());
    EXPECT_EQ(0, s.m_nodes.getSize());
    EXPECT_EQ(0u, s.m_firstFree);

    ASSERT_TRUE(s.reserveNodes(1).isSuccess());
    const int first = s.m_nodes.getSize();
    // At least two slots: the reserved record 0 and the one node asked for. Size equals capacity
    // because the whole allocation is turned into nodes at once.
    EXPECT_GE(first, 2);
    EXPECT_EQ(s.m_nodes.getCapacity(), first);
    EXPECT_EQ(1u, s.m_firstFree);
    EXPECT_TRUE(isValidTree(s));

    // Free nodes are not counted: a second reservation grows again.
    ASSERT_TRUE(s.reserveNodes(1).isSuccess());
    EXPECT_GT(s.m_nodes.getSize(), first);
    EXPECT_TRUE(isValidTree(s));
}

TEST(zvcdDynamicTreeStorage, FreshNodesComeBeforeOlderFreeOnes)
{
    DefaultTree48Storage s;
    ASSERT_TRUE(s.reserveNodes(1).isSuccess());
    const int size = s.m_nodes.getSize();
    // Slot 0 is never handed out, so size - 1 allocations empty the list exactly.
    std::vector<zvUint32> all = drainFreeList(s, size - 1);
    for (int i = 0; i < size - 1; ++i)
        EXPECT_EQ(zvUint32(i + 1), all[size_t(i)]);
    EXPECT_EQ(0u, s.m_firstFree);

    // Node 1 is now the only free node, and growth must queue the new nodes ahead of it. If the
    // size went from 8 to 16, the nine allocations would give 8 to 15 and then 1.
    s.releaseNode(1);
    ASSERT_TRUE(s.reserveNodes(1).isSuccess());
    const int grown = s.m_nodes.getSize();
    std::vector<zvUint32> next = drainFreeList(s, grown - size + 1);
    for (int i = 0; i < grown - size; ++i)
        EXPECT_EQ(zvUint32(size + i), next[size_t(i)]);
    EXPECT_EQ(1u, next.back());
}

TEST(zvcdDynamicTreeStorage, AllocationFailureLeavesStorageUnchanged)
{
    DefaultTree48Storage s;
    zvResult r;
    {
        LimitedHeap heap(0);
        EXPECT_EQ(0u, s.allocateNode(r));
        EXPECT_TRUE(r.isFailure());
        EXPECT_TRUE(s.reserveNodes(5).isFailure());
    }
    EXPECT_EQ(0, s.m_nodes.getSize());
    EXPECT_EQ(0u, s.m_firstFree);
    // Runs with the normal heap back in place. At 48 bytes a node this is about 103 GB, far more
    // than a 32-bit byte count can express.
    EXPECT_TRUE(s.reserveNodes(0x7FFFFFF0).isFailure());
}

TEST(zvcdDynamicTreeStorage, MisuseIsReportedAndHarmless)
{
    DefaultTree48Storage s;
    buildBalanced(s);
    // Remembered to show that releasing index 0 does not push the reserved record onto the free
    // list.
    const zvUint32 free = s.m_firstFree;
    {
        zvTest::MessageCapture cap;
        s.releaseNode(0);
        EXPECT_TRUE(cap.hasId(0xc53db6f6));
        EXPECT_TRUE(cap.contains("Null node"));
    }
    EXPECT_EQ(free, s.m_firstFree);
    {
        zvTest::MessageCapture cap;
        // Node 6 belongs to 3, not 2. The fallback 0 is also the valid answer for a first child,
        // so only the message tells the two apart.
        EXPECT_EQ(0, s.getChildSlot(2, 6));
        EXPECT_TRUE(cap.hasId(0xf2f5b098));
        EXPECT_TRUE(cap.contains("Node do not reference child"));
    }
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(0u, s.getNodeIndex(ZV_NULL));
        EXPECT_TRUE(cap.contains("Null node pointer"));
        zvcdDynamicTree::NodeView v;
        s.getNodeView(0, v);
        EXPECT_TRUE(cap.contains("Null node index"));
    }
    EXPECT_EQ(5u, s.getNodeIndex(&s.getNode(5)));
}

TEST(zvcdDynamicTreeStorage, WalksAndLinks)
{
    DefaultTree48Storage s;
    buildBalanced(s);
    EXPECT_TRUE(isValidTree(s));
    // nextDepthFirst skips the node's own subtree, so 2 leads to 3 rather than 4. The second
    // argument bounds the climb: from 5 the walk ends under 2, but continues to 3 when the bound
    // is 0.
    EXPECT_EQ(3u, s.nextDepthFirst(2, 1));
    EXPECT_EQ(0u, s.nextDepthFirst(3, 1));
    EXPECT_EQ(5u, s.nextDepthFirst(4, 2));
    EXPECT_EQ(0u, s.nextDepthFirst(5, 2));
    EXPECT_EQ(3u, s.nextDepthFirst(5, 0));
    EXPECT_EQ(0u, s.nextDepthFirst(7, 0));

    std::vector<zvUint32> order;
    // nextNode, in contrast, goes down into children first, which gives pre-order.
    for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
        order.push_back(n);
    EXPECT_EQ((std::vector<zvUint32>{1, 2, 4, 5, 3, 6, 7}), order);
    order.clear();
    for (zvUint32 n = s.getNode(3).m_children[0]; n != 0; n = s.nextNode(n, 3))
        order.push_back(n);
    EXPECT_EQ((std::vector<zvUint32>{6, 7}), order);

    EXPECT_EQ(1, s.getChildSlot(1, 3));
    EXPECT_EQ(0, s.getChildSlot(1, 2));
    // Steps beyond the root stop at it: 4 goes to 2, then 1, and the remaining three steps change
    // nothing.
    EXPECT_EQ(1u, s.getAncestor(4, 5));
    EXPECT_EQ(2u, s.getAncestor(4, 1));
    EXPECT_EQ(4u, s.getAncestor(4, 0));

    zvcdDynamicTree::NodeView v;
    s.getNodeView(2, v);
    zvcdDynamicTree::NodeViewPair kids;
    s.getChildren(v, kids);
    EXPECT_EQ(4u, kids.m_first.m_index);
    EXPECT_EQ(5u, kids.m_second.m_index);
    EXPECT_TRUE(sameBox(s.getNode(5).m_aabb, kids.m_second.m_aabb));

    // Node 2 spans x 40 to 51. The box from 0 to 100 sticks out; the one from 41 to 51 touches the
    // upper bounds and still counts as contained.
    EXPECT_FALSE(s.refitNodeContains(2, box(0, 0, 0, 100, 1, 1)));
    EXPECT_TRUE(s.refitNodeContains(2, box(41, 0.5f, 0.5f, 51, 1, 1)));
}

TEST(zvcdDynamicTreeStorage, CompactNumbersInPreOrder)
{
    std::mt19937 rng(7);
    DefaultTree48Storage s;
    for (zvUint32 i = 0; i < 200; ++i)
        s.insert(randomBox(rng), i);
    const auto initial = collectLeaves(s);
    // Removes leaves 3, 10, up to 199 of the snapshot, 29 in all, so 171 remain and the array has
    // gaps to close. The loop depends on the other leaves keeping their indices during removal.
    for (size_t i = 3; i < initial.size(); i += 7)
        s.remove(initial[i].m_index);
    s.m_path = 12345;
    const int leaves = s.getNumLeaves();

    // Compacting renumbers nodes, so leaves are matched by data and minimum x instead of by index.
    std::multiset<std::pair<zvUint32, float>> before;
    for (const LeafRecord& l : collectLeaves(s))
        before.insert({l.m_data, l.m_aabb.m_min.getComponent<0>()});

    ASSERT_TRUE(s.compact().isSuccess());
    EXPECT_TRUE(isValidTree(s));
    EXPECT_EQ(1u, s.m_root);
    EXPECT_EQ(leaves, s.getNumLeaves());
    EXPECT_EQ(12345u, s.m_path);
    zvUint32 expected = 1;
    for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
    {
        EXPECT_EQ(expected++, n);
        if (s.getNode(n).isInternal())
        {
            EXPECT_EQ(n + 1, s.getNode(n).m_children[0]);
        }
    }
    // A binary tree with L leaves has 2L - 1 nodes, numbered from 1, so the counter ends at 2L:
    // 342 for 171 leaves.
    EXPECT_EQ(zvUint32(2 * leaves), expected);

    std::multiset<std::pair<zvUint32, float>> after;
    for (const LeafRecord& l : collectLeaves(s))
        after.insert({l.m_data, l.m_aabb.m_min.getComponent<0>()});
    EXPECT_EQ(before, after);
}

TEST(zvcdDynamicTreeStorage, CopyCompactOfEmptyTreeAndIntoItself)
{
    DefaultTree48Storage empty;
    empty.m_path = 9;
    DefaultTree48Storage target;
    std::mt19937 rng(1);
    for (zvUint32 i = 0; i < 10; ++i)
        target.insert(randomBox(rng), i);
    // The ten leaves in target must be replaced, not merged: even its record 0 goes, while m_path
    // is taken from the source.
    ASSERT_TRUE(empty.copyCompactInto(target).isSuccess());
    EXPECT_EQ(0, target.m_nodes.getSize());
    EXPECT_EQ(0u, target.m_root);
    EXPECT_EQ(0u, target.m_firstFree);
    EXPECT_EQ(0u, target.m_numLeaves);
    EXPECT_EQ(9u, target.m_path);

    for (zvUint32 i = 0; i < 10; ++i)
        target.insert(randomBox(rng), i);
    // Source and destination are the same object here, so the old nodes must remain readable until
    // the copy is complete.
    ASSERT_TRUE(target.copyCompactInto(target).isSuccess());
    EXPECT_EQ(1u, target.m_root);
    EXPECT_TRUE(isValidTree(target));
}

TEST(zvcdDynamicTreeStorage, FailedCopyLeavesBothTreesUntouched)
{
    std::mt19937 rng(3);
    DefaultTree48Storage src;
    DefaultTree48Storage dst;
    for (zvUint32 i = 0; i < 100; ++i)
    {
        src.insert(randomBox(rng), i);
        // Data offset by 1000 keeps leaves of one tree from passing for those of the other.
        dst.insert(randomBox(rng), 1000 + i);
    }
    const auto srcLeaves = collectLeaves(src);
    const auto dstLeaves = collectLeaves(dst);
    const zvUint32 srcRoot = src.m_root;
    for (int allowed = 0; allowed < 3; ++allowed)
    {
        LimitedHeap heap(allowed);
        EXPECT_TRUE(src.copyCompactInto(dst).isFailure());
        EXPECT_TRUE(src.compact().isFailure());
    }
    // The snapshots predate all six failing calls, so a partial write by any of them shows up
    // here.
    EXPECT_TRUE(sameLeaves(srcLeaves, collectLeaves(src)));
    EXPECT_TRUE(sameLeaves(dstLeaves, collectLeaves(dst)));
    EXPECT_EQ(srcRoot, src.m_root);
    EXPECT_TRUE(isValidTree(src));
    EXPECT_TRUE(isValidTree(dst));
}

TEST(zvcdDynamicTreeStorage, MemoryFootprint)
{
    DefaultTree48Storage s;
    EXPECT_EQ(int(sizeof(DefaultTree48Storage)), s.getMemoryFootprint());
    s.insert(box(0, 0, 0, 1, 1, 1), 1);
    EXPECT_EQ(48 + 32, s.getMemoryFootprint());
    s.insert(box(0, 0, 0, 1, 1, 1), 2);
    s.insert(box(0, 0, 0, 1, 1, 1), 3);
    // Three identical boxes remain three leaves, joined by two inner nodes, hence five. Record 0
    // is not charged.
    EXPECT_EQ(5 * 48 + 32, s.getMemoryFootprint());
}

TEST(zvcdDynamicTreeStorage, HeapObjectUsesItsClassSize)
{
    DefaultTree48Storage* s = new DefaultTree48Storage();
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("zvcdDynamicTree::DefaultTree48Storage::getTypeIdentifier", DefaultTree48Storage::getTypeIdentifier());
    s->insert(box(0, 0, 0, 1, 1, 1), 1);
    s->releaseNodes();
    delete s;
}

TEST(zvcdDynamicTreeStorage, CountAndCollectLeavesBelowANode)
{
    DefaultTree48Storage s;
    EXPECT_EQ(0, s.countLeaves(0));
    buildBalanced(s);
    EXPECT_EQ(4, s.countLeaves(1));
    EXPECT_EQ(2, s.countLeaves(3));
    EXPECT_EQ(1, s.countLeaves(6));
    zvArray<int> leaves;
    s.collectLeaves(1, leaves);
    EXPECT_EQ((std::vector<int>(leaves.begin(), leaves.end())), (std::vector<int>{104, 105, 106, 107}));
    leaves.clear();
    // collectLeaves appends, so the three calls build one list: 106 and 107 from node 3, 105 from
    // leaf 5 itself, nothing for index 0.
    s.collectLeaves(3, leaves);
    s.collectLeaves(5, leaves);
    s.collectLeaves(0, leaves);
    EXPECT_EQ((std::vector<int>(leaves.begin(), leaves.end())), (std::vector<int>{106, 107, 105}));
}

// A chain 80 nodes deep (each inner node's first child the next inner node, its second a leaf) takes
// the walk's stack past its inline room. With every heap request refused in turn from the first, the
// query either lists every leaf in order or fails; a refused growth dropped subtrees or hits unsaid.
TEST(zvcdDynamicTreeStorage, BoxQueryListsEveryHitOrFailsUnderRefusals)
{
    constexpr int DEPTH = 80;
    DefaultTree48Storage s;
    // 80 inner nodes plus 81 leaves make 161.
    ASSERT_TRUE(s.reserveNodes(2 * DEPTH + 1).isSuccess());
    zvResult r;
    std::vector<zvUint32> inner, leaves;
    for (int i = 0; i < DEPTH; ++i)
    {
        inner.push_back(s.allocateNode(r));
        leaves.push_back(s.allocateNode(r));
    }
    leaves.push_back(s.allocateNode(r));
    for (size_t i = 0; i < leaves.size(); ++i)
    {
        auto& n = s.getNode(leaves[i]);
        n.m_aabb = box(float(i), 0, 0, float(i) + 1, 1, 1);
        n.m_children[0] = 0;
        n.m_children[1] = zvUint32(1000 + i);
    }
    // Built from the bottom up because refitNode needs the first child's box ready. Inner node 79
    // takes leaf 80 as first child; inner node 78 then takes inner node 79.
    for (int i = DEPTH - 1; i >= 0; --i)
    {
        const zvUint32 first = i + 1 < DEPTH ? inner[i + 1] : leaves[DEPTH];
        auto& n = s.getNode(inner[i]);
        n.m_children[0] = first;
        n.m_children[1] = leaves[i];
        s.getNode(first).m_parent = inner[i];
        s.getNode(leaves[i]).m_parent = inner[i];
        s.refitNode(inner[i]);
    }
    s.getNode(inner[0]).m_parent = 0;
    s.m_root = inner[0];
    s.m_numLeaves = DEPTH + 1;

    // Depth first, first child first: the deepest leaf, then the chain's leaves from the bottom up.
    std::vector<zvUint32> expected{zvUint32(1000 + DEPTH)};
    for (int i = DEPTH - 1; i >= 0; --i)
        expected.push_back(zvUint32(1000 + i));
    const zvAabb all = box(-1, -1, -1, DEPTH + 2, 2, 2);
    {
        zvArray<zvUint32> hits;
        ASSERT_TRUE(s.queryAabbWithStack(all, hits).isSuccess());
        EXPECT_EQ(expected, std::vector<zvUint32>(hits.begin(), hits.end()));
    }
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    // Each round refuses one later request, counted from 0. Once the query makes no more than
    // refuse requests, the refusal was never reached and the full result is due; with three
    // requests, rounds 0 to 2 must fail and round 3 succeeds.
    for (int refuse = 0;; ++refuse)
    {
        zvTest::RefuseOneAllocator refuser(heap);
        refuser.m_refuse = refuse;
        zvArray<zvUint32> hits;
        router.setHeap(&refuser);
        const zvResult result = s.queryAabbWithStack(all, hits);
        // The heap goes back before any check, so only requests made by the query are counted or
        // refused.
        router.setHeap(&heap);
        const std::vector<zvUint32> got(hits.begin(), hits.end());
        if (refuser.m_count <= refuse)
        {
            ASSERT_TRUE(result.isSuccess());
            EXPECT_EQ(expected, got);
            EXPECT_GT(refuse, 1) << "both the stack and the hits should have grown on the heap";
            break;
        }
        EXPECT_TRUE(result.isFailure()) << "request " << refuse;
    }
}
