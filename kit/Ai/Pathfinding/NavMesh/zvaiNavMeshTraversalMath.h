#pragma once

// Small scalar helpers the clearance queries and the line-of-sight walk
// share: three-lane products, projections across up, point-segment
// distances and the packed keys of an edge's opposite.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <cmath>

namespace zvaiTraversalMath
{
    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        return d;
    }

    ZV_FORCE_INLINE zvReal rootOrZero(zvReal x)
    {
        return x > 0.0f ? std::sqrt(x) : 0.0f;
    }

    /// p moved along up into the plane through the origin perpendicular to it.
    ZV_FORCE_INLINE zvVector4f projectAcross(const zvVector4f& p, const zvVector4f& up)
    {
        zvVector4f q;
        q.setSubMul(p, up, p.dot<3>(up));
        return q;
    }

    /// Squared distance from v to segment [a, b]: the least of the two end
    /// distances and the distance to the clamped projection.
    inline zvReal pointSegmentDistanceSquared(const zvVector4f& v, const zvVector4f& a, const zvVector4f& b)
    {
        const zvVector4f ab = sub(a, b);
        const zvVector4f av = sub(a, v);
        const zvReal l2 = dot3(ab, ab);
        zvReal best = zvMin2(dot3(av, av), sub(b, v).lengthSquared<3>().getReal());
        if (l2 > 0.0f)
        {
            zvSimdReal inv;
            inv.setReciprocal(zvSimdReal(l2));
            zvReal t = dot3(av, ab) * inv.getReal();
            t = zvMin2(zvMax2(t, 0.0f), 1.0f);
            zvVector4f q;
            q.setSubMul(a, ab, zvSimdReal(t));
            best = zvMin2(best, sub(q, v).lengthSquared<3>().getReal());
        }
        return best;
    }

    /// The packed key of the edge's opposite face (invalid on a boundary): the stored link when
    /// it is external, else the face of the edge's own section.
    inline zvaiPackedKey oppositeFaceKey(const zvaiNavMesh::Edge& e, int section)
    {
        if (e.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
        {
            return ZVAI_INVALID_PACKED_KEY;
        }
        return e.isExternal() ? e.m_oppositeFace : zvaiGetPackedKey(section, e.getOppositeFaceIndex());
    }

    inline zvaiPackedKey oppositeEdgeKey(const zvaiNavMesh::Edge& e, int section)
    {
        if (e.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
        {
            return ZVAI_INVALID_PACKED_KEY;
        }
        return e.isExternal() ? e.m_oppositeEdge : zvaiGetPackedKey(section, e.getOppositeEdgeIndex());
    }
} // namespace zvaiTraversalMath
