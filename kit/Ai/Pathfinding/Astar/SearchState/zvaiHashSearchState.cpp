/*
 * Binds the node table to a caller's buffer and looks after its hash chains, which link nodes by
 * 16-bit index and end at -1. The order is reset, init, then optionally useBuckets, before the
 * first node is made. The key-based calls share one cached current node, so reading a cost can
 * change which node later writes affect.
 */
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

void zvaiHashSearchState::reset()
{
    m_nodes = nullptr;
    m_hashNext = nullptr;
    m_hashFirst = nullptr;
    m_nodeCapacity = 0;
    m_nodeSize = 0;
    // Stands in for absent keys: both costs are at the maximum and no flag is set, so it reads as
    // a node not yet reached.
    m_dummyNode = zvaiSearchStateNode{ZV_REAL_MAX, ZV_REAL_MAX, 0xFFFFFFFFu, -1, 0};
    m_bestNodeIndex = 0xFFFFFFFFu;
    m_bestNodeCost = ZV_REAL_MAX;
    m_maxPathLength = ZV_REAL_MAX;
    m_heuristicWeight = 1.0f;
    m_parentIndex = -1;
    m_currentNodeState = nullptr;
    m_parentNodeState = nullptr;
    m_currentSearchIndex = 0xFFFFFFFFu;
    m_searchIndexToClose = 0xFFFFFFFFu;
    m_ownHeads = nullptr;
    m_bucketMask = NUM_BUCKETS - 1;
}

int zvaiHashSearchState::capacityForBytes(int bytes)
{
    if (bytes <= zvaiSearchParameters::SEARCH_STATE_OVERHEAD)
        return 0;
    // Each element is a node plus its chain link. With a 4-byte zvReal that is 18 bytes, so 2312
    // bytes give (2312 - 512) / 18 = 100 nodes.
    const int n =
        (bytes - zvaiSearchParameters::SEARCH_STATE_OVERHEAD) / zvaiSearchParameters::SEARCH_STATE_ELEMENT_SIZE;
    // The cap makes 32767 the highest index, the largest a zvInt16 holds, and leaves negative
    // values to mark the end of a chain.
    return n < MAX_NODES ? n : MAX_NODES;
}

void zvaiHashSearchState::init(void* storage, int bytes)
{
    ZV_ASSERT(0x32B1C400, storage || bytes == 0, "storage || (size == 0)");
    ZV_ASSERT(0x32B1C401, (std::uintptr_t(storage) & 15) == 0, "(zvUlong(storage) & 15) == 0");
    // Returns without touching an earlier binding, which is why reset comes first when a table is
    // bound again.
    if (!storage || bytes <= zvaiSearchParameters::SEARCH_STATE_OVERHEAD)
        return;
    char* base = static_cast<char*>(storage);
    m_nodeCapacity = capacityForBytes(bytes);
    m_nodeSize = 0;
    m_hashFirst = reinterpret_cast<zvInt16*>(base);
    m_ownHeads = m_hashFirst;
    m_bucketMask = NUM_BUCKETS - 1;
    m_nodes = reinterpret_cast<zvaiSearchStateNode*>(base + zvaiSearchParameters::SEARCH_STATE_OVERHEAD);
    // The links come last so that the nodes start on the buffer's 16-byte alignment. They need no
    // fill, as createNode and createChild write a link before its node can be reached.
    m_hashNext = reinterpret_cast<zvInt16*>(m_nodes + m_nodeCapacity);
    for (int i = 0; i < NUM_BUCKETS; ++i)
        m_hashFirst[i] = -1;
}

void zvaiHashSearchState::useBuckets(zvInt16* heads, int count)
{
    ZV_ASSERT(0x32B1C40A, m_nodeSize == 0, "m_nodeSize == 0");
    ZV_ASSERT(0x32B1C40B, !heads || (count >= NUM_BUCKETS && (count & (count - 1)) == 0),
              "count >= NUM_BUCKETS && isPowerOf2(count)");
    // Without a node array there is nothing to chain.
    if (m_nodeSize != 0 || !m_ownHeads)
        return;
    // Only a power of two gives a usable mask: 8192 heads give 8191, so each masked hash is a
    // valid index. The heads stay the owner's and must outlive their use here.
    if (!heads || count < NUM_BUCKETS || (count & (count - 1)) != 0)
    {
        m_hashFirst = m_ownHeads;
        m_bucketMask = NUM_BUCKETS - 1;
    }
    else
    {
        m_hashFirst = heads;
        m_bucketMask = zvUint32(count - 1);
    }
    // One fill: a loop reading its bound from the member after every store (which it cannot prove
    // apart from the heads) wrote a head at a time, a few microseconds for the search's 8,192.
    std::fill_n(m_hashFirst, std::size_t(m_bucketMask) + 1, zvInt16(-1));
}

zvReal zvaiHashSearchState::getGCost(zvUint32 key)
{
    if (key != m_currentSearchIndex)
    {
        ZV_WARN(0x32B1C408, "Mismatch in cached nodes. Did you forget to implement the nextNode interface?");
        // A mismatch makes this key the current node, creating it if absent, but leaves the
        // recorded parent as it was.
        m_currentSearchIndex = key;
        m_currentNodeState = getOrCreateNode(key);
    }
    return m_currentNodeState ? m_currentNodeState->m_gCost : ZV_REAL_MAX;
}

zvReal zvaiHashSearchState::getFCost(zvUint32 key) const
{
    return getFCost(*getNode(key));
}

bool zvaiHashSearchState::markGoal(zvUint32 key)
{
    zvaiSearchStateNode* node = getOrCreateNode(key);
    if (!node)
        return false;
    // The zero lasts only until the first setGCost on a node that is neither open nor closed,
    // which stores the heuristic's own answer.
    node->m_heuristicValue = 0.0f;
    node->m_flags |= zvaiSearchStateNode::NODE_GOAL;
    return true;
}

void zvaiHashSearchState::openNode(zvUint32 key)
{
    // Creates nothing: an absent key gives null, which markOpen ignores.
    markOpen(findNode(key));
}
