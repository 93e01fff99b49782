/*
 * Checks how a constraint motor turns a position error, a target change and the last residual into
 * target velocity, tau, damping and a force range, and how these end up in a linear motor schema.
 * MotorCall holds one input with fixed time steps and runs computeMotorInput on a given motor.
 * Position motors, and velocity motors that follow the constraint targets, divide by the frame
 * step, while the spring uses the substep and the virtual mass. The schema test builds the row in
 * place first and then writes the motor fields behind it.
 */
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>

#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpSpringDamperConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // input.m_stepInfo points at the step member of the same object, so a copy of a MotorCall
    // would still refer to the first object's step. The frame step is twice the substep, so a
    // motor that used the wrong one would give different numbers.
    struct MotorCall
    {
        zvpConstraintQueryStepInfo step = {};
        zvpConstraintMotorInput input = {};
        MotorCall(zvReal positionError, zvReal deltaTarget, zvReal lastResidual)
        {
            step.m_frameDeltaTime = 0.02f;
            step.m_frameInvDeltaTime = 50.0f;
            step.m_substepDeltaTime = 0.01f;
            input.m_stepInfo = &step;
            input.m_virtualMass = 0.5f;
            input.m_positionError = positionError;
            input.m_deltaTarget = deltaTarget;
            input.m_lastRhsResidual = lastResidual;
        }
        zvpConstraintMotorOutput run(const zvpConstraintMotor& motor)
        {
            zvpConstraintMotorOutput out = {};
            zvpMotorBuildJacobian::computeMotorInput(&motor, &input, &out);
            return out;
        }
    };
} // namespace

TEST(zvpComputeMotorInput, PositionMotorRecoversWithinItsSpeedsAndIsSymmetric)
{
    zvpPositionConstraintMotor motor;
    motor.m_minForce = -3.0f; // not used: the range is [-maxForce, maxForce]
    motor.m_maxForce = 7.0f;
    motor.m_proportionalRecoveryVelocity = 2.0f;
    motor.m_constantRecoveryVelocity = 1.0f;
    struct Case
    {
        zvReal h, g, c, x;
    };
    // l = 2 h dt, k = dt; x = h within k of l, else l +- k; then clamped to [-|h| - c, |h| - c].
    const Case cases[] = {{0.01f, 0.0f, 0.0f, 0.01f},
                          {1.0f, 0.1f, 0.0f, 0.04f + 0.02f},
                          {-1.0f, 0.0f, 0.0f, -0.04f - 0.02f},
                          {0.01f, 0.0f, 0.005f, 0.005f}};
    // For h = 1 and g = 0.1, l is 0.04 and k is 0.02; h is farther than k from l, so x = 0.06 and
    // the velocity is (0.06 + 0.1) * 50 = 8. In the last case x = 0.01 is cut to |h| - c = 0.005,
    // which gives 0.25.
    for (const Case& k : cases)
    {
        MotorCall call(k.h, k.g, k.c);
        const zvpConstraintMotorOutput out = call.run(motor);
        EXPECT_NEAR(out.m_targetVelocity, (k.x + k.g) * 50.0f, 1e-4f) << k.h;
        EXPECT_EQ(out.m_rhsPosition, k.c);
        EXPECT_EQ(out.m_maxForce, 7.0f);
        EXPECT_EQ(out.m_minForce, -7.0f);
        EXPECT_EQ(out.m_tau, motor.m_tau);
        EXPECT_EQ(out.m_damping, motor.m_damping);
    }
}

TEST(zvpComputeMotorInput, VelocityMotorUsesTauForBoth)
{
    zvpVelocityConstraintMotor motor;
    motor.m_tau = 0.7f;
    motor.m_velocityTarget = 3.0f;
    motor.m_minForce = -2.0f;
    motor.m_maxForce = 5.0f;
    MotorCall call(0.1f, 0.2f, 0.0f);
    zvpConstraintMotorOutput out = call.run(motor);
    EXPECT_EQ(out.m_targetVelocity, 3.0f);
    EXPECT_EQ(out.m_tau, 0.7f);
    EXPECT_EQ(out.m_damping, 0.7f);
    EXPECT_EQ(out.m_minForce, -2.0f);
    // The flag replaces the fixed target of 3: the motor now covers the error and the target
    // change within one frame, (0.1 + 0.2) * 50 = 15.
    motor.m_useVelocityTargetFromConstraintTargets = true;
    out = call.run(motor);
    EXPECT_NEAR(out.m_targetVelocity, 0.3f * 50.0f, 1e-4f);
}

// The stiffness factor is substep squared over virtual mass, 1e-4 / 0.5 = 2e-4, and the damping
// factor is substep over virtual mass, 0.01 / 0.5 = 0.02. Constants of 1000 and 10 therefore both
// give 0.2; huge ones stop at 1 and negative ones at 0.
TEST(zvpComputeMotorInput, SpringDamperSaturates)
{
    struct Case
    {
        zvReal k, d, tau, damping;
    };
    // sdt = 0.01, virtual mass 0.5: tau = k 2e-4, damping = d 0.02.
    for (const Case c :
         {Case{1000.0f, 10.0f, 0.2f, 0.2f}, Case{1e9f, 1e9f, 1.0f, 1.0f}, Case{-5.0f, -1.0f, 0.0f, 0.0f}})
    {
        zvpSpringDamperConstraintMotor motor(c.k, c.d, 4.0f);
        // The last residual of 9 must not show in the result: the position term is error plus
        // target change, 0.3 + 0.1 = 0.4.
        MotorCall call(0.3f, 0.1f, 9.0f);
        const zvpConstraintMotorOutput out = call.run(motor);
        EXPECT_NEAR(out.m_tau, c.tau, 1e-6f);
        EXPECT_NEAR(out.m_damping, c.damping, 1e-6f);
        EXPECT_EQ(out.m_targetVelocity, 0.0f);
        EXPECT_NEAR(out.m_rhsPosition, 0.4f, 1e-6f);
        EXPECT_EQ(out.m_maxForce, 4.0f);
    }
}

TEST(zvpComputeMotorInput, CallbackFillsAndUnknownTypeLeavesTheOutput)
{
    zvpCallbackConstraintMotor callback(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0,
                                        [](const zvpCallbackConstraintMotor&, const zvpConstraintMotorInput* in,
                                           zvpConstraintMotorOutput* out) { out->m_tau = in->m_positionError; });
    MotorCall call(0.25f, 0.0f, 0.0f);
    EXPECT_EQ(call.run(callback).m_tau, 0.25f);

    zvpPositionConstraintMotor invalid;
    invalid.m_type = zvpConstraintMotor::TYPE_INVALID;
    zvpConstraintMotorOutput out;
    // A marker value: an unknown motor type is reported once and the caller's output has to keep
    // what it held.
    out.m_tau = 42.0f;
    zvTest::MessageCapture capture;
    zvpMotorBuildJacobian::computeMotorInput(&invalid, &call.input, &out);
    EXPECT_EQ(capture.count("Unknown motor type."), 1);
    EXPECT_EQ(out.m_tau, 42.0f);
}

TEST(zvpLinearMotorSchema, RowAndMotorFields)
{
    zvpTest::Body a, b;
    a.m_centerOfMass.set(0, 1, 0);
    b.m_centerOfMass.set(2, 0, 0);
    zvpTest::Fixture f(a, b);
    const zvVector4f pivot(1, 0, 0), axis(0, 0, 1);
    auto& s = f.at<zvpJacobian1dLinearMotorSchema>(0);
    // Has to run before zvpWriteLinMotorSchema, because the schema type sits in the low byte of
    // the row's first float and building the row afterwards would overwrite it.
    const zvSimdReal mass = zvpBuildLinearMotorRow(pivot, axis, f.m_in, s.m_jac);
    const double diag = zvpTest::linearDiag(a, b, axis, pivot, pivot);
    EXPECT_NEAR(mass.getReal(), 1.0 / diag, 1e-5);
    zvpConstraintMotorOutput motorOut = {0.5f, 2.0f, 10.0f, -4.0f, 0.8f, 0.9f};
    zvpWriteLinMotorSchema(motorOut, f.m_in, f.m_out);
    EXPECT_EQ(f.written(), 80);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_MOTOR);
    // The position term is scaled to a velocity, 0.5 * 60 = 30, and the forces become impulses, 10
    // / 60 and -4 / 60. Target velocity, tau and damping are stored unchanged.
    EXPECT_FLOAT_EQ(f.floatAt(12), 30.0f);
    EXPECT_FLOAT_EQ(f.floatAt(48), 10.0f / 60.0f);
    EXPECT_FLOAT_EQ(f.floatAt(52), -4.0f / 60.0f);
    EXPECT_EQ(f.floatAt(56), 2.0f);
    EXPECT_EQ(f.floatAt(60), 0.8f);
    EXPECT_EQ(f.floatAt(64), 0.9f);
}
