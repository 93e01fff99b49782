/*
 * Turns the separating plane at the start of a step into a distance bound for its end and lets
 * that bound choose the work. The choices are to drop all points, search the time of impact,
 * refresh the kept points, or go straight to the full GSK step. Their order matters, since each
 * test relies on the earlier ones having failed. The plane, its time and the cache carry over to
 * the next step, and a plane with the wrong time is rebuilt or bypassed first.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/PredGskf/zvpPredGskfAgent.h>

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpCollisionQualityInfo.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvpContinuousGsk.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

namespace
{
    /// The body's motion state; null, with the report, for a body holding a plain transform.
    const zvMotionState* motionOf(const zvpCdBody& body)
    {
        const void* m = body.getMotionState();
        // A set lowest bit marks a pointer that is not a motion state, so casting it would read
        // the wrong type. Callers have to handle the null.
        if (ZV_UNLIKELY(!m || (reinterpret_cast<zvUlong>(m) & 1u)))
        {
            ZV_ASSERT(0x733AAE9E, false, "This cdbody has only a transform, not a motionstate");
            return ZV_NULL;
        }
        return static_cast<const zvMotionState*>(m);
    }

    // The cast is unchecked and relies on the agent being registered for convex pairs only.
    ZV_FORCE_INLINE const zvpConvexShape* convexOf(const zvpCdBody& body)
    {
        return static_cast<const zvpConvexShape*>(body.getShape());
    }
} // namespace

zvpPredGskfAgent::zvpPredGskfAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                   zvpContactMgr* mgr)
    : zvpGskfAgent(bodyA, bodyB, mgr)
{
}

zvpCollisionAgent* zvpPredGskfAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    if (mgr)
        return zvpNewAgent<zvpPredGskfAgent>(bodyA, bodyB, input, mgr);
    return zvpNewAgent<zvpGskBaseAgent>(bodyA, bodyB, mgr);
}

void zvpPredGskfAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        reportNoContactMgr();
        return;
    }
    ZV_TIMER_BEGIN("TtGsk");
    const zvStepInfo& step = input.m_stepInfo;
    const zvpCollisionQualityInfo& quality = *input.m_collisionQualityInfo;

    // Resynchronise a plane that does not hold at the step's start.
    if (m_timeOfSeparatingNormal != step.m_startTime)
    {
        // Without continuous quality both pointers stay null and motionOf is not called, so
        // nothing is reported and the plain step below runs.
        const zvMotionState* motionA = quality.m_continuous ? motionOf(bodyA) : ZV_NULL;
        const zvMotionState* motionB = quality.m_continuous ? motionOf(bodyB) : ZV_NULL;
        if (!motionA || !motionB)
        {
            m_timeOfSeparatingNormal = step.m_endTime;
            processCollisionCore(bodyA, bodyB, input, output);
            ZV_TIMER_END();
            return;
        }
        zvTransformf startA, startB;
        // The bound further down subtracts the motion of the whole step, so the plane has to
        // describe the poses at the step's start.
        zvSweptTransformfUtil::calcTransformAtTimeFloat(motionA->getSweptTransform(), step.m_startTime, startA);
        zvSweptTransformfUtil::calcTransformAtTimeFloat(motionB->getSweptTransform(), step.m_startTime, startB);
        zvpCdBody atStartA(bodyA.getShape(), &startA), atStartB(bodyB.getShape(), &startB);
        // The constructor is given no shape key, so the key is added here. The bodies point at the
        // local transforms and must not be used outside this block.
        atStartA.setShape(bodyA.getShape(), bodyA.getShapeKey());
        atStartB.setShape(bodyB.getShape(), bodyB.getShapeKey());
        calcSeparatingNormal(atStartA, atStartB, m_cache, m_separatingNormal);
    }
    // Set once for all the paths below: each either stores the bound for the step's end or passes
    // the plane on to a GSK step.
    m_timeOfSeparatingNormal = step.m_endTime;

    // A lower bound of the distance at the step's end: B's motion relative to A along the normal
    // and the rotations' sweep.
    if (!motionOf(bodyA) || !motionOf(bodyB))
    {
        // Without two motion states no bound is formed, and the step runs on the bodies as they
        // are.
        processCollisionCore(bodyA, bodyB, input, output);
        ZV_TIMER_END();
        return;
    }
    zvVector4f motion;
    zvAgentNnMachine_CalcLinearMotionEstimate(bodyA, bodyB, step.m_deltaTime, motion);
    const zvReal d = m_separatingNormal.getComponent<3>();
    // A start distance of 0.30 with 0.20 of approach along the normal and 0.05 in w leaves 0.05.
    // Motion that separates the bodies has a negative dot product and raises the bound.
    const zvReal dEnd = d - m_separatingNormal.dot<3>(motion).getReal() - motion.getComponent<3>();
    const zvReal ap = m_allowedPenetrationDepth;

    // Both limits must be passed: with a keep distance of 0.05 and an allowed penetration of 0.2,
    // the bound has to exceed 0.1.
    if (dEnd > quality.m_keepDistance && dEnd > 0.5f * ap)
    {
        m_separatingNormal.setComponent<3>(dEnd);
        // No later code in this step touches the manifold, so its points must leave the manager
        // here or they would outlast the contact.
        if (m_manifold.m_numContactPoints)
            zvpGskManifoldUtil::removeAllPoints(m_manifold, *m_contactMgr, output.m_constraintOwner);
        ZV_TIMER_END();
        return;
    }

    // The second term follows the start distance. For example, with factors -1 and -0.5 and ap
    // 0.1, a start at 0.02 gives a limit of -0.1, but a start at -0.2 gives -0.25. A pair that is
    // already deep therefore does not trigger the search by its old depth alone.
    const zvReal minSep = zvMin2(quality.m_separationLimit * ap, quality.m_separationLimitPerToi * ap + d);
    if (quality.m_continuous && dEnd < minSep)
    {
        const zvReal toiSep = zvMin2(quality.m_toiSeparationLimit * ap, quality.m_toiSeparationLimitPerToi * ap + d);
        zvpAgent3ProcessInput in;
        initProcessInput(bodyA, bodyB, input, in);
        // These replace the zeros set by initProcessInput, so they must come after it.
        in.m_distAtT1 = dEnd;
        in.m_linearTimInfo = motion;
        zvVector4f allowed;
        allowed.setAll(ap);
        zvpContinuousGsk::processCollisionContinuous(in, motion, allowed, minSep, toiSep, m_cache, m_separatingNormal,
                                                     output);
        // The impact search does not stand in for the contact step, which still runs on the
        // manifold.
        processCollisionCore(bodyA, bodyB, input, output);
        ZV_TIMER_END();
        return;
    }

    int flags = 0;
    if (dEnd > quality.m_rejectManyDistance)
    {
        // Near but not touching: the kept points re-evaluated from their vertices, no search.
        m_separatingNormal.setComponent<3>(dEnd);
        zvpGskManifoldWork work;
        zvpGskAgentUtil::initManifoldWork(m_manifold, convexOf(bodyA), bodyA.getTransform(), convexOf(bodyB),
                                          bodyB.getTransform(), m_separatingNormal, input.m_tolerance, work);
        flags = zvpGskManifoldUtil::updateManifold(m_manifold, work, 0, output, *m_contactMgr) ? 1 : 0;
        // The refreshed points are the final result unless one was lost and the cache flag is set
        // as well.
        if (!flags || !(m_cache.m_gskFlags & 0x80))
        {
            ZV_TIMER_END();
            return;
        }
        // The refresh has already written the kept points to the output. They are taken back
        // because the full step writes the manifold's points again.
        output.abortContactPoints(m_manifold.m_numContactPoints);
    }
    // The flag is 1 only after a refresh that lost a point; a pair too close for the refresh
    // arrives with 0.
    processCollisionCore(bodyA, bodyB, input, output, flags);
    ZV_TIMER_END();
}

void zvpPredGskfAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = create;
    f.m_getPenetrationsFunc = staticGetPenetrations;
    f.m_getClosestPointsFunc = staticGetClosestPoints;
    f.m_linearCastFunc = staticLinearCast;
    // This marks the entry as predictive, which the registration in zvpGskfAgent does not do.
    f.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(f, zvcdShapeType::CONVEX, zvcdShapeType::CONVEX);
}
