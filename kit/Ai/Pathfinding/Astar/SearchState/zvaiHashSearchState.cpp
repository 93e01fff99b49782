#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>

#include <cstdint>

void zvaiHashSearchState::reset()
{
    m_nodes = nullptr;
    m_hashNext = nullptr;
    m_hashFirst = nullptr;
    m_nodeCapacity = 0;
    m_nodeSize = 0;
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
}

int zvaiHashSearchState::capacityForBytes(int bytes)
{
    if (bytes <= zvaiSearchParameters::SEARCH_STATE_OVERHEAD)
        return 0;
    const int n =
        (bytes - zvaiSearchParameters::SEARCH_STATE_OVERHEAD) / zvaiSearchParameters::SEARCH_STATE_ELEMENT_SIZE;
    return n < MAX_NODES ? n : MAX_NODES;
}

void zvaiHashSearchState::init(void* storage, int bytes)
{
    ZV_ASSERT(0x32B1C400, storage || bytes == 0, "storage || (size == 0)");
    ZV_ASSERT(0x32B1C401, (std::uintptr_t(storage) & 15) == 0, "(zvUlong(storage) & 15) == 0");
    if (!storage || bytes <= zvaiSearchParameters::SEARCH_STATE_OVERHEAD)
        return;
    char* base = static_cast<char*>(storage);
    m_nodeCapacity = capacityForBytes(bytes);
    m_nodeSize = 0;
    m_hashFirst = reinterpret_cast<zvInt16*>(base);
    m_nodes = reinterpret_cast<zvaiSearchStateNode*>(base + zvaiSearchParameters::SEARCH_STATE_OVERHEAD);
    m_hashNext = reinterpret_cast<zvInt16*>(m_nodes + m_nodeCapacity);
    for (int i = 0; i < NUM_BUCKETS; ++i)
        m_hashFirst[i] = -1;
}

zvaiSearchStateNode* zvaiHashSearchState::findNode(zvUint32 key) const
{
    if (!m_hashFirst)
        return nullptr;
    for (int i = m_hashFirst[bucketOf(key)]; i >= 0; i = m_hashNext[i])
    {
        if (m_nodes[i].m_index == key)
            return &m_nodes[i];
    }
    return nullptr;
}

const zvaiSearchStateNode* zvaiHashSearchState::getNode(zvUint32 key) const
{
    ZV_ASSERT(0x32B1C402, key != ZVAI_INVALID_PACKED_KEY, "sid != ZVAI_INVALID_PACKED_KEY");
    const zvaiSearchStateNode* node = findNode(key);
    return node ? node : &m_dummyNode;
}

zvaiSearchStateNode* zvaiHashSearchState::getOrCreateNode(zvUint32 key)
{
    if (zvaiSearchStateNode* node = findNode(key))
        return node;
    ZV_ASSERT(0x32B1C403, m_nodeSize < m_nodeCapacity, "m_nodeSize < m_nodeCapacity");
    if (m_nodeSize >= m_nodeCapacity)
        return nullptr; // no room: the caller ends its search instead of writing past the buffer
    const int pos = m_nodeSize++;
    zvaiSearchStateNode& node = m_nodes[pos];
    node = zvaiSearchStateNode{ZV_REAL_MAX, ZV_REAL_MAX, key, -1, 0};
    zvInt16& head = m_hashFirst[bucketOf(key)];
    m_hashNext[pos] = head;
    head = zvInt16(pos);
    return &node;
}

void zvaiHashSearchState::updateBest(const zvaiSearchStateNode& node)
{
    if (node.m_heuristicValue < m_bestNodeCost)
    {
        m_bestNodeCost = node.m_heuristicValue;
        m_bestNodeIndex = node.m_index;
    }
}

bool zvaiHashSearchState::nextNode(zvUint32 key)
{
    m_currentSearchIndex = key;
    m_currentNodeState = getOrCreateNode(key);
    if (!m_currentNodeState)
        return false;
    m_parentIndex = zvInt16(m_currentNodeState - m_nodes);
    ZV_ASSERT(0x32B1C405, m_parentIndex >= 0, "m_parentIndex >=0");
    m_parentNodeState = m_currentNodeState;
    m_searchIndexToClose = key;
    return true;
}

bool zvaiHashSearchState::setCurrentNeighbor(zvUint32 key)
{
    m_currentSearchIndex = key;
    m_currentNodeState = key == ZVAI_INVALID_PACKED_KEY ? nullptr : getOrCreateNode(key);
    return m_currentNodeState != nullptr;
}

void zvaiHashSearchState::setParent(zvUint32 key, zvUint32 parentKey)
{
    ZV_ASSERT(0x32B1C406, m_parentIndex >= 0 && m_nodes[m_parentIndex].m_index == parentKey,
              "m_nodes[m_parentIndex].m_index == pid");
    ZV_ASSERT(0x32B1C407, key == m_currentSearchIndex, "sid == m_currentSearchIndex");
    if (m_currentNodeState && key == m_currentSearchIndex)
        m_currentNodeState->m_parentIndex = m_parentIndex;
}

zvReal zvaiHashSearchState::getGCost(zvUint32 key)
{
    if (key != m_currentSearchIndex)
    {
        ZV_WARN(0x32B1C408, "Mismatch in cached nodes. Did you forget to implement the nextNode interface?");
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
    node->m_heuristicValue = 0.0f;
    node->m_flags |= zvaiSearchStateNode::NODE_GOAL;
    return true;
}

void zvaiHashSearchState::closeNode(zvUint32 key)
{
    ZV_ASSERT(0x32B1C409, m_searchIndexToClose == key, "m_searchIndexToClose == sid");
    if (m_parentNodeState && m_searchIndexToClose == key)
        m_parentNodeState->m_flags =
            zvUint16((m_parentNodeState->m_flags & ~zvaiSearchStateNode::NODE_OPEN) | zvaiSearchStateNode::NODE_CLOSED);
}

void zvaiHashSearchState::openNode(zvUint32 key)
{
    markOpen(findNode(key));
}
