// Per-step tree upkeep: a share of the leaves re-inserted each step, optional
// node re-ordering walks, and one full rebuild on the first step.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>

#include <Common/Base/System/Error/zvError.h>

void zvpTreeBroadPhase32::step(zvReal deltaTime)
{
    m_intToFloatOffset.setComponent<3>(deltaTime * m_tuning.getComponent<2>());
    optimize(m_tuning.getComponent<1>(), int(getNumReorderSteps()));
    // The flag makes the full rebuild a one-time cost; later steps rely on the incremental work in
    // optimize() alone.
    if (!m_firstStepDone)
    {
        rebuildAllTrees();
        m_firstStepDone = true;
    }
}

void zvpTreeBroadPhase32::optimize(zvReal fraction, int numReorderSteps)
{
    // Tree 0 takes no part in either pass here, though rebuildAllTrees() and compactTrees() do
    // include it.
    if (fraction > 0.0f)
    {
        for (int t = 1; t < NUM_TREES; t++)
        {
            Tree& tree = m_trees[t];
            if (tree.getNumLeaves() > 0)
            {
                // Rounds to nearest but never below one, so small trees still progress: 10 leaves
                // at 0.01 give int(0.6) = 0, raised to 1; 300 leaves give 3.
                const int n = zvMax2(1, int(zvReal(tree.getNumLeaves()) * fraction + 0.5f));
                tree.optimizeIncrementalSteps(n, 2);
            }
        }
    }
    if (numReorderSteps > 0)
    {
        for (int t = 1; t < NUM_TREES; t++)
        {
            Tree& tree = m_trees[t];
            if (tree.getNumLeaves() == 0)
            {
                continue;
            }
            for (int i = 0; i < numReorderSteps; i++)
            {
                // The cursor's low bit picks the side at the root, so adding one after each walk
                // sends the next walk down the root's other side.
                reorderPath(tree, tree.m_reorderCursor, tableOfTree(t), 0xFFFF);
                tree.m_reorderCursor++;
            }
        }
    }
}

void zvpTreeBroadPhase32::updateRecordsOfTree(int t)
{
    Tree& tree = m_trees[t];
    HandleArray& table = tableOfTree(t);
    for (zvUint32 n = tree.getRoot(); n != 0; n = tree.nextNode(n, 0))
    {
        if (tree.isLeaf(n))
        {
            // Leaf data is the index into the handle table. Handles store node indices, so this
            // must run after anything that moves nodes.
            table[int(tree.getLeafData(n))].setNodeIndex(n);
        }
    }
}

void zvpTreeBroadPhase32::rebuildAllTrees()
{
    for (int t = 0; t < NUM_TREES; t++)
    {
        Tree& tree = m_trees[t];
        if (tree.getRoot() == 0)
        {
            continue;
        }
        if (tree.rebuildSAH(tree.getRoot(), true, 32, 16).isSuccess())
        {
            tree.compact();
        }
        // Runs even when the rebuild reports failure, whereas compactTrees() refreshes records
        // only after success.
        updateRecordsOfTree(t);
    }
}

void zvpTreeBroadPhase32::compactTrees()
{
    for (int t = 0; t < NUM_TREES; t++)
    {
        Tree& tree = m_trees[t];
        if (tree.getNumLeaves() > 1 && tree.compact().isSuccess())
        {
            updateRecordsOfTree(t);
        }
    }
}

// Walks from the root to a leaf and swaps node slots so that each parent on the path gets a lower
// index than its children. The handle table must be the one belonging to this tree, as moved
// leaves are written back to it.
void zvpTreeBroadPhase32::reorderPath(Tree& tree, zvUint32 pathBits, HandleArray& handles, int maxLevels)
{
    zvUint32 n = tree.getRoot();
    if (n == 0 || tree.isLeaf(n))
    {
        return;
    }
    auto orderChildren = [&tree](zvUint32 i)
    {
        Tree::Node& node = tree.getNode(i);
        if (node.m_children[1] < node.m_children[0])
        {
            const zvUint32 c = node.m_children[0];
            node.m_children[0] = node.m_children[1];
            node.m_children[1] = c;
        }
    };
    for (int level = 0; level < maxLevels; level++)
    {
        // With the lower index in child 0, comparing that child alone with n decides whether a
        // swap is needed.
        orderChildren(n);
        const zvUint32 lo = tree.getNode(n).m_children[0];
        const zvUint32 hi = tree.getNode(n).m_children[1];
        ZV_ASSERT(0xc53db6f6, lo != 0 && hi != 0, "Null node index");
        if (lo == 0 || hi == 0)
        {
            return;
        }
        if (lo < n)
        {
            // Both slots get overwritten, so copies are taken first. With n = 5 and children 2 and
            // 7, slot 5 receives the old node 2 with parent 2, and slot 2 receives the old node 5
            // with children 5 and 7.
            const Tree::Node parent = tree.getNode(n);
            const Tree::Node child = tree.getNode(lo);
            Tree::Node& slotN = tree.getNode(n);
            slotN = child;
            slotN.m_parent = lo;
            Tree::Node& slotLo = tree.getNode(lo);
            slotLo.m_aabb = parent.m_aabb;
            slotLo.m_parent = parent.m_parent;
            slotLo.m_children[0] = n;
            slotLo.m_children[1] = hi;
            if (child.isInternal())
            {
                tree.getNode(child.m_children[0]).m_parent = n;
                tree.getNode(child.m_children[1]).m_parent = n;
            }
            else
            {
                // The leaf now lives in slot n, so its handle must follow or it would point at an
                // inner node.
                handles[int(child.getLeafData())].setNodeIndex(n);
            }
            tree.getNode(hi).m_parent = lo;
            const zvUint32 g = parent.m_parent;
            if (g != 0)
            {
                Tree::Node& gn = tree.getNode(g);
                ZV_ASSERT(0xf2f5b098, gn.m_children[0] == n || gn.m_children[1] == n, "Node do not reference child");
                gn.m_children[gn.m_children[0] == n ? 0 : 1] = lo;
            }
            else
            {
                tree.m_root = lo;
            }
            n = lo;
            // The swap can break the child order: n = 9 with children 2 and 4 becomes node 2 with
            // children 9 and 4, which are exchanged here.
            orderChildren(n);
        }
        // The bit is applied after sorting, so it selects the lower or higher child index. Once
        // the bits run out, the walk keeps to child 0.
        const zvUint32 c = tree.getNode(n).m_children[pathBits & 1];
        pathBits >>= 1;
        if (tree.isLeaf(c))
        {
            return;
        }
        n = c;
    }
}
