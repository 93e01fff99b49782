/*
 * Runs the per-step collision of a convex pair and keeps the manifold in line with the point ids
 * of its contact manager. A step may end early when the stored separating plane, reduced by the
 * motion estimate, still leaves more than the tolerance; otherwise it goes through one GSK step.
 * That step works on the cache, the manifold and the plane together, so all three persist between
 * calls. The id callbacks edit the manifold alone, while cleanup also empties the manager.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>

zvpGskfAgent::zvpGskfAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpContactMgr* mgr)
    : zvpGskBaseAgent(bodyA, bodyB, mgr)
{
    m_manifold.init();
}

void zvpGskfAgent::initProcessInput(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpProcessCollisionInput& input, zvpAgent3ProcessInput& in) const
{
    in.m_bodyA = &bodyA;
    in.m_bodyB = &bodyB;
    // Both bodies are used as given, so no replacement for body A is passed.
    in.m_overrideBodyA = ZV_NULL;
    in.m_input = &input;
    in.m_contactMgr = m_contactMgr;
    in.m_aTb.setMulInverseMul(bodyA.getTransform(), bodyB.getTransform());
    // No prediction is made at this level. zvpPredGskfAgent overwrites both fields after this
    // call, before it searches the time of impact.
    in.m_distAtT1 = 0.0f;
    in.m_linearTimInfo.setZero();
}

void zvpGskfAgent::processCollisionCore(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                                        int flags)
{
    zvpAgent3ProcessInput in;
    initProcessInput(bodyA, bodyB, input, in);
    // The cache is passed twice, by pointer and by reference, so both parameters name the same
    // object.
    zvpGskAgentUtil::processCollision(in, ZV_NULL, &m_cache, m_cache, m_manifold, m_separatingNormal, flags, output);
}

void zvpGskfAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        // The step would hand its points to a manager that is not there.
        reportNoContactMgr();
        return;
    }
    ZV_TIMER_BEGIN_LIST("LtGskAgent", "StTim");
    const zvStepInfo& step = input.m_stepInfo;
    if (m_timeOfSeparatingNormal != step.m_startTime && m_separatingNormal.getComponent<3>() > input.m_tolerance)
    {
        zvVector4f motion;
        zvAgentNnMachine_CalcLinearMotionEstimate(bodyA, bodyB, step.m_deltaTime, motion);
        // Motion along the normal and the w of the estimate both eat into the gap: 0.5 with 0.2
        // and 0.1 leaves 0.2. The result is stored before it is tested, so the reductions of
        // successive skipped steps add up.
        const zvReal d = m_separatingNormal.getComponent<3>() -
                         (m_separatingNormal.dot<3>(motion).getReal() + motion.getComponent<3>());
        m_separatingNormal.setComponent<3>(d);
        if (d > input.m_tolerance)
        {
            ZV_TIMER_END_LIST();
            return; // Provably apart for this step.
        }
    }
    ZV_TIMER_SPLIT_LIST("StGsk");
    m_timeOfSeparatingNormal = step.m_endTime;
    processCollisionCore(bodyA, bodyB, input, output);
    ZV_TIMER_END_LIST();
}

void zvpGskfAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    // The ids belong to the manager, so they are given back while the manifold still lists them.
    if (m_contactMgr)
        zvpGskManifoldUtil::removeAllPoints(m_manifold, *m_contactMgr, constraintOwner);
    // This must stay last: it can delete the agent, and no member may be touched afterwards.
    removeReference();
}

void zvpGskfAgent::removePoint(zvUint16 id)
{
    // Removal changes the array being walked, so the loop ends at the first match. An unknown id
    // changes nothing.
    for (int i = 0; i < m_manifold.m_numContactPoints; ++i)
        if (m_manifold.m_contactPoints[i].m_id == id)
        {
            zvpGskManifoldUtil::removePoint(m_manifold, i);
            return;
        }
}

void zvpGskfAgent::commitPotential(zvUint16 id)
{
    // A potential point is recognised only by its invalid id. With two of them pending, the lower
    // index receives the first id committed.
    for (int i = 0; i < m_manifold.m_numContactPoints; ++i)
        if (m_manifold.m_contactPoints[i].m_id == ZV_INVALID_CONTACT_POINT)
        {
            m_manifold.m_contactPoints[i].m_id = id;
            return;
        }
}

void zvpGskfAgent::createZombie(zvUint16 id)
{
    // Unlike removePoint, this leaves the entry counted and its id in place.
    for (int i = 0; i < m_manifold.m_numContactPoints; ++i)
        if (m_manifold.m_contactPoints[i].m_id == id)
        {
            // A point without features is dropped at the next refresh.
            m_manifold.m_contactPoints[i].m_dimA = 0;
            m_manifold.m_contactPoints[i].m_dimB = 0;
            return;
        }
}

void zvpGskfAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = createGskAgent;
    f.m_getPenetrationsFunc = staticGetPenetrations;
    f.m_getClosestPointsFunc = staticGetClosestPoints;
    f.m_linearCastFunc = zvpIterativeLinearCastAgent::staticLinearCast;
    dispatcher->registerCollisionAgent(f, zvcdShapeType::CONVEX, zvcdShapeType::CONVEX);
}
