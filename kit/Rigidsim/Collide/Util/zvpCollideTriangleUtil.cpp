/*
 * Finds the direction and distance from a triangle to a point, and builds edge and face planes for
 * distance tests. Each job has its own setup call and cache, to be filled from the same vertices
 * in the same order before use. The first turns the point into three barycentric weights, and the
 * mask of their signs picks the face, one edge or the two edges at a vertex.
 */
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    using zvLineSegmentUtil::CLAMP_B_END;
    using zvLineSegmentUtil::CLAMP_B_START;

    // Unused ids are written as 0, itself a valid vertex, so readers must go by the count.
    ZV_FORCE_INLINE void setFeature(zvpFeatureOutput* f, int count, int a = 0, int b = 0, int c = 0)
    {
        if (!f)
            return;
        f->m_numFeatures = zvUint8(count);
        f->m_featureIds[0] = zvUint16(a);
        f->m_featureIds[1] = zvUint16(b);
        f->m_featureIds[2] = zvUint16(c);
    }

    /// Direction and distance from the closest point c to p; a zero difference gives zeros.
    ZV_FORCE_INLINE void setPointResult(const zvVector4f& p, const zvVector4f& c,
                                        zvpCollideTriangleUtil::ClosestPointTriangleResult& result)
    {
        result.m_hitDirection.setSub(p, c);
        result.m_distance = result.m_hitDirection.normalizeWithLength<3>().getReal();
    }
} // namespace

// The values depend only on edge lengths and the angle at T1, so moving or turning the triangle
// keeps them valid; a new shape or vertex order needs a new setup.
void zvpCollideTriangleUtil::setupClosestPointTriangleCache(const zvVector4f* t, ClosestPointTriangleCache& cache)
{
    zvVector4f e0, e1, n;
    e0.setSub(t[0], t[1]);
    e1.setSub(t[2], t[1]);
    n.setCross(e0, e1);
    const zvSimdReal q = e0.lengthSquared<3>();
    const zvSimdReal r = e1.lengthSquared<3>();
    const zvSimdReal qr = e0.dot<3>(e1);
    // Equals |e0 x e1|^2, so it is zero when the edges are parallel or one has no length; the
    // unchecked reciprocal below relies on a non-zero value. Edges (2,0,0) and (0,3,0) give 4 * 9
    // - 0 = 36.
    const zvSimdReal det = q * r - qr * qr;
    ZV_ASSERT(0x2E4B1A70, !det.isEqualZero(), "possible degenerate triangle encountered");
    zvSimdReal invDet;
    invDet.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(det);
    const zvSimdReal n2 = n.lengthSquared<3>();
    ZV_ASSERT(0x2E4B1A71, n2.isGreaterZero(), "Error: Not a valid triangle");
    zvSimdReal invLen;
    invLen.setSqrtInverse(n2);
    cache.m_QQ = (q * invDet).getReal();
    cache.m_RR = (r * invDet).getReal();
    cache.m_QR = (qr * invDet).getReal();
    cache.m_invTriNormal = invLen.getReal();
}

zvpCollideTriangleUtil::ClosestPointTriangleStatus
zvpCollideTriangleUtil::closestPointTriangle(const zvVector4f& p, const zvVector4f* t,
                                             const ClosestPointTriangleCache& cache, ClosestPointTriangleResult& result,
                                             zvpFeatureOutput* feature)
{
    if (feature)
        feature->m_numFeatures = 0;
    zvVector4f e0, e1, rel;
    e0.setSub(t[0], t[1]);
    e1.setSub(t[2], t[1]);
    rel.setSub(t[1], p);
    const zvReal d1 = e0.dot<3>(rel).getReal();
    const zvReal d2 = e1.dot<3>(rel).getReal();
    // Solves p - T1 = wA * e0 + wC * e1 by Cramer's rule; T1 gets the rest, 1 - wA - wC. With T0 =
    // (1,0,0), T1 = (0,0,0) and T2 = (0,1,0), the point (1,1,0) gives wA = 1, wC = 1 and -1 for
    // T1.
    const zvReal wA = cache.m_QR * d2 - cache.m_RR * d1;
    const zvReal wC = cache.m_QR * d1 - cache.m_QQ * d2;
    // Bits 1, 2 and 4 stand for T0, T1 and T2; the point above gives 5.
    const int mask = (wA > -0.001f ? 1 : 0) | (1.001f - wA - wC > 0.0f ? 2 : 0) | (wC > -0.001f ? 4 : 0);

    if (mask == 7)
    {
        zvVector4f n;
        n.setCross(e0, e1);
        n.mul(zvSimdReal(cache.m_invTriNormal));
        // rel runs from the point to T1, so a positive s means the point is behind n and the
        // direction must be flipped.
        const zvSimdReal s = n.dot<3>(rel);
        if (s.isGreaterZero())
        {
            result.m_hitDirection.setNeg<4>(n);
            result.m_distance = s.getReal();
        }
        else
        {
            result.m_hitDirection = n;
            result.m_distance = -s.getReal();
        }
        setFeature(feature, 3, 0, 1, 2);
        return ON_FACE;
    }

    zvVector4f closest;
    switch (mask)
    {
    case 3:
    case 5:
    case 6:
    {
        // One weight negative: the edge opposite that vertex.
        const int k = mask == 6 ? 0 : (mask == 5 ? 1 : 2);
        const int next = nextIndex(k), prev = prevIndex(k);
        // Mask 5 gives k = 1 and the segment T2 to T0, where (1,1,0) lands at (0.5,0.5,0) with ids
        // 0 and 2. The clamp tests below depend on this order of the end points.
        const int r = zvLineSegmentUtil::closestPointLineSeg(p, t[next], t[prev], closest);
        if (r == CLAMP_B_END)
            setFeature(feature, 1, prev);
        else if (r == CLAMP_B_START)
            setFeature(feature, 1, next);
        else
            setFeature(feature, 2, prev, next);
        break;
    }
    case 1:
    case 2:
    case 4:
    {
        // Only one weight positive: the nearer of the vertex's two edges; the second wins a tie.
        const int k = mask >> 1 == 2 ? 2 : mask >> 1;
        // Masks 1, 2 and 4 give k = 0, 1 and 2. Both edges are tried because at an obtuse corner a
        // point beyond the vertex can still be nearest to the inside of an edge.
        const int next = nextIndex(k), prev = prevIndex(k);
        zvVector4f c0, c1;
        const int r0 = zvLineSegmentUtil::closestPointLineSeg(p, t[k], t[next], c0);
        const int r1 = zvLineSegmentUtil::closestPointLineSeg(p, t[prev], t[k], c1);
        if (p.distanceToSquared(c0).isLess(p.distanceToSquared(c1)))
        {
            closest = c0;
            if (r0 == CLAMP_B_START)
                setFeature(feature, 1, k);
            else if (r0 == CLAMP_B_END)
                setFeature(feature, 1, next);
            else
                setFeature(feature, 2, k, next);
        }
        else
        {
            closest = c1;
            if (r1 == CLAMP_B_START)
                setFeature(feature, 1, prev);
            else if (r1 == CLAMP_B_END)
                setFeature(feature, 1, k);
            else
                setFeature(feature, 2, k, prev);
        }
        break;
    }
    default:
    {
        // No weight above the tolerance: only a degenerate triangle gets here. Its nearest vertex
        // is still a sound answer.
        ZV_ASSERT(0x2E4B1A72, false,
                  "Degenerate case found in point - triangle collision detection algorithm. This can result "
                  "from a degenerate input triangle");
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (p.distanceToSquared(t[i]).isLess(p.distanceToSquared(t[best])))
                best = i;
        closest = t[best];
        setFeature(feature, 1, best);
        break;
    }
    }
    setPointResult(p, closest, result);
    return ON_EDGE_OR_VERTEX;
}

void zvpCollideTriangleUtil::setupPointTriangleDistanceCache(const zvVector4f* t, PointTriangleDistanceCache& cache)
{
    zvVector4f e0, e1, e2, n;
    e0.setSub(t[2], t[1]);
    e1.setSub(t[0], t[2]);
    e2.setSub(t[1], t[0]);
    n.setCross(e0, e1);
    zvVector4f len2;
    len2.set(e0.lengthSquared<3>(), e1.lengthSquared<3>(), e2.lengthSquared<3>(), n.lengthSquared<3>());
    cache.m_invEdgeLen.setSqrtInverse(len2);
    // |n|^2 times 1/|n| is |n| without another square root: 36 * 1/6 = 6.
    cache.m_normalLen = (len2.getW() * cache.m_invEdgeLen.getW()).getReal();
}

void zvpCollideTriangleUtil::calcTrianglePlaneEquations(const zvVector4f* t, const PointTriangleDistanceCache& cache,
                                                        zvVector4f* planes, zvVector4f& normalOut)
{
    zvVector4f e[3], n;
    e[0].setSub(t[2], t[1]);
    e[1].setSub(t[0], t[2]);
    e[2].setSub(t[1], t[0]);
    n.setCross(e[0], e[1]);
    n.mul(cache.m_invEdgeLen.getW());
    normalOut = n;
    alignas(16) zvReal rows[3][4];
    for (int k = 0; k < 3; ++k)
    {
        zvVector4f p;
        e[k].mul(zvSimdReal(cache.m_invEdgeLen.getComponent(k)));
        // Unit edge cross unit normal lies in the triangle's plane and points out of the triangle.
        p.setCross(e[k], n);
        for (int i = 0; i < 3; ++i)
            rows[i][k] = p.getComponent(i);
    }
    for (int i = 0; i < 3; ++i)
    {
        rows[i][3] = n.getComponent(i);
        planes[i].load<4>(rows[i]);
    }
    // |n| over the length of edge 0 is the distance of T0 from that edge, negative because T0 is
    // inside: 6 and 3 give -2. The other three planes pass through T0, the origin here, so their
    // offsets are zero.
    const zvReal h0 = cache.m_normalLen * cache.m_invEdgeLen.getComponent(0);
    planes[3].set(-h0, 0.0f, 0.0f, 0.0f);
}
