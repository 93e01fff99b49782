#pragma once

// The wheel-friction atom as one schema: a forward and a side row through
// the contact point, pre-coupled through the inverse of their 2 x 2
// effective-mass matrix, with the friction circle's radius per micro-step.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

struct zvpWheelFrictionConstraintAtom;
class zvMatrix3f;

/// Forward and side directions are columns of the axes; the point is the contact frame's translation.
/// Writes a shift with count 0 when the friction is off, or when the two axis indices do not name two
/// different columns (reported).
void zvpBuildWheelFrictionSchema(const zvMatrix3f& axes, const zvpWheelFrictionConstraintAtom& atom,
                                 const zvpConstraintQueryIn& in, const zvTransformf& contactFrame,
                                 zvpConstraintQueryOut& out);
