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

    ZV_FORCE_INLINE zvSimdReal faceArea(const zvaiNavMesh& mesh, int f)
    {
        zvVector4f normal;
        return zvaiNavMeshUtils::calcFaceNormal(mesh, f, normal);
    }
    ZV_FORCE_INLINE zvSimdReal faceArea(const zvaiNavMeshInstance& instance, int f)
    {
        zvVector4f normal;
        return zvaiNavMeshUtils::calcFaceNormalWorld(instance, f, normal);
    }
} // namespace zvaiNavMeshGraphAdaptorDetail

/// A view over a zvaiNavMesh (section space) or a zvaiNavMeshInstance
/// (instance indices, areas in world space).
template <typename Source> class zvaiFaceGraphAdaptor
{
public:
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    explicit zvaiFaceGraphAdaptor(const Source& source) : m_source(&source) {}

    int getNumNodes() const { return m_source->getNumFaces(); }
    const Face& getNode(int i) const { return m_source->getFace(i); }
    const Edge& getEdge(int i) const { return m_source->getEdge(i); }
    zvSimdReal getNodeArea(int i) const { return zvaiNavMeshGraphAdaptorDetail::faceArea(*m_source, i); }

    int getFirstEdge(int node) const { return zvaiNavMeshGraphAdaptorDetail::firstEdge(getNode(node)); }
    int getNextEdge(int node, int e) const { return zvaiNavMeshGraphAdaptorDetail::nextEdge(getNode(node), e); }
    static bool isEdgeValid(int e) { return e != -1; }
    bool edgeHasNeighbor(int e) const { return getEdge(e).m_oppositeFace != ZVAI_INVALID_PACKED_KEY; }
    int getNeighbor(int e) const { return int(zvaiGetIndexFromPacked(getEdge(e).m_oppositeFace)); }

    const Source* m_source;
};

typedef zvaiFaceGraphAdaptor<zvaiNavMesh> zvaiNavMeshGraphAdaptor;
typedef zvaiFaceGraphAdaptor<zvaiNavMeshInstance> zvaiNavMeshInstanceGraphAdaptor;
