#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<int> toVector(const zvArrayBase<int>& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }
    std::vector<int> toVector(const zvLocalBuffer<int>& b, int n)
    {
        return std::vector<int>(b.begin(), b.begin() + n);
    }
} // namespace

TEST(UnionFind, NoEdgesGivesOneGroupPerNode)
{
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
    EXPECT_EQ(uf.findRoot(4), 1);
    EXPECT_EQ(uf.collapseTree(), 3);

    zvArray<int> counts;
    ASSERT_EQ(uf.assignGroups(counts), ZV_SUCCESS);
    EXPECT_EQ(toVector(counts), (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(toVector(parents, 5), (std::vector<int>{0, 1, 2, 1, 1}));

    EXPECT_EQ(uf.moveBiggestGroupFirst(counts), 1);
    EXPECT_EQ(toVector(counts), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(toVector(parents, 5), (std::vector<int>{1, 0, 2, 0, 0}));
    EXPECT_EQ(uf.moveBiggestGroupFirst(counts), 0);

    zvArray<int> sorted;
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
    rindex.pushBack(1);
    rindex.pushBack(0);
    rindex.pushBack(1);
    uf.reindexGroups(rindex, counts);
    EXPECT_EQ(toVector(counts), (std::vector<int>{1, 3}));
    EXPECT_EQ(toVector(parents, 4), (std::vector<int>{1, 0, 1, 1}));

    zvTest::MessageCapture cap;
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
    a.unionRoots(2, 3);
    EXPECT_TRUE(cap.hasId(0xF0234345));
}
