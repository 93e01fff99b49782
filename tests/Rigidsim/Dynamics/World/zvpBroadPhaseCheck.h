#pragma once

// The world's broadphase checked by its own consistency check: the sweep,
// the tree, or the tree over its sweep (the hybrid broadphase).

#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace zvTest
{
    inline void checkBroadPhase(const zvpBroadPhase* bp)
    {
        if (bp == ZV_NULL)
            return;
        if (bp->getType() == zvpBroadPhase::BROADPHASE_SWEEP_16BIT)
            static_cast<const zvp3AxisSweep*>(bp)->checkConsistency();
        else if (bp->getType() == zvpBroadPhase::BROADPHASE_TREE_16BIT)
        {
            const zvpTreeBroadPhase* tree = static_cast<const zvpTreeBroadPhase*>(bp);
            tree->checkConsistency();
            checkBroadPhase(tree->getChildBroadPhase());
        }
    }

    inline void checkBroadPhase(const zvpWorld* world)
    {
        checkBroadPhase(world->m_broadPhase);
    }
} // namespace zvTest
