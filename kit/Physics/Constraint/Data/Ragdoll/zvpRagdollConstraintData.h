#pragma once

// A ragdoll joint: a pivot, a twist limit (rotation about the twist axis), a
// cone limit (how far the twist axis may swing), a planes limit (keeps the twist
// axis on one side of a plane), angular friction and three optional motors.
// Frame columns: 0 twist axis, 1 plane axis, 2 twist x plane; translation the pivot.

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

struct alignas(16) zvpRagdollConstraintDataAtoms
{
    enum Axis
    {
        AXIS_TWIST = 0,
        AXIS_PLANES = 1,
        AXIS_CROSS_PRODUCT = 2
    };

    zvpRagdollConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ballSocket); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpSetupStabilizationAtom m_setupStabilization;
    zvpRagdollMotorConstraintAtom m_ragdollMotors;
    zvpAngFrictionConstraintAtom m_angFriction;
    zvpTwistLimitConstraintAtom m_twistLimit;
    zvpConeLimitConstraintAtom m_coneLimit;
    zvpConeLimitConstraintAtom m_planesLimit;
    zvpBallSocketConstraintAtom m_ballSocket;
};

class zvpRagdollConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRagdollConstraintData)

    enum MotorIndex
    {
        MOTOR_TWIST = 0,
        MOTOR_PLANE = 1,
        MOTOR_CONE = 2
    };

    /// The runtime byte offset of the cone limit's stabilising angle offset, when on.
    static constexpr int CONE_STABILIZATION_OFFSET = 56;

    zvpRagdollConstraintData() = default;
    /// Releases the three motors.
    ~zvpRagdollConstraintData() override;

    /// The axes should be perpendicular; the current pose becomes the motors' target.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& twistAxis, const zvVector4f& planeAxis);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& planeAxisA,
                        const zvVector4f& planeAxisB, const zvVector4f& twistAxisA, const zvVector4f& twistAxisB);

    /// Each adds a reference to motor (or null) and releases the previous one.
    void setTwistMotor(zvpConstraintMotor* motor) { setMotor(MOTOR_TWIST, motor); }
    void setPlaneMotor(zvpConstraintMotor* motor) { setMotor(MOTOR_PLANE, motor); }
    void setConeMotor(zvpConstraintMotor* motor) { setMotor(MOTOR_CONE, motor); }
    zvpConstraintMotor* getTwistMotor() const { return m_atoms.m_ragdollMotors.m_motors[MOTOR_TWIST]; }
    zvpConstraintMotor* getPlaneMotor() const { return m_atoms.m_ragdollMotors.m_motors[MOTOR_PLANE]; }
    zvpConstraintMotor* getConeMotor() const { return m_atoms.m_ragdollMotors.m_motors[MOTOR_CONE]; }
    /// Motors and friction exclude each other; a given runtime has their solver results cleared.
    void setMotorsEnabled(void* runtime, zvBool enable);

    /// The target orientation of frame A relative to frame B.
    void setTarget(const zvMatrix3f& cbRca);
    /// The target orientation of body A relative to body B.
    void setTargetRelativeOrientationOfBodies(const zvMatrix3f& bRa);
    void getTarget(zvMatrix3f& cbRcaOut) const;

    /// Tilts frame B's twist axis about its plane axis so that the cone spans
    /// [minAngle, maxAngle]; answers whether frame B stays orthonormal.
    zvBool setAsymmetricConeAngle(zvReal minAngle, zvReal maxAngle);
    void setConeAngularLimit(zvReal angle) { m_atoms.m_coneLimit.m_maxAngle = angle; }
    void setMaxFrictionTorque(zvReal torque) { m_atoms.m_angFriction.m_maxFrictionTorque = torque; }
    zvBool getConeLimitStabilization() const { return m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0; }
    void setConeLimitStabilization(zvBool enable)
    {
        m_atoms.m_coneLimit.m_memOffsetToAngleOffset = zvUint8(enable ? CONE_STABILIZATION_OFFSET : 0);
    }
    void getConstraintFrameA(zvMatrix3f& frameOut) const { frameOut = m_atoms.m_transforms.m_transformA.getRotation(); }
    void getConstraintFrameB(zvMatrix3f& frameOut) const { frameOut = m_atoms.m_transforms.m_transformB.getRotation(); }

    int getType() const override { return CONSTRAINT_TYPE_RAGDOLL; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 176, 18, infoOut); }
    ZVP_BALL_SOCKET_ATOM_OPERATIONS(m_atoms)
    ZVP_BREACH_IMPULSE_OPERATIONS(m_atoms)

    zvpRagdollConstraintDataAtoms m_atoms;

private:
    void setMotor(int index, zvpConstraintMotor* motor)
    {
        zvpConstraintMotor::replaceMotor(m_atoms.m_ragdollMotors.m_motors[index], motor);
    }
};
