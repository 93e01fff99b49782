/*
 * Tests a binary search tree whose nodes sit in one array and link to each other by index, with 0
 * standing for no node. Insertion returns a node index and removal takes one, so the tests keep
 * these indexes and rely on how they are handed out. One helper walks the tree and checks order
 * and parent links, another lists the raw links so that two trees can be compared exactly. A
 * multiset serves as the model for a long random run.
 */
#include <Common/Base/Container/Tree/zvSortedTree.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
    using IntTree = zvSortedTree<int>;

    /// Values in sorted order, checking the search order and the parent links on the way.
    template <typename TREE> void inOrder(const TREE& tree, int node, int parent, std::vector<int>& out)
    {
        if (node == 0)
        {
            return;
        }
        const auto& n = tree.getNode(node);
        EXPECT_EQ(n.m_parent, parent);
        // A left child is strictly smaller, while an equal one belongs on the right. These checks
        // see direct children; deeper misplacement shows up as an unsorted out.
        if (n.m_children[0])
        {
            EXPECT_LT(tree.getValue(n.m_children[0]), n.m_value);
        }
        if (n.m_children[1])
        {
            EXPECT_GE(tree.getValue(n.m_children[1]), n.m_value);
        }
        inOrder(tree, n.m_children[0], node, out);
        out.push_back(n.m_value);
        inOrder(tree, n.m_children[1], node, out);
    }

    // Records the root, the head of the free list, then the links of nodes 1 upwards, freed ones
    // included. Values are left out, so equal shapes mean equal links, not equal contents.
    std::vector<int> shape(const IntTree& tree)
    {
        std::vector<int> s{tree.getRoot(), tree.m_free};
        for (int i = 1; i < tree.getNumNodes(); i++)
        {
            const auto& n = tree.getNode(i);
            s.insert(s.end(), {n.m_children[0], n.m_children[1], n.m_parent});
        }
        return s;
    }
} // namespace

TEST(zvSortedTree, ClearReservesOnDemandAndHandsOutNodesInOrder)
{
    IntTree tree(5);
    tree.insert(3);
    tree.clear(0);
    EXPECT_EQ(tree.getNumNodes(), 1);
    EXPECT_EQ(tree.m_free, 0);
    EXPECT_EQ(tree.getMin(), 0);
    EXPECT_EQ(tree.getMax(), 0);
    EXPECT_EQ(tree.getFirst(), 0);

    EXPECT_EQ(tree.insert(10), 1);
    // The first insertion after clear(0) grows the array from the lone node 0 to 17, which adds 16
    // usable nodes.
    EXPECT_EQ(tree.getNumNodes(), 17);
    EXPECT_EQ(tree.insert(5), 2);
    EXPECT_EQ(tree.getNumValues(), 2);
    // A removed node is the next one reused.
    tree.remove(1);
    EXPECT_EQ(tree.insert(7), 1);
}

TEST(zvSortedTree, EqualValuesGoRight)
{
    struct Item
    {
        // m_order takes no part in the comparison; it just tells equal items apart.
        int m_key, m_order;
        bool operator<(const Item& o) const { return m_key < o.m_key; }
    };
    zvSortedTree<Item> tree;
    int first = tree.insert({4, 0});
    int second = tree.insert({4, 1});
    int third = tree.insert({4, 2});
    EXPECT_EQ(tree.getNode(first).m_children[1], second);
    EXPECT_EQ(tree.getNode(second).m_children[1], third);
    EXPECT_EQ(tree.getValue(tree.getMin()).m_order, 0);
    EXPECT_EQ(tree.getValue(tree.getMax()).m_order, 2);
}

TEST(zvSortedTree, PointerValuesAreOrderedByTheirTargets)
{
    const float costs[] = {3.0f, 1.0f, 2.0f, 1.0f};
    zvSortedTree<const float*, float> tree;
    // c must be a reference: the tree stores &c, and a copy would give the address of the loop
    // variable instead of the array element.
    for (const float& c : costs)
    {
        tree.insert(&c);
    }
    EXPECT_EQ(tree.getValue(tree.getMin()), &costs[1]);
    EXPECT_EQ(tree.getValue(tree.getMax()), &costs[0]);
    tree.remove(tree.getMin());
    EXPECT_EQ(tree.getValue(tree.getMin()), &costs[3]);
}

TEST(zvSortedTree, RemovalsRepeatAfterClear)
{
    IntTree a, b;
    std::mt19937 rng(11);
    std::vector<int> values(200);
    for (int& v : values)
    {
        v = int(rng() % 50);
    }
    // By the second round a has drawn one number more than b, so equal shapes depend on clear()
    // restarting the generator.
    for (int round = 0; round < 2; round++)
    {
        for (IntTree* t : {&a, &b})
        {
            t->clear(0);
            for (int v : values)
            {
                t->insert(v);
            }
            // Nodes 1..100 include many with two children; the choices come from the generator.
            for (int i = 1; i <= 100; i++)
            {
                t->remove(i);
            }
        }
        EXPECT_EQ(shape(a), shape(b));
        // Draws between clears do not leak into the next round.
        a.m_prng.next();
    }
}

TEST(zvSortedTree, GeneratorFollowsTheSeeds)
{
    zvSortedTreeBase::Prng p;
    p.next();
    p.reset();
    EXPECT_EQ(p.m_x, 123456789u);
    EXPECT_EQ(p.m_w, 456789123u);
    EXPECT_EQ(p.m_c, 0u);
    // First draw worked by hand from the seeds.
    zvUint32 y = 234567891u;
    y ^= y << 5;
    y ^= y >> 7;
    y ^= y << 22;
    // The sum is 802468035, below 2^31, so the mask in the next check leaves it unchanged.
    const zvUint32 t = 345678912u + 456789123u;
    EXPECT_EQ(p.next(), 123456789u + 1411392427u + y + (t & 0x7FFFFFFFu));
    EXPECT_EQ(p.m_z, 456789123u);
}

TEST(zvSortedTree, MatchesMultisetUnderRandomInsertsAndRemovals)
{
    std::mt19937 rng(20261228);
    IntTree tree;
    std::multiset<int> reference;
    std::vector<std::pair<int, int>> live; // node, value
    for (int step = 0; step < 4000; step++)
    {
        if (live.empty() || rng() % 3 != 0)
        {
            const int v = int(rng() % 300);
            live.emplace_back(tree.insert(v), v);
            reference.insert(v);
        }
        else
        {
            const size_t pick = rng() % live.size();
            // live holds indexes across later removals, so removing one node must not move another
            // node's value to a different index.
            tree.remove(live[pick].first);
            // Erasing through an iterator takes out one copy; erasing by value would drop every
            // equal one.
            reference.erase(reference.find(live[pick].second));
            live[pick] = live.back();
            live.pop_back();
        }
        if (step % 250 == 0 || step == 3999)
        {
            std::vector<int> sorted;
            inOrder(tree, tree.getRoot(), 0, sorted);
            ASSERT_EQ(sorted, std::vector<int>(reference.begin(), reference.end()));
            ASSERT_EQ(tree.getNumValues(), int(reference.size()));
            if (!reference.empty())
            {
                EXPECT_EQ(tree.getValue(tree.getMin()), *reference.begin());
                EXPECT_EQ(tree.getValue(tree.getMax()), *reference.rbegin());
            }
            std::vector<int> nodes;
            // This walk goes by rising node index, not by value, hence the sorted index list it is
            // compared with.
            for (int n = tree.getFirst(); n; n = tree.getNext(n))
            {
                nodes.push_back(n);
            }
            std::vector<int> expected;
            for (auto& l : live)
            {
                expected.push_back(l.first);
            }
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(nodes, expected);
        }
    }
}

TEST(zvSortedTree, RemovingANodeWithoutAValueIsRefused)
{
    IntTree tree;
    tree.insert(1);
    tree.insert(2);
    tree.remove(tree.insert(3));
    const std::vector<int> before = shape(tree);
    // The sentinel, a negative index, a free node and one past the array.
    for (int bad : {0, -3, 3, 4, 17})
    {
        // A new capture per index, so that a message from one call cannot satisfy the check for
        // the next.
        zvTest::MessageCapture capture;
        tree.remove(bad);
        EXPECT_TRUE(capture.hasId(0xA0AFB4C5));
        EXPECT_TRUE(capture.contains("Invalid index"));
    }
    EXPECT_EQ(shape(tree), before);
    EXPECT_EQ(tree.getNumValues(), 2);
}
