/*
 * Limits a nav-mesh search to edges near a centre point and reports the faces it steps into, while
 * still deferring to the caller's own filter and modifier. The filter measures from the centre to
 * an edge in world space, flattened along up when projected. The cost modifier reports a face
 * while pricing the step into it; after the callback declines, it reports nothing more but keeps
 * returning costs.
 */
#include <Ai/Pathfinding/Utilities/zvaiFaceCallbackWrappers.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

namespace
{
    zvReal along(const zvVector4f& p, const zvVector4f& up)
    {
        return p.getComponent<0>() * up.getComponent<0>() + p.getComponent<1>() * up.getComponent<1>() +
               p.getComponent<2>() * up.getComponent<2>();
    }

    // Takes the part of v along up away, which removes height exactly only when up has unit
    // length. With v (3, 4, 5) and up (0, 0, 1), d is 5 and p becomes (3, 4, 0).
    void flatten(zvReal p[3], const zvVector4f& v, const zvVector4f& up, bool projected)
    {
        const zvReal d = projected ? along(v, up) : 0.0f;
        for (int i = 0; i < 3; ++i)
            p[i] = v.getComponent(i) - d * up.getComponent(i);
    }

    zvReal squaredDistanceToSegment(const zvReal c[3], const zvReal a[3], const zvReal b[3])
    {
        zvReal ab[3], ac[3];
        zvReal abab = 0.0f, acab = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            ab[i] = b[i] - a[i];
            ac[i] = c[i] - a[i];
            abab += ab[i] * ab[i];
            acab += ac[i] * ab[i];
        }
        // A zero-length edge would divide by zero, so t stays 0 and the distance is to a. For a
        // (0,0,0), b (4,0,0), c (6,3,0), t is 24/16, clamped to 1, and the result is 4 + 9 = 13.
        zvReal t = abab > 0.0f ? acab / abab : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        zvReal sq = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const zvReal d = ac[i] - t * ab[i];
            sq += d * d;
        }
        return sq;
    }
} // namespace

FaceCallbackEdgeFilterWrapper::FaceCallbackEdgeFilterWrapper(const zvaiAstarEdgeFilter* filter, bool projected,
                                                             const zvVector4f& center, const zvVector4f& up,
                                                             zvReal radius)
    : m_filter(filter), m_projected(projected), m_center(center), m_up(up), m_radius(radius)
{
    m_type = EDGE_FILTER_USER;
}

bool FaceCallbackEdgeFilterWrapper::isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const
{
    if (m_filter && !m_filter->isEnabledNavMeshEdge(context))
        return false;
    const zvaiNavMeshEdgePairInfo::EdgeInfo& out = context.m_edgePairInfo->m_outgoingEdgeInfo;
    if (!out.m_edge || !context.m_instance)
        return true; // a goal step
    const zvReal radius = m_radius.getReal();
    // Written negated so that a NaN radius, like zero or a negative one, means no limit.
    if (!(radius > 0.0f))
        return true;
    zvVector4f wa, wb;
    // The low 22 bits of the key are the edge's index within its section.
    context.m_instance->getEdgePointsWorld(int(out.m_edgeKey & 0x3FFFFF), wa, wb);
    zvReal a[3], b[3], c[3];
    flatten(a, wa, m_up, m_projected);
    flatten(b, wb, m_up, m_projected);
    flatten(c, m_center, m_up, m_projected);
    return squaredDistanceToSegment(c, a, b) <= radius * radius;
}

FaceCallbackCostModifierWrapper::FaceCallbackCostModifierWrapper(const zvaiAstarCostModifier* modifier,
                                                                 zvaiPathfindingUtil::NearestFeatureCallback* callback)
    : m_modifier(modifier), m_callback(callback), m_stop(false)
{
    m_type = COST_MODIFIER_USER;
}

zvSimdReal FaceCallbackCostModifierWrapper::getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const
{
    const zvaiNavMeshEdgePairInfo::EdgeInfo& out = context.m_edgePairInfo->m_outgoingEdgeInfo;
    if (!m_stop && out.m_edge)
    {
        const zvaiNavMesh::Edge& edge = *out.m_edge;
        ZV_ASSERT(0x2D7C4E31, edge.m_oppositeFace != ZVAI_INVALID_PACKED_KEY,
                  "oppositeFaceKey != ZVAI_INVALID_PACKED_KEY");
        // An external edge already stores a full packed key; an internal one stores a bare face
        // index, which needs the section bits of the edge's own key.
        const zvaiPackedKey faceKey = edge.isExternal()
                                          ? edge.m_oppositeFace
                                          : zvaiGetPackedKey(int(out.m_edgeKey >> 22), edge.getOppositeFaceIndex());
        if (edge.m_oppositeFace != ZVAI_INVALID_PACKED_KEY && !m_visitedFaces.hasKey(faceKey))
        {
            // Recorded before the call, so several edges leading into one face report it once.
            m_visitedFaces.insert(faceKey, 1);
            const zvaiAgentTraversalInfo none;
            if (m_callback && !m_callback->faceCallback(faceKey, context.m_agentInfo ? *context.m_agentInfo : none))
                m_stop = true;
        }
    }
    return m_modifier ? m_modifier->getModifiedNavMeshCost(context) : context.m_plainCost;
}
