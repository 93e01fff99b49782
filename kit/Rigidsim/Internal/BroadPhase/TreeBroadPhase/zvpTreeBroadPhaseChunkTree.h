#pragma once

// The chunk tree of a batch add: up to eight new objects in a dynamic tree
// whose 16 nodes live in the adding operation's frame (node 0 reserved; 8
// leaves and 7 inner nodes use the other 15). A leaf's data is the object's
// position in the chunk: a 64-bit handle pointer does not fit the 32-bit word.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

class zvpBroadPhaseHandle;

#include <cstring>

struct zvpTreeBroadPhaseChunkTree : public zvcdDynamicTree::DefaultTree48Storage
{
    /// Objects per chunk of a batch add; 8 leaves and 7 inner nodes fill the 16-node pool.
    static constexpr int CHUNK_SIZE = 8;
    static constexpr int POOL_SIZE = 16;

    zvpTreeBroadPhaseChunkTree(const zvpTreeBroadPhaseChunkTree&) = delete;

    zvpTreeBroadPhaseChunkTree() : m_numObjects(0)
    {
        std::memset(static_cast<void*>(m_pool), 0, sizeof(m_pool));
        m_nodes.setDataUserFree(m_pool, POOL_SIZE, POOL_SIZE);
        for (int i = 1; i < POOL_SIZE - 1; i++)
        {
            m_pool[i].setNextFree(zvUint32(i + 1));
        }
        m_firstFree = 1;
    }

    alignas(16) Node m_pool[POOL_SIZE];
    zvpBroadPhaseHandle* m_objects[CHUNK_SIZE];
    int m_numObjects;
};
