/*
 * Answers overlap and closest point queries for convex pairs with GSK, starting from a cache of
 * the features found last time. The member queries work on the agent's own cache, while the static
 * ones initialise a fresh cache per call and drop it; both go through the same helpers, penetrates
 * and closestPoint. A cache must be initialised for its shape pair before its first use. This
 * agent handles no contacts: createGskAgent picks it only when there is no contact manager, and
 * its processCollision just reports that.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskBaseAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

namespace
{
    ZV_FORCE_INLINE const zvpConvexShape* convexOf(const zvpCdBody& body)
    {
        return static_cast<const zvpConvexShape*>(body.getShape());
    }

    ZV_FORCE_INLINE void calcATb(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvTransformf& aTb)
    {
        // Gives the transform from B's space to A's, which the GSK calls in this code work with.
        aTb.setMulInverseMul(bodyA.getTransform(), bodyB.getTransform());
    }

    /// The GSK from cache (rewritten when the features changed); planeOut is the world normal with the
    /// distance less both radii.
    zvpGskStatus runGsk(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpGskCache& cache, zvVector4f& planeOut)
    {
        // The two feature sizes share at most four vertex ids. The unsigned cast also catches a
        // negative sum, which would wrap to a huge value.
        ZV_ASSERT(0x5A1C0E21, unsigned(cache.m_dimA + cache.m_dimB) <= 4, "unsigned(cache.m_dimA + cache.m_dimB) <= 4");
        const zvpConvexShape* shapeA = convexOf(bodyA);
        const zvpConvexShape* shapeB = convexOf(bodyB);
        zvTransformf aTb;
        calcATb(bodyA, bodyB, aTb);
        zvpGsk gsk;
        gsk.init(shapeA, shapeB, aTb, cache);
        zvVector4f plane;
        const zvpGskStatus status = gsk.getClosestFeature(shapeA, shapeB, aTb, plane);
        // With unchanged features the cache already describes the result, so the write is skipped.
        if (gsk.m_featureChange)
            gsk.writeToCache(cache);
        zvVector4f normal;
        // The plane comes back in A's space. A direction needs only A's rotation, not its
        // translation.
        normal.setRotatedDir(bodyA.getTransform().getRotation(), plane);
        // GSK measures between the cores, without their radii. A core distance of 0.12 with radii
        // of 0.05 each leaves 0.02; a negative result means that only the rounded shells overlap.
        planeOut.setXYZ_W(normal, zvSimdReal(plane.getComponent<3>() - shapeA->m_radius - shapeB->m_radius));
        return status;
    }

    /// True when the pair overlaps; the separating plane is zeroed while the cores overlap.
    bool penetrates(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpGskCache& cache, zvVector4f& plane)
    {
        // The status is tested first, because it covers overlapping cores, while the distance test
        // below covers cores that are apart. A core distance of 0.06 with radii of 0.05 each gives
        // -0.04, an overlap; exactly 0 is none.
        if (runGsk(bodyA, bodyB, cache, plane) == ZVP_GSK_PENETRATING)
        {
            plane.setZero();
            return true;
        }
        return plane.getComponent<3>() < 0.0f;
    }

    /// The closest point within the input's tolerance, or false.
    bool closestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                      zvpGskCache& cache, zvpCdPoint& pointOut)
    {
        zvTransformf aTb;
        calcATb(bodyA, bodyB, aTb);
        // The input refers to the local aTb and to body A's transform by address, so it is good
        // only within this call.
        zvpGsk::GetClosesetPointInput in;
        in.m_aTb = &aTb;
        in.m_transformA = &bodyA.getTransform();
        in.m_shapeA = convexOf(bodyA);
        in.m_shapeB = convexOf(bodyB);
        in.m_tolerance = input.m_tolerance;
        if (zvpGsk::getClosestPointUsingCache(in, cache, pointOut.m_contact.m_separatingNormal,
                                              pointOut.m_contact.m_position) != ZV_SUCCESS)
            return false;
        // Both normals start out equal. A caller that welds later changes only the contact's
        // normal, so this one keeps the original.
        pointOut.m_unweldedNormal = pointOut.m_contact.m_separatingNormal;
        pointOut.m_cdBodyA = &bodyA;
        pointOut.m_cdBodyB = &bodyB;
        return true;
    }
} // namespace

zvpGskBaseAgent::zvpGskBaseAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpContactMgr* mgr)
    : zvpIterativeLinearCastAgent(mgr), m_timeOfSeparatingNormal(-1.0f)
{
    zvTransformf aTb;
    calcATb(bodyA, bodyB, aTb);
    // m_cache has to match this shape pair before any query runs, since runGsk starts from it.
    initCache(convexOf(bodyA), convexOf(bodyB), aTb, m_cache);
    // No separation is known yet, and the time of -1 set above is the same mark that invalidateTim
    // and warpTime leave when they drop the normal.
    m_separatingNormal.set(0, 0, 0, -1);
    // The more restrictive body decides: depths of 0.05 and 0.02 give 0.02.
    m_allowedPenetrationDepth = zvMin2(bodyA.getRootCollidable()->getAllowedPenetrationDepth(),
                                       bodyB.getRootCollidable()->getAllowedPenetrationDepth());
}

void zvpGskBaseAgent::initCache(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                zvpGskCache& cache)
{
    // Only shape B is tested, so a triangle passed as shape A goes through the general setup.
    if (shapeB->getType() == zvcdShapeType::TRIANGLE)
        cache.initTriangle(shapeA, static_cast<const zvpTriangleShape*>(shapeB), aTb);
    else
        cache.init(shapeA, shapeB, aTb);
}

void zvpGskBaseAgent::reportNoContactMgr()
{
    ZV_ASSERT(0x5A1C0E22, false,
              "No contact manager defined: You probably called processCollision on an Agent which is created "
              "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
}

zvpCollisionAgent* zvpGskBaseAgent::createGskAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                   const zvpCollisionInput&, zvpContactMgr* mgr)
{
    // Contacts need a manager to hold them, so only then is the zvpGskfAgent built. The base agent
    // made otherwise can still serve queries.
    if (mgr)
        return zvpNewAgent<zvpGskfAgent>(bodyA, bodyB, mgr);
    return zvpNewAgent<zvpGskBaseAgent>(bodyA, bodyB, mgr);
}

void zvpGskBaseAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                      zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN_LIST("LtGsk", "Sttim");
    ZV_TIMER_SPLIT_LIST("StSepNormal");
    // Besides the answer, this updates the agent: m_cache may get new features and
    // m_separatingNormal receives the plane, or zero when the cores overlap.
    if (penetrates(bodyA, bodyB, m_cache, m_separatingNormal))
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END_LIST();
}

void zvpGskBaseAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdPointCollector& collector)
{
    ZV_TIMER_BEGIN("TtGsk");
    zvpCdPoint point;
    // Starts from the cache that getPenetrations also uses, so the two queries share their
    // starting features.
    if (closestPoint(bodyA, bodyB, input, m_cache, point))
        collector.addCdPoint(point);
    ZV_TIMER_END();
}

void zvpGskBaseAgent::processCollision(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                       zvpProcessCollisionOutput&)
{
    reportNoContactMgr();
}

void zvpGskBaseAgent::cleanup(zvpConstraintOwner*)
{
    // No contact points are removed first, as this class does not create any.
    removeReference();
}

void zvpGskBaseAgent::invalidateTim(const zvpCollisionInput&)
{
    // Normal and time are dropped together, so that an old normal is not left with a time that
    // looks valid.
    m_separatingNormal.setZero();
    m_timeOfSeparatingNormal = -1.0f;
}

void zvpGskBaseAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput&)
{
    // The normal survives only if it belongs to exactly oldTime. Warping from 1.0 to 0.0 turns a
    // stored 1.0 into 0.0, but a stored 0.5 loses both its time and its normal.
    if (m_timeOfSeparatingNormal == oldTime)
    {
        m_timeOfSeparatingNormal = newTime;
        return;
    }
    m_timeOfSeparatingNormal = -1.0f;
    m_separatingNormal.setZero();
}

void zvpGskBaseAgent::staticGetPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                            zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN("TtGsk");
    zvpGskCache cache;
    zvTransformf aTb;
    calcATb(bodyA, bodyB, aTb);
    // Without an agent there are no earlier features to start from, so the cache is set up from
    // the shapes and the current relative transform.
    initCache(convexOf(bodyA), convexOf(bodyB), aTb, cache);
    zvVector4f plane;
    if (penetrates(bodyA, bodyB, cache, plane))
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END();
}

void zvpGskBaseAgent::staticGetClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    ZV_TIMER_BEGIN("TtGsk");
    const zvpConvexShape* shapeA = convexOf(bodyA);
    const zvpConvexShape* shapeB = convexOf(bodyB);
    zvpGskCache cache;
    zvTransformf aTb;
    calcATb(bodyA, bodyB, aTb);
    initCache(shapeA, shapeB, aTb, cache);
    zvpCdPoint point;
    if (closestPoint(bodyA, bodyB, input, cache, point))
    {
        // Starting as accepted lets pairs without a triangle, and queries without welding, pass
        // the test at the end.
        int weld = zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
        if (shapeB->getType() == zvcdShapeType::TRIANGLE && input.m_weldQueryPoints)
        {
            // The weld gets a copy of the normal, which is taken over only if the weld reports a
            // change.
            zvVector4f normal = point.m_contact.m_separatingNormal;
            // The ids of A's feature come first in the cache and B's follow. With m_dimA 1 and
            // m_dimB 3, the triangle's ids are entries 1 to 3. This must run after closestPoint,
            // which works with the same cache.
            weld = shapeB->weldContactPoint(&cache.m_vertexIds[cache.m_dimA], cache.m_dimB, point.m_contact.m_position,
                                            &bodyB.getTransform(), shapeA, &bodyA.getTransform(), normal);
            if (weld == zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED)
                point.m_contact.setNormalOnly(normal);
        }
        // A rejected point is still reported when the input accepts rejected welds, and then it
        // keeps its unwelded normal.
        if (weld != zvpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT || input.m_acceptRejectedWelds)
            collector.addCdPoint(point);
    }
    ZV_TIMER_END();
}

void zvpGskBaseAgent::calcSeparatingNormal(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpGskCache& cache,
                                           zvVector4f& separatingNormalOut)
{
    // The status is dropped and, unlike in penetrates, the plane is not zeroed when the cores
    // overlap. The caller's cache must already be initialised, and it is rewritten if the features
    // change.
    runGsk(bodyA, bodyB, cache, separatingNormalOut);
}
