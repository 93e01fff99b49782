#pragma once

// Atoms that become one composite schema: the stiff spring, the pulley, the
// two halves of the deformable fixed constraint and the gears. A gear whose
// geometry is degenerate writes nothing for the step and keeps its runtime.

#include <Physics/ConstraintSolver/Jacobian/zvpCompositeSchemaBuilders.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>

struct zvpStiffSpringConstraintAtom;
struct zvpPulleyConstraintAtom;
struct zvpDeformableLinConstraintAtom;
struct zvpDeformableAngConstraintAtom;
struct zvpRackAndPinionConstraintAtom;
struct zvpCogWheelConstraintAtom;

/// One SCHEMA_TYPE_STABLE_STIFF_SPRING; lever arms in the principal frames.
void zvpBuildStiffSpringSchema(const zvpStiffSpringConstraintAtom& atom, const zvpConstraintQueryIn& in,
                               const zvVector4f& leverArmA, const zvVector4f& leverArmB, zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_1D_PULLEY between the frames' translations.
void zvpBuildPulleySchema(const zvTransformf& frameA, const zvTransformf& frameB, const zvpPulleyConstraintAtom& atom,
                          const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_DEFORMABLE_LINEAR. Bodies whose inverse masses sum to almost nothing share the offset evenly.
void zvpBuildDeformableLinSchema(const zvpDeformableLinConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 const zvVector4f& pivotA, const zvVector4f& pivotB, zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_DEFORMABLE_ANGULAR; the rest rotation is split like the linear offset.
void zvpBuildDeformableAngSchema(const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                                 const zvpDeformableAngConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_1D_BILATERAL_USER_TAU coupling the pinion's turn (frame A, axis 0) to the rack's shift
/// (frame B, axis 0), or nothing for a degenerate set-up.
void zvpBuildRackAndPinionSchema(const zvTransformf& frameA, const zvTransformf& frameB,
                                 const zvpRackAndPinionConstraintAtom& atom, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_1D_BILATERAL_USER_TAU coupling two wheels about their frames' first axes, or nothing.
void zvpBuildCogWheelSchema(const zvTransformf& frameA, const zvTransformf& frameB,
                            const zvpCogWheelConstraintAtom& atom, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out);
