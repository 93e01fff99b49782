#pragma once

// Class records and loader entry points of the constraint library: the
// constraint data classes, the motors and the parametric curves carry the
// finish, cleanup and virtual-table entries; atoms and atoms records have
// records and plain finish steps.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

struct zvpAngMotorConstraintAtom;
struct zvpLinMotorConstraintAtom;
struct zvpRagdollMotorConstraintAtom;
struct zvpWheelFrictionConstraintAtom;
struct zvpBridgeAtoms;

#define ZVP_CONSTRAINT_HOOKED_CLASSES(X)                                                                               \
    X(zvpWheelConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                        \
    X(zvpStiffSpringConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                  \
    X(zvpRotationalConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                   \
    X(zvpRagdollLimitsData, &zvpConstraintDataClass, &ragdollLimitsFix)                                                \
    X(zvpRagdollConstraintData, &zvpConstraintDataClass, &ragdollFix)                                                  \
    X(zvpRackAndPinionConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                \
    X(zvpPulleyConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                       \
    X(zvpPrismaticConstraintData, &zvpConstraintDataClass, &linearMotorFix<zvpPrismaticConstraintData>)                \
    X(zvpPointToPlaneConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                 \
    X(zvpLinearClearanceConstraintData, &zvpConstraintDataClass, &linearMotorFix<zvpLinearClearanceConstraintData>)    \
    X(zvpLimitedHingeConstraintData, &zvpConstraintDataClass, &limitedHingeFix)                                        \
    X(zvpHingeLimitsData, &zvpConstraintDataClass, ZV_NULL)                                                            \
    X(zvpHingeConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                        \
    X(zvpFixedConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                        \
    X(zvpDeformableFixedConstraintData, &zvpConstraintDataClass, ZV_NULL)                                              \
    X(zvpCogWheelConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                     \
    X(zvpBallAndSocketConstraintData, &zvpConstraintDataClass, ZV_NULL)                                                \
    X(zvpPointToPathConstraintData, &zvpConstraintDataClass, &pointToPathFix)                                          \
    X(zvpWheelFrictionConstraintData, &zvpConstraintDataClass, &wheelFrictionFix)                                      \
    X(zvpVelocityConstraintMotor, &zvpLimitedForceConstraintMotorClass, ZV_NULL)                                       \
    X(zvpSpringDamperConstraintMotor, &zvpLimitedForceConstraintMotorClass, ZV_NULL)                                   \
    X(zvpPositionConstraintMotor, &zvpLimitedForceConstraintMotorClass, ZV_NULL)                                       \
    X(zvpCallbackConstraintMotor, &zvpLimitedForceConstraintMotorClass, &callbackMotorFix)                             \
    X(zvpLinearParametricCurve, &zvpParametricCurveClass, &linearCurveFix)

/// Records only: the bases, the atoms and the atoms records.
#define ZVP_CONSTRAINT_RECORD_CLASSES(X)                                                                               \
    X(zvpConstraintData, ZV_NULL)                                                                                      \
    X(zvpConstraintMotor, ZV_NULL)                                                                                     \
    X(zvpLimitedForceConstraintMotor, &zvpConstraintMotorClass)                                                        \
    X(zvpParametricCurve, ZV_NULL)                                                                                     \
    X(zvpConstraintAtom, ZV_NULL)                                                                                      \
    X(zvp2dAngConstraintAtom, &zvpConstraintAtomClass)                                                                 \
    X(zvp3dAngConstraintAtom, &zvpConstraintAtomClass)                                                                 \
    X(zvpAngConstraintAtom, &zvpConstraintAtomClass)                                                                   \
    X(zvpAngFrictionConstraintAtom, &zvpConstraintAtomClass)                                                           \
    X(zvpAngLimitConstraintAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpAngMotorConstraintAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpBallSocketConstraintAtom, &zvpConstraintAtomClass)                                                            \
    X(zvpCogWheelConstraintAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpConeLimitConstraintAtom, &zvpConstraintAtomClass)                                                             \
    X(zvpDeformableAngConstraintAtom, &zvpConstraintAtomClass)                                                         \
    X(zvpDeformableLinConstraintAtom, &zvpConstraintAtomClass)                                                         \
    X(zvpLinConstraintAtom, &zvpConstraintAtomClass)                                                                   \
    X(zvpLinFrictionConstraintAtom, &zvpConstraintAtomClass)                                                           \
    X(zvpLinLimitConstraintAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpLinMotorConstraintAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpLinSoftConstraintAtom, &zvpConstraintAtomClass)                                                               \
    X(zvpOverwritePivotConstraintAtom, &zvpConstraintAtomClass)                                                        \
    X(zvpPulleyConstraintAtom, &zvpConstraintAtomClass)                                                                \
    X(zvpRackAndPinionConstraintAtom, &zvpConstraintAtomClass)                                                         \
    X(zvpRagdollMotorConstraintAtom, &zvpConstraintAtomClass)                                                          \
    X(zvpSetLocalRotationsConstraintAtom, &zvpConstraintAtomClass)                                                     \
    X(zvpSetLocalTransformsConstraintAtom, &zvpConstraintAtomClass)                                                    \
    X(zvpSetLocalTranslationsConstraintAtom, &zvpConstraintAtomClass)                                                  \
    X(zvpSetupStabilizationAtom, &zvpConstraintAtomClass)                                                              \
    X(zvpStiffSpringConstraintAtom, &zvpConstraintAtomClass)                                                           \
    X(zvpTwistLimitConstraintAtom, &zvpConstraintAtomClass)                                                            \
    X(zvpWheelFrictionConstraintAtomAxle, ZV_NULL)                                                                     \
    X(zvpWheelFrictionConstraintAtom, &zvpConstraintAtomClass)                                                         \
    X(zvpBridgeConstraintAtom, &zvpConstraintAtomClass)                                                                \
    X(zvpWheelConstraintDataAtoms, ZV_NULL)                                                                            \
    X(zvpStiffSpringConstraintDataAtoms, ZV_NULL)                                                                      \
    X(zvpRotationalConstraintDataAtoms, ZV_NULL)                                                                       \
    X(zvpRagdollLimitsDataAtoms, ZV_NULL)                                                                              \
    X(zvpRagdollConstraintDataAtoms, ZV_NULL)                                                                          \
    X(zvpRackAndPinionConstraintDataAtoms, ZV_NULL)                                                                    \
    X(zvpPulleyConstraintDataAtoms, ZV_NULL)                                                                           \
    X(zvpPrismaticConstraintDataAtoms, ZV_NULL)                                                                        \
    X(zvpPointToPlaneConstraintDataAtoms, ZV_NULL)                                                                     \
    X(zvpLinearClearanceConstraintDataAtoms, ZV_NULL)                                                                  \
    X(zvpLimitedHingeConstraintDataAtoms, ZV_NULL)                                                                     \
    X(zvpHingeLimitsDataAtoms, ZV_NULL)                                                                                \
    X(zvpHingeConstraintDataAtoms, ZV_NULL)                                                                            \
    X(zvpFixedConstraintDataAtoms, ZV_NULL)                                                                            \
    X(zvpDeformableFixedConstraintDataAtoms, ZV_NULL)                                                                  \
    X(zvpCogWheelConstraintDataAtoms, ZV_NULL)                                                                         \
    X(zvpBridgeAtoms, ZV_NULL)                                                                                         \
    X(zvpBallAndSocketConstraintDataAtoms, ZV_NULL)

#define ZVP_DECLARE_CONSTRAINT_HOOKS(CLASS, PARENT, FIX) ZVP_DECLARE_FINISH_HOOKS(CLASS)
#define ZVP_DECLARE_CONSTRAINT_RECORD(CLASS, PARENT) ZVP_DECLARE_CLASS_RECORD(CLASS)
ZVP_CONSTRAINT_HOOKED_CLASSES(ZVP_DECLARE_CONSTRAINT_HOOKS)
ZVP_CONSTRAINT_RECORD_CLASSES(ZVP_DECLARE_CONSTRAINT_RECORD)
#undef ZVP_DECLARE_CONSTRAINT_HOOKS
#undef ZVP_DECLARE_CONSTRAINT_RECORD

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
