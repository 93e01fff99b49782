#pragma once

// What the tree traversals hand to collectors for one node: its box (decoded,
// for compressed trees), its record and its index. The dynamic and the static
// trees share the collector interfaces, so both views derive from this one.

#include <Common/Base/Math/Aabb/zvAabb.h>

struct zvcdTreeNodeView
{
    zvAabb m_aabb;
    /// The node record inside the tree's node array.
    const void* m_node;
    zvUint32 m_index;
};
static_assert(sizeof(zvcdTreeNodeView) == 48, "node view: box, record pointer, index (64-bit)");
