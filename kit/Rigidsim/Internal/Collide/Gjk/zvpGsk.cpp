/*
 * Finds the closest features of two convex cores by growing and shrinking a small vertex set on
 * each shape, instead of one simplex of difference points. Vertices are loaded from a cache of
 * ids, then each pass reduces the sets to the feature that determines the direction and asks one
 * shape for a further vertex along it. When neither shape gets closer the feature is final; when
 * the cores touch, the penetration solver replaces it. All work is done in A's space with
 * directions pointing from B to A, and B's vertices live in two parallel arrays, one per space,
 * that must stay in step. Shape radii enter only in the cached query at the end.
 */
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>

#include <cmath>

namespace
{
    const zvReal s_realMax = 3.40282e38f;
    const zvReal s_eps = 1.1920929e-07f;

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b) { return a.dot<3>(b).getReal(); }
    ZV_FORCE_INLINE zvVector4f scaled(const zvVector4f& a, zvReal s)
    {
        zvVector4f r;
        r.setMul(a, zvSimdReal(s));
        return r;
    }
    ZV_FORCE_INLINE zvVector4f negated(const zvVector4f& v)
    {
        zvVector4f r;
        r.setNeg<4>(v);
        return r;
    }
    /// Hardware estimate, unrefined.
    ZV_FORCE_INLINE zvReal rsqrtEstimate(zvReal x) { return x > 0.0f ? _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))) : 0.0f; }
    /// Reciprocal estimate refined by one Newton step; 0 for 0.
    ZV_FORCE_INLINE zvReal reciprocal(zvReal x)
    {
        if (x == 0.0f)
            return 0.0f;
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        return r * (2.0f - x * r);
    }
    /// v times its refined reciprocal length; a zero (or NaN-length) vector gives zero.
    ZV_FORCE_INLINE zvVector4f normalizedOrZero(const zvVector4f& v)
    {
        const zvReal x = dot3(v, v);
        if (!(x > 0.0f))
        {
            zvVector4f z;
            z.setZero();
            return z;
        }
        const zvReal r = rsqrtEstimate(x);
        // One Newton step on the estimate r of 1/sqrt(x). With x = 4 and r = 0.49 the factor
        // becomes 0.5 * 0.49 * (3 - 4 * 0.2401), about 0.4998.
        return scaled(v, 0.5f * r * (3.0f - x * r * r));
    }

    // Region of a point against a triangle, indexed by the mask of negative sub-areas.
    const zvInt8 s_triangleRegion[8] = { -1, 0, 1, -6, 2, -7, -8, -1 };
}

void zvpGsk::dropA(int k)
{
    // The last vertex fills the gap, so removal does not keep the order: dropping 0 from (a, b, c)
    // leaves (c, b).
    m_verticesA[k] = m_verticesA[m_dimA - 1];
    m_dimA -= 1;
}

void zvpGsk::dropB(int k)
{
    // Both arrays take the same move, otherwise index k would name different vertices in A's space
    // and in B's.
    m_verticesBinA[k] = m_verticesBinA[m_dimB - 1];
    m_verticesBinB[k] = m_verticesBinB[m_dimB - 1];
    m_dimB -= 1;
}

void zvpGsk::swapSide(bool sideA, int i, int j)
{
    if (sideA)
    {
        const zvcdVertex t = m_verticesA[i];
        m_verticesA[i] = m_verticesA[j];
        m_verticesA[j] = t;
    }
    else
    {
        zvcdVertex t = m_verticesBinA[i];
        m_verticesBinA[i] = m_verticesBinA[j];
        m_verticesBinA[j] = t;
        t = m_verticesBinB[i];
        m_verticesBinB[i] = m_verticesBinB[j];
        m_verticesBinB[j] = t;
    }
}

int zvpGsk::edgeEdge(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1)
{
    // The result stays in the member because getClosestPoint later reads A's closest point from
    // it. A return of zero means no end point was clamped, so both closest points lie inside their
    // segments.
    return zvLineSegmentUtil::closestLineSegLineSeg(a0, sub(a1, a0), b0, sub(b1, b0), m_edgeEdgeResult);
}

int zvpGsk::checkPointTriangle(const zvVector4f& p, const zvVector4f& t0, const zvVector4f& t1, const zvVector4f& t2, bool store,
                               bool triangleIsA)
{
    // Each area is measured against the edge opposite vertex i and is negative on the inner side,
    // so mask 7 means the projection of p is strictly inside. For (0,0), (1,0), (0,1) and p =
    // (0.25, 0.25) the areas are -0.5, -0.25, -0.25. A point on an edge gives a zero and counts as
    // outside; a triangle without area gives mask 0.
    const zvVector4f n = cross(sub(t1, t0), sub(t2, t0));
    zvReal a[3];
    a[0] = dot3(cross(sub(p, t1), sub(t2, t1)), n);
    a[1] = dot3(cross(sub(p, t2), sub(t0, t2)), n);
    a[2] = dot3(cross(sub(p, t0), sub(t1, t0)), n);
    int mask = 0;
    for (int i = 0; i < 3; ++i)
        mask |= (a[i] < 0.0f) ? (1 << i) : 0;
    if (store)
    {
        m_closestDir = n;
        // The stored direction must point from B to A. When the normal is turned, vertices 0 and 1
        // and their areas are swapped too, so that the winding still matches the normal;
        // checkPointTetrahedron depends on that once a fourth vertex is added. The new order
        // counts as a feature change so that it reaches the cache.
        if (mask == 7 && dot3(sub(m_verticesA[0], m_verticesBinA[0]), n) < 0.0f)
        {
            m_closestDir = negated(n);
            swapSide(triangleIsA, 0, 1);
            const zvReal t = a[0];
            a[0] = a[1];
            a[1] = t;
            m_featureChange = 1;
        }
    }
    m_triangleAreas.set(a[0], a[1], a[2], 0.0f);
    return mask;
}

int zvpGsk::resolveTetrahedronFaces(const zvVector4f& p, const zvVector4f* t, zvReal* d)
{
    // Faces b and c share the edge from t[i] to t[3]. If p is not behind either, the sign of (g x
    // w) . (h x m), written out as dot products, tells on which side of that edge p lies, and the
    // other face is struck out with -1.
    for (int i = 0; i < 3; ++i)
    {
        const int b = (i + 1) % 3, c = (i + 2) % 3;
        if (d[b] >= 0.0f && d[c] >= 0.0f)
        {
            const zvVector4f g = sub(t[3], t[i]), h = sub(t[c], t[i]), m = sub(t[b], t[i]), w = sub(p, t[i]);
            if (dot3(g, h) * dot3(w, m) - dot3(g, m) * dot3(w, h) >= 0.0f)
                d[b] = -1.0f;
            else
                d[c] = -1.0f;
        }
    }
    // The index names both a face and the vertex opposite it, which the caller drops. If no face
    // is left in front of p, -1 makes the caller report the shapes as overlapping.
    for (int i = 0; i < 3; ++i)
        if (d[i] > 0.0f)
            return i;
    return -1;
}

int zvpGsk::checkPointTetrahedron(const zvVector4f* t, const zvVector4f& p, zvReal sign) const
{
    zvVector4f n[3];
    // Only the three faces meeting at t[3], the vertex added last, are tested; that vertex was
    // fetched beyond the base triangle 0, 1, 2 in the direction of p. The base winding follows the
    // B to A direction, so these normals point out of a tetrahedron of B but into one of A, which
    // is why the callers pass opposite signs.
    n[0] = cross(sub(t[2], t[1]), sub(t[3], t[1]));
    n[1] = cross(sub(t[0], t[2]), sub(t[3], t[2]));
    n[2] = cross(sub(t[1], t[0]), sub(t[3], t[0]));
    const zvVector4f rel = sub(p, t[3]);
    zvReal d[3];
    for (int i = 0; i < 3; ++i)
    {
        const zvReal n2 = dot3(n[i], n[i]);
        // A face without area has no usable normal; the largest value makes it the first choice,
        // so the vertex opposite it tends to be dropped.
        if (n2 == 0.0f)
        {
            d[i] = s_realMax;
            continue;
        }
        const zvReal v = sign * dot3(rel, n[i]);
        // This is the signed squared distance to the face plane, obtained without a square root: v
        // = -6 with n2 = 4 gives -9, three units behind the face.
        d[i] = v * std::fabs(v) * reciprocal(zvMax2(n2, s_eps));
    }
    int maxIndex = 0;
    for (int i = 1; i < 3; ++i)
        if (d[i] >= d[maxIndex])
            maxIndex = i;
    zvReal second = -s_realMax;
    for (int i = 0; i < 3; ++i)
        if (i != maxIndex)
            second = zvMax2(second, d[i]);
    const zvReal top = d[maxIndex];
    // With no face clearly in front, p is inside or on the surface. Otherwise the largest distance
    // wins only by a margin of ten percent: 0.50 against 0.40 is decided here, 0.42 against 0.40
    // goes to the edge tests.
    if (top < s_eps)
        return -1;
    if (top > 1.1f * second)
        return maxIndex;
    return resolveTetrahedronFaces(p, t, d);
}

bool zvpGsk::reducePointTriangle(bool triangleIsA, bool& found)
{
    zvcdVertex* tri = triangleIsA ? m_verticesA : m_verticesBinA;
    const zvVector4f p = triangleIsA ? m_verticesBinA[0] : m_verticesA[0];
    // Returns true when the direction is final and false when a vertex was dropped and the caller
    // has to classify the smaller set again.
    const int mask = checkPointTriangle(p, tri[0], tri[1], tri[2], true, triangleIsA);
    if (mask == 7)
    {
        found = true;
        return true;
    }
    const int region = s_triangleRegion[mask];
    // Mask 0 comes from a triangle without a usable normal. The search falls back to the first
    // vertex of each side and goes on from there.
    if (region == -1)
    {
        m_dimA = 1;
        m_dimB = 1;
        m_closestDir = sub(m_verticesA[0], m_verticesBinA[0]);
        found = true;
        return true;
    }
    // Two negative areas mean p lies beyond a single edge, so the vertex opposite that edge goes.
    // Mask 6 has only area 0 non-negative, maps to -8 and drops vertex 0.
    if (region < 0)
    {
        dropFromSide(triangleIsA, region == -6 ? 2 : (region == -7 ? 1 : 0));
        return false;
    }
    // One negative area places p beyond two edges that meet at vertex c. That alone does not make
    // c the closest point, so the edges from c to e and from c to f are tried first, and c stays
    // alone only if p lies behind it along both.
    const int c = region, e = (c + 2) % 3, f = (c + 1) % 3;
    const zvVector4f toP = sub(p, tri[c]);
    const zvReal de = dot3(sub(tri[e], tri[c]), toP);
    const zvReal df = dot3(sub(tri[f], tri[c]), toP);
    if (de >= 0.0f)
        dropFromSide(triangleIsA, f);
    else if (df >= 0.0f)
        dropFromSide(triangleIsA, e);
    else if (triangleIsA)
    {
        m_verticesA[0] = m_verticesA[c];
        m_dimA = 1;
    }
    else
    {
        copyB(0, c);
        m_dimB = 1;
    }
    return false;
}

int zvpGsk::reduceEdgeTriangle(bool edgeIsA, bool edgeFlag, int side)
{
    // Returns 1 when the edge passes through the triangle, 0 when an edge end over the triangle
    // settles the direction, and 2 when the triangle was cut down to an edge and the pair must be
    // classified again.
    zvcdVertex* E = edgeIsA ? m_verticesA : m_verticesBinA;
    zvcdVertex* T = edgeIsA ? m_verticesBinA : m_verticesA;
    int& edgeDim = edgeIsA ? m_dimA : m_dimB;
    int& triDim = edgeIsA ? m_dimB : m_dimA;
    const bool triIsA = !edgeIsA;

    auto pierces = [&](zvReal d0, zvReal d1) {
        zvVector4f pt;
        // The crossing point comes from the signed plane distances: d0 = 1 and d1 = -3 place it a
        // quarter of the way along the edge.
        pt.setAddMul(E[0], sub(E[1], E[0]), zvSimdReal(d0 * reciprocal(d0 - d1)));
        return checkPointTriangle(pt, T[0], T[1], T[2], false, triIsA) == 7;
    };

    // With this flag the previous feature was a pair of edges and the triangle side has just
    // grown, T[2] being its new vertex. Without it the previous feature was a point over this
    // triangle and E[1] is the new vertex, so m_closestDir still holds the triangle's normal.
    if (edgeFlag)
    {
        const zvVector4f n = cross(sub(T[0], T[2]), sub(T[1], T[2]));
        const zvReal d0 = dot3(sub(E[0], T[0]), n);
        const zvReal d1 = dot3(sub(E[1], T[0]), n);
        bool choose = false;
        if ((d0 < 0.0f) != (d1 < 0.0f))
        {
            if (pierces(d0, d1))
                return 1;
            choose = true;
        }
        if (!choose)
        {
            // Both ends are on the same side of the plane, so only the nearer one can be the
            // closest point over the triangle's interior; it has to be in slot 0 to survive the
            // reduction of the edge.
            if (std::fabs(d0) > std::fabs(d1))
                swapSide(edgeIsA, 0, 1);
            if (checkPointTriangle(E[0], T[0], T[1], T[2], true, triIsA) == 7)
            {
                edgeDim -= 1;
                return 0;
            }
        }
        // Only the two edges at the new vertex T[2] compete, since the edge T[0] to T[1] was the
        // feature of the previous round. The nearer of the two is kept.
        zvLineSegmentUtil::ClosestLineSegLineSegResult r;
        zvLineSegmentUtil::closestLineSegLineSeg(E[0], sub(E[1], E[0]), T[2], sub(T[1], T[2]), r);
        const zvReal q1 = r.m_distanceSquared;
        zvLineSegmentUtil::closestLineSegLineSeg(E[0], sub(E[1], E[0]), T[2], sub(T[0], T[2]), r);
        const zvReal q2 = r.m_distanceSquared;
        dropFromSide(triIsA, q1 > q2 ? 1 : 0);
        (void)triDim;
        return 2;
    }

    const zvVector4f dir = m_closestDir;
    const zvReal d1 = dot3(sub(E[1], T[0]), dir);
    const zvReal d0 = dot3(sub(E[0], T[0]), dir);
    if (d0 * d1 < 0.0f && pierces(d0, d1))
        return 1;
    alignas(16) zvReal oldA[4];
    // The areas of the last triangle test are saved here because the next call overwrites them.
    // The cases below need both sets.
    m_triangleAreas.store<4, ZV_IO_VECTOR_ALIGNED>(oldA);
    const int r = checkPointTriangle(E[1], T[0], T[1], T[2], false, triIsA);
    alignas(16) zvReal newA[4];
    m_triangleAreas.store<4, ZV_IO_VECTOR_ALIGNED>(newA);
    // The new vertex also projects into the triangle, so it replaces E[0] and the direction stays
    // as it was. E[1] is already the support vertex for that direction, so m_lastSide stops this
    // side from being queried again in the same pass.
    if (r == 7)
    {
        edgeDim -= 1;
        if (edgeIsA)
            copyA(0, 1);
        else
            copyB(0, 1);
        m_lastSide = side;
        return 0;
    }
    // Which triangle vertex to drop: 2 keeps (T0, T1), 1 keeps (T0, T2), 0 keeps (T2, T1).
    int drop;
    switch (r)
    {
        case 3: drop = 2; break;
        case 5: drop = 1; break;
        case 6: drop = 0; break;
        case 1:
            // Both candidate areas went from negative to non-negative, and the edge whose area
            // reached zero first is the one the path left through. With area 1 going from -1 to 1
            // and area 2 from -1 to 3, the zeros are at 1/2 and 1/4; -2 > -4 holds, and vertex 2
            // is dropped to keep the edge T[0], T[1].
            drop = ((newA[1] - oldA[1]) * oldA[2] > (newA[2] - oldA[2]) * oldA[1]) ? 2 : 1;
            break;
        case 2:
            drop = ((newA[2] - oldA[2]) * oldA[0] > (newA[0] - oldA[0]) * oldA[2]) ? 0 : 2;
            break;
        case 4:
            drop = ((newA[0] - oldA[0]) * oldA[1] > (newA[1] - oldA[1]) * oldA[0]) ? 1 : 0;
            break;
        default: drop = 0; break;
    }
    dropFromSide(triIsA, drop);
    return 2;
}

zvpGsk::ReduceDimensionResult zvpGsk::reduceDimension()
{
    m_lastSide = 0;
    for (;;)
    {
        zvcdVertex* A = m_verticesA;
        zvcdVertex* B = m_verticesBinA;
        // One number encodes both counts, for example 2 and 3 vertices give 2 * 8 + 3 = 19. Cases
        // that leave with continue have reduced the sets and are classified again under the new
        // counts.
        const int code = m_dimA * 8 + m_dimB;
        bool found = false;
        switch (code)
        {
            case 9: // (1,1)
                m_closestDir = sub(A[0], B[0]);
                found = true;
                break;
            case 10: // (1,2)
            {
                const zvVector4f e = sub(B[1], B[0]);
                const zvVector4f r1 = sub(B[1], A[0]), r0 = sub(B[0], A[0]);
                const bool s1 = dot3(r1, e) < 0.0f, s2 = dot3(r0, e) < 0.0f;
                // The signs differ when A[0] projects between the ends of the edge. The double
                // cross product is then the part of the offset perpendicular to the edge, pointing
                // from B to A. Its length is arbitrary and the estimate is accurate enough,
                // because getClosestFeature normalises at the end.
                if (s1 != s2)
                {
                    const zvVector4f u = scaled(e, rsqrtEstimate(dot3(e, e)));
                    m_closestDir = cross(u, cross(r1, r0));
                }
                else
                {
                    // Both products negative puts the point beyond B[1], which has to move to slot
                    // 0 before the count drops to one. Otherwise B[0] is the nearer end and is
                    // already there.
                    if (s1)
                        copyB(0, 1);
                    m_dimB = 1;
                    m_closestDir = sub(A[0], B[0]);
                }
                found = true;
                break;
            }
            case 17: // (2,1)
            {
                const zvVector4f e = sub(A[1], A[0]);
                const zvVector4f r1 = sub(A[1], B[0]), r0 = sub(A[0], B[0]);
                const bool s1 = dot3(r1, e) < 0.0f, s2 = dot3(r0, e) < 0.0f;
                if (s1 != s2)
                {
                    const zvVector4f u = scaled(e, rsqrtEstimate(dot3(e, e)));
                    // The factors are in the opposite order to the point against edge case, since
                    // the edge now belongs to A and the direction must still run from B to A.
                    m_closestDir = cross(cross(r1, r0), u);
                }
                else
                {
                    if (s1)
                        copyA(0, 1);
                    m_dimA = 1;
                    m_closestDir = sub(A[0], B[0]);
                }
                found = true;
                break;
            }
            case 18: // (2,2)
            {
                const int flags = edgeEdge(A[0], A[1], B[0], B[1]);
                // A clamped end means that a segment contributes just that vertex, so the segment
                // shrinks to it and the smaller pair is classified again.
                if (flags)
                {
                    if (flags & zvLineSegmentUtil::CLAMP_A_END)
                    {
                        copyA(0, 1);
                        m_dimA = 1;
                    }
                    else if (flags & zvLineSegmentUtil::CLAMP_A_START)
                        m_dimA = 1;
                    if (flags & zvLineSegmentUtil::CLAMP_B_END)
                    {
                        copyB(0, 1);
                        m_dimB = 1;
                    }
                    else if (flags & zvLineSegmentUtil::CLAMP_B_START)
                        m_dimB = 1;
                    continue;
                }
                zvVector4f d = cross(sub(A[1], A[0]), sub(B[1], B[0]));
                if (dot3(sub(A[0], B[0]), d) < 0.0f)
                    d = negated(d);
                m_closestDir = d;
                found = true;
                break;
            }
            case 11: // (1,3)
                if (!reducePointTriangle(false, found))
                    continue;
                break;
            case 25: // (3,1)
                if (!reducePointTriangle(true, found))
                    continue;
                break;
            case 12: // (1,4)
            {
                const int i = checkPointTetrahedron(B, A[0], 1.0f);
                if (i < 0)
                    return ENCLOSED;
                ZV_ASSERT(0x2a5e1d01, 0 <= i && i < 3, "0 <= maxIndex && maxIndex <3");
                dropB(i);
                continue;
            }
            case 33: // (4,1)
            {
                const int i = checkPointTetrahedron(A, B[0], -1.0f);
                if (i < 0)
                    return ENCLOSED;
                ZV_ASSERT(0x2a5e1d01, 0 <= i && i < 3, "0 <= maxIndex && maxIndex <3");
                dropA(i);
                continue;
            }
            case 19: // (2,3)
            case 26: // (3,2)
            {
                const int r = reduceEdgeTriangle(code == 19, m_lastDimB == 2, code == 19 ? 1 : -1);
                if (r == 1)
                    return ENCLOSED;
                if (r == 2)
                    continue;
                found = true;
                break;
            }
            default:
                if (code == 0)
                    ZV_ASSERT(0x2a5e1d02, false, "0");
                return ENCLOSED;
        }
        if (found)
        {
            // The next call compares this count with the current one to find out which side grew
            // into an edge against triangle pair.
            m_lastDimB = m_dimB;
            return DIRECTION_FOUND;
        }
    }
}

void zvpGsk::reduceAfterPenetration()
{
    // Getting here takes more than four vertices, which neither the cache nor getClosestPoint can
    // represent. The set is cut to one vertex over a triangle if some vertex projects inside the
    // other side's triangle, and otherwise to the closest pair of edges.
    if (m_dimB == 3)
    {
        for (int i = 0; i < m_dimA; ++i)
            if (checkPointTriangle(m_verticesA[i], m_verticesBinA[0], m_verticesBinA[1], m_verticesBinA[2], false, false) == 7)
            {
                m_verticesA[0] = m_verticesA[i];
                m_dimA = 1;
                return;
            }
    }
    if (m_dimA == 3)
    {
        for (int i = 0; i < m_dimB; ++i)
            if (checkPointTriangle(m_verticesBinA[i], m_verticesA[0], m_verticesA[1], m_verticesA[2], false, true) == 7)
            {
                copyB(0, i);
                m_dimB = 1;
                return;
            }
    }
    ZV_ASSERT(0x2a5e1d03, m_dimA >= 2 && m_dimB >= 2, "m_dimA >=2 && m_dimB >= 2");
    if (m_dimA < 2 || m_dimB < 2)
        return;
    const int edgesA = m_dimA == 3 ? 3 : 1;
    const int edgesB = m_dimB == 3 ? 3 : 1;
    zvReal best = s_realMax;
    int bestI = 0, bestJ = 0;
    for (int i = 0; i < edgesA; ++i)
        for (int j = 0; j < edgesB; ++j)
        {
            zvLineSegmentUtil::ClosestLineSegLineSegResult r;
            const zvVector4f& a = m_verticesA[i];
            const zvVector4f& b = m_verticesBinA[j];
            zvLineSegmentUtil::closestLineSegLineSeg(a, sub(m_verticesA[(i + 1) % 3], a), b, sub(m_verticesBinA[(j + 1) % 3], b), r);
            if (r.m_distanceSquared < best)
            {
                best = r.m_distanceSquared;
                bestI = i;
                bestJ = j;
            }
        }
    // Edge i runs from vertex i to (i + 1) % 3, so (i + 2) % 3 is the one not on it: edge 2 joins
    // vertices 2 and 0, and vertex 1 goes.
    if (m_dimA == 3)
        dropA((bestI + 2) % 3);
    if (m_dimB == 3)
        dropB((bestJ + 2) % 3);
}

void zvpGsk::handlePenetration(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb)
{
    zvcdVertex* A = m_verticesA;
    zvcdVertex* B = m_verticesBinB;
    auto padB = [&](int dst, int src) { copyB(dst, src); };
    int pairs;
    // The solver takes pairs of one A and one B vertex, so the shorter side is padded with repeats
    // until the pairs span the set.
    if (m_dimB == 4)
    {
        A[1] = A[2] = A[3] = A[0];
        pairs = 4;
    }
    else if (m_dimB == 3)
    {
        if (m_dimA >= 2)
        {
            // The second vertex is saved to slot 3 before slot 1 is overwritten. The pairs become
            // (a0, b0), (a0, b1), (a0, b2), (a1, b0).
            A[3] = A[1];
            padB(3, 0);
            A[1] = A[2] = A[0];
            pairs = 4;
        }
        else
        {
            A[1] = A[2] = A[0];
            pairs = 3;
        }
    }
    else if (m_dimA == 4)
    {
        padB(3, 0);
        padB(1, 0);
        padB(2, 0);
        pairs = 4;
    }
    else if (m_dimA == 3)
    {
        if (m_dimB >= 2)
        {
            A[3] = A[0];
            padB(3, 1);
            padB(1, 0);
            padB(2, 0);
            pairs = 4;
        }
        else
        {
            padB(1, 0);
            padB(2, 0);
            pairs = 3;
        }
    }
    else
    {
        const int a = zvClamp(m_dimA, 0, 2), b = zvClamp(m_dimB, 0, 2);
        A[a] = A[a + 1] = A[0];
        padB(b, 0);
        padB(b + 1, 0);
        // Smaller sets hand over just their first pair and leave the completion of the simplex to
        // the solver.
        pairs = 1;
    }

    zvVector4f minkowski[4];
    for (int k = 0; k < pairs; ++k)
    {
        zvVector4f bInA;
        bInA.setTransformedPos(aTb, B[k]);
        minkowski[k].setSub(A[k], bInA);
    }
    zvpGskOut out;
    const int r = zvpConvexPenetrationUtil::solvePenetration(shapeA, shapeB, aTb, 1e-4f, m_verticesA, m_verticesBinB, minkowski,
                                                             pairs, out);
    // The backup fills only entry 0 of both arrays, so the feature becomes a vertex pair.
    if (r == zvpConvexPenetrationUtil::STATUS_BACKUP)
    {
        m_dimA = 1;
        m_dimB = 1;
        m_featureChange = 1;
        m_verticesBinA[0].setTransformedPos(aTb, m_verticesBinB[0]);
    }
    else
    {
        m_dimA = 3;
        m_dimB = 3;
        // The three result pairs may repeat a vertex on one side, and repeats are removed by id.
        // Ids (5, 5, 7) pass this test, then the next one moves the 7 to slot 0 and leaves (7, 5);
        // (5, 5, 5) ends as a single vertex.
        if (A[1].getId() == A[2].getId() || A[0].getId() == A[2].getId())
            m_dimA = 2;
        if (A[0].getId() == A[1].getId())
        {
            m_dimA -= 1;
            A[0] = A[m_dimA];
        }
        if (B[1].getId() == B[2].getId() || B[0].getId() == B[2].getId())
            m_dimB = 2;
        if (m_dimB >= 2 && B[0].getId() == B[1].getId())
        {
            m_dimB -= 1;
            B[0] = B[m_dimB];
        }
        ZV_ASSERT(0x2a5e1d04, m_dimA >= 1 && m_dimB >= 1, "At least one element required");
        // The solver rewrote B's vertices in B's space only, so the copies in A's space are stale
        // until this loop. The w component is carried over because it holds the vertex id.
        for (int i = 0; i < m_dimB; ++i)
        {
            zvVector4f p;
            p.setTransformedPos(aTb, m_verticesBinB[i]);
            m_verticesBinA[i].setXYZ_W(p, m_verticesBinB[i]);
        }
        if (m_dimA + m_dimB > 4)
            reduceAfterPenetration();
        // getClosestPoint takes its point for two edges from the stored segment result, which must
        // therefore match the final vertices.
        if (m_dimA == 2 && m_dimB == 2)
            edgeEdge(m_verticesA[0], m_verticesA[1], m_verticesBinA[0], m_verticesBinA[1]);
        m_featureChange = 1;
    }
    m_closestDir = out.m_normalInA;
}

zvpGskStatus zvpGsk::getClosestFeature(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                       zvVector4f& planeOut)
{
    ZV_ASSERT(0x2a5e1d04, m_dimB >= 1, "At least one element required");
    // The ids come from an earlier query, but aTb may have changed since then, so B's vertices are
    // placed in A's space anew.
    for (int i = 0; i < m_dimB; ++i)
    {
        zvVector4f p;
        p.setTransformedPos(aTb, m_verticesBinB[i]);
        m_verticesBinA[i].setXYZ_W(p, m_verticesBinB[i]);
    }
    zvReal eps = 1.1920929e-10f;
    bool touching = false;
    for (int iteration = 1;; ++iteration)
    {
        // The relative tolerance doubles in every pass, so rounding cannot keep the loop alive: it
        // starts near 2.4e-10 and reaches about 0.13 in pass 30.
        eps *= 2.0f;
        const int dims0 = m_dimA + m_dimB;
        m_lastSide = 0;
        const ReduceDimensionResult res = reduceDimension();
        m_featureChange |= (m_dimA + m_dimB - dims0);
        if (res == ENCLOSED)
        {
            touching = true;
            break;
        }
        const zvVector4f dir = m_closestDir;
        const zvReal X = dot3(dir, dir);
        const zvReal d = dot3(sub(m_verticesA[0], m_verticesBinA[0]), dir);
        // d is the gap times the length of dir, so d * |d| / X is the signed squared gap. A
        // negative or tiny gap counts as contact, and so does a direction too short to be used.
        if (d * std::fabs(d) <= eps * X || X < eps)
        {
            touching = true;
            break;
        }
        const zvReal limit = eps * X;

        auto tryA = [&]() -> bool {
            if (m_dimA == m_maxDimA || m_lastSide == 1 || m_dimA >= 4)
                return false;
            const zvVector4f negDir = negated(dir);
            // The candidate is written one slot past the current set, so a rejected vertex changes
            // nothing as long as the count stays.
            zvcdVertex& v = m_verticesA[m_dimA];
            shapeA->getSupportingVertex(negDir, v);
            auto gain = [&](int k) {
                const zvReal t = dot3(sub(v, m_verticesA[k]), negDir);
                return t * std::fabs(t);
            };
            // The new vertex has to lie further towards B than each current one by more than the
            // tolerance. A support query that returns a vertex already in the set gains zero
            // against it and is refused. The negated comparisons refuse NaN as well.
            if (!(gain(0) > limit))
                return false;
            if (m_dimA == 2 && !(gain(1) >= limit))
                return false;
            if (m_dimA == 3 && (!(gain(2) >= limit) || !(gain(1) >= limit)))
                return false;
            for (int i = 0; i < m_dimA; ++i)
                ZV_ASSERT(0x2a5e1d05, v.getId() != m_verticesA[i].getId(), "m_verticesA[m_dimA].getId() != m_verticesA[i].getId()");
            m_dimA += 1;
            m_featureChange = 1;
            return true;
        };
        auto tryB = [&]() -> bool {
            if (m_dimB == m_maxDimB || m_lastSide == -1 || m_dimB >= 4)
                return false;
            // The query and the gain test run in B's own space; a vertex is transformed into A's
            // space only after it has been accepted.
            zvVector4f dirB;
            dirB.setRotatedInverseDir(aTb.getRotation(), dir);
            zvcdVertex& v = m_verticesBinB[m_dimB];
            shapeB->getSupportingVertex(dirB, v);
            auto gain = [&](int k) {
                const zvReal t = dot3(sub(v, m_verticesBinB[k]), dirB);
                return t * std::fabs(t);
            };
            if (!(gain(0) > limit))
                return false;
            if (m_dimB == 2 && !(gain(1) >= limit))
                return false;
            if (m_dimB == 3 && (!(gain(2) >= limit) || !(gain(1) >= limit)))
                return false;
            for (int i = 0; i < m_dimB; ++i)
                ZV_ASSERT(0x2a5e1d06, v.getId() != m_verticesBinB[i].getId(),
                          "m_verticesBinB[m_dimB].getId() != m_verticesBinB[i].getId()");
            zvVector4f p;
            p.setTransformedPos(aTb, v);
            m_verticesBinA[m_dimB].setXYZ_W(p, v);
            m_dimB += 1;
            m_featureChange = 1;
            return true;
        };
        // One vertex is added per pass, and the side asked first alternates so that both shapes
        // approach. If neither can improve, the current feature is the closest one.
        const bool extended = (iteration & 1) ? (tryA() || tryB()) : (tryB() || tryA());
        if (!extended)
            break;
    }

    if (touching)
    {
        if (m_doNotHandlePenetration)
        {
            // Five vertices are cut to a triangle and a point so that the ids fit the four cache
            // entries. This exit leaves planeOut unwritten.
            if (m_dimA + m_dimB > 4)
            {
                if (m_dimA > m_dimB)
                {
                    m_dimA = 3;
                    m_dimB = 1;
                }
                else
                {
                    m_dimA = 1;
                    m_dimB = 3;
                }
            }
            return ZVP_GSK_PENETRATING;
        }
        handlePenetration(shapeA, shapeB, aTb);
    }

    const zvVector4f n = normalizedOrZero(m_closestDir);
    zvVector4f plane;
    // The distance in w is measured between the first vertices along n and is negative after
    // penetration.
    plane.setXYZ_W(n, zvSimdReal(dot3(sub(m_verticesA[0], m_verticesBinA[0]), n)));
    m_closestDir = plane;
    planeOut = plane;
    return ZVP_GSK_OK;
}

void zvpGsk::getClosestPoint(const zvVector4f& plane, zvpGskOut& out) const
{
    out.m_normalInA = plane;
    out.m_distance = plane.getComponent<3>();
    if (m_dimA == 1)
        out.m_pointAinA = m_verticesA[0];
    else if (m_dimB == 1)
        out.m_pointAinA.setAddMul(m_verticesBinA[0], plane, plane.getW());
    else
    {
        ZV_ASSERT(0x2a5e1d07, m_dimA == 2 && m_dimB == 2, "m_dimA == 2 && m_dimB == 2");
        out.m_pointAinA = m_edgeEdgeResult.m_closestPointA;
    }
}

namespace
{
    /// Ids rotated cyclically so the highest comes first.
    void writeRotated(const zvcdVertex* v, int n, zvUint16* out)
    {
        // Rotating instead of sorting gives a triangle a fixed first id without changing its
        // winding: (3, 9, 5) is stored as (9, 5, 3).
        int first = 0;
        for (int i = 1; i < n; ++i)
            if (v[i].getId() > v[first].getId())
                first = i;
        for (int i = 0; i < n; ++i)
            out[i] = zvUint16(v[(first + i) % n].getId());
    }
}

void zvpGsk::writeToCache(zvpGskCache& cache) const
{
    // The clamps limit the ids written to four. B's ids follow A's directly, which is the layout
    // init reads back.
    const int dimA = zvClamp(m_dimA, 1, 3);
    const int dimB = zvClamp(m_dimB, 1, 4 - dimA);
    cache.m_dimA = zvUint8(m_dimA);
    cache.m_dimB = zvUint8(m_dimB);
    writeRotated(m_verticesA, dimA, cache.m_vertexIds);
    writeRotated(m_verticesBinB, dimB, cache.m_vertexIds + dimA);
}

void zvpGsk::init(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb, zvpGskCache& cache)
{
    ZV_ASSERT(0x2a5e1d09, unsigned(cache.m_dimA + cache.m_dimB) <= 4, "unsigned(cache.m_dimA + cache.m_dimB) <= 4");
    if (!cache.isValid())
    {
        ZV_ASSERT(0x2a5e1d08, false, "invalid cache dimensions " << int(cache.m_dimA) << " " << int(cache.m_dimB));
        // Loading such a cache would write past the four-entry vertex arrays.
        const zvUint8 flags = cache.m_gskFlags;
        cache.init(shapeA, shapeB, aTb);
        cache.m_gskFlags = flags;
    }
    m_dimA = cache.m_dimA;
    m_dimB = cache.m_dimB;
    // The limits on growth share one byte, A's in the low four bits and B's in the high four: 0x43
    // allows three vertices on A and four on B.
    m_maxDimA = cache.m_maxDims & 15;
    m_maxDimB = cache.m_maxDims >> 4;
    // Penetration handling is on after every init, so a caller that wants the early
    // ZVP_GSK_PENETRATING answer has to set this member afterwards.
    m_doNotHandlePenetration = 0;
    m_featureChange = 0;
    m_lastDimB = 0;
    m_lastSide = 0;
    m_closestDir.setZero();
    m_triangleAreas.setZero();
    shapeA->convertVertexIdsToVertices(cache.m_vertexIds, m_dimA, m_verticesA);
    shapeB->convertVertexIdsToVertices(cache.m_vertexIds + m_dimA, m_dimB, m_verticesBinB);
}

zvResult zvpGsk::getClosestPointUsingCache(const GetClosesetPointInput& input, zvpGskCache& cache, zvVector4f& separatingNormalOut,
                                           zvVector4f& pointOut)
{
    zvpGsk gsk;
    gsk.init(input.m_shapeA, input.m_shapeB, *input.m_aTb, cache);
    zvVector4f plane;
    gsk.getClosestFeature(input.m_shapeA, input.m_shapeB, *input.m_aTb, plane);
    // The cache is updated before the distance test, so a pair that is too far apart still starts
    // its next query from the latest feature.
    if (gsk.m_featureChange)
        gsk.writeToCache(cache);

    const zvReal radiusA = input.m_shapeA->m_radius;
    const zvReal radiusB = input.m_shapeB->m_radius;
    // The cores' distance less both radii is the distance of the rounded surfaces. The normal and
    // this distance are written on failure too, the point only on success.
    const zvReal dist = plane.getComponent<3>() - radiusA - radiusB;
    zvVector4f nWorld;
    nWorld.setRotatedDir(input.m_transformA->getRotation(), plane);
    separatingNormalOut.setXYZ_W(nWorld, zvSimdReal(dist));
    if (dist >= input.m_tolerance)
        return ZV_FAILURE;

    // The point is on B's rounded surface in all three cases. With a core distance of 0.1 and a
    // radius of 0.05 for B, A's vertex moves by 0.05 - 0.1 = -0.05 along the normal, towards B.
    zvVector4f p;
    if (gsk.m_dimA == 1)
        p.setAddMul(gsk.m_verticesA[0], plane, zvSimdReal(radiusB - plane.getComponent<3>()));
    else if (gsk.m_dimB == 1)
        p.setAddMul(gsk.m_verticesBinA[0], plane, zvSimdReal(radiusB));
    else
        p.setAddMul(gsk.m_edgeEdgeResult.m_closestPointA, plane, zvSimdReal(radiusB - plane.getComponent<3>()));
    pointOut.setTransformedPos(*input.m_transformA, p);
    return ZV_SUCCESS;
}

void zvpGsk::calcFeaturePlane(const zvVector4f* A, const zvVector4f* B, int dimA, int dimB, const zvVector4f& hint, zvVector4f& pointOut,
                              zvVector4f& planeOut)
{
    // Rebuilds plane and point from a known feature without searching. The hint serves as the
    // normal wherever the feature does not supply a better one. With no vertices on either side
    // both outputs stay as they were.
    const zvVector4f ab = sub(A[0], B[0]);
    auto hintPlane = [&]() { planeOut.setXYZ_W(hint, zvSimdReal(dot3(ab, hint))); };
    switch (dimA * 8 + dimB)
    {
        case 0:
            return;
        case 9:
        {
            const zvReal len2 = dot3(ab, ab);
            // For a unit hint this asks that the cosine between ab and hint be at least len /
            // 1000, so an offset pointing away from the hint, or nearly across it, is not used as
            // the normal. The second condition keeps a zero length out of the division.
            if (1000.0f * dot3(hint, ab) >= len2 && len2 > 0.0f)
            {
                const zvReal len = std::sqrt(len2);
                planeOut.setXYZ_W(scaled(ab, 1.0f / len), zvSimdReal(len));
            }
            else
                hintPlane();
            pointOut = A[0];
            return;
        }
        case 10:
            hintPlane();
            pointOut = A[0];
            return;
        case 17:
            hintPlane();
            // B's vertex is moved along the hint into the plane through A[0], which gives the
            // point on A's side.
            pointOut.setSubMul(B[0], hint, zvSimdReal(dot3(sub(B[0], A[0]), hint)));
            return;
        case 18:
        {
            zvLineSegmentUtil::ClosestLineSegLineSegResult r;
            zvLineSegmentUtil::closestLineSegLineSeg(A[0], sub(A[1], A[0]), B[0], sub(B[1], B[0]), r);
            hintPlane();
            pointOut = r.m_closestPointA;
            return;
        }
        case 11:
        case 25:
        {
            const zvVector4f* T = dimA == 1 ? B : A;
            // The triangle's winding is arbitrary here, so the hint decides the side. A triangle
            // without area yields a zero normal and a distance of 0.
            zvVector4f n = normalizedOrZero(cross(sub(T[1], T[0]), sub(T[2], T[0])));
            if (dot3(n, hint) < 0.0f)
                n = negated(n);
            const zvReal d = dot3(ab, n);
            planeOut.setXYZ_W(n, zvSimdReal(d));
            if (dimA == 1)
                pointOut = A[0];
            else
                pointOut.setAddMul(B[0], n, zvSimdReal(d));
            return;
        }
        default:
            ZV_ASSERT(0x2a5e1d40, false, "0");
            return;
    }
}
