#pragma once

// Class records and loader entry points of the constraint library, in
// registration order, each with TYPE_INFO when the loader creates the class
// (finish constructor over loaded bytes, in-place clean-up, virtual table and
// a type info whose table is filled at start-up), CONSTANT for the plain
// records with a wholly constant type info (atoms, atoms records, the axle)
// or NONE for a record only (the abstract bases). The records are declared in
// zvpConstraintReflection.cpp; the static lists and the start-up come from
// this list.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

struct zvpAngMotorConstraintAtom;
struct zvpLinMotorConstraintAtom;
struct zvpRagdollMotorConstraintAtom;
struct zvpWheelFrictionConstraintAtom;
struct zvpBridgeAtoms;

#define ZVP_CONSTRAINT_CLASS_RECORDS(X)                                                                                \
    X(zvpWrappedConstraintData, NONE)                                                                                  \
    X(zvpParametricCurve, NONE)                                                                                        \
    X(zvpLimitedForceConstraintMotor, NONE)                                                                            \
    X(zvpConstraintMotor, NONE)                                                                                        \
    X(zvpConstraintData, NONE)                                                                                         \
    X(zvpWheelFrictionConstraintDataRuntime, CONSTANT)                                                                 \
    X(zvpWheelFrictionConstraintDataAtoms, CONSTANT)                                                                   \
    X(zvpWheelFrictionConstraintData, TYPE_INFO)                                                                       \
    X(zvp2dAngConstraintAtom, CONSTANT)                                                                                \
    X(zvp3dAngConstraintAtom, CONSTANT)                                                                                \
    X(zvpAngConstraintAtom, CONSTANT)                                                                                  \
    X(zvpAngFrictionConstraintAtom, CONSTANT)                                                                          \
    X(zvpAngLimitConstraintAtom, CONSTANT)                                                                             \
    X(zvpAngMotorConstraintAtom, CONSTANT)                                                                             \
    X(zvpBallSocketConstraintAtom, CONSTANT)                                                                           \
    X(zvpCogWheelConstraintAtom, CONSTANT)                                                                             \
    X(zvpConeLimitConstraintAtom, CONSTANT)                                                                            \
    X(zvpConstraintAtom, CONSTANT)                                                                                     \
    X(zvpDeformableAngConstraintAtom, CONSTANT)                                                                        \
    X(zvpDeformableLinConstraintAtom, CONSTANT)                                                                        \
    X(zvpLinConstraintAtom, CONSTANT)                                                                                  \
    X(zvpLinFrictionConstraintAtom, CONSTANT)                                                                          \
    X(zvpLinLimitConstraintAtom, CONSTANT)                                                                             \
    X(zvpLinMotorConstraintAtom, CONSTANT)                                                                             \
    X(zvpLinSoftConstraintAtom, CONSTANT)                                                                              \
    X(zvpOverwritePivotConstraintAtom, CONSTANT)                                                                       \
    X(zvpPulleyConstraintAtom, CONSTANT)                                                                               \
    X(zvpRackAndPinionConstraintAtom, CONSTANT)                                                                        \
    X(zvpRagdollMotorConstraintAtom, CONSTANT)                                                                         \
    X(zvpSetLocalRotationsConstraintAtom, CONSTANT)                                                                    \
    X(zvpSetLocalTransformsConstraintAtom, CONSTANT)                                                                   \
    X(zvpSetLocalTranslationsConstraintAtom, CONSTANT)                                                                 \
    X(zvpSetupStabilizationAtom, CONSTANT)                                                                             \
    X(zvpStiffSpringConstraintAtom, CONSTANT)                                                                          \
    X(zvpTwistLimitConstraintAtom, CONSTANT)                                                                           \
    X(zvpWheelFrictionConstraintAtomAxle, CONSTANT)                                                                    \
    X(zvpWheelFrictionConstraintAtom, CONSTANT)                                                                        \
    X(zvpWheelConstraintDataAtoms, CONSTANT)                                                                           \
    X(zvpWheelConstraintData, TYPE_INFO)                                                                               \
    X(zvpStiffSpringConstraintDataAtoms, CONSTANT)                                                                     \
    X(zvpStiffSpringConstraintData, TYPE_INFO)                                                                         \
    X(zvpRotationalConstraintDataAtoms, CONSTANT)                                                                      \
    X(zvpRotationalConstraintData, TYPE_INFO)                                                                          \
    X(zvpRagdollLimitsDataAtoms, CONSTANT)                                                                             \
    X(zvpRagdollLimitsData, TYPE_INFO)                                                                                 \
    X(zvpRagdollConstraintDataAtoms, CONSTANT)                                                                         \
    X(zvpRagdollConstraintData, TYPE_INFO)                                                                             \
    X(zvpRackAndPinionConstraintDataAtoms, CONSTANT)                                                                   \
    X(zvpRackAndPinionConstraintData, TYPE_INFO)                                                                       \
    X(zvpPulleyConstraintDataAtoms, CONSTANT)                                                                          \
    X(zvpPulleyConstraintData, TYPE_INFO)                                                                              \
    X(zvpPrismaticConstraintDataAtoms, CONSTANT)                                                                       \
    X(zvpPrismaticConstraintData, TYPE_INFO)                                                                           \
    X(zvpPointToPlaneConstraintDataAtoms, CONSTANT)                                                                    \
    X(zvpPointToPlaneConstraintData, TYPE_INFO)                                                                        \
    X(zvpLinearClearanceConstraintDataAtoms, CONSTANT)                                                                 \
    X(zvpLinearClearanceConstraintData, TYPE_INFO)                                                                     \
    X(zvpLimitedHingeConstraintDataAtoms, CONSTANT)                                                                    \
    X(zvpLimitedHingeConstraintData, TYPE_INFO)                                                                        \
    X(zvpHingeLimitsDataAtoms, CONSTANT)                                                                               \
    X(zvpHingeLimitsData, TYPE_INFO)                                                                                   \
    X(zvpHingeConstraintDataAtoms, CONSTANT)                                                                           \
    X(zvpHingeConstraintData, TYPE_INFO)                                                                               \
    X(zvpFixedConstraintDataAtoms, CONSTANT)                                                                           \
    X(zvpFixedConstraintData, TYPE_INFO)                                                                               \
    X(zvpDeformableFixedConstraintDataAtoms, CONSTANT)                                                                 \
    X(zvpDeformableFixedConstraintData, TYPE_INFO)                                                                     \
    X(zvpCogWheelConstraintDataAtoms, CONSTANT)                                                                        \
    X(zvpCogWheelConstraintData, TYPE_INFO)                                                                            \
    X(zvpBridgeAtoms, CONSTANT)                                                                                        \
    X(zvpBridgeConstraintAtom, CONSTANT)                                                                               \
    X(zvpBallAndSocketConstraintDataAtoms, CONSTANT)                                                                   \
    X(zvpBallAndSocketConstraintData, TYPE_INFO)                                                                       \
    X(zvpVelocityConstraintMotor, TYPE_INFO)                                                                           \
    X(zvpSpringDamperConstraintMotor, TYPE_INFO)                                                                       \
    X(zvpPositionConstraintMotor, TYPE_INFO)                                                                           \
    X(zvpPointToPathConstraintData, TYPE_INFO)                                                                         \
    X(zvpLinearParametricCurve, TYPE_INFO)                                                                             \
    X(zvpCallbackConstraintMotor, TYPE_INFO)

#define ZVP_DECLARE_CONSTRAINT_LISTED(NAME, KIND) ZVP_DECLARE_CONSTRAINT_LISTED_##KIND(NAME)
#define ZVP_DECLARE_CONSTRAINT_LISTED_TYPE_INFO(NAME) ZVP_DECLARE_FINISH_HOOKS(NAME)
#define ZVP_DECLARE_CONSTRAINT_LISTED_CONSTANT(NAME)                                                                   \
    ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                     \
    extern const zvTypeInfo NAME##TypeInfo;
#define ZVP_DECLARE_CONSTRAINT_LISTED_NONE(NAME) ZVP_DECLARE_CLASS_RECORD(NAME)
ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_DECLARE_CONSTRAINT_LISTED)
#undef ZVP_DECLARE_CONSTRAINT_LISTED
#undef ZVP_DECLARE_CONSTRAINT_LISTED_TYPE_INFO
#undef ZVP_DECLARE_CONSTRAINT_LISTED_CONSTANT
#undef ZVP_DECLARE_CONSTRAINT_LISTED_NONE

// Plain finish steps of the atoms that hold run-time state.

/// Runtime offsets unset (-1).
void zvpAngMotorConstraintAtom_finish(zvpAngMotorConstraintAtom& atom, int finishFlag);
void zvpLinMotorConstraintAtom_finish(zvpLinMotorConstraintAtom& atom, int finishFlag);
void zvpRagdollMotorConstraintAtom_finish(zvpRagdollMotorConstraintAtom& atom, int finishFlag);
/// When finishing: no impulse carried over from the saving run.
void zvpWheelFrictionConstraintAtom_finish(zvpWheelFrictionConstraintAtom& atom, int finishFlag);
/// When finishing: the bridge points at its data again (its build function is not stored).
void zvpBridgeAtoms_finish(zvpBridgeAtoms& atoms, int finishFlag);

/// Start-up: the type infos get their virtual tables.
void zvpConstraintReflection_setVtables();
