/*
 * Treats a capsule as a segment with a radius, so bounds, support points and spheres follow from
 * its two end points. The ray cast first rejects rays whose line stays farther from the axis line
 * than the radius, then looks for an entry through the side, and failing that tests one end
 * sphere. A last test discards hits of rays that start inside. The output is written only once a
 * hit has survived all of these.
 */
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>

#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpRayLineAxisLine.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereRayCast.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    ZV_FORCE_INLINE void closestPointOnSegmentNoCheck(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                      zvVector4f& out)
    {
        zvVector4f d, ap;
        d.setSub(b, a);
        ap.setSub(p, a);
        // The projection is compared unscaled with 0 and len2. For a = (0,0,0), b = (4,0,0) and p
        // = (1,3,0), s is 4 and len2 is 16, which gives a quarter of the way, (1,0,0).
        const zvSimdReal s = ap.dot<3>(d);
        const zvSimdReal len2 = d.lengthSquared<3>();
        // Selects, not branches: which of the three cases applies is random for rays. The quotient of a
        // zero-length segment is never selected.
        zvVector4f inner;
        inner.setAddMul(a, d, s / len2);
        zvVector4f clamped;
        clamped.setSelect(s.greaterEqual(len2), b, inner);
        // This select comes last so that a segment of zero length, where s and len2 are both 0,
        // ends at a.
        out.setSelect(s.greaterZero(), clamped, a);
    }

    /// The squared distance of the lines p + s*d and a + t*ab and the ray parameter s of the closest point,
    /// computed exactly as zvLineSegmentUtil::closestPointInfLineInfLine does, inlined into the cast.
    ZV_FORCE_INLINE void closestPointRayLineAxisLine(const zvVector4f& p, const zvVector4f& d, const zvVector4f& a,
                                                     const zvVector4f& ab, zvSimdReal& distanceSquaredOut,
                                                     zvSimdReal& rayFractionOut)
    {
        zvVector4f pa;
        pa.setSub(a, p);
        zvVector4f dots;
        dots.setDot3(d, d, ab, d, ab, pa, d, pa);
        const zvSimdReal f = ab.dot<3>(ab);
        const zvSimdReal g = f * dots.broadcast<0>();
        const zvSimdReal h = dots.broadcast<1>();
        // The squared lengths multiplied, times the squared sine of the angle between the lines;
        // it falls to zero as they become parallel.
        const zvSimdReal l = g - h * h;
        const zvSimdReal m = dots.broadcast<2>();
        zvSimdReal absL, absG;
        absL.setAbs(l);
        absG.setAbs(g);
        zvSimdReal tA = zvSimdReal_0;
        // The bound scales with the operands, so it holds for long and short vectors alike. Lines
        // closer to parallel than this keep tA at 0, and the distance is then measured from the
        // ray's start.
        if (absL.isGreater((absG + h * h) * zvSimdReal_8 * zvSimdReal_Eps))
            tA = (dots.broadcast<3>() * f - m * h) * l.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
        // The axis point nearest to the chosen ray point. The unchecked reciprocal relies on an
        // axis of non-zero length.
        const zvSimdReal tB = (tA * h - m) * f.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
        zvVector4f onRay, onAxis;
        onRay.setAddMul(p, d, tA);
        onAxis.setAddMul(a, ab, tB);
        distanceSquaredOut = onRay.distanceToSquared(onAxis);
        rayFractionOut = tA;
    }
} // namespace

zvpCapsuleShape::zvpCapsuleShape(const zvVector4f& vertexA, const zvVector4f& vertexB, zvReal radius)
    : zvpConvexShape(zvcdShapeType::CAPSULE, radius)
{
    const zvSimdReal r(radius);
    // With the radius in w each end point can be copied out as a complete sphere.
    m_vertexA.setXYZ_W(vertexA, r);
    m_vertexB.setXYZ_W(vertexB, r);
    ZV_ASSERT(0x0F010345,
              m_vertexA.distanceToSquared(m_vertexB).isNotEqualZero() && m_vertexA.distanceToSquared(m_vertexB).isOk(),
              "You are not allowed to create a capsule with identical vertices");
}

void zvpCapsuleShape::closestPointOnSegment(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                            zvVector4f& out)
{
    // The assert is the only difference from the unchecked helper, which the ray cast calls
    // directly.
    ZV_ASSERT(0x58206027, a.distanceToSquared(b).isGreaterZero(), "Length of segment B is zero");
    closestPointOnSegmentNoCheck(p, a, b, out);
}

void zvpCapsuleShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    zvVector4f a, b;
    a.setTransformedPos(localToWorld, m_vertexA);
    b.setTransformedPos(localToWorld, m_vertexB);
    // The radius is added after the transform because a sphere looks the same under rotation; the
    // w lane stays unchanged.
    zvVector4f r;
    r.set(m_radius + tolerance, m_radius + tolerance, m_radius + tolerance, 0.0f);
    out.m_min.setMin(a, b);
    out.m_min.sub(r);
    out.m_max.setMax(a, b);
    out.m_max.add(r);
}

bool zvpCapsuleShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcCapsule");
    bool hit = false;
    const zvVector4f& p = input.m_from;
    const zvVector4f& A = m_vertexA;
    const zvVector4f& B = m_vertexB;
    const zvSimdReal r(m_radius);
    const zvSimdReal r2 = r * r;
    zvVector4f d, ab;
    d.setSub(input.m_to, p);
    ab.setSub(B, A);
    const zvSimdReal ab2 = ab.lengthSquared<3>();
    zvVector4f normal;
    zvSimdReal fraction;
    int hitType = HIT_BODY;

    // The loop runs once, so that a break can reject from any depth and still reach the shared
    // ending with the timer stop.
    do
    {
        // Most rays pass the axis line farther than the radius. The plain products of the early test settle
        // most of them before the reciprocals of the exact distance below, which then misses too: its points
        // lie on the two lines, at most about |A - p| / sin(angle) from p and A, and a cull needs sin^2 above
        // 2^-14. Every test here only rejects and NaN never culls, so their order changes no result.
        if (zvpRayLineAxisLine::rayLineMissesAxisLine(p, d, A, ab, ab2, r2))
            break;
        if (!p.isOk<3>() || !d.isOk<3>())
            break;
        zvSimdReal dist2, s;
        closestPointRayLineAxisLine(p, d, A, ab, dist2, s);
        // The capsule lies inside the endless cylinder around its axis, so a line that misses the
        // cylinder misses the capsule.
        if (dist2.isGreater(r2))
            break;

        zvVector4f l;
        zvSimdReal h;
        if (ab2.isGreater(zvSimdReal(ZV_REAL_EPSILON)))
        {
            h = ab2.sqrt<ZV_ACCURACY_FULL>();
            l.setMul(ab, h.reciprocal<ZV_ACCURACY_FULL>());
        }
        else
        {
            // With a zero l and h, g becomes 0 and the side test cannot succeed, which leaves the
            // sphere at A.
            h.setZero();
            l.setZero();
        }

        zvVector4f dPerp;
        // Motion along the axis does not change the distance to it, so only the perpendicular part
        // of the ray counts for the cylinder.
        dPerp.setSubMul(d, l, l.dot<3>(d));
        const zvSimdReal u = dPerp.lengthSquared<3>();
        zvSimdReal v;
        // Steps back from the closest point to where the ray enters the cylinder. With A =
        // (0,0,0), B = (4,0,0), radius 1, p = (2,-3,0) and d = (0,6,0), s is 0.5, dist2 is 0 and u
        // is 36, so v = 0.5 - 1/6 = 0.333. A ray parallel to the axis has no such entry and takes
        // -1, which leads to the caps.
        if (u.isNotEqualZero())
            v = s - ((r2 - dist2) / u).sqrt();
        else
            v = zvSimdReal_Minus1;

        // No point of the capsule is reached before the cylinder is entered, so an entry at or
        // after the current fraction ends the search.
        const zvSimdReal early(output.m_hitFraction);
        if (!v.isLess(early))
            break;

        zvVector4f x;
        x.setAddMul(p, d, v);
        // The position of the entry along the axis, measured from A. Strictly between 0 and h it
        // lies on the side; in the example above g is 2 and h is 4, and the normal becomes
        // (0,-1,0).
        const zvSimdReal g = x.dot<3>(l) - A.dot<3>(l);
        if (v.isGreaterEqualZero() && g.isGreaterZero() && g.isLess(h))
        {
            zvVector4f onAxis;
            onAxis.setAddMul(A, l, g);
            normal.setSub(x, onAxis);
            normal.normalize<3>();
            fraction = v;
            hitType = HIT_BODY;
            hit = true;
            break;
        }

        // Only a cap can be entered from here.
        if (v.isLessZero())
        {
            // The cylinder entry lies behind the start. A start outside the cylinder is then
            // moving away from it and misses; one inside it, beyond an end, may still reach a cap.
            zvVector4f onAxis;
            onAxis.setAddMul(A, l, p.dot<3>(l) - A.dot<3>(l));
            if (p.distanceToSquared(onAxis).isGreater(r2))
                break;
        }
        // The side on which the entry falls selects the one sphere to test. For a parallel ray the
        // point used is one ray length behind the start.
        const bool capB = g.isGreaterZero();
        const zvVector4f& centre = capB ? B : A;
        zvVector4f from, to;
        from.setSub(p, centre);
        to.setSub(input.m_to, centre);
        fraction = early;
        if (zvpSphereRayCast::castRayAgainstSphere(from, to, r, false, fraction, normal) ==
            zvpSphereShape::RAY_SPHERE_MISS)
            break;
        hitType = capB ? HIT_CAP1 : HIT_CAP0;
        hit = true;
    } while (false);

    // Starts strictly inside never hit. Only a hit needs the test: it rejects, as the tests above do.
    if (hit)
    {
        zvVector4f c;
        closestPointOnSegmentNoCheck(p, A, B, c);
        // A start exactly on the surface still counts as a hit.
        hit = !r2.isGreater(p.distanceToSquared(c));
    }
    if (hit)
    {
        output.m_normal = normal;
        output.m_hitFraction = fraction.getReal();
        output.m_extraInfo = hitType;
        output.setKey(ZV_INVALID_SHAPE_KEY);
    }

    ZV_TIMER_END();
    return hit;
}

void zvpCapsuleShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    zvVector4f ab;
    ab.setSub(m_vertexB, m_vertexA);
    // A direction perpendicular to the axis gives m_vertexB. The vertex is on the segment without
    // the radius, and its w now holds the id in place of the radius.
    if (ab.dot<3>(direction).isLessZero())
    {
        supportingVertexOut = m_vertexA;
        supportingVertexOut.setInt24W(0);
    }
    else
    {
        supportingVertexOut = m_vertexB;
        supportingVertexOut.setInt24W(16);
    }
}

void zvpCapsuleShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const
{
    for (int i = 0; i < numIds; ++i)
    {
        // Any id other than 0 yields m_vertexB and comes back as 16.
        verticesOut[i] = ids[i] == 0 ? m_vertexA : m_vertexB;
        verticesOut[i].setInt24W(ids[i] == 0 ? 0 : 16);
    }
}

void zvpCapsuleShape::getCentre(zvVector4f& centreOut) const
{
    centreOut.setAdd(m_vertexA, m_vertexB);
    centreOut.mul(zvSimdReal_Inv_2);
}

const zvSphere* zvpCapsuleShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    // The buffer needs room for two spheres.
    sphereBuffer[0].m_pos = m_vertexA;
    sphereBuffer[1].m_pos = m_vertexB;
    return sphereBuffer;
}
