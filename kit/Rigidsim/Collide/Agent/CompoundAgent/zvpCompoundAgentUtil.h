#pragma once

// What the compound agents share: child bodies below a container body, the
// per-child filter question, the flipped forms of their agentless queries
// and the agent2 records they register.

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricQueries.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

/// The child of parent's container named key, as a body below parent; lives on the caller's stack.
struct zvpCompoundChildBody
{
    ZV_FORCE_INLINE zvpCompoundChildBody(const zvpCdBody& parent, const zvpShapeContainer& container, zvpShapeKey key)
        : m_body(&parent)
    {
        m_body.setShape(container.getChildShape(key, m_buffer), key);
    }
    ZV_FORCE_INLINE const zvpShape* getShape() const { return m_body.getShape(); }
    ZV_FORCE_INLINE operator const zvpCdBody&() const { return m_body; }

    zvpShapeBufferStorage m_buffer;
    zvpCdBody m_body;
};

/// Whether body collides with child key of collectionBody's container; without a filter every child does.
ZV_FORCE_INLINE bool zvpIsChildCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& body,
                                                const zvpCdBody& collectionBody, const zvpShapeContainer& container,
                                                zvpShapeKey key)
{
    return !input.m_filter || input.m_filter->isCollisionEnabled(input, body, collectionBody, container, key);
}

/// The agent3 input of one step of (bodyA, bodyB), with the step's motion estimate, for a one-to-n track.
ZV_FORCE_INLINE void zvpInitAgent3ProcessInput(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpProcessCollisionInput& input, zvpContactMgr* mgr,
                                               zvpAgent3ProcessInput& out)
{
    out.m_bodyA = &bodyA;
    out.m_bodyB = &bodyB;
    out.m_overrideBodyA = ZV_NULL;
    out.m_input = &input;
    out.m_contactMgr = mgr;
    out.m_aTb.setMulInverseMul(bodyA.getTransform(), bodyB.getTransform());
    out.m_distAtT1 = 0.0f;
    zvAgentNnMachine_CalcLinearMotionEstimate(bodyA, bodyB, input.m_stepInfo.m_deltaTime, out.m_linearTimInfo);
}

/// The plain agent2 record of the pair (a, b).
ZV_FORCE_INLINE const zvpCollisionDispatcher::AgentFuncs& zvpStaticAgentFuncs(const zvpCollisionInput& input,
                                                                              const zvpCdBody& a, const zvpCdBody& b)
{
    return input.m_dispatcher->getAgent2Funcs(a.getShape()->getType(), b.getShape()->getType(), false);
}

ZV_FORCE_INLINE zvpCollisionDispatcher::AgentFuncs
zvpMakeAgentFuncs(zvpCollisionDispatcher::CreateFunc create, zvpCollisionDispatcher::GetPenetrationsFunc penetrations,
                  zvpCollisionDispatcher::GetClosestPointsFunc closestPoints,
                  zvpCollisionDispatcher::LinearCastFunc linearCast, bool flipped, bool predictive)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = create;
    f.m_getPenetrationsFunc = penetrations;
    f.m_getClosestPointsFunc = closestPoints;
    f.m_linearCastFunc = linearCast;
    f.m_isFlipped = flipped ? 1 : 0;
    f.m_isPredictive = predictive ? 1 : 0;
    return f;
}
