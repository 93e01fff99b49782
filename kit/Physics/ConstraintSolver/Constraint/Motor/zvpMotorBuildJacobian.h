#pragma once

// Turns a constraint motor into the numbers of a motor row, and writes the
// linear and angular motor schemas.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

class zvpConstraintMotor;

class zvpConstraintMotorInput
{
public:
    /// 1 / (J M^-1 J^T) of the motor row.
    zvReal m_virtualMass;
    /// Sub-step delta time, frame delta time and its inverse are read.
    const zvpConstraintQueryStepInfo* m_stepInfo;
    /// From the row's solver results of the last step.
    zvReal m_lastImpulse;
    zvReal m_lastRhsResidual;
    /// Change of the target since the last step.
    zvReal m_deltaTarget;
    /// Previous target minus the current position.
    zvReal m_positionError;
};
static_assert(sizeof(zvpConstraintMotorInput) == 32);

class zvpConstraintMotorOutput
{
public:
    /// A position-unit right-hand side.
    zvReal m_rhsPosition;
    zvReal m_targetVelocity;
    zvReal m_maxForce;
    zvReal m_minForce;
    zvReal m_tau;
    zvReal m_damping;
};
static_assert(sizeof(zvpConstraintMotorOutput) == 24);

namespace zvpMotorBuildJacobian
{
    /// Fills output from the motor's type; an unknown type is reported and leaves output as it was.
    void computeMotorInput(const zvpConstraintMotor* motor, const zvpConstraintMotorInput* input,
                           zvpConstraintMotorOutput* output);
} // namespace zvpMotorBuildJacobian

/// The linear row of a motor along the unit axis, both lever arms from pivot, effective-mass factor 1;
/// returns 1 / diagonal.
zvSimdReal zvpBuildLinearMotorRow(const zvVector4f& pivot, const zvVector4f& axis, const zvpConstraintQueryIn& in,
                                  zvp1Lin2AngJacobian& row);

/// Completes the row written at the cursor as a SCHEMA_TYPE_1D_LINEAR_MOTOR and advances 80 bytes.
void zvpWriteLinMotorSchema(const zvpConstraintMotorOutput& motorOut, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out);

/// Completes the angular row written at the cursor as a SCHEMA_TYPE_1D_ANGULAR_MOTOR and advances 64 bytes.
void zvpWriteAngMotorSchema(const zvpConstraintMotorOutput& motorOut, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out);
