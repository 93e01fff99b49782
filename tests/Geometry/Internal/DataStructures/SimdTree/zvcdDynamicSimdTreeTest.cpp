/*
 * Exercises a SIMD tree that is edited leaf by leaf: insertion, removal, update, refit, recycling
 * of nodes and insertion from several threads. A leaf id is allocated first and then inserted with
 * a box, and its location word tells which node and lane hold it. The tests compare node words,
 * locations and boxes with values worked out by hand or kept in a map, then let the tree validate
 * itself. Threaded insertion follows a fixed order: spare nodes are distributed, the threads
 * insert, ancestors are refitted and the leftover nodes are gathered.
 */
#include "zvcdSimdTreeTestUtil.h"

#include <Geometry/Internal/DataStructures/SimdTree/zvcdDynamicSimdTree.h>
#include <Support/zvTestSupport.h>

#include <map>
#include <thread>

using namespace zvcdSimdTreeTest;

namespace
{
    typedef zvcdDynamicSimdTree::Location Location;

    zvAabb unitBox(float x, float y = 0.0f, float z = 0.0f)
    {
        return box(x, y, z, x + 1, y + 1, z + 1);
    }

    Location loc(int node, int lane)
    {
        Location l;
        l.set(node, lane);
        return l;
    }

    ::testing::AssertionResult silentValidate(const zvcdDynamicSimdTree& t)
    {
        // validate() reports by message, so the tree passes only if nothing was captured; the
        // first message becomes the failure text.
        zvTest::MessageCapture cap;
        t.validate();
        if (cap.lines().empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << cap.lines()[0];
    }

    /// Four leaves at x = 0, 10, 20, 30 fill the root.
    std::vector<int> fillRoot(zvcdDynamicSimdTree& t)
    {
        std::vector<int> ids;
        for (int i = 0; i < 4; ++i)
        {
            ids.push_back(t.allocateLeaf());
            // The return value is the node that received the leaf. The root is node 1 and has four
            // lanes, so these four need no split.
            EXPECT_EQ(t.insertLeaf(ids.back(), unitBox(10.0f * i)), 1);
        }
        return ids;
    }

    // Serves boxes by leaf id and logs the ids requested. The lookup uses at(), so a request for a
    // leaf without a box throws instead of passing unnoticed.
    struct ArrayProvider : public zvcdDynamicSimdTree::AabbProvider
    {
        void getAabbs(const int* ids, int count, zvAabb* out) const override
        {
            for (int i = 0; i < count; ++i)
            {
                asked.push_back(ids[i]);
                out[i] = boxes.at(ids[i]);
            }
        }
        std::map<int, zvAabb> boxes;
        mutable std::vector<int> asked;
    };
} // namespace

TEST(zvcdDynamicSimdTree, LocationWord)
{
    Location l = loc(0x12345, 3);
    // The lane takes the top two bits and the node the bits below: 3 << 30 is 0xC0000000, plus
    // 0x12345.
    EXPECT_EQ(l.m_value, 0xC0012345u);
    EXPECT_EQ(l.getNode(), 0x12345);
    EXPECT_EQ(l.getLane(), 3);
    EXPECT_TRUE(l.isInTree());
    // This node number marks a reserved location, which has a node yet still reads as not in the
    // tree.
    l.set(0x0FFFFFFF, 1);
    EXPECT_TRUE(l.isReserved());
    EXPECT_TRUE(l.hasNode());
    EXPECT_TRUE(l.isNotInTree());
    l.clear();
    EXPECT_FALSE(l.hasNode());
}

TEST(zvcdDynamicSimdTree, FifthLeafSplitsTheClosestLane)
{
    zvcdDynamicSimdTree t;
    const std::vector<int> ids = fillRoot(t);
    EXPECT_TRUE(silentValidate(t));
    const int id = t.allocateLeaf();
    // The new box spans x 21..22 and touches lane 2, which holds 20..21. That leaf and the new one
    // move into node 2, and lane 2 becomes their union, 20..22.
    const int n = t.insertLeaf(id, unitBox(21.0f));
    EXPECT_EQ(n, 2);
    // An even word is a child node index times two, so 4 means node 2; an odd word is a leaf id
    // times two plus one.
    EXPECT_EQ(t.getNode(1).data[2], 4u);
    EXPECT_EQ(t.getNode(2).data[0], zvUint32(ids[2]) * 2 + 1);
    EXPECT_EQ(t.getNode(2).data[1], zvUint32(id) * 2 + 1);
    EXPECT_EQ(t.getLeafLocation(ids[2]), loc(2, 0));
    EXPECT_EQ(t.getLeafLocation(id), loc(2, 1));
    EXPECT_EQ(t.getNodeParent(2), loc(1, 2));
    zvAabb rootLane;
    t.getNode(1).getAabb(2, rootLane);
    EXPECT_TRUE(sameBox(rootLane, box(20, 0, 0, 22, 1, 1)));
    EXPECT_TRUE(silentValidate(t));

    // Taking one of the two leaves out collapses node 2 into the root's lane.
    EXPECT_EQ(t.removeLeaf(id), 1);
    EXPECT_EQ(t.getNode(1).data[2], zvUint32(ids[2]) * 2 + 1);
    EXPECT_EQ(t.getLeafLocation(ids[2]), loc(1, 2));
    t.getNode(1).getAabb(2, rootLane);
    EXPECT_TRUE(sameBox(rootLane, unitBox(20.0f)));
    // The emptied node stays in the array for reuse: it is on the free list, with no used lanes
    // and no parent.
    ASSERT_EQ(t.m_freeNodes.getSize(), 1);
    EXPECT_EQ(t.m_freeNodes[0], 2);
    EXPECT_EQ(t.getNode(2).getUsedMask(), 0);
    EXPECT_FALSE(t.getNodeParent(2).hasNode());
    EXPECT_TRUE(silentValidate(t));
}

TEST(zvcdDynamicSimdTree, RemovingAbsentAndLastLeaves)
{
    zvcdDynamicSimdTree t;
    const int a = t.allocateLeaf();
    // Removing a leaf that is not in the tree is harmless and returns the root, both before its
    // first insertion and after its removal.
    EXPECT_EQ(t.removeLeaf(a), 1);
    EXPECT_EQ(t.insertLeaf(a, unitBox(3)), 1);
    EXPECT_EQ(t.removeLeaf(a), 1);
    EXPECT_EQ(t.removeLeaf(a), 1);
    EXPECT_EQ(t.getNode(1).getUsedMask(), 0);
    EXPECT_TRUE(t.getLeafLocation(a).isNotInTree());
    EXPECT_TRUE(silentValidate(t));
}

TEST(zvcdDynamicSimdTree, UpdateFromRootTakesTheLowestEmptyLane)
{
    zvcdDynamicSimdTree t;
    const int a = t.allocateLeaf(), b = t.allocateLeaf(), c = t.allocateLeaf();
    t.insertLeaf(a, unitBox(0));
    t.insertLeaf(b, unitBox(5));
    t.insertLeaf(c, unitBox(9));
    // This empties lane 0 while b stays in lane 1, so reinserting c from the root must pick lane 0
    // rather than its old lane 2.
    t.removeLeaf(a);
    EXPECT_TRUE(t.updateLeaf(c, unitBox(50), true));
    EXPECT_EQ(t.getLeafLocation(c), loc(1, 0));
    zvAabb got;
    t.getLeafAabb(c, got);
    EXPECT_TRUE(sameBox(got, unitBox(50)));
    EXPECT_TRUE(silentValidate(t));
}

TEST(zvcdDynamicSimdTree, LeafIdsAndClear)
{
    zvcdDynamicSimdTree t;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t.allocateLeaf(), i);
    // A released id is handed out again before the id range grows.
    t.releaseLeaf(7);
    EXPECT_EQ(t.allocateLeaf(), 7);
    t.insertLeaf(3, unitBox(3));
    {
        zvTest::MessageCapture cap;
        // Releasing an id whose leaf is still in the tree is reported, and the leaf is taken out
        // as well.
        t.releaseLeaf(3);
        EXPECT_EQ(cap.countId(0xD10C9D56), 1);
        EXPECT_EQ(t.getNode(1).getUsedMask(), 0);
        cap.clear();
        zvAabb b;
        t.getLeafAabb(3, b);
        EXPECT_EQ(cap.countId(0x1ED45E1F), 1);
        EXPECT_TRUE(cap.contains("Invalid handle"));
        // The first insertion is legal and its log is cleared; the repeat, for a leaf already in
        // the tree, must be reported.
        t.insertLeaf(4, unitBox(4));
        cap.clear();
        t.insertLeaf(4, unitBox(4));
        EXPECT_EQ(cap.countId(0xB48F945E), 1);
    }
    // With true the ten ids survive and only their places in the tree are dropped; with false the
    // ids go too.
    t.clear(true);
    EXPECT_EQ(t.getNumLeafIds(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(t.getLeafLocation(i).isNotInTree());
    EXPECT_EQ(t.getNumNodes(), 2);
    t.clear(false);
    EXPECT_EQ(t.getNumLeafIds(), 0);
    EXPECT_TRUE(t.m_freeLeaves.isEmpty());
    t.reserve(100, true);
    EXPECT_EQ(t.getNumLeafIds(), 100);
    EXPECT_GE(t.m_nodes.getCapacity(), 102);
    EXPECT_GE(t.m_nodesParents.getCapacity(), t.m_nodes.getCapacity());
    EXPECT_TRUE(t.getLeafLocation(99).isNotInTree());
}

TEST(zvcdDynamicSimdTree, DistributeAndGatherFreeNodes)
{
    zvcdDynamicSimdTree t;
    std::vector<int> spare;
    for (int i = 0; i < 10; ++i)
        spare.push_back(t.allocateNode(false));
    EXPECT_EQ(t.m_numNodeAllocations, 10);
    for (int i : spare)
        t.m_freeNodes.pushBack(i);
    zvcdDynamicSimdTree::ThreadContext ctx[3];
    // Three contexts want five nodes each and the free list holds ten, 2 to 11. Each context gets
    // a run of three, the leftover 11 goes to the first, and five appended nodes, 12 to 16, fill
    // the gaps. Appending them does not raise the allocation count.
    t.distributeFreeNodes(ctx, 3, 5);
    const int first = 12;
    EXPECT_EQ(std::vector<int>(ctx[0].begin(), ctx[0].end()), (std::vector<int>{2, 3, 4, 11, first}));
    EXPECT_EQ(std::vector<int>(ctx[1].begin(), ctx[1].end()), (std::vector<int>{5, 6, 7, first + 1, first + 2}));
    EXPECT_EQ(std::vector<int>(ctx[2].begin(), ctx[2].end()), (std::vector<int>{8, 9, 10, first + 3, first + 4}));
    EXPECT_TRUE(t.m_freeNodes.isEmpty());
    EXPECT_EQ(t.m_numNodeAllocations, 10);
    EXPECT_EQ(t.getNumNodes(), first + 5);
    EXPECT_EQ(t.m_nodesParents.getSize(), first + 5);
    t.gatherFreeNodes(ctx, 3);
    EXPECT_EQ(t.m_freeNodes.getSize(), 15);
    EXPECT_TRUE(ctx[0].isEmpty());
    {
        zvTest::MessageCapture cap;
        // A second gather in a row is reported, and so is a distribution made while a context
        // still holds a node.
        t.gatherFreeNodes(ctx, 3);
        EXPECT_EQ(cap.countId(0xEAEDCDE1), 1);
        ctx[1].pushBack(2);
        t.distributeFreeNodes(ctx, 3, 0);
        EXPECT_EQ(cap.countId(0xEAEDCDE2), 1);
    }
    for (auto& c : ctx)
        c.clearAndDeallocate();
}

TEST(zvcdDynamicSimdTree, LockedAllocationNeverMovesTheNodes)
{
    zvcdDynamicSimdTree t;
    fillRoot(t);
    // Uses up the spare capacity so that one more node would force a reallocation. The free list
    // is kept empty so that no recycled node can serve instead.
    while (t.getNumNodes() < t.m_nodes.getCapacity() || t.m_nodesParents.getSize() < t.m_nodesParents.getCapacity())
    {
        const int i = t.allocateNode(false);
        ASSERT_NE(i, 0);
        t.m_freeNodes.clear();
        if (t.getNumNodes() >= t.m_nodes.getCapacity())
            break;
    }
    const Node* before = t.m_nodes.begin();
    const Node rootBefore = t.getNode(1);
    zvcdDynamicSimdTree::ThreadContext empty;
    const int id = t.allocateLeaf();
    zvTest::MessageCapture cap;
    // Passing a spare list, even an empty one, forbids growing the arrays, since other threads may
    // be reading them. The insertion then returns 0, and the nodes, the root's contents and the
    // leaf's location stay as they were.
    EXPECT_EQ(t.insertLeaf(id, unitBox(21.0f), 1, &empty), 0);
    EXPECT_EQ(cap.countId(0xFDBC34BE), 1);
    EXPECT_TRUE(cap.contains("Nodes array has been reallocated, this will break the data-structure in multithreaded."));
    EXPECT_EQ(t.m_nodes.begin(), before);
    EXPECT_EQ(std::memcmp(&rootBefore, &t.getNode(1), sizeof(Node)), 0);
    EXPECT_TRUE(t.getLeafLocation(id).isNotInTree());
    cap.clear();
    t.validate();
    EXPECT_EQ(cap.countId(0xB35EF6EF), 0);
    // Without a spare list the tree grows as it needs.
    const int n = t.insertLeaf(id, unitBox(21.0f));
    // With nothing on the free list the splitting node is appended, so it has the last index.
    EXPECT_EQ(n, t.getNumNodes() - 1);
    EXPECT_TRUE(silentValidate(t));
}

TEST(zvcdDynamicSimdTree, RefitLeavesAndSetLeafAabb)
{
    zvcdDynamicSimdTree t;
    const std::vector<int> ids = fillRoot(t);
    const int e = t.allocateLeaf();
    const int n = t.insertLeaf(e, unitBox(21.0f));
    ArrayProvider p;
    p.boxes[ids[2]] = unitBox(25.0f);
    p.boxes[e] = unitBox(26.0f, 1.0f);
    int stop = -1;
    // The result counts the refitted leaves. Node n holds two, and the provider is asked for them
    // in lane order.
    EXPECT_EQ(t.refitLeaves(n, p, &stop), 2);
    EXPECT_EQ(p.asked, (std::vector<int>{ids[2], e}));
    EXPECT_EQ(stop, n);
    zvAabb got;
    t.getLeafAabb(e, got);
    EXPECT_TRUE(sameBox(got, unitBox(26.0f, 1.0f)));
    EXPECT_TRUE(silentValidate(t));
    EXPECT_EQ(t.refitLeaves(0, p), 0);

    // A box that keeps the parent's lane unchanged stops the refit right there.
    EXPECT_EQ(t.setLeafAabb(ids[2], box(25.0f, 0.0f, 0.2f, 25.5f, 0.5f, 0.6f)), 1);
    // A box that moves the node's bounds refits up to the root and returns the start.
    EXPECT_EQ(t.setLeafAabb(ids[2], unitBox(24.0f)), n);
    EXPECT_TRUE(silentValidate(t));
    // The node now bounds x 24..27, y 0..2, z 0..1. The first box fits inside, so the search stays
    // at n; the box at 90 does not, so it climbs to the root.
    EXPECT_EQ(t.findInsertionNode(box(25.2f, 0.5f, 0.5f, 26.0f, 1.5f, 0.9f), n), n);
    EXPECT_EQ(t.findInsertionNode(unitBox(90.0f), n), 1);
}

// Mirrors each edit in a map and checks the whole tree after each step, so a failure names the
// step that caused it. The fixed seed makes the run repeatable.
TEST(zvcdDynamicSimdTree, PropertyRandomEditsAgainstAMap)
{
    std::mt19937 rng(0xD15C);
    std::uniform_real_distribution<float> pos(0.0f, 100.0f);
    std::uniform_real_distribution<float> len(0.0f, 4.0f);
    auto randomBox = [&]
    {
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        return box(x, y, z, x + len(rng), y + len(rng), z + len(rng));
    };
    zvcdDynamicSimdTree t;
    std::map<int, zvAabb> live;
    std::vector<int> released;
    for (int step = 0; step < 3000; ++step)
    {
        const int op = int(rng() % 10);
        // Values 0 to 3 insert, 4 and 5 remove, 6 and 7 replace the box, 8 and 9 shift it. Below
        // eight live leaves an insertion is forced, so the other branches have a leaf to pick.
        if (live.size() < 8 || op < 4)
        {
            const int id = t.allocateLeaf();
            const zvAabb b = randomBox();
            ASSERT_NE(t.insertLeaf(id, b), 0);
            live[id] = b;
        }
        else
        {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            const int id = it->first;
            if (op < 6)
            {
                // The removal comes first because releasing an id still in the tree is reported.
                t.removeLeaf(id);
                t.releaseLeaf(id);
                live.erase(it);
            }
            else if (op < 8)
            {
                const zvAabb b = randomBox();
                t.updateLeaf(id, b, (rng() & 1) != 0);
                it->second = b;
            }
            else
            {
                zvAabb b = it->second;
                const zvVector4f d(len(rng) - 2.0f, len(rng) - 2.0f, 0.0f, 0.0f);
                b.m_min.add(d);
                b.m_max.add(d);
                t.setLeafAabb(id, b);
                it->second = b;
            }
        }
        ASSERT_TRUE(silentValidate(t)) << "step " << step;
        for (const auto& kv : live)
        {
            zvAabb got;
            t.getLeafAabb(kv.first, got);
            ASSERT_TRUE(sameBox(got, kv.second)) << "step " << step << " leaf " << kv.first;
        }
    }
    EXPECT_EQ(t.countLeaves(1), int(live.size()));
}

TEST(zvcdDynamicSimdTree, ThreadsInsertUnderDisjointSubtreesWithTheirOwnNodes)
{
    const int numThreads = 4;
    const int perThread = 400;
    zvcdDynamicSimdTree t;
    // Two leaves per cluster make the root's four lanes subtrees 2..5.
    for (int c = 0; c < numThreads; ++c)
        t.insertLeaf(t.allocateLeaf(), unitBox(1000.0f * c));
    std::vector<int> subtree(numThreads);
    for (int c = 0; c < numThreads; ++c)
    {
        // The first pass filled the root's four lanes, so this leaf splits the lane of its own
        // cluster, which is far nearer than the others.
        subtree[size_t(c)] = t.insertLeaf(t.allocateLeaf(), unitBox(1000.0f * c + 2.0f));
        ASSERT_EQ(t.getNodeParent(subtree[size_t(c)]), loc(1, c));
    }
    std::vector<std::vector<int>> ids(numThreads);
    // Ids and spare nodes are handed out before the threads start, so the workers only have to
    // insert.
    for (int c = 0; c < numThreads; ++c)
        for (int i = 0; i < perThread; ++i)
            ids[size_t(c)].push_back(t.allocateLeaf());
    zvcdDynamicSimdTree::ThreadContext ctx[numThreads];
    t.distributeFreeNodes(ctx, numThreads, perThread);
    // The x offsets end at 37, far inside the spacing of 1000, so clusters never overlap. The pair
    // i % 37 and i / 37 differs for each i, so no two boxes of a cluster coincide.
    auto boxOf = [](int c, int i) { return unitBox(1000.0f * c + float(i % 37), float(i % 11), float(i / 37)); };

    std::vector<std::thread> threads;
    for (int c = 0; c < numThreads; ++c)
    {
        threads.emplace_back(
            [&, c]
            {
                zvTest::ScopedThreadRouter router("simdInsert");
                for (int i = 0; i < perThread; ++i)
                    t.insertLeaf(ids[size_t(c)][size_t(i)], boxOf(c, i), subtree[size_t(c)], &ctx[c]);
            });
    }
    for (std::thread& th : threads)
        th.join();
    // The root is shared by the four subtrees, so bounds above them are refitted only after the
    // joins.
    for (int c = 0; c < numThreads; ++c)
        t.refitAncestors(subtree[size_t(c)]);
    t.gatherFreeNodes(ctx, numThreads);
    // Only the four splits that made the subtrees count; nodes taken from the contexts do not.
    EXPECT_EQ(t.m_numNodeAllocations, 4);
    EXPECT_TRUE(silentValidate(t));
    for (int c = 0; c < numThreads; ++c)
    {
        for (int i = 0; i < perThread; ++i)
        {
            zvAabb got;
            t.getLeafAabb(ids[size_t(c)][size_t(i)], got);
            ASSERT_TRUE(sameBox(got, boxOf(c, i)));
        }
    }
    for (auto& c : ctx)
        c.clearAndDeallocate();
}
