/*
 * Reduces sphere against capsule to a point against a segment: the sphere's centre is projected
 * onto the capsule's axis, and the squared offset is compared with the radii. Both the contact and
 * the penetration query start from that projection, and only the contact adds the tolerance and
 * needs a direction.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereCapsule/zvpSphereCapsuleAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>

using namespace zvpConvexAgentGeometry;

namespace
{
    /// Offset of A's centre from the closest point q of B's axis segment, and its squared length.
    ZV_FORCE_INLINE zvReal centreOffset(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvVector4f& q, zvVector4f& d,
                                        zvVector4f& axis)
    {
        const zvpCapsuleShape* capsule = static_cast<const zvpCapsuleShape*>(bodyB.getShape());
        zvVector4f p0, p1;
        p0.setTransformedPos(bodyB.getTransform(), capsule->getVertex(0));
        p1.setTransformedPos(bodyB.getTransform(), capsule->getVertex(1));
        const zvVector4f& cA = bodyA.getTransform().getTranslation();
        // Projected with an exact divide: a centre on the axis must give an offset of exactly zero,
        // which the estimated divide of zvLineSegmentUtil::closestPointLineSeg does not.
        axis.setSub(p1, p0);
        zvVector4f ap;
        ap.setSub(cA, p0);
        // The projection is not divided by the length yet, so it runs from 0 to dd. For an axis
        // from the origin to (4, 0, 0) and a centre (1, 3, 0), t is 4, dd is 16, q is (1, 0, 0)
        // and the result is 9. An axis of zero length gives t = 0 and takes p0, which avoids
        // dividing by zero.
        const zvReal t = ap.dot<3>(axis).getReal();
        const zvReal dd = axis.dot<3>(axis).getReal();
        if (t <= 0.0f)
            q = p0;
        else if (t >= dd)
            q = p1;
        else
            q.setAddMul(p0, axis, zvSimdReal(t / dd));
        d.setSub(cA, q);
        return d.lengthSquared<3>().getReal();
    }

    /// A unit perpendicular of the axis, for a centre on it.
    zvVector4f perpendicularOf(const zvVector4f& a)
    {
        const zvReal ax = a.getComponent<0>(), ay = a.getComponent<1>(), az = a.getComponent<2>();
        // The smaller of y and z is left out, so the result is non-zero for any axis that has a
        // length: (0, 0, 2) gives (-1, 0, 0).
        zvVector4f n = (ay * ay < az * az) ? zvVector4f(-az, 0, ax) : zvVector4f(-ay, ax, 0);
        n.normalize<3, ZV_ACCURACY_FULL>();
        return n;
    }
} // namespace

zvpSphereCapsuleAgent::ClosestPointResult zvpSphereCapsuleAgent::getClosestPoint(const zvpCdBody& bodyA,
                                                                                 const zvpCdBody& bodyB,
                                                                                 const zvpCollisionInput& input,
                                                                                 zvContactPoint& pointOut)
{
    zvVector4f q, d, axis;
    const zvReal s = centreOffset(bodyA, bodyB, q, d, axis);
    const zvReal rB = radiusOf(bodyB);
    const zvReal R = radiusOf(bodyA) + rB;
    const zvReal reach = input.m_tolerance + R;
    // Squares are compared, so a miss costs no root. With tolerance 0.1 and radii 1 and 0.5 the
    // limit is 2.56, and reaching it exactly is a miss.
    if (s >= reach * reach)
        return ST_CP_MISS;
    // At s = 0 the offset has no direction, so a perpendicular of the axis takes its place.
    pointFromCentreOffset(q, d, s, rB, R, s > 0.0f ? d : perpendicularOf(axis), pointOut);
    return ST_CP_HIT;
}

void zvpSphereCapsuleAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                              zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN(TIMER);
    zvVector4f q, d, axis;
    const zvReal s = centreOffset(bodyA, bodyB, q, d, axis);
    const zvReal R = radiusOf(bodyA) + radiusOf(bodyB);
    // No tolerance is added, and surfaces that just touch do not count.
    if (s < R * R)
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END();
}
