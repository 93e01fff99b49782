/*
 * Checks what happens when a SIMD tree is finished over a node array that already lies in a
 * caller's buffer. A source tree is built from a point cloud, its nodes are copied out, damaged in
 * some tests, and placed behind raw zeroed bytes that act as the loaded object. Finishing then
 * either adopts the buffer as it is or swaps in an empty two-node tree, with a report when links
 * or the array header are broken. The object is ended by an explicit cleanup call, and a recording
 * heap shows that the buffer was not freed along the way.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeRecords.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTree.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include "../DynamicTree/zvcdRecordingHeap.h"
#include "zvcdSimdTreeTestUtil.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdSimdTree::Node Node;

    /// A SIMD tree as a loader leaves it: the object's bytes without a table,
    /// its node array pointing into the caller's buffer with bit 31 set.
    struct LoadedSimdTree
    {
        // The tree's array points into m_buffer, so m_buffer must not be resized and the struct
        // must not be copied while the tree is in use.
        explicit LoadedSimdTree(const std::vector<Node>& stored) : m_buffer(stored)
        {
            // Zeroing leaves the vtable pointer null, so no virtual call may be made on tree()
            // until a finish function has run.
            std::memset(m_bytes, 0, sizeof(m_bytes));
            nodes().setDataUserFree(m_buffer.data(), int(m_buffer.size()), int(m_buffer.size()));
            snapshot();
        }
        zvcdSimdTree& tree() { return *reinterpret_cast<zvcdSimdTree*>(m_bytes); }
        zvArray<Node>& nodes() { return *reinterpret_cast<zvArray<Node>*>(m_bytes + offsetof(zvcdSimdTree, m_nodes)); }
        /// The buffer as stored, after a corruption.
        void snapshot() { m_original = m_buffer; }
        bool bufferUnchanged() const
        {
            return m_buffer.size() == m_original.size() &&
                   (m_buffer.empty() ||
                    std::memcmp(m_buffer.data(), m_original.data(), m_buffer.size() * sizeof(Node)) == 0);
        }

        // No destructor of zvcdSimdTree runs on these raw bytes, so a test must call the cleanup
        // itself before the struct goes away.
        alignas(16) unsigned char m_bytes[sizeof(zvcdSimdTree)];
        std::vector<Node> m_buffer;
        std::vector<Node> m_original;
    };

    /// A bulk-built tree with several levels of internal nodes, and its build input.
    struct SourceTree
    {
        explicit SourceTree(int numPoints) : cloud(numPoints, 11)
        {
            cloud.fill(ctx);
            built.buildFromAabbs(ctx, cloud.aabbs.data());
            nodes.assign(built.m_nodes.begin(), built.m_nodes.end());
        }
        /// (node, lane) of every internal child lane reached from the root.
        std::vector<std::pair<int, int>> internalLanes() const
        {
            std::vector<std::pair<int, int>> lanes;
            std::vector<int> stack(1, 1);
            // There is no visited check, so the loop ends only because a built tree has no cycles.
            // The root is expanded first, so its lanes come first in the list.
            while (!stack.empty())
            {
                const int i = stack.back();
                stack.pop_back();
                for (int s = 0; s < 4; ++s)
                {
                    // A lane word of 0 is empty, an odd word is a leaf, and any other word is a
                    // link to node w >> 1. For example, 10 leads to node 5, while 7 is a leaf.
                    const zvUint32 w = nodes[size_t(i)].data[s];
                    if (w != 0 && !(w & 1))
                    {
                        lanes.emplace_back(i, s);
                        stack.push_back(int(w >> 1));
                    }
                }
            }
            return lanes;
        }

        zvcdSimdTreeTest::Cloud cloud;
        zvcdSimdTree::BuildContext ctx;
        zvcdSimdTree built;
        std::vector<Node> nodes;
    };

    /// Written apart from the tree: the walk from node 1 stays inside the
    /// array and meets every node at most once.
    bool walkStaysInsideOnce(const std::vector<Node>& nodes)
    {
        std::vector<int> hits(nodes.size(), 0);
        std::vector<size_t> stack(1, 1);
        // The root counts as met from the start, so a link back to node 1 fails the walk. The
        // array must have at least two nodes.
        hits[1] = 1;
        while (!stack.empty())
        {
            const Node& n = nodes[stack.back()];
            stack.pop_back();
            for (zvUint32 w : n.data)
            {
                if (w == 0 || (w & 1))
                    continue;
                const size_t c = w >> 1;
                // The range test comes first, so hits is never indexed past its end. Each node is
                // pushed at most once, which bounds the loop even for cyclic links.
                if (c >= nodes.size() || hits[c]++ != 0)
                    return false;
                stack.push_back(c);
            }
        }
        return true;
    }

    /// The emptied tree lives in storage of its own; the loader's buffer is
    /// neither written nor freed.
    void expectEmptiedInOwnStorage(LoadedSimdTree& loaded, const zvcdTreeTest::RecordingHeap& heap)
    {
        zvcdSimdTree& t = loaded.tree();
        // A fatal failure here returns from this helper only; the calling test carries on.
        ASSERT_EQ(2, t.getNumNodes());
        EXPECT_EQ(0, t.getNode(0).getUsedMask() | t.getNode(1).getUsedMask());
        EXPECT_NE(static_cast<const void*>(loaded.m_buffer.data()), &t.getNode(0));
        EXPECT_TRUE(loaded.bufferUnchanged());
        EXPECT_FALSE(heap.freed(loaded.m_buffer.data()));
    }
} // namespace

TEST(zvcdSimdTreeLoaded, FinishedInPlaceQueriedAndCleanedUpWithoutFreeingTheBuffer)
{
    zvModuleRegistration::registerModule();
    zvcdSimdTreeTest::Cloud cloud(50, 3);
    zvcdSimdTree built;
    zvcdSimdTree::BuildContext ctx;
    cloud.fill(ctx);
    built.buildFromAabbs(ctx, cloud.aabbs.data());
    const std::vector<Node> nodes(built.m_nodes.begin(), built.m_nodes.end());
    std::vector<zvUint32> expectedKeys = zvcdSimdTreeTest::collectLeafKeys(built);
    std::sort(expectedKeys.begin(), expectedKeys.end());

    zvcdTreeTest::RecordingHeap heap;
    {
        LoadedSimdTree loaded(nodes);
        {
            zvTest::MessageCapture cap;
            zvcdSimdTreeTypeInfo.finishLoadedObjectNoTrack(loaded.m_bytes, 1);
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        zvcdSimdTree& t = loaded.tree();
        // The table pointer is the object's first word on this ABI. It was zero before, so finding
        // the type info's vtable there proves that finishing wrote it.
        const void* vtable;
        std::memcpy(&vtable, loaded.m_bytes, sizeof(vtable));
        EXPECT_EQ(zvcdSimdTreeTypeInfo.getVtable(), vtable);
        ASSERT_EQ(int(nodes.size()), t.getNumNodes());
        EXPECT_EQ(loaded.m_buffer.data(), &t.getNode(0));

        {
            zvTest::MessageCapture cap;
            // Through the table: the finished object answers its virtual calls.
            t.validate();
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        std::vector<zvUint32> keys = zvcdSimdTreeTest::collectLeafKeys(t);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(expectedKeys, keys);
        EXPECT_EQ(built.countLeaves(1), t.countLeaves(1));
        EXPECT_EQ(built.getMaxDepth(1), t.getMaxDepth(1));
        {
            // These arrays go out of scope before the heap balance is read below, so their memory
            // does not count in it.
            zvArray<int> builtCounts, loadedCounts;
            EXPECT_EQ(built.computeLeafCounts(builtCounts), t.computeLeafCounts(loadedCounts));
            EXPECT_TRUE(std::equal(builtCounts.begin(), builtCounts.end(), loadedCounts.begin(), loadedCounts.end()));
        }
        for (const zvAabb& q :
             {zvcdSimdTreeTest::box(0, 0, 0, 40, 40, 40), zvcdSimdTreeTest::box(30, 10, 50, 90, 60, 70)})
        {
            EXPECT_EQ(zvcdSimdTreeTest::walkQuery(built, ctx, q), zvcdSimdTreeTest::walkQuery(t, ctx, q));
        }

        // Ends the object while m_buffer is still alive, so the checks after it can compare its
        // bytes and look up its address.
        zvcdSimdTreeTypeInfo.cleanupLoadedObject(loaded.m_bytes);
        EXPECT_EQ(0, heap.balance()) << "nothing leaks";
        EXPECT_FALSE(heap.freed(loaded.m_buffer.data())) << "nothing of the buffer is freed";
        EXPECT_TRUE(loaded.bufferUnchanged());
    }
}

TEST(zvcdSimdTreeLoaded, FewerThanTwoNodesBecomeTheEmptyTree)
{
    Node one;
    one.clear();
    // The root is node 1, so an array of zero or one node has no root to start from.
    for (const std::vector<Node>& stored : {std::vector<Node>(), std::vector<Node>(1, one)})
    {
        SCOPED_TRACE(stored.size());
        zvcdTreeTest::RecordingHeap heap;
        LoadedSimdTree loaded(stored);
        zvcdSimdTree_finishCtor(loaded.m_bytes, 1);
        zvcdSimdTree& t = loaded.tree();
        ASSERT_EQ(2, t.getNumNodes());
        EXPECT_EQ(0, t.getNode(0).getUsedMask() | t.getNode(1).getUsedMask());
        EXPECT_NE(static_cast<const void*>(loaded.m_buffer.data()), &t.getNode(0)) << "new storage of its own";
        zvcdSimdTree_cleanup(loaded.m_bytes);
        // The new node array was freed; the buffer never was.
        EXPECT_EQ(0, heap.balance());
        EXPECT_TRUE(loaded.m_buffer.empty() || !heap.freed(loaded.m_buffer.data()));
        EXPECT_TRUE(loaded.bufferUnchanged());
    }
}

TEST(zvcdSimdTreeLoaded, BrokenLinksOrHeaderAreReportedAndLeaveTheTreeEmpty)
{
    const SourceTree source(300);
    const std::vector<std::pair<int, int>> lanes = source.internalLanes();
    const int size = int(source.nodes.size());
    ASSERT_GT(size, 64) << "marks span more than one word";
    // A lane below the root's children, and one of another parent.
    const auto deep =
        std::find_if(lanes.begin(), lanes.end(), [](const std::pair<int, int>& l) { return l.first != 1; });
    ASSERT_NE(lanes.end(), deep);
    const auto other =
        std::find_if(deep, lanes.end(), [&](const std::pair<int, int>& l) { return l.first != deep->first; });
    ASSERT_NE(lanes.end(), other);
    auto word = [](LoadedSimdTree& l, const std::pair<int, int>& lane) -> zvUint32&
    { return l.m_buffer[size_t(lane.first)].data[lane.second]; };

    struct Case
    {
        const char* name;
        // Takes the whole object because a case may damage a link in the buffer or the size,
        // capacity or data pointer of the array header.
        std::function<void(LoadedSimdTree&)> corrupt;
    };
    // A link is twice the node index. Valid indices end at size - 1, so size * 2 names the first
    // slot outside; 0xFFFFFFFE names index 0x7FFFFFFF, and 2 names node 1, the root. The lambdas
    // capture deep, other, size and word by reference, so these must outlive the table.
    const Case cases[] = {
        {"child one past the array", [&](LoadedSimdTree& l) { word(l, *deep) = zvUint32(size) * 2; }},
        {"child far past the array", [&](LoadedSimdTree& l) { word(l, *deep) = 0xFFFFFFFEu; }},
        {"loop to the root", [&](LoadedSimdTree& l) { word(l, *deep) = 2; }},
        {"node names itself", [&](LoadedSimdTree& l) { word(l, *deep) = zvUint32(deep->first) * 2; }},
        {"child shared by two parents", [&](LoadedSimdTree& l) { word(l, *other) = word(l, *deep); }},
        {"same child in two lanes",
         [&](LoadedSimdTree& l)
         {
             // Relies on lane 0 of the root being an internal link; two equal leaf words would not
             // make any node be met twice.
             Node& root = l.m_buffer[1];
             root.data[1] = root.data[0];
         }},
        {"size above the capacity", [&](LoadedSimdTree& l)
         { l.nodes().m_capacityAndFlags = (size - 1) | zvArrayBase<Node>::DONT_DEALLOCATE_FLAG; }},
        {"negative size", [&](LoadedSimdTree& l) { l.nodes().m_size = -3; }},
        {"no block", [&](LoadedSimdTree& l) { l.nodes().m_data = ZV_NULL; }},
    };
    zvcdTreeTest::RecordingHeap heap;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedSimdTree loaded(source.nodes);
        c.corrupt(loaded);
        // Taken after the damage, so that bufferUnchanged compares with what the finish function
        // received.
        loaded.snapshot();
        {
            zvTest::MessageCapture cap;
            zvcdSimdTree_finishCtor(loaded.m_bytes, 1);
            EXPECT_EQ(1, cap.countId(zvcdSimdTree::ID_CORRUPT_LOADED_TREE));
        }
        expectEmptiedInOwnStorage(loaded, heap);
        {
            zvTest::MessageCapture cap;
            loaded.tree().validate();
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        zvcdSimdTree_cleanup(loaded.m_bytes);
    }
    EXPECT_EQ(0, heap.balance());
}

TEST(zvcdSimdTreeLoaded, SeededCorruptionIsRejectedOrQueriedSafely)
{
    const SourceTree source(300);
    const zvUint32 size = zvUint32(source.nodes.size());
    std::mt19937 rng(20240611);
    zvcdTreeTest::RecordingHeap heap;
    int reported = 0;
    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<Node> stored = source.nodes;
        // One or two words get a node index near the array, a leaf, empty or any bits.
        for (int k = 1 + int(rng() % 2); k > 0; --k)
        {
            // The pick may fall on node 0 or on another node the walk does not reach; such damage
            // leaves the tree sound.
            zvUint32& w = stored[rng() % size].data[rng() % 4];
            switch (rng() % 4)
            {
            case 0:
                // Indices run from 0 to size + 2: with size 100 the values 100, 101 and 102 would
                // lie outside, and 0 makes the lane empty.
                w = 2 * (rng() % (size + 3));
                break;
            case 1:
                w = 2 * (rng() % 8);
                break;
            case 2:
                // Odd words with values 0 to 299 above the low bit, matching the 300 source
                // points.
                w = (rng() % 300) * 2 + 1;
                break;
            default:
                w = zvUint32(rng());
                break;
            }
        }
        const bool sound = walkStaysInsideOnce(stored);
        LoadedSimdTree loaded(stored);
        zvTest::MessageCapture cap;
        zvcdSimdTree_finishCtor(loaded.m_bytes, 1);
        const bool rejected = cap.hasId(zvcdSimdTree::ID_CORRUPT_LOADED_TREE);
        // Exactly the trees the queries could not walk are emptied.
        ASSERT_EQ(sound, !rejected);
        zvcdSimdTree& t = loaded.tree();
        if (rejected)
        {
            ++reported;
            expectEmptiedInOwnStorage(loaded, heap);
        }
        else
        {
            ASSERT_EQ(int(size), t.getNumNodes());
            // The same leaves are counted by three separate methods, which must agree even on a
            // damaged but walkable tree.
            const int leaves = int(zvcdSimdTreeTest::collectLeafKeys(t).size());
            EXPECT_EQ(leaves, t.countLeaves(1));
            zvArray<int> counts;
            EXPECT_EQ(leaves, t.computeLeafCounts(counts));
            EXPECT_GE(t.getMaxDepth(1), 0);
            zvcdSimdTreeTest::walkQuery(t, source.ctx, zvcdSimdTreeTest::box(20, 20, 20, 70, 70, 70));
            // Boxes may disagree now; validate reports that and still ends.
            t.validate();
            EXPECT_TRUE(loaded.bufferUnchanged());
        }
        zvcdSimdTree_cleanup(loaded.m_bytes);
    }
    // Of 400 rounds, at least 101 must be rejected and at least 101 accepted, so neither branch
    // goes untested if the damage mix changes.
    EXPECT_GT(reported, 100);
    EXPECT_LT(reported, 300);
    EXPECT_EQ(0, heap.balance());
}
