#pragma once

// Rows whose impulse is bounded: angular limits and angular friction from
// measured records.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

struct alignas(16) zvp1dAngularLimitInfo
{
    /// Unit axis in world space.
    zvVector4f m_constrainedDofW;
    zvReal m_computedAngle_min;
    zvReal m_computedAngle_max;
    zvReal m_computedAngle;
    /// Already multiplied by the solver tau.
    zvReal m_tauFactor;
};
static_assert(sizeof(zvp1dAngularLimitInfo) == 32);

struct zvp1dAngularFrictionInfo
{
    /// Unit axes in world space.
    const zvVector4f* m_constrainedDofW;
    /// Two results per axis from the previous step.
    const zvpSolverResults* m_lastSolverResults;
    zvReal m_maxFrictionTorque;
    zvInt32 m_numFrictionAxes;
};

/// One SCHEMA_TYPE_1D_ANGULAR_LIMITS.
void zvpBuild1dAngularLimitsSchema(const zvp1dAngularLimitInfo& info, const zvpConstraintQueryIn& in,
                                   zvpConstraintQueryOut& out);
/// One SCHEMA_TYPE_1D_ANGULAR_FRICTION per axis; returns the number written.
int zvpBuild1dAngularFrictionSchemas(const zvp1dAngularFrictionInfo& info, const zvpConstraintQueryIn& in,
                                     zvpConstraintQueryOut& out);

/// Brings angle within pi of the last angle. A last angle that is not finite or not below 1e14 (a limit the
/// solver has not filled) leaves the angle as measured; the loop is bounded so it always ends.
zvReal zvpUnwrapAngleNear(zvReal angle, zvReal last);
