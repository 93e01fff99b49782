#pragma once

// The node table of every A* search: nodes, 256 hash buckets and 16-bit chain
// links laid out in one caller buffer. It never allocates; a full state is a
// normal outcome the searches report, and creating a node in it yields none.

#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/zvMathTypes.h>

/// A promise the search's own bookkeeping keeps, which no caller's input reaches (a bucket the lookup
/// gave, a position the heap holds): checked where the kit is built without optimisation or under a
/// sanitizer (so the test trees still exercise every promise), and left out of plain optimised builds,
/// where the searches run it several times an expansion. Checks that guard against a caller's input stay
/// ZV_ASSERTs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZVAI_SEARCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZVAI_SEARCH_SANITIZED 1
#endif
#endif
#if defined(__OPTIMIZE__) && !defined(ZVAI_SEARCH_SANITIZED)
#define ZVAI_SEARCH_INVARIANT(ID, COND, MSG)                                                      \
    do                                                                                           \
    {                                                                                            \
        (void)sizeof(!(COND));                                                                   \
    } while (0)
#else
#define ZVAI_SEARCH_INVARIANT(ID, COND, MSG) ZV_ASSERT(ID, COND, MSG)
#endif

struct zvaiSearchStateNode
{
    enum Flags : zvUint16
    {
        NODE_OPEN = 0x1,
        NODE_CLOSED = 0x2,
        NODE_START = 0x4,
        NODE_GOAL = 0x8
    };

    zvReal m_gCost;
    zvReal m_heuristicValue;
    zvUint32 m_index;
    zvInt16 m_parentIndex;
    zvUint16 m_flags;

    bool hasFlag(zvUint16 f) const { return (m_flags & f) != 0; }
};
static_assert(sizeof(zvaiSearchStateNode) + sizeof(zvInt16) == zvaiSearchParameters::SEARCH_STATE_ELEMENT_SIZE);

class zvaiHashSearchState
{
public:
    enum
    {
        NUM_BUCKETS = 256,
        MAX_NODES = 32768
    };
    static_assert(NUM_BUCKETS * sizeof(zvInt16) == zvaiSearchParameters::SEARCH_STATE_OVERHEAD);

    zvaiHashSearchState() { reset(); }

    /// Back to the state before binding: no nodes, no buffer, default limits.
    void reset();
    /// Lays out a 16-byte aligned buffer; 512 bytes or less leave no node array.
    void init(void* storage, int bytes);

    static int capacityForBytes(int bytes);
    static zvUint32 hashOf(zvUint32 key) { return key * zvUint32(-79); }
    static int bucketOf(zvUint32 key) { return int(hashOf(key) & 0xFF); }

    /// Lookup only: an absent key gives the dummy node, never null.
    const zvaiSearchStateNode* getNode(zvUint32 key) const;
    /// Null when the key is absent and the state is full.
    zvaiSearchStateNode* getOrCreateNode(zvUint32 key);

    /// Creates the start node; true when its heuristic value is finite.
    template <typename Heuristic> bool setStartNode(const Heuristic& heuristic, zvUint32 key, zvReal g);
    /// Makes `key` the node being expanded; false when it cannot be created.
    bool nextNode(zvUint32 key);
    /// nextNode for the node stored at `index`, which a heap pop names: no lookup.
    void nextNodeAt(int index);
    /// Makes `key` the current neighbour; false when it has no node.
    bool setCurrentNeighbor(zvUint32 key);
    /// setCurrentNeighbor with what findExisting gave for `key`: its node, or (null) the bucket it is
    /// created in, with no node created since the lookup.
    bool setCurrentNeighbor(zvUint32 key, zvaiSearchStateNode* known, int bucket);
    /// The node of `key`, null when it has none; nothing is created. `bucket` is where its chain starts.
    zvaiSearchStateNode* findExisting(zvUint32 key, int& bucket) const
    {
        bucket = bucketIndex(key);
        return findInBucket(key, bucket);
    }
    /// findExisting over the table's arrays as they are when it is taken, held in the caller's
    /// registers: the arrays never move while nodes are made, where the state's own fields are read
    /// again after every store the compiler cannot tell apart from them. Taken only from a state that
    /// holds a node (its bucket heads are bound), as one being expanded does: find tests no null head.
    struct Lookup
    {
        zvaiSearchStateNode* m_nodes;
        const zvInt16* m_first;
        const zvInt16* m_next;
        zvUint32 m_mask;

        ZV_FORCE_INLINE zvaiSearchStateNode* find(zvUint32 key, int& bucket) const
        {
            bucket = int(hashOf(key) & m_mask);
            return findInBucket(key, bucket);
        }
        ZV_FORCE_INLINE zvaiSearchStateNode* findInBucket(zvUint32 key, int bucket) const
        {
            for (int i = m_first[bucket]; i >= 0; i = m_next[i])
            {
                if (m_nodes[i].m_index == key)
                    return &m_nodes[i];
            }
            return nullptr;
        }
    };
    Lookup lookup() const
    {
        ZVAI_SEARCH_INVARIANT(0x32B1C414, m_hashFirst && m_nodeSize > 0, "m_hashFirst && m_nodeSize > 0");
        return Lookup{m_nodes, m_hashFirst, m_hashNext, m_bucketMask};
    }
    /// setCurrentNeighbor, setGCostWithHeuristic and setParent for a key findExisting found absent,
    /// with no node created in `bucket` since: the node is written once, neither open nor closed.
    /// Null when the state is full.
    zvaiSearchStateNode* createChild(zvUint32 key, int bucket, zvReal g, zvReal h);
    template <typename Heuristic> void setGCost(const Heuristic& heuristic, zvUint32 key, zvReal g);
    /// setGCost with the heuristic's value for `key` already at hand: h is what the heuristic would
    /// answer, and is stored where setGCost would ask for it.
    void setGCostWithHeuristic(zvUint32 key, zvReal g, zvReal h);
    void setParent(zvUint32 key, zvUint32 parentKey);
    zvReal getGCost(zvUint32 key);
    zvReal getFCost(zvUint32 key) const;
    /// The f cost of a node already at hand, without the lookup.
    zvReal getFCost(const zvaiSearchStateNode& node) const
    {
        return node.m_heuristicValue * m_heuristicWeight + node.m_gCost;
    }
    bool isAboveCostLimit(zvReal cost) const { return cost > m_maxPathLength; }
    bool markGoal(zvUint32 key);
    void closeNode(zvUint32 key);
    void openNode(zvUint32 key);
    /// Opens the node of the current neighbour, without the lookup.
    void openCurrentNode() { markOpen(m_currentNodeState); }
    static void markOpen(zvaiSearchStateNode* node)
    {
        if (node)
            node->m_flags =
                zvUint16((node->m_flags & ~zvaiSearchStateNode::NODE_CLOSED) | zvaiSearchStateNode::NODE_OPEN);
    }

    /// The node of the current neighbour (or of the node being expanded right after nextNode).
    zvaiSearchStateNode* getCurrentNodeState() const { return m_currentNodeState; }
    int getNodeCapacity() const { return m_nodeCapacity; }
    int getNumNodes() const { return m_nodeSize; }
    bool isFull() const { return m_nodeSize >= m_nodeCapacity; }
    const zvaiSearchStateNode& getNodeAt(int i) const { return m_nodes[i]; }
    const zvaiSearchStateNode* getNodes() const { return m_nodes; }
    zvUint32 getBestNodeKey() const { return m_bestNodeIndex; }
    zvReal getBestHeuristicValue() const { return m_bestNodeCost; }

    /// Chains nodes into `count` bucket heads of the owner's (a power of two, at least NUM_BUCKETS)
    /// instead of the buffer's 256, so that a large search walks short chains; the state must hold
    /// no node yet. The heads are set empty here. Null goes back to the buffer's heads.
    void useBuckets(zvInt16* heads, int count);

    void setMaxPathLength(zvReal v) { m_maxPathLength = v; }
    void setHeuristicWeight(zvReal w) { m_heuristicWeight = w; }
    zvReal getMaxPathLength() const { return m_maxPathLength; }
    zvReal getHeuristicWeight() const { return m_heuristicWeight; }

private:
    friend struct zvAiPathfindingTrackerLayouts;
    zvaiSearchStateNode* findNode(zvUint32 key) const;
    zvaiSearchStateNode* findInBucket(zvUint32 key, int bucket) const;
    /// A new node for a key that is absent, chained at `bucket`; null when the state is full.
    zvaiSearchStateNode* createNode(zvUint32 key, int bucket);
    int bucketIndex(zvUint32 key) const { return int(hashOf(key) & m_bucketMask); }
    void updateBest(const zvaiSearchStateNode& node);

    zvaiSearchStateNode* m_nodes;
    zvInt16* m_hashNext;
    zvInt16* m_hashFirst;
    zvInt32 m_nodeCapacity;
    zvInt32 m_nodeSize;
    zvaiSearchStateNode m_dummyNode;
    zvUint32 m_bestNodeIndex;
    zvReal m_bestNodeCost;
    zvReal m_maxPathLength;
    zvReal m_heuristicWeight;
    zvInt16 m_parentIndex;
    zvaiSearchStateNode* m_currentNodeState;
    zvaiSearchStateNode* m_parentNodeState;
    zvUint32 m_currentSearchIndex;
    zvUint32 m_searchIndexToClose;
    /// The buffer's 256 heads, where m_hashFirst points unless the owner gave its own.
    zvInt16* m_ownHeads;
    zvUint32 m_bucketMask;
};

template <typename Heuristic> bool zvaiHashSearchState::setStartNode(const Heuristic& heuristic, zvUint32 key, zvReal g)
{
    zvaiSearchStateNode* node = getOrCreateNode(key);
    if (!node)
        return false;
    node->m_gCost = g;
    node->m_heuristicValue = heuristic.getHeuristic(key);
    node->m_flags |= zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_START;
    updateBest(*node);
    return node->m_heuristicValue < ZV_REAL_MAX;
}

template <typename Heuristic> void zvaiHashSearchState::setGCost(const Heuristic& heuristic, zvUint32 key, zvReal g)
{
    if (key != m_currentSearchIndex || !m_currentNodeState)
    {
        ZV_ASSERT(0x32B1C404, key == m_currentSearchIndex, "sid == m_currentSearchIndex");
        return;
    }
    zvaiSearchStateNode* node = m_currentNodeState;
    node->m_gCost = g;
    if (!node->hasFlag(zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_CLOSED))
    {
        node->m_heuristicValue = heuristic.getHeuristic(key);
        updateBest(*node);
    }
}

ZV_FORCE_INLINE void zvaiHashSearchState::setGCostWithHeuristic(zvUint32 key, zvReal g, zvReal h)
{
    if (key != m_currentSearchIndex || !m_currentNodeState)
    {
        ZV_ASSERT(0x32B1C404, key == m_currentSearchIndex, "sid == m_currentSearchIndex");
        return;
    }
    zvaiSearchStateNode* node = m_currentNodeState;
    node->m_gCost = g;
    if (!node->hasFlag(zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_CLOSED))
    {
        node->m_heuristicValue = h;
        updateBest(*node);
    }
}

// Inline: an expansion runs these once or more per neighbour.
ZV_FORCE_INLINE zvaiSearchStateNode* zvaiHashSearchState::findInBucket(zvUint32 key, int bucket) const
{
    if (!m_hashFirst)
        return nullptr;
    return Lookup{m_nodes, m_hashFirst, m_hashNext, m_bucketMask}.findInBucket(key, bucket);
}

ZV_FORCE_INLINE zvaiSearchStateNode* zvaiHashSearchState::findNode(zvUint32 key) const
{
    return findInBucket(key, bucketIndex(key));
}

ZV_FORCE_INLINE zvaiSearchStateNode* zvaiHashSearchState::getOrCreateNode(zvUint32 key)
{
    const int bucket = bucketIndex(key);
    if (zvaiSearchStateNode* node = findInBucket(key, bucket))
        return node;
    return createNode(key, bucket);
}

ZV_FORCE_INLINE zvaiSearchStateNode* zvaiHashSearchState::createNode(zvUint32 key, int bucket)
{
    if (m_nodeSize >= m_nodeCapacity)
    {
        ZV_ASSERT(0x32B1C403, false, "m_nodeSize < m_nodeCapacity");
        return nullptr; // no room: the caller ends its search instead of writing past the buffer
    }
    const int pos = m_nodeSize++;
    zvaiSearchStateNode& node = m_nodes[pos];
    node = zvaiSearchStateNode{ZV_REAL_MAX, ZV_REAL_MAX, key, -1, 0};
    zvInt16& head = m_hashFirst[bucket];
    m_hashNext[pos] = head;
    head = zvInt16(pos);
    return &node;
}

ZV_FORCE_INLINE zvaiSearchStateNode* zvaiHashSearchState::createChild(zvUint32 key, int bucket, zvReal g, zvReal h)
{
    ZVAI_SEARCH_INVARIANT(0x32B1C412, bucket == bucketIndex(key), "bucket == bucketIndex(key)");
    ZVAI_SEARCH_INVARIANT(0x32B1C413, m_parentIndex >= 0, "m_parentIndex >= 0");
    m_currentSearchIndex = key;
    m_currentNodeState = nullptr;
    if (m_nodeSize >= m_nodeCapacity || key == ZVAI_INVALID_PACKED_KEY || !m_hashFirst)
        return nullptr;
    const int pos = m_nodeSize++;
    zvaiSearchStateNode& node = m_nodes[pos];
    node = zvaiSearchStateNode{g, h, key, m_parentIndex, 0};
    zvInt16& head = m_hashFirst[bucket];
    m_hashNext[pos] = head;
    head = zvInt16(pos);
    m_currentNodeState = &node;
    if (h < m_bestNodeCost)
    {
        m_bestNodeCost = h;
        m_bestNodeIndex = key;
    }
    return &node;
}

inline void zvaiHashSearchState::updateBest(const zvaiSearchStateNode& node)
{
    if (node.m_heuristicValue < m_bestNodeCost)
    {
        m_bestNodeCost = node.m_heuristicValue;
        m_bestNodeIndex = node.m_index;
    }
}

ZV_FORCE_INLINE bool zvaiHashSearchState::nextNode(zvUint32 key)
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

ZV_FORCE_INLINE void zvaiHashSearchState::nextNodeAt(int index)
{
    ZVAI_SEARCH_INVARIANT(0x32B1C410, index >= 0 && index < m_nodeSize, "index >= 0 && index < m_nodeSize");
    m_currentNodeState = &m_nodes[index];
    m_currentSearchIndex = m_currentNodeState->m_index;
    m_parentIndex = zvInt16(index);
    m_parentNodeState = m_currentNodeState;
    m_searchIndexToClose = m_currentSearchIndex;
}

ZV_FORCE_INLINE bool zvaiHashSearchState::setCurrentNeighbor(zvUint32 key, zvaiSearchStateNode* known, int bucket)
{
    ZVAI_SEARCH_INVARIANT(0x32B1C411, known || bucket == bucketIndex(key), "known || bucket == bucketIndex(key)");
    m_currentSearchIndex = key;
    m_currentNodeState = known                                            ? known
                         : key == ZVAI_INVALID_PACKED_KEY || !m_hashFirst ? nullptr
                                                                          : createNode(key, bucket);
    return m_currentNodeState != nullptr;
}

ZV_FORCE_INLINE bool zvaiHashSearchState::setCurrentNeighbor(zvUint32 key)
{
    m_currentSearchIndex = key;
    m_currentNodeState = key == ZVAI_INVALID_PACKED_KEY ? nullptr : getOrCreateNode(key);
    return m_currentNodeState != nullptr;
}

inline void zvaiHashSearchState::setParent(zvUint32 key, zvUint32 parentKey)
{
    ZVAI_SEARCH_INVARIANT(0x32B1C406, m_parentIndex >= 0 && m_nodes[m_parentIndex].m_index == parentKey,
                          "m_nodes[m_parentIndex].m_index == pid");
    if (m_currentNodeState && key == m_currentSearchIndex)
        m_currentNodeState->m_parentIndex = m_parentIndex;
    else
        ZV_ASSERT(0x32B1C407, key == m_currentSearchIndex, "sid == m_currentSearchIndex");
}

inline void zvaiHashSearchState::closeNode(zvUint32 key)
{
    if (m_parentNodeState && m_searchIndexToClose == key)
        m_parentNodeState->m_flags =
            zvUint16((m_parentNodeState->m_flags & ~zvaiSearchStateNode::NODE_OPEN) | zvaiSearchStateNode::NODE_CLOSED);
    else
        ZV_ASSERT(0x32B1C409, m_searchIndexToClose == key, "m_searchIndexToClose == sid");
}

inline const zvaiSearchStateNode* zvaiHashSearchState::getNode(zvUint32 key) const
{
    ZV_ASSERT(0x32B1C402, key != ZVAI_INVALID_PACKED_KEY, "sid != ZVAI_INVALID_PACKED_KEY");
    const zvaiSearchStateNode* node = findNode(key);
    return node ? node : &m_dummyNode;
}
