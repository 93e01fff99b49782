// Per-step tree upkeep: a share of the leaves re-inserted each step, optional
// node re-ordering walks, and one full rebuild on the first step.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>

#include <Common/Base/System/Error/zvError.h>

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::step(zvReal deltaTime)
{
    m_intToFloatOffset.setComponent<3>(deltaTime * m_tuning.getComponent<2>());
    optimize(m_tuning.getComponent<1>(), int(getNumReorderSteps()));
    if (!m_firstStepDone)
    {
        rebuildAllTrees();
        m_firstStepDone = true;
    }
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::optimize(zvReal fraction, int numReorderSteps)
{
    if (fraction > 0.0f)
    {
        for (int t = 1; t < NUM_TREES; t++)
        {
            Tree& tree = m_trees[t];
            if (tree.getNumLeaves() > 0)
            {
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
                reorderPath(tree, tree.m_reorderCursor, tableOfTree(t), 0xFFFF);
                tree.m_reorderCursor++;
            }
        }
    }
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::updateRecordsOfTree(int t)
{
    Tree& tree = m_trees[t];
    HandleArray& table = tableOfTree(t);
    for (zvUint32 n = tree.getRoot(); n != 0; n = tree.nextNode(n, 0))
    {
        if (tree.isLeaf(n))
        {
            table[int(tree.getLeafData(n))].setNodeIndex(n);
        }
    }
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::rebuildAllTrees()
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
        updateRecordsOfTree(t);
    }
}

template <typename STORAGE> void zvpTreeBroadPhaseBase<STORAGE>::compactTrees()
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

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::reorderPath(Tree& tree, zvUint32 pathBits, HandleArray& handles, int maxLevels)
{
    tree.sortNodesAlongPath(pathBits, maxLevels,
                            [&handles](zvUint32 leafData, zvUint32 index)
                            { handles[int(leafData)].setNodeIndex(index); });
}
