#pragma once

// Building blocks of every Jacobian builder: linear-plus-angular and angular
// rows in the bodies' principal frames, the predicted pivot error, the header
// and shift schemas and the cursor rewind. Reciprocals are hardware estimates
// refined by one Newton step.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>

/// Floor of the inverse-mass sum of a linear row (zvSimdReal_Eps squared).
inline constexpr zvReal ZVP_MIN_INV_MASS_SUM = 1.4210855e-14f;

/// Reports a body of a kind other than 0-2 or an accumulator not in the build context.
ZV_FORCE_INLINE void zvpCheckBuildContext(const zvpConstraintQueryIn& in);
/// The reports of zvpCheckBuildContext, out of the builders' way.
void zvpReportBuildContext(const zvpConstraintQueryIn& in);

/// Reports a direction whose squared length differs from 1 by 0.01 or more.
ZV_FORCE_INLINE void zvpCheckUnitDirection(const zvVector4f& dir);
/// The report of zvpCheckUnitDirection, out of the rows' way.
void zvpReportNonUnitDirection();

/// The body's world vector v in its principal frame.
ZV_FORCE_INLINE void zvpToPrincipal(const zvpVelocityAccumulator& body, const zvVector4f& v, zvVector4f& out)
{
    out.setRotatedDir(body.getWorldToPrincipal(), v);
}

/// Sum over x, y, z of angA^2 I_A + angB^2 I_B, in all lanes.
ZV_FORCE_INLINE zvSimdReal zvpAngularDiag(const zvpConstraintQueryIn& in, const zvVector4f& angA,
                                          const zvVector4f& angB)
{
    zvVector4f a;
    a.setMul(angA, angA);
    a.mul(in.m_bodyA->m_invMasses);
    zvVector4f b;
    b.setMul(angB, angB);
    b.mul(in.m_bodyB->m_invMasses);
    a.add(b);
    return a.horizontalAdd<3>();
}

/// lever / |lever| with |lever| in w (0 for a non-positive square); the x axis for levers whose square is
/// not above ZVP_MIN_INV_MASS_SUM.
ZV_FORCE_INLINE zvVector4f zvpUnitLeverWithLength(const zvVector4f& lever)
{
    const zvSimdReal lenSqrd = lever.lengthSquared<3>();
    const zvSimdReal inv = lenSqrd.sqrtInverse();
    zvVector4f u;
    if (lenSqrd.isGreater(zvSimdReal(ZVP_MIN_INV_MASS_SUM)))
        u.setMul(lever, inv);
    else
        u = zvVector4f::getConstant<ZV_QUADREAL_1000>();
    u.setW(lenSqrd * inv);
    return u;
}

/// Sum over x, y, z of a^2 mA + b^2 mB plus the inverse-mass sum (floored at ZVP_MIN_INV_MASS_SUM) of a row
/// whose linear part has unit length: another length is reported and the value returned all the same.
ZV_FORCE_INLINE zvSimdReal zvpJacobianGetDiag(const zvp1Lin2AngJacobian& row, const zvpVelocityAccumulator& a,
                                              const zvpVelocityAccumulator& b);

/// Linear row along the unit direction dir with lever arms from pivotA (body A) and pivotB (body B):
/// angular B w = diagonal (inverse masses floored at ZVP_MIN_INV_MASS_SUM), angular A w = factor / diagonal,
/// linear w = rhs. Checks the unit length; the caller checks the context.
ZV_FORCE_INLINE void zvpSetLinearRow(const zvVector4f& dir, const zvVector4f& pivotA, const zvVector4f& pivotB,
                                     zvSimdReal factor, zvSimdReal rhs, const zvpConstraintQueryIn& in,
                                     zvp1Lin2AngJacobian& row);

/// The same from the angular parts already in the principal frames.
ZV_FORCE_INLINE void zvpSetLinearRowFromPrincipal(const zvVector4f& dir, const zvVector4f& angA, const zvVector4f& angB,
                                                  zvSimdReal factor, zvSimdReal rhs, const zvpConstraintQueryIn& in,
                                                  zvp1Lin2AngJacobian& row);

/// The same from the world angular parts (r_A x dir and dir x r_B, or a builder's own terms).
ZV_FORCE_INLINE void zvpSetLinearRowFromAngular(const zvVector4f& dir, const zvVector4f& angularA,
                                                const zvVector4f& angularB, zvSimdReal factor, zvSimdReal rhs,
                                                const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian& row);

/// Angular row about the unit axis: angular A w = 1 / (diagonal + zvSimdReal_Eps), returned;
/// angular B w is left to the caller.
zvSimdReal zvpBuild1dAngularJacobian(const zvVector4f& axis, const zvpConstraintQueryIn& in, zvp2AngJacobian& row);

/// Pivot gap after 1 / (m_rhsFactor * s) if the bodies kept rotating.
zvVector4f zvpPredictPivotError(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                                zvSimdReal velocityStabilizationFactor);

/// Records the constraint when the squared gap exceeds the query's limit.
void zvpRecordViolation(const zvpConstraintQueryIn& in, zvSimdReal gapSqrd);

/// The callback form stored in every query input. A striding of 256 or more does not fit the header's
/// 8-bit field: it is reported and the results pointer written as null, so nothing is exported to the
/// wrong place.
void zvpWriteJacobianHeaderSchema(const zvpConstraintQueryIn& in, zvpJacobianSchema*& cursor, zvpSolverResults* results,
                                  int solverResultStriding);
/// The same without the entry checks on the results pointer, for headers written inside a constraint.
void zvpWriteJacobianHeaderSchemaNoEntryChecks(const zvpConstraintQueryIn& in, zvpJacobianSchema*& cursor,
                                               zvpSolverResults* results, int solverResultStriding);
/// Drops the header just written.
ZV_FORCE_INLINE void zvpRewindJacobianHeader(zvpJacobianSchema*& cursor)
{
    cursor = cursor->next(-int(sizeof(zvpJacobianHeaderSchema)));
}

/// Reports a count that does not fit 8 bits.
void zvpWriteShiftSolverResultsSchema(zvpJacobianSchema*& cursor, int numSolverResultsToSkip);
void zvpWriteShiftSolverResultsSchemaNoRangeCheck(zvpJacobianSchema*& cursor, int numSolverResultsToSkip);

/// Reports a cursor that is not 16-byte aligned.
void zvpCheckSchemaAlignment(const zvpJacobianSchema* cursor);

/// Three rows along the world axes from the predicted pivot error; type 6 with the maximum impulse
/// in angular B w unless it is zvSimdReal_Max.
void zvpBuildBallSocketRows(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out, zvSimdReal maxImpulse, zvSimdReal velocityStabilizationFactor);

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.inl>
