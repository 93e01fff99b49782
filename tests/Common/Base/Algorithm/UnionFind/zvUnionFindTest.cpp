/*
 * Drives zvUnionFind over a parent buffer that the test owns, so the raw entries can be compared
 * after a step. Edges go in between a begin and an end call; assignGroups then replaces the tree
 * in the buffer with group numbers and fills the group sizes, which the later steps reorder, merge
 * or sort by. A negative entry marks a root and holds minus the group's size, while other entries
 * lead to the root. The threaded tests check that edges added concurrently give the result of the
 * serial path.
 */
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace
{
    std::vector<int> toVector(const zvArrayBase<int>& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }
    // The buffer is read through begin() alone, so the caller passes the count; n must not exceed
    // the size the buffer was made with.
    std::vector<int> toVector(const zvLocalBuffer<int>& b, int n)
    {
        return std::vector<int>(b.begin(), b.begin() + n);
    }
} // namespace

TEST(UnionFind, NoEdgesGivesOneGroupPerNode)
{
    // The buffer is declared before the zvUnionFind that works on it, so it outlives it.
    zvLocalBuffer<int> parents(5);
    zvUnionFind uf(parents, 5);
    zvArray<int> counts;
    ASSERT_EQ(uf.assignGroups(counts), ZV_SUCCESS);
    EXPECT_EQ(toVector(counts), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(toVector(parents, 5), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(UnionFind, GroupsMoveBiggestFirstAndSortByGroup)
{
    zvLocalBuffer<int> parents(5);
    zvUnionFind uf(parents, 5);
    uf.beginAddEdges();
    uf.addEdge(3, 1);
    uf.addEdge(4, 3);
    uf.endAddEdges();
    // Edges 3-1 and 4-3 chain 4 to 3 to 1, and the smallest node, 1, is the root. The groups are
    // {0}, {1,3,4} and {2}, hence the 3 from collapseTree.
    EXPECT_EQ(uf.findRoot(4), 1);
    EXPECT_EQ(uf.collapseTree(), 3);

    zvArray<int> counts;
    ASSERT_EQ(uf.assignGroups(counts), ZV_SUCCESS);
    EXPECT_EQ(toVector(counts), (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(toVector(parents, 5), (std::vector<int>{0, 1, 2, 1, 1}));

    // Returns the old number of the biggest group and swaps it with group 0: sizes {1,3,1} become
    // {3,1,1}, and numbers 0 and 1 trade places in parents. A second call finds it in front and
    // returns 0.
    EXPECT_EQ(uf.moveBiggestGroupFirst(counts), 1);
    EXPECT_EQ(toVector(counts), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(toVector(parents, 5), (std::vector<int>{1, 0, 2, 0, 0}));
    EXPECT_EQ(uf.moveBiggestGroupFirst(counts), 0);

    zvArray<int> sorted;
    // Lists node indices by group: 1, 3, 4 from group 0, then 0, then 2. Within a group the nodes
    // stay in ascending order.
    ASSERT_EQ(uf.sortByGroupId(counts, sorted), ZV_SUCCESS);
    EXPECT_EQ(toVector(sorted), (std::vector<int>{1, 3, 4, 0, 2}));
}

TEST(UnionFind, ReindexMergesGroups)
{
    zvLocalBuffer<int> parents(4);
    zvUnionFind uf(parents, 4);
    uf.beginAddEdges();
    uf.addEdge(2, 3);
    uf.endAddEdges();
    zvArray<int> counts;
    ASSERT_EQ(uf.assignGroups(counts), ZV_SUCCESS); // {0}, {1}, {2,3}
    zvArray<int> rindex;
    // rindex maps old group to new group. Old groups 0 and 2 both go to 1, so their sizes add up
    // to 1 + 2 = 3, and old group 1 becomes group 0.
    rindex.pushBack(1);
    rindex.pushBack(0);
    rindex.pushBack(1);
    uf.reindexGroups(rindex, counts);
    EXPECT_EQ(toVector(counts), (std::vector<int>{1, 3}));
    EXPECT_EQ(toVector(parents, 4), (std::vector<int>{1, 0, 1, 1}));

    zvTest::MessageCapture cap;
    // One entry is left for two groups, so the map is too short; the call reports it and leaves
    // the counts as they were.
    rindex.popBack(2);
    uf.reindexGroups(rindex, counts);
    EXPECT_TRUE(cap.hasId(0xF0322345));
    EXPECT_EQ(toVector(counts), (std::vector<int>{1, 3}));
}

TEST(UnionFind, MergeAndMisuse)
{
    zvLocalBuffer<int> pa(6);
    zvLocalBuffer<int> pb(6);
    zvUnionFind a(pa, 6);
    zvUnionFind b(pb, 6);
    a.beginAddEdges();
    a.addEdge(0, 5);
    a.endAddEdges();
    b.beginAddEdges();
    b.addEdge(5, 2);
    b.endAddEdges();
    // Edge 0-5 from a and edge 5-2 from b meet in node 5, giving {0,2,5} and three single nodes: 4
    // groups with 0 as the root of 2.
    a.merge(b);
    EXPECT_EQ(a.collapseTree(), 4);
    EXPECT_EQ(a.findRoot(2), 0);

    zvTest::MessageCapture cap;
    a.addEdge(1, 2); // outside beginAddEdges
    EXPECT_TRUE(cap.hasId(0x2A09EA54));
    cap.clear();
    a.beginAddEdges();
    a.addEdge(1, 6); // out of range: ignored
    EXPECT_TRUE(cap.hasId(0x394E9C6C));
    a.endAddEdges();
    cap.clear();
    // Node 2 already hangs below root 0, so it is not a root when it is passed here.
    a.unionRoots(2, 3);
    EXPECT_TRUE(cap.hasId(0xF0234345));
}

namespace
{
    /// Groups and their sizes as assignGroups numbers them.
    std::pair<std::vector<int>, std::vector<int>> groupsOf(zvUnionFind& uf, const zvLocalBuffer<int>& parents)
    {
        zvArray<int> counts;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(uf.assignGroups(counts), ZV_SUCCESS);
        return {toVector(parents, uf.getNumNodes()), toVector(counts)};
    }
} // namespace

// Threads joining the same nodes at once must end with the groups, roots and sizes that the same edges
// give one at a time, before and after edges added one at a time.
TEST(UnionFind, EdgesAddedByThreadsAtOnceGiveTheGroupsOfOneByOne)
{
    constexpr int N = 3000;
    constexpr int THREADS = 8;
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(seed);
        // Random edges (many small groups), long chains both ways (deep trees) and edges that repeat.
        std::vector<std::pair<int, int>> edges;
        unsigned x = seed;
        // The shift drops the low bits, which repeat quickly in a generator that wraps at a power
        // of two, and keeps the int non-negative, so the result lies in 0 to N - 1.
        auto next = [&x]() { return int((x = x * 1664525u + 1013904223u) >> 8) % N; };
        for (int k = 0; k < N * 3 / 4; k++)
            edges.emplace_back(next(), next());
        for (int i = 2000; i + 1 < 2600; i++)
            edges.emplace_back(i + 1, i);
        for (int i = 2600; i + 3 < N; i += 3)
            edges.emplace_back(i, i + 3);
        // The range grows as copies are added, so an edge can appear more than twice.
        for (int k = 0; k < 200; k++)
            edges.push_back(edges[size_t(next()) % edges.size()]);
        const std::pair<int, int> before(7, 2999), after(11, 2001);

        zvLocalBuffer<int> serialParents(N);
        zvUnionFind serial(serialParents, N);
        serial.beginAddEdges();
        serial.addEdge(before.first, before.second);
        for (const auto& [i, j] : edges)
            serial.addEdge(i, j);
        serial.addEdge(after.first, after.second);
        serial.endAddEdges();

        zvLocalBuffer<int> sharedParents(N);
        zvUnionFind shared(sharedParents, N);
        shared.beginAddEdges();
        shared.addEdge(before.first, before.second);
        shared.endAddEdges();
        shared.beginAddEdgesConcurrently();
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; t++)
            threads.emplace_back(
                [&, t]()
                {
                    // Thread t takes edges t, t + 8, t + 16 and so on, so the threads share no
                    // edge, yet neighbouring links of a chain fall to different threads and meet
                    // in the same nodes.
                    for (size_t k = size_t(t); k < edges.size(); k += THREADS)
                        shared.addEdgeConcurrently(edges[k].first, edges[k].second);
                });
        // All threads must have finished before endAddEdgesConcurrently, and before the locals
        // they captured by reference go away.
        for (std::thread& thread : threads)
            thread.join();
        shared.endAddEdgesConcurrently();
        // Every root is its group's smallest node and holds its size, as addEdge keeps them.
        for (int i = 0; i < N; i++)
        {
            // A single step must reach the root here, so the concurrent end call has to leave the
            // trees flat.
            const int root = sharedParents.begin()[i] < 0 ? i : sharedParents.begin()[i];
            ASSERT_LT(sharedParents.begin()[root], 0);
            ASSERT_LE(root, i);
            ASSERT_EQ(serial.findRoot(i), root);
        }
        for (int i = 0; i < N; i++)
        {
            if (serialParents.begin()[i] < 0)
            {
                ASSERT_EQ(serialParents.begin()[i], sharedParents.begin()[i]) << "the size of group " << i;
            }
        }
        // Edges can be added one at a time again without another beginAddEdges; endAddEdges then
        // closes the phase.
        shared.addEdge(after.first, after.second);
        shared.endAddEdges();
        EXPECT_EQ(groupsOf(shared, sharedParents), groupsOf(serial, serialParents));
    }
}

TEST(UnionFind, ThreadsLeaveEdgesOutOfRangeOutWithoutAReport)
{
    zvLocalBuffer<int> parents(4);
    zvUnionFind uf(parents, 4);
    zvTest::MessageCapture cap;
    uf.beginAddEdgesConcurrently();
    uf.addEdgeConcurrently(1, 4);
    uf.addEdgeConcurrently(-1, 2);
    uf.addEdgeConcurrently(3, 2);
    uf.endAddEdgesConcurrently();
    uf.endAddEdges();
    EXPECT_TRUE(cap.lines().empty());
    // Only edge 3-2 counts: node 2 becomes the root with size 2, stored as -2, and node 3 points
    // to it. Nodes 0 and 1 stay single roots with -1.
    EXPECT_EQ(toVector(parents, 4), (std::vector<int>{-1, -1, -2, 2}));
}
