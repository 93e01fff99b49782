#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>

#include <Ai/Pathfinding/Utilities/zvaiUserDataUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

bool zvaiDirectedGraphExplicitCost::validate() const
{
    bool ok = true;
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
    zvLocalArray<zvUint8> edgeBits(numEdges);
    edgeBits.setSizeUnchecked(numEdges);
    for (int e = 0; e < numEdges; ++e)
    {
        edgeBits[e] = 0;
    }
    for (int n = 0; n < getNumNodes(); ++n)
    {
        const Node& node = m_nodes[n];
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
            if (edge.m_flags & EDGE_EXTERNAL_OPPOSITE)
            {
                continue;
            }
            ZV_ASSERT(0x3A6D11C6, check(edge.m_target != ZVAI_INVALID_PACKED_KEY), "key != ZVAI_INVALID_PACKED_KEY");
            ZV_ASSERT(0x3A6D11C7, check(int(edge.m_target & (ZVAI_MAX_NUM_EDGES - 1)) < getNumNodes()),
                      "edge.getOppositeNodeIndex() < getNumNodes()");
        }
    }
    return ok;
}

zvResult zvaiDirectedGraphExplicitCost::setNodeDataStriding(int newStriding, zvUint32 fillValue)
{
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
