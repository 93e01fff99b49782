#pragma once

// The face and volume trees of this group are held by counted pointers and
// re-created whole by their builders.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

/// Releases the tree held in slot (null afterwards).
ZV_FORCE_INLINE void zvaiReleaseAabbTree(zvcdDynamicAabbTree*& slot)
{
    if (slot)
    {
        slot->removeReference();
    }
    slot = ZV_NULL;
}

/// A new empty tree in slot, the previous one released; null (slot null too)
/// when the tree or its node storage could not be had.
ZV_FORCE_INLINE zvcdDynamicAabbTree* zvaiRecreateAabbTree(zvcdDynamicAabbTree*& slot)
{
    zvcdDynamicAabbTree* tree = zvNewOrNull<zvcdDynamicAabbTree>();
    if (tree && !tree->m_treePtr)
    {
        tree->removeReference();
        tree = ZV_NULL;
    }
    zvaiReleaseAabbTree(slot);
    slot = tree;
    return tree;
}
