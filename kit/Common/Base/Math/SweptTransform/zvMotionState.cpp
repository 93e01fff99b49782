/*
 * Resets a motion state to rest at one pose, the start and end of its sweep identical.
 */
#include <Common/Base/Math/SweptTransform/zvMotionState.h>

void zvMotionState::initMotionState(const zvVector4f& position, const zvQuaternionf& rotation)
{
    // The zeroed w lanes mean start time 0 and inverse delta time 0, an infinite step.
    m_sweptTransform.m_centerOfMass0.setXYZ_0(position);
    m_sweptTransform.m_centerOfMass1.setXYZ_0(position);
    m_sweptTransform.m_rotation0 = rotation;
    m_sweptTransform.m_rotation1 = rotation;
    // With a zero local centre the body origin and the centre of mass coincide, so position serves
    // for both.
    m_sweptTransform.m_centerOfMassLocal.setZero();

    m_transform.m_rotation.setFromQuaternion(rotation);
    m_transform.m_translation = position;

    m_deltaAngle.setZero();
    m_objectRadius = 1.0f;
    m_linearDamping.setBits(0);
    m_angularDamping.setBits(0);
    m_timeFactor.setBits(0);
    m_maxLinearVelocity = zvUFloat8::encode(0.0f);
    m_maxAngularVelocity = zvUFloat8::encode(0.0f);
    m_deactivationClass = 0;
}
