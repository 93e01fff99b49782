/*
 * Checks one face crossing, the face with the edge it is entered by and the edge it is left by,
 * for agreement between keys, record pointers and the instance. Nothing is changed or returned:
 * each mismatch goes through ZV_ASSERT. Checks between the stored fields run with or without an
 * instance, while comparisons with live faces and edges need one.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

namespace
{
    /// The fields a copy of an edge keeps, opposite links without their section bits.
    bool edgeInfoEqual(const zvaiNavMesh::Edge& e0, const zvaiNavMesh::Edge& e1)
    {
        // Whether a link exists is settled before any index is read, since an index taken from the
        // invalid key would mean nothing.
        const bool noOpposite0 = e0.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY;
        const bool noOpposite1 = e1.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY;
        const bool noFace0 = e0.m_oppositeFace == ZVAI_INVALID_PACKED_KEY;
        const bool noFace1 = e1.m_oppositeFace == ZVAI_INVALID_PACKED_KEY;
        // Testing only the first edge's flags is enough further on, because the chain has already
        // required both edges to agree on them. The cost is compared as raw bits, so the match is
        // exact.
        return e0.m_a == e1.m_a && e0.m_b == e1.m_b && noOpposite0 == noOpposite1 && noFace0 == noFace1 &&
               (noOpposite0 || e0.getOppositeEdgeIndex() == e1.getOppositeEdgeIndex()) &&
               (noFace0 || e0.getOppositeFaceIndex() == e1.getOppositeFaceIndex()) && e0.m_flags == e1.m_flags &&
               e0.m_userEdgeCost.getBits() == e1.m_userEdgeCost.getBits();
    }
} // namespace

void zvaiNavMeshEdgePairInfo::resolveEdges(const zvaiNavMeshInstance* instance) const
{
    const EdgeInfo& outgoing = m_outgoingEdgeInfo;
    ZV_ASSERT(0x56F31F14, m_faceKey != ZVAI_INVALID_PACKED_KEY, "m_faceKey != ZVAI_INVALID_PACKED_KEY");
    ZV_ASSERT(0x15A1F426, m_face, "m_face");
    ZV_ASSERT(0x630F01F0, m_incomingEdgeInfo.m_edgeKey == ZVAI_INVALID_PACKED_KEY || m_incomingEdgeInfo.m_edge,
              "m_edgeKey == ZVAI_INVALID_PACKED_KEY || ( m_edge )");
    if (instance && outgoing.m_edgeKey != ZVAI_INVALID_PACKED_KEY)
    {
        // The low bits of a packed key are the index in the section, the bits from
        // ZVAI_NUM_BITS_FOR_INDEX up its runtime id.
        const int e = int(outgoing.m_edgeKey & (ZVAI_MAX_NUM_EDGES - 1));
        if (outgoing.m_edge)
        {
            ZV_ASSERT(0x54704A99, outgoing.getEdgeKey() != ZVAI_INVALID_PACKED_KEY,
                      "outgoing.getEdgeKey() != ZVAI_INVALID_PACKED_KEY");
            // An index past the instance's edges skips the comparison instead of reading out of
            // range.
            if (e < instance->getNumEdges())
            {
                const zvaiNavMesh::Edge& tempEdge = instance->getEdge(e);
                ZV_ASSERT(0x688C6385,
                          (tempEdge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY &&
                           outgoing.getEdge()->m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) ||
                              tempEdge.getOppositeEdgeIndex() == outgoing.getEdge()->getOppositeEdgeIndex(),
                          "(tempEdge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY && outgoing.getEdge()->m_oppositeEdge "
                          "== ZVAI_INVALID_PACKED_KEY) || tempEdge.getOppositeEdgeIndex() == "
                          "outgoing.getEdge()->getOppositeEdgeIndex()");
                ZV_ASSERT(0x29C46EFE, edgeInfoEqual(tempEdge, *outgoing.getEdge()), "edgeInfoEqual(e0, e1)");
            }
        }
        else
        {
            // Reached only with a valid outgoing key, so a key that comes without its record is
            // always reported here.
            ZV_ASSERT(0x54704A99, outgoing.getEdgeKey() == ZVAI_INVALID_PACKED_KEY,
                      "outgoing.getEdgeKey() == ZVAI_INVALID_PACKED_KEY");
        }
    }
    // A record without a key names an edge nobody can look up.
    ZV_ASSERT(0x29C46EFE, outgoing.m_edgeKey != ZVAI_INVALID_PACKED_KEY || outgoing.m_edge == ZV_NULL,
              "m_edge == ZV_NULL");
    // A face may not be left by the edge it was entered by; two missing edges are allowed to look
    // alike.
    ZV_ASSERT(0x2AD0E697,
              (m_incomingEdgeInfo.getEdgeKey() != outgoing.getEdgeKey()) ||
                  m_incomingEdgeInfo.getEdgeKey() == ZVAI_INVALID_PACKED_KEY,
              "(m_incomingEdgeInfo.getEdgeKey() != m_outgoingEdgeInfo.getEdgeKey()) || "
              "m_incomingEdgeInfo.getEdgeKey() == ZVAI_INVALID_PACKED_KEY");
    ZV_ASSERT(0x6EC88EB1,
              (m_incomingEdgeInfo.getEdge() != outgoing.getEdge()) || m_incomingEdgeInfo.getEdge() == ZV_NULL,
              "(m_incomingEdgeInfo.getEdge() != m_outgoingEdgeInfo.getEdge()) || m_incomingEdgeInfo.getEdge() == "
              "ZV_NULL");
    if (outgoing.m_edgeKey != ZVAI_INVALID_PACKED_KEY)
    {
        // The face and its outgoing edge must lie in the same section. The incoming edge is not
        // held to this.
        ZV_ASSERT(0x4CC294C2, (m_faceKey >> ZVAI_NUM_BITS_FOR_INDEX) == (outgoing.m_edgeKey >> ZVAI_NUM_BITS_FOR_INDEX),
                  "(outgoing.getEdgeKey() == ZVAI_INVALID_PACKED_KEY) || zvaiGetRuntimeIdFromPacked(m_faceKey) == "
                  "zvaiGetRuntimeIdFromPacked(outgoing.getEdgeKey())");
    }
    // Repeats the conditions asserted at the top, so the reads below do not rely on them.
    if (instance && m_face && m_faceKey != ZVAI_INVALID_PACKED_KEY)
    {
        const int f = int(m_faceKey & (ZVAI_MAX_NUM_FACES - 1));
        // The range test comes first and guards the lookup.
        ZV_ASSERT(0x72B81342,
                  f < instance->getNumFaces() && instance->getFace(f).m_startEdgeIndex == m_face->m_startEdgeIndex,
                  "mesh->getFace( zvaiGetIndexFromPacked(m_faceKey) ).m_startEdgeIndex == m_face->m_startEdgeIndex");
        ZV_ASSERT(0x3A229F20, int(m_faceKey >> ZVAI_NUM_BITS_FOR_INDEX) == instance->getRuntimeId(),
                  "zvaiGetRuntimeIdFromPacked(m_faceKey) == mesh->getRuntimeId()");
    }
}
