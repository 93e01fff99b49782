/*
 * Computes the signed angle between a body's up axis and the world up direction as seen around the
 * rotation axis, then applies an angular impulse from that angle and the angular velocity.
 * applyAction works afresh from the body's rotation in each step and stores nothing in the action.
 * The axes and gains are plain settings, which clone hands to a new action through the
 * constructor.
 */
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Actions/zvpActionCloneCheck.h>

#include <cmath>

// With both gains at zero the impulse is zero too, so a body alone does not make this action turn
// anything.
zvpReorientAction::zvpReorientAction()
    : zvpUnaryAction(ZV_NULL), m_rotationAxis(0, 0, 0, 0), m_upAxis(0, 0, 0, 0), m_strength(0.0f), m_damping(0.0f)
{
}

zvpReorientAction::zvpReorientAction(zvpRigidBody* body, const zvVector4f& rotationAxis, const zvVector4f& upAxis,
                                     zvReal strength, zvReal damping)
    : zvpUnaryAction(body), m_rotationAxis(rotationAxis), m_upAxis(upAxis), m_strength(strength), m_damping(damping)
{
}

void zvpReorientAction::applyAction(const zvStepInfo& stepInfo)
{
    zvpRigidBody* body = static_cast<zvpRigidBody*>(m_entity);
    if (body == ZV_NULL)
        return;
    const zvQuaternionf& q = body->getRotation();
    zvVector4f up, axis;
    up.setRotatedDirQuaternion(q, m_upAxis);
    axis.setRotatedDirQuaternion(q, m_rotationAxis);

    // The world up direction without its part along the rotation axis.
    zvVector4f target;
    // This removes the whole part along the axis only if the rotation axis has unit length.
    target.setSubMul(m_upAxis, axis, m_upAxis.dot<3>(axis));
    const zvReal lengthSquared = target.lengthSquared<3>().getReal();
    if (lengthSquared > 0.0f)
        target.mul(zvSimdReal(1.0f / std::sqrt(lengthSquared)));
    else
        target.setZero();

    zvSimdReal k = up.dot<3>(target);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos has no
    // result.
    k.setClamped(k, zvSimdReal(-1.0f), zvSimdReal(1.0f));
    const zvReal angle = zvMath::acos(k).getReal();

    // The sign: whether the turn axis and the rotation axis point the same way
    // along their largest components (ties take the highest index).
    zvVector4f turn;
    turn.setCross(up, target);
    const bool turnNegative = turn.getComponent(turn.getIndexOfMaxAbsComponent<3>()) < 0.0f;
    const bool axisNegative = axis.getComponent(axis.getIndexOfMaxAbsComponent<3>()) < 0.0f;
    // Example: rotation axis z, up axis y, body turned +90 degrees about z. Then up is (-1, 0, 0),
    // target is (0, 1, 0) and their cross product is (0, 0, -1); its sign differs from the axis,
    // so theta is -90 degrees (in radians) and the body turns back.
    const zvReal theta = turnNegative == axisNegative ? angle : -angle;

    zvVector4f impulse;
    impulse.setMul(axis, zvSimdReal(m_strength * theta));
    // Damping uses the full angular velocity, so it also slows spin about other axes.
    impulse.subMul(body->getAngularVelocity(), zvSimdReal(m_damping));
    impulse.mul(zvSimdReal(stepInfo.m_invDeltaTime));
    body->applyAngularImpulse(impulse);
}

zvpAction* zvpReorientAction::clone(const zvArray<zvpEntity*>& newEntities,
                                    const zvArray<zvpPhantom*>& newPhantoms) const
{
    static constexpr zvpActionCloneCheck s_check = {
        1, 0xF578EFCA, "Wrong clone parameters given to a reorient action (needs 1 body).", 0x2D353B28,
        "Wrong clone parameters given to a reorient action (needs 0 phantoms)."};
    if (!s_check.accepts(newEntities, newPhantoms))
        return ZV_NULL;
    zvpReorientAction* action = new zvpReorientAction(static_cast<zvpRigidBody*>(newEntities[0]), m_rotationAxis,
                                                      m_upAxis, m_strength, m_damping);
    // The constructor does not take the user data, so it is copied separately.
    if (action != ZV_NULL)
        action->m_userData = m_userData;
    return action;
}
