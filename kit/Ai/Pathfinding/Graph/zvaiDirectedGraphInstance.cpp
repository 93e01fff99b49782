#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>

zvaiDirectedGraphInstance::zvaiDirectedGraphInstance()
    : m_sectionUid(0), m_runtimeId(ZVAI_INVALID_RUNTIME_INDEX), m_originalGraph(ZV_NULL), m_numOriginalNodes(0),
      m_numOriginalEdges(0), m_edgeDataStriding(0)
{
    m_transform.setIdentity();
}

zvaiDirectedGraphInstance::~zvaiDirectedGraphInstance()
{
    m_nodeMap.clearAndDeallocate();
    m_instancedNodes.clearAndDeallocate();
    m_ownedEdges.clearAndDeallocate();
    m_ownedEdgeData.clearAndDeallocate();
    if (m_originalGraph)
    {
        m_originalGraph->removeReference();
    }
}

void zvaiDirectedGraphInstance::init(zvaiDirectedGraphExplicitCost* graph, zvUint32 sectionUid, int edgeDataStriding)
{
    if (graph)
    {
        graph->addReference();
    }
    if (m_originalGraph)
    {
        m_originalGraph->removeReference();
    }
    m_originalGraph = graph;
    m_sectionUid = sectionUid;
    m_numOriginalNodes = graph ? graph->getNumNodes() : 0;
    m_numOriginalEdges = graph ? graph->m_edges.getSize() : 0;
    m_edgeDataStriding = edgeDataStriding;
    m_nodeMap.clear();
    m_instancedNodes.clear();
    m_ownedEdges.clear();
    m_ownedEdgeData.clear();
}

const zvaiDirectedGraphInstance::Edge& zvaiDirectedGraphInstance::getEdge(int e) const
{
    return e < m_numOriginalEdges ? m_originalGraph->m_edges[e] : m_ownedEdges[e - m_numOriginalEdges];
}

zvaiDirectedGraphInstance::Edge* zvaiDirectedGraphInstance::getWritableEdge(int e)
{
    if (e < m_numOriginalEdges)
    {
        ZV_ASSERT(0x2A785951, false, "Can't get write access to an original edge.");
        return ZV_NULL;
    }
    return e - m_numOriginalEdges < m_ownedEdges.getSize() ? &m_ownedEdges[e - m_numOriginalEdges] : ZV_NULL;
}

zvaiDirectedGraphInstance::InstancedNode zvaiDirectedGraphInstance::getOwnedEdgeRun(int node) const
{
    const int mapped = node >= 0 && node < m_nodeMap.getSize() ? m_nodeMap[node] : -1;
    if (mapped < 0)
    {
        InstancedNode none = {-1, 0};
        return none;
    }
    return m_instancedNodes[mapped];
}

void zvaiDirectedGraphInstance::getNodePositionWorld(int node, zvVector4f& out) const
{
    out.setTransformedPos(m_transform, m_originalGraph->m_positions[node]);
}

zvaiDirectedGraphInstance::Edge* zvaiDirectedGraphInstance::addEdgeForNode(int node, EdgeData*& dataOut)
{
    dataOut = ZV_NULL;
    if (node < 0 || node >= m_numOriginalNodes)
    {
        return ZV_NULL;
    }
    const int stride = m_edgeDataStriding;
    const int numOwned = m_ownedEdges.getSize();
    // Room first: a failure changes nothing.
    if (m_nodeMap.reserve(m_numOriginalNodes).isFailure() ||
        m_instancedNodes.reserve(m_instancedNodes.getSize() + 1).isFailure())
    {
        return ZV_NULL;
    }
    InstancedNode run = getOwnedEdgeRun(node);
    // The run moves to the end unless it is there already, so that it can grow in place.
    const bool atEnd = run.m_numEdges == 0 || run.m_startEdgeIndex + run.m_numEdges == m_numOriginalEdges + numOwned;
    const int needed = numOwned + 1 + (atEnd ? 0 : run.m_numEdges);
    if (m_ownedEdges.reserve(needed).isFailure() || m_ownedEdgeData.reserve(needed * stride).isFailure())
    {
        return ZV_NULL;
    }
    while (m_nodeMap.getSize() < m_numOriginalNodes)
    {
        m_nodeMap.pushBackUnchecked(-1);
    }
    if (m_nodeMap[node] < 0)
    {
        m_nodeMap[node] = m_instancedNodes.getSize();
        InstancedNode fresh = {-1, 0};
        m_instancedNodes.pushBackUnchecked(fresh);
    }
    if (run.m_numEdges == 0)
    {
        run.m_startEdgeIndex = m_numOriginalEdges + numOwned;
    }
    else if (!atEnd)
    {
        // The old run is left as a gap that no node names.
        const int from = run.m_startEdgeIndex - m_numOriginalEdges;
        for (int i = 0; i < run.m_numEdges; ++i)
        {
            m_ownedEdges.pushBackUnchecked(m_ownedEdges[from + i]);
            for (int k = 0; k < stride; ++k)
            {
                m_ownedEdgeData.pushBackUnchecked(m_ownedEdgeData[(from + i) * stride + k]);
            }
        }
        run.m_startEdgeIndex = m_numOriginalEdges + numOwned;
    }
    Edge edge;
    edge.m_cost.setBits(0);
    edge.m_flags = 0;
    edge.m_target = 0xFFFFFFFFu;
    m_ownedEdges.pushBackUnchecked(edge);
    for (int k = 0; k < stride; ++k)
    {
        m_ownedEdgeData.pushBackUnchecked(0);
    }
    ++run.m_numEdges;
    m_instancedNodes[m_nodeMap[node]] = run;
    dataOut = stride > 0 ? &m_ownedEdgeData[(m_ownedEdges.getSize() - 1) * stride] : ZV_NULL;
    return &m_ownedEdges.back();
}

void zvaiDirectedGraphInstance::removeOwnedEdge(int node, int e)
{
    const int mapped = node >= 0 && node < m_nodeMap.getSize() ? m_nodeMap[node] : -1;
    if (mapped < 0)
    {
        return;
    }
    InstancedNode& run = m_instancedNodes[mapped];
    ZV_ASSERT(0x2A785952, e >= run.m_startEdgeIndex && e < run.m_startEdgeIndex + run.m_numEdges,
              "e >= run.m_startEdgeIndex && e < run.m_startEdgeIndex + run.m_numEdges");
    if (e < run.m_startEdgeIndex || e >= run.m_startEdgeIndex + run.m_numEdges)
    {
        return;
    }
    const int last = run.m_startEdgeIndex + run.m_numEdges - 1 - m_numOriginalEdges;
    const int at = e - m_numOriginalEdges;
    m_ownedEdges[at] = m_ownedEdges[last];
    for (int k = 0; k < m_edgeDataStriding; ++k)
    {
        m_ownedEdgeData[at * m_edgeDataStriding + k] = m_ownedEdgeData[last * m_edgeDataStriding + k];
    }
    if (--run.m_numEdges == 0)
    {
        run.m_startEdgeIndex = -1;
    }
}

void zvaiDirectedGraphInstance::dropAllOwnedEdges()
{
    m_ownedEdges.clear();
    m_ownedEdgeData.clear();
    for (int i = 0; i < m_instancedNodes.getSize(); ++i)
    {
        m_instancedNodes[i].m_startEdgeIndex = -1;
        m_instancedNodes[i].m_numEdges = 0;
    }
}

bool zvaiDirectedGraphInstance::validate() const
{
    bool ok = true;
    const int end = m_numOriginalEdges + m_ownedEdges.getSize();
    for (int i = 0; i < m_instancedNodes.getSize(); ++i)
    {
        const InstancedNode& run = m_instancedNodes[i];
        const bool sound = run.m_numEdges == 0 ||
                           (run.m_startEdgeIndex >= m_numOriginalEdges && run.m_startEdgeIndex + run.m_numEdges <= end);
        ZV_ASSERT(0x2A785953, sound, "instanced node's owned edges lie within the owned edges");
        ok = ok && sound;
    }
    const bool sizes = m_ownedEdgeData.getSize() == m_ownedEdges.getSize() * m_edgeDataStriding;
    ZV_ASSERT(0x2A785954, sizes, "m_ownedEdgeData.getSize() == m_ownedEdges.getSize() * m_edgeDataStriding");
    return ok && sizes;
}
