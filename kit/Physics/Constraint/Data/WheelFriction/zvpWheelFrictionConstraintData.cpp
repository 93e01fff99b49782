/*
 * Fills and edits the friction atom of a wheel, together with the local frames that precede it in
 * the atom block. initFrictionAtom supplies the axle record, and the spin, inertia and
 * impulse-scaling operations are gated on that pointer. The validity check that ends
 * setInWorldSpace tests the same pointer, so initFrictionAtom has to come first.
 */
#include <Physics/Constraint/Data/WheelFriction/zvpWheelFrictionConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

// The friction is disabled and has no axle until initFrictionAtom.
zvpWheelFrictionConstraintDataAtoms::zvpWheelFrictionConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    zvpWheelFrictionConstraintAtom& f = m_friction;
    f.m_isEnabled = 0;
    f.m_forwardAxis = 1;
    f.m_sideAxis = 2;
    f.m_maxFrictionForce = 0.0f;
    f.m_torque = 0.0f;
    f.m_radius = 0.0f;
    f.m_frictionImpulse[0] = f.m_frictionImpulse[1] = 0.0f;
    f.m_slipImpulse[0] = f.m_slipImpulse[1] = 0.0f;
    f.m_axle = ZV_NULL;
}

void zvpWheelFrictionConstraintData::initFrictionAtom(Axle* axle, zvReal radius)
{
    ZV_ASSERT(0x58a783b7, axle != ZV_NULL, "The constraint requires a valid spin velocity pointer");
    zvpWheelFrictionConstraintAtom& f = m_atoms.m_friction;
    f.m_axle = axle;
    // Resets the limit to unbounded, so an earlier setMaxFrictionForce value is lost; the torque
    // keeps its value.
    f.m_maxFrictionForce = ZV_REAL_MAX;
    f.m_forwardAxis = 1;
    f.m_sideAxis = 2;
    f.m_isEnabled = 1;
    f.m_radius = radius;
}

void zvpWheelFrictionConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                     const zvTransformf& bodyBTransform, const zvVector4f& contactPoint,
                                                     const zvVector4f& forward, const zvVector4f& side)
{
    ZV_ASSERT(0xb53df472, absDot(forward, side) < 0.0001f, "forward and side directions should be orthogonal");
    zvVector4f up;
    up.setCross(forward, side);
    zvMatrix3f world;
    // The column order has to match m_forwardAxis 1 and m_sideAxis 2: forward (1,0,0) and side
    // (0,1,0) give up (0,0,1) in column 0.
    world.setColumns(up, forward, side);
    toBodies(bodyATransform, bodyBTransform, world, contactPoint, m_atoms.m_transforms);
    ZV_ASSERT(0x3a0a5292, isValid(), "Members of constraint inconsistent after World Space changed.");
}

bool zvpWheelFrictionConstraintData::hasAxle() const
{
    const bool hasAxle = m_atoms.m_friction.m_axle != ZV_NULL;
    ZV_ASSERT(0x58a783b7, hasAxle, "The constraint requires a valid spin velocity pointer");
    // Returned as well as asserted, so callers skip their work where a failed assert lets
    // execution continue.
    return hasAxle;
}

void zvpWheelFrictionConstraintData::setSpinVelocity(zvReal velocity)
{
    if (hasAxle())
    {
        m_atoms.m_friction.setSpinVelocity(velocity);
    }
}

void zvpWheelFrictionConstraintData::setInvInertia(zvReal invInertia)
{
    if (hasAxle())
    {
        Axle* axle = m_atoms.m_friction.m_axle;
        axle->m_invInertia = invInertia;
        // The test avoids dividing by zero; 0.25 gives an inertia of 4. Both fields change
        // together, for every wheel that uses this record.
        axle->m_inertia = invInertia == 0.0f ? 0.0f : 1.0f / invInertia;
    }
}

void zvpWheelFrictionConstraintData::setImpulseScaling(zvReal scaling, zvReal maximum)
{
    if (hasAxle())
    {
        m_atoms.m_friction.setImpulseScaling(scaling, maximum);
    }
}

void zvpWheelFrictionConstraintData::resetImpulses()
{
    zvpWheelFrictionConstraintAtom& f = m_atoms.m_friction;
    f.m_frictionImpulse[0] = f.m_frictionImpulse[1] = 0.0f;
    f.m_slipImpulse[0] = f.m_slipImpulse[1] = 0.0f;
}
