#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    constexpr zvReal EPS = 1.1920929e-7f;
    constexpr zvReal EPS_SQUARED = 1.4210855e-14f;
    constexpr zvReal MAX_EDGE_INV_LENGTH = 999.99994f;
    constexpr zvReal TIE_BIAS = 1e-5f;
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

    struct Rows
    {
        zvVector4f m_r[3]; ///< rows of R: component j of row i is R_ij
        explicit Rows(const zvRotationf& rot)
        {
            for (int i = 0; i < 3; ++i)
                m_r[i].set(rot.getElement(i, 0), rot.getElement(i, 1), rot.getElement(i, 2), 0.0f);
        }
    };

    ZV_FORCE_INLINE zvVector4f rotatedInverse(const zvRotationf& r, const zvVector4f& v)
    {
        zvVector4f o;
        o.setRotatedInverseDir(r, v);
        return o;
    }
} // namespace

void zvpBoxBoxCollisionDetection::calcRelativeTranslations()
{
    m_translationA = m_aTb.getTranslation();
    m_translationB.setRotatedInverseDir(m_aTb.getRotation(), m_translationA);
}

zvResult zvpBoxBoxCollisionDetection::checkIntersection(const zvVector4f& tolerance)
{
    ZV_ASSERT(0x5B0B0A01, tolerance.getComponent(3) == zvSimdReal_Max.getReal(), "tolerance.getW() == zvSimdReal_Max");
    const zvRotationf& rot = m_aTb.getRotation();
    const zvVector4f& a = m_halfExtentsA;
    const zvVector4f& b = m_halfExtentsB;
    const zvVector4f& t = m_translationA;

    // Face axes of A: |t_k| - (a_k + sum_j |R_kj| b_j).
    zvVector4f reach = a;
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
    const zvVector4f b1 = rotate<1>(b), b2 = rotate<2>(b);
    zvVector4f minLen2;
    minLen2.setAll(EPS_SQUARED);
    zvVector4f maxInv, parallel;
    maxInv.setAll(MAX_EDGE_INV_LENGTH);
    parallel.setAll(PARALLEL_EDGE_SEPARATION);
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const zvVector4f& r1 = rows.m_r[i1];
        const zvVector4f& r2 = rows.m_r[i2];
        zvVector4f len2;
        len2.setMul(r1, r1);
        len2.addMul(r2, r2);
        len2.setMax(len2, minLen2);
        zvVector4f p;
        p.setMul(r1, zvSimdReal(t.getComponent(i2)));
        p.subMul(r2, zvSimdReal(t.getComponent(i1)));
        p.setAbs(p);
        const zvVector4f ar = absOf(rows.m_r[i]);
        zvVector4f radii;
        radii.setMul(absOf(r2), zvSimdReal(a.getComponent(i1)));
        radii.addMul(absOf(r1), zvSimdReal(a.getComponent(i2)));
        radii.addMul(b1, rotate<2>(ar));
        radii.addMul(b2, rotate<1>(ar));
        zvVector4f g;
        g.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>(len2);
        s.setSub(p, radii);
        s.mul(g);
        if (anyGreater3(s, m_tolerance4))
            return ZV_FAILURE;
        m_separations[2 + i].setSelect(g.greater(maxInv), parallel, s);
    }
    return ZV_SUCCESS;
}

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

zvVector4f zvpBoxBoxCollisionDetection::flipMaskOf(zvUint32 vertexByte)
{
    return zvVector4f(_mm_castsi128_ps(_mm_set1_epi32(vertexByte & 8 ? -1 : 0)));
}

bool zvpBoxBoxCollisionDetection::isInsideA(const zvVector4f& pointOnA) const
{
    return (absOf(pointOnA).less(m_boundaryA).getMask() & 7) == 7;
}

bool zvpBoxBoxCollisionDetection::isInsideB(const zvVector4f& pointOnB) const
{
    return (absOf(pointOnB).less(m_boundaryB).getMask() & 7) == 7;
}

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
    halfA.setZero();
    halfA.setComponent(i, -m_halfExtentsA.getComponent(i));
    zvVector4f dA, dB;
    dA.setAdd(halfA, halfA);
    dB.setMul(m_aTb.getRotation().getColumn(j), zvSimdReal(2.0f * m_halfExtentsB.getComponent(j)));

    zvVector4f r0;
    r0.setSub(q, w);
    const zvSimdReal aa = dA.dot<3>(dA), ee = dB.dot<3>(dB), ab = dA.dot<3>(dB);
    const zvSimdReal c = dA.dot<3>(r0), f = dB.dot<3>(r0);
    zvSimdReal denom;
    denom.setAbs(aa * ee - ab * ab);
    const zvSimdReal sNum = ab * f - c * ee;
    const zvSimdReal tNum = aa * f - ab * c;
    const zvSimdReal lo = denom * zvSimdReal(EPS), hi = denom * zvSimdReal(1.0f - EPS);
    if (!sNum.isGreater(lo) || !sNum.isLess(hi) || !tNum.isGreater(lo) || !tNum.isLess(hi))
        return false;

    zvSimdReal sParam;
    sParam.setDiv(sNum, denom);
    zvVector4f onA = q;
    onA.setComponent(i, q.getComponent(i) + sParam.getReal() * dA.getComponent(i));

    zvVector4f n;
    n.setCross(halfA, dB);
    const zvSimdReal minLen = m_minEdgeNormalLength.getX();
    if (n.lengthSquared<3>().isLess(minLen * minLen))
        return false;
    n.normalize<3>();
    if (n.dot<3>(sA).isLessZero())
        n.setNeg<4>(n);
    zvVector4f gap;
    gap.setSub(w, q);
    const zvSimdReal dist = n.dot<3>(gap);
    if (dist.isGreater(m_tolerance4.getX()))
        return false;
    fpp.m_pointOnA = onA;
    fpp.m_normal.setNeg<4>(n);
    fpp.m_distance.setAll(dist);
    return true;
}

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
            n.setComponent(i, 0.0f);
            nB.setComponent(j, 0.0f);
            const zvUint32 signsB = zvUint32(~nB.lessZero().getMask() & 7);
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
    return NOT_FOUND;
}

void zvpBoxBoxCollisionDetection::calcClosestPoint(int& foundOut, zvContactPoint& pointOut)
{
    foundOut = 0;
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
        if (!flipped)
            normal.setNeg<4>(normal);
    }
    else
    {
        normal.setRotatedDir(rotA, fpp.m_normal);
    }
    const zvSimdReal distance = fpp.m_distance.getX();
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
