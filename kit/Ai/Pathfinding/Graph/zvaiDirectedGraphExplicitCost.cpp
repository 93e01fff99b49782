/*
 * Keeps the parallel arrays of a directed graph in step while nodes and edges are added, dropped,
 * copied or given more data words. A node owns a run of consecutive edges, and user data lies in
 * flat word arrays, striding words per element. Growing reserves room in all the arrays concerned
 * before a size changes, and copy() fills a temporary graph and swaps it in. Resizing does not
 * repair runs or edge targets; validate() reports those left dangling.
 */
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>

#include <Ai/Pathfinding/Utilities/zvaiUserDataUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

#include <utility>

namespace
{
    /// n more zeroed data words, stride per element; the caller reserved the room.
    void appendZeroWords(zvArray<zvUint32>& data, int n, int stride)
    {
        if (stride > 0 && n > 0)
        {
            zvUint32* words = data.expandByUnchecked(n * stride);
            for (int i = 0; i < n * stride; ++i)
            {
                words[i] = 0;
            }
        }
    }

    /// Shrinks to n elements (n * stride data words) and keeps the storage.
    template <typename T> void truncate(zvArray<T>& elements, zvArray<zvUint32>& data, int stride, int n)
    {
        elements.setSizeUnchecked(n);
        if (stride > 0)
        {
            data.setSizeUnchecked(n * stride);
        }
    }
} // namespace

zvaiDirectedGraphExplicitCost::Node* zvaiDirectedGraphExplicitCost::expandNodesBy(int n)
{
    // Every array gets its room before any grows: refused memory changes nothing.
    const int count = getNumNodes();
    const int words = m_nodeDataStriding > 0 ? m_nodeDataStriding : 0;
    if (n < 0 || m_nodeData.reserve(m_nodeData.getSize() + n * words).isFailure() ||
        m_nodes.reserve(count + n).isFailure() || m_positions.reserve(m_positions.getSize() + n).isFailure())
    {
        return ZV_NULL;
    }
    // With a striding of 2, three nodes and n = 2, the data grows from 6 to 10 words and the last
    // 4 become zero.
    appendZeroWords(m_nodeData, n, words);
    m_positions.expandByUnchecked(n);
    return m_nodes.expandByUnchecked(n);
}

zvResult zvaiDirectedGraphExplicitCost::setNumNodes(int n)
{
    if (n < 0)
    {
        return ZV_FAILURE;
    }
    if (n > getNumNodes())
    {
        return expandNodesBy(n - getNumNodes()) ? ZV_SUCCESS : ZV_FAILURE;
    }
    // A count equal to the present one also ends here. Edges that target a dropped node stay, so
    // the caller has to remove or redirect them before validate() passes.
    truncate(m_nodes, m_nodeData, m_nodeDataStriding, n);
    m_positions.setSizeUnchecked(n);
    return ZV_SUCCESS;
}

zvaiDirectedGraphExplicitCost::Edge* zvaiDirectedGraphExplicitCost::expandEdgesBy(int n)
{
    const int words = m_edgeDataStriding > 0 ? m_edgeDataStriding : 0;
    if (n < 0 || m_edgeData.reserve(m_edgeData.getSize() + n * words).isFailure() ||
        m_edges.reserve(getNumEdges() + n).isFailure())
    {
        return ZV_NULL;
    }
    appendZeroWords(m_edgeData, n, words);
    return m_edges.expandByUnchecked(n);
}

zvResult zvaiDirectedGraphExplicitCost::setNumEdges(int n)
{
    if (n < 0)
    {
        return ZV_FAILURE;
    }
    if (n > getNumEdges())
    {
        return expandEdgesBy(n - getNumEdges()) ? ZV_SUCCESS : ZV_FAILURE;
    }
    // Node runs are not shortened: a run that reaches past n has to be corrected by the caller.
    truncate(m_edges, m_edgeData, m_edgeDataStriding, n);
    return ZV_SUCCESS;
}

zvResult zvaiDirectedGraphExplicitCost::copy(const zvaiDirectedGraphExplicitCost& other)
{
    if (&other == this)
    {
        return ZV_SUCCESS;
    }
    // Everything is copied aside first: running out of memory half-way leaves this graph as it was.
    zvaiDirectedGraphExplicitCost tmp;
    tmp.m_nodeDataStriding = other.m_nodeDataStriding;
    tmp.m_edgeDataStriding = other.m_edgeDataStriding;
    // The word arrays are copied only with a non-zero striding; without one the copy's arrays stay
    // empty.
    if (zvaiCopyArray(tmp.m_positions, other.m_positions).isFailure() ||
        zvaiCopyArray(tmp.m_nodes, other.m_nodes).isFailure() ||
        zvaiCopyArray(tmp.m_edges, other.m_edges).isFailure() ||
        (tmp.m_nodeDataStriding != 0 && zvaiCopyArray(tmp.m_nodeData, other.m_nodeData).isFailure()) ||
        (tmp.m_edgeDataStriding != 0 && zvaiCopyArray(tmp.m_edgeData, other.m_edgeData).isFailure()) ||
        zvaiStreamingSet::copySets(tmp.m_streamingSets, other.m_streamingSets).isFailure())
    {
        return ZV_FAILURE;
    }
    // The old arrays move into tmp, whose destructor frees them on return.
    swap(tmp);
    return ZV_SUCCESS;
}

// Exchanges the graph's own members; what the base class holds stays with each object, so
// references still lead to the same object.
void zvaiDirectedGraphExplicitCost::swap(zvaiDirectedGraphExplicitCost& other)
{
    m_positions.swap(other.m_positions);
    m_nodes.swap(other.m_nodes);
    m_edges.swap(other.m_edges);
    m_nodeData.swap(other.m_nodeData);
    m_edgeData.swap(other.m_edgeData);
    std::swap(m_nodeDataStriding, other.m_nodeDataStriding);
    std::swap(m_edgeDataStriding, other.m_edgeDataStriding);
    m_streamingSets.swap(other.m_streamingSets);
}

bool zvaiDirectedGraphExplicitCost::validate() const
{
    bool ok = true;
    // ok turns false at the first failed condition and stays so, while the lambda returns the
    // present condition alone, so an assertion is not blamed for an earlier failure.
    auto check = [&ok](bool condition) { return ok = ok && condition, condition; };
    if (m_nodeDataStriding != 0)
    {
        ZV_ASSERT(0x3A6D11C0,
                  check(m_nodeDataStriding > 0 && m_nodeData.getSize() == m_nodeDataStriding * getNumNodes()),
                  "m_nodeData.getSize() == m_nodeDataStriding * getNumNodes()");
    }
    if (m_edgeDataStriding != 0)
    {
        ZV_ASSERT(0x3A6D11C1,
                  check(m_edgeDataStriding > 0 && m_edgeData.getSize() == m_edgeDataStriding * getNumEdges()),
                  "m_edgeData.getSize() == m_edgeDataStriding * getNumEdges()");
    }
    ZV_ASSERT(0x3A6D11C2, check(m_nodes.getSize() == m_positions.getSize()),
              "m_nodes.getSize() == m_positions.getSize()");
    const int numEdges = getNumEdges();
    // One byte per edge, set when a node's run claims it; finding it already set means that two
    // runs overlap.
    zvLocalArray<zvUint8> edgeBits(numEdges);
    edgeBits.setSizeUnchecked(numEdges);
    for (int e = 0; e < numEdges; ++e)
    {
        edgeBits[e] = 0;
    }
    for (int n = 0; n < getNumNodes(); ++n)
    {
        const Node& node = m_nodes[n];
        // Written as a subtraction so that a huge start index cannot overflow a sum. With 10
        // edges, a run of 3 may start at 7 at the latest. An empty run passes with any start.
        const bool inside = node.m_numEdges == 0 || (node.m_numEdges > 0 && node.m_startEdgeIndex >= 0 &&
                                                     node.m_startEdgeIndex <= numEdges - node.m_numEdges);
        ZV_ASSERT(0x3A6D11C3, check(inside), "e < m_edges.getSize()");
        for (int k = 0; inside && k < node.m_numEdges; ++k)
        {
            const int e = node.m_startEdgeIndex + k;
            ZV_ASSERT(0x3A6D11C4, check(edgeBits[e] == 0), "edgeBits.get(e) == 0");
            edgeBits[e] = 1;
            const Edge& edge = m_edges[e];
            ZV_ASSERT(0x3A6D11C5, check(edge.m_flags <= 127), "m_flags.get() <= 127");
            // The target names a node of another section, so this graph's node count says nothing
            // about it.
            if (edge.m_flags & EDGE_EXTERNAL_OPPOSITE)
            {
                continue;
            }
            ZV_ASSERT(0x3A6D11C6, check(edge.m_target != ZVAI_INVALID_PACKED_KEY), "key != ZVAI_INVALID_PACKED_KEY");
            // The mask keeps the low bits of the key as the node index; the higher bits are not
            // compared.
            ZV_ASSERT(0x3A6D11C7, check(int(edge.m_target & (ZVAI_MAX_NUM_EDGES - 1)) < getNumNodes()),
                      "edge.getOppositeNodeIndex() < getNumNodes()");
        }
    }
    return ok;
}

zvResult zvaiDirectedGraphExplicitCost::setNodeDataStriding(int newStriding, zvUint32 fillValue)
{
    // The member still holds the old striding while restride() runs, which needs both values, and
    // it changes only after success, so it keeps matching the array.
    if (newStriding < 0 ||
        zvaiUserDataUtils::restride(m_nodeData, getNumNodes(), m_nodeDataStriding, newStriding, fillValue).isFailure())
    {
        return ZV_FAILURE;
    }
    m_nodeDataStriding = newStriding;
    return ZV_SUCCESS;
}

zvResult zvaiDirectedGraphExplicitCost::setEdgeDataStriding(int newStriding, zvUint32 fillValue)
{
    if (newStriding < 0 ||
        zvaiUserDataUtils::restride(m_edgeData, getNumEdges(), m_edgeDataStriding, newStriding, fillValue).isFailure())
    {
        return ZV_FAILURE;
    }
    m_edgeDataStriding = newStriding;
    return ZV_SUCCESS;
}
