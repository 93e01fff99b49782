/*
 * Reduces each capsule to a world-space segment and a radius, and solves the pair from those.
 * processCollision gets three candidate contacts from getContactPoints and writes or removes the
 * kept point of the same index, so the slot number ties a contact to its predecessor. The queries
 * either compare the distance of the axes with the radii or ask for one closest point. The
 * tolerance limits contacts and closest points but plays no part in the penetration query.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleCapsule/zvpCapsuleCapsuleAgent.h>

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Util/zvpCapsuleContactUtil.h>

using namespace zvpConvexAgentGeometry;

namespace
{
    ZV_FORCE_INLINE void segmentOf(const zvpCdBody& body, zvVector4f* segment)
    {
        // The address of vertex 0 is used as an array of two, so the shape must store its end
        // points next to each other.
        toWorld(body, &static_cast<const zvpCapsuleShape*>(body.getShape())->getVertex(0), 2, segment);
    }
} // namespace

void zvpCapsuleCapsuleAgent::getContactPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal tolerance,
                                              zvContactPoint* pointsOut)
{
    static_assert(sizeof(zvContactPoint) == sizeof(zvCollideCapsuleUtil::ContactPoint));
    zvVector4f a[2], b[2];
    segmentOf(bodyA, a);
    segmentOf(bodyB, b);
    zvCollideCapsuleUtil::ContactPoint slots[3];
    // capsuleCapsuleContacts is not given the tolerance. Each slot's distance lane starts at it
    // instead, so a slot the call leaves alone reads as exactly the tolerance, which
    // processCollision treats as no point.
    for (zvCollideCapsuleUtil::ContactPoint& slot : slots)
        slot.m_separatingNormal.setW(zvSimdReal(tolerance));
    zvCollideCapsuleUtil::capsuleCapsuleContacts(a, radiusOf(bodyA), b, radiusOf(bodyB), slots);
    for (int i = 0; i < 3; ++i)
        pointsOut[i] = zvContactPoint(slots[i].m_position, slots[i].m_separatingNormal);
}

bool zvpCapsuleCapsuleAgent::getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvContactPoint& pointOut)
{
    zvVector4f a[2], b[2];
    segmentOf(bodyA, a);
    segmentOf(bodyB, b);
    // On false, pointOut holds no usable contact.
    return zvpCapsuleContactUtil::closestPointCapsuleCapsule(a[0], a[1], b[0], b[1], radiusOf(bodyA), radiusOf(bodyB),
                                                             input.m_tolerance, pointOut.m_position,
                                                             pointOut.m_separatingNormal) == ZV_SUCCESS;
}

void zvpCapsuleCapsuleAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                               zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN("TtCapsCaps");
    zvVector4f a[2], b[2], dirA, dirB;
    segmentOf(bodyA, a);
    segmentOf(bodyB, b);
    // The segment test takes a start and a full-length direction, not two end points.
    dirA.setSub(a[1], a[0]);
    dirB.setSub(b[1], b[0]);
    zvLineSegmentUtil::ClosestLineSegLineSegResult r;
    zvLineSegmentUtil::closestLineSegLineSeg(a[0], dirA, b[0], dirB, r);
    const zvReal R = radiusOf(bodyA) + radiusOf(bodyB);
    // Comparing squares avoids a square root. Radii of 0.5 and 0.3 give a limit of 0.64: axes 0.7
    // apart (0.49) overlap, while capsules that just touch are not reported.
    if (r.m_distanceSquared < R * R)
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END();
}

void zvpCapsuleCapsuleAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    ZV_TIMER_BEGIN("TtCapsCaps");
    zvContactPoint point;
    if (getClosestPoint(bodyA, bodyB, input, point))
        zvpSimplePairAgentUtil::reportPoint(bodyA, bodyB, point, point.m_separatingNormal, collector);
    ZV_TIMER_END();
}

void zvpCapsuleCapsuleAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!checkContactMgr())
        return;
    ZV_TIMER_BEGIN("TtCapsCaps");
    zvContactPoint points[3];
    getContactPoints(bodyA, bodyB, input.m_tolerance, points);
    for (int i = 0; i < 3; ++i)
    {
        // Each slot is either written or removed on every call, so an old point cannot linger.
        // With a tolerance of 0.1, a distance of 0.1 is removed and 0.04 is written.
        if (input.m_tolerance <= points[i].getDistance())
            removePoint(i, output);
        else
            writePoint(i, bodyA, bodyB, input, output, points[i]);
    }
    ZV_TIMER_END();
}
