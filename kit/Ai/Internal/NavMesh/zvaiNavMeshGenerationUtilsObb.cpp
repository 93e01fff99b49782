/*
 * Builds an oriented box around a triangle thickened along its normal, and tests such a box
 * against other triangles by looking for a separating axis. The box is laid along the triangle's
 * longest edge with the help of the closest point on a line. The overlap test then projects box
 * and triangle onto candidate axes and stops at the first one that shows a gap. A separate test
 * tells whether a point lies on a triangle within a tolerance.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b) { return a.dot<3>(b).getReal(); }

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

    /// v / |v| and |v| (both 0 when the squared length is not positive).
    ZV_FORCE_INLINE zvVector4f unit(const zvVector4f& v, zvReal* lengthOut = ZV_NULL)
    {
        const zvReal len2 = dot3(v, v);
        zvVector4f r;
        // Negated so that a NaN length also takes this branch and yields the zero vector.
        if (!(len2 > 0.0f))
        {
            r.setZero();
            if (lengthOut)
                *lengthOut = 0.0f;
            return r;
        }
        const zvReal len = std::sqrt(len2);
        r.setMul(v, zvSimdReal(1.0f / len));
        if (lengthOut)
            *lengthOut = len;
        return r;
    }

    const zvReal MARGIN = 9.9999997e-05f;

    ZV_FORCE_INLINE bool separated(const Utils::ExtrudedTriangleObb& box, const zvVector4f& axis, const zvVector4f& q0,
                                   const zvVector4f& q1, const zvVector4f& q2)
    {
        zvSimdReal bmin, bmax, tmin, tmax;
        Utils::ExtrudedTriangleObb::projectOntoAxis(box, axis, bmin, bmax);
        Utils::projectTriangleOntoAxis(axis, q0, q1, q2, tmin, tmax);
        // Intervals that merely touch count as overlapping. The negated form makes a NaN bound
        // count as separated.
        return !(bmin.getReal() <= tmax.getReal() && tmin.getReal() <= bmax.getReal());
    }
} // namespace

void zvaiNavMeshGenerationUtils::closestPointOnLine(const zvVector4f& p, const zvVector4f& s, const zvVector4f& e,
                                                    zvVector4f& out)
{
    const zvVector4f d = sub(e, s);
    const zvReal len2 = dot3(d, d);
    // The ends practically coincide and give no direction, and dividing by their squared distance
    // would blow up, so the start point is the answer.
    if (len2 < 1e-8f)
    {
        out = s;
        return;
    }
    // Not clamped, so the result can lie beyond either end. With s = (0,0,0), e = (4,0,0) and p =
    // (1,3,0), t = 4 / 16 = 0.25 and the point is (1,0,0).
    const zvReal t = dot3(sub(p, s), d) / len2;
    out.setAddMul(s, d, zvSimdReal(t));
}

void zvaiNavMeshGenerationUtils::projectTriangleOntoAxis(const zvVector4f& axis, const zvVector4f& q0,
                                                         const zvVector4f& q1, const zvVector4f& q2,
                                                         zvSimdReal& minOut, zvSimdReal& maxOut)
{
    const zvReal a = dot3(q0, axis);
    const zvReal b = dot3(q1, axis);
    const zvReal c = dot3(q2, axis);
    minOut = zvSimdReal(std::fmin(a, std::fmin(b, c)));
    maxOut = zvSimdReal(std::fmax(a, std::fmax(b, c)));
}

void zvaiNavMeshGenerationUtils::ExtrudedTriangleObb::projectOntoAxis(const ExtrudedTriangleObb& box,
                                                                      const zvVector4f& axis, zvSimdReal& minOut,
                                                                      zvSimdReal& maxOut)
{
    const zvReal c = dot3(box.m_center, axis);
    zvReal r = 0.0f;
    for (int i = 0; i < 3; i++)
    {
        // Each half extent adds its reach along the axis whichever way the box axis points, hence
        // the absolute values. The axis need not be unit length, since centre and reach scale
        // alike.
        r += std::fabs(dot3(box.m_axes[i], axis)) * std::fabs(box.m_halfExtents.getComponent(i));
    }
    minOut = zvSimdReal(c - r);
    maxOut = zvSimdReal(c + r);
}

void zvaiNavMeshGenerationUtils::ExtrudedTriangleObb::setFromTriangle(ExtrudedTriangleObb& boxOut, const zvVector4f& p0,
                                                                      const zvVector4f& p1, const zvVector4f& p2,
                                                                      const zvVector4f& n, zvSimdReal hs)
{
    const zvReal f = dot3(sub(p0, p1), sub(p0, p1));
    const zvReal g = dot3(sub(p0, p2), sub(p0, p2));
    const zvReal k = dot3(sub(p1, p2), sub(p1, p2));
    const zvVector4f *b, *c, *d;
    // Picks the longest edge as the base c-d, with b the corner opposite. The foot of b then falls
    // inside that edge, so a rectangle of base times height holds the whole triangle. For sides 3,
    // 4 and 5 the base is L = 5 and the height W = 2.4.
    if (f > g && f > k)
    {
        b = &p2, c = &p0, d = &p1;
    }
    else if (f <= g && g > k)
    {
        b = &p1, c = &p0, d = &p2;
    }
    else
    {
        b = &p0, c = &p1, d = &p2;
    }
    zvReal L;
    const zvVector4f u = unit(sub(*d, *c), &L);
    zvVector4f q;
    closestPointOnLine(*b, *c, *d, q);
    zvReal W;
    const zvVector4f w = unit(sub(*b, q), &W);
    const zvReal h = hs.getReal();
    zvVector4f center = *c;
    // From corner c the centre moves half the box along each axis. The box therefore starts in the
    // triangle's plane and reaches 2h along n, rather than straddling the plane.
    center.addMul(n, zvSimdReal(h));
    center.addMul(u, zvSimdReal(0.5f * L));
    center.addMul(w, zvSimdReal(0.5f * W));
    center.setComponent<3>(0.0f);
    boxOut.m_center = center;
    boxOut.m_axes[0] = n;
    boxOut.m_axes[1] = u;
    boxOut.m_axes[2] = w;
    // The margin keeps a flat or degenerate triangle from giving a box without thickness.
    boxOut.m_halfExtents.set(h + MARGIN, 0.5f * L + MARGIN, 0.5f * W + MARGIN, MARGIN);
}

bool zvaiNavMeshGenerationUtils::ExtrudedTriangleObb::overlapsTriangle(const ExtrudedTriangleObb& box,
                                                                       const zvVector4f& q0, const zvVector4f& q1,
                                                                       const zvVector4f& q2)
{
    const zvVector4f e0 = sub(q1, q0);
    const zvVector4f e1 = sub(q2, q0);
    const zvVector4f e2 = sub(q2, q1);
    const zvVector4f normal = cross(e0, e1);
    zvSimdReal bmin, bmax;
    projectOntoAxis(box, normal, bmin, bmax);
    const zvReal t = dot3(q0, normal);
    // Along its own normal the triangle is a single value, so one dot product stands for its
    // interval. The normal is not unit length, but both sides carry the same factor.
    if (!(bmin.getReal() <= t && t <= bmax.getReal()))
    {
        return false;
    }
    for (int i = 0; i < 3; i++)
    {
        if (separated(box, box.m_axes[i], q0, q1, q2))
        {
            return false;
        }
    }
    const zvVector4f* edges[3] = {&e0, &e1, &e2};
    for (int i = 0; i < 3; i++)
    {
        for (int j = 0; j < 3; j++)
        {
            // An edge parallel to a box axis gives a zero cross product. Both intervals are then 0
            // to 0, which overlap, so that axis never reports a gap.
            if (separated(box, cross(*edges[i], box.m_axes[j]), q0, q1, q2))
            {
                return false;
            }
        }
    }
    return true;
}

bool zvaiNavMeshGenerationUtils::isPointOnTriangle(const zvVector4f& t1, const zvVector4f& t0, const zvVector4f& p,
                                                   const zvVector4f& t2, zvSimdReal tolerance)
{
    const zvVector4f n = unit(cross(sub(t1, t0), sub(t2, t0)));
    if (dot3(n, n) == 0.0f)
    {
        // A degenerate triangle has no inside.
        return false;
    }
    const zvReal tol = tolerance.getReal();
    const zvReal s = dot3(sub(p, t0), n);
    // n is unit length, so s is the signed distance from the plane and the tolerance is in the
    // same units.
    if (!(s >= -tol && s <= tol))
    {
        return false;
    }
    const zvVector4f* starts[3] = {&t0, &t1, &t2};
    const zvVector4f* ends[3] = {&t1, &t2, &t0};
    int positive = 0;
    for (int i = 0; i < 3; i++)
    {
        const zvVector4f m = unit(cross(sub(*ends[i], *starts[i]), n));
        if (dot3(sub(p, *starts[i]), m) > 0.0f)
        {
            positive++;
        }
    }
    // With n taken from the same winding, each m points out of the triangle. A point inside or on
    // an edge gives 0, while (2,2) against (0,0), (1,0), (0,1) lies outside one edge and gives 1.
    return positive == 0 || positive == 3;
}
