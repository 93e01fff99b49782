/*
 * Builds up to three contacts between two capsules from the closest points of their axes. The
 * first comes from closestLineSegLineSeg; if the surfaces are near enough and the axes nearly
 * parallel, endPair is tried at each end where the closest points did not clamp. The caller
 * provides room for three records and puts the tolerance in the first one's normal w, which is
 * read before that record is overwritten.
 */
#include <Common/Base/Math/Collide/zvCollideCapsuleUtil.h>
#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>

namespace
{
    /// Pair of points at one end of two parallel segments; false when there is no contact there.
    bool endPair(const zvVector4f& endA, const zvVector4f& inA, const zvVector4f& endB, const zvVector4f& inB, zvVector4f& pa,
                 zvVector4f& pb)
    {
        // inA and inB point inwards from the given ends, so a parameter above 1 lies past the far
        // end and the segments do not overlap there. With A from x = 0 to 10 and B from 4 to 20,
        // the start gives 0.4 on A and -0.25 on B, so A's point moves to x = 4 and B keeps its
        // end.
        zvVector4f d;
        d.setSub(endB, endA);
        zvSimdReal ia, ib;
        ia.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(inA.lengthSquared<3>());
        ib.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(inB.lengthSquared<3>());
        const zvSimdReal tOnA = d.dot<3>(inA) * ia;  // endB projected onto A, from A's end inwards
        const zvSimdReal tOnB = -d.dot<3>(inB) * ib; // endA projected onto B, from B's end inwards
        const zvSimdReal one = zvSimdReal_1;
        if (tOnA.isGreater(one) || tOnB.isGreater(one))
            return false;
        const bool aInside = tOnA.isGreaterEqualZero();
        const bool bInside = tOnB.isGreaterEqualZero();
        pa = endA;
        pb = endB;
        if (aInside && (!bInside || tOnA.isGreaterEqual(tOnB)))
            pa.setAddMul(endA, inA, tOnA);
        else if (bInside)
            pb.setAddMul(endB, inB, tOnB);
        return true;
    }
}

int zvCollideCapsuleUtil::capsuleCapsuleContacts(const zvVector4f* capsuleA, zvReal radiusA, const zvVector4f* capsuleB, zvReal radiusB,
                                                 ContactPoint* points)
{
    zvVector4f a0 = capsuleA[0], a1 = capsuleA[1];
    const zvVector4f b0 = capsuleB[0], b1 = capsuleB[1];
    zvVector4f u, v;
    u.setSub(a1, a0);
    v.setSub(b1, b0);
    if (u.dot<3>(v).isLessZero())
    {
        // Reversing A makes both axes run the same way, so their starts pair up in the loop below.
        // The returned A flags then refer to the reversed segment.
        const zvVector4f t = a0;
        a0 = a1;
        a1 = t;
        u.setNeg<4>(u);
    }

    zvLineSegmentUtil::ClosestLineSegLineSegResult seg;
    const int flags = zvLineSegmentUtil::closestLineSegLineSeg(a0, u, b0, v, seg);

    const zvSimdReal ra(radiusA), rb(radiusB);
    const zvSimdReal radiusSum = ra + rb;
    const zvSimdReal tolerance = points[0].m_separatingNormal.getW();
    zvVector4f k = seg.m_closestAminusClosestB;
    zvSimdReal n = zvSimdReal(seg.m_distanceSquared).sqrt<ZV_ACCURACY_FAST>();
    zvSimdReal delta = n - radiusSum;

    zvSimdReal limit;
    limit.setMax(tolerance, zvSimdReal_Eps);
    zvVector4f normal;
    if (delta.isGreaterEqual(limit))
    {
        normal.setMul(k, n.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>());
        // Too far apart: normal and distance are stored, but m_position stays untouched.
        points[0].m_separatingNormal.setXYZ_W(normal, delta);
        return flags;
    }

    if (n.isLess(zvSimdReal_Eps))
    {
        // The axes touch: any direction perpendicular to A's axis separates.
        const zvReal ux = u.getComponent<0>(), uy = u.getComponent<1>(), uz = u.getComponent<2>();
        // Both candidates are perpendicular to u; using the larger of uy and uz avoids the one
        // that could vanish.
        if (uy * uy < uz * uz)
            normal.set(-uz, 0.0f, ux, 0.0f);
        else
            normal.set(-uy, ux, 0.0f, 0.0f);
        normal.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        n = zvSimdReal_0;
        delta = -radiusSum;
    }
    else
    {
        normal.setMul(k, n.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>());
    }
    // B's axis point is n back along the normal, so this lies on B's surface: with n = 5 and rb =
    // 2, A's point moves by -3.
    points[0].m_position.setAddMul(seg.m_closestPointA, normal, rb - n);
    points[0].m_separatingNormal.setXYZ_W(normal, delta);

    const zvSimdReal uu = u.lengthSquared<3>(), vv = v.lengthSquared<3>(), uv = u.dot<3>(v);
    zvSimdReal cross2;
    cross2.setAbs(uu * vv - uv * uv);
    // cross2 is uu * vv times the squared sine of the angle, so axes more than about 27 degrees
    // apart keep the single contact.
    if (cross2.isGreater(zvSimdReal(0.2f) * uu * vv))
        return flags;

    // Nearly parallel: one more contact at each end the closest points did not clamp to.
    const zvSimdReal reach = tolerance + radiusSum;
    int next = 1;
    zvVector4f negU, negV;
    negU.setNeg<4>(u);
    negV.setNeg<4>(v);
    for (int end = 0; end < 2; end++)
    {
        const int blocking = end == 0 ? (zvLineSegmentUtil::CLAMP_A_START | zvLineSegmentUtil::CLAMP_B_START)
                                      : (zvLineSegmentUtil::CLAMP_A_END | zvLineSegmentUtil::CLAMP_B_END);
        if (flags & blocking)
            continue;
        zvVector4f pa, pb;
        const bool found = end == 0 ? endPair(a0, u, b0, v, pa, pb) : endPair(a1, negU, b1, negV, pa, pb);
        if (!found)
            continue;
        zvVector4f diff;
        diff.setSub(pa, pb);
        const zvSimdReal d2 = diff.lengthSquared<3>();
        if (!d2.isLess(reach * reach))
            continue;
        const zvSimdReal dist = d2.sqrt<ZV_ACCURACY_FAST>();
        zvVector4f nrm = normal;
        // Almost coincident points give no usable direction, so the first contact's normal stands
        // in.
        if (d2.isGreater(zvSimdReal_Eps))
            nrm.setMul(diff, dist.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>());
        points[next].m_position.setAddMul(pa, nrm, rb - dist);
        points[next].m_separatingNormal.setXYZ_W(nrm, dist - radiusSum);
        // Accepted contacts are packed, so record 1 may come from either end.
        next++;
    }
    return flags;
}
