/*
 * Tests a box against a triangle, and one triangle against another, by looking for an axis on
 * which their projections leave a gap. The box test returns at the first gap it finds, going from
 * bounding boxes to the nine cross products of box axes and triangle edges, then to the triangle's
 * plane. The triangle pair test feeds its axes in fours through the zvcdTriangleOverlap helpers,
 * which clear lanes of one running mask, and reads that mask only after the last batch.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>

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
    /// |a.x| h.x + |a.y| h.y + |a.z| h.z
    ZV_FORCE_INLINE zvSimdReal projectedRadius(const zvVector4f& a, const zvVector4f& h)
    {
        zvVector4f abs;
        abs.setAbs(a);
        return abs.dot<3>(h);
    }
}

int zvcdIntersectAabbTriangle(const zvAabb& box, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2)
{
    zvAabb triBox;
    triBox.m_min.setMin(v0, v1);
    triBox.m_min.setMin(triBox.m_min, v2);
    triBox.m_max.setMax(v0, v1);
    triBox.m_max.setMax(triBox.m_max, v2);
    // Comparing the bounding boxes covers the three box face normals as axes, so the loops below
    // need not test them.
    if (!box.overlaps(triBox))
        return 0;

    zvVector4f c, h;
    c.setAdd(box.m_min, box.m_max);
    c.mul(zvSimdReal_Half);
    h.setSub(box.m_max, box.m_min);
    h.mul(zvSimdReal_Half);
    // With the box centre as origin, the box projects onto an axis a as [-r, r], so one radius
    // serves both ends.
    const zvVector4f w[3] = {sub(v0, c), sub(v1, c), sub(v2, c)};
    const zvVector4f e[3] = {sub(v1, v0), sub(v2, v1), sub(v0, v2)};
    const zvVector4f axes[3] = {zvVector4f::getConstant<ZV_QUADREAL_1000>(), zvVector4f::getConstant<ZV_QUADREAL_0100>(),
                                zvVector4f::getConstant<ZV_QUADREAL_0010>()};
    for (int u = 0; u < 3; ++u)
    {
        for (int k = 0; k < 3; ++k)
        {
            const zvVector4f a = cross(axes[u], e[k]);
            const zvReal p0 = a.dot<3>(w[0]).getReal(), p1 = a.dot<3>(w[1]).getReal(), p2 = a.dot<3>(w[2]).getReal();
            const zvReal r = projectedRadius(a, h).getReal();
            // Strict comparisons make touching count as overlap: with r = 1, corners at 1.2, 1.5
            // and 3 are separated, but a lowest corner at exactly 1 is not. An edge parallel to
            // the box axis makes a zero, and 0 > 0 rejects nothing.
            if (zvMin2(p0, zvMin2(p1, p2)) > r || zvMax2(p0, zvMax2(p1, p2)) < -r)
                return 0;
        }
    }
    zvVector4f m = cross(e[0], e[1]);
    m.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    zvSimdReal d;
    // The three corners share one projection onto the face normal, so w[0] stands for all of them.
    d.setAbs(m.dot<3>(w[0]));
    return d.isLessEqual(projectedRadius(m, h)) ? 1 : 0;
}

void zvcdTriangleOverlap::calcInterval(const zvVector4f* axes, const zvVector4f* points, zvVector4f& minOut, zvVector4f& maxOut)
{
    zvVector4f proj[3];
    for (int i = 0; i < 3; ++i)
        proj[i].set(axes[0].dot<3>(points[i]), axes[1].dot<3>(points[i]), axes[2].dot<3>(points[i]), axes[3].dot<3>(points[i]));
    minOut.setMin(proj[0], proj[1]);
    minOut.setMin(minOut, proj[2]);
    maxOut.setMax(proj[0], proj[1]);
    maxOut.setMax(maxOut, proj[2]);
}

void zvcdTriangleOverlap::cross4(const zvVector4f* v, const zvVector4f& d, zvVector4f* out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = cross(v[k], d);
}

zvVector4fComparison zvcdTriangleOverlap::intervalsOverlap(const zvVector4f& minA, const zvVector4f& maxA, const zvVector4f& minB,
                                                           const zvVector4f& maxB)
{
    zvVector4fComparison r;
    r.setAnd(minA.lessEqual(maxB), minB.lessEqual(maxA));
    return r;
}

void zvcdTriangleOverlap::accumulateOverlap(const zvVector4f* axes, const zvVector4f* p, const zvVector4f* q, zvVector4fComparison& mask)
{
    zvVector4f minP, maxP, minQ, maxQ;
    calcInterval(axes, p, minP, maxP);
    calcInterval(axes, q, minQ, maxQ);
    mask.setAnd(mask, intervalsOverlap(minP, maxP, minQ, maxQ));
}

int zvcdIntersectTriangleTriangle(const zvVector4f* p, const zvVector4f* q)
{
    using namespace zvcdTriangleOverlap;
    // The zero fourth edge is there because cross4 reads four vectors; the zero axis it produces
    // is overwritten before each projection.
    const zvVector4f eP[4] = {sub(p[1], p[0]), sub(p[2], p[1]), sub(p[0], p[2]), zvVector4f::getConstant<ZV_QUADREAL_0>()};
    const zvVector4f eQ[3] = {sub(q[1], q[0]), sub(q[2], q[1]), sub(q[0], q[2])};
    const zvVector4f nP = cross(eP[0], eP[1]);
    const zvVector4f nQ = cross(eQ[2], eQ[0]);

    zvVector4fComparison mask;
    // accumulateOverlap can only clear lanes, so the mask has to start with all of them set.
    mask.set<zvVector4ComparisonMask::MASK_XYZW>();
    zvVector4f axes[4];
    cross4(eP, eQ[0], axes);
    axes[3] = nQ;
    accumulateOverlap(axes, p, q, mask);
    cross4(eP, eQ[1], axes);
    // For coplanar triangles the edge cross products are all parallel to the common normal and
    // show no gap; the nine corner differences add axes that lie in the plane.
    axes[3] = sub(p[0], q[0]);
    accumulateOverlap(axes, p, q, mask);
    cross4(eP, eQ[2], axes);
    axes[3] = sub(p[0], q[1]);
    accumulateOverlap(axes, p, q, mask);
    axes[0] = nP;
    axes[1] = sub(p[0], q[2]);
    axes[2] = sub(p[1], q[0]);
    axes[3] = sub(p[1], q[1]);
    accumulateOverlap(axes, p, q, mask);
    axes[0] = sub(p[1], q[2]);
    axes[1] = sub(p[2], q[0]);
    axes[2] = sub(p[2], q[1]);
    axes[3] = sub(p[2], q[2]);
    accumulateOverlap(axes, p, q, mask);
    return mask.allAreSet() ? 1 : 0;
}
