/*
 * Checks operations on whole branches of the 48-byte dynamic tree: cutting a branch out,
 * converting it to a compressed static tree, balancing, rotating and rebuilding. Each test fills a
 * tree with boxes from a seeded generator, applies the operation and reads the result back through
 * leaf lists, node walks or decoded boxes. Most box checks ask for containment rather than
 * equality, because compressed boxes may be larger than their input. Leaf data is the key that
 * ties a leaf to its input box, so it has to stay unique within a tree.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using zvcdDynamicTree::DefaultTree48Storage;

namespace
{
    // Builds the box from a centre and half sizes of at least 0.1, so min lies below max on every
    // axis and no box is flat.
    zvAabb randomBox(zvPseudoRandomGenerator& rng)
    {
        const zvVector4f c(rng.getRandRange(0.0f, 100.0f), rng.getRandRange(0.0f, 10.0f),
                           rng.getRandRange(0.0f, 100.0f));
        zvVector4f h(rng.getRandRange(0.1f, 2.0f), rng.getRandRange(0.1f, 2.0f), rng.getRandRange(0.1f, 2.0f));
        zvAabb b;
        b.m_min.setSub(c, h);
        b.m_max.setAdd(c, h);
        return b;
    }

    // Touching faces count as contained, and the w lane is ignored.
    bool contains(const zvAabb& outer, const zvAabb& inner)
    {
        for (int k = 0; k < 3; ++k)
        {
            if (outer.m_min.getComponent(k) > inner.m_min.getComponent(k) ||
                outer.m_max.getComponent(k) < inner.m_max.getComponent(k))
                return false;
        }
        return true;
    }

    /// Every leaf of a 4-byte static tree with its decoded box, by descent from the domain.
    void collectDecodedLeaves(const zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage4>& tree,
                              std::map<zvUint32, zvAabb>& out)
    {
        // A node's box can only be decoded from its parent's decoded box, so the descent starts at
        // the tree's domain and passes each result down. The first child directly follows its
        // parent in the array; the second is found through the stored offset.
        std::function<void(int, const zvAabb&)> walk = [&](int i, const zvAabb& parent)
        {
            const zvcdStaticTree::Codec3Axis4& n = tree.m_nodes[i];
            zvAabb box;
            n.unpackAabb(parent, box);
            if (!n.isInternal())
            {
                // Two leaves with the same data would fall into one entry, which is why the caller
                // compares the map's size with the leaf count.
                out[n.getLeafData()] = box;
                return;
            }
            walk(i + 1, box);
            walk(i + n.getChildOffset(), box);
        };
        if (tree.m_nodes.getSize() > 0)
            walk(0, tree.m_domain);
    }
} // namespace

TEST(zvcdDynamicTreeBranch, ExtractedBranchConvertsWithEveryLeafInsideItsDecodedBox)
{
    zvPseudoRandomGenerator rng(11);
    DefaultTree48Storage tree;
    std::map<zvUint32, zvAabb> input;
    for (zvUint32 i = 0; i < 200; ++i)
    {
        const zvAabb b = randomBox(rng);
        input[i] = b;
        tree.insert(b, i);
    }
    ASSERT_TRUE(tree.optimize().isSuccess());
    // A subtree of at most 128 leaves, two levels below the root.
    zvUint32 node = tree.getRoot();
    // Follows first children until at most 100 leaves remain, so that the numbers given to them
    // later fit the 4-byte nodes. A single leaf counts as 1, so the loop ends.
    while (tree.countLeaves(node) > 100)
        node = tree.getNode(node).m_children[0];
    const int numLeaves = tree.countLeaves(node);
    zvArray<int> leafData;
    // Has to be read before the extraction, which turns this node into a leaf.
    tree.collectLeaves(node, leafData);

    DefaultTree48Storage branch;
    ASSERT_TRUE(tree.extractBranch(node, 999, branch).isSuccess());
    EXPECT_EQ(branch.getNumLeaves(), numLeaves);
    // The branch's leaves go and one leaf with data 999 takes their place: a branch of 60 would
    // leave 200 - 60 + 1 = 141.
    EXPECT_EQ(tree.getNumLeaves(), 200 - numLeaves + 1);
    EXPECT_TRUE(tree.isLeaf(node));
    EXPECT_EQ(tree.getLeafData(node), 999u);
    // The branch keeps the leaves in depth-first order.
    zvArray<int> branchData;
    branch.collectLeaves(branch.getRoot(), branchData);
    ASSERT_EQ(branchData.getSize(), leafData.getSize());
    for (int i = 0; i < leafData.getSize(); ++i)
        EXPECT_EQ(branchData[i], leafData[i]);

    // Renumbered 0..n-1 for the 4-byte nodes, every decoded leaf box holds its input box.
    std::map<zvUint32, zvUint32> renumbered;
    zvUint32 next = 0;
    for (zvUint32 i = branch.getRoot(); i != 0; i = branch.nextNode(i, 0))
    {
        if (branch.isLeaf(i))
        {
            // The old data is saved before the next line overwrites it, as child 1 of a leaf is
            // where its data lives. The map is the way back from the new number to the input box.
            renumbered[next] = branch.getLeafData(i);
            branch.getNode(i).m_children[1] = next++;
        }
    }
    zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage4> section;
    ASSERT_TRUE(section.convertFromDynamicTree(branch).isSuccess());
    std::map<zvUint32, zvAabb> decoded;
    collectDecodedLeaves(section, decoded);
    ASSERT_EQ(int(decoded.size()), numLeaves);
    for (const auto& [local, box] : decoded)
        EXPECT_TRUE(contains(box, input[renumbered[local]])) << local;
}

TEST(zvcdDynamicTreeBranch, DataThatDoesNotFitFailsTheConversion)
{
    DefaultTree48Storage tree;
    zvPseudoRandomGenerator rng(3);
    tree.insert(randomBox(rng), 5);
    // 128 is one more than seven bits can hold and is too large for a 4-byte node. The 5 beside it
    // would fit, so a single leaf is enough to fail the whole conversion.
    tree.insert(randomBox(rng), 128);
    zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage4> small;
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(small.convertFromDynamicTree(tree).isFailure());
        EXPECT_TRUE(capture.contains("Data overflow"));
    }
    // A failed conversion leaves no partly built nodes behind.
    EXPECT_EQ(small.m_nodes.getSize(), 0);
    // The 5-byte nodes hold it.
    zvcdStaticTree::Tree<zvcdStaticTree::DynamicStorage5> top;
    EXPECT_TRUE(top.convertFromDynamicTree(tree).isSuccess());
    // Two leaves and their root.
    EXPECT_EQ(top.m_nodes.getSize(), 3);
}

TEST(zvcdDynamicTreeBranch, BalanceNeverRaisesTheHeight)
{
    for (zvUint32 seed : {1u, 2u, 3u})
    {
        zvPseudoRandomGenerator rng(seed);
        DefaultTree48Storage tree;
        // Boxes along a line in order: insertion makes a deep, lopsided tree.
        for (zvUint32 i = 0; i < 300; ++i)
        {
            zvAabb b = randomBox(rng);
            // Each box is moved 3 further along x than the one before, up to 897 for the last.
            zvVector4f shift(zvReal(i) * 3.0f, 0.0f, 0.0f);
            b.m_min.add(shift);
            b.m_max.add(shift);
            tree.insert(b, i);
        }
        const int before = tree.getHeight(tree.getRoot());
        tree.balance(2, 0);
        const int after = tree.getHeight(tree.getRoot());
        EXPECT_LE(after, before) << seed;
        EXPECT_EQ(tree.countLeaves(tree.getRoot()), 300);
        EXPECT_TRUE(tree.checkLoadedNodes());
        // Every internal box still holds its children.
        for (zvUint32 i = tree.getRoot(); i != 0; i = tree.nextNode(i, 0))
        {
            if (tree.isLeaf(i))
                continue;
            EXPECT_TRUE(contains(tree.getNode(i).m_aabb, tree.getNode(tree.getNode(i).m_children[0]).m_aabb));
            EXPECT_TRUE(contains(tree.getNode(i).m_aabb, tree.getNode(tree.getNode(i).m_children[1]).m_aabb));
        }
    }
    // Balancing an empty tree is reported with a message, and the call still returns.
    zvTest::MessageCapture capture;
    DefaultTree48Storage empty;
    empty.balance(0, 0);
    EXPECT_TRUE(capture.hasId(0x4247A0CC));
}

TEST(zvcdDynamicTreeBranch, RotationsAndTheBestOfSeveralRebuilds)
{
    zvPseudoRandomGenerator rng(5);
    DefaultTree48Storage tree;
    EXPECT_EQ(tree.computeSahCost(), 0.0f);
    for (zvUint32 i = 0; i < 120; ++i)
        tree.insert(randomBox(rng), i);
    zvArray<int> before;
    // Rotations and rebuilds may change the order of the leaves, so the lists are sorted and
    // compared as sets.
    tree.collectLeaves(tree.getRoot(), before);
    std::sort(before.begin(), before.end());

    // rotateLeft lifts the second child; its first child moves down to the old root.
    zvUint32 root = tree.getRoot();
    zvUint32 r = tree.getNode(root).m_children[1];
    // The rotation needs a second child that has children of its own. While the second child is a
    // leaf, the search goes on below the first.
    while (tree.isLeaf(r))
    {
        root = tree.getNode(root).m_children[0];
        r = tree.getNode(root).m_children[1];
    }
    // Read before the rotation, which replaces this link. From root(a, r(b, c)) the result is
    // r(root(a, b), c), and b is the node that moves down.
    const zvUint32 movedDown = tree.getNode(r).m_children[0];
    EXPECT_EQ(tree.rotateLeft(root), r);
    EXPECT_EQ(tree.getNode(r).m_children[0], root);
    EXPECT_EQ(tree.getNode(root).m_children[1], movedDown);
    EXPECT_TRUE(contains(tree.getNode(r).m_aabb, tree.getNode(root).m_aabb));
    EXPECT_TRUE(tree.checkLoadedNodes());

    // Measured after the rotation, so the rebuild is compared with the tree it is actually given,
    // and it may not return a dearer one.
    const zvReal cost = tree.computeSahCost();
    EXPECT_GT(cost, 0.0f);
    ASSERT_TRUE(tree.rebuildBestOf(32, 40, 4).isSuccess());
    EXPECT_LE(tree.computeSahCost(), cost);
    EXPECT_EQ(tree.getRoot(), 1u);
    zvArray<int> after;
    tree.collectLeaves(tree.getRoot(), after);
    std::sort(after.begin(), after.end());
    ASSERT_EQ(after.getSize(), before.getSize());
    for (int i = 0; i < after.getSize(); ++i)
        EXPECT_EQ(after[i], before[i]);
}
