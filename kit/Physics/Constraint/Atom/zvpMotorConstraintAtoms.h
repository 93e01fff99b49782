#pragma once

// Motor atoms: each points at a shared motor and keeps, at byte offsets into
// the constraint instance's runtime, an initialised flag and the previous
// target. The atom holds one reference on each motor; the owning data takes
// and releases it.

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

class zvpConstraintMotor;

struct alignas(16) zvpLinMotorConstraintAtom : public zvpConstraintAtom
{
    zvpLinMotorConstraintAtom() : zvpConstraintAtom(TYPE_LIN_MOTOR) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpLinMotorConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(80, 2, 2, 0)

    zvBool m_isEnabled;
    zvUint8 m_motorAxis;
    /// Runtime byte offsets, not stored.
    zvInt16 m_initializedOffset;
    zvInt16 m_previousTargetPositionOffset;
    zvReal m_targetPosition;
    zvpConstraintMotor* m_motor;
};

struct alignas(16) zvpAngMotorConstraintAtom : public zvpConstraintAtom
{
    zvpAngMotorConstraintAtom()
        : zvpConstraintAtom(TYPE_ANG_MOTOR), m_isEnabled(true), m_initializedOffset(-1),
          m_previousTargetAngleOffset(-1), m_correspondingAngLimitSolverResultOffset(-1)
    {
    }
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpAngMotorConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(64, 2, 2, 0)

    zvBool m_isEnabled;
    zvUint8 m_motorAxis;
    /// Runtime byte offsets, not stored.
    zvInt16 m_initializedOffset;
    zvInt16 m_previousTargetAngleOffset;
    zvInt16 m_correspondingAngLimitSolverResultOffset;
    zvReal m_targetAngle;
    zvpConstraintMotor* m_motor;
    zvUint8 m_padding[12];
};

/// Drives the three ragdoll angles towards the target orientation of frame A in body B.
struct alignas(16) zvpRagdollMotorConstraintAtom : public zvpConstraintAtom
{
    zvpRagdollMotorConstraintAtom()
        : zvpConstraintAtom(TYPE_RAGDOLL_MOTOR), m_isEnabled(true), m_initializedOffset(-1),
          m_previousTargetAnglesOffset(-1)
    {
    }
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpRagdollMotorConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(192, 6, 6, 0)

    zvBool m_isEnabled;
    /// Runtime byte offsets, not stored.
    zvInt16 m_initializedOffset;
    zvInt16 m_previousTargetAnglesOffset;
    zvMatrix3f m_target_bRca;
    /// Indexed by the ragdoll's MOTOR_TWIST, MOTOR_PLANE, MOTOR_CONE.
    zvpConstraintMotor* m_motors[3];
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// 64-bit: the motor pointers take 8 bytes; the fields before them keep their offsets.
static_assert(offsetof(zvpLinMotorConstraintAtom, m_targetPosition) == 8 &&
              offsetof(zvpLinMotorConstraintAtom, m_motor) == 16 && sizeof(zvpLinMotorConstraintAtom) == 32);
static_assert(offsetof(zvpAngMotorConstraintAtom, m_correspondingAngLimitSolverResultOffset) == 8 &&
              offsetof(zvpAngMotorConstraintAtom, m_targetAngle) == 12 &&
              offsetof(zvpAngMotorConstraintAtom, m_motor) == 16 && sizeof(zvpAngMotorConstraintAtom) == 48);
static_assert(offsetof(zvpRagdollMotorConstraintAtom, m_previousTargetAnglesOffset) == 6 &&
              offsetof(zvpRagdollMotorConstraintAtom, m_target_bRca) == 16 &&
              offsetof(zvpRagdollMotorConstraintAtom, m_motors) == 64 && sizeof(zvpRagdollMotorConstraintAtom) == 96);
#pragma GCC diagnostic pop
