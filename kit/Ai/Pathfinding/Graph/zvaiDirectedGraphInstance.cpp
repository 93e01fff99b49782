#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>

#include <Common/Base/Math/zvMathTypes.h>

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
    m_userEdgeCount.clearAndDeallocate();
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
    m_userEdgeCount.clear();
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

zvaiOwnedEdgeRuns<zvaiDirectedGraphInstance::Edge> zvaiDirectedGraphInstance::runs() const
{
    // The runs helper edits through references; const queries only read through it.
    zvaiDirectedGraphInstance& self = const_cast<zvaiDirectedGraphInstance&>(*this);
    return zvaiOwnedEdgeRuns<Edge>{self.m_nodeMap,        self.m_instancedNodes, self.m_ownedEdges,
                                   &self.m_ownedEdgeData, m_edgeDataStriding,    m_numOriginalNodes,
                                   m_numOriginalEdges,    &self.m_userEdgeCount};
}

zvaiDirectedGraphInstance::InstancedNode zvaiDirectedGraphInstance::getOwnedEdgeRun(int node) const
{
    return runs().getRun(node);
}

void zvaiDirectedGraphInstance::getNodePositionWorld(int node, zvVector4f& out) const
{
    out.setTransformedPos(m_transform, m_originalGraph->m_positions[node]);
}

zvaiPackedKey zvaiDirectedGraphInstance::getClosestNode(const zvVector4f& point) const
{
    zvReal best = ZV_REAL_MAX;
    int bestNode = -1;
    const int numNodes = m_originalGraph ? m_originalGraph->m_positions.getSize() : 0;
    for (int n = 0; n < numNodes && n < m_numOriginalNodes; ++n)
    {
        zvVector4f p;
        getNodePositionWorld(n, p);
        zvReal sq = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const zvReal d = p.getComponent(i) - point.getComponent(i);
            sq += d * d;
        }
        // Strictly smaller only: ties keep the lower index and NaN never compares.
        if (sq < best)
        {
            best = sq;
            bestNode = n;
        }
    }
    if (bestNode < 0)
        return ZVAI_INVALID_PACKED_KEY;
    return zvaiGetPackedKey(m_runtimeId < 0 ? 0 : m_runtimeId, bestNode);
}

zvaiDirectedGraphInstance::Edge* zvaiDirectedGraphInstance::addEdgeForNode(int node, EdgeData*& dataOut,
                                                                           zvInt32** userEdgeCountOut)
{
    Edge fresh;
    fresh.m_cost.setBits(0);
    fresh.m_flags = 0;
    fresh.m_target = 0xFFFFFFFFu;
    Edge* edge = runs().add(node, fresh, dataOut);
    if (userEdgeCountOut)
    {
        *userEdgeCountOut = edge ? &m_userEdgeCount[int(edge - m_ownedEdges.begin())] : ZV_NULL;
    }
    return edge;
}

zvaiInstancedEdgeRun zvaiDirectedGraphInstance::getOriginalEdgeRun(int node) const
{
    if (!m_originalGraph || node < 0 || node >= m_numOriginalNodes || node >= m_originalGraph->getNumNodes())
    {
        return zvaiInstancedEdgeRun{0, 0};
    }
    const zvaiDirectedGraphExplicitCost::Node& n = m_originalGraph->m_nodes[node];
    return zvaiInstancedEdgeRun{n.m_startEdgeIndex, n.m_numEdges};
}

void zvaiDirectedGraphInstance::removeOwnedEdge(int node, int e)
{
    runs().remove(node, e);
}

void zvaiDirectedGraphInstance::dropAllOwnedEdges()
{
    runs().dropAll();
}

bool zvaiDirectedGraphInstance::validate() const
{
    return runs().validate();
}
