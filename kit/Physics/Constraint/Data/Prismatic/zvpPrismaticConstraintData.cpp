/*
 * Describes a slider: two bodies that may only move along a shared shaft, with an optional motor,
 * friction and travel limits. The atoms' constructor fixes which axis each atom acts on, and the
 * setup calls afterwards fill just the two local frames. Motor and friction act on the same axis,
 * and setMotorEnabled switches between them.
 */
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>
#include <Physics/Constraint/Data/Util/zvpLinearAtomUtil.h>

using namespace zvpConstraintFrameUtil;
using namespace zvpLinearAtomUtil;

zvpPrismaticConstraintDataAtoms::zvpPrismaticConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    // Past the ten solver results.
    initLinMotor(m_motor, AXIS_SHAFT, 80);
    initLinFriction(m_friction, AXIS_SHAFT);
    // All three rotations are locked, and the linear atoms below hold axes 1 and 2, which leaves
    // the shaft as the one free direction.
    m_ang.m_firstConstrainedAxis = AXIS_SHAFT;
    m_ang.m_numConstrainedAxes = 3;
    m_lin0.m_axisIndex = 1;
    m_lin1.m_axisIndex = 2;
    // The widest range stands for no limit and still passes the order check in isValid.
    initLinLimit(m_linLimit, AXIS_SHAFT, -ZV_REAL_MAX, ZV_REAL_MAX);
}

zvpPrismaticConstraintData::~zvpPrismaticConstraintData()
{
    zvpConstraintMotor::releaseMotor(m_atoms.m_motor.m_motor);
}

void zvpPrismaticConstraintData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                                 const zvVector4f& pivot, const zvVector4f& axis)
{
    const zvVector4f shaft = normalized(axis);
    const zvVector4f perp = perpendicular(shaft);
    ZV_ASSERT(0xadbbc333, isUnitLength(perp), "Vector perpendicular to axis is not normalized");
    zvMatrix3f world;
    setColumns(shaft, perp, world);
    // One world frame goes into both bodies, so their pose at this call becomes the rest pose: the
    // locked rotation is the present one.
    toBodies(bodyATransform, bodyBTransform, world, pivot, m_atoms.m_transforms);
    ZV_ASSERT(0x4b2bf185, isValid(), "Members of prismatic constraint inconsistent.");
}

void zvpPrismaticConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB,
                                                const zvVector4f& axisA, const zvVector4f& axisB,
                                                const zvVector4f& axisAPerp, const zvVector4f& axisBPerp)
{
    setBodyFrames(pivotA, pivotB, axisA, axisB, axisAPerp, axisBPerp, m_atoms.m_transforms);
    ZV_ASSERT(0x4b2bf185, isValid(), "Members of prismatic constraint inconsistent.");
}

// Flipping both flags together keeps motor and friction from acting on the shaft at once.
void zvpPrismaticConstraintData::setMotorEnabled(void* runtime, zvBool enable)
{
    m_atoms.m_motor.m_isEnabled = enable;
    m_atoms.m_friction.m_isEnabled = !enable;
    // The solver results of the motor and the friction.
    initRuntime(runtime, 32);
}

// Equal limits are accepted and pin the slider at one position; swapped limits, or a NaN in
// either, fail the comparison.
zvBool zvpPrismaticConstraintData::isValid() const
{
    return areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation()) &&
           m_atoms.m_linLimit.m_max >= m_atoms.m_linLimit.m_min;
}
