/*
 * Shrinks a simplex, given as up to four vertices of A and of B, to the features nearest each
 * other and yields the next direction p, or reports penetration. reduceDimension switches on the
 * pair of dimensions, lets a helper drop vertices in place, and loops until a case settles. Kept
 * vertices are moved to the front slots, since only the first dimA and dimB entries count.
 * m_lastDimB and m_triangleAreas carry over from one reduction to the next and tell the
 * segment-triangle case what changed, so calls must follow the order of the iteration.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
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
    ZV_FORCE_INLINE float dot3(const zvVector4f& a, const zvVector4f& b) { return a.dot<3>(b).getReal(); }
    // A zero input gives 0 instead of infinity, so degenerate shapes yield a zero factor.
    ZV_FORCE_INLINE float rcpFast(float x) { return zvSimdReal(x).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>().getReal(); }
    // The SSE estimate has only about 12 good bits. That is enough where the result merely scales
    // a direction; the zero test avoids the infinity the instruction would return.
    ZV_FORCE_INLINE float rcpEstimate(float x)
    {
        return x == 0.0f ? 0.0f : _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    }

    const signed char s_triangleRegion[8] = {-1, 0, 1, -6, 2, -7, -8, -1};

    /// A point of the triangle's plane strictly inside it (edges and vertices count as outside).
    bool pointStrictlyInsideTriangle(const zvVector4f& p, const zvcdVertex* t)
    {
        // The normal comes from the same winding as the edge tests, so the result does not depend
        // on the vertex order. A triangle without area has a zero normal and contains no point.
        const zvVector4f n = cross(sub(t[1], t[0]), sub(t[2], t[0]));
        const float e0 = dot3(cross(sub(t[1], t[0]), sub(p, t[0])), n);
        const float e1 = dot3(cross(sub(t[2], t[1]), sub(p, t[1])), n);
        const float e2 = dot3(cross(sub(t[0], t[2]), sub(p, t[2])), n);
        return e0 > 0.0f && e1 > 0.0f && e2 > 0.0f;
    }

    // Expects plane distances of opposite sign, which keeps the divisor away from zero. With d0 =
    // 3 and d1 = -1 the factor is 3 / 4, three quarters of the way to e1.
    zvVector4f segmentCrossing(const zvVector4f& e0, const zvVector4f& e1, float d0, float d1)
    {
        const float t = d0 * rcpFast(d0 - d1);
        zvVector4f r;
        r.setAddMul(e0, sub(e1, e0), zvSimdReal(t));
        return r;
    }

    float segmentSegmentDistanceSquared(const zvVector4f& aStart, const zvVector4f& aDir, const zvVector4f& bStart, const zvVector4f& bDir)
    {
        zvLineSegmentUtil::ClosestLineSegLineSegResult r;
        zvLineSegmentUtil::closestLineSegLineSeg(aStart, aDir, bStart, bDir, r);
        return r.m_distanceSquared;
    }
}

// Tests q against the three edges and returns a mask in which bit i is set when q lies on the
// inner side of the edge opposite t[i]. The products are negative inside, so 7 means q projects
// into the triangle and a point on an edge counts as outside. Mask 3 means q is beyond the edge
// t[0]t[1] only.
int zvcdGskImpl::checkPointTriangle(const zvVector4f& q, zvcdVertex* t, bool oriented, zvVector4f& p)
{
    zvVector4f n = cross(sub(t[2], t[1]), sub(t[0], t[2]));
    float a0 = dot3(cross(sub(q, t[1]), sub(t[2], t[1])), n);
    float a1 = dot3(cross(sub(q, t[2]), sub(t[0], t[2])), n);
    const float a2 = dot3(cross(sub(q, t[0]), sub(t[1], t[0])), n);
    const int mask = (a0 < 0.0f ? 1 : 0) | (a1 < 0.0f ? 2 : 0) | (a2 < 0.0f ? 4 : 0);
    // Turns the normal to point from B to A. Swapping t[0] and t[1] reverses the winding to match,
    // and their two areas must swap with them; a2 belongs to the edge between them and stays. The
    // tetrahedron test later relies on this winding.
    if (oriented && mask == 7 && dot3(sub(m_verticesA[0], m_verticesBinA[0]), n) < 0.0f)
    {
        n.setNeg<4>(n);
        const zvcdVertex tmp = t[0];
        t[0] = t[1];
        t[1] = tmp;
        const float ta = a0;
        a0 = a1;
        a1 = ta;
    }
    // Kept for reduceSegmentTriangle, which compares these areas with those of the next point.
    m_triangleAreas.set(a0, a1, a2, 0.0f);
    // p is written for each mask, not just 7, so callers that go on to another feature must
    // overwrite it.
    if (oriented)
        p = n;
    return mask;
}

// Returns the index of the vertex to replace by t[3], or -1 when q is inside or practically on the
// surface. The result 3 means that q does not project into the base t[0]t[1]t[2]; the caller then
// copies t[3] onto itself and so simply drops it.
int zvcdGskImpl::checkPointTetrahedron(const zvVector4f& q, const zvcdVertex* t, zvSimdReal sign, bool baseTest) const
{
    if (baseTest)
    {
        const zvVector4f n = cross(sub(t[2], t[1]), sub(t[0], t[2]));
        const float a0 = dot3(cross(sub(q, t[1]), sub(t[2], t[1])), n);
        const float a1 = dot3(cross(sub(q, t[2]), sub(t[0], t[2])), n);
        const float a2 = dot3(cross(sub(q, t[0]), sub(t[1], t[0])), n);
        if (!(a0 < 0.0f && a1 < 0.0f && a2 < 0.0f))
            return 3;
    }
    zvVector4f normals[3];
    // normals[i] belongs to the side face opposite t[i]. The sign makes them count as outward on
    // both sides: the base normal points from B to A, so a new vertex of B lies on its positive
    // side and one of A on its negative side.
    normals[0] = cross(sub(t[2], t[1]), sub(t[3], t[1]));
    normals[1] = cross(sub(t[0], t[2]), sub(t[3], t[2]));
    normals[2] = cross(sub(t[1], t[0]), sub(t[3], t[0]));
    const zvVector4f qt3 = sub(q, t[3]);
    const float s = sign.getReal();
    float v[3], d[3];
    for (int i = 0; i < 3; ++i)
    {
        v[i] = s * dot3(qt3, normals[i]);
        const float n2 = dot3(normals[i], normals[i]);
        // Squared distance to the face plane that keeps its sign, without a square root: v = -6
        // and n2 = 4 give -9. A face without area gets the largest value, so its opposite vertex
        // is the first choice for replacement.
        d[i] = n2 > 0.0f ? v[i] * std::fabs(v[i]) * rcpFast(n2) : 3.40282e38f;
    }
    int k = 0;
    float m = d[0];
    for (int i = 1; i < 3; ++i)
    {
        // On a tie the later face wins.
        if (d[i] >= m)
        {
            m = d[i];
            k = i;
        }
    }
    // The limit applies to a squared distance, so q within about 0.001 outside the faces still
    // counts as inside.
    if (m < 1e-6f)
        return -1;
    float second = -3.40282e38f;
    for (int i = 0; i < 3; ++i)
        if (i != k && d[i] > second)
            second = d[i];
    // A negative second value passes at once, since m is positive here. With m = 1 and second =
    // 0.95 the bound is 1.045, and the choice goes to the edge test.
    if (m > 1.1f * second)
        return k;

    // Faces within ten percent of each other: decide by the edge projections.
    int mask = (v[0] >= 0.0f ? 1 : 0) | (v[1] >= 0.0f ? 2 : 0) | (v[2] >= 0.0f ? 4 : 0);
    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3, mm = (i + 2) % 3;
        // Faces i and j share the edge from t[mm] to t[3]. When q is outside both, one of the two
        // bits is cleared, so a single face is left after the loop.
        if ((mask & (1 << i)) && (mask & (1 << j)))
        {
            const zvVector4f qm = sub(q, t[mm]);
            const zvVector4f tm3 = sub(t[3], t[mm]);
            const zvVector4f im = sub(t[i], t[mm]);
            const zvVector4f jm = sub(t[j], t[mm]);
            const float r = dot3(qm, im), sv = dot3(qm, jm), g = dot3(tm3, im), h = dot3(tm3, jm);
            if (r * h < sv * g)
                mask &= ~(1 << j);
            else
                mask &= ~(1 << i);
        }
    }
    if (mask == 0)
        return -1;
    return (mask & 1) ? 0 : ((mask & 2) ? 1 : 2);
}

// Returns 2 when q projects strictly between the ends, else 1 with the nearer end moved to s[0]. p
// points from B to A in both cases, which is why the side of the segment matters.
int zvcdGskImpl::reducePointSegment(const zvVector4f& q, zvcdVertex* s, bool segmentIsB, int segmentDim, zvVector4f& p) const
{
    ZV_ASSERT(0x6C2B1A40, segmentDim == 2, "dimB == 2");
    const zvVector4f d = sub(s[1], s[0]);
    const zvVector4f s0q = sub(s[0], q);
    const zvVector4f s1q = sub(s[1], q);
    const float t1 = dot3(s1q, d);
    const float t0 = dot3(s0q, d);
    if (t0 * t1 < 0.0f)
    {
        zvVector4f v;
        // Weighting each end by the other's projection gives the vector from q to the nearest
        // point times the squared length of d, without a division. For s0 = (0,0,0), s1 = (2,0,0)
        // and q = (1,1,0), t0 is -2, t1 is 2 and v is (0,-4,0).
        v.setMul(s0q, zvSimdReal(t1));
        v.subMul(s1q, zvSimdReal(t0));
        const zvSimdReal inv(rcpEstimate(dot3(d, d)));
        // The double cross product removes any rounding part of v along d, and the order of the
        // factors sets the sign. It also multiplies by the squared length of d, which inv takes
        // out again.
        p = segmentIsB ? cross(d, cross(d, v)) : cross(cross(d, v), d);
        p.mul(inv);
        return 2;
    }
    // q lies at or beyond s[1]. In the remaining case it lies at or before s[0], which is already
    // in place.
    if (t1 <= 0.0f)
        s[0] = s[1];
    p = segmentIsB ? sub(q, s[0]) : sub(s[0], q);
    return 1;
}

// Returns 0 when e[0] now holds the end that faces the triangle, 1 when the segment pierces it,
// and 2 when t[0] and t[1] now hold the edge to go on with. newTriangle says whether the triangle
// or the segment got the latest vertex, with t[2] or e[1] being that vertex.
int zvcdGskImpl::reduceSegmentTriangle(zvcdVertex* e, zvcdVertex* t, bool newTriangle, zvVector4f& p)
{
    if (newTriangle)
    {
        const zvVector4f n = cross(sub(t[1], t[2]), sub(t[0], t[2]));
        const float d0 = dot3(sub(e[0], t[0]), n);
        const float d1 = dot3(sub(e[1], t[0]), n);
        bool tryEdges = false;
        if (d0 * d1 < 0.0f)
        {
            if (pointStrictlyInsideTriangle(segmentCrossing(e[0], e[1], d0, d1), t))
                return 1;
            // The segment crosses the plane outside the triangle, so testing an end against the
            // face is skipped.
            tryEdges = true;
        }
        if (!tryEdges)
        {
            // Squares compare the plane distances without regard to side; a tie takes e[1].
            const zvcdVertex star = (d0 * d0 < d1 * d1) ? e[0] : e[1];
            if (checkPointTriangle(star, t, true, p) == 7)
            {
                e[0] = star;
                return 0;
            }
        }
        const zvVector4f dirE = sub(e[1], e[0]);
        // Only the two edges through the new vertex t[2] compete, as t[0]t[1] was already part of
        // the previous simplex. A tie keeps t[1].
        const float q1 = segmentSegmentDistanceSquared(e[0], dirE, t[2], sub(t[1], t[2]));
        const float q2 = segmentSegmentDistanceSquared(e[0], dirE, t[2], sub(t[0], t[2]));
        const zvcdVertex x = q1 > q2 ? t[0] : t[1];
        const zvcdVertex t2 = t[2];
        t[0] = x;
        t[1] = t2;
        return 2;
    }

    // p must still be the normal of this unchanged triangle from the previous reduction.
    const float d0 = dot3(sub(e[0], t[0]), p);
    const float d1 = dot3(sub(e[1], t[0]), p);
    if (d0 * d1 < 0.0f && pointStrictlyInsideTriangle(segmentCrossing(e[0], e[1], d0, d1), t))
        return 1;
    alignas(16) float oldA[4];
    alignas(16) float newA[4];
    // The old areas must be saved before checkPointTriangle overwrites the member. The call passes
    // false so that neither the winding nor p changes, which would make old and new areas
    // incomparable.
    m_triangleAreas.store<4, ZV_IO_VECTOR_ALIGNED>(oldA);
    zvVector4f unusedP;
    const int r = checkPointTriangle(e[1], t, false, unusedP);
    m_triangleAreas.store<4, ZV_IO_VECTOR_ALIGNED>(newA);
    if (r == 7)
    {
        e[0] = e[1];
        return 0;
    }
    enum Keep
    {
        KEEP_01,
        KEEP_02,
        KEEP_21
    };
    Keep keep = KEEP_21;
    // Masks 3, 5 and 6 leave one edge crossed, so that edge is kept. For 1, 2 and 4 the new point
    // is beyond two edges, and the one crossed first on the way from the old point wins. In case
    // 1, a1 going from -4 to 2 and a2 from -1 to 3 compares -6 > -16 and keeps t[0]t[1], which is
    // crossed at 0.25 rather than 0.67.
    switch (r)
    {
        case 3: keep = KEEP_01; break;
        case 5: keep = KEEP_02; break;
        case 6: keep = KEEP_21; break;
        case 1: keep = (oldA[2] * (newA[1] - oldA[1]) > oldA[1] * (newA[2] - oldA[2])) ? KEEP_01 : KEEP_02; break;
        case 2: keep = (oldA[0] * (newA[2] - oldA[2]) > oldA[2] * (newA[0] - oldA[0])) ? KEEP_21 : KEEP_01; break;
        case 4: keep = (oldA[1] * (newA[0] - oldA[0]) > oldA[0] * (newA[1] - oldA[1])) ? KEEP_02 : KEEP_21; break;
        default: keep = KEEP_21; break;
    }
    // KEEP_01 needs no move, because the wanted edge already fills the first two slots.
    if (keep == KEEP_02)
        t[1] = t[2];
    else if (keep == KEEP_21)
        t[0] = t[2];
    return 2;
}

// Expects the vertices in the first dimA and dimB slots and changes both dimensions in place. On
// REDUCE_DIMENSION_OK, p is the direction for the settled feature and m_lastDimB is updated; on
// penetration, p must not be used.
int zvcdGskImpl::reduceDimension(int& dimA, int& dimB, zvVector4f& p, bool baseTest)
{
    zvcdVertex* a = m_verticesA;
    zvcdVertex* b = m_verticesBinA;
    for (;;)
    {
        // Packs both dimensions into one number: a segment of A and a triangle of B give 2 * 8 + 3
        // = 19.
        const int code = dimA * 8 + dimB;
        switch (code)
        {
            case 9:
                p = sub(a[0], b[0]);
                m_lastDimB = dimB;
                return REDUCE_DIMENSION_OK;
            case 10:
                dimB = reducePointSegment(a[0], b, true, dimB, p);
                m_lastDimB = dimB;
                return REDUCE_DIMENSION_OK;
            case 17:
                dimA = reducePointSegment(b[0], a, false, dimA, p);
                m_lastDimB = dimB;
                return REDUCE_DIMENSION_OK;
            case 11:
            case 25:
            {
                const bool triIsB = code == 11;
                zvcdVertex* t = triIsB ? b : a;
                int& triDim = triIsB ? dimB : dimA;
                const zvVector4f q = triIsB ? a[0] : b[0];
                const int mask = checkPointTriangle(q, t, true, p);
                if (mask == 7)
                {
                    m_lastDimB = dimB;
                    return REDUCE_DIMENSION_OK;
                }
                if (triIsB)
                    ZV_ASSERT(0x6C2B1A41, dimB == 3, "dimB == 3");
                else
                    ZV_ASSERT(0x6C2B1A42, dimA == 3, "dimA == 3");
                // The inside case has returned, so at least one vertex goes. The code below moves
                // the kept ones into slots 0 and 1.
                triDim = 2;
                const int v = s_triangleRegion[mask];
                if (v == -1)
                {
                    dimA = dimB = 1;
                    p = sub(a[0], b[0]);
                    m_lastDimB = dimB;
                    return REDUCE_DIMENSION_OK;
                }
                if (v < 0)
                {
                    // Only one edge separates q from the triangle, and v + 8 is the slot that t[2]
                    // fills. Mask 5 gives -7 and slot 1, which keeps t[0] and t[2]; mask 3 gives
                    // slot 2, a copy onto itself that keeps t[0] and t[1].
                    t[v + 8] = t[2];
                    continue;
                }
                // q is beyond both edges that meet at t[c]. The dot products tell along which of
                // them, if either, the nearest point can lie.
                const int c = v, e = (c + 2) % 3;
                int f = (c + 1) % 3;
                const zvVector4f w = sub(q, t[c]);
                const float we = dot3(w, sub(t[e], t[c]));
                const float wf = dot3(w, sub(t[f], t[c]));
                if (we < 0.0f)
                {
                    t[e] = t[2];
                    if (wf < 0.0f)
                    {
                        // Both edges lead away from q, so t[c] alone must reach slot 0. With c =
                        // 1, f is 2 and becomes 0, and t[1] moves to slot 0; with c = 2, t[2] has
                        // just been copied to slot 1 and moves on from there.
                        if (f == 2)
                            f = e;
                        t[f] = t[1];
                        dimA = dimB = 1;
                        p = sub(a[0], b[0]);
                        m_lastDimB = dimB;
                        return REDUCE_DIMENSION_OK;
                    }
                }
                else
                {
                    t[f] = t[2];
                }
                continue;
            }
            case 12:
            {
                const int i = checkPointTetrahedron(a[0], b, zvSimdReal_1, baseTest);
                if (i < 0)
                    return REDUCE_DIMENSION_PENETRATION;
                // The newest vertex replaces the one opposite the chosen face, and the resulting
                // triangle is tested again as code 11.
                b[i] = b[3];
                dimB = 3;
                continue;
            }
            case 33:
            {
                const int i = checkPointTetrahedron(b[0], a, zvSimdReal_Minus1, baseTest);
                if (i < 0)
                    return REDUCE_DIMENSION_PENETRATION;
                a[i] = a[3];
                dimA = 3;
                continue;
            }
            case 18:
            {
                const zvVector4f dA = sub(a[1], a[0]);
                const zvVector4f dB = sub(b[1], b[0]);
                const zvVector4f n = cross(dA, dB);
                const zvVector4f qA = cross(n, dA);
                const zvVector4f qB = cross(n, dB);
                const zvVector4f ab = sub(a[0], b[0]);
                // v0 and v1 add up to the squared length of n, and so do v2 and v3. v0 over its
                // sum is the position of the nearest point along A, and v2 over its sum the one
                // along B, so all four positive means both points are inside their segments.
                const float v0 = dot3(ab, qB), v1 = dot3(sub(b[0], a[1]), qB);
                const float v2 = dot3(ab, qA), v3 = dot3(sub(b[1], a[0]), qA);
                const int m = (v0 > 0.0f ? 1 : 0) | (v1 > 0.0f ? 2 : 0) | (v2 > 0.0f ? 4 : 0) | (v3 > 0.0f ? 8 : 0);
                if (m == 15)
                {
                    // With v0 = 1 and v1 = 3 the point lies a quarter of the way along A.
                    const float t = v0 * rcpFast(v0 + v1);
                    m_pointOnA.setAddMul(a[0], dA, zvSimdReal(t));
                    // Flips n where needed so that it points from B to A.
                    p.setFlipSign(n, ab.dot<3>(n));
                    m_lastDimB = dimB;
                    return REDUCE_DIMENSION_OK;
                }
                // Exactly one failed test names the end to keep: here v3 is not positive, so B's
                // point lies at or beyond b[1]. The loop then fits the other segment to that
                // single vertex.
                if (m == 7)
                {
                    b[0] = b[1];
                    dimB = 1;
                    continue;
                }
                if (m == 11)
                {
                    dimB = 1;
                    continue;
                }
                if (m == 13)
                {
                    a[0] = a[1];
                    dimA = 1;
                    continue;
                }
                if (m == 14)
                {
                    dimA = 1;
                    continue;
                }
                // Several failed tests do not tell which end wins, and parallel segments fail all
                // four because n is zero. The full segment routine decides, and its flags select
                // the ends: 1 and 2 for a[1] and a[0], 4 and 8 for b[1] and b[0].
                zvLineSegmentUtil::ClosestLineSegLineSegResult r;
                const int flags = zvLineSegmentUtil::closestLineSegLineSeg(a[0], dA, b[0], dB, r);
                m_pointOnA = r.m_closestPointA;
                if (flags != 0)
                {
                    if (flags & 1)
                    {
                        a[0] = a[1];
                        dimA = 1;
                    }
                    else if (flags & 2)
                        dimA = 1;
                    if (flags & 4)
                    {
                        b[0] = b[1];
                        dimB = 1;
                    }
                    else if (flags & 8)
                        dimB = 1;
                    continue;
                }
                p.setFlipSign(n, ab.dot<3>(n));
                m_lastDimB = dimB;
                return REDUCE_DIMENSION_OK;
            }
            case 19:
            case 26:
            {
                const bool segIsA = code == 19;
                // A last dimB of 2 means the triangle has just grown from an edge, for both codes.
                // If it was 3 in code 19, or 1 in code 26, the segment is the new part.
                const int r = reduceSegmentTriangle(segIsA ? a : b, segIsA ? b : a, m_lastDimB == 2, p);
                if (r == 1)
                    return REDUCE_DIMENSION_PENETRATION;
                if (r == 2)
                {
                    dimA = dimB = 2;
                    continue;
                }
                // One end of the segment faces the triangle. reduceSegmentTriangle has put it in
                // slot 0, so lowering the dimension is enough.
                if (segIsA)
                    dimA = 1;
                else
                    dimB = 1;
                m_lastDimB = dimB;
                return REDUCE_DIMENSION_OK;
            }
            // Combinations without a case of their own, such as two triangles, are treated as
            // penetration.
            default:
                if (code == 0)
                    ZV_ASSERT(0x6C2B1A43, false, "0");
                return REDUCE_DIMENSION_PENETRATION;
        }
    }
}
