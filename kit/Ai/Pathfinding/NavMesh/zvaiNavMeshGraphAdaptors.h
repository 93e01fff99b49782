#pragma once

// Read-only views of a mesh or an instance as a graph of faces, for the
// region labelling: nodes are faces, a node's edges follow the face edge
// walk (user edges, then own edges, then -1) and an edge with an opposite
// face leads to it.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

namespace zvaiNavMeshGraphAdaptorDetail
{
    /// The edge after e in the walk of face, or -1 after the last own edge.
    ZV_FORCE_INLINE int nextEdge(const zvaiNavMesh::Face& face, int e)
    {
        if (face.m_numUserEdges > 0 && e >= face.m_startUserEdgeIndex && e < face.endUserEdgeIndex())
        {
            return e + 1 < face.endUserEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
        }
        ZV_ASSERT(0x6B941507,
                  (e == face.endEdgeIndex() - 1) || (face.m_numEdges == 0) ||
                      (e >= face.m_startEdgeIndex && e < face.endEdgeIndex()),
                  "(e == endEdgeIndex() - 1) || (m_numEdges == 0)");
        return e + 1 < face.endEdgeIndex() ? e + 1 : -1;
    }

    ZV_FORCE_INLINE int firstEdge(const zvaiNavMesh::Face& face)
    {
        if (face.m_numUserEdges > 0)
        {
            return face.m_startUserEdgeIndex;
        }
        return face.m_numEdges > 0 ? face.m_startEdgeIndex : -1;
    }
} // namespace zvaiNavMeshGraphAdaptorDetail

/// Shared walk over a source that answers getFace and getEdge by index.
template <typename Derived> class zvaiFaceGraphAdaptorBase
{
public:
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    int getFirstEdge(int node) const { return zvaiNavMeshGraphAdaptorDetail::firstEdge(self().getNode(node)); }
    int getNextEdge(int node, int e) const { return zvaiNavMeshGraphAdaptorDetail::nextEdge(self().getNode(node), e); }
    static bool isEdgeValid(int e) { return e != -1; }
    bool edgeHasNeighbor(int e) const { return self().getEdge(e).m_oppositeFace != ZVAI_INVALID_PACKED_KEY; }
    int getNeighbor(int e) const { return int(zvaiGetIndexFromPacked(self().getEdge(e).m_oppositeFace)); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

class zvaiNavMeshGraphAdaptor : public zvaiFaceGraphAdaptorBase<zvaiNavMeshGraphAdaptor>
{
public:
    explicit zvaiNavMeshGraphAdaptor(const zvaiNavMesh& mesh) : m_mesh(&mesh) {}

    int getNumNodes() const { return m_mesh->getNumFaces(); }
    const Face& getNode(int i) const { return m_mesh->getFace(i); }
    const Edge& getEdge(int i) const { return m_mesh->getEdge(i); }
    zvSimdReal getNodeArea(int i) const
    {
        zvVector4f normal;
        return zvaiNavMeshUtils::calcFaceNormal(*m_mesh, i, normal);
    }

    const zvaiNavMesh* m_mesh;
};

class zvaiNavMeshInstanceGraphAdaptor : public zvaiFaceGraphAdaptorBase<zvaiNavMeshInstanceGraphAdaptor>
{
public:
    explicit zvaiNavMeshInstanceGraphAdaptor(const zvaiNavMeshInstance& instance) : m_instance(&instance) {}

    int getNumNodes() const { return m_instance->getNumFaces(); }
    const Face& getNode(int i) const { return m_instance->getFace(i); }
    const Edge& getEdge(int i) const { return m_instance->getEdge(i); }
    zvSimdReal getNodeArea(int i) const
    {
        zvVector4f normal;
        return zvaiNavMeshUtils::calcFaceNormalWorld(*m_instance, i, normal);
    }

    const zvaiNavMeshInstance* m_instance;
};
