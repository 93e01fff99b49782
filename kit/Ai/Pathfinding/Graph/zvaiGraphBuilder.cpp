/*
 * Gathers positions and links in two arrays, then lays them out as a graph whose edges are grouped
 * by source node, with each node naming its run by first edge and count. Links may arrive in any
 * order and may name nodes added later, since their sources are matched to nodes only in build.
 * The hashing variant changes only how positions are added: it looks up a key made from the
 * coordinate bits, so a repeated position gives back the earlier node index.
 */
#include <Ai/Pathfinding/Graph/zvaiGraphBuilder.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>

#include <bit>

zvaiDirectedGraphExplicitCostBuilder::~zvaiDirectedGraphExplicitCostBuilder()
{
    m_positions.clearAndDeallocate();
    m_links.clearAndDeallocate();
}

int zvaiDirectedGraphExplicitCostBuilder::addPosition(const zvVector4f& position)
{
    m_positions.pushBack(position);
    return m_positions.getSize() - 1;
}

int zvaiDirectedGraphExplicitCostBuilder::addEdge(int source, int target, zvReal cost)
{
    m_links.pushBack(Link{source, target, cost});
    return m_links.getSize() - 1;
}

int zvaiDirectedGraphExplicitCostBuilder::removeDuplicateLinks()
{
    // The sort puts links with equal ends side by side, cheapest first, so the first entry of each
    // group is the one to keep.
    if (m_links.getSize() > 1)
    {
        zvAlgorithm::quickSort(m_links.begin(), 0, m_links.getSize() - 1,
                               [](const Link& a, const Link& b)
                               {
                                   if (a.m_source != b.m_source)
                                       return a.m_source < b.m_source;
                                   if (a.m_target != b.m_target)
                                       return a.m_target < b.m_target;
                                   return a.m_cost < b.m_cost;
                               });
    }
    int removed = 0;
    // Going from the back keeps the entries before i sorted while the freed slot takes the last
    // entry, which was already examined. Links (0,1,3), (0,1,5), (0,2,1) lose the middle one, and
    // (0,2,1) moves into its slot.
    for (int i = m_links.getSize() - 1; i >= 1; --i)
    {
        if (m_links[i].m_source == m_links[i - 1].m_source && m_links[i].m_target == m_links[i - 1].m_target)
        {
            if (i != m_links.getSize() - 1)
            {
                m_links[i] = m_links.back();
            }
            m_links.popBack();
            ++removed;
        }
    }
    return removed;
}

zvaiDirectedGraphExplicitCost* zvaiDirectedGraphExplicitCostBuilder::build(zvaiDirectedGraphExplicitCost* graph)
{
    if (!graph)
    {
        return ZV_NULL;
    }
    if (m_buildOptions == REMOVE_DUPLICATE_LINKS)
    {
        removeDuplicateLinks();
    }
    zvArray<zvaiDirectedGraphExplicitCost::Node> nodes;
    zvArray<zvaiDirectedGraphExplicitCost::Edge> edges;
    // Room for every node and edge is made before the graph is touched, which also lets the loops
    // below push unchecked.
    if (nodes.reserve(m_positions.getSize()).isFailure() || edges.reserve(m_links.getSize()).isFailure())
    {
        return ZV_NULL;
    }
    // Needed even after duplicates were removed, since that breaks the source order the cursor
    // relies on.
    if (m_links.getSize() > 1)
    {
        zvAlgorithm::quickSort(m_links.begin(), 0, m_links.getSize() - 1,
                               [](const Link& a, const Link& b) { return a.m_source < b.m_source; });
    }
    int cursor = 0;
    // Links before node 0 (negative sources) belong to no node.
    while (cursor < m_links.getSize() && m_links[cursor].m_source < 0)
    {
        ++cursor;
    }
    // A node without links gets count 0 and the index where the next run starts. Links whose
    // source is not below the number of positions are never reached and give no edge.
    for (int j = 0; j < m_positions.getSize(); ++j)
    {
        zvaiDirectedGraphExplicitCost::Node node;
        node.m_startEdgeIndex = edges.getSize();
        while (cursor < m_links.getSize() && m_links[cursor].m_source == j)
        {
            const Link& link = m_links[cursor++];
            const bool inRange = link.m_target >= 0 && link.m_target < int(ZVAI_MAX_NUM_EDGES);
            ZV_ASSERT(0x5A1E4C10, inRange, "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
            zvaiDirectedGraphExplicitCost::Edge edge;
            edge.m_cost.setRealRounded(link.m_cost);
            edge.m_flags = 0;
            edge.m_target = zvUint32(link.m_target) & (ZVAI_MAX_NUM_EDGES - 1);
            edges.pushBackUnchecked(edge);
        }
        node.m_numEdges = edges.getSize() - node.m_startEdgeIndex;
        nodes.pushBackUnchecked(node);
    }
    // The graph's former positions end up in the builder, its former nodes and edges in the locals
    // freed below.
    graph->m_positions.swap(m_positions);
    graph->m_nodes.swap(nodes);
    graph->m_edges.swap(edges);
    nodes.clearAndDeallocate();
    edges.clearAndDeallocate();
    return graph;
}

// Multiplies the bits of each coordinate by its own factor and xors the low and high halves of the
// products separately. (1,0,0) has x bits 0x3F800000, which gives high half 18319773 and low half
// 293601280. Since bits are compared, 0.0 and -0.0 give different keys.
zvUint64 zvaiHashingDirectedGraphBuilder::positionKey(const zvVector4f& position)
{
    const zvUint64 x = zvUint64(std::bit_cast<zvUint32>(position.getComponent(0))) * 73856093u;
    const zvUint64 y = zvUint64(std::bit_cast<zvUint32>(position.getComponent(1))) * 19349663u;
    const zvUint64 z = zvUint64(std::bit_cast<zvUint32>(position.getComponent(2))) * 83492791u;
    const zvUint32 low = zvUint32(x) ^ zvUint32(y) ^ zvUint32(z);
    const zvUint32 high = zvUint32(x >> 32) ^ zvUint32(y >> 32) ^ zvUint32(z >> 32);
    return (zvUint64(high) << 32) | low;
}

int zvaiHashingDirectedGraphBuilder::addPosition(const zvVector4f& position)
{
    zvUint64 key = positionKey(position);
    // The map keeps all ones as its empty key; that one key shares the slot of its neighbour.
    const zvUint64 slot = key == ~zvUint64(0) ? key - 1 : key;
    zvInt32 index = -1;
    if (m_keyToIndexMap.get(slot, &index).isFailure())
    {
        index = m_positions.getSize();
        m_keyToIndexMap.insert(slot, index);
        m_positions.pushBack(position);
        return index;
    }
    // The map's indices hold only while m_positions keeps its entries in place.
    const zvVector4f& stored = m_positions[index];
    const zvUint64 otherKey = positionKey(stored);
    ZV_ASSERT(0x5A1E4C11, (otherKey == ~zvUint64(0) ? otherKey - 1 : otherKey) == slot, "otherKey == key");
    // The first position stored under a key stays the node's position; a differing one is only
    // counted.
    if (stored.getComponent(0) != position.getComponent(0) || stored.getComponent(1) != position.getComponent(1) ||
        stored.getComponent(2) != position.getComponent(2))
    {
        ++m_numCollisions;
    }
    return index;
}
