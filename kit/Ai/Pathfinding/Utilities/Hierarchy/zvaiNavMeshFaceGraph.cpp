/*
 * Presents the faces of one nav mesh instance as a search graph whose nodes are faces and whose
 * links are mesh edges. setCollection comes first, since it caches the centroids and normals that
 * getDistance and getCost read. getNeighbors then lists a face's edges unfiltered,
 * isEdgeTraversable rejects those that cannot be crossed, and getOppositeFace turns an edge into
 * the face beyond it.
 */
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiNavMeshFaceGraph.h>

#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

zvaiNavMeshFaceGraph::~zvaiNavMeshFaceGraph()
{
    m_centroids.clearAndDeallocate();
    m_normals.clearAndDeallocate();
}

void zvaiNavMeshFaceGraph::setCollection(const zvaiStreamingCollection* collection)
{
    ZV_ASSERT(0x1D4C7A01, collection && collection->getNumInstanceInfos() == 1, "collection->getNumInstances() == 1");
    ZV_TIMER_BEGIN("TtsetCollection");
    m_collection = collection;
    const zvaiNavMeshInstance* instance = getInstance();
    // Without an instance or mesh, n stays 0 and the graph has no nodes.
    m_mesh = instance ? instance->getOriginalMesh() : ZV_NULL;
    const int n = m_mesh ? m_mesh->getNumFaces() : 0;
    m_centroids.setSize(n);
    m_normals.setSize(n);
    // If either array could not grow to n, both are emptied, so the loop below does nothing and
    // getNumNodes reports 0.
    if (m_centroids.getSize() != n || m_normals.getSize() != n)
    {
        m_centroids.clear();
        m_normals.clear();
    }
    for (int f = 0; f < m_centroids.getSize(); ++f)
    {
        zvaiNavMeshUtils::calcFaceCentroid(*m_mesh, f, m_centroids[f]);
        zvaiNavMeshUtils::calcFaceNormal(*m_mesh, f, m_normals[f]);
    }
    ZV_TIMER_END();
}

const zvaiNavMeshInstance* zvaiNavMeshFaceGraph::getInstance() const
{
    return m_collection && m_collection->getNumInstanceInfos() > 0 ? m_collection->getInstanceAt(0) : ZV_NULL;
}

int zvaiNavMeshFaceGraph::getNumNodes() const
{
    return m_centroids.getSize();
}

zvReal zvaiNavMeshFaceGraph::getDistance(NodeKey a, NodeKey b) const
{
    return getPosition(a).distanceTo(getPosition(b)).getReal();
}

void zvaiNavMeshFaceGraph::getNeighbors(NodeKey face, zvArray<EdgeKey>& neighbors) const
{
    ZV_ASSERT(0x1D4C7A02, neighbors.isEmpty(), "neighbors.isEmpty()");
    const zvaiNavMesh::Face& f = getInstance()->getFace(int(zvaiGetIndexFromPacked(face)));
    ZV_ASSERT(0x1D4C7A03, neighbors.getCapacity() >= f.m_numEdges,
              "For performance, neighbors array should be pre-allocated to contain all possible neighbors.");
    // The bits above the face index carry the section; they are copied into each edge key so that
    // it has the same packed layout as the face key.
    const zvUint32 section = face & ~(ZVAI_MAX_NUM_FACES - 1);
    for (int i = 0; i < f.m_numEdges; ++i)
    {
        neighbors.pushBack(section | zvUint32(f.m_startEdgeIndex + i));
    }
}

bool zvaiNavMeshFaceGraph::isEdgeTraversable(NodeKey /*face*/, EdgeKey edge) const
{
    const zvaiNavMesh::Edge& e = getInstance()->getEdge(int(zvaiGetIndexFromPacked(edge)));
    ZV_ASSERT(0x1D4C7A04,
              (e.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (e.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
              "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
    // A boundary edge has no opposite edge, so there is no face to step into.
    return e.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY && !e.isBlocked();
}

zvaiNavMeshFaceGraph::NodeKey zvaiNavMeshFaceGraph::getOppositeFace(EdgeKey edge) const
{
    const zvaiNavMesh::Edge& e = getInstance()->getEdge(int(zvaiGetIndexFromPacked(edge)));
    if (e.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    // One section only: the opposite face lies in the edge's own section.
    return (edge & ~(ZVAI_MAX_NUM_FACES - 1)) | zvUint32(e.getOppositeFaceIndex());
}

void zvaiNavMeshFaceGraph::setCurrentNeighbor(EdgeKey edge) const
{
    // Needs m_searchState set, and an edge that has a face across it; a boundary edge would pass
    // on the invalid key.
    m_searchState->setCurrentNeighbor(getOppositeFace(edge));
}

zvReal zvaiNavMeshFaceGraph::getCost(NodeKey a, NodeKey b, EdgeKey edge, zvReal costSoFar) const
{
    const zvVector4f& ca = getPosition(a);
    const zvVector4f& cb = getPosition(b);
    zvVector4f pa;
    zvVector4f pb;
    getInstance()->getEdgePointsLocal(int(zvaiGetIndexFromPacked(edge)), pa, pb);
    zvVector4f m;
    m.setSub(cb, ca);
    zvVector4f n;
    // n lies in the face's plane, perpendicular to the centroid line, so the signs of dA and dB
    // tell on which side of that line each end point lies.
    n.setCross(getNormal(a), m);
    zvVector4f da;
    da.setSub(pa, ca);
    zvVector4f db;
    db.setSub(pb, ca);
    const zvReal dA = n.dot<3>(da).getReal();
    const zvReal dB = n.dot<3>(db).getReal();
    zvReal step;
    // With normal +z, centroids (0,0) and (4,0), pa (2,1) and pb (2,3), n is (0,4) and dA is 4, so
    // the step bends at pa and costs about 4.47 instead of 4. An end point exactly on the line
    // counts as a hit.
    if (dA > 0.0f || dB < 0.0f)
    {
        // The centroid line misses the edge: bend at the nearer end point.
        const zvVector4f& p = dA > 0.0f ? pa : pb;
        step = p.distanceTo(ca).getReal() + cb.distanceTo(p).getReal();
    }
    else
    {
        step = cb.distanceTo(ca).getReal();
    }
    return costSoFar + step;
}
