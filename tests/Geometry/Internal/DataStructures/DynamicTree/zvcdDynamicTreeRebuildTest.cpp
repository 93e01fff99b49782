#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace zvcdTreeTest;
using zvcdDynamicTree::DefaultTree48Storage;

namespace
{
    float area(const zvAabb& b)
    {
        const float dx = b.m_max.getComponent<0>() - b.m_min.getComponent<0>();
        const float dy = b.m_max.getComponent<1>() - b.m_min.getComponent<1>();
        const float dz = b.m_max.getComponent<2>() - b.m_min.getComponent<2>();
        return dx * dy + dy * dz + dz * dx;
    }

    float totalInternalArea(const DefaultTree48Storage& s)
    {
        float sum = 0.0f;
        for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
            if (s.getNode(n).isInternal())
                sum += area(s.getNode(n).m_aabb);
        return sum;
    }

    void fill(DefaultTree48Storage& s, int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < n; ++i)
            s.insert(randomBox(rng, 100.0f, 3.0f), zvUint32(i));
    }

    /// Pre-order: a leaf's data or all bits for an internal node, then the bits of x, y, z of its box.
    std::vector<zvUint32> shapeBits(const DefaultTree48Storage& s)
    {
        std::vector<zvUint32> out;
        for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
        {
            const auto& node = s.getNode(n);
            out.push_back(node.isLeaf() ? node.m_children[1] : 0xFFFFFFFFu);
            for (int k = 0; k < 3; ++k)
            {
                const float f[2] = {node.m_aabb.m_min.getComponent(k), node.m_aabb.m_max.getComponent(k)};
                zvUint32 bits[2];
                std::memcpy(bits, f, sizeof(f));
                out.insert(out.end(), bits, bits + 2);
            }
        }
        return out;
    }

    /// Every internal node below root has a first child at least as large as its second.
    bool childrenOrdered(const DefaultTree48Storage& s, zvUint32 root)
    {
        for (zvUint32 n = s.getNode(root).m_children[0]; n != 0; n = s.nextNode(n, root))
        {
            const auto& node = s.getNode(n);
            if (node.isInternal() &&
                area(s.getNode(node.m_children[0]).m_aabb) < area(s.getNode(node.m_children[1]).m_aabb))
                return false;
        }
        return true;
    }
} // namespace

struct RebuildCase
{
    int m_leaves;
    bool m_minimize;
    int m_bins;
    int m_threshold;
};

class zvcdDynamicTreeRebuildTest : public ::testing::TestWithParam<RebuildCase>
{
};

TEST_P(zvcdDynamicTreeRebuildTest, KeepsLeavesAndExactUnions)
{
    const RebuildCase c = GetParam();
    DefaultTree48Storage s;
    fill(s, c.m_leaves, 100 + unsigned(c.m_leaves));
    const auto before = collectLeaves(s);
    const int size = s.m_nodes.getSize();
    const float areaBefore = totalInternalArea(s);
    ASSERT_TRUE(s.rebuildSAH(s.m_root, c.m_minimize, c.m_bins, c.m_threshold).isSuccess());
    ASSERT_TRUE(isValidTree(s));
    EXPECT_TRUE(sameLeaves(before, collectLeaves(s)));
    EXPECT_EQ(size, s.m_nodes.getSize());
    if (c.m_minimize)
    {
        EXPECT_TRUE(childrenOrdered(s, s.m_root));
    }
    if (c.m_leaves >= 100 && c.m_bins > 1)
    {
        EXPECT_LT(totalInternalArea(s), areaBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, zvcdDynamicTreeRebuildTest,
                         ::testing::Values(RebuildCase{3, true, 32, 16}, RebuildCase{17, true, 32, 16},
                                           RebuildCase{500, true, 32, 16}, RebuildCase{500, false, 8, 4},
                                           RebuildCase{300, true, 0, 0}, RebuildCase{300, false, 1, 1},
                                           RebuildCase{2000, true, 32, 16}));

TEST(zvcdDynamicTreeRebuild, TrivialCallsChangeNothing)
{
    DefaultTree48Storage s;
    EXPECT_TRUE(s.rebuildSAH(0, true, 32, 16).isSuccess());
    s.insert(box(0, 0, 0, 1, 1, 1), 1);
    s.insert(box(2, 0, 0, 3, 1, 1), 2);
    const zvUint32 root = s.m_root;
    EXPECT_TRUE(s.rebuildSAH(root, true, 32, 16).isSuccess());
    EXPECT_EQ(root, s.m_root);
    s.insert(box(4, 0, 0, 5, 1, 1), 3);
    const zvUint32 leaf = collectLeaves(s)[0].m_index;
    const zvUint32 root3 = s.m_root;
    EXPECT_TRUE(s.rebuildSAH(leaf, true, 32, 16).isSuccess());
    EXPECT_TRUE(s.rebuildSAH(0, true, 32, 16).isSuccess());
    EXPECT_EQ(root3, s.m_root);
    EXPECT_TRUE(isValidTree(s));
}

TEST(zvcdDynamicTreeRebuild, EqualCentresSplitIntoHalves)
{
    DefaultTree48Storage s;
    for (int i = 0; i < 40; ++i)
    {
        const float h = 1.0f + float(i);
        s.insert(box(-h, -h, -h, h, h, h), zvUint32(i));
    }
    ASSERT_TRUE(s.rebuildSAH(s.m_root, false, 16, 4).isSuccess());
    ASSERT_TRUE(isValidTree(s));
    // Median splits of 40 give subtrees of 20 and 20 leaves.
    int count[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
    {
        const zvUint32 c = s.getNode(s.m_root).m_children[k];
        for (zvUint32 n = c; n != 0; n = s.nextNode(n, c))
            count[k] += s.getNode(n).isLeaf() ? 1 : 0;
        if (s.getNode(c).isLeaf())
            count[k] = 1;
    }
    EXPECT_EQ(20, count[0]);
    EXPECT_EQ(20, count[1]);
}

TEST(zvcdDynamicTreeRebuild, BoxesOfOverflowingAreaStillDivide)
{
    // Every bin's cost is infinite, so no bin is cheaper than the start value:
    // the split must still take an occupied bin rather than leave all leaves on one side.
    DefaultTree48Storage s;
    for (int i = 0; i < 12; ++i)
    {
        const float h = 1e30f * (1.0f + float(i));
        s.insert(box(-h, -h, -h, h, h, h), zvUint32(i));
    }
    const auto before = collectLeaves(s);
    ASSERT_TRUE(s.rebuildSAH(s.m_root, true, 16, 1).isSuccess());
    EXPECT_TRUE(sameLeaves(before, collectLeaves(s)));
}

TEST(zvcdDynamicTreeRebuild, SubtreeRebuildRelinksAndRefitsAncestors)
{
    DefaultTree48Storage s;
    fill(s, 400, 3);
    const auto before = collectLeaves(s);
    zvUint32 sub = s.getNode(s.getNode(s.m_root).m_children[1]).m_children[0];
    ASSERT_TRUE(s.getNode(sub).isInternal());
    const zvUint32 parent = s.getNode(sub).m_parent;
    ASSERT_TRUE(s.rebuildSAH(sub, true, 32, 16).isSuccess());
    EXPECT_TRUE(isValidTree(s));
    EXPECT_TRUE(sameLeaves(before, collectLeaves(s)));
    const zvUint32 newSub = s.getNode(parent).m_children[0];
    EXPECT_EQ(parent, s.getNode(newSub).m_parent);
}

TEST(zvcdDynamicTreeRebuild, FailureLeavesTheTreeAsItWas)
{
    DefaultTree48Storage s;
    fill(s, 300, 8);
    const auto before = collectLeaves(s);
    const zvUint32 root = s.m_root;
    std::vector<zvUint32> links;
    for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
        links.push_back(n);
    for (int allowed = 0; allowed < 4; ++allowed)
    {
        LimitedHeap heap(allowed);
        EXPECT_TRUE(s.rebuildSAH(s.m_root, true, 32, 16).isFailure());
        EXPECT_TRUE(s.rebuildWithFlags(zvcdDynamicTree::RSAH_FLAG_DEFAULT, 32, 16).isFailure());
    }
    EXPECT_EQ(root, s.m_root);
    std::vector<zvUint32> after;
    for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
        after.push_back(n);
    EXPECT_EQ(links, after);
    EXPECT_TRUE(sameLeaves(before, collectLeaves(s)));
    EXPECT_TRUE(isValidTree(s));
}

TEST(zvcdDynamicTreeRebuild, WithFlagsCompactsAndTreeRebuildUsesDefaults)
{
    DefaultTree48Storage s;
    fill(s, 200, 4);
    ASSERT_TRUE(s.rebuildWithFlags(zvcdDynamicTree::RSAH_FLAG_DEFAULT, 32, 16).isSuccess());
    EXPECT_EQ(1u, s.m_root);
    EXPECT_TRUE(isValidTree(s));
    EXPECT_TRUE(childrenOrdered(s, s.m_root));

    zvcdDynamicAabbTree t;
    std::mt19937 rng(2);
    for (zvUint32 i = 0; i < 100; ++i)
        t.insert(randomBox(rng), i);
    const auto before = collectLeaves(*t.m_treePtr);
    ASSERT_TRUE(t.rebuild().isSuccess());
    EXPECT_TRUE(isValidTree(*t.m_treePtr));
    EXPECT_TRUE(sameLeaves(before, collectLeaves(*t.m_treePtr)));
    EXPECT_TRUE(childrenOrdered(*t.m_treePtr, t.m_treePtr->m_root));
}

// The rotation passes test only the nodes a rotation may have changed; without room for their marks
// every pass tests every node. Both must give the same tree, node for node.
TEST(zvcdDynamicTreeRebuild, MarkedRotationPassesGiveTheTreeOfFullPasses)
{
    auto shape = [](const DefaultTree48Storage& s)
    {
        std::vector<float> out;
        for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
        {
            const auto& node = s.getNode(n);
            out.push_back(node.isLeaf() ? float(node.m_children[1]) : -1.0f);
            for (int k = 0; k < 3; ++k)
            {
                out.push_back(node.m_aabb.m_min.getComponent(k));
                out.push_back(node.m_aabb.m_max.getComponent(k));
            }
        }
        return out;
    };
    for (int leaves : {40, 700, 6000})
    {
        for (unsigned seed : {3u, 11u})
        {
            DefaultTree48Storage marked, full;
            fill(marked, leaves, seed);
            fill(full, leaves, seed);
            ASSERT_TRUE(marked.rebuildSAH(marked.m_root, true, 32, 16).isSuccess());
            {
                // The rebuild's own four arrays, and nothing for the marks.
                LimitedHeap heap(4);
                ASSERT_TRUE(full.rebuildSAH(full.m_root, true, 32, 16).isSuccess());
                EXPECT_GT(heap.m_failures, 0);
            }
            EXPECT_EQ(shape(full), shape(marked)) << leaves << " leaves, seed " << seed;
            EXPECT_TRUE(isValidTree(marked));
        }
    }
}

// A split hands each half the union of its boxes, made from its bins; a NaN anywhere makes every group
// fold its own boxes instead. A NaN w lane changes no choice, so both rebuilds must give the same tree
// down to the bits of x, y and z of every box, signed zeros included.
TEST(zvcdDynamicTreeRebuild, HalvesGetTheUnionOfTheirOwnBoxes)
{
    for (int kind = 0; kind < 2; ++kind)
    {
        DefaultTree48Storage folded, fromBins;
        std::mt19937 rng(9);
        for (int i = 0; i < 3000; ++i)
        {
            zvAabb b;
            if (kind == 0)
            {
                // Spread along x in runs of equal centres; y and z bounds that differ only in the sign of
                // zero.
                const float z = (rng() & 1) ? -0.0f : 0.0f;
                b.m_min.set(float(i % 50), (rng() & 1) ? -0.0f : 0.0f, z, 0.0f);
                b.m_max.set(float(i % 50) + 1.0f, 1.0f, -z, 0.0f);
            }
            else
            {
                b = randomBox(rng, 100.0f, 3.0f);
            }
            fromBins.insert(b, zvUint32(i));
            if (i == 1234)
            {
                b.m_min.setComponent<3>(std::numeric_limits<float>::quiet_NaN());
            }
            folded.insert(b, zvUint32(i));
        }
        ASSERT_TRUE(fromBins.rebuildSAH(fromBins.m_root, true, 32, 16).isSuccess());
        ASSERT_TRUE(folded.rebuildSAH(folded.m_root, true, 32, 16).isSuccess());
        EXPECT_EQ(shapeBits(folded), shapeBits(fromBins)) << kind;
        EXPECT_TRUE(isValidTree(fromBins));
    }
}

namespace
{
    /// The leaves of s in the order its pre-order walk meets them, as nodes 1 to n of an empty tree.
    void layOutLeaves(const DefaultTree48Storage& s, DefaultTree48Storage& laidOut)
    {
        ASSERT_TRUE(laidOut.reserveNodes(2 * int(s.m_numLeaves)).isSuccess());
        zvUint32 k = 0;
        for (zvUint32 n = s.m_root; n != 0; n = s.nextNode(n, 0))
        {
            if (s.getNode(n).isLeaf())
            {
                auto& l = laidOut.getNode(++k);
                l.setAabb(s.getNode(n).getAabb());
                l.setParent(0);
                l.setChildren(0, s.getNode(n).getLeafData());
            }
        }
    }
} // namespace

// Built straight from leaf nodes laid out in a tree's pre-order, the rebuild must give the tree it gives
// over that tree, node for node and bit for bit: with random boxes, with runs of equal boxes (whose ties
// the leaf order decides) and with bounds that differ only in the sign of zero.
TEST(zvcdDynamicTreeRebuild, LeafNodesBuildTheTreeOfTheRebuild)
{
    const RebuildCase settings[] = {{0, true, 32, 16}, {0, false, 8, 4}, {0, true, 1, 1}};
    for (int kind = 0; kind < 3; ++kind)
    {
        for (int leaves : {3, 17, 2500})
        {
            for (const RebuildCase& c : settings)
            {
                DefaultTree48Storage inserted;
                std::mt19937 rng(21 + unsigned(leaves));
                for (int i = 0; i < leaves; ++i)
                {
                    zvAabb b = randomBox(rng, 100.0f, 3.0f);
                    if (kind == 1)
                    {
                        b = box(float(i % 7), 0.0f, float(i % 5), float(i % 7) + 1.0f, 1.0f, float(i % 5) + 1.0f);
                    }
                    else if (kind == 2)
                    {
                        const float z = (rng() & 1) ? -0.0f : 0.0f;
                        b.m_min.set(float(i % 30), (rng() & 1) ? -0.0f : 0.0f, z, 0.0f);
                        b.m_max.set(float(i % 30) + 1.0f, 1.0f, -z, 0.0f);
                    }
                    inserted.insert(b, zvUint32(i));
                }
                DefaultTree48Storage laidOut;
                layOutLeaves(inserted, laidOut);
                ASSERT_TRUE(inserted.rebuildSAH(inserted.m_root, c.m_minimize, c.m_bins, c.m_threshold).isSuccess());
                ASSERT_TRUE(laidOut.buildSAHOverLeafNodes(leaves, c.m_minimize, c.m_bins, c.m_threshold).isSuccess());
                EXPECT_EQ(shapeBits(inserted), shapeBits(laidOut))
                    << "kind " << kind << ", " << leaves << " leaves, " << c.m_bins << " bins";
                EXPECT_TRUE(isValidTree(laidOut));
                EXPECT_EQ(zvUint32(leaves), laidOut.m_numLeaves);
            }
        }
    }
    // And whole, compacted, as the optimiser's two forms.
    DefaultTree48Storage inserted, laidOut;
    fill(inserted, 900, 5);
    layOutLeaves(inserted, laidOut);
    ASSERT_TRUE(inserted.optimize().isSuccess());
    ASSERT_TRUE(laidOut.optimizeLeafNodes(900).isSuccess());
    EXPECT_EQ(shapeBits(inserted), shapeBits(laidOut));
    EXPECT_EQ(1u, laidOut.m_root);
    EXPECT_TRUE(isValidTree(laidOut));
}

// Too few leaves, a tree that has a root, too few slots for the internal nodes, a node with children
// among the leaves, or a refused heap: a failure, and the laid-out leaves stay as they were, without a root.
TEST(zvcdDynamicTreeRebuild, LeafNodesRefusedLeaveTheLeavesAlone)
{
    DefaultTree48Storage source;
    fill(source, 200, 6);
    DefaultTree48Storage laidOut;
    layOutLeaves(source, laidOut);
    auto leafBits = [&laidOut]()
    {
        std::vector<zvUint32> out;
        for (zvUint32 i = 1; i <= 200; ++i)
        {
            const auto& l = laidOut.getNode(i);
            out.push_back(l.getLeafData());
            const float f[6] = {l.m_aabb.m_min.getComponent<0>(), l.m_aabb.m_min.getComponent<1>(),
                                l.m_aabb.m_min.getComponent<2>(), l.m_aabb.m_max.getComponent<0>(),
                                l.m_aabb.m_max.getComponent<1>(), l.m_aabb.m_max.getComponent<2>()};
            zvUint32 bits[6];
            std::memcpy(bits, f, sizeof(f));
            out.insert(out.end(), bits, bits + 6);
        }
        return out;
    };
    const std::vector<zvUint32> before = leafBits();
    EXPECT_TRUE(laidOut.buildSAHOverLeafNodes(2, true, 32, 16).isFailure());
    EXPECT_TRUE(laidOut.buildSAHOverLeafNodes(-1, true, 32, 16).isFailure());
    // More leaves than the slots hold internal nodes for.
    EXPECT_TRUE(laidOut.buildSAHOverLeafNodes(laidOut.m_nodes.getSize(), true, 32, 16).isFailure());
    // A node among them with children.
    laidOut.getNode(150).setChildren(3, 4);
    EXPECT_TRUE(laidOut.buildSAHOverLeafNodes(200, true, 32, 16).isFailure());
    laidOut.getNode(150).setChildren(0, before[7 * 149]);
    for (int allowed = 0; allowed < 4; ++allowed)
    {
        LimitedHeap heap(allowed);
        EXPECT_TRUE(laidOut.buildSAHOverLeafNodes(200, true, 32, 16).isFailure());
        EXPECT_TRUE(laidOut.optimizeLeafNodes(200).isFailure());
    }
    EXPECT_EQ(0u, laidOut.m_root);
    EXPECT_EQ(before, leafBits());
    EXPECT_TRUE(laidOut.buildSAHOverLeafNodes(200, true, 32, 16).isSuccess());
    EXPECT_TRUE(isValidTree(laidOut));
    EXPECT_TRUE(source.buildSAHOverLeafNodes(200, true, 32, 16).isFailure());
}
