#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

const zvaiNavMesh::Edge& zvaiSectionAccessor::getEdgeAndDataByKey(zvaiPackedKey edgeKey, const EdgeData*& dataOut)
{
    const Edge& edge = getEdgeByKey(edgeKey);
    dataOut = m_instance->getEdgeDataPtr(int(zvaiGetIndexFromPacked(edgeKey)));
    return edge;
}

const zvaiNavMesh::Edge& zvaiSectionAccessor::getEdgePointsWorldByKey(zvaiPackedKey edgeKey, zvVector4f& a,
                                                                      zvVector4f& b, const EdgeData*& dataOut)
{
    const Edge& edge = getEdgeAndDataByKey(edgeKey, dataOut);
    m_instance->getVertexPositionWorld(edge.m_a, a);
    m_instance->getVertexPositionWorld(edge.m_b, b);
    return edge;
}

bool SameSectionFilter::isNavMeshInstanceEnabled(const zvaiNavMeshInstance* instance, zvUint32, zvUlong) const
{
    return instance == ZV_NULL || m_sectionRuntimeId == -1 || instance->getRuntimeId() == m_sectionRuntimeId;
}
