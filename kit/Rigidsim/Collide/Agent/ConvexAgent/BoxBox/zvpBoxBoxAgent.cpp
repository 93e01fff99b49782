/*
 * Runs a box pair through a zvpBoxBoxCollisionDetection record that lives on the stack for one
 * call. initDetection fills in poses, sizes and tolerances first, then each caller adds its own
 * step: an intersection check, a closest point or a full manifold. The manifold is the state kept
 * between calls: processCollision updates it in place, and cleanup later takes its points out of
 * the contact manager. create decides up front whether a pair comes here at all or goes to a GSK
 * agent.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/BoxBox/zvpBoxBoxAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskBaseAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>

namespace
{
    ZV_FORCE_INLINE const zvpBoxShape* boxOf(const zvpCdBody& body)
    {
        return static_cast<const zvpBoxShape*>(body.getShape());
    }

    /// Half extents grown by the convex radius in every lane.
    ZV_FORCE_INLINE void extentsOf(const zvpCdBody& body, zvVector4f& out)
    {
        const zvpBoxShape* box = boxOf(body);
        out.setAdd(box->getHalfExtents(), zvSimdReal(box->getRadius()));
    }
} // namespace

void zvpBoxBoxAgent::initDetection(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal tolerance,
                                   zvpBoxBoxCollisionDetection& detection)
{
    // The record stores addresses, not copies, so both bodies must outlive it.
    detection.m_bodyA = &bodyA;
    detection.m_bodyB = &bodyB;
    detection.m_transformA = &bodyA.getTransform();
    detection.m_transformB = &bodyB.getTransform();
    // inverse(A) * B takes points from B's space to A's.
    detection.m_aTb.setMulInverseMul(bodyA.getTransform(), bodyB.getTransform());
    extentsOf(bodyA, detection.m_halfExtentsA);
    extentsOf(bodyB, detection.m_halfExtentsB);
    // The detection needs the largest real in the fourth lane.
    detection.m_tolerance4.set(tolerance, tolerance, tolerance, zvSimdReal_Max.getReal());
    // With a half extent of 0.5, a radius of 0.05 and a tolerance of 0.1, a boundary lane holds
    // 0.65. The fourth lane is swamped by the largest real, so it is no size.
    detection.m_boundaryA.setAdd(detection.m_halfExtentsA, detection.m_tolerance4);
    detection.m_boundaryB.setAdd(detection.m_halfExtentsB, detection.m_tolerance4);
    detection.m_minEdgeNormalLength.setAll(0.01f);
}

zvpCollisionAgent* zvpBoxBoxAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    // The fourth lane holds the smallest half extent, without the radius. With a tolerance of 0.1,
    // a half extent of 0.05 gives 0.09995 and goes to GSK, while 0.06 gives 0.11994 and stays
    // here. One thin box is enough to switch the pair.
    const zvReal thinA = 1.999f * boxOf(bodyA)->getHalfExtents().getComponent<3>();
    const zvReal thinB = 1.999f * boxOf(bodyB)->getHalfExtents().getComponent<3>();
    if (thinA <= input.m_tolerance || thinB <= input.m_tolerance)
        return zvpGskBaseAgent::createGskAgent(bodyA, bodyB, input, mgr);
    return zvpNewAgent<zvpBoxBoxAgent>(mgr);
}

void zvpBoxBoxAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN("TtBoxBox");
    zvpBoxBoxCollisionDetection detection;
    initDetection(bodyA, bodyB, input.m_tolerance, detection);
    // initDetection does not compute the relative translations, so they are worked out here before
    // the check.
    detection.calcRelativeTranslations();
    if (detection.checkIntersection(detection.m_tolerance4) == ZV_SUCCESS)
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END();
}

void zvpBoxBoxAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpCdBodyPairCollector& collector)
{
    queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpBoxBoxAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdPointCollector& collector)
{
    ZV_TIMER_BEGIN("TtBoxBox");
    zvpBoxBoxCollisionDetection detection;
    initDetection(bodyA, bodyB, input.m_tolerance, detection);
    int found;
    zvContactPoint point;
    detection.calcClosestPoint(found, point);
    // The point is read only when the detection says it found one; otherwise the collector is not
    // called.
    if (found)
        zvpSimplePairAgentUtil::reportPoint(bodyA, bodyB, point, point.m_separatingNormal, collector);
    ZV_TIMER_END();
}

void zvpBoxBoxAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                      const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    // This test stands before the timer begins, so the early return cannot leave a timer block
    // open.
    if (!m_contactMgr)
    {
        // The manifold would hand its points to a manager that is not there.
        zvpSimplePairAgentUtil::reportNoContactMgr(NO_CONTACT_MGR_ID);
        return;
    }
    ZV_TIMER_BEGIN("TtBoxBox");
    zvpBoxBoxCollisionDetection detection;
    initDetection(bodyA, bodyB, input.m_tolerance, detection);
    // initDetection leaves these fields and the motion estimate unset, as the queries do without
    // them. They must all be in place before calcManifold runs.
    detection.m_env = &input;
    detection.m_contactMgr = m_contactMgr;
    detection.m_result = &output;
    zvAgentNnMachine_CalcLinearMotionEstimate(bodyA, bodyB, input.m_stepInfo.m_deltaTime, detection.m_motion);
    detection.calcManifold(m_manifold);
    ZV_TIMER_END();
}

void zvpBoxBoxAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    // Without a manager, processCollision returned before touching the manifold, so there is
    // nothing to take out.
    if (m_contactMgr)
        for (int i = 0; i < m_manifold.m_numPoints; ++i)
            m_contactMgr->removeContactPoint(m_manifold.m_contactPoints[i].m_contactPointId, constraintOwner);
    // Must come last: the agent may be destroyed here, and the loop above still reads its
    // manifold.
    removeReference();
}

void zvpBoxBoxAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = create;
    f.m_getPenetrationsFunc = queryPenetrations;
    // Only the agentless path uses GSK for closest points; an existing agent's getClosestPoints
    // uses the box detection.
    f.m_getClosestPointsFunc = zvpGskBaseAgent::staticGetClosestPoints;
    f.m_linearCastFunc = staticLinearCast;
    dispatcher->registerCollisionAgent(f, zvcdShapeType::BOX, zvcdShapeType::BOX);
}
