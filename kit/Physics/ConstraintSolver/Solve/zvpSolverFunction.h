#pragma once

// Row rules every schema solve shares (velocity of a row, applying an impulse
// along it) and the schema solves the pass runs: the in-pass ones inline
// (zvpSolverFunction.inl), the rarer ones out of line. Every solve takes
// (solver information, step record, schema, body A, body B, first element
// temp), applies its impulse at once and adds it to its temps.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>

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

/// Body: an accumulator, or any record with its m_linearVel, m_angularVel and m_invMasses.
template <class Body>
ZV_FORCE_INLINE zvSimdReal zvpRowVelocity(const zvp1Lin2AngJacobian& row, const Body& a, const Body& b)
{
    return zvpRowVelocity(row, a.m_linearVel, a.m_angularVel, b.m_linearVel, b.m_angularVel);
}

/// The linear part acts on B with the opposite sign; the angular parts carry their own signs.
template <class Body>
ZV_FORCE_INLINE void zvpApplyRowImpulse(const zvp1Lin2AngJacobian& row, zvSimdReal impulse, Body& a, Body& b)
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

/// JA . wA + JB . wB over x, y, z.
ZV_FORCE_INLINE zvSimdReal zvpRowVelocity(const zvp2AngJacobian& row, const zvVector4f& angA, const zvVector4f& angB)
{
    zvVector4f sum;
    sum.setMul(row.m_angular[0], angA);
    sum.addMul(row.m_angular[1], angB);
    return sum.horizontalAdd<3>();
}

template <class Body>
ZV_FORCE_INLINE zvSimdReal zvpRowVelocity(const zvp2AngJacobian& row, const Body& a, const Body& b)
{
    return zvpRowVelocity(row, a.m_angularVel, b.m_angularVel);
}

template <class Body>
ZV_FORCE_INLINE void zvpApplyRowImpulse(const zvp2AngJacobian& row, zvSimdReal impulse, Body& a, Body& b)
{
    zvVector4f dA, dB;
    dA.setMul(a.m_invMasses, impulse);
    dB.setMul(b.m_invMasses, impulse);
    a.m_angularVel.addMul(dA, row.m_angular[0]);
    b.m_angularVel.addMul(dB, row.m_angular[1]);
}

/// A linear impulse and each body's angular impulse, already in the principal frames: A gains, B loses.
template <class Body>
ZV_FORCE_INLINE void zvpApplyBodyImpulses(const zvVector4f& linear, const zvVector4f& angularA,
                                          const zvVector4f& angularB, Body& a, Body& b)
{
    a.m_linearVel.addMul(linear, a.m_invMasses.getW());
    a.m_angularVel.addMul(a.m_invMasses, angularA);
    b.m_linearVel.subMul(linear, b.m_invMasses.getW());
    b.m_angularVel.subMul(b.m_invMasses, angularB);
}

/// t x - sum over x, y, z of (row applied lane by lane to the bodies' own velocities, velocity minus summed
/// velocity) times the damping of each lane: a row's error when its target comes from positions and only the
/// motion of this sub-step is damped.
ZV_FORCE_INLINE zvSimdReal zvpJacobianGetDampedVelocityError(const zvp1Lin2AngJacobian& row, zvSimdReal t,
                                                             zvSimdReal x, const zvVector4f& damping,
                                                             zvpVelocityAccumulator& a, zvpVelocityAccumulator& b)
{
    zvVector4f ownA, ownB, dv, angA, angB;
    ownA.setSub(a.m_linearVel, a.getSumLinearVel());
    ownB.setSub(b.m_linearVel, b.getSumLinearVel());
    dv.setSub(ownA, ownB);
    angA.setSub(a.m_angularVel, a.getSumAngularVel());
    angB.setSub(b.m_angularVel, b.getSumAngularVel());
    zvVector4f lanes;
    lanes.setMul(row.m_linear0, dv);
    lanes.addMul(row.m_angular[0], angA);
    lanes.addMul(row.m_angular[1], angB);
    lanes.mul(damping);
    return t * x - lanes.horizontalAdd<3>();
}

/// The same with the row's right-hand side as x.
ZV_FORCE_INLINE zvSimdReal zvpJacobianGetDampedVelocityError(const zvp1Lin2AngJacobian& row, zvSimdReal t,
                                                             const zvVector4f& damping, zvpVelocityAccumulator& a,
                                                             zvpVelocityAccumulator& b)
{
    return zvpJacobianGetDampedVelocityError(row, t, row.getRhs(), damping, a, b);
}

/// Adds an impulse to the accumulated impulse of a temp.
ZV_FORCE_INLINE void zvpAccumulate(zvpSolverElemTemp& temp, zvSimdReal impulse)
{
    temp.m_impulseApplied += impulse.getReal();
}

// Solved inside the pass (zvpSolverFunction.inl). The contact solves also run on register copies of the
// bodies while the pass walks a contact group.
ZV_FORCE_INLINE void zvpSolve1dBilateral(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                         const zvpJacobian1dBilateralSchema& schema, zvpVelocityAccumulator& bodyA,
                                         zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
/// The increment of one pass is bounded; temp 1 gets the clip ratio.
ZV_FORCE_INLINE void zvpSolve1dFriction(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                        const zvpJacobian1dFrictionSchema& schema, zvpVelocityAccumulator& bodyA,
                                        zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
ZV_FORCE_INLINE void zvpSolve1dAngular(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                       const zvpJacobian1dAngularSchema& schema, zvpVelocityAccumulator& bodyA,
                                       zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
/// The upper limit is tested only when the lower one does not push.
ZV_FORCE_INLINE void zvpSolve1dAngularLimits(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                             const zvpJacobian1dAngularLimitsSchema& schema,
                                             zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                             zvpSolverElemTemp* temps);
ZV_FORCE_INLINE void zvpSolve1dAngularFriction(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                               const zvpJacobian1dAngularFrictionSchema& schema,
                                               zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                               zvpSolverElemTemp* temps);
/// The target grows by its increment per begun sub-step (nothing in the time-of-impact pass).
ZV_FORCE_INLINE void zvpSolve1dAngularMotor(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                            const zvpJacobian1dAngularMotorSchema& schema,
                                            zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                            zvpSolverElemTemp* temps);
/// The accumulated impulse never falls below 0: a contact pushes, never pulls.
template <class Body>
ZV_FORCE_INLINE void zvpSolveSingleContactImpulse(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                                  const zvpJacobianSingleContactSchema& schema, Body& bodyA,
                                                  Body& bodyB, zvpSolverElemTemp* temps);
/// The accumulated impulse stays in [0, M], M in angular B w.
template <class Body>
ZV_FORCE_INLINE void zvpSolveSingleContactMaxImpulse(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                                     const zvpJacobianSingleContactSchema& schema, Body& bodyA,
                                                     Body& bodyB, zvpSolverElemTemp* temps);
/// Two coupled points; falls back to point 1 alone, then to point 0 alone.
template <class Body>
ZV_FORCE_INLINE void zvpSolvePairContact(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                         const zvpJacobianPairContactSchema& schema, Body& bodyA, Body& bodyB,
                                         zvpSolverElemTemp* temps);
/// The increment of one pass stays inside the friction circle; temp 2 gets the clip ratio.
template <class Body>
ZV_FORCE_INLINE void zvpSolve2dFriction(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                        const zvpJacobian2dFrictionSchema& schema, Body& bodyA, Body& bodyB,
                                        zvpSolverElemTemp* temps);
/// The sphere of two tangents and the twist; the twist is scaled after the clip. Temp 3: clip ratio.
template <class Body>
ZV_FORCE_INLINE void zvpSolve3dFriction(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                        const zvpJacobian3dFrictionSchema& schema, Body& bodyA, Body& bodyB,
                                        zvpSolverElemTemp* temps);
/// New inverse masses of both bodies; the type byte reads as 0.
ZV_FORCE_INLINE void zvpSolveSetMass(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                     const zvpJacobianSetMassSchema& schema, zvpVelocityAccumulator& bodyA,
                                     zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
/// Selector 0: body A, any other value: body B.
ZV_FORCE_INLINE void zvpSolveAddVelocity(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                         const zvpJacobianAddVelocitySchema& schema, zvpVelocityAccumulator& bodyA,
                                         zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
ZV_FORCE_INLINE void zvpSolveSetCenterOfMass(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                             const zvpJacobianSetCenterOfMassSchema& schema,
                                             zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                             zvpSolverElemTemp* temps);

// Solved by a call of their own.
/// The accumulated impulse stays in [-M, M], M in angular B w.
void zvpSolve1dBilateralWithImpulseLimit(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                         const zvpJacobian1dBilateralSchema& schema, zvpVelocityAccumulator& bodyA,
                                         zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
void zvpSolve1dBilateralUserTau(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                const zvpJacobian1dBilateralUserTauSchema& schema, zvpVelocityAccumulator& bodyA,
                                zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
/// Both limits are tested against the accumulated impulse before the solve, with one velocity error.
void zvpSolve1dLinearLimits(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                            const zvpJacobian1dLinearLimitsSchema& schema, zvpVelocityAccumulator& bodyA,
                            zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
void zvpSolve1dLinearMotor(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                           const zvpJacobian1dLinearMotorSchema& schema, zvpVelocityAccumulator& bodyA,
                           zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
void zvpSolve1dPulley(const zvpSolverInfo& info, const zvSolverStepTemp& step, const zvpJacobian1dPulleySchema& schema,
                      zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
/// Two angular rows whose increments of one pass stay inside a circle; temp 2 gets the clip ratio.
void zvpSolve2dRollingFriction(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                               const zvpJacobian2dRollingFrictionSchema& schema, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);

/// Forward and side impulse of one wheel through its shared axle, clipped to the friction circle; B takes a
/// scaled share. Folds the axle's spin once every wheel on the ground was solved in every micro-step.
void zvpSolveWheelFrictionSchema(const zvpSolverInfo& info, const zvpJacobianWheelFrictionSchema& schema,
                                 zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB,
                                 zvpSolverElemTemp* temps);

#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.inl>
