#pragma once

// A hinge with an angular limit, angular friction and an optional motor; the
// frames are those of the free hinge.

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

struct alignas(16) zvpLimitedHingeConstraintDataAtoms
{
    enum Axis
    {
        AXIS_AXLE = 0,
        AXIS_PERP_TO_AXLE_1 = 1,
        AXIS_PERP_TO_AXLE_2 = 2
    };

    zvpLimitedHingeConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ballSocket); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpSetupStabilizationAtom m_setupStabilization;
    zvpAngMotorConstraintAtom m_angMotor;
    zvpAngFrictionConstraintAtom m_angFriction;
    zvpAngLimitConstraintAtom m_angLimit;
    zvp2dAngConstraintAtom m_2dAng;
    zvpBallSocketConstraintAtom m_ballSocket;
};

class zvpLimitedHingeConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpLimitedHingeConstraintData)

    zvpLimitedHingeConstraintData() = default;
    /// Releases the motor.
    ~zvpLimitedHingeConstraintData() override;

    /// The world axis is normalised first.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& axis);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axisA,
                        const zvVector4f& axisB, const zvVector4f& axisAPerp, const zvVector4f& axisBPerp);

    /// Adds a reference to motor (or null) and releases the previous one.
    void setMotor(zvpConstraintMotor* motor) { zvpConstraintMotor::replaceMotor(m_atoms.m_angMotor.m_motor, motor); }
    zvpConstraintMotor* getMotor() const { return m_atoms.m_angMotor.m_motor; }
    /// Motor and friction exclude each other; a given runtime has their solver results cleared.
    void setMotorEnabled(void* runtime, zvBool enable);

    int getType() const override { return CONSTRAINT_TYPE_LIMITEDHINGE; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 96, 10, infoOut); }
    ZVP_BALL_SOCKET_ATOM_OPERATIONS(m_atoms)
    ZVP_BREACH_IMPULSE_OPERATIONS(m_atoms)

    zvpLimitedHingeConstraintDataAtoms m_atoms;
};
