/*
 * Converts a motor's settings and the state of one constraint row into a target velocity, force
 * bounds, stiffness and damping, then stores these in a motor schema. The caller builds the row
 * first, because the spring motor scales its gains by the row's effective mass, then runs
 * computeMotorInput, then calls one of the two schema writers. Both writers share one template,
 * which completes the row at the cursor and moves the cursor past it.
 */
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>

#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpSpringDamperConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cmath>

namespace
{
    zvReal clamp01(zvReal x)
    {
        return std::min(std::max(x, 0.0f), 1.0f);
    }
} // namespace

void zvpMotorBuildJacobian::computeMotorInput(const zvpConstraintMotor* motor, const zvpConstraintMotorInput* input,
                                              zvpConstraintMotorOutput* output)
{
    const zvpConstraintQueryStepInfo& step = *input->m_stepInfo;
    // h + g is the new target minus the current position, because the previous target cancels out;
    // c is the residual left in the row by the last solve.
    const zvReal h = input->m_positionError;
    const zvReal g = input->m_deltaTarget;
    const zvReal c = input->m_lastRhsResidual;
    switch (motor->getType())
    {
    case zvpConstraintMotor::TYPE_POSITION:
    {
        const auto& m = static_cast<const zvpPositionConstraintMotor&>(*motor);
        const zvReal dt = step.m_frameDeltaTime;
        // l is the proportional share of the error, and x moves from l towards h by at most k.
        // With h = 0.1, a proportional rate of 10, a constant rate of 1 and dt = 0.02, l and k are
        // both 0.02, so x = 0.04; with g = c = 0 the target velocity is 0.04 * 50 = 2.
        const zvReal l = m.m_proportionalRecoveryVelocity * h * dt;
        const zvReal k = m.m_constantRecoveryVelocity * dt;
        zvReal x = std::fabs(h - l) <= k ? h : (h - l > 0.0f ? l + k : l - k);
        // A proportional rate above 1 / dt puts l beyond h; this bound holds x + c within plus or
        // minus |h|, so recovery and carried residual together do not exceed the error.
        x = std::min(std::max(x, -std::fabs(h) - c), std::fabs(h) - c);
        output->m_targetVelocity = (x + g) * step.m_frameInvDeltaTime;
        output->m_rhsPosition = c;
        output->m_maxForce = m.m_maxForce;
        output->m_minForce = -m.m_maxForce; // a position motor is symmetric
        output->m_tau = m.m_tau;
        output->m_damping = m.m_damping;
        break;
    }
    case zvpConstraintMotor::TYPE_VELOCITY:
    {
        const auto& m = static_cast<const zvpVelocityConstraintMotor&>(*motor);
        // (h + g) / dt closes the whole gap to the new target in one frame; with a fixed velocity
        // target the gap plays no part.
        output->m_targetVelocity =
            m.m_useVelocityTargetFromConstraintTargets ? (h + g) * step.m_frameInvDeltaTime : m.m_velocityTarget;
        output->m_rhsPosition = c;
        output->m_maxForce = m.m_maxForce;
        output->m_minForce = m.m_minForce;
        // The velocity motor has no damping of its own.
        output->m_tau = m.m_tau;
        output->m_damping = m.m_tau;
        break;
    }
    case zvpConstraintMotor::TYPE_SPRING_DAMPER:
    {
        const auto& m = static_cast<const zvpSpringDamperConstraintMotor&>(*motor);
        const zvReal sdt = step.m_substepDeltaTime;
        const zvReal mv = input->m_virtualMass;
        // Dividing by the row's effective mass turns the spring constants into fractions per
        // sub-step: a constant of 100, sdt = 0.01 and a mass of 0.5 give tau = 0.02, and a damping
        // of 10 gives 0.2. Stiff springs on light rows are capped at 1.
        output->m_tau = clamp01(m.m_springConstant * sdt * sdt / mv);
        output->m_damping = clamp01(m.m_springDamping * sdt / mv);
        // The spring acts through the position term alone, so the full gap goes into the
        // right-hand side and the last residual is not carried over.
        output->m_targetVelocity = 0.0f;
        output->m_rhsPosition = h + g;
        output->m_maxForce = m.m_maxForce;
        output->m_minForce = m.m_minForce;
        break;
    }
    case zvpConstraintMotor::TYPE_CALLBACK:
    {
        const auto& m = static_cast<const zvpCallbackConstraintMotor&>(*motor);
        // A loaded motor has no function until the application gives it one: it drives nothing till then.
        if (m.m_callbackFunc != ZV_NULL)
            m.m_callbackFunc(m, input, output);
        break;
    }
    default:
        ZV_ASSERT(0x3C9E4A01, false, "Unknown motor type.");
        break;
    }
}

zvSimdReal zvpBuildLinearMotorRow(const zvVector4f& pivot, const zvVector4f& axis, const zvpConstraintQueryIn& in,
                                  zvp1Lin2AngJacobian& row)
{
    zvpCheckBuildContext(in);
    zvpSetLinearRow(axis, pivot, pivot, zvSimdReal_1, zvSimdReal_0, in, row);
    // Callers hand this value to the motor as m_virtualMass.
    return row.getEffectiveMass();
}

namespace
{
    /// The right-hand side and the motor fields shared by the linear and angular motor schemas.
    template <class Schema>
    void writeMotorSchema(const zvpConstraintMotorOutput& motorOut, const zvpConstraintQueryIn& in,
                          zvpJacobianSchema::SchemaType type, zvpConstraintQueryOut& out)
    {
        // The cursor must still be at the row the caller built, since the coefficients in m_jac
        // are not written here.
        auto* s = reinterpret_cast<Schema*>(out.m_jacobianSchemas);
        s->m_jac.setRhs(zvSimdReal(in.m_substepInvDeltaTime * motorOut.m_rhsPosition));
        // The schema bounds impulses, not forces: a force of 100 over a micro step of 0.005
        // becomes 0.5.
        s->m_maxImpulse = motorOut.m_maxForce * in.m_microStepDeltaTime;
        s->m_minImpulse = motorOut.m_minForce * in.m_microStepDeltaTime;
        s->m_velocity = motorOut.m_targetVelocity;
        s->m_tau = motorOut.m_tau;
        s->m_damping = motorOut.m_damping;
        zvpJacobianSchema::setTypeInFirstFloat(s, type);
        out.m_jacobianSchemas = out.m_jacobianSchemas->next(sizeof(Schema));
    }
} // namespace

void zvpWriteLinMotorSchema(const zvpConstraintMotorOutput& motorOut, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out)
{
    writeMotorSchema<zvpJacobian1dLinearMotorSchema>(motorOut, in, zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_MOTOR, out);
}

void zvpWriteAngMotorSchema(const zvpConstraintMotorOutput& motorOut, const zvpConstraintQueryIn& in,
                            zvpConstraintQueryOut& out)
{
    writeMotorSchema<zvpJacobian1dAngularMotorSchema>(motorOut, in, zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_MOTOR,
                                                      out);
}
