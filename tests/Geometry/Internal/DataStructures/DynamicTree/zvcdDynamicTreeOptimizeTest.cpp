/*
 * Exercises incremental optimisation of the tree and the step counter m_path behind it.
 * getPathLeaf turns the counter's bits into a way down from the root, returns the leaf it reaches
 * and adds one to the counter. The optimise steps advance the same counter, so the tests read
 * m_path to learn how many steps ran, then check that leaves, node count and links came through
 * intact.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvcdTreeTest;
using zvcdDynamicTree::DefaultTree48Storage;

TEST(zvcdDynamicTreeOptimize, TrivialTreesAreLeftAlone)
{
    DefaultTree48Storage s;
    s.optimizeIncrementalSteps(10, 2);
    EXPECT_EQ(0u, s.m_path);
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(0u, s.getPathLeaf());
        EXPECT_TRUE(cap.hasId(0xc53db6f6));
    }
    EXPECT_EQ(0u, s.m_path);
    s.insert(box(0, 0, 0, 1, 1, 1), 1);
    s.optimizeIncrementalSteps(10, 2);
    s.insert(box(2, 0, 0, 3, 1, 1), 2);
    // Two leaves are enough for steps to run, as the five below show, so it is the count of zero
    // that keeps m_path at 0 here.
    s.optimizeIncrementalSteps(0, 2);
    EXPECT_EQ(0u, s.m_path);

    s.optimizeIncrementalSteps(5, 2);
    EXPECT_EQ(5u, s.m_path);
    EXPECT_TRUE(isValidTree(s));
    EXPECT_TRUE(s.getNode(s.m_root).isInternal());
    EXPECT_EQ(2, s.getNumLeaves());
}

TEST(zvcdDynamicTreeOptimize, PathSweepsInBitReversedOrder)
{
    DefaultTree48Storage s;
    // Four leaves far apart in two pairs give the balanced shape ((a, b), (c, d)).
    s.insert(box(0, 0, 0, 1, 1, 1), 0);
    s.insert(box(100, 0, 0, 101, 1, 1), 1);
    s.insert(box(2, 0, 0, 3, 1, 1), 2);
    s.insert(box(102, 0, 0, 103, 1, 1), 3);
    ASSERT_TRUE(isValidTree(s));
    const zvUint32 r = s.m_root;
    ASSERT_TRUE(s.getNode(s.getNode(r).m_children[0]).isInternal());
    ASSERT_TRUE(s.getNode(s.getNode(r).m_children[1]).isInternal());
    auto leafAt = [&s, r](int a, int b) { return s.getNode(s.getNode(r).m_children[a]).m_children[b]; };
    // m_path runs through 0, 1, 2, 3. Its lowest bit picks the child of the root and the next bit
    // the child below: 1 leads to (1, 0), 2 to (0, 1). Successive calls thus alternate between the
    // root's two halves.
    EXPECT_EQ(leafAt(0, 0), s.getPathLeaf());
    EXPECT_EQ(leafAt(1, 0), s.getPathLeaf());
    EXPECT_EQ(leafAt(0, 1), s.getPathLeaf());
    EXPECT_EQ(leafAt(1, 1), s.getPathLeaf());
    EXPECT_EQ(4u, s.m_path);
}

class zvcdDynamicTreeOptimizeLevels : public ::testing::TestWithParam<int>
{
};

TEST_P(zvcdDynamicTreeOptimizeLevels, StepsKeepLeavesNodeCountAndUnions)
{
    DefaultTree48Storage s;
    std::mt19937 rng(31 + unsigned(GetParam() + 5));
    // Sorted insertion order builds a poor tree that the steps can improve.
    for (int i = 0; i < 300; ++i)
    {
        const float x = float(i);
        s.insert(box(x, 0, 0, x + 1.5f, 1, 1), zvUint32(i));
    }
    for (int i = 0; i < 200; ++i)
        s.insert(randomBox(rng, 300.0f, 2.0f), zvUint32(1000 + i));
    const auto before = collectLeaves(s);
    const int size = s.m_nodes.getSize();
    for (int round = 0; round < 5; ++round)
    {
        s.optimizeIncrementalSteps(200, GetParam());
        ASSERT_TRUE(isValidTree(s));
    }
    EXPECT_TRUE(sameLeaves(before, collectLeaves(s)));
    EXPECT_EQ(size, s.m_nodes.getSize());
    // Five rounds of 200 steps, counted alike for each level setting, -1 included.
    EXPECT_EQ(1000u, s.m_path);
    EXPECT_EQ(500, s.getNumLeaves());
}

INSTANTIATE_TEST_SUITE_P(Levels, zvcdDynamicTreeOptimizeLevels, ::testing::Values(-1, 0, 2, 5));

TEST(zvcdDynamicTreeOptimize, TreeForwardsAndRemoveInsertByHand)
{
    zvcdDynamicAabbTree t;
    std::mt19937 rng(6);
    for (zvUint32 i = 0; i < 64; ++i)
        t.insert(randomBox(rng), i);
    t.optimizeIncremental(2);
    // Two passes over 64 leaves make 2 * 64 = 128 steps.
    EXPECT_EQ(128u, t.m_treePtr->m_path);
    EXPECT_TRUE(isValidTree(*t.m_treePtr));

    DefaultTree48Storage& s = *t.m_treePtr;
    const zvUint32 leaf = collectLeaves(s)[10].m_index;
    // The unlinked leaf keeps its index and box, so the same index can go back in; the returned
    // node tells insertLeaf where to start, here one level higher.
    const zvUint32 from = s.removeLeaf(leaf);
    ASSERT_NE(0u, from);
    ASSERT_TRUE(s.insertLeaf(leaf, s.getAncestor(from, 1)).isSuccess());
    EXPECT_TRUE(isValidTree(s));
}
