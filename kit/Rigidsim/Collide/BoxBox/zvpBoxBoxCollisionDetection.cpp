/*
 * Finds contacts between two boxes by comparing fifteen separating axes: three face normals of
 * each box and nine edge cross products. checkIntersection fills m_separations from the relative
 * translations, and findFeaturePointPair turns the axis of largest separation into a vertex-face
 * or edge-edge pair named by two bytes. calcClosestPoint does this once, while calcManifold first
 * rebuilds the remembered pairs from their bytes, then adds at most one searched pair and the
 * other corners of touching faces. The search overwrites m_separations, so each search needs a
 * fresh checkIntersection. Manifold entry k and output point k have to stay in step throughout.
 */
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>

#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr zvReal EPS = 1.1920929e-7f;
    constexpr zvReal EPS_SQUARED = 1.4210855e-14f;
    // Edge axes with an inverse length above this, so a sine below about 0.001 between the edges,
    // count as parallel.
    constexpr zvReal MAX_EDGE_INV_LENGTH = 999.99994f;
    // Normal components smaller than this are settled by the position of the boxes and not by
    // rounding noise.
    constexpr zvReal TIE_BIAS = 1e-5f;
    // Each attempt can reject one axis, so a search gives up after eight of the fifteen.
    constexpr int MAX_ATTEMPTS = 8;

    /// Lane j gets lane (j + S) mod 3 of v; w is carried.
    template <int S> ZV_FORCE_INLINE zvVector4f rotate(const zvVector4f& v)
    {
        if constexpr (S == 1)
            return zvVector4f(_mm_shuffle_ps(v.m_quad, v.m_quad, _MM_SHUFFLE(3, 0, 2, 1)));
        else
            return zvVector4f(_mm_shuffle_ps(v.m_quad, v.m_quad, _MM_SHUFFLE(3, 1, 0, 2)));
    }

    ZV_FORCE_INLINE zvVector4f absOf(const zvVector4f& v)
    {
        zvVector4f r;
        r.setAbs(v);
        return r;
    }

    /// Any of x, y, z greater than the limit.
    ZV_FORCE_INLINE bool anyGreater3(const zvVector4f& v, const zvVector4f& limit)
    {
        return v.greater(limit).getMask() & 7;
    }

    /// Bits 4 + k for the negative lanes of v (x, y, z).
    ZV_FORCE_INLINE zvUint32 signBits(const zvVector4f& v)
    {
        return zvUint32(v.lessZero().getMask() & 7) << 4;
    }

    /// Lanes +1, or -1 where bit 4 + k of the byte is set.
    ZV_FORCE_INLINE zvVector4f signsOf(zvUint32 byte)
    {
        return zvVector4f(byte & 0x10 ? -1.0f : 1.0f, byte & 0x20 ? -1.0f : 1.0f, byte & 0x40 ? -1.0f : 1.0f, 0.0f);
    }

    // Row i is A's axis i seen in B's space. The rotation is read by columns, so the rows come
    // from a transpose.
    struct Rows
    {
        zvVector4f m_r[3]; ///< rows of R: component j of row i is R_ij
        explicit Rows(const zvRotationf& rot)
        {
            __m128 c0 = rot.getColumn<0>().m_quad, c1 = rot.getColumn<1>().m_quad, c2 = rot.getColumn<2>().m_quad;
            __m128 c3 = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            m_r[0] = zvVector4f(c0);
            m_r[1] = zvVector4f(c1);
            m_r[2] = zvVector4f(c2);
        }
    };

    ZV_FORCE_INLINE zvVector4f rotatedInverse(const zvRotationf& r, const zvVector4f& v)
    {
        zvVector4f o;
        o.setRotatedInverseDir(r, v);
        return o;
    }
} // namespace

// Has to run before checkIntersection and findFeaturePointPair, which read both vectors. They are
// the same offset from A's centre to B's, once in A's axes and once in B's, so neither is negated.
void zvpBoxBoxCollisionDetection::calcRelativeTranslations()
{
    m_translationA = m_aTb.getTranslation();
    m_translationB.setRotatedInverseDir(m_aTb.getRotation(), m_translationA);
}

// Fails as soon as one axis separates the boxes by more than its limit; m_separations is then
// partly stale and must not be searched. The tolerance passed in governs the six face axes, while
// edge axes are always held against m_tolerance4.
zvResult zvpBoxBoxCollisionDetection::checkIntersection(const zvVector4f& tolerance)
{
    ZV_ASSERT(0x5B0B0A01, tolerance.getComponent(3) == zvSimdReal_Max.getReal(), "tolerance.getW() == zvSimdReal_Max");
    const zvRotationf& rot = m_aTb.getRotation();
    const zvVector4f& a = m_halfExtentsA;
    const zvVector4f& b = m_halfExtentsB;
    const zvVector4f& t = m_translationA;

    // Face axes of A: |t_k| - (a_k + sum_j |R_kj| b_j).
    zvVector4f reach = a;
    // The reach is A's half extent plus B's box projected on A's axes. Aligned boxes of half
    // extent 1 with t = (1.9, 0, 0) give separations (-0.1, -2, -2).
    reach.addMul(absOf(rot.getColumn<0>()), b.getX());
    reach.addMul(absOf(rot.getColumn<1>()), b.getY());
    reach.addMul(absOf(rot.getColumn<2>()), b.getZ());
    zvVector4f s;
    s.setSub(absOf(t), reach);
    if (anyGreater3(s, tolerance))
        return ZV_FAILURE;
    m_separations[0] = s;

    // Face axes of B: |u_k| - (b_k + sum_i |R_ik| a_i).
    reach.set(absOf(rot.getColumn<0>()).dot<3>(a), absOf(rot.getColumn<1>()).dot<3>(a),
              absOf(rot.getColumn<2>()).dot<3>(a), zvSimdReal_0);
    reach.add(b);
    s.setSub(absOf(m_translationB), reach);
    if (anyGreater3(s, tolerance))
        return ZV_FAILURE;
    m_separations[1] = s;

    // Edge axes e_i x c_j, lanes j.
    ZV_ASSERT(0x5B0B0A02, m_tolerance4.getComponent(3) == zvSimdReal_Max.getReal(),
              "m_tolerance4.getW() == zvSimdReal_Max");
    const Rows rows(rot);
    // Lane j of these holds B's half extents along its axes j + 1 and j + 2, the two that matter
    // for an edge along j.
    const zvVector4f b1 = rotate<1>(b), b2 = rotate<2>(b);
    zvVector4f minLen2;
    minLen2.setAll(EPS_SQUARED);
    zvVector4f maxInv, parallel;
    maxInv.setAll(MAX_EDGE_INV_LENGTH);
    parallel.setAll(PARALLEL_EDGE_SEPARATION);
    for (int i = 0; i < 3; ++i)
    {
        // The axis e_i x c_j has no component along i; its other two are -R_i2j and R_i1j. That is
        // why just rows i1 and i2 enter its length and its projection of t.
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const zvVector4f& r1 = rows.m_r[i1];
        const zvVector4f& r2 = rows.m_r[i2];
        zvVector4f len2;
        len2.setMul(r1, r1);
        len2.addMul(r2, r2);
        // Keeps the unchecked inverse root below away from zero when the edges are exactly
        // parallel; the floor still gives an inverse far above MAX_EDGE_INV_LENGTH.
        len2.setMax(len2, minLen2);
        zvVector4f p;
        p.setMul(r1, zvSimdReal(t.getComponent(i2)));
        p.subMul(r2, zvSimdReal(t.getComponent(i1)));
        p.setAbs(p);
        const zvVector4f ar = absOf(rows.m_r[i]);
        zvVector4f radii;
        // A adds its two half extents across edge i, B its two across edge j, each weighted by the
        // matching component of the unnormalized axis.
        radii.setMul(absOf(r2), zvSimdReal(a.getComponent(i1)));
        radii.addMul(absOf(r1), zvSimdReal(a.getComponent(i2)));
        radii.addMul(b1, rotate<2>(ar));
        radii.addMul(b2, rotate<1>(ar));
        zvVector4f g;
        // The cross product is shorter than 1 unless the edges are perpendicular, so distances are
        // scaled up to compare with the face axes: -0.1 along an axis of length 0.5 is really
        // -0.2.
        g.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>(len2);
        s.setSub(p, radii);
        s.mul(g);
        if (anyGreater3(s, m_tolerance4))
            return ZV_FAILURE;
        // A nearly parallel pair gets the fixed value, since its axis direction is mostly
        // rounding.
        m_separations[2 + i].setSelect(g.greater(maxInv), parallel, s);
    }
    return ZV_SUCCESS;
}

// The sign bits pick a corner, so 0x30 means (-x, -y, +z) of the half extents; the flip bit 8
// plays no part here. The corner is stored in both spaces because the inside test and the distance
// need the face owner's.
void zvpBoxBoxCollisionDetection::setVertexB(zvUint32 vertexByte, zvpBoxBoxFeaturePointPair& fpp) const
{
    fpp.m_pointOnB.setMul(signsOf(vertexByte), m_halfExtentsB);
    fpp.m_pointOnA.setTransformedPos(m_aTb, fpp.m_pointOnB);
}

void zvpBoxBoxCollisionDetection::setVertexA(zvUint32 vertexByte, zvpBoxBoxFeaturePointPair& fpp) const
{
    fpp.m_pointOnA.setMul(signsOf(vertexByte), m_halfExtentsA);
    fpp.m_pointOnB.setTransformedInversePos(m_aTb, fpp.m_pointOnA);
}

// Bit 8 says the face on the negative side of the axis is meant. It becomes all-one lanes, of
// which the users read just the sign bits.
zvVector4f zvpBoxBoxCollisionDetection::flipMaskOf(zvUint32 vertexByte)
{
    return zvVector4f(_mm_castsi128_ps(_mm_set1_epi32(vertexByte & 8 ? -1 : 0)));
}

// Tests the face's own axis as well as the two in its plane, so a vertex that has passed beyond
// the opposite boundary is refused too.
bool zvpBoxBoxCollisionDetection::isInsideA(const zvVector4f& pointOnA) const
{
    return (absOf(pointOnA).less(m_boundaryA).getMask() & 7) == 7;
}

bool zvpBoxBoxCollisionDetection::isInsideB(const zvVector4f& pointOnB) const
{
    return (absOf(pointOnB).less(m_boundaryB).getMask() & 7) == 7;
}

// Signed height of the vertex over the chosen face, negative inside. On A's positive face with
// half extent 1, a vertex at 0.9 gives -0.1; flipped, a vertex at -0.9 gives the same. B's signs
// are reversed because without a flip A lies on B's negative side.
zvSimdReal zvpBoxBoxCollisionDetection::faceDistance(const zvpBoxBoxFeaturePointPair& fpp) const
{
    const bool flipped = _mm_movemask_ps(fpp.m_flipMask.m_quad) != 0;
    if (fpp.m_featureIndexA < 4)
    {
        const int l = int(fpp.m_featureIndexA);
        const zvReal c = fpp.m_pointOnA.getComponent(l);
        return zvSimdReal((flipped ? -c : c) - m_halfExtentsA.getComponent(l));
    }
    const int m = int(fpp.m_featureIndexA) - 4;
    const zvReal c = fpp.m_pointOnB.getComponent(m);
    return zvSimdReal((flipped ? c : -c) - m_halfExtentsB.getComponent(m));
}

// Rebuilds both edges from their bytes and accepts the pair if their closest points fall strictly
// inside both edges and the gap is within tolerance. Point, normal and distance are written just
// before success, so a refused pair leaves fpp unchanged; m_pointOnB is never set here.
bool zvpBoxBoxCollisionDetection::isValidEdgeEdge(zvpBoxBoxFeaturePointPair& fpp) const
{
    const int i = int(fpp.m_featureIndexA & 0xF);
    const int j = int(fpp.m_featureIndexB & 0xF);
    const zvVector4f sA = signsOf(fpp.m_featureIndexA), sB = signsOf(fpp.m_featureIndexB);
    ZV_ASSERT(0x5B0B0A03, sA.getComponent(i) > 0.0f && sB.getComponent(j) < 0.0f,
              "internal error, please report to zentov");
    zvVector4f q, r, w;
    q.setMul(sA, m_halfExtentsA);
    r.setMul(sB, m_halfExtentsB);
    w.setTransformedPos(m_aTb, r);

    // A's edge runs from q along -2 a_i e_i, B's from w along 2 b_j c_j.
    zvVector4f halfA;
    // The corner bytes fix where each edge starts: A's at the positive end of axis i, B's at the
    // negative end of axis j. The assertion above guards that convention.
    halfA.setZero();
    halfA.setComponent(i, -m_halfExtentsA.getComponent(i));
    zvVector4f dA, dB;
    dA.setAdd(halfA, halfA);
    dB.setMul(m_aTb.getRotation().getColumn(j), zvSimdReal(2.0f * m_halfExtentsB.getComponent(j)));

    zvVector4f r0;
    r0.setSub(q, w);
    // Closest points of two lines: with r0 = q - w, the parameters along the edges are sNum /
    // denom and tNum / denom.
    const zvSimdReal aa = dA.dot<3>(dA), ee = dB.dot<3>(dB), ab = dA.dot<3>(dB);
    const zvSimdReal c = dA.dot<3>(r0), f = dB.dot<3>(r0);
    zvSimdReal denom;
    // Cannot be negative in exact arithmetic; the absolute value removes a sign that rounding may
    // leave on nearly parallel edges.
    denom.setAbs(aa * ee - ab * ab);
    const zvSimdReal sNum = ab * f - c * ee;
    const zvSimdReal tNum = aa * f - ab * c;
    // Comparing numerators with the scaled limits avoids dividing before denom is known to be
    // usable. Parallel edges give denom 0, both limits become 0 and no numerator lies strictly
    // between them.
    const zvSimdReal lo = denom * zvSimdReal(EPS), hi = denom * zvSimdReal(1.0f - EPS);
    if (!sNum.isGreater(lo) || !sNum.isLess(hi) || !tNum.isGreater(lo) || !tNum.isLess(hi))
        return false;

    zvSimdReal sParam;
    sParam.setDiv(sNum, denom);
    zvVector4f onA = q;
    onA.setComponent(i, q.getComponent(i) + sParam.getReal() * dA.getComponent(i));

    zvVector4f n;
    n.setCross(halfA, dB);
    // The cross product shrinks with the edge lengths and with the angle between them; when it is
    // too short its direction cannot be relied on.
    const zvSimdReal minLen = m_minEdgeNormalLength.getX();
    if (n.lengthSquared<3>().isLess(minLen * minLen))
        return false;
    n.normalize<3>();
    // The corner signs of A point out of the box at this edge, so n is turned to leave A. Its
    // component along edge i is zero, so that sign has no say.
    if (n.dot<3>(sA).isLessZero())
        n.setNeg<4>(n);
    zvVector4f gap;
    // Any two points on the lines give the same gap along the common normal, so the edge starts
    // will do.
    gap.setSub(w, q);
    const zvSimdReal dist = n.dot<3>(gap);
    if (dist.isGreater(m_tolerance4.getX()))
        return false;
    fpp.m_pointOnA = onA;
    // Stored pointing from B towards A, in A's space.
    fpp.m_normal.setNeg<4>(n);
    fpp.m_distance.setAll(dist);
    return true;
}

// Takes the axis of largest separation, builds its feature pair and moves on to the next axis if
// the pair does not hold. ALREADY_IN_MANIFOLD ends the search at once, with the feature bytes and
// flip mask set but without a distance, and for edges without a normal or points.
zvpBoxBoxCollisionDetection::FindResult
zvpBoxBoxCollisionDetection::findFeaturePointPair(const zvpBoxBoxManifold& manifold, zvpFeatureContactPoint& fcpOut,
                                                  zvpBoxBoxFeaturePointPair& fpp)
{
    const zvRotationf& rot = m_aTb.getRotation();
    const zvVector4f& u = m_translationB;
    const zvVector4f& t = m_translationA;
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt)
    {
        // Best axis: per lane the largest value, a later group only when strictly greater; across
        // lanes the largest value, ties to the larger code.
        int code = -1;
        zvReal best = 0.0f;
        for (int lane = 0; lane < 3; ++lane)
        {
            int laneCode = lane;
            zvReal laneBest = m_separations[0].getComponent(lane);
            // Groups are A's faces, B's faces, then A's edges 0 to 2. The strict comparison lets a
            // face keep its lane when an edge axis merely equals it.
            for (int g = 1; g < 5; ++g)
            {
                const zvReal v = m_separations[g].getComponent(lane);
                if (v > laneBest)
                {
                    laneBest = v;
                    laneCode = 4 * g + lane;
                }
            }
            if (code < 0 || laneBest > best || (laneBest == best && laneCode > code))
            {
                best = laneBest;
                code = laneCode;
            }
        }

        fpp.m_normal.setZero();
        if (code < 8)
        {
            // Face of A (B's vertex nearest A) or face of B (A's vertex nearest B); the bias settles
            // zero components of the face normal towards the other box's centre.
            const bool faceOfA = code < 3;
            const int axis = faceOfA ? code : code - 4;
            // B's centre on the negative side of the axis selects A's negative face; for a face of
            // B the same sign selects B's positive one.
            const bool flipped = (faceOfA ? t : u).getComponent(axis) < 0.0f;
            const zvVector4f& half = faceOfA ? m_halfExtentsB : m_halfExtentsA;
            const zvVector4f n = faceOfA ? Rows(rot).m_r[axis] : rot.getColumn(axis);
            alignas(16) zvReal p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 3; ++k)
            {
                const zvReal h = half.getComponent(k);
                const zvReal base = faceOfA != flipped ? -h : h;
                const zvReal bias = (u.getComponent(k) <= 0.0f) != (faceOfA == flipped) ? -TIE_BIAS : TIE_BIAS;
                p[k] = n.getComponent(k) + bias < 0.0f ? -base : base;
            }
            zvVector4f vertex;
            vertex.load<4>(p);
            fpp.m_featureIndexA = zvUint32(code);
            // The flip bit goes into the byte with the corner, so the same corner against the
            // opposite face counts as another pair.
            fpp.m_featureIndexB = signBits(vertex) | (flipped ? 8u : 0u);
            fpp.m_flipMask = flipMaskOf(fpp.m_featureIndexB);
            if (faceOfA)
            {
                fpp.m_pointOnB = vertex;
                fpp.m_pointOnA.setTransformedPos(m_aTb, vertex);
            }
            else
            {
                fpp.m_pointOnA = vertex;
                fpp.m_pointOnB.setTransformedInversePos(m_aTb, vertex);
            }
            fcpOut.m_featureIndexA = zvUint8(fpp.m_featureIndexA);
            fcpOut.m_featureIndexB = zvUint8(fpp.m_featureIndexB);
            if (manifold.findPoint(fcpOut) >= 0)
                return ALREADY_IN_MANIFOLD;
            // The best axis may point at a vertex that lies beside the face; such a pair is
            // refused and the next axis is tried.
            if (faceOfA ? isInsideA(fpp.m_pointOnA) : isInsideB(fpp.m_pointOnB))
            {
                fpp.m_distance.setAll(faceDistance(fpp));
                fcpOut.m_contactPointId = 0;
                return NEW_POINT;
            }
        }
        else
        {
            // Edge pair: e_i x c_j, turned from A towards B.
            const int i = (code - 8) >> 2, j = (code - 8) & 3;
            zvVector4f ei;
            ei.setZero();
            ei.setComponent(i, 1.0f);
            zvVector4f n;
            n.setCross(ei, rot.getColumn(j));
            if (n.dot<3>(t).isLessZero())
                n.setNeg<4>(n);
            zvVector4f nB = rotatedInverse(rot, n);
            // The components along the edges are zero but for rounding. Clearing them fixes those
            // sign bits, so an edge has one byte and isValidEdgeEdge finds the start it expects.
            n.setComponent(i, 0.0f);
            nB.setComponent(j, 0.0f);
            // B's corner nearest A lies against the normal, so its sign is negative where the
            // normal is not.
            const zvUint32 signsB = zvUint32(~nB.lessZero().getMask() & 7);
            // Bit 0x80 separates edge bytes from the face codes 0 to 6.
            fpp.m_featureIndexA = 0x80u | signBits(n) | zvUint32(i);
            fpp.m_featureIndexB = (signsB << 4) | zvUint32(j);
            fpp.m_flipMask.setZero();
            fcpOut.m_featureIndexA = zvUint8(fpp.m_featureIndexA);
            fcpOut.m_featureIndexB = zvUint8(fpp.m_featureIndexB);
            if (manifold.findPoint(fcpOut) >= 0)
                return ALREADY_IN_MANIFOLD;
            if (isValidEdgeEdge(fpp))
            {
                fcpOut.m_contactPointId = 0;
                return NEW_POINT;
            }
        }
        // Rejected: never choose this axis again in this search.
        m_separations[code >> 2].setComponent(code & 3, -zvSimdReal_Max.getReal());
    }
    // Eight axes were rejected in a row.
    return NOT_FOUND;
}

// Reports one point with its position on B, or leaves foundOut at 0 when the boxes are too far
// apart or no pair holds. pointOut is written only on success.
void zvpBoxBoxCollisionDetection::calcClosestPoint(int& foundOut, zvContactPoint& pointOut)
{
    foundOut = 0;
    // An empty manifold lets the search skip nothing, so the best pair always counts as new.
    const zvpBoxBoxManifold empty;
    calcRelativeTranslations();
    if (checkIntersection(m_tolerance4) != ZV_SUCCESS)
        return;
    zvpFeatureContactPoint fcp;
    zvpBoxBoxFeaturePointPair fpp;
    if (findFeaturePointPair(empty, fcp, fpp) != NEW_POINT)
        return;
    const zvRotationf& rotA = m_transformA->getRotation();
    const bool flipped = _mm_movemask_ps(fpp.m_flipMask.m_quad) != 0;
    zvVector4f normal, position;
    if (fpp.m_featureIndexA < 8)
    {
        // A face axis in world space, turned from B towards A.
        if (fpp.m_featureIndexA < 4)
            normal = rotA.getColumn(int(fpp.m_featureIndexA));
        else
            normal = m_transformB->getRotation().getColumn(int(fpp.m_featureIndexA) - 4);
        // Without a flip the axis runs from A to B, while contact normals run from B to A.
        if (!flipped)
            normal.setNeg<4>(normal);
    }
    else
    {
        normal.setRotatedDir(rotA, fpp.m_normal);
    }
    const zvSimdReal distance = fpp.m_distance.getX();
    // B's vertex is already on B. In the other cases A's point is moved by the distance: at y = 0
    // with normal +y and distance -0.1 it goes to y = 0.1, onto B's surface.
    if (fpp.m_featureIndexA < 4)
    {
        position.setTransformedPos(*m_transformB, fpp.m_pointOnB);
    }
    else
    {
        position.setTransformedPos(*m_transformA, fpp.m_pointOnA);
        position.subMul(normal, distance);
    }
    normal.setW(distance);
    pointOut.setPosition(position);
    pointOut.setSeparatingNormal(normal);
    foundOut = 1;
}

// ---- Persistent manifold ----

namespace
{
    // About 18 degrees of turn.
    constexpr zvReal NORMAL_KEPT_DOT = 0.95f;
    // About 11 degrees between a face's axis and the contact normal.
    constexpr zvReal FACE_ALIGNED = 0.98f;

    ZV_FORCE_INLINE bool isFaceVertex(zvUint32 byteA)
    {
        return byteA <= 6;
    }

    /// Edge number (0..11) of the edge along `axis` through the corner of a vertex or edge byte.
    ZV_FORCE_INLINE int edgeNumber(int axis, zvUint32 cornerByte)
    {
        // Picks the two axes across the edge. Their signs choose one of its four parallel edges:
        // axis 2 with byte 0x20 has x positive and y negative, so the number is 8 + 1 = 9.
        const int lo = axis == 0 ? 1 : 0, hi = axis == 2 ? 1 : 2;
        const int posLo = (cornerByte & (0x10u << lo)) ? 0 : 1;
        const int posHi = (cornerByte & (0x10u << hi)) ? 0 : 1;
        return 4 * axis + posLo + 2 * posHi;
    }

    /// Index of the largest |component|, ties to the larger index.
    ZV_FORCE_INLINE int largestAxis(const zvVector4f& v)
    {
        int best = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(v.getComponent(k)) >= std::fabs(v.getComponent(best)))
                best = k;
        return best;
    }
} // namespace

// Recomputes a remembered pair for the current transforms from its two bytes alone; no old
// position or distance is used. False means the vertex has left the face's boundary or the edges
// no longer cross, and the caller then drops the pair.
bool zvpBoxBoxCollisionDetection::refreshPair(zvUint32 byteA, zvUint32 byteB, zvpBoxBoxFeaturePointPair& fpp) const
{
    fpp.m_featureIndexA = byteA;
    fpp.m_featureIndexB = byteB;
    fpp.m_normal.setZero();
    if (byteA < 4)
    {
        setVertexB(byteB, fpp);
        // The side comes from the byte, as it was when the pair was found, and not from where the
        // centres lie now.
        fpp.m_flipMask = flipMaskOf(byteB);
        if (!isInsideA(fpp.m_pointOnA))
            return false;
    }
    else if (byteA <= 6)
    {
        setVertexA(byteB, fpp);
        fpp.m_flipMask = flipMaskOf(byteB);
        if (!isInsideB(fpp.m_pointOnB))
            return false;
    }
    else
    {
        fpp.m_flipMask.setZero();
        // Fills point, normal and distance itself, so the face distance below is skipped.
        return isValidEdgeEdge(fpp);
    }
    fpp.m_distance.setAll(faceDistance(fpp));
    return true;
}

// Converts a pair to world space with the normal from B to A and the distance in w. Unlike in
// calcClosestPoint, the position stays on the feature: B's vertex on A's face, otherwise the point
// on A.
void zvpBoxBoxCollisionDetection::writeContact(const zvpBoxBoxFeaturePointPair& fpp, zvContactPoint& out) const
{
    const bool flipped = _mm_movemask_ps(fpp.m_flipMask.m_quad) != 0;
    zvVector4f position, normal;
    if (fpp.m_featureIndexA < 4)
    {
        position.setTransformedPos(*m_transformB, fpp.m_pointOnB);
        normal = m_transformA->getRotation().getColumn(int(fpp.m_featureIndexA));
    }
    else if (fpp.m_featureIndexA <= 6)
    {
        position.setTransformedPos(*m_transformA, fpp.m_pointOnA);
        normal = m_transformB->getRotation().getColumn(int(fpp.m_featureIndexA) - 4);
    }
    else
    {
        position.setTransformedPos(*m_transformA, fpp.m_pointOnA);
        normal.setRotatedDir(m_transformA->getRotation(), fpp.m_normal);
    }
    if (fpp.m_featureIndexA <= 6 && !flipped)
        normal.setNeg<4>(normal);
    normal.setW(fpp.m_distance.getX());
    out.setPosition(position);
    out.setSeparatingNormal(normal);
}

// Removes the entry and its contact but not the output point, which is up to the caller. The entry
// is read before manifold.removePoint, because afterwards index i may hold another one.
void zvpBoxBoxCollisionDetection::removePointWithContact(zvpBoxBoxManifold& manifold, int i)
{
    const zvpFeatureContactPoint& e = manifold.m_contactPoints[i];
    if (isFaceVertex(e.m_featureIndexA))
        --manifold.m_numFaceVertexPoints;
    m_contactMgr->removeContactPoint(e.m_contactPointId, m_result->m_constraintOwner);
    manifold.removePoint(i);
}

// Adds a pair to manifold, contact manager and output together, or undoes what it began. False
// means the pair was refused here; true does not promise a point, since it is also returned when
// addPoint gives no index or the contact manager gives no id.
bool zvpBoxBoxCollisionDetection::addNewPair(zvpBoxBoxManifold& manifold, const zvpFeatureContactPoint& fcp,
                                             const zvpBoxBoxFeaturePointPair& fpp)
{
    // Relies on the manifold's points being the last ones written to the output, in the same
    // order.
    zvpProcessCdPoint* const first = m_result->m_firstFreeContactPoint - manifold.m_numPoints;
    zvContactPoint point;
    writeContact(fpp, point);
    if (isFaceVertex(fcp.m_featureIndexA))
    {
        // A face-vertex point next to one already held adds nothing. A vertex of the other box is next to
        // it in the contact plane: a corner of one box and the matching corner of the other lie the
        // overlap apart along the normal, and past the tolerance deep they would each hold a point for the
        // one corner. Two corners of one box are measured whole, since a turned face brings neighbours
        // closer across the plane than along their edge.
        const zvReal tol = m_env ? m_env->m_tolerance : m_tolerance4.getComponent(0);
        // EPS keeps the limit above zero when the tolerance is 0, so coinciding points are still
        // recognized.
        const zvSimdReal limit(tol * tol + EPS);
        const zvVector4f& n = point.getSeparatingNormal();
        const bool vertexOfB = fcp.m_featureIndexA < 4;
        for (int k = 0; k < manifold.m_numPoints; ++k)
        {
            const zvUint32 held = manifold.m_contactPoints[k].m_featureIndexA;
            if (!isFaceVertex(held))
                continue;
            zvVector4f apart;
            apart.setSub(first[k].m_contact.getPosition(), point.getPosition());
            // Removes the offset along the normal, leaving the distance in the contact plane.
            if ((held < 4) != vertexOfB)
                apart.subMul(n, n.dot<3>(apart));
            if (!apart.lengthSquared<3>().isGreater(limit))
                return false;
        }
    }
    if (manifold.isFull())
        return false;
    if (m_result->getNumFreeContactPoints() < 1)
    {
        // No slot to write into: drop the pair rather than write past the output.
        m_result->reserveContactPoint(1);
        return false;
    }
    const zvpCdBody& a = *m_bodyA;
    const zvpCdBody& b = *m_bodyB;
    const int index = manifold.addPoint(a, b, fcp);
    if (index < 0)
        return true;
    zvpProcessCdPoint& slot = *m_result->m_firstFreeContactPoint;
    // The slot becomes part of the output only with reserveContactPoint below; until then an early
    // return simply leaves it to be overwritten.
    slot.m_contact = point;
    slot.m_contactPointId = 0;
    if (manifold.m_numPoints >= 2)
    {
        if (m_result->isEmpty())
        {
            ZV_ASSERT(0x5B0B0A12, false, "box-box: can't cull point with empty results manifold");
            manifold.removePoint(index);
            return false;
        }
        const zvVector4f& prev = (&slot - 1)->m_contact.getSeparatingNormal();
        // The newest point must not face away from the one before it: normals at 90 degrees or
        // more to each other are not kept in one manifold.
        if (!prev.dot<3>(point.getSeparatingNormal()).isGreaterZero())
        {
            manifold.removePoint(index);
            return false;
        }
    }
    const zvUint16 id = m_contactMgr->addContactPoint(a, b, *m_env, *m_result, nullptr, slot.m_contact);
    manifold.m_contactPoints[index].m_contactPointId = id;
    // The entry was added before the id was known, so it is taken back here. The slot has not been
    // reserved yet and needs no undoing.
    if (id == ZV_INVALID_CONTACT_POINT)
    {
        manifold.removePoint(index);
        return true;
    }
    m_result->reserveContactPoint(1);
    slot.m_contactPointId = id;
    if (isFaceVertex(fcp.m_featureIndexA))
        ++manifold.m_numFaceVertexPoints;
    return true;
}

// Refreshes the remembered pairs, searches for one new pair if the held ones may not suffice, and
// fills in face corners when two faces meet. Returns the output's point count. A complete manifold
// whose relative rotation has hardly changed returns after the refresh, without any axis test.
int zvpBoxBoxCollisionDetection::calcManifold(zvpBoxBoxManifold& manifold)
{
    calcRelativeTranslations();
    const zvRotationf& rot = m_aTb.getRotation();
    zvpProcessCdPoint* const first = m_result->m_firstFreeContactPoint;
    zvSimdReal minDistance = zvSimdReal_Max;

    // Refresh the remembered pairs; entry k owns output point k.
    for (int i = 0; i < manifold.m_numPoints;)
    {
        const zvpFeatureContactPoint& e = manifold.m_contactPoints[i];
        zvpBoxBoxFeaturePointPair fpp;
        if (!refreshPair(e.m_featureIndexA, e.m_featureIndexB, fpp))
        {
            // The index is not advanced, because the next entry to look at now sits at i. No
            // output was reserved for this one, so the numbering stays aligned.
            removePointWithContact(manifold, i);
            continue;
        }
        zvpProcessCdPoint& slot = *m_result->m_firstFreeContactPoint;
        if (!m_result->reserveContactPoint(1))
        {
            // An entry without an output slot would shift the later ones against their points, so
            // it is dropped as well.
            removePointWithContact(manifold, i);
            continue;
        }
        writeContact(fpp, slot.m_contact);
        slot.m_contactPointId = e.m_contactPointId;
        minDistance.setMin(minDistance, fpp.m_distance.getX());
        ++i;
    }
    for (zvpProcessCdPoint* p = first; p < m_result->m_firstFreeContactPoint; ++p)
    {
        const zvReal len = p->m_contact.getSeparatingNormal().length<3>().getReal();
        ZV_ASSERT(0x5B0B0A13, len > 0.99f && len < 1.01f, "len > 0.99f && len < 1.01f");
    }

    // Has the relative rotation turned the cached normal since it was packed?
    zvVector4f& cached = manifold.m_cachedNormal;
    bool renew = true;
    if (manifold.m_numPoints < 2)
    {
        // The w of the cached normal is a state: 0 means not packed yet, -1 means m_packedNormal
        // holds the same normal in B's space. With fewer than two points there is nothing to
        // compare.
        cached.setW(zvSimdReal_0);
    }
    else if (cached.getComponent(3) >= 0.0f)
    {
        // The first call that finds two points packs the normal as the reference for later calls.
        zvVector4f inB;
        inB.setRotatedInverseDir(rot, cached);
        manifold.m_packedNormal = zvVector4Util::packQuaternionIntoUint32(inB);
        cached.setW(zvSimdReal_Minus1);
    }
    else
    {
        zvVector4f inB, inA;
        zvVector4Util::unpackUint32IntoQuaternion(manifold.m_packedNormal, inB);
        // The normal was stored once in each box's space. Bringing B's copy into A's space gives
        // A's copy back unless the boxes have turned against each other since.
        inA.setRotatedDir(rot, inB);
        if (inA.dot<3>(cached).isGreaterEqual(zvSimdReal(NORMAL_KEPT_DOT)))
        {
            if (manifold.isComplete())
                return m_result->getNumContactPoints();
            renew = false;
        }
    }

    zvVector4f tolerance = m_tolerance4;
    if (manifold.m_numPoints > 0)
    {
        // With points held, a search pays off only if they miss the real depth by more than 5
        // percent of the tolerance. With a tolerance of 0.1 and a deepest point at -0.02 the limit
        // is -0.025: a face separation of -0.022 returns here, -0.03 goes on.
        const zvSimdReal t = minDistance - zvSimdReal(0.05f) * m_tolerance4.getX();
        tolerance.set(t, t, t, zvSimdReal_Max);
    }
    if (checkIntersection(tolerance) != ZV_SUCCESS)
        return m_result->getNumContactPoints();

    zvpFeatureContactPoint fcp;
    zvpBoxBoxFeaturePointPair fpp;
    const FindResult found = findFeaturePointPair(manifold, fcp, fpp);

    if (renew && found != NOT_FOUND)
    {
        const bool wasValid = cached.getComponent(3) < 0.0f;
        const bool flipped = _mm_movemask_ps(fpp.m_flipMask.m_quad) != 0;
        zvVector4f n = cached;
        if (fpp.m_featureIndexA < 4)
        {
            n.setZero();
            // In A's space and from B to A, so the component is -1 when B lies on the positive
            // side.
            n.setComponent(int(fpp.m_featureIndexA), flipped ? 1.0f : -1.0f);
        }
        else if (fpp.m_featureIndexA <= 6)
        {
            n.setMul(rot.getColumn(int(fpp.m_featureIndexA) - 4), zvSimdReal(flipped ? 1.0f : -1.0f));
        }
        else if (found == NEW_POINT)
        {
            // A remembered edge pair comes back without a normal, so only a new one replaces the
            // cached direction. The check runs on a copy because isValidEdgeEdge writes to its
            // argument.
            zvpBoxBoxFeaturePointPair again = fpp;
            ZV_ASSERT(0x5B0B0A14, isValidEdgeEdge(again), "isValidEdgeEdge( fpp )");
            n = fpp.m_normal;
        }
        cached.setXYZ_W(n, cached);
        if (wasValid)
        {
            ZV_ASSERT(0x5B0B0A15, cached.lengthSquared<3>().isGreater(zvSimdReal(EPS)), "Manifold uninitialized");
            zvVector4f world;
            world.setRotatedDir(m_transformA->getRotation(), cached);
            for (int i = 0; i < manifold.m_numPoints;)
            {
                // After a turn, points made under the old normal may disagree with the new one;
                // those more than about 18 degrees off are dropped.
                if (first[i].m_contact.getSeparatingNormal().dot<3>(world).isLess(zvSimdReal(NORMAL_KEPT_DOT)))
                {
                    // The last output fills the gap before it is given back, so outputs and
                    // entries shrink together.
                    first[i] = *(m_result->m_firstFreeContactPoint - 1);
                    m_result->abortContactPoints(1);
                    removePointWithContact(manifold, i);
                    continue;
                }
                ++i;
            }
            if (manifold.m_numPoints >= 2)
            {
                // Packs the renewed normal at the present rotation, so the next comparison
                // measures the turn from here.
                zvVector4f inB;
                inB.setRotatedInverseDir(rot, cached);
                manifold.m_packedNormal = zvVector4Util::packQuaternionIntoUint32(inB);
                cached.setW(zvSimdReal_Minus1);
            }
            else
            {
                cached.setW(zvSimdReal_0);
            }
        }
    }
    if (found != NEW_POINT)
        return m_result->getNumContactPoints();
    // The count is checked too, since addNewPair can return true without a point and first[0] is
    // read next.
    if (!addNewPair(manifold, fcp, fpp) || manifold.m_numPoints == 0)
        return m_result->getNumContactPoints();

    // Face-to-face: fill in the other corners when both boxes have a face along the normal.
    const zvVector4f& worldNormal = first[0].m_contact.getSeparatingNormal();
    zvVector4f nA, nB;
    // The contact normal points from B to A, so it leaves B as it is and has to be negated to
    // leave A. Both vectors then point out of the faces that meet.
    nB.setRotatedInverseDir(m_transformB->getRotation(), worldNormal);
    nA.setRotatedInverseDir(m_transformA->getRotation(), worldNormal);
    nA.setNeg<4>(nA);
    const int axisA = largestAxis(nA), axisB = largestAxis(nB);
    if (std::fabs(nA.getComponent(axisA)) < FACE_ALIGNED || std::fabs(nB.getComponent(axisB)) < FACE_ALIGNED)
        return m_result->getNumContactPoints();
    // The flips are chosen by the same centre signs as in the search, so corners found here get
    // the same bytes and are recognized later.
    completeFaces(manifold, axisA, axisB, m_translationA.getComponent(axisA) < 0.0f,
                  m_translationB.getComponent(axisB) < 0.0f, nA, nB);
    updateCompleteness(manifold, axisA, axisB);
    return m_result->getNumContactPoints();
}

// Offers the four corners of each touching face to the other box's face. Held pairs, corners
// outside the reach and corners deeper than the reference allows are passed over; addNewPair
// decides on the rest.
void zvpBoxBoxCollisionDetection::completeFaces(zvpBoxBoxManifold& manifold, int axisA, int axisB, bool flipA,
                                                bool flipB, const zvVector4f& nA, const zvVector4f& nB)
{
    static const zvUint16 corners[] = {0x50, 0x30, 0x60, 0x10, 0x20, 0x40, 0x00};
    zvpProcessCdPoint* const first = m_result->m_firstFreeContactPoint - manifold.m_numPoints;
    // Fixed before the loops, so points added there do not move the limit; the start value caps it
    // at 1.
    zvReal refDistance = 1.0f;
    for (int k = 0; k < manifold.m_numPoints; ++k)
        refDistance = std::min(refDistance, first[k].m_contact.getSeparatingNormal().getComponent(3));
    // The signs of the outward normal name the corner of the box farthest towards the other one,
    // from which the neighbours are derived.
    const zvUint32 baseB = signBits(nB) | (flipA ? 8u : 0u);
    const zvUint32 baseA = signBits(nA) | (flipB ? 8u : 0u);
    // A corner of the face still past the tolerance but closing faster than that gap in a step lies deep
    // in the other box after it: held from now, the solve stops the whole face, where one point alone
    // stops one corner and spins the box about it. Its reach grows along the face's normal only.
    zvReal closing = first[0].m_contact.getSeparatingNormal().dot<3>(m_motion).getReal();
    // Each part is clamped at zero, so separating motion cannot shrink the reach: a linear part of
    // -0.05 and an angular one of 0.01 give 0.01.
    closing = std::max(closing, 0.0f) + std::max(m_motion.getComponent(3), 0.0f);
    zvVector4f reachA = m_boundaryA, reachB = m_boundaryB;
    reachA.setComponent(axisA, reachA.getComponent(axisA) + closing);
    reachB.setComponent(axisB, reachB.getComponent(axisB) + closing);
    // First B's corners on A's face, then A's corners on B's face.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int skipAxis = pass == 0 ? axisB : axisA;
        const zvUint32 byteA = pass == 0 ? zvUint32(axisA) : zvUint32(axisB + 4);
        const zvUint32 base = pass == 0 ? baseB : baseA;
        // The search picks a vertex by the tie bias wherever the normal's component is below it, so a corner
        // of a face that lies square but for rounding may be deeper than the first point; such corners belong to
        // the face as much as the first one. Two corners of the face differ by 2 h along one or both of its in-face
        // axes, and a corner ends up deeper only along an axis whose normal component is below the bias, so by less
        // than 2 TIE_BIAS times the sum of the two in-face half extents. The allowance sums all three: the half extent
        // along the face's normal only widens it by 2 TIE_BIAS h there, so no corner the bias can make deeper is lost.
        const zvVector4f& half = pass == 0 ? m_halfExtentsB : m_halfExtentsA;
        const zvReal deeperAllowed =
            EPS + 2.0f * TIE_BIAS * (half.getComponent(0) + half.getComponent(1) + half.getComponent(2));
        for (zvUint16 c : corners)
        {
            // Flipping the sign along the face's own axis would name a corner of the opposite
            // face. Four offsets remain for any axis, the diagonal corner first and the base
            // corner last.
            if (c & (0x10u << skipAxis))
                continue;
            const zvpFeatureContactPoint fcp = {zvUint8(byteA), zvUint8(base ^ c), 0};
            if (manifold.findPoint(fcp) >= 0)
                continue;
            zvpBoxBoxFeaturePointPair fpp;
            fpp.m_featureIndexA = fcp.m_featureIndexA;
            fpp.m_featureIndexB = fcp.m_featureIndexB;
            fpp.m_normal.setZero();
            fpp.m_flipMask = flipMaskOf(fcp.m_featureIndexB);
            if (pass == 0)
                setVertexB(fcp.m_featureIndexB, fpp);
            else
                setVertexA(fcp.m_featureIndexB, fpp);
            // The later refresh uses the plain boundary, so a corner taken for its closing speed
            // is dropped then if it has not come inside.
            if ((absOf(pass == 0 ? fpp.m_pointOnA : fpp.m_pointOnB).less(pass == 0 ? reachA : reachB).getMask() &
                 7) != 7)
                continue;
            fpp.m_distance.setAll(faceDistance(fpp));
            if (fpp.m_distance.getComponent(0) < refDistance - deeperAllowed)
                continue;
            // The result is ignored: a full manifold just refuses the remaining corners.
            addNewPair(manifold, fcp, fpp);
        }
    }
}

// Decides whether later calls may skip the search. Four vertex-face points suffice; otherwise the
// edges touched by the points must close into a loop. With fewer than three points the flag is
// left as it was.
void zvpBoxBoxCollisionDetection::updateCompleteness(zvpBoxBoxManifold& manifold, int axisA, int axisB) const
{
    if (manifold.m_numFaceVertexPoints >= 4)
    {
        manifold.m_isComplete = 1;
        return;
    }
    if (manifold.m_numPoints < 3)
        return;
    zvUint8 touchesA[12] = {}, touchesB[12] = {};
    auto touch = [](zvUint8* counters, int edge)
    {
        // The test below distinguishes just none, one and more, so counting stops at two.
        if (counters[edge] < 2)
            ++counters[edge];
    };
    for (int i = 0; i < manifold.m_numPoints; ++i)
    {
        const zvpFeatureContactPoint& e = manifold.m_contactPoints[i];
        if (e.m_featureIndexA <= 6)
        {
            // A vertex against a face touches its two edges that lie in the face.
            const bool vertexOfB = e.m_featureIndexA < 4;
            const int faceAxis = vertexOfB ? axisB : axisA;
            // The vertex lies on three edges; the one along the face axis leaves the face and is
            // skipped.
            for (int k = 0; k < 3; ++k)
                if (k != faceAxis)
                    touch(vertexOfB ? touchesB : touchesA, edgeNumber(k, e.m_featureIndexB));
        }
        else
        {
            // An edge pair touches one edge of each box, whose axis is in the low bits and whose
            // corner is in the sign bits.
            touch(touchesA, edgeNumber(e.m_featureIndexA & 0xF, e.m_featureIndexA));
            touch(touchesB, edgeNumber(e.m_featureIndexB & 0xF, e.m_featureIndexB));
        }
    }
    // An edge touched exactly once is an open end of the contact outline. Three corners of one
    // face touch two of its edges twice and the other two once, so they are not complete without a
    // fourth point.
    bool complete = true;
    for (int k = 0; k < 12; ++k)
        complete &= touchesA[k] != 1 && touchesB[k] != 1;
    manifold.m_isComplete = complete ? 1 : 0;
}
