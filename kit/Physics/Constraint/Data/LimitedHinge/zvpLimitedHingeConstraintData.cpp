/*
 * Sets up a hinge whose turn about the axle can be limited, slowed by friction or driven by a
 * motor. Both setters fill one frame per body and then assert isValid. The motor atom also holds
 * byte offsets into the runtime, which must stay in step with the size and result count given by
 * getRuntimeInfo.
 */
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpLimitedHingeConstraintDataAtoms::zvpLimitedHingeConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();

    m_angMotor.m_isEnabled = false;
    m_angMotor.m_motorAxis = AXIS_AXLE;
    m_angMotor.m_targetAngle = 0.0f;
    m_angMotor.m_motor = ZV_NULL;
    // Past the ten solver results; the limit's result follows the motor's two and the friction's two.
    m_angMotor.m_initializedOffset = 80;
    // Ten results of 8 bytes end at 80, where the initialized slot sits; this one follows at 84,
    // still inside the 96 bytes requested.
    m_angMotor.m_previousTargetAngleOffset = 84;
    // Four results of 8 bytes come before the limit's, which gives 32. That holds only while the
    // motor and friction atoms precede the limit atom in the struct.
    m_angMotor.m_correspondingAngLimitSolverResultOffset = 32;

    m_angFriction.m_firstFrictionAxis = AXIS_AXLE;
    m_angFriction.m_maxFrictionTorque = 0.0f;

    m_angLimit.m_limitAxis = AXIS_AXLE;
    m_angLimit.m_minAngle = -PI;
    m_angLimit.m_maxAngle = PI;
    m_angLimit.m_angularLimitsTauFactor = 1.0f;

    m_2dAng.m_freeRotationAxis = AXIS_AXLE;
}

zvpLimitedHingeConstraintData::~zvpLimitedHingeConstraintData()
{
    // Gives back the reference taken by setMotor; the pointer is still null if no motor was ever
    // set.
    zvpConstraintMotor::releaseMotor(m_atoms.m_angMotor.m_motor);
}

void zvpLimitedHingeConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                    const zvTransformf& bodyBTransform, const zvVector4f& pivot,
                                                    const zvVector4f& axis)
{
    zvMatrix3f world;
    setAxisFrame(normalized(axis), world);
    toBodies(bodyATransform, bodyBTransform, world, pivot, m_atoms.m_transforms);
    ZV_ASSERT(0x3a0a5294, isValid(), "Members of LimitedHinge constraint inconsistent after World Space constructor..");
}

void zvpLimitedHingeConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB,
                                                   const zvVector4f& axisA, const zvVector4f& axisB,
                                                   const zvVector4f& axisAPerp, const zvVector4f& axisBPerp)
{
    setBodyFrames(pivotA, pivotB, axisA, axisB, axisAPerp, axisBPerp, m_atoms.m_transforms);
    ZV_ASSERT(0x3a0a5394, isValid(), "Members of LimitedHinge constraint inconsistent after Body Space constructor..");
}

void zvpLimitedHingeConstraintData::setMotorEnabled(void* runtime, zvBool enable)
{
    m_atoms.m_angMotor.m_isEnabled = enable;
    // Turning the motor off switches friction on, whatever its state was before. The 32 bytes
    // reset below stop just short of the limit's result, which is kept.
    m_atoms.m_angFriction.m_isEnabled = !enable;
    // The solver results of the motor and the friction.
    initRuntime(runtime, 32);
}

zvBool zvpLimitedHingeConstraintData::isValid() const
{
    // An enabled motor is accepted only together with an enabled angular limit, whose solver
    // result the motor atom refers to by offset. With the motor off, the limit may be on or off.
    return zvpBallSocketAtomOps::isSolvingMethodConsistent(m_atoms.m_ballSocket, m_atoms.m_setupStabilization) &&
           areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation()) &&
           (!m_atoms.m_angMotor.m_isEnabled || m_atoms.m_angLimit.m_isEnabled);
}
