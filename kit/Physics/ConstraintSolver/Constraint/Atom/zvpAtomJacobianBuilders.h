#pragma once

// The atom-level builders: world frames of the frame atoms, the bridge
// hand-off, the wrappers of the simplest atoms, the ball-and-socket builder
// and the friction atoms.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>

struct zvpSetLocalTransformsConstraintAtom;
struct zvpSetLocalTranslationsConstraintAtom;
struct zvpSetLocalRotationsConstraintAtom;
struct zvpBridgeConstraintAtom;
struct zvpLinConstraintAtom;
struct zvp2dAngConstraintAtom;
struct zvpAngConstraintAtom;
struct zvpLinSoftConstraintAtom;
struct zvpLinLimitConstraintAtom;
struct zvpBallSocketConstraintAtom;
struct zvpAngFrictionConstraintAtom;
struct zvpLinFrictionConstraintAtom;
struct zvpAngLimitConstraintAtom;
struct zvpTwistLimitConstraintAtom;
struct zvpConeLimitConstraintAtom;
struct zvp1dAngularLimitInfo;
struct zvpSetupStabilizationAtom;

/// The atom's frames rotated and moved by the bodies' transforms; the translations are the world pivots.
void zvpComputeWorldFrames(const zvpSetLocalTransformsConstraintAtom& atom, const zvpConstraintQueryIn& in,
                           zvTransformf& frameA, zvTransformf& frameB);
void zvpComputeWorldRotations(const zvpSetLocalRotationsConstraintAtom& atom, const zvpConstraintQueryIn& in,
                              zvMatrix3f& rotationA, zvMatrix3f& rotationB);
void zvpComputeWorldPivots(const zvpSetLocalTranslationsConstraintAtom& atom, const zvpConstraintQueryIn& in,
                           zvVector4f& pivotA, zvVector4f& pivotB);

/// Drops the header just written and lets the bridged constraint write its own header and rows.
void zvpBuildBridgeJacobian(const zvpBridgeConstraintAtom& atom, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out);

// Wrappers of the simplest atoms over the world frames (rotation columns are the axes).
void zvpBuildLinJacobian(const zvpLinConstraintAtom& atom, const zvTransformf& frameA, const zvTransformf& frameB,
                         const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
void zvpBuild2dAngJacobian(const zvp2dAngConstraintAtom& atom, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                           const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
void zvpBuildAngJacobian(const zvpAngConstraintAtom& atom, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                         const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
void zvpBuildLinSoftJacobian(const zvpLinSoftConstraintAtom& atom, const zvTransformf& frameA,
                             const zvTransformf& frameB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
void zvpBuildLinLimitJacobian(const zvpLinLimitConstraintAtom& atom, const zvTransformf& frameA,
                              const zvTransformf& frameB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);

/// An enabled stabilization atom: the lever arms of the frames' translations in the principal frames and the
/// impulse limits that keep a step's turn below the atom's angle. A disabled one changes nothing.
void zvpApplySetupStabilization(const zvpSetupStabilizationAtom& atom, const zvpConstraintQueryIn& in,
                                const zvTransformf& frameA, const zvTransformf& frameB, zvVector4f& leverArmA,
                                zvVector4f& leverArmB, zvSimdReal& maxAngularImpulse, zvSimdReal& maxLinearImpulse);

/// Three rows (METHOD_OLD) or one stable ball-socket schema (METHOD_STABILIZED) between the frames'
/// translations; lever arms in the principal frames; the maximum angular impulse is not read.
void zvpBuildBallSocketJacobian(const zvpBallSocketConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                const zvTransformf& frameA, const zvTransformf& frameB, const zvVector4f& leverArmA,
                                const zvVector4f& leverArmB, zvSimdReal maxAngularImpulse, zvSimdReal maxLinearImpulse,
                                zvpConstraintQueryOut& out);

/// One angular friction row per axis of frame A from the atom's first axis, or a shift over the atom's
/// results. Axes beyond the third are not built; their results are shifted over.
void zvpBuildAngularFrictionAtomSchemas(const zvpAngFrictionConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                        const zvMatrix3f& rotationA, zvpConstraintQueryOut& out);
/// One friction row at the point frame's translation along the axis frame's column, or a shift over its two results.
void zvpBuildLinearFrictionSchema(const zvpLinFrictionConstraintAtom& atom, const zvTransformf& pointFrame,
                                  const zvTransformf& axisFrame, const zvpConstraintQueryIn& in,
                                  zvpConstraintQueryOut& out);

/// The limit records of the three angular limits, measured from the frames. results is the atom's first solver
/// result: the negated last angle sits in its second float, the cone's angle offset at its stored byte offset.
/// False when the atom is off for the step (disabled, parallel cone axes, or an axis outside the frame).
bool zvpMeasureAngLimit(const zvpAngLimitConstraintAtom& atom, const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                        const zvpConstraintQueryIn& in, const void* results, zvp1dAngularLimitInfo& info);
bool zvpMeasureTwistLimit(const zvpTwistLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                          const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvp1dAngularLimitInfo& info);
bool zvpMeasureConeLimit(const zvpConeLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                         const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, void* results,
                         zvp1dAngularLimitInfo& info);

/// One SCHEMA_TYPE_1D_ANGULAR_LIMITS, or a shift over the atom's result when it is off.
void zvpBuildAngLimitJacobian(const zvpAngLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                              const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
void zvpBuildTwistLimitJacobian(const zvpTwistLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                                const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in,
                                zvpConstraintQueryOut& out);
void zvpBuildConeLimitJacobian(const zvpConeLimitConstraintAtom& atom, const zvMatrix3f& rotationA,
                               const zvMatrix3f& rotationB, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);

/// Reports an axis field that names no column of the frame (stored data); true when it does.
bool zvpCheckAtomAxis(int axis);
