/*
 * Drives a body's spin about an axis fixed in its local space towards a set rate. The speed error
 * times the gain is an angular acceleration, which the local inertia turns into a torque that is
 * then rotated to world space and applied for the step.
 */
#include <Rigidsim/Utilities/Actions/zvpMotorAction.h>

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Actions/zvpActionCloneCheck.h>

#include <cmath>

zvpMotorAction::zvpMotorAction(zvpRigidBody* body, const zvVector4f& axis, zvReal spinRate, zvReal gain)
    : zvpUnaryAction(body), m_axis(0, 0, 0, 0), m_spinRate(spinRate), m_gain(gain), m_active(true)
{
    // A zero axis stays zero instead of being divided by its length; the motor then produces no
    // torque.
    const zvReal lengthSquared = axis.lengthSquared<3>().getReal();
    if (lengthSquared > 0.0f)
        m_axis.setMul(axis, zvSimdReal(1.0f / std::sqrt(lengthSquared)));
}

void zvpMotorAction::applyAction(const zvStepInfo& stepInfo)
{
    zvpRigidBody* body = static_cast<zvpRigidBody*>(m_entity);
    if (!m_active || body == ZV_NULL)
        return;
    const zvMatrix3f& rotation = body->getTransform().getRotation();
    zvVector4f localSpin, torque, worldTorque;
    localSpin.setRotatedInverseDir(rotation, body->getAngularVelocity());
    // Only spin along the axis counts. Rate 10, current spin 4 and gain 2 give 12; an inertia of 3
    // about that axis makes the torque 36.
    torque.setMul(m_axis, zvSimdReal((m_spinRate - m_axis.dot<3>(localSpin).getReal()) * m_gain));
    zvMatrix3f inertia;
    body->getMotion()->getInertiaLocal(inertia);
    // A copy is passed because torque is also the destination.
    torque.setRotatedDir(inertia, zvVector4f(torque));
    worldTorque.setRotatedDir(rotation, torque);
    body->applyTorque(stepInfo.m_deltaTime, worldTorque);
}

zvpAction* zvpMotorAction::clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const
{
    static constexpr zvpActionCloneCheck s_check = {
        1, 0xF5A8EFCA, "Wrong clone parameters given to a motor action (needs 1 body).", 0x277857F0,
        "Wrong clone parameters given to a motor action (needs 0 phantoms)."};
    if (!s_check.accepts(newEntities, newPhantoms))
        return ZV_NULL;
    zvpMotorAction* m = new zvpMotorAction(static_cast<zvpRigidBody*>(newEntities[0]), m_axis, m_spinRate, m_gain);
    if (m == ZV_NULL)
        return ZV_NULL;
    // The constructor takes neither of these and starts the motor active, so a stopped motor would
    // otherwise be cloned as a running one.
    m->m_active = m_active;
    m->m_userData = m_userData;
    return m;
}
