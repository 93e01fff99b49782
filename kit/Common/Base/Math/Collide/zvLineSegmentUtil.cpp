/*
 * Solves closest-point and intersection queries by expressing the answer as parameters along the
 * given directions. The segment queries clamp those parameters to 0..1 and report the clamping as
 * flags, while the line and plane queries leave them unbounded and report parallel input as a
 * failure. Comparisons are made on undivided numerators where possible, which delays the division
 * until its divisor is known to be positive.
 */
#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>

namespace
{
    // The divisor is not checked and the quotient is approximate, so a caller has to rule out a
    // zero b or discard the result.
    ZV_FORCE_INLINE zvSimdReal div(zvSimdReal a, zvSimdReal b)
    {
        zvSimdReal r;
        r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(b);
        return a * r;
    }
}

int zvLineSegmentUtil::closestPointLineSeg(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, zvVector4f& out)
{
    zvVector4f d, ap;
    d.setSub(b, a);
    ap.setSub(p, a);
    const zvSimdReal t = ap.dot<3>(d);
    // A zero-length segment has t = 0 and leaves here with a, before any division by dd.
    if (t.isLessEqualZero())
    {
        out = a;
        return CLAMP_B_START;
    }
    const zvSimdReal dd = d.dot<3>(d);
    if (t.isGreaterEqual(dd))
    {
        out = b;
        return CLAMP_B_END;
    }
    out.setAddMul(a, d, div(t, dd));
    return 0;
}

int zvLineSegmentUtil::closestLineSegLineSeg(const zvVector4f& a, const zvVector4f& u, const zvVector4f& b, const zvVector4f& v,
                                             ClosestLineSegLineSegResult& out)
{
    zvVector4f ab;
    ab.setSub(b, a);
    const zvSimdReal e = v.dot<3>(v);
    const zvSimdReal f = u.dot<3>(ab);
    const zvSimdReal g = ab.dot<3>(v);
    const zvSimdReal c = v.dot<3>(u);
    const zvSimdReal d = u.dot<3>(u);
    // Setting both derivatives of the squared distance to zero gives tA = n / h, where h is the
    // squared length of the cross product of u and v.
    const zvSimdReal n = e * f - g * c;
    zvSimdReal h;
    h.setAbs(e * d - c * c);

    const zvSimdReal one = zvSimdReal_1;
    const zvSimdReal zero = zvSimdReal_0;
    int flags = 0;
    zvSimdReal tA;
    // Multiplying by h keeps this true for h = 0, so exactly parallel segments start from A's end.
    if ((n * h).isGreaterEqual(h * h))
    {
        tA = one;
        flags = CLAMP_A_END;
    }
    else if (n.isGreaterZero())
    {
        if (h.isGreater((c * c + e * d) * zvSimdReal_8 * zvSimdReal_Eps))
        {
            tA = div(n, h);
        }
        else
        {
            tA = one; // nearly parallel
            flags = CLAMP_A_END;
        }
    }
    else
    {
        tA = zero;
        flags = CLAMP_A_START;
    }

    // tb is tB times e, so the division below runs only for 0 < tb < e and a zero-length B never
    // reaches it.
    const zvSimdReal tb = tA * c - g;
    zvSimdReal tB;
    bool clampedB = true;
    if (tb.isGreaterEqual(e))
    {
        tB = one;
        flags |= CLAMP_B_END;
    }
    else if (tb.isGreaterZero())
    {
        tB = div(tb, e);
        clampedB = false;
    }
    else
    {
        tB = zero;
        flags |= CLAMP_B_START;
    }

    if (clampedB)
    {
        // Clamping B moved its point, so A's parameter and flags are dropped and that end is
        // projected onto A. With A from (0, 0, 0) along (4, 0, 0) and B from (2, 1, 0) along (0,
        // 2, 0), tb is -2, B stays at its start, s is 8 against d = 16 and tA becomes 0.5.
        flags &= ~(CLAMP_A_END | CLAMP_A_START);
        const zvSimdReal s = tB * c + f;
        if (s.isLessEqualZero())
        {
            tA = zero;
            flags |= CLAMP_A_START;
        }
        else if (s.isGreaterEqual(d))
        {
            tA = one;
            flags |= CLAMP_A_END;
        }
        else
        {
            tA = div(s, d);
        }
    }

    zvVector4f pa, pb;
    pa.setAddMul(a, u, tA);
    pb.setAddMul(b, v, tB);
    out.m_closestPointA = pa;
    out.m_closestAminusClosestB.setSub(pa, pb);
    out.m_closestAminusClosestB.lengthSquared<3>().store<1>(&out.m_distanceSquared);
    out.m_t = tA;
    out.m_u = tB;
    return flags;
}

zvResult zvLineSegmentUtil::closestPointInfLineInfLine(const zvVector4f& a, const zvVector4f& u, const zvVector4f& b, const zvVector4f& v,
                                                       ClosestPointInfLineInfLineResult& out)
{
    zvVector4f ab;
    ab.setSub(b, a);
    const zvSimdReal f = v.dot<3>(v);
    const zvSimdReal g = f * u.dot<3>(u);
    const zvSimdReal h = v.dot<3>(u);
    const zvSimdReal l = g - h * h;
    const zvSimdReal m = v.dot<3>(ab);
    zvSimdReal absL, absG;
    absL.setAbs(l);
    absG.setAbs(g);
    // Parallel lines keep A's own point, and the results are still filled in using its projection
    // onto B. v must have length in either case, because tB divides by f.
    zvSimdReal tA = zvSimdReal_0;
    zvResult result = ZV_FAILURE;
    if (absL.isGreater((absG + h * h) * zvSimdReal_8 * zvSimdReal_Eps))
    {
        tA = div(u.dot<3>(ab) * f - m * h, l);
        result = ZV_SUCCESS;
    }
    const zvSimdReal tB = div(tA * h - m, f);
    zvVector4f pa, pb;
    pa.setAddMul(a, u, tA);
    pb.setAddMul(b, v, tB);
    out.m_distanceSquared = pa.distanceToSquared(pb).getReal();
    out.m_fractionA = tA.getReal();
    out.m_fractionB = tB.getReal();
    out.m_closestPointA = pa;
    out.m_closestPointB = pb;
    return result;
}

zvResult zvLineSegmentUtil::intersectLinePlane(const zvVector4f& start, const zvVector4f& dir, const zvVector4f& plane,
                                               IntersectionLinePlaneResult& out)
{
    const zvSimdReal s = dir.dot<3>(plane);
    zvSimdReal absS;
    absS.setAbs(s);
    const zvVector4fComparison parallel = absS < zvSimdReal_Eps;
    // From (0, 0, 5) along (0, 0, -2) to the plane (0, 0, 1, -1), s is -2 and t is 2. For a
    // parallel line the select below drops t, leaving the start point as the result.
    const zvSimdReal t = -div(start.dot<3>(plane) + plane.getW(), s);
    zvSimdReal fraction;
    fraction.setSelect(parallel, zvSimdReal_0, t);
    out.m_fraction = fraction;
    out.m_pointOnPlane.setAddMul(start, dir, fraction);
    return parallel.allAreSet() ? ZV_FAILURE : ZV_SUCCESS;
}
