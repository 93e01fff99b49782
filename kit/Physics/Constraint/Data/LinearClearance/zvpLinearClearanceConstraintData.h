#pragma once

// A slider, hinge or ball joint with a small linear play along each of the
// three frame axes, friction on each and an optional motor along the shaft.
// Frame columns: 0 the shaft, 1 its perpendicular, 2 their cross product.

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

struct alignas(16) zvpLinearClearanceConstraintDataAtoms
{
    enum Axis
    {
        AXIS_SHAFT = 0,
        AXIS_PERP_TO_SHAFT = 1
    };

    zvpLinearClearanceConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_linLimit2); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpLinMotorConstraintAtom m_motor;
    zvpLinFrictionConstraintAtom m_friction0;
    zvpLinFrictionConstraintAtom m_friction1;
    zvpLinFrictionConstraintAtom m_friction2;
    zvpAngConstraintAtom m_ang;
    zvpLinLimitConstraintAtom m_linLimit0;
    zvpLinLimitConstraintAtom m_linLimit1;
    zvpLinLimitConstraintAtom m_linLimit2;
};

class zvpLinearClearanceConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpLinearClearanceConstraintData)

    /// Which rotations stay locked.
    enum Type
    {
        PRISMATIC = 0,
        HINGE = 1,
        BALL_SOCKET = 2
    };

    zvpLinearClearanceConstraintData() = default;
    /// Releases the motor.
    ~zvpLinearClearanceConstraintData() override;

    /// The axes are expressed in each body and normalised there.
    void setInWorldSpace(Type type, const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& axis, const zvVector4f& axisPerp);
    void setInBodySpace(Type type, const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axisA,
                        const zvVector4f& axisB, const zvVector4f& axisAPerp, const zvVector4f& axisBPerp);

    /// Adds a reference to motor (or null) and releases the previous one.
    void setMotor(zvpConstraintMotor* motor) { zvpConstraintMotor::replaceMotor(m_atoms.m_motor.m_motor, motor); }
    zvpConstraintMotor* getMotor() const { return m_atoms.m_motor.m_motor; }
    /// The motor and the shaft's friction exclude each other; a given runtime has their solver results cleared.
    void setMotorEnabled(void* runtime, zvBool enable);

    int getType() const override { return CONSTRAINT_TYPE_LINEAR_SLACK; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 120, 14, infoOut); }

    zvpLinearClearanceConstraintDataAtoms m_atoms;
};
