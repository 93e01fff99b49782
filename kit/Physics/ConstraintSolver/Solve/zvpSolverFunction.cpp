/*
 * Solves the constraint rows that run through a call of their own: wheel friction, impulse-limited
 * and user-tau bilateral rows, linear limits, linear motor, pulley and rolling friction. Each
 * solve measures its rows' velocity error, turns it into an impulse, bounds that where the row has
 * a limit, and changes both bodies' velocities at once, so the next solve starts from the result.
 * The impulse is also added to the temps, which some limits read back on later passes. Wheel
 * friction additionally keeps state in the axle its wheels share, so its result depends on how
 * many of them were solved before.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>

#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cmath>

namespace
{
    /// Keeps a divisor away from 0 with its sign, so that a zero virtual-mass factor or a massless wheel
    /// cannot put a non-finite value into the axle's spin.
    zvReal floorDivisor(zvReal d)
    {
        const zvReal eps = 1.1920929e-7f;
        return std::fabs(d) < eps ? std::copysign(eps, d) : d;
    }

    // A non-finite spin is dropped and the axle keeps its previous one; otherwise one bad value
    // would reach every wheel on the axle through the shared spin.
    void storeSpin(zvpWheelFrictionConstraintAtomAxle& axle, zvReal spin)
    {
        if (zvMath::isFinite(spin))
            axle.m_spinVelocity = spin;
    }

    /// Sub-step bookkeeping of the axle's spin. The loop runs at least one pass per sub-step and solves each
    /// wheel on the ground once per pass, so the counts below 1 still fold once per sub-step.
    void countSolvedWheel(const zvpSolverInfo& info, zvpWheelFrictionConstraintAtomAxle& axle)
    {
        ZV_ASSERT(0x5E1A0C01, axle.m_numWheelsOnGround >= 1 && axle.m_numWheelsOnGround <= axle.m_numWheels,
                  "Wheels on ground count is incorrect");
        axle.m_wheelsSolved += 1;
        // With 2 wheels on the ground and 4 micro-steps the target is 8: seven calls only count,
        // the eighth folds the spin and restarts the count.
        const int target = std::max(1, axle.m_numWheelsOnGround) * std::max(1, info.m_numMicroSteps);
        if (axle.m_wheelsSolved < target)
            return;
        // The spin holds the sum carried over from earlier sub-steps plus the axle's own velocity;
        // delta is that own part. With 2 sub-steps, a factor of 0.5, a spin of 10 and no further
        // impulses, the first fold gives sum 5 and spin 15. The second finds delta 15 - 5 = 10,
        // stores 10 and clears the sum, so nothing carried leaks into the next solve.
        const zvReal delta = axle.m_spinVelocity - axle.m_sumVelocity;
        axle.m_stepsSolved += 1;
        axle.m_wheelsSolved = 0;
        if (axle.m_stepsSolved >= info.m_numSteps)
        {
            storeSpin(axle, delta);
            axle.m_sumVelocity = 0.0f;
            axle.m_stepsSolved = 0;
        }
        else
        {
            axle.m_sumVelocity += delta * info.m_integrateVelocityFactor.getComponent<0>();
            storeSpin(axle, axle.m_sumVelocity + delta);
        }
    }
} // namespace

void zvpSolveWheelFrictionSchema(const zvpSolverInfo& info, const zvpJacobianWheelFrictionSchema& schema,
                                 zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    zvpWheelFrictionConstraintAtom& wheel = *schema.m_frictionAtom;
    zvpWheelFrictionConstraintAtomAxle& axle = *wheel.m_axle;
    const zvp1Lin2AngJacobian& forward = schema.m_jac[0];
    const zvp1Lin2AngJacobian& side = schema.m_jac[1];
    // Both residuals are read before either impulse is applied, because the two directions are
    // coupled through c and solved together.
    const zvReal r0 = (forward.getRhs() - zvpRowVelocity(forward, bodyA, bodyB)).getReal();
    const zvReal r1 = (side.getRhs() - zvpRowVelocity(side, bodyA, bodyB)).getReal();
    const zvReal kf = forward.getDiag().getReal();
    const zvReal ks = side.getDiag().getReal();
    const zvReal c = schema.m_offDiag;
    const zvReal kfDivisor = floorDivisor(kf);

    // w is the axle's response to an impulse. It stays 0 for a fixed axle, which therefore ignores
    // the wheel's torque here and the reaction of e further down.
    zvReal w = 0.0f;
    if (axle.m_isFixed)
        axle.m_spinVelocity = 0.0f;
    else
    {
        w = axle.m_invInertia;
        // One call covers one micro-step, so the torque acts for the sub-step's time divided by
        // the micro-steps. Each wheel adds its own torque to the shared spin.
        storeSpin(axle, axle.m_spinVelocity + ((wheel.m_torque * w) * info.m_deltaTime) * info.m_invNumMicroSteps);
    }

    const zvReal v = axle.m_spinVelocity * wheel.m_radius + r0;
    zvReal e;
    // A turning axle gives way while the impulse acts, so e already accounts for the spin change
    // of -e * w applied below. With inertia 2, w 0.5, kf 1, radius 1, c 0 and v 3, e is 2 * 3 / (1
    // + 2) = 2; the spin then drops by 1, v becomes 2, and kf * v is again 2. An axle with w 0
    // cannot give way and skips the inertia.
    if (w == 0.0f)
        e = v * kf + c * r1;
    else
        e = axle.m_inertia * (v + c * r1 / kfDivisor) * kf / floorDivisor(wheel.m_radius * kf + axle.m_inertia);
    zvReal d = ks * r1 - c * (e - c * r1) / kfDivisor;

    const zvReal length = std::sqrt(e * e + d * d);
    const zvReal maxImpulse = schema.m_maxFrictionImpulse;
    if (length > maxImpulse)
    {
        // Both parts shrink by one factor, which keeps the direction. For e 3, d 4 and a maximum
        // of 2.5, k is 0.5: 1.5 and 2 count as friction, and the 1.5 and 2 cut off go to the slip
        // impulse.
        const zvReal k = maxImpulse / length;
        const zvReal clippedE = k * e, clippedD = k * d;
        wheel.m_frictionImpulse[0] += clippedE;
        wheel.m_slipImpulse[0] += e - clippedE;
        wheel.m_frictionImpulse[1] += clippedD;
        wheel.m_slipImpulse[1] += d - clippedD;
        e = clippedE;
        d = clippedD;
    }
    else
    {
        wheel.m_frictionImpulse[0] += e;
        wheel.m_frictionImpulse[1] += d;
    }

    // B's share is reduced by scaling its inverse masses for these two rows only, while A takes
    // the full impulse. The ratio uses the length before the clip: length 5, scaling 0.5 and
    // maximum 2 give min(2.5, 2) / 5 = 0.4. The saved masses must be put back, since later solves
    // read them from the accumulator.
    const zvVector4f massesB = bodyB.m_invMasses;
    if (length != 0.0f)
        bodyB.m_invMasses.mul(zvSimdReal(std::min(axle.m_impulseScaling * length, axle.m_impulseMax) / length));
    zvpApplyRowImpulse(forward, zvSimdReal(e), bodyA, bodyB);
    zvpApplyRowImpulse(side, zvSimdReal(d), bodyA, bodyB);
    temps[0].m_impulseApplied += e;
    temps[1].m_impulseApplied += d;
    storeSpin(axle, axle.m_spinVelocity - e * w);
    bodyB.m_invMasses = massesB;

    // Must come last: the fold reads the spin, which has to include this wheel's reaction.
    countSolvedWheel(info, axle);
}

namespace
{
    ZV_FORCE_INLINE void checkTempAlignment(const zvpSolverElemTemp* temps)
    {
        ZV_ASSERT(0x5E1A0C02, (reinterpret_cast<zvUlong>(temps) & 3) == 0,
                  "pointer must be aligned to native size of zvFloat32.");
    }

    /// The user-tau error of a linear row whose target is c.
    zvSimdReal linearUserTauError(const zvpSolverInfo& info, const zvp1Lin2AngJacobian& row, zvSimdReal c,
                                  zvSimdReal tau, zvSimdReal damping, zvpVelocityAccumulator& a,
                                  zvpVelocityAccumulator& b)
    {
        zvSimdReal own, summed;
        zvpSolverDetail::splitVelocity(row, a, b, own, summed);
        return zvpSolverDetail::userTauError(c, tau, damping, info, summed, own);
    }
} // namespace

void zvpSolve1dBilateralWithImpulseLimit(const zvpSolverInfo&, const zvSolverStepTemp&,
                                         const zvpJacobian1dBilateralSchema& schema, zvpVelocityAccumulator& bodyA,
                                         zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTempAlignment(temps);
    const zvSimdReal u = schema.m_jac.getEffectiveMass() * zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    const zvSimdReal s = zvpSolverDetail::temp(temps[0]);
    // This row's diagonal lane carries the impulse limit. The bounds are shifted by the impulse s
    // applied so far, so the total is limited and not the single step: with limit 10, s 8 and u 5,
    // d becomes 2.
    const zvSimdReal limit = schema.m_jac.getDiag();
    zvSimdReal d;
    d.setMax(-limit - s, u);
    d.setMin(limit - s, d);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

void zvpSolve1dBilateralUserTau(const zvpSolverInfo& info, const zvSolverStepTemp&,
                                const zvpJacobian1dBilateralUserTauSchema& schema, zvpVelocityAccumulator& bodyA,
                                zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTempAlignment(temps);
    // Tau and damping come from the schema, so each such constraint has its own softness. The
    // resulting impulse is not bounded.
    const zvSimdReal error = linearUserTauError(info, schema.m_jac, schema.m_jac.getRhs(), zvSimdReal(schema.m_tau),
                                                zvSimdReal(schema.m_damping), bodyA, bodyB);
    const zvSimdReal d = schema.m_jac.getEffectiveMass() * error;
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

void zvpSolve1dLinearLimits(const zvpSolverInfo&, const zvSolverStepTemp&,
                            const zvpJacobian1dLinearLimitsSchema& schema, zvpVelocityAccumulator& bodyA,
                            zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTempAlignment(temps);
    const zvSimdReal e = zvpSolverDetail::velocityError(schema.m_jac, bodyA, bodyB);
    const zvSimdReal a = schema.m_jac.getEffectiveMass();
    // A limit acts when its impulse keeps the total on its side of 0. With 2 accumulated, a low of
    // -1 is applied and eases the total to 1, while -3 is skipped whole. Both tests use this value
    // and the same e, so the second does not see what the first applied.
    const zvSimdReal minusS0 = -zvpSolverDetail::temp(temps[0]);
    const zvSimdReal low = (e - zvSimdReal(schema.m_minRhs)) * a;
    if (low.isGreater(minusS0))
    {
        zvpApplyRowImpulse(schema.m_jac, low, bodyA, bodyB);
        zvpAccumulate(temps[0], low);
    }
    const zvSimdReal high = (e - zvSimdReal(schema.m_maxRhs)) * a;
    if (high.isLess(minusS0))
    {
        zvpApplyRowImpulse(schema.m_jac, high, bodyA, bodyB);
        zvpAccumulate(temps[0], high);
    }
}

void zvpSolve1dLinearMotor(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                           const zvpJacobian1dLinearMotorSchema& schema, zvpVelocityAccumulator& bodyA,
                           zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTempAlignment(temps);
    // The target moves with the step number: a right-hand side of 1 and a velocity of 0.5 give 2
    // at step number 2.
    const zvSimdReal target = schema.m_jac.getRhs() + zvSimdReal(schema.m_velocity) * step.m_stepNumber.getX();
    const zvSimdReal u =
        schema.m_jac.getEffectiveMass() * linearUserTauError(info, schema.m_jac, target, zvSimdReal(schema.m_tau),
                                                             zvSimdReal(schema.m_damping), bodyA, bodyB);
    // The clip is handed temps[1], not the total in temps[0], so a motor needs two temps.
    const zvSimdReal d =
        zvpSolverDetail::clipToRange(u, zvSimdReal(schema.m_minImpulse), zvSimdReal(schema.m_maxImpulse), temps[1]);
    zvpApplyRowImpulse(schema.m_jac, d, bodyA, bodyB);
    zvpAccumulate(temps[0], d);
}

void zvpSolve1dPulley(const zvpSolverInfo&, const zvSolverStepTemp&, const zvpJacobian1dPulleySchema& schema,
                      zvpVelocityAccumulator& bodyA, zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTempAlignment(temps);
    const zvp2Lin2AngJacobian& row = schema.m_jac;
    // Each body has its own linear direction, so the shared row helpers, which use one direction
    // for both, do not fit. The w lanes hold the right-hand side and the effective mass, hence the
    // sums over three lanes only.
    zvVector4f sum;
    sum.setMul(row.m_linear[0], bodyA.m_linearVel);
    sum.subMul(row.m_linear[1], bodyB.m_linearVel);
    sum.addMul(row.m_angular[0], bodyA.m_angularVel);
    sum.addMul(row.m_angular[1], bodyB.m_angularVel);
    const zvSimdReal d = row.m_angular[0].getW() * (row.m_linear[0].getW() - sum.horizontalAdd<3>());

    const zvVector4f& massA = bodyA.m_invMasses;
    const zvVector4f& massB = bodyB.m_invMasses;
    bodyA.m_linearVel.addMul(row.m_linear[0], d * massA.getW());
    // Subtracted to match the sign of B's linear term in the velocity sum above; the angular parts
    // are added in both places.
    bodyB.m_linearVel.subMul(row.m_linear[1], d * massB.getW());
    zvVector4f dA, dB;
    dA.setMul(massA, d);
    dB.setMul(massB, d);
    bodyA.m_angularVel.addMul(dA, row.m_angular[0]);
    bodyB.m_angularVel.addMul(dB, row.m_angular[1]);
    zvpAccumulate(temps[0], d);
}

void zvpSolve2dRollingFriction(const zvpSolverInfo&, const zvSolverStepTemp&,
                               const zvpJacobian2dRollingFrictionSchema& schema, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps)
{
    checkTempAlignment(temps);
    const zvp2AngJacobian& row0 = schema.m_jac[0];
    const zvp2AngJacobian& row1 = schema.m_jac[1];
    // Both increments are computed before either is applied, since the circle bounds their
    // combined length. One factor c scales both: 3 and 4 scaled by 0.5 give 1.5 and 2, length 2.5
    // in the same direction.
    zvSimdReal l = row0.getEffectiveMass() * zvpSolverDetail::velocityError(row0, bodyA, bodyB);
    zvSimdReal h = row1.getEffectiveMass() * zvpSolverDetail::velocityError(row1, bodyA, bodyB);
    const zvSimdReal c =
        zvpSolverDetail::clipToRadius(l * l + h * h, zvSimdReal(schema.m_maxFrictionImpulse), temps[2]);
    l *= c;
    h *= c;
    zvpApplyRowImpulse(row0, l, bodyA, bodyB);
    zvpAccumulate(temps[0], l);
    zvpApplyRowImpulse(row1, h, bodyA, bodyB);
    zvpAccumulate(temps[1], h);
}
