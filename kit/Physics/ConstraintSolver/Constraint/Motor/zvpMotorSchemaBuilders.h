#pragma once

// Motor atoms to motor schemas. Each keeps its previous target and an
// initialised flag in the constraint's runtime; a disabled motor, or one whose
// runtime offsets were never set, keeps its results in place with a shift.

#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>

struct zvpLinMotorConstraintAtom;
struct zvpAngMotorConstraintAtom;
struct zvpRagdollMotorConstraintAtom;

/// One SCHEMA_TYPE_1D_LINEAR_MOTOR along frame B's motor axis at frame A's pivot, or shift(2).
void zvpBuildLinMotorSchema(const zvpLinMotorConstraintAtom& atom, const zvTransformf& frameA,
                            const zvTransformf& frameB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_1D_ANGULAR_MOTOR about frame A's motor axis, or shift(2).
void zvpBuildAngMotorSchema(const zvpAngMotorConstraintAtom& atom, const zvMatrix3f& rotationA,
                            const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
/// Per motor one SCHEMA_TYPE_1D_ANGULAR_MOTOR or shift(2); shift(6) when the atom is off.
void zvpBuildRagdollMotorSchemas(const zvpRagdollMotorConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 const zvMatrix3f& rotationA, const zvMatrix3f& rotationB, zvpConstraintQueryOut& out);
