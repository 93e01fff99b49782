/*
 * Checks how motor atoms become solver schemas and which state they keep in the runtime between
 * steps. A builder measures the position or angle from the frames, compares the target with the
 * previous one saved in the runtime and sets an initialized flag there. A motor that cannot run
 * leaves a shift schema in place of its row, so that later schemas still find their own solver
 * results. A second call on the same Fixture appends another schema and sees the runtime of the
 * first, which makes it the next step; rewind() starts the output over.
 */
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorSchemaBuilders.h>

#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using zvpTest::Fixture;

namespace
{
    // Runtime layout of the fixtures: results at 0, flags at 64, previous targets at 80.
    constexpr int FLAGS = 64;
    constexpr int TARGETS = 80;

    // Copying the bytes reads a float from the raw runtime at whatever offset, without alignment
    // or aliasing rules getting in the way.
    zvReal runtimeFloat(Fixture& f, int offset)
    {
        zvReal v;
        std::memcpy(&v, f.m_runtime + offset, 4);
        return v;
    }
    void setRuntimeFloat(Fixture& f, int offset, zvReal v)
    {
        std::memcpy(f.m_runtime + offset, &v, 4);
    }

    zvRotationf turnedAbout(const zvVector4f& axis, zvReal angle)
    {
        zvRotationf r;
        r.setAxisAngle(axis, angle);
        return r;
    }
} // namespace

TEST(zvpLinMotorSchema, FirstStepTakesTheTargetAndLaterStepsItsChange)
{
    zvpVelocityConstraintMotor motor;
    // With this flag the motor's target velocity is error plus target change over the time step,
    // so the float at offset 56 shows both inputs at once.
    motor.m_useVelocityTargetFromConstraintTargets = true;
    zvpLinMotorConstraintAtom atom;
    atom.m_isEnabled = true;
    atom.m_motorAxis = 0;
    atom.m_initializedOffset = FLAGS;
    atom.m_previousTargetPositionOffset = TARGETS;
    atom.m_targetPosition = 1.0f;
    atom.m_motor = &motor;
    zvTransformf frameA, frameB;
    frameA.setIdentity();
    frameB.setIdentity();
    frameA.setTranslation(zvVector4f(0.25f, 0, 0));

    Fixture f;
    zvpBuildLinMotorSchema(atom, frameA, frameB, f.m_in, f.m_out);
    ASSERT_EQ(f.written(), 80);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_MOTOR);
    // error = previous target - position = 1 - 0.25, no change of target yet.
    EXPECT_NEAR(f.floatAt(56), 0.75f * 60.0f, 1e-4f);
    EXPECT_EQ(f.m_runtime[FLAGS], 1);
    // In the next step the error still counts from the saved target, 1 - 0.25 = 0.75, and the
    // change 1.5 - 1 adds 0.5, so the velocity is 1.25 * 60 = 75. This schema starts at byte 80,
    // behind the first one.
    atom.m_targetPosition = 1.5f;
    zvpBuildLinMotorSchema(atom, frameA, frameB, f.m_in, f.m_out);
    EXPECT_NEAR(f.floatAt(80 + 56), (0.75f + 0.5f) * 60.0f, 1e-4f);
    EXPECT_EQ(runtimeFloat(f, TARGETS), 1.5f);
}

TEST(zvpLinMotorSchema, DisabledOrUnsetMotorsShiftOverTheirResults)
{
    zvpPositionConstraintMotor motor;
    struct Case
    {
        const char* name;
        bool enabled;
        bool withMotor;
        int initializedOffset;
        const char* message;
    };
    const Case cases[] = {
        {"no motor", true, false, FLAGS, nullptr},
        {"disabled", false, true, FLAGS, nullptr},
        {"offset not set", true, true, -1, "Invalid zvpLinMotorConstraintAtom::m_initializedOffset."}};
    for (const Case& c : cases)
    {
        zvpLinMotorConstraintAtom atom;
        atom.m_isEnabled = c.enabled;
        atom.m_motorAxis = 0;
        atom.m_initializedOffset = zvInt16(c.initializedOffset);
        atom.m_previousTargetPositionOffset = TARGETS;
        atom.m_targetPosition = 0.0f;
        atom.m_motor = c.withMotor ? &motor : nullptr;
        zvTransformf frame;
        frame.setIdentity();
        Fixture f;
        // 0xEE differs from both 0 and 1, so clearing the flag would show as well as setting it.
        std::memset(f.m_runtime, 0xEE, sizeof(f.m_runtime));
        zvTest::MessageCapture capture;
        zvpBuildLinMotorSchema(atom, frame, frame, f.m_in, f.m_out);
        ASSERT_EQ(f.written(), 16) << c.name;
        // A motor owns two solver results; skipping both keeps the results of the following
        // schemas in place.
        EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(0).m_numSolverResultsToSkip, 2);
        EXPECT_EQ(c.message ? capture.contains(c.message) : capture.lines().empty(), true) << c.name;
        EXPECT_EQ(f.m_runtime[FLAGS], 0xEE); // the runtime is left alone
    }
}

namespace
{
    // limitOffset is the byte offset in the runtime of the results of the angular limit for the
    // same axis. The builder takes the limit's last angle from there to choose the turn of the
    // measured angle.
    zvpAngMotorConstraintAtom angMotorAtom(zvpConstraintMotor* motor, zvReal target, int limitOffset)
    {
        zvpAngMotorConstraintAtom atom;
        atom.m_motorAxis = 0;
        atom.m_initializedOffset = FLAGS;
        atom.m_previousTargetAngleOffset = TARGETS;
        atom.m_correspondingAngLimitSolverResultOffset = zvInt16(limitOffset);
        atom.m_targetAngle = target;
        atom.m_motor = motor;
        return atom;
    }
} // namespace

// B turned by +0.3 about frame axis 0 measures -0.3: the angle is A's turn against B.
constexpr zvReal s_measured = -0.3f;

TEST(zvpAngMotorSchema, MeasuredAngleAndTargetChange)
{
    zvpVelocityConstraintMotor motor;
    motor.m_useVelocityTargetFromConstraintTargets = true;
    zvMatrix3f rotA;
    rotA.setIdentity();
    const zvRotationf rotB = turnedAbout(zvVector4f(1, 0, 0), 0.3f);
    Fixture f;
    zvpAngMotorConstraintAtom atom = angMotorAtom(&motor, 0.5f, 0);
    zvpBuildAngMotorSchema(atom, rotA, rotB, f.m_in, f.m_out);
    ASSERT_EQ(f.written(), 64);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_MOTOR);
    // First step: the previous target is the measured angle; (error + target change) / dt.
    EXPECT_NEAR(f.floatAt(40), (0.5f - s_measured) * 60.0f, 1e-3f);
    // The current target is saved for the next step, after the velocity of this one came out as
    // (0.5 + 0.3) * 60 = 48.
    EXPECT_EQ(runtimeFloat(f, TARGETS), 0.5f);
    EXPECT_EQ(f.m_runtime[FLAGS], 1);
    // Now the error is the saved target 0.5 minus -0.3, which is 0.8, and the target change adds
    // 0.2, so the velocity is 1.0 * 60 = 60.
    atom.m_targetAngle = 0.7f;
    zvpBuildAngMotorSchema(atom, rotA, rotB, f.m_in, f.m_out);
    EXPECT_NEAR(f.floatAt(64 + 40), ((0.5f - s_measured) + 0.2f) * 60.0f, 1e-3f);
}

// A measured angle is known only up to whole turns, and the limit's last angle decides which turn
// is meant. A residual of minus one turn means a last angle of 6.283, so -0.3 becomes 5.983; a
// residual of two turns moves it to -12.866. A huge value or NaN gives no usable turn: the
// measured angle is kept and a message reports it.
TEST(zvpAngMotorSchema, UnwrapFollowsTheLimitAndEndsOnBadValues)
{
    zvpVelocityConstraintMotor motor;
    motor.m_useVelocityTargetFromConstraintTargets = true;
    zvMatrix3f rotA;
    rotA.setIdentity();
    const zvRotationf rotB = turnedAbout(zvVector4f(1, 0, 0), 0.3f);
    struct Case
    {
        const char* name;
        zvReal limitResidual; // the limit's last angle is minus this
        zvReal expectedAngle;
        bool reported;
    };
    const zvReal twoPi = 6.28318531f;
    const Case cases[] = {{"near the limit", 0.0f, s_measured, false},
                          {"one turn up", -twoPi, s_measured + twoPi, false},
                          {"two turns down", 2 * twoPi, s_measured - 2 * twoPi, false},
                          {"limit not solved", -1e15f, s_measured, true},
                          {"not a number", std::numeric_limits<zvReal>::quiet_NaN(), s_measured, true}};
    for (const Case& c : cases)
    {
        Fixture f;
        // The residual is the second float of a solver result, hence the + 4. Offset 16 keeps the
        // limit's results clear of the motor's own at 0.
        setRuntimeFloat(f, 16 + 4, c.limitResidual);
        zvpAngMotorConstraintAtom atom = angMotorAtom(&motor, 0.0f, 16);
        zvTest::MessageCapture capture;
        zvpBuildAngMotorSchema(atom, rotA, rotB, f.m_in, f.m_out);
        // First step with target 0: the target velocity is minus the (unwrapped) angle over dt.
        EXPECT_NEAR(-f.floatAt(40) / 60.0f, c.expectedAngle, 2e-3f) << c.name;
        // Compares in both directions, so a message in the ordinary cases fails just as a missing
        // one does in the bad cases.
        EXPECT_EQ(capture.contains("The motor used rhs of a limit that has not been used in the solver prior to the "
                                   "motor."),
                  c.reported)
            << c.name;
    }
}

// The missing motors 0 and 2 each become a 16-byte shift over two results, and the 64-byte row of
// motor 1 lies between them. The results thus stay in motor order whichever motors are set.
TEST(zvpRagdollMotorSchemas, OnlyTheSecondMotor)
{
    zvpPositionConstraintMotor motor;
    zvpRagdollMotorConstraintAtom atom;
    atom.m_initializedOffset = FLAGS;
    atom.m_previousTargetAnglesOffset = TARGETS;
    atom.m_target_bRca.setIdentity();
    atom.m_motors[0] = nullptr;
    atom.m_motors[1] = &motor;
    atom.m_motors[2] = nullptr;
    zvMatrix3f rot;
    rot.setIdentity();
    Fixture f;
    zvpBuildRagdollMotorSchemas(atom, f.m_in, rot, rot, f.m_out);
    ASSERT_EQ(f.written(), 16 + 64 + 16);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(0).m_numSolverResultsToSkip, 2);
    EXPECT_EQ(f.typeAt(16), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_MOTOR);
    EXPECT_EQ(f.at<zvpJacobian1dAngularMotorSchema>(16).m_motorIndex, 1);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(80).m_numSolverResultsToSkip, 2);
    // The flags take one byte per motor, so only the byte of motor 1 is set and the missing motor
    // 0 stays uninitialized.
    EXPECT_EQ(f.m_runtime[FLAGS + 1], 1);
    EXPECT_EQ(f.m_runtime[FLAGS], 0);

    // A disabled atom is skipped as a whole, with one shift over 3 * 2 = 6 results instead of a
    // schema per motor.
    atom.m_isEnabled = false;
    f.rewind();
    zvpBuildRagdollMotorSchemas(atom, f.m_in, rot, rot, f.m_out);
    ASSERT_EQ(f.written(), 16);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(0).m_numSolverResultsToSkip, 6);

    atom.m_isEnabled = true;
    // A previous-target offset of -1 counts as not set. The builder reports it and then skips all
    // six results, as for a disabled atom, although motor 1 is present.
    atom.m_previousTargetAnglesOffset = -1;
    f.rewind();
    zvTest::MessageCapture capture;
    zvpBuildRagdollMotorSchemas(atom, f.m_in, rot, rot, f.m_out);
    EXPECT_TRUE(capture.contains("Invalid zvpRagdollMotorConstraintAtom::m_previousTargetAnglesOffset."));
    ASSERT_EQ(f.written(), 16);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(0).m_numSolverResultsToSkip, 6);
}
