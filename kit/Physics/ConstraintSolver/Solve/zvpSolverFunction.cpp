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
        const int target = std::max(1, axle.m_numWheelsOnGround) * std::max(1, info.m_numMicroSteps);
        if (axle.m_wheelsSolved < target)
            return;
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
    const zvReal r0 = (forward.getRhs() - zvpRowVelocity(forward, bodyA, bodyB)).getReal();
    const zvReal r1 = (side.getRhs() - zvpRowVelocity(side, bodyA, bodyB)).getReal();
    const zvReal kf = forward.getDiag().getReal();
    const zvReal ks = side.getDiag().getReal();
    const zvReal c = schema.m_offDiag;
    const zvReal kfDivisor = floorDivisor(kf);

    zvReal w = 0.0f;
    if (axle.m_isFixed)
        axle.m_spinVelocity = 0.0f;
    else
    {
        w = axle.m_invInertia;
        storeSpin(axle, axle.m_spinVelocity + ((wheel.m_torque * w) * info.m_deltaTime) * info.m_invNumMicroSteps);
    }

    const zvReal v = axle.m_spinVelocity * wheel.m_radius + r0;
    zvReal e;
    if (w == 0.0f)
        e = v * kf + c * r1;
    else
        e = axle.m_inertia * (v + c * r1 / kfDivisor) * kf / floorDivisor(wheel.m_radius * kf + axle.m_inertia);
    zvReal d = ks * r1 - c * (e - c * r1) / kfDivisor;

    const zvReal length = std::sqrt(e * e + d * d);
    const zvReal maxImpulse = schema.m_maxFrictionImpulse;
    if (length > maxImpulse)
    {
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

    const zvVector4f massesB = bodyB.m_invMasses;
    if (length != 0.0f)
        bodyB.m_invMasses.mul(zvSimdReal(std::min(axle.m_impulseScaling * length, axle.m_impulseMax) / length));
    zvpApplyRowImpulse(forward, zvSimdReal(e), bodyA, bodyB);
    zvpApplyRowImpulse(side, zvSimdReal(d), bodyA, bodyB);
    temps[0].m_impulseApplied += e;
    temps[1].m_impulseApplied += d;
    storeSpin(axle, axle.m_spinVelocity - e * w);
    bodyB.m_invMasses = massesB;

    countSolvedWheel(info, axle);
}
