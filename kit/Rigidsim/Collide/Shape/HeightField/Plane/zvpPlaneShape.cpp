/*
 * Answers ray, sphere and bounds queries for a one-sided plane limited by a box, both held in the
 * shape's own space. Queries work on signed distances, normal dot point plus w, which are positive
 * in front of the plane. The casts turn the distances at both ends into a hit fraction and then
 * ask isInsideBox whether that point counts.
 */
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <xmmintrin.h>

namespace
{
// Quotient through the reciprocal estimate refined by one Newton-Raphson step.
ZV_FORCE_INLINE zvReal refinedDiv(zvReal a, zvReal b)
{
    // A zero divisor gives the largest value with the sign of a, and 0 / 0 the positive one.
    // Otherwise one step sharpens the estimate: for b = 4 and e = 0.2499 it yields 0.24999996.
    if (b == 0.0f)
        return a < 0.0f ? -ZV_REAL_MAX : ZV_REAL_MAX;
    const zvReal e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(b)));
    return a * (e * (2.0f - b * e));
}
} // namespace

zvpPlaneShape::zvpPlaneShape(const zvVector4f& plane, const zvAabb& aabb) : zvpHeightFieldShape(zvcdShapeType::PLANE)
{
    m_plane = plane;
    // Corners (0, 0, 0) and (4, 2, 6) give centre (2, 1, 3) and half extents (2, 1, 3).
    m_aabbCenter.setAdd(aabb.m_max, aabb.m_min);
    m_aabbCenter.mul(zvSimdReal_Inv_2);
    m_aabbHalfExtents.setSub(aabb.m_max, aabb.m_min);
    m_aabbHalfExtents.mul(zvSimdReal_Inv_2);
}

zvpPlaneShape::zvpPlaneShape(const zvVector4f& direction, const zvVector4f& centre, const zvVector4f& halfExtents)
    : zvpHeightFieldShape(zvcdShapeType::PLANE)
{
    // Chooses w so that the centre lies on the plane: direction (0, 1, 0) and centre (5, 3, 0)
    // give w = -3.
    m_plane.setXYZ_W(direction, -direction.dot<3>(centre));
    m_aabbCenter = centre;
    m_aabbHalfExtents = halfExtents;
}

bool zvpPlaneShape::isInsideBox(const zvVector4f& p) const
{
    zvVector4f d;
    d.setSub(p, m_aabbCenter);
    d.setAbs(d);
    // Points on the border count as inside.
    return d.lessEqual(m_aabbHalfExtents).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
}

void zvpPlaneShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    zvVector4f half;
    half.setAbs(m_aabbHalfExtents);
    const zvRotationf& r = localToWorld.getRotation();
    zvVector4f c0, c1, c2;
    c0.setAbs(r.getColumn<0>());
    c1.setAbs(r.getColumn<1>());
    c2.setAbs(r.getColumn<2>());
    zvVector4f e;
    // Sums the absolute rotated axes, each scaled by its half extent. A quarter turn about z takes
    // (2, 1, 3) to (1, 2, 3).
    e.setMul(c0, half.getX());
    e.addMul(c1, half.getY());
    e.addMul(c2, half.getZ());
    e.add(zvSimdReal(tolerance));
    zvVector4f c;
    c.setTransformedPos(localToWorld, m_aabbCenter);
    out.m_min.setSub(c, e);
    out.m_max.setAdd(c, e);
}

bool zvpPlaneShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcPlane");
    bool hit = false;
    const zvReal w = m_plane.getComponent<3>();
    const zvReal dF = m_plane.dot<3>(input.m_from).getReal() + w;
    const zvReal dT = m_plane.dot<3>(input.m_to).getReal() + w;
    // Only a crossing from front to back counts. A ray starting on the plane can hit at 0, one
    // ending exactly on it does not. Distances 3 and -1 give t = 0.75.
    if (dF >= 0.0f && dT < 0.0f)
    {
        const zvReal t = refinedDiv(dF, dF - dT);
        // The caller must set m_hitFraction beforehand; only a nearer hit replaces it, and a miss
        // leaves the output as it was.
        if (t < output.m_hitFraction)
        {
            zvVector4f p;
            p.setInterpolate(input.m_from, input.m_to, zvSimdReal(t));
            if (isInsideBox(p))
            {
                output.m_hitFraction = t;
                output.m_normal = m_plane;
                output.setKey(ZV_INVALID_SHAPE_KEY);
                hit = true;
            }
        }
    }
    ZV_TIMER_END();
    return hit;
}

void zvpPlaneShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                         zvpRayHitCollector& collector) const
{
    ZV_ASSERT(0x7F1D0D08, cdBody.getShape() == this, "inconsistent cdBody, shapePointer is wrong");
    zvpShapeRayCastOutput output;
    // Starting from the collector's limit makes castRay drop hits the collector no longer wants.
    output.m_hitFraction = collector.m_earlyOutHitFraction;
    output.m_extraInfo = -1;
    if (!castRay(input, output))
        return;
    output.m_normal.setRotatedDir(cdBody.getTransform().getRotation(), output.m_normal);
    collector.addRayHit(cdBody, output);
}

void zvpPlaneShape::collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const
{
    const zvReal w = m_plane.getComponent<3>();
    for (int i = 0; i < input.m_numSpheres; i++)
    {
        const zvVector4f& c = input.m_spheres[i].getPositionAndRadius();
        // The box plays no part here. A centre 5 in front with radius 2 gives 3; a negative value
        // is penetration.
        const zvReal d = m_plane.dot<3>(c).getReal() + w - c.getComponent<3>();
        outputArray[i].setXYZ_W(m_plane, zvSimdReal(d));
    }
}

void zvpPlaneShape::castSphere(const zvpSphereCastInput& input, const zvpCdBody& cdBody,
                               zvpRayHitCollector& collector) const
{
    const zvReal w = m_plane.getComponent<3>();
    const zvReal r = input.m_radius;
    // Taking off the radius reduces the cast to a ray of the centre. With radius 1, going from
    // height 5 to -1 gives dF = 4, dT = -2 and t of about 0.667, where the centre is at height 1.
    const zvReal dT = m_plane.dot<3>(input.m_to).getReal() + w - r;
    if (dT >= 0.0f)
        return;
    const zvReal dF = m_plane.dot<3>(input.m_from).getReal() + w - r;
    // Skips motion that goes less deep than the allowed extra penetration, even if the sphere
    // already touches.
    if (dF - dT < input.m_maxExtraPenetration)
        return;
    // A sphere that starts touching or penetrating is hit at once.
    const zvReal t = dF <= 0.0f ? 0.0f : refinedDiv(dF, dF - dT);
    // Written as a negation so that a NaN fraction is rejected too.
    if (!(t < collector.m_earlyOutHitFraction))
        return;
    // The box test uses the sphere's centre at t, not the point of contact.
    zvVector4f p;
    p.setInterpolate(input.m_from, input.m_to, zvSimdReal(t));
    if (!isInsideBox(p))
        return;
    zvpShapeRayCastOutput hit;
    hit.m_normal = m_plane;
    hit.m_hitFraction = t;
    hit.m_extraInfo = -1;
    hit.m_shapeKeys[0] = ZV_INVALID_SHAPE_KEY;
    hit.m_shapeKeyIndex = 0;
    collector.addRayHit(cdBody, hit);
}
