#pragma once

// A slider: the bodies may only move along one shaft axis, with a position
// limit, friction and an optional motor. Frame columns: 0 the shaft, 1 its
// perpendicular, 2 their cross product; translations the pivots.

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>

struct alignas(16) zvpPrismaticConstraintDataAtoms
{
    enum Axis
    {
        AXIS_SHAFT = 0,
        AXIS_PERP_TO_SHAFT = 1
    };

    zvpPrismaticConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_linLimit); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpLinMotorConstraintAtom m_motor;
    zvpLinFrictionConstraintAtom m_friction;
    zvpAngConstraintAtom m_ang;
    zvpLinConstraintAtom m_lin0;
    zvpLinConstraintAtom m_lin1;
    zvpLinLimitConstraintAtom m_linLimit;
};

class zvpPrismaticConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPrismaticConstraintData)

    zvpPrismaticConstraintData() = default;
    /// Releases the motor.
    ~zvpPrismaticConstraintData() override;

    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& axis);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axisA,
                        const zvVector4f& axisB, const zvVector4f& axisAPerp, const zvVector4f& axisBPerp);

    /// Adds a reference to motor (or null) and releases the previous one.
    void setMotor(zvpConstraintMotor* motor) { zvpConstraintMotor::replaceMotor(m_atoms.m_motor.m_motor, motor); }
    zvpConstraintMotor* getMotor() const { return m_atoms.m_motor.m_motor; }
    /// Motor and friction exclude each other; a given runtime has their solver results cleared.
    void setMotorEnabled(void* runtime, zvBool enable);

    int getType() const override { return CONSTRAINT_TYPE_PRISMATIC; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 88, 10, infoOut); }

    zvpPrismaticConstraintDataAtoms m_atoms;
};
