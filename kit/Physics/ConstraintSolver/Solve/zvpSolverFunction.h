#pragma once

// Row rules every schema solve shares (velocity of a row, applying an impulse
// along it) and the solve of one wheel-friction schema, which the pass calls
// for type 43.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>

/// L . (vA - vB) + JA . wA + JB . wB over x, y, z.
ZV_FORCE_INLINE zvSimdReal zvpRowVelocity(const zvp1Lin2AngJacobian& row, const zvVector4f& linA,
                                          const zvVector4f& angA, const zvVector4f& linB, const zvVector4f& angB)
{
    zvVector4f dv;
    dv.setSub(linA, linB);
    zvVector4f sum;
    sum.setMul(row.m_linear0, dv);
    sum.addMul(row.m_angular[0], angA);
    sum.addMul(row.m_angular[1], angB);
    return sum.horizontalAdd<3>();
}

ZV_FORCE_INLINE zvSimdReal zvpRowVelocity(const zvp1Lin2AngJacobian& row, const zvpVelocityAccumulator& a,
                                          const zvpVelocityAccumulator& b)
{
    return zvpRowVelocity(row, a.m_linearVel, a.m_angularVel, b.m_linearVel, b.m_angularVel);
}

/// The linear part acts on B with the opposite sign; the angular parts carry their own signs.
ZV_FORCE_INLINE void zvpApplyRowImpulse(const zvp1Lin2AngJacobian& row, zvSimdReal impulse, zvpVelocityAccumulator& a,
                                        zvpVelocityAccumulator& b)
{
    const zvVector4f& massA = a.m_invMasses;
    const zvVector4f& massB = b.m_invMasses;
    a.m_linearVel.addMul(row.m_linear0, impulse * massA.getW());
    b.m_linearVel.subMul(row.m_linear0, impulse * massB.getW());
    zvVector4f dA, dB;
    dA.setMul(massA, impulse);
    dB.setMul(massB, impulse);
    a.m_angularVel.addMul(dA, row.m_angular[0]);
    b.m_angularVel.addMul(dB, row.m_angular[1]);
}

/// Forward and side impulse of one wheel through its shared axle, clipped to the friction circle; B takes a
/// scaled share. Folds the axle's spin once every wheel on the ground was solved in every micro-step.
void zvpSolveWheelFrictionSchema(const zvpSolverInfo& info, const zvpJacobianWheelFrictionSchema& schema,
                                 zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                 zvpSolverElemTemp* temps);
