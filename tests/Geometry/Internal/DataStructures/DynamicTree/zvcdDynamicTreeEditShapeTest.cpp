// The tree's edits (insert, remove, update, local update) give the same
// records, node for node and bit for bit, as the plain step-by-step form
// below: the one-node-at-a-time greedy descent that grows each visited box,
// the upward refit that stops at the first box still holding the leaf's old
// box, and the free-list reuse. Seeded runs on both node formats; ties of the
// insertion cost come from boxes on a coarse grid and repeated boxes.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zvcdTreeTest;

namespace
{
    // A reference model that edits the tree's nodes directly. It borrows the slot allocation, the
    // node accessors and the metric from T, so a comparison tests the edit logic and not those
    // parts. It keeps only a reference, so the tree has to outlive it.
    template <typename T> struct PlainEdits
    {
        using Metric = zvcdDynamicTree::AnisotropicMetric;
        T& m_t;

        // Expects child to be one of the two children, as anything that is not child 1 counts as
        // child 0. Call it before the parent's link is replaced.
        zvUint32 slotOf(zvUint32 parent, zvUint32 child) const
        {
            return m_t.getNode(parent).getChild(1) == child ? 1 : 0;
        }

        zvUint32 descend(zvUint32 d, const zvAabb& box)
        {
            Metric::MetricData md;
            Metric::getMetricData(box, md);
            while (m_t.getNode(d).isInternal())
            {
                auto& n = m_t.getNode(d);
                // Each internal node on the way grows to hold the box, so no refit is needed after
                // the insertion. Nodes above the starting one are not touched, so a start below
                // the root has to hold the box already.
                n.includeAabb(box);
                const zvAabb a = m_t.getNode(n.getChild(0)).getAabb();
                const zvAabb b = m_t.getNode(n.getChild(1)).getAabb();
                d = n.getChild(Metric::selectChild(a, b, md));
            }
            return d;
        }

        // Puts m in the place of d, with d as child 0 and the new leaf as child 1. The slot of d
        // is looked up while its parent still points to it.
        void linkAbove(zvUint32 d, zvUint32 m, zvUint32 leaf, const zvAabb& box)
        {
            const zvUint32 p = m_t.getNode(d).getParent();
            m_t.getNode(m).setParent(p);
            if (p != 0)
                m_t.getNode(p).setChild(int(slotOf(p, d)), m);
            else
                m_t.m_root = typename T::Index(m);
            m_t.getNode(m).setChild(0, d);
            m_t.getNode(m).setChild(1, leaf);
            m_t.getNode(d).setParent(m);
            m_t.getNode(leaf).setParent(m);
            m_t.getNode(m).setUnion(m_t.getNode(d).getAabb(), box);
        }

        // Removes n and its parent p from the tree by moving the sibling up into p's place.
        // Returns the grandparent, where refitting has to begin, or 0 when the sibling or nothing
        // is now the root. Only p is released; n stays allocated for the caller to free or
        // reinsert.
        zvUint32 unlink(zvUint32 n)
        {
            if (n == m_t.m_root)
            {
                m_t.m_root = 0;
                return 0;
            }
            const zvUint32 p = m_t.getNode(n).getParent();
            // Sibling and grandparent are read before p is released, because a free node also
            // stores the link to the next free one.
            const zvUint32 s = m_t.getNode(p).getChild(1 - int(slotOf(p, n)));
            const zvUint32 g = m_t.getNode(p).getParent();
            if (g != 0)
            {
                m_t.getNode(s).setParent(g);
                m_t.getNode(g).setChild(int(slotOf(g, p)), s);
                m_t.releaseNode(p);
            }
            else
            {
                m_t.releaseNode(p);
                m_t.m_root = typename T::Index(s);
                m_t.getNode(s).setParent(0);
            }
            return g;
        }

        bool refitContains(zvUint32 i, const zvAabb& b)
        {
            auto& n = m_t.getNode(i);
            // The box is computed afresh from both children, so it can shrink. Only x, y and z are
            // compared, as w may carry links.
            n.setUnion(m_t.getNode(n.getChild(0)).getAabb(), m_t.getNode(n.getChild(1)).getAabb());
            const zvAabb a = n.getAabb();
            return a.m_min.lessEqual(b.m_min).template allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                   b.m_max.lessEqual(a.m_max).template allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
        }

        /// The lowest refitted ancestor holding b, 0 when none does.
        zvUint32 unlinkAndRefit(zvUint32 n, const zvAabb& b)
        {
            // When b is the leaf's old box and a refitted ancestor still holds it, the boxes above
            // cannot change, so the climb can stop. When b is the new box, the ancestor found is
            // where reinsertion can start, and boxes above it may keep room for the old one.
            for (zvUint32 a = unlink(n); a != 0; a = m_t.getNode(a).getParent())
                if (refitContains(a, b))
                    return a;
            return 0;
        }

        void reinsert(zvUint32 n, zvUint32 start, const zvAabb& box)
        {
            m_t.getNode(n).setAabb(box);
            // Happens for the first insertion and when the only leaf was unlinked for an update.
            // No parent is needed then.
            if (m_t.m_root == 0)
            {
                m_t.m_root = typename T::Index(n);
                m_t.getNode(n).setParent(0);
                return;
            }
            zvResult r;
            // Relies on a free slot being there. insert reserves it beforehand; in an update,
            // unlink has just released the old parent, and the same slot is taken again here.
            const zvUint32 m = m_t.allocateNode(r);
            linkAbove(descend(start != 0 ? start : m_t.m_root, box), m, n, box);
        }

        zvUint32 insert(const zvAabb& box, zvUint32 data)
        {
            const bool haveOne = m_t.m_firstFree != 0;
            // The second entry is looked at only when there is a first, so slot 0 is never read as
            // a free node.
            const bool haveTwo = haveOne && m_t.getNode(m_t.m_firstFree).getNextFree() != 0;
            // An empty tree needs one slot and any other needs two, for the leaf and its parent.
            // Reserving only when they are short matters, since a reservation can grow the array
            // even when slots are free, and the sizes have to match.
            if (!((m_t.m_root == 0 && haveOne) || haveTwo))
                m_t.reserveNodes(m_t.m_root == 0 ? 1 : 2);
            zvResult r;
            // The leaf takes its slot before the parent does in reinsert. The other order would
            // swap the two indices and the records would differ.
            const zvUint32 n = m_t.allocateNode(r);
            m_t.getNode(n).setChild(0, 0);
            m_t.getNode(n).setChild(1, data);
            reinsert(n, 0, box);
            m_t.m_numLeaves++;
            return n;
        }

        void remove(zvUint32 n)
        {
            unlinkAndRefit(n, m_t.getNode(n).getAabb());
            // Released after its parent, so the next insertion gets this slot first.
            m_t.releaseNode(n);
            m_t.m_numLeaves--;
        }

        void update(zvUint32 n, const zvAabb& box)
        {
            // The leaf still holds its old box here; reinsert stores the new one.
            unlinkAndRefit(n, m_t.getNode(n).getAabb());
            reinsert(n, 0, box);
        }

        // Climbs with the new box instead of the old one, so the leaf goes back in below the
        // lowest ancestor that already holds it. If there is none, the start is 0 and reinsert
        // begins at the root.
        void updateLocal(zvUint32 n, const zvAabb& box) { reinsert(n, unlinkAndRefit(n, box), box); }
    };

    template <typename T>::testing::AssertionResult sameRecords(const T& a, const T& b)
    {
        if (a.m_root != b.m_root || a.m_firstFree != b.m_firstFree || a.m_numLeaves != b.m_numLeaves ||
            a.m_nodes.getSize() != b.m_nodes.getSize())
            return ::testing::AssertionFailure() << "counters differ";
        // Compares every slot byte for byte, including slot 0 and the free ones, so leftovers in
        // released nodes and the order of the free list have to agree too.
        for (int i = 0; i < a.m_nodes.getSize(); ++i)
            if (std::memcmp(&a.m_nodes[i], &b.m_nodes[i], sizeof(typename T::Node)) != 0)
                return ::testing::AssertionFailure() << "node " << i << " differs";
        return ::testing::AssertionSuccess();
    }

    /// Boxes on a grid of 1 with sides of 1 or 2, so costs often tie, or free boxes.
    zvAabb editBox(std::mt19937& rng, bool grid)
    {
        if (!grid)
            return randomBox(rng, 40.0f, 6.0f);
        std::uniform_int_distribution<int> pos(0, 12);
        std::uniform_int_distribution<int> len(1, 2);
        // Small whole numbers are exact in float, so boxes of the same size and layout give truly
        // equal costs and not merely close ones.
        const float x = float(pos(rng)), y = float(pos(rng)), z = float(pos(rng));
        return box(x, y, z, x + float(len(rng)), y + float(len(rng)), z + float(len(rng)));
    }

    template <typename T> class zvcdDynamicTreeEditShape : public ::testing::Test
    {
    };
    using Storages = ::testing::Types<zvcdDynamicTree::DefaultTree48Storage, zvcdDynamicTree::DefaultTree32Storage>;
    TYPED_TEST_SUITE(zvcdDynamicTreeEditShape, Storages);
} // namespace

TYPED_TEST(zvcdDynamicTreeEditShape, EditsMatchThePlainStepByStepForm)
{
    for (const unsigned seed : {7u, 20261220u})
    {
        for (const bool grid : {false, true})
        {
            TypeParam tree;
            // The same script drives both trees: tree through its own edits, plainTree through the
            // reference.
            TypeParam plainTree;
            PlainEdits<TypeParam> plain{plainTree};
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> op(0, 9);
            std::vector<zvUint32> leaves;
            std::vector<zvAabb> boxes;
            for (int step = 0; step < 4000; ++step)
            {
                const int o = op(rng);
                if (o < 4 || leaves.size() < 3)
                {
                    // Every fifth box repeats one already in the tree.
                    const zvAabb b =
                        (o == 0 && !boxes.empty()) ? boxes[size_t(step) % boxes.size()] : editBox(rng, grid);
                    const zvUint32 data = zvUint32(step & 0x7FFF);
                    const zvUint32 id = tree.insert(b, data);
                    // Equal indices let one list of leaves serve both trees.
                    ASSERT_EQ(plain.insert(b, data), id) << "step " << step;
                    leaves.push_back(id);
                    boxes.push_back(b);
                    // Skips the comparison at the end of the loop, so what an insertion wrote is
                    // compared in full at the next removal or update.
                    continue;
                }
                const size_t k = std::uniform_int_distribution<size_t>(0, leaves.size() - 1)(rng);
                if (o < 6)
                {
                    tree.remove(leaves[k]);
                    plain.remove(leaves[k]);
                    // Both lists are indexed by k and have to lose the same entry.
                    leaves.erase(leaves.begin() + std::ptrdiff_t(k));
                    boxes.erase(boxes.begin() + std::ptrdiff_t(k));
                }
                else
                {
                    zvAabb b = boxes[k];
                    // The draws run from 0 to 9, so x moves by -2 to 2.5 and y by -1 to 1.25.
                    // Short moves often leave the box inside a nearby ancestor, where a local
                    // update can stop early, and a zero move is possible too.
                    const zvVector4f shift(float(op(rng) - 4) * 0.5f, float(op(rng) - 4) * 0.25f, 0.0f, 0.0f);
                    b.m_min.add(shift);
                    b.m_max.add(shift);
                    if (o < 8)
                    {
                        tree.update(leaves[k], b);
                        plain.update(leaves[k], b);
                    }
                    else
                    {
                        tree.updateLocal(leaves[k], b);
                        plain.updateLocal(leaves[k], b);
                    }
                    boxes[k] = b;
                }
                ASSERT_TRUE(sameRecords(tree, plainTree)) << "step " << step;
            }
            EXPECT_TRUE(isValidTree(tree, false));
        }
    }
}
