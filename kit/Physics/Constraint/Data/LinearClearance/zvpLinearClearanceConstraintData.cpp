/*
 * Allows a bounded amount of travel along three axes while locking three, two or none of the
 * rotations, depending on the chosen type. The world-space setter converts its input and passes it
 * to the body-space setter, so frames and type are set in one place. Along the shaft either a
 * motor or friction is active once setMotorEnabled has been called.
 */
#include <Physics/Constraint/Data/LinearClearance/zvpLinearClearanceConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>
#include <Physics/Constraint/Data/Util/zvpLinearAtomUtil.h>

using namespace zvpConstraintFrameUtil;
using namespace zvpLinearAtomUtil;

zvpLinearClearanceConstraintDataAtoms::zvpLinearClearanceConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    // Past the fourteen solver results.
    initLinMotor(m_motor, AXIS_SHAFT, 112);
    // Axis 0 is the shaft, so this is the friction atom that setMotorEnabled trades against the
    // motor.
    initLinFriction(m_friction0, 0);
    initLinFriction(m_friction1, 1);
    initLinFriction(m_friction2, 2);
    // Locking three axes matches what the PRISMATIC type sets.
    m_ang.m_firstConstrainedAxis = AXIS_SHAFT;
    m_ang.m_numConstrainedAxes = 3;
    // Minimum and maximum both start at 0, so there is no travel along an axis until its limit is
    // widened.
    initLinLimit(m_linLimit0, 0, 0.0f, 0.0f);
    initLinLimit(m_linLimit1, 1, 0.0f, 0.0f);
    initLinLimit(m_linLimit2, 2, 0.0f, 0.0f);
}

zvpLinearClearanceConstraintData::~zvpLinearClearanceConstraintData()
{
    zvpConstraintMotor::releaseMotor(m_atoms.m_motor.m_motor);
}

void zvpLinearClearanceConstraintData::setInWorldSpace(Type type, const zvTransformf& bodyATransform,
                                                       const zvTransformf& bodyBTransform, const zvVector4f& pivot,
                                                       const zvVector4f& axis, const zvVector4f& axisPerp)
{
    // The pivot is converted as a point and the axes as directions. Normalising them here means
    // the caller's axes need not be of unit length.
    setInBodySpace(type, pointInBody(bodyATransform, pivot), pointInBody(bodyBTransform, pivot),
                   normalized(directionInBody(bodyATransform, axis)), normalized(directionInBody(bodyBTransform, axis)),
                   normalized(directionInBody(bodyATransform, axisPerp)),
                   normalized(directionInBody(bodyBTransform, axisPerp)));
}

void zvpLinearClearanceConstraintData::setInBodySpace(Type type, const zvVector4f& pivotA, const zvVector4f& pivotB,
                                                      const zvVector4f& axisA, const zvVector4f& axisB,
                                                      const zvVector4f& axisAPerp, const zvVector4f& axisBPerp)
{
    setBodyFrames(pivotA, pivotB, axisA, axisB, axisAPerp, axisBPerp, m_atoms.m_transforms);
    // Only the count changes. The first constrained axis stays at the shaft as the constructor
    // left it, so a count of 2 locks columns 0 and 1.
    switch (type)
    {
    case PRISMATIC:
        m_atoms.m_ang.m_numConstrainedAxes = 3;
        break;
    case HINGE:
        // Rotation about column 2 stays free.
        m_atoms.m_ang.m_numConstrainedAxes = 2;
        break;
    case BALL_SOCKET:
        m_atoms.m_ang.m_numConstrainedAxes = 0;
        break;
    }
    ZV_ASSERT(0x4b2bf185, isValid(), "Members of linear slack constraint inconsistent.");
}

void zvpLinearClearanceConstraintData::setMotorEnabled(void* runtime, zvBool enable)
{
    m_atoms.m_motor.m_isEnabled = enable;
    // The friction on the other two axes is left as it is, because the motor acts along the shaft
    // alone.
    m_atoms.m_friction0.m_isEnabled = !enable;
    // The solver results of the motor and the shaft's friction.
    initRuntime(runtime, 32);
}

zvBool zvpLinearClearanceConstraintData::isValid() const
{
    const zvpLinearClearanceConstraintDataAtoms& a = m_atoms;
    // A minimum equal to the maximum is accepted, as in the default 0 to 0, but a range from 1 to
    // -1 is not. Counting from axis 0, more than three constrained axes would run past the frame's
    // columns.
    return areOrthonormal(a.m_transforms.m_transformA.getRotation(), a.m_transforms.m_transformB.getRotation()) &&
           a.m_linLimit0.m_max >= a.m_linLimit0.m_min && a.m_linLimit1.m_max >= a.m_linLimit1.m_min &&
           a.m_linLimit2.m_max >= a.m_linLimit2.m_min && a.m_ang.m_numConstrainedAxes <= 3;
}
