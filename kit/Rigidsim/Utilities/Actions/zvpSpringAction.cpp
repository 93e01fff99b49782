/*
 * Pulls or pushes two bodies along the line between their pivots, with equal and opposite forces.
 * The setters store the pivots in body space and measure the rest length; applyAction carries the
 * pivots back to world space each step and compares their distance with that length. Both entities
 * must be rigid bodies, since they are cast without a check.
 */
#include <Rigidsim/Utilities/Actions/zvpSpringAction.h>

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Actions/zvpActionCloneCheck.h>

#include <cmath>

zvpSpringAction::zvpSpringAction(zvpEntity* entityA, zvpEntity* entityB, zvUlong userData)
    : zvpBinaryAction(entityA, entityB, userData), m_lastForce(0, 0, 0, 0), m_positionAinA(0, 0, 0, 0),
      m_positionBinB(0, 0, 0, 0), m_restLength(1.0f), m_strength(1000.0f), m_damping(0.1f), m_onCompression(true),
      m_onExtension(true)
{
}

// Guards the setters and applyAction: a missing body raises the assert, and the callers then
// return without changing anything.
bool zvpSpringAction::hasBodies() const
{
    const bool both = m_entityA != ZV_NULL && m_entityB != ZV_NULL;
    ZV_ASSERT(0xF568EFCA, both, "Bodies not set in spring.");
    return both;
}

void zvpSpringAction::setPositionsInWorldSpace(const zvVector4f& pivotA, const zvVector4f& pivotB)
{
    if (!hasBodies())
        return;
    m_positionAinA.setTransformedInversePos(static_cast<zvpRigidBody*>(m_entityA)->getTransform(), pivotA);
    m_positionBinB.setTransformedInversePos(static_cast<zvpRigidBody*>(m_entityB)->getTransform(), pivotB);
    // Overwrites any earlier rest length, so a custom one has to be set after this call.
    m_restLength = pivotA.distanceTo(pivotB).getReal();
}

void zvpSpringAction::setPositionsInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB)
{
    if (!hasBodies())
        return;
    m_positionAinA = pivotA;
    m_positionBinB = pivotB;
    // The pivots lie in two different spaces, so their distance can be measured only after both
    // are moved to world space.
    zvVector4f a, b;
    a.setTransformedPos(static_cast<zvpRigidBody*>(m_entityA)->getTransform(), pivotA);
    b.setTransformedPos(static_cast<zvpRigidBody*>(m_entityB)->getTransform(), pivotB);
    m_restLength = a.distanceTo(b).getReal();
}

void zvpSpringAction::applyAction(const zvStepInfo& stepInfo)
{
    if (!hasBodies())
        return;
    zvpRigidBody* bodyA = static_cast<zvpRigidBody*>(m_entityA);
    zvpRigidBody* bodyB = static_cast<zvpRigidBody*>(m_entityB);
    zvVector4f pA, pB, d;
    pA.setTransformedPos(bodyA->getTransform(), m_positionAinA);
    pB.setTransformedPos(bodyB->getTransform(), m_positionBinB);
    d.setSub(pB, pA);
    const zvReal lengthSquared = d.lengthSquared<3>().getReal();
    const zvReal length = lengthSquared > 0.0f ? std::sqrt(lengthSquared) : 0.0f;
    // Nearly coincident pivots give no reliable direction, and the division below needs a length
    // above zero.
    if (length < 0.001f)
        return;
    zvVector4f dir;
    dir.setMul(d, zvSimdReal(1.0f / length));
    // Both comparisons are strict: exactly at the rest length neither flag stops the spring, and
    // damping alone acts.
    if ((!m_onCompression && length < m_restLength) || (!m_onExtension && length > m_restLength))
        return;

    zvVector4f vA, vB, relative;
    bodyA->getPointVelocity(pA, vA);
    bodyB->getPointVelocity(pB, vB);
    relative.setSub(vB, vA);
    // Positive pulls the pivots together. With strength 1000, rest length 1, length 1.2, damping
    // 0.1 and the pivots parting at 0.5, it is 1000 * 0.2 + 0.1 * 0.5 = 200.05.
    const zvReal force = m_strength * (length - m_restLength) + m_damping * relative.dot<3>(dir).getReal();

    // dir points from A to B, so B gets the negative force. The field is reused for both calls and
    // B must come first, so that it ends up holding the force on A.
    m_lastForce.setMul(dir, zvSimdReal(-force));
    bodyB->applyForce(stepInfo.m_deltaTime, m_lastForce, pB);
    m_lastForce.setMul(dir, zvSimdReal(force));
    bodyA->applyForce(stepInfo.m_deltaTime, m_lastForce, pA);
}

zvpAction* zvpSpringAction::clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const
{
    static constexpr zvpActionCloneCheck s_check = {
        2, 0xF568EFCA, "Wrong clone parameters given to a spring action (needs 2 bodies).", 0x58828B7C,
        "Wrong clone parameters given to a spring action (needs 0 phantoms)."};
    if (!s_check.accepts(newEntities, newPhantoms))
        return ZV_NULL;
    zvpSpringAction* s = new zvpSpringAction(newEntities[0], newEntities[1], m_userData);
    if (s == ZV_NULL)
        return ZV_NULL;
    // The fields are copied directly because the setters would measure a new rest length from the
    // new bodies' positions. m_lastForce is not copied and starts at zero.
    s->m_positionAinA = m_positionAinA;
    s->m_positionBinB = m_positionBinB;
    s->m_restLength = m_restLength;
    s->m_strength = m_strength;
    s->m_damping = m_damping;
    s->m_onCompression = m_onCompression;
    s->m_onExtension = m_onExtension;
    return s;
}
