/*
 * Holds a fixed body's velocities out of reach of its setters, and hands its state to another
 * motion that then starts at rest.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpFixedRigidMotion.h>

#include <Common/Base/System/Error/zvError.h>

void zvpFixedRigidMotion::setLinearVelocity(const zvVector4f&)
{
    ZV_WARN(0xdbc34901, "Do not call setLinearVelocity on a fixed object(zvpFixedRigidMotion)");
}

void zvpFixedRigidMotion::setAngularVelocity(const zvVector4f&)
{
    ZV_WARN(0xdbc34902, "Do not call setAngularVelocity on a fixed object(zvpFixedRigidMotion)");
}

void zvpFixedRigidMotion::getPositionAndZeroVelocities(zvpMotion* motionOut) const
{
    // Only the state and the velocities change; the target keeps its own mass and inertia.
    motionOut->m_motionState = m_motionState;
    motionOut->m_linearVelocity.setZero();
    motionOut->m_angularVelocity.setZero();
}
