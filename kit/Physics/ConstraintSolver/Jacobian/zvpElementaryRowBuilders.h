#pragma once

// Small builders that write one row, or one modifier schema, from pivots,
// directions and limits in world space.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

/// r, axis and s of an angular row whose right-hand side is -m_rhsFactor * (r . s).
struct zvp1dAngularBilateralInfo
{
    zvVector4f m_zeroErrorAxisAinW;
    zvVector4f m_constrainedDofW;
    zvVector4f m_perpZeroErrorAxisBinW;
};

struct zvp1dLinearBilateralInfo
{
    zvVector4f m_pivotA;
    zvVector4f m_pivotB;
    /// Unit direction of the row.
    zvVector4f m_constrainedDofW;
};

struct zvp1dLinearBilateralUserTauInfo : zvp1dLinearBilateralInfo
{
    zvReal m_tau;
    zvReal m_damping;
};

struct zvp1dLinearLimitInfo : zvp1dLinearBilateralInfo
{
    zvReal m_min;
    zvReal m_max;
};

struct zvp1dLinearFrictionInfo
{
    zvVector4f m_pivot;
    zvVector4f m_constrainedDofW;
    zvReal m_maxFrictionForce;
    /// The row's results of the previous step.
    const zvpSolverResults* m_lastSolverResults;
};
static_assert(offsetof(zvp1dLinearFrictionInfo, m_maxFrictionForce) == 32);

/// SCHEMA_TYPE_1D_ANGULAR about the axis.
void zvpBuildJacobianSchemaType12(const zvp1dAngularBilateralInfo& info, const zvpConstraintQueryIn& in,
                                  zvpConstraintQueryOut& out);
/// SCHEMA_TYPE_1D_BILATERAL with both lever arms from pivot A.
void zvpBuildJacobianSchemaType5(const zvp1dLinearBilateralInfo& info, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out);
/// SCHEMA_TYPE_1D_BILATERAL with lever arms from pivot A and the right-hand side m_rhsFactor * value.
void zvpBuildJacobianSchemaType5Rhs(const zvp1dLinearBilateralInfo& info, zvSimdReal value,
                                    const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
/// The row of zvpBuildJacobianSchemaType5Rhs alone, at row; no type, no cursor.
void zvpBuildJacobianRowRhs(const zvp1dLinearBilateralInfo& info, zvSimdReal value, const zvpConstraintQueryIn& in,
                            zvp1Lin2AngJacobian& row);
void zvpBuildJacobianRowRhs(const zvVector4f& pivot, const zvVector4f& dir, zvSimdReal value,
                            const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian& row);
/// SCHEMA_TYPE_1D_BILATERAL_USER_TAU with the record's tau and damping and an effective-mass factor of 1.
void zvpBuildJacobianSchemaType7(const zvp1dLinearBilateralUserTauInfo& info, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out);
/// SCHEMA_TYPE_1D_LINEAR_LIMITS.
void zvpBuildJacobianSchemaType8(const zvp1dLinearLimitInfo& info, const zvpConstraintQueryIn& in,
                                 zvpConstraintQueryOut& out);
/// SCHEMA_TYPE_1D_FRICTION; reports a maximum impulse that is not positive and writes it anyway.
void zvpBuildJacobianSchemaMaxImpulse(const zvp1dLinearFrictionInfo& info, const zvpConstraintQueryIn& in,
                                      zvpConstraintQueryOut& out);

// Modifier schemas: each at a given schema, and at the cursor (advanced).
void zvpSetMassSchema(const zvVector4f& invMassesA, const zvVector4f& invMassesB, zvpJacobianSetMassSchema& schema);
void zvpWriteSetMassSchema(const zvVector4f& invMassesA, const zvVector4f& invMassesB, zvpConstraintQueryOut& out);
/// bodyIndex 0: body A, otherwise body B.
void zvpSetAddVelocitySchema(const zvVector4f& velocity, int bodyIndex, zvpJacobianAddVelocitySchema& schema);
void zvpWriteAddVelocitySchema(const zvVector4f& velocity, int bodyIndex, zvpConstraintQueryOut& out);
void zvpSetCenterOfMassSchema(const zvMatrix3f& changeA, const zvMatrix3f& changeB,
                              zvpJacobianSetCenterOfMassSchema& schema);
void zvpWriteSetCenterOfMassSchema(const zvMatrix3f& changeA, const zvMatrix3f& changeB, zvpConstraintQueryOut& out);

// Type setters on a schema whose row is written.
/// Returns the address 48 bytes further, where the motor fields go.
zvpJacobianSchema* zvpSetSchemaType10(zvpJacobianSchema* schema);
void zvpSetSchemaType12(zvpJacobianSchema* schema);
void zvpSetSchemaType8(zvpJacobianSchema* schema, zvReal minRhs, zvReal maxRhs);

/// Axis: the normalised a + b (b when the sum is shorter than 1e-16); angle of c about it, measured from
/// the part of d perpendicular to it, by the base library's fast arctangent. angleOut must be 4-byte aligned.
void zvpComputeAngleAboutBisector(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, const zvVector4f& d,
                                  zvVector4f& axisOut, zvReal* angleOut);
