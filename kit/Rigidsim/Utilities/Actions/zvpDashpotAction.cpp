/*
 * Measures the gap between two attachment points and the bodies' relative velocity, and turns both
 * into one impulse, applied at the points in opposite directions. The last impulse is kept in
 * m_impulse and travels with a clone, as do the points and coefficients.
 */
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Actions/zvpActionCloneCheck.h>

// Zero points attach the dashpot to the origins of both bodies until they are set.
zvpDashpotAction::zvpDashpotAction(zvpEntity* entityA, zvpEntity* entityB, zvUlong userData)
    : zvpBinaryAction(entityA, entityB, userData), m_point{zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0)},
      m_strength(0.1f), m_damping(0.01f), m_impulse(0, 0, 0, 0)
{
}

void zvpDashpotAction::applyAction(const zvStepInfo& stepInfo)
{
    if (m_entityA == ZV_NULL || m_entityB == ZV_NULL)
    {
        ZV_ASSERT(0xF568EFCA, false, "Bodies not set in dashpot.");
        return;
    }
    ZV_TIMER_BEGIN("TtDashpot");
    zvpRigidBody* bodyA = static_cast<zvpRigidBody*>(m_entityA);
    zvpRigidBody* bodyB = static_cast<zvpRigidBody*>(m_entityB);
    // With dt = 1/60, k is about 2.517; at the default strength a gap of 1 without relative
    // velocity gives an impulse of about 0.252.
    const zvSimdReal k(stepInfo.m_deltaTime * 151.0f);
    zvVector4f pA, pB, apart, dv;
    pA.setTransformedPos(bodyA->getTransform(), m_point[0]);
    pB.setTransformedPos(bodyB->getTransform(), m_point[1]);
    apart.setSub(pA, pB);
    // These are the bodies' linear velocities, not those of the points, so spin is not damped.
    dv.setSub(bodyA->getLinearVelocity(), bodyB->getLinearVelocity());
    m_impulse.setMul(apart, zvSimdReal(m_strength) * k);
    m_impulse.addMul(dv, zvSimdReal(m_damping) * k);
    zvVector4f negated;
    negated.setNeg<4>(m_impulse);
    // The gap points from B to A, so B receives the impulse as it is and A the negated one; both
    // then move towards each other.
    bodyA->applyPointImpulse(negated, pA);
    bodyB->applyPointImpulse(m_impulse, pB);
    ZV_TIMER_END();
}

zvpAction* zvpDashpotAction::clone(const zvArray<zvpEntity*>& newEntities,
                                   const zvArray<zvpPhantom*>& newPhantoms) const
{
    static constexpr zvpActionCloneCheck s_check = {
        2, 0xF568EFCA, "Wrong clone parameters given to a dashpot action (needs 2 bodies).", 0x736AD5A4,
        "Wrong clone parameters given to a dashpot action (needs 0 phantoms)."};
    if (!s_check.accepts(newEntities, newPhantoms))
        return ZV_NULL;
    zvpDashpotAction* d = new zvpDashpotAction(newEntities[0], newEntities[1], m_userData);
    if (d == ZV_NULL)
        return ZV_NULL;
    d->m_point[0] = m_point[0];
    d->m_point[1] = m_point[1];
    d->m_strength = m_strength;
    d->m_damping = m_damping;
    d->m_impulse = m_impulse;
    return d;
}
