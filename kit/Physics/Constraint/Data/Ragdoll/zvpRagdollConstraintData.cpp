/*
 * Sets up a joint with a shared pivot, three angular limits, and either motors or friction on its
 * angles. The frame setters place a frame in each body and then make frame B's rotation the motor
 * target, so a target of one's own must be set after the frames. Targets are stored as the
 * orientation of frame A in body B's space, and the target methods convert to and from that form.
 * Each filled motor slot owns one reference.
 */
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpRagdollConstraintDataAtoms::zvpRagdollConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();

    m_ragdollMotors.m_isEnabled = false;
    m_ragdollMotors.m_target_bRca.setIdentity();
    // The slots must be null before use, because replacing a motor and the destructor both release
    // what a slot holds.
    for (zvpConstraintMotor*& motor : m_ragdollMotors.m_motors)
    {
        motor = ZV_NULL;
    }
    // Past the eighteen solver results.
    m_ragdollMotors.m_initializedOffset = 144;
    m_ragdollMotors.m_previousTargetAnglesOffset = 148;

    m_angFriction.m_firstFrictionAxis = AXIS_TWIST;
    m_angFriction.m_numFrictionAxes = 3;
    m_angFriction.m_maxFrictionTorque = 0.0f;

    // A nonzero offset also means that stabilisation is on, so a new ragdoll starts with it
    // enabled.
    zvpRagdollLimitsDataAtoms::setDefaultLimits(m_twistLimit, m_coneLimit, m_planesLimit,
                                                zvpRagdollConstraintData::CONE_STABILIZATION_OFFSET);
}

zvpRagdollConstraintData::~zvpRagdollConstraintData()
{
    for (zvpConstraintMotor*& motor : m_atoms.m_ragdollMotors.m_motors)
    {
        zvpConstraintMotor::releaseMotor(motor);
    }
}

void zvpRagdollConstraintData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                               const zvVector4f& pivot, const zvVector4f& twistAxis,
                                               const zvVector4f& planeAxis)
{
    // The tolerance is tight: unit axes just 0.001 degrees away from a right angle give a dot
    // product of about 1.7e-5 and trip the assert.
    ZV_ASSERT(0x77ad7e93, !(absDot(twistAxis, planeAxis) > 1e-5f), "twistAxisW && planeAxisW should be perpendicular");
    zvTransformf& frameA = m_atoms.m_transforms.m_transformA;
    zvTransformf& frameB = m_atoms.m_transforms.m_transformB;
    axesToBodies(bodyATransform, bodyBTransform, twistAxis, planeAxis, frameA.getRotation(), frameB.getRotation());
    frameA.setTranslation(pointInBody(bodyATransform, pivot));
    frameB.setTranslation(pointInBody(bodyBTransform, pivot));
    m_atoms.m_ragdollMotors.m_target_bRca = frameB.getRotation();
    ZV_ASSERT(0xadea65ee, isValid(), "Members of ragdoll constraint inconsistent.");
}

void zvpRagdollConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB,
                                              const zvVector4f& planeAxisA, const zvVector4f& planeAxisB,
                                              const zvVector4f& twistAxisA, const zvVector4f& twistAxisB)
{
    setBodyFrames(pivotA, pivotB, twistAxisA, twistAxisB, planeAxisA, planeAxisB, m_atoms.m_transforms);
    m_atoms.m_ragdollMotors.m_target_bRca = m_atoms.m_transforms.m_transformB.getRotation();
    ZV_ASSERT(0xadea65ef, isValid(), "Members of ragdoll constraint inconsistent.");
}

// Flips both enable flags together so that motor rows and friction rows are not active at once. At
// 8 bytes a result (144 bytes for eighteen), the 96 bytes cleared are the first twelve results.
void zvpRagdollConstraintData::setMotorsEnabled(void* runtime, zvBool enable)
{
    m_atoms.m_ragdollMotors.m_isEnabled = enable;
    m_atoms.m_angFriction.m_isEnabled = !enable;
    // The solver results of the three motors and the three friction axes.
    initRuntime(runtime, 96);
}

// With an orthonormal frame B, getTarget's transpose undoes this product, so the same matrix comes
// back apart from rounding.
void zvpRagdollConstraintData::setTarget(const zvMatrix3f& cbRca)
{
    m_atoms.m_ragdollMotors.m_target_bRca.setMul(m_atoms.m_transforms.m_transformB.getRotation(), cbRca);
}

void zvpRagdollConstraintData::setTargetRelativeOrientationOfBodies(const zvMatrix3f& bRa)
{
    m_atoms.m_ragdollMotors.m_target_bRca.setMul(bRa, m_atoms.m_transforms.m_transformA.getRotation());
}

void zvpRagdollConstraintData::getTarget(zvMatrix3f& cbRcaOut) const
{
    cbRcaOut.setTransposeMul(m_atoms.m_transforms.m_transformB.getRotation(), m_atoms.m_ragdollMotors.m_target_bRca);
}

// For [-0.2, 0.6] the tilt is -0.2 and the new cone maximum 0.4. The tilt starts from the present
// frame B, so repeated calls add up. minAngle must not exceed maxAngle, or the cone maximum turns
// negative and isValid fails.
zvBool zvpRagdollConstraintData::setAsymmetricConeAngle(zvReal minAngle, zvReal maxAngle)
{
    zvRotationf& frameB = m_atoms.m_transforms.m_transformB.getRotation();
    zvQuaternionf tilt;
    tilt.setAxisAngle(frameB.getColumn<zvpRagdollConstraintDataAtoms::AXIS_PLANES>(), -0.5f * (minAngle + maxAngle));
    zvVector4f twist;
    twist.setRotatedDirQuaternion(tilt, frameB.getColumn<zvpRagdollConstraintDataAtoms::AXIS_TWIST>());
    setColumns(twist, frameB.getColumn<zvpRagdollConstraintDataAtoms::AXIS_PLANES>(), frameB);
    const bool orthonormal = frameB.isOrthonormal(1e-5f);
    ZV_ASSERT(0xad67ddaa, orthonormal, "Base B is not orthonormal");
    m_atoms.m_coneLimit.m_maxAngle = 0.5f * (maxAngle - minAngle);
    return orthonormal;
}

zvBool zvpRagdollConstraintData::isValid() const
{
    return zvpBallSocketAtomOps::isSolvingMethodConsistent(m_atoms.m_ballSocket, m_atoms.m_setupStabilization) &&
           areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation()) &&
           zvpRagdollLimitsDataAtoms::areLimitsValid(m_atoms.m_twistLimit, m_atoms.m_coneLimit, m_atoms.m_planesLimit,
                                                     true);
}
