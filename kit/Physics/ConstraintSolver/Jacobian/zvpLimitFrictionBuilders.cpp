/*
 * Turns measured angles and friction torques into angular rows and keeps a measured angle
 * continuous from step to step. Each builder writes at out.m_jacobianSchemas and then moves that
 * pointer past the record, so the buffer must have room for one record per row. The type is set
 * after the Jacobian because it replaces the lowest byte of its first float.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

void zvpBuild1dAngularLimitsSchema(const zvp1dAngularLimitInfo& info, const zvpConstraintQueryIn& in,
                                   zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    auto* s = reinterpret_cast<zvpJacobian1dAngularLimitsSchema*>(out.m_jacobianSchemas);
    const zvSimdReal tau(info.m_tauFactor);
    const zvSimdReal mass = zvpBuild1dAngularJacobian(info.m_constrainedDofW, in, s->m_jac);
    // The tau goes into the effective mass here, so the right-hand side below stays unscaled,
    // while the two bounds are multiplied by the tau themselves.
    s->m_jac.m_angular[0].setW(tau * mass);
    const zvReal minusInvDt = -in.m_substepInvDeltaTime;
    s->m_jac.setRhs(zvSimdReal(info.m_computedAngle * minusInvDt));
    s->m_minRhs = info.m_computedAngle_min * minusInvDt * info.m_tauFactor;
    s->m_maxRhs = info.m_computedAngle_max * minusInvDt * info.m_tauFactor;
    s->m_tauFactor = info.m_tauFactor;
    s->m_pivotRowOffset = 0;
    zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_LIMITS);
    out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
}

int zvpBuild1dAngularFrictionSchemas(const zvp1dAngularFrictionInfo& info, const zvpConstraintQueryIn& in,
                                     zvpConstraintQueryOut& out)
{
    zvpCheckBuildContext(in);
    const zvReal maxImpulse = info.m_maxFrictionTorque * in.m_microStepDeltaTime;
    ZV_ASSERT(0x6D2F5B01, maxImpulse >= 0.0f, "Friction with negative maximal impulse not allowed");
    for (int i = 0; i < info.m_numFrictionAxes; i++)
    {
        auto* s = reinterpret_cast<zvpJacobian1dAngularFrictionSchema*>(out.m_jacobianSchemas);
        zvpBuild1dAngularJacobian(info.m_constrainedDofW[i], in, s->m_jac);
        // There are two results per axis, so axis 2 reads entry 4.
        s->m_jac.setRhs(zvSimdReal(in.m_rhsFactor * info.m_lastSolverResults[2 * i].m_internalSolverData));
        s->m_maxFrictionImpulse = maxImpulse;
        s->m_frictionAxisIndex = i;
        zvpJacobianSchema::setTypeInFirstFloat(s, zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_FRICTION);
        out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(*s));
    }
    return info.m_numFrictionAxes;
}

zvReal zvpUnwrapAngleNear(zvReal angle, zvReal last)
{
    // The negated comparison also catches a last angle that is NaN.
    if (!(std::fabs(last) < 1e14f) || !std::isfinite(angle))
        return angle;
    const zvReal pi = 3.14159265f, twoPi = 6.28318531f;
    // For angle 7 and last 0 the floor is 1, and the angle becomes about 0.717. Rounding with
    // large values can leave the difference just outside pi, hence the repeats.
    for (int i = 0; i < 4 && !(angle - last >= -pi && angle - last <= pi); i++)
        angle -= std::floor((angle - last + pi) / twoPi) * twoPi;
    ZV_ASSERT(0x0A7C5D01, angle - last <= pi && angle - last >= -pi,
              "(ca-la).isLessEqual(zvSimdReal_Pi) && (ca-la).isGreaterEqual(zvSimdReal_Minus1 * zvSimdReal_Pi)");
    return angle;
}
