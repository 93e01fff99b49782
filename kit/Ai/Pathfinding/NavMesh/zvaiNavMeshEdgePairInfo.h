#pragma once

// Which edges a path or a search enters and leaves a face by, as edge
// filters and cost modifiers are told: each edge and the face as packed
// key, record and user-data pointer.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

class zvaiNavMeshInstance;

struct zvaiNavMeshEdgePairInfo
{
    struct EdgeInfo
    {
        EdgeInfo(zvaiPackedKey key, const zvaiNavMesh::Edge* edge, const zvaiNavMesh::EdgeData* data,
                 const zvVector4f& point)
            : m_edgeKey(key), m_edge(edge), m_edgeData(data), m_crossingPoint(point)
        {
        }
        EdgeInfo(zvaiPackedKey key, const zvaiNavMesh::Edge* edge, const zvaiNavMesh::EdgeData* data)
            : m_edgeKey(key), m_edge(edge), m_edgeData(data)
        {
            m_crossingPoint.setZero();
        }
        /// No edge, at a point.
        explicit EdgeInfo(const zvVector4f& point)
            : m_edgeKey(ZVAI_INVALID_PACKED_KEY), m_edge(ZV_NULL), m_edgeData(ZV_NULL), m_crossingPoint(point)
        {
        }

        ZV_FORCE_INLINE zvaiPackedKey getEdgeKey() const { return m_edgeKey; }
        ZV_FORCE_INLINE const zvaiNavMesh::Edge* getEdge() const { return m_edge; }

        zvaiPackedKey m_edgeKey;
        const zvaiNavMesh::Edge* m_edge;
        const zvaiNavMesh::EdgeData* m_edgeData;
        /// Where the path crosses the edge.
        zvVector4f m_crossingPoint;
    };

    zvaiNavMeshEdgePairInfo(const EdgeInfo& incoming, const EdgeInfo& outgoing, zvaiPackedKey faceKey,
                            const zvaiNavMesh::Face* face, const zvaiNavMesh::FaceData* faceData)
        : m_incomingEdgeInfo(incoming), m_outgoingEdgeInfo(outgoing), m_faceKey(faceKey), m_face(face),
          m_faceData(faceData)
    {
    }

    /// Consistency checks only (reported); with an instance, the face and the outgoing
    /// record are compared with the instance's.
    void resolveEdges(const zvaiNavMeshInstance* instance) const;

    EdgeInfo m_incomingEdgeInfo;
    EdgeInfo m_outgoingEdgeInfo;
    zvaiPackedKey m_faceKey;
    const zvaiNavMesh::Face* m_face;
    const zvaiNavMesh::FaceData* m_faceData;
};
