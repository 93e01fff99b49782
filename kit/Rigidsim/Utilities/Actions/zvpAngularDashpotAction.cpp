/*
 * Computes one angular impulse from the orientation error and the relative spin of two bodies,
 * then applies it to B and its negation to A, so the pair's total angular momentum is unchanged.
 * Strength and damping are both scaled by the step time. Cloning copies the settings onto two new
 * bodies.
 */
#include <Rigidsim/Utilities/Actions/zvpAngularDashpotAction.h>

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Actions/zvpActionCloneCheck.h>

zvpAngularDashpotAction::zvpAngularDashpotAction(zvpEntity* entityA, zvpEntity* entityB, zvUlong userData)
    : zvpBinaryAction(entityA, entityB, userData), m_strength(0.1f), m_damping(0.01f)
{
    m_rotation.setIdentity();
}

void zvpAngularDashpotAction::applyAction(const zvStepInfo& stepInfo)
{
    if (m_entityA == ZV_NULL || m_entityB == ZV_NULL)
    {
        ZV_ASSERT(0xF668EFCA, false, "Bodies not set in angular dashpot.");
        return;
    }
    zvpRigidBody* bodyA = static_cast<zvpRigidBody*>(m_entityA);
    zvpRigidBody* bodyB = static_cast<zvpRigidBody*>(m_entityB);
    const zvSimdReal k(stepInfo.m_deltaTime * 200.0f);
    zvQuaternionf rest, error;
    // The orientation A should have, given B's current one; the error is the rotation from there
    // to A's actual orientation.
    rest.setMul(bodyB->getRotation(), m_rotation);
    error.setMulInverse(bodyA->getRotation(), rest);
    const zvSimdReal theta = error.getAngle();
    zvVector4f spring(0, 0, 0, 0);
    // The vector part already has length sin(theta / 2), so the spring grows with theta *
    // sin(theta / 2): 0.479 at 1 radian. Below the threshold only damping acts.
    if (theta.getReal() > 0.001f)
        spring.setMul(error.m_vec, theta);
    zvVector4f j, dw;
    dw.setSub(bodyA->getAngularVelocity(), bodyB->getAngularVelocity());
    j.setMul(spring, zvSimdReal(m_strength) * k);
    j.addMul(dw, zvSimdReal(m_damping) * k);
    bodyB->applyAngularImpulse(j);
    j.setNeg<4>(j);
    bodyA->applyAngularImpulse(j);
}

zvpAction* zvpAngularDashpotAction::clone(const zvArray<zvpEntity*>& newEntities,
                                          const zvArray<zvpPhantom*>& newPhantoms) const
{
    static constexpr zvpActionCloneCheck s_check = {
        2, 0xF568EFCA, "Wrong clone parameters given to an angular dashpot action (needs 2 bodies).", 0x392F03AC,
        "Wrong clone parameters given to an angular dashpot action (needs 0 phantoms)."};
    // Anything but two entities and no phantoms is reported and yields null; the first entity
    // takes the role of A.
    if (!s_check.accepts(newEntities, newPhantoms))
        return ZV_NULL;
    zvpAngularDashpotAction* d = new zvpAngularDashpotAction(newEntities[0], newEntities[1], m_userData);
    if (d == ZV_NULL)
        return ZV_NULL;
    d->m_rotation = m_rotation;
    d->m_strength = m_strength;
    d->m_damping = m_damping;
    return d;
}
