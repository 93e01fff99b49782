/*
 * Runs solver functions on small hand-built scenes and compares the results with numbers that can
 * be worked out by hand. The wheel tests use WheelScene, whose atom and axle carry state from one
 * solve to the next. The row, motor, limit and contact tests use Rows, where body A's velocity
 * change reads directly as the impulse and the temps hold stored impulses and clip ratios. A few
 * tests put schemas into a stream and run zvSolver::stepJacobian, to show that the pass reaches
 * the right function, bodies and temps.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>

#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

namespace
{
    /// One wheel against a body B: forward row along x, side row along y, no lever arms, so A's velocity
    /// change shows the impulses times A's inverse mass.
    struct WheelScene
    {
        zvpSolverInfo m_info;
        zvpVelocityAccumulator m_bodies[2];
        // The schema points to m_atom and m_atom points to m_axle, so a copied scene would still
        // work on the axle of its source. Two scenes have to be built by the constructor.
        zvpJacobianWheelFrictionSchema m_schema;
        zvpWheelFrictionConstraintAtom m_atom;
        zvpWheelFrictionConstraintAtomAxle m_axle;
        zvpSolverElemTemp m_temps[2] = {{0.0f}, {0.0f}};

        // kf and ks are the forward and side diagonals, c couples the two rows, and maxImpulse is
        // the radius of the friction circle. The default of 100 lies far above the impulses the
        // tests expect, so clipping shows up only where a test passes a smaller limit.
        WheelScene(zvReal kf = 0.8f, zvReal ks = 1.5f, zvReal c = -0.2f, zvReal maxImpulse = 100.0f)
        {
            std::memset(static_cast<void*>(&m_info), 0, sizeof(m_info));
            m_info.m_deltaTime = 1.0f / 60.0f;
            m_info.m_numSteps = 1;
            m_info.m_numMicroSteps = 1;
            m_info.m_invNumMicroSteps = 1.0f;
            m_info.m_integrateVelocityFactor.set(0.9f, 0.9f, 0.9f, 0.0f);
            std::memset(static_cast<void*>(m_bodies), 0, sizeof(m_bodies));
            m_bodies[0].m_invMasses.set(1.0f, 1.0f, 1.0f, 0.5f);
            // The w lane is the inverse mass and x, y, z are the inverse inertias. B's four lanes
            // all differ, so a result taken from the wrong lane misses its expected value.
            m_bodies[1].m_invMasses.set(0.3f, 0.2f, 0.1f, 0.25f);
            std::memset(static_cast<void*>(&m_schema), 0, sizeof(m_schema));
            m_schema.m_jac[0].m_linear0.set(1, 0, 0, 0);
            // The diagonals travel in the w lanes of the angular vectors. Their x, y and z lanes
            // stay zero, so no impulse turns a body unless a test sets them.
            m_schema.m_jac[0].m_angular[1].setW(zvSimdReal(kf));
            m_schema.m_jac[1].m_linear0.set(0, 1, 0, 0);
            m_schema.m_jac[1].m_angular[1].setW(zvSimdReal(ks));
            m_schema.m_offDiag = c;
            m_schema.m_maxFrictionImpulse = maxImpulse;
            m_schema.m_frictionAtom = &m_atom;
            m_atom.m_torque = 3.0f;
            m_atom.m_radius = 0.4f;
            m_atom.m_frictionImpulse[0] = m_atom.m_frictionImpulse[1] = 0.0f;
            m_atom.m_slipImpulse[0] = m_atom.m_slipImpulse[1] = 0.0f;
            m_atom.m_axle = &m_axle;
            std::memset(static_cast<void*>(&m_axle), 0, sizeof(m_axle));
            m_axle.m_numWheels = 2;
            // One wheel on the ground and one micro step make a single solve() a complete
            // sub-step. As there is also one step per frame, that call is the last of its frame
            // too, and the axle counters start again after it.
            m_axle.m_numWheelsOnGround = 1;
            m_axle.m_invInertia = 2.0f;
            m_axle.m_inertia = 0.5f;
            m_axle.m_impulseScaling = 1.0f;
            // With scaling 1 and this huge maximum, min(scaling L, max) / L is 1, so B takes its
            // full share unless a test changes these fields.
            m_axle.m_impulseMax = 1e30f;
        }

        void setVelocityA(zvReal vx, zvReal vy) { m_bodies[0].m_linearVel.set(vx, vy, 0.0f); }
        void solve() { zvpSolveWheelFrictionSchema(m_info, m_schema, m_bodies[0], m_bodies[1], m_temps); }
        // Gives A's velocity as it stands, not a difference, so callers add the starting velocity
        // to the expected value.
        double dvA(int axis) const { return m_bodies[0].m_linearVel.getComponent(axis); }
    };
} // namespace

// The forward impulse of a free axle goes through the wheel's inertia; a fixed axle keeps no spin.
TEST(zvpWheelFrictionSolve, ForwardAndSideImpulsesFollowTheAxle)
{
    for (bool fixed : {true, false})
    {
        SCOPED_TRACE(fixed);
        WheelScene s;
        s.m_axle.m_isFixed = fixed;
        s.m_axle.m_spinVelocity = 1.0f;
        s.setVelocityA(0.5f, -0.3f);
        // r0 and r1 are the velocity errors of the two rows: A's velocity with the sign turned,
        // since B is at rest and the rows have no right-hand side.
        const double kf = 0.8, ks = 1.5, c = -0.2, r0 = -0.5, r1 = 0.3;
        // The torque acts before the friction: 3 * 2 / 60 = 0.1 lifts the free spin from 1 to 1.1.
        // The fixed axle drops its starting spin of 1.
        double spin = fixed ? 0.0 : 1.0 + 3.0 * 2.0 / 60.0;
        const double v = spin * 0.4 + r0;
        // Fixed: -0.5 * 0.8 - 0.2 * 0.3 = -0.46. Free: v is 1.1 * 0.4 - 0.5 = -0.06 and the
        // wheel's inertia enters the divisor, so 0.5 * (-0.06 - 0.075) * 0.8 / 0.82 gives about
        // -0.066.
        const double e = fixed ? v * kf + c * r1 : 0.5 * (v + c * r1 / kf) * kf / (0.4 * kf + 0.5);
        // The side impulse allows for what the forward solve already did through c. For the fixed
        // axle this is 0.45 + 0.2 * (-0.46 + 0.06) / 0.8 = 0.35.
        const double d = ks * r1 - c * (e - c * r1) / kf;
        // The forward impulse acts back on the free wheel through its inverse inertia of 2: 1.1 +
        // 2 * 0.066 is about 1.23.
        spin -= fixed ? 0.0 : e * 2.0;
        s.solve();
        EXPECT_NEAR(s.m_axle.m_spinVelocity, spin, 1e-5);
        EXPECT_NEAR(s.m_temps[0].m_impulseApplied, e, 1e-6);
        EXPECT_NEAR(s.m_temps[1].m_impulseApplied, d, 1e-6);
        EXPECT_NEAR(s.m_atom.m_frictionImpulse[0], e, 1e-6);
        EXPECT_NEAR(s.m_atom.m_frictionImpulse[1], d, 1e-6);
        EXPECT_NEAR(s.dvA(0), 0.5 + 0.5 * e, 1e-6);
        EXPECT_NEAR(s.dvA(1), -0.3 + 0.5 * d, 1e-6);
        EXPECT_NEAR(s.m_bodies[1].m_linearVel.getComponent<0>(), -0.25 * e, 1e-6);
    }
}

TEST(zvpWheelFrictionSolve, NoVelocityErrorAppliesNothing)
{
    WheelScene s;
    s.m_axle.m_isFixed = true;
    s.m_axle.m_impulseScaling = 0.5f;
    const zvVector4f massesB = s.m_bodies[1].m_invMasses;
    // Without a velocity error L is 0, and the share min(scaling L, max) / L would be 0 / 0. The
    // comparisons with exact zero catch that as well, because NaN does not equal 0.
    s.solve();
    EXPECT_EQ(std::memcmp(&massesB, &s.m_bodies[1].m_invMasses, sizeof(massesB)), 0);
    EXPECT_EQ(s.m_temps[0].m_impulseApplied, 0.0f);
    EXPECT_EQ(s.m_temps[1].m_impulseApplied, 0.0f);
    EXPECT_EQ(s.dvA(0), 0.0);
    EXPECT_EQ(s.m_bodies[1].m_angularVel.lengthSquared<3>().getReal(), 0.0f);
}

TEST(zvpWheelFrictionSolve, TheFrictionCircleMovesTheRestIntoSlip)
{
    // The probe keeps the wide limit and confirms the unclipped forward impulse, so the halved
    // values further down can be put down to the limit alone.
    WheelScene probe(1.0f, 1.0f, 0.0f);
    probe.m_axle.m_isFixed = true;
    probe.setVelocityA(-3.0f, 4.0f); // e = 3, d = -4, L = 5
    probe.solve();
    ASSERT_NEAR(probe.m_temps[0].m_impulseApplied, 3.0f, 1e-6f);

    WheelScene s(1.0f, 1.0f, 0.0f, 2.5f);
    s.m_axle.m_isFixed = true;
    s.setVelocityA(-3.0f, 4.0f);
    s.solve();
    // The limit 2.5 is half of L = 5, so both impulses are halved and keep their direction. The
    // part cut off goes into the slip impulse with its sign: 3 = 1.5 + 1.5 and -4 = -2 - 2.
    EXPECT_NEAR(s.m_temps[0].m_impulseApplied, 1.5f, 1e-6f);
    EXPECT_NEAR(s.m_temps[1].m_impulseApplied, -2.0f, 1e-6f);
    EXPECT_NEAR(s.m_atom.m_frictionImpulse[0], 1.5f, 1e-6f);
    EXPECT_NEAR(s.m_atom.m_slipImpulse[0], 1.5f, 1e-6f);
    EXPECT_NEAR(s.m_atom.m_frictionImpulse[1], -2.0f, 1e-6f);
    EXPECT_NEAR(s.m_atom.m_slipImpulse[1], -2.0f, 1e-6f);
}

// B gets min(scaling L, max) / L of its share; its inverse masses come back bit for bit.
TEST(zvpWheelFrictionSolve, BodyBTakesAScaledShare)
{
    struct Case
    {
        // With L = 5 the factors are min(0.5, 1e30) / 5 = 0.1, min(5, 2) / 5 = 0.4 and min(50, 1)
        // / 5 = 0.2. The scaling decides the first case and the maximum decides the other two.
        zvReal scaling, maximum, expectedFactor;
    } cases[] = {{0.1f, 1e30f, 0.1f}, {1.0f, 2.0f, 0.4f}, {10.0f, 1.0f, 0.2f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        WheelScene s(1.0f, 1.0f, 0.0f);
        s.m_axle.m_isFixed = true;
        s.m_axle.m_impulseScaling = c.scaling;
        s.m_axle.m_impulseMax = c.maximum;
        s.m_bodies[1].m_invMasses.set(0.3f, 0.2f, 0.1f, 0.7f);
        // Adds a lever arm about x on B, so the scaled share can be seen in its angular velocity
        // too. The w lane has to stay 1 because it holds kf.
        s.m_schema.m_jac[0].m_angular[1].set(1.0f, 0.0f, 0.0f, 1.0f);
        const zvVector4f massesB = s.m_bodies[1].m_invMasses;
        s.setVelocityA(-3.0f, 4.0f); // L = 5
        s.solve();
        EXPECT_EQ(std::memcmp(&massesB, &s.m_bodies[1].m_invMasses, sizeof(massesB)), 0);
        EXPECT_NEAR(s.m_bodies[1].m_linearVel.getComponent<0>(), -3.0 * 0.7 * c.expectedFactor, 1e-5);
        EXPECT_NEAR(s.m_bodies[1].m_angularVel.getComponent<0>(), 3.0 * 0.3 * c.expectedFactor, 1e-5);
        EXPECT_NEAR(s.dvA(0), -3.0 + 3.0 * 0.5, 1e-5); // A is not scaled
    }
}

// Spin only from the torque: each call adds torque w dt / n. The fold after the last wheel of a sub-step
// keeps the spin of that sub-step in sumVelocity; the last sub-step of the frame hands back the difference.
TEST(zvpWheelFrictionSolve, TheAxleFoldsAfterEveryWheelInEveryMicroStep)
{
    WheelScene s(1.0f, 1.0f, 0.0f);
    s.m_schema.m_jac[0].m_linear0.setZero(); // no velocity error: e = spin radius kf-term only
    s.m_schema.m_jac[1].m_linear0.setZero();
    s.m_atom.m_radius = 0.0f;
    s.m_info.m_numSteps = 2;
    s.m_info.m_numMicroSteps = 3;
    s.m_info.m_invNumMicroSteps = 1.0f / 3.0f;
    // Two wheels times three micro steps make six calls per sub-step, so the fold must come with
    // the sixth call and not with the fifth.
    s.m_axle.m_numWheelsOnGround = 2;
    // Torque * inverse inertia * sub-step time / micro steps: 3 * 2 / 60 / 3 is about 0.033 of
    // spin per call.
    const double kick = 3.0 * 2.0 / 60.0 / 3.0;
    for (int call = 1; call <= 5; call++)
        s.solve();
    EXPECT_EQ(s.m_axle.m_wheelsSolved, 5);
    EXPECT_EQ(s.m_axle.m_stepsSolved, 0);
    s.solve();
    EXPECT_EQ(s.m_axle.m_wheelsSolved, 0);
    EXPECT_EQ(s.m_axle.m_stepsSolved, 1);
    // Six kicks give a spin of 0.2. The fold stores 0.2 * 0.9 = 0.18 as the sum and also adds it
    // to the spin, which makes 0.38.
    EXPECT_NEAR(s.m_axle.m_sumVelocity, 6 * kick * 0.9, 1e-5);
    EXPECT_NEAR(s.m_axle.m_spinVelocity, 6 * kick * 1.9, 1e-5);
    const double before = s.m_axle.m_spinVelocity, sum = s.m_axle.m_sumVelocity;
    for (int call = 1; call <= 6; call++)
        s.solve();
    EXPECT_EQ(s.m_axle.m_wheelsSolved, 0);
    EXPECT_EQ(s.m_axle.m_stepsSolved, 0);
    EXPECT_EQ(s.m_axle.m_sumVelocity, 0.0f);
    // 0.38 + 0.2 - 0.18 = 0.4, exactly the twelve kicks of the frame: the summed part is gone from
    // the spin again.
    EXPECT_NEAR(s.m_axle.m_spinVelocity, before + 6 * kick - sum, 1e-5);
}

// Counts outside 1..numWheels are reported; counts below 1 still fold once per sub-step, so the
// counters never run on across frames.
TEST(zvpWheelFrictionSolve, BadCountsAreReportedAndStillFold)
{
    struct Case
    {
        // foldAfter is the wheel count times the micro steps, with values below 1 taken as 1: (0,
        // 3) gives 3, (2, 0) gives 2 and (0, 0) gives 1. The count 3 exceeds the two wheels of the
        // axle, so it is reported, yet it is still the count used.
        int onGround, microSteps, foldAfter;
        bool reported;
    } cases[] = {{0, 3, 3, true}, {3, 1, 3, true}, {2, 0, 2, false}, {0, 0, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.onGround * 10 + c.microSteps);
        WheelScene s;
        s.m_axle.m_numWheelsOnGround = c.onGround;
        s.m_info.m_numMicroSteps = c.microSteps;
        // With a second sub-step to come, the first fold leaves m_stepsSolved at 1. With a single
        // step it would already be back at 0.
        s.m_info.m_numSteps = 2;
        zvTest::MessageCapture messages;
        for (int call = 1; call < c.foldAfter; call++)
            s.solve();
        EXPECT_EQ(s.m_axle.m_stepsSolved, 0);
        s.solve();
        EXPECT_EQ(s.m_axle.m_stepsSolved, 1);
        EXPECT_EQ(s.m_axle.m_wheelsSolved, 0);
        EXPECT_EQ(messages.contains("Wheels on ground count is incorrect"), c.reported);
    }
}

// A zero forward diagonal (virtual-mass factor 0) or a massless wheel must not put NaN into the spin.
TEST(zvpWheelFrictionSolve, DegenerateDivisorsKeepTheSpinFinite)
{
    struct Case
    {
        // kf = 0 turns c * r1 / kf into a division by zero, and without inertia the divisor radius
        // * kf + inertia vanishes as well.
        zvReal kf, inertia;
    } cases[] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.8f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inertia);
        WheelScene s(c.kf);
        s.m_axle.m_inertia = c.inertia;
        // When kf is 0.8 the radius has to be 0, or else radius * kf would keep the divisor above
        // zero and the massless case would not be reached.
        s.m_atom.m_radius = c.kf == 0.0f ? 0.4f : 0.0f;
        s.setVelocityA(0.5f, -0.3f);
        // The axle state carries over, so later calls start from whatever spin the earlier ones
        // left.
        for (int call = 0; call < 3; call++)
            s.solve();
        EXPECT_TRUE(std::isfinite(s.m_axle.m_spinVelocity));
        EXPECT_TRUE(std::isfinite(s.m_axle.m_sumVelocity));
    }
}

// ---- One-dimensional, in-pass and contact schema solves

namespace
{
    typedef zvpJacobianSchema S;
    const zvVector4f Y(0.0f, 1.0f, 0.0f), Z(0.0f, 0.0f, 1.0f);

    void expectClose(double actual, double expected, const char* what = "")
    {
        // The tolerance is absolute up to 1 and relative above it: 1e-6 for an expected 0.2, but
        // 6e-6 for an expected 6.
        EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
    }

    /// Body A (accumulator 1) has unit masses, B is the fixed dummy: A's velocity change is the impulse.
    struct Rows
    {
        zvpSolverInfo m_info = zvpTest::defaultSolverInfo();
        zvpTest::SolverBodies m_bodies{1};
        // Four entries cover the widest solve used with Rows, the 3D friction: two linear
        // impulses, the twist and the clip ratio.
        zvpSolverElemTemp m_temps[4] = {{0.0f}, {0.0f}, {0.0f}, {0.0f}};
        zvSolverStepTemp m_step = zvSolverStepTemp::forSubStep(0);

        zvpVelocityAccumulator& a() { return m_bodies[1]; }
        zvpVelocityAccumulator& b() { return m_bodies[0]; }
        zvReal t(int i) const { return m_temps[i].m_impulseApplied; }
        zvReal linear(int axis) { return a().m_linearVel.getComponent(axis); }
        zvReal angular(int axis) { return a().m_angularVel.getComponent(axis); }
    };

    // Clears all bytes, so a test sets just the fields it is about and the others, such as
    // coupling terms, count as 0. The cast to void* marks the raw write over a class object as
    // intended.
    template <class T> T zeroed()
    {
        T t;
        std::memset(static_cast<void*>(&t), 0, sizeof(t));
        return t;
    }

    // One bound serves both directions, so the impulse stays within [-bound, bound]. The target is
    // kept apart from rhs because its effect depends on the sub-step.
    zvpJacobian1dLinearMotorSchema linearMotor(zvReal rhs, zvReal target, zvReal bound)
    {
        auto m = zeroed<zvpJacobian1dLinearMotorSchema>();
        m.m_jac = zvpTest::linearRow(Y, 1.0f, rhs);
        m.m_maxImpulse = bound;
        m.m_minImpulse = -bound;
        m.m_velocity = target;
        m.m_tau = 1.0f;
        return m;
    }

    // The maximum comes before the minimum, and the minimum is passed with its sign, as in (4,
    // -4).
    zvpJacobian1dAngularMotorSchema angularMotor(zvReal rhs, zvReal target, zvReal maxImpulse, zvReal minImpulse)
    {
        auto m = zeroed<zvpJacobian1dAngularMotorSchema>();
        m.m_jac = zvpTest::angularRow(Y, 1.0f, rhs);
        m.m_maxImpulse = maxImpulse;
        m.m_minImpulse = minImpulse;
        m.m_velocity = target;
        m.m_tau = 1.0f;
        return m;
    }
} // namespace

TEST(zvpSolve1d, ImpulsesAndClipRatiosPerType)
{
    struct Case
    {
        const char* m_what;
        // The impulse stored by earlier solves. Types that limit the total count it in, so it
        // changes how much may still be applied.
        zvReal m_temp0;
        std::function<void(Rows&)> m_solve;
        zvReal m_applied;
        zvReal m_ratio; // temp 1, or -1 when the type has none
    };
    auto bilateral = [](zvReal u, zvReal limit)
    {
        zvpJacobian1dBilateralSchema s;
        s.m_jac = zvpTest::linearRow(Y, 1.0f, u, limit);
        return s;
    };
    auto friction = [](zvReal u, zvReal maxImpulse)
    {
        auto s = zeroed<zvpJacobian1dFrictionSchema>();
        s.m_jac = zvpTest::linearRow(Y, 1.0f, u);
        s.m_maxFrictionImpulse = maxImpulse;
        return s;
    };
    auto contact = [](zvReal u, zvReal maxImpulse)
    {
        zvpJacobianSingleContactSchema s;
        s.m_jac = zvpTest::linearRow(Y, 1.0f, u, maxImpulse);
        return s;
    };
    auto limits = [](zvReal minimum, zvReal maximum)
    {
        auto s = zeroed<zvpJacobian1dLinearLimitsSchema>();
        s.m_jac = zvpTest::linearRow(Y, 1.0f, 0.0f);
        s.m_minRhs = minimum;
        s.m_maxRhs = maximum;
        return s;
    };
// The schema expression is pasted into the lambda and built when the case runs. This lets
// functions with different schema types share one table, and the commas inside the helper's
// parentheses do not split the macro arguments.
#define ZVP_SOLVE(F, SCHEMA) [=](Rows& r) { F(r.m_info, r.m_step, SCHEMA, r.a(), r.b(), r.m_temps); }
    // In the rows marked 6, 20 and 22 the stored total is limited, not the new impulse: 1.5 + 3
    // stops at 2, so 0.5 is applied, and 0.3 - 1 stops at 0, so -0.3 is applied. Rows 9 and 10
    // give limit / |u| as the ratio, 1 / 4 = 0.25, and 1 when u is 0. In the last row marked 8,
    // the lower side gives 2 and the upper side -1, both act, and 1 is applied.
    const Case cases[] = {
        {"6: within the limit", 1.5f, ZVP_SOLVE(zvpSolve1dBilateralWithImpulseLimit, bilateral(3.0f, 2.0f)), 0.5f, -1},
        {"6: below the limit", 1.5f, ZVP_SOLVE(zvpSolve1dBilateralWithImpulseLimit, bilateral(-5.0f, 2.0f)), -3.5f, -1},
        {"9: clipped", 0.0f, ZVP_SOLVE(zvpSolve1dFriction, friction(-4.0f, 1.0f)), -1.0f, 0.25f},
        {"9: inside", 0.0f, ZVP_SOLVE(zvpSolve1dFriction, friction(0.5f, 1.0f)), 0.5f, 1.0f},
        {"9: three times the limit", 0.0f, ZVP_SOLVE(zvpSolve1dFriction, friction(3.0f, 1.0f)), 1.0f, 1.0f / 3.0f},
        {"10: above", 0.0f, ZVP_SOLVE(zvpSolve1dLinearMotor, linearMotor(10.0f, 0.0f, 5.0f)), 5.0f, 0.5f},
        {"10: zero", 0.0f, ZVP_SOLVE(zvpSolve1dLinearMotor, linearMotor(0.0f, 0.0f, 5.0f)), 0.0f, 1.0f},
        {"10: below", 0.0f, ZVP_SOLVE(zvpSolve1dLinearMotor, linearMotor(-10.0f, 0.0f, 5.0f)), -5.0f, 0.5f},
        // Both limit impulses below -S0 = 0: the second only; both above: the first only.
        {"8: both below", 0.0f, ZVP_SOLVE(zvpSolve1dLinearLimits, limits(1.0f, 2.0f)), -2.0f, -1},
        {"8: both above", 0.0f, ZVP_SOLVE(zvpSolve1dLinearLimits, limits(-2.0f, -1.0f)), 2.0f, -1},
        {"8: both apply", 0.5f, ZVP_SOLVE(zvpSolve1dLinearLimits, limits(-2.0f, 1.0f)), 2.0f - 1.0f, -1},
        {"20: pulls back to zero", 0.3f, ZVP_SOLVE(zvpSolveSingleContactImpulse, contact(-1.0f, 0.0f)), -0.3f, -1},
        {"20: gives back all", 5.0f, ZVP_SOLVE(zvpSolveSingleContactImpulse, contact(-8.0f, 0.0f)), -5.0f, -1},
        {"22: capped", 0.8f, ZVP_SOLVE(zvpSolveSingleContactMaxImpulse, contact(0.5f, 1.0f)), 0.2f, -1},
        {"22: up to M", 1.5f, ZVP_SOLVE(zvpSolveSingleContactMaxImpulse, contact(3.0f, 2.0f)), 0.5f, -1},
    };
#undef ZVP_SOLVE
    for (const Case& c : cases)
    {
        Rows r;
        r.m_temps[0].m_impulseApplied = c.m_temp0;
        c.m_solve(r);
        // A starts at rest with unit mass, so its velocity is the impulse of this one call, while
        // temp 0 must hold the old impulse plus the new one.
        expectClose(r.linear(1), c.m_applied, c.m_what);
        expectClose(r.t(0), c.m_temp0 + c.m_applied, c.m_what);
        if (c.m_ratio >= 0.0f)
            expectClose(r.t(1), c.m_ratio, c.m_what);
        EXPECT_EQ(r.b().m_linearVel.getComponent<1>(), 0.0f) << c.m_what;
    }
}

TEST(zvpSolve1d, MotorTargetsGrowPerSubStep)
{
    // The target is multiplied by the sub-step index plus one, so 0.5 becomes 0.5 on sub-step 0
    // and 2 on sub-step 3. At a time of impact the factor is 0 and the motor target adds nothing.
    const std::pair<zvSolverStepTemp, zvReal> steps[] = {{zvSolverStepTemp::forSubStep(0), 1.0f},
                                                         {zvSolverStepTemp::forSubStep(3), 4.0f},
                                                         {zvSolverStepTemp::forTimeOfImpact(), 0.0f}};
    for (const auto& [step, factor] : steps)
    {
        Rows lin, ang;
        lin.m_step = ang.m_step = step;
        zvpSolve1dLinearMotor(lin.m_info, step, linearMotor(0.0f, 0.5f, 100.0f), lin.a(), lin.b(), lin.m_temps);
        zvpSolve1dAngularMotor(ang.m_info, step, angularMotor(0.0f, 0.5f, 100.0f, -100.0f), ang.a(), ang.b(),
                               ang.m_temps);
        expectClose(lin.linear(1), 0.5f * factor);
        expectClose(ang.angular(1), 0.5f * factor);
    }
}

TEST(zvpSolve1d, PulleyPullsBothLinearPartsAndBilateralLeavesMasslessBodies)
{
    Rows r;
    // B is otherwise the fixed dummy. Copying A gives it unit masses, so the pulley can move it.
    r.b() = r.a();
    auto pulley = zeroed<zvpJacobian1dPulleySchema>();
    // The right-hand side 3 times the factor 0.5 in m_angular[0] gives an impulse of 1.5. A gains
    // 1 * 1.5 and B gets -2 * 1.5 = -3, each along its own linear part.
    pulley.m_jac.m_linear[0].set(0.0f, 1.0f, 0.0f, 3.0f);
    pulley.m_jac.m_linear[1].set(0.0f, 2.0f, 0.0f, 0.0f);
    pulley.m_jac.m_angular[0].set(0.0f, 0.0f, 0.0f, 0.5f);
    zvpSolve1dPulley(r.m_info, r.m_step, pulley, r.a(), r.b(), r.m_temps);
    expectClose(r.linear(1), 1.5f);
    expectClose(r.b().m_linearVel.getComponent<1>(), -3.0f);
    expectClose(r.t(0), 1.5f);

    Rows massless;
    // The impulse comes from the row and is stored even though zero inverse masses turn it into no
    // velocity change.
    massless.a().m_invMasses.setZero();
    zvpJacobian1dBilateralSchema row;
    row.m_jac = zvpTest::linearRow(Y, 1.0f, 2.0f);
    zvpSolve1dBilateral(massless.m_info, massless.m_step, row, massless.a(), massless.b(), massless.m_temps);
    EXPECT_EQ(massless.linear(1), 0.0f);
    expectClose(massless.t(0), 2.0f);
}

TEST(zvpSolveInPass, AngularLimitsAndMotorBounds)
{
    // Lower side: dLow = q - qmin = -3 is not above -t0 = -2; upper side: dHigh = -1 is not below it.
    Rows idle;
    idle.m_temps[0].m_impulseApplied = 2.0f;
    auto limits = zeroed<zvpJacobian1dAngularLimitsSchema>();
    limits.m_jac = zvpTest::angularRow(Y, 1.0f, 0.0f);
    limits.m_minRhs = 3.0f;
    limits.m_maxRhs = 1.0f;
    limits.m_tauFactor = 1.0f;
    zvpSolve1dAngularLimits(idle.m_info, idle.m_step, limits, idle.a(), idle.b(), idle.m_temps);
    EXPECT_EQ(idle.angular(1), 0.0f);
    EXPECT_EQ(idle.t(0), 2.0f);

    Rows lower; // the lower side wins even when the upper one would act too
    limits.m_minRhs = -1.0f;
    limits.m_maxRhs = 5.0f;
    // With nothing stored, dLow = 0 + 1 is above 0 and dHigh = 0 - 5 is below it, so both sides
    // would act. The result is 1 and not 1 - 5 = -4, unlike the linear limits, which add both
    // impulses.
    zvpSolve1dAngularLimits(lower.m_info, lower.m_step, limits, lower.a(), lower.b(), lower.m_temps);
    expectClose(lower.angular(1), 1.0f);

    // The ratio is the bound over the wanted impulse, 4 / 10 = 0.4 and 4 / 8 = 0.5, and it stays
    // positive on the negative side.
    const std::tuple<zvReal, zvReal, zvReal> motors[] = {{10.0f, 4.0f, 0.4f}, {-8.0f, -4.0f, 0.5f}};
    for (const auto& [rhs, applied, ratio] : motors)
    {
        Rows r;
        zvpSolve1dAngularMotor(r.m_info, r.m_step, angularMotor(rhs, 0.0f, 4.0f, -4.0f), r.a(), r.b(), r.m_temps);
        expectClose(r.angular(1), applied);
        expectClose(r.t(1), ratio);
    }

    Rows angularFriction;
    auto af = zeroed<zvpJacobian1dAngularFrictionSchema>();
    af.m_jac = zvpTest::angularRow(Y, 1.0f, 3.0f);
    af.m_maxFrictionImpulse = 1.0f;
    zvpSolve1dAngularFriction(angularFriction.m_info, angularFriction.m_step, af, angularFriction.a(),
                              angularFriction.b(), angularFriction.m_temps);
    expectClose(angularFriction.angular(1), 1.0f);
    expectClose(angularFriction.t(1), 1.0f / 3.0f);
}

TEST(zvpSolveInPass, AddVelocityPicksTheBodyAndFollowsTheSubStep)
{
    const zvVector4f u(0.0f, 2.0f, -1.0f, 0.0f);
    // 0 selects A, while 1 and 5 both select B.
    for (int selector : {0, 1, 5})
    {
        Rows r;
        r.b() = r.a();
        r.m_info.m_integrateVelocityFactor.setAll(0.5f);
        auto add = zeroed<zvpJacobianAddVelocitySchema>();
        add.m_velocity = u;
        add.m_bodyIndex = selector;
        zvpSolveAddVelocity(r.m_info, zvSolverStepTemp::forSubStep(3), add, r.a(), r.b(), r.m_temps);
        zvpVelocityAccumulator& changed = selector == 0 ? r.a() : r.b();
        zvpVelocityAccumulator& kept = selector == 0 ? r.b() : r.a();
        // The velocity is added once and then again by the factor 0.5 for each earlier sub-step: 1
        // + 3 * 0.5 = 2.5. The summed velocity gets just the 3 * 0.5 = 1.5 part.
        expectClose(changed.m_linearVel.getComponent<1>(), 2.5f * 2.0f);
        expectClose(changed.m_sumLinearVel.getComponent<2>(), 1.5f * -1.0f);
        EXPECT_EQ(kept.m_linearVel.getComponent<1>(), 0.0f);
    }
}

TEST(zvpSolveInPass, SetMassClearsTheTypeByteAndLaterRowsUseTheNewMasses)
{
    zvpTest::SchemaStream s;
    s.header(1, 2);
    zvpJacobianSetMassSchema masses;
    masses.m_invMasses[0].set(2.0f, 2.0f, 2.0f, 3.0f);
    masses.m_invMasses[1].set(0.0f, 0.0f, 0.0f, 0.0f);
    // The masses must come before the row in the stream, because the pass works in order and the
    // row should already see them.
    s.add(S::SCHEMA_TYPE_SET_MASS, masses);
    zvpJacobian1dBilateralSchema row;
    row.m_jac = zvpTest::linearRow(Y, 1.0f, 2.0f);
    s.add(S::SCHEMA_TYPE_1D_BILATERAL, row);
    s.end();
    zvpTest::SolverBodies bodies(2);
    zvpSolverElemTemp temps[1] = {{0.0f}};
    zvSolver::stepJacobian(zvpTest::defaultSolverInfo(), zvSolverStepTemp::forSubStep(0), s.schemas(), bodies.data(),
                           temps);
    // The first byte of the mass schema carries its type, so it must be cleared once the masses
    // are in the accumulator. In a little-endian float this is the lowest mantissa byte, which is
    // 0 for 2.0 anyway, so the value stays exact.
    EXPECT_EQ(reinterpret_cast<const zvUint8*>(&bodies[1].m_invMasses)[0], 0);
    EXPECT_EQ(bodies[1].m_invMasses.getComponent<0>(), 2.0f);
    // Impulse 2 times the new inverse mass 3. The default unit mass would give 2.
    expectClose(bodies[1].m_linearVel.getComponent<1>(), 6.0f);
    EXPECT_EQ(bodies[2].m_linearVel.getComponent<1>(), 0.0f);
}

TEST(zvpSolveInPass, SetCenterOfMassMovesLinearVelocitiesByTheColumns)
{
    Rows r;
    r.a().m_angularVel.set(1.0f, 2.0f, 0.0f);
    r.a().m_sumAngularVel.set(0.0f, 0.0f, 1.0f);
    auto com = zeroed<zvpJacobianSetCenterOfMassSchema>();
    // Each component of the angular velocity weighs one column: 1 * (0, 1, 0) + 2 * (0, 0, 1) =
    // (0, 1, 2). The summed angular velocity (0, 0, 1) picks the third column and changes the
    // summed linear velocity in the same way.
    com.m_rotationA[0].set(0.0f, 1.0f, 0.0f);
    com.m_rotationA[1].set(0.0f, 0.0f, 1.0f);
    com.m_rotationA[2].set(3.0f, 0.0f, 0.0f);
    zvpSolveSetCenterOfMass(r.m_info, r.m_step, com, r.a(), r.b(), r.m_temps);
    EXPECT_TRUE(r.a().m_linearVel.allExactlyEqual<3>(zvVector4f(0.0f, 1.0f, 2.0f)));
    EXPECT_TRUE(r.a().m_sumLinearVel.allExactlyEqual<3>(zvVector4f(3.0f, 0.0f, 0.0f)));
}

namespace
{
    // The two points push along different axes and have no coupling term, so the y and z
    // velocities of A show the two impulses separately.
    zvpJacobianPairContactSchema pairContact(zvReal rhs0, zvReal rhs1)
    {
        auto p = zeroed<zvpJacobianPairContactSchema>();
        p.m_jac[0] = zvpTest::linearRow(Y, 1.0f, rhs0, 1.0f);
        p.m_jac[1] = zvpTest::linearRow(Z, 1.0f, rhs1, 1.0f);
        return p;
    }
} // namespace

TEST(zvpSolveContacts, PairContactBranches)
{
    struct Case
    {
        const char* m_what;
        zvReal m_rhs[2];
        zvReal m_temps[2];
        zvReal m_applied[2];
    };
    // Stored plus new impulse must not fall below zero at either point. In the second case 0.5 - 1
    // is negative, so point 1 is solved alone and point 0 keeps its 0.5. In the last case both
    // points fail, and point 0 is clamped from -8 to -5, which leaves a total of 0.
    const Case cases[] = {
        {"both push", {1.0f, 2.0f}, {0.0f, 0.0f}, {1.0f, 2.0f}},
        {"point 1 alone", {-1.0f, 2.0f}, {0.5f, 0.0f}, {0.0f, 2.0f}},
        {"point 0 alone", {1.0f, -3.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}},
        {"point 0 alone, clamped", {-8.0f, -3.0f}, {5.0f, 1.0f}, {-5.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Rows r;
        r.m_temps[0].m_impulseApplied = c.m_temps[0];
        r.m_temps[1].m_impulseApplied = c.m_temps[1];
        zvpSolvePairContact(r.m_info, r.m_step, pairContact(c.m_rhs[0], c.m_rhs[1]), r.a(), r.b(), r.m_temps);
        expectClose(r.linear(1), c.m_applied[0], c.m_what);
        expectClose(r.linear(2), c.m_applied[1], c.m_what);
        expectClose(r.t(0), c.m_temps[0] + c.m_applied[0], c.m_what);
        expectClose(r.t(1), c.m_temps[1] + c.m_applied[1], c.m_what);
    }
}

TEST(zvpSolveContacts, FrictionCirclesAndSpheres)
{
    struct Case
    {
        zvReal m_limit;
        zvReal m_scale;
    };
    // The wanted impulses 1.2 and 1.6 have length 2, so limit 1 scales them by 0.5, limit 0
    // removes them and limit 3 leaves them whole. Temp 2 holds the scale.
    const Case circle[] = {{1.0f, 0.5f}, {0.0f, 0.0f}, {3.0f, 1.0f}};
    for (const Case& c : circle)
    {
        Rows r;
        auto f = zeroed<zvpJacobian2dFrictionSchema>();
        f.m_jac[0] = zvpTest::linearRow(Y, 1.0f, 1.2f, 1.0f);
        f.m_jac[1] = zvpTest::linearRow(Z, 1.0f, 1.6f, 1.0f);
        f.m_maxFrictionImpulse = c.m_limit;
        zvpSolve2dFriction(r.m_info, r.m_step, f, r.a(), r.b(), r.m_temps);
        expectClose(r.t(2), c.m_scale);
        expectClose(r.linear(1), 1.2f * c.m_scale);
        expectClose(r.t(1), 1.6f * c.m_scale);
    }

    // The twist counts in the clip unscaled and is halved after it.
    Rows r;
    auto f = zeroed<zvpJacobian3dFrictionSchema>();
    f.m_jac[0] = zvpTest::linearRow(Y, 1.0f, 0.0f, 1.0f);
    f.m_jac[1] = zvpTest::linearRow(Z, 1.0f, 0.0f, 1.0f);
    f.m_twist = zvpTest::angularRow(Y, 1.0f, 4.0f);
    f.m_maxFrictionImpulse = 2.0f;
    f.m_twistScale = 0.5f;
    zvpSolve3dFriction(r.m_info, r.m_step, f, r.a(), r.b(), r.m_temps);
    // Twist 4 against limit 2 gives the ratio 0.5 and a clipped twist of 2, and m_twistScale then
    // makes it 1. Scaling before the clip would give 2 against 2 and a ratio of 1.
    expectClose(r.t(3), 0.5f);
    expectClose(r.t(2), 1.0f);
    expectClose(r.angular(1), 1.0f);
}

TEST(zvpSolveContacts, RollingFrictionSharesOneCircle)
{
    struct Case
    {
        zvReal m_limit;
        zvReal m_rhs[2];
        zvReal m_applied[2];
        zvReal m_ratio;
    };
    // (3, 4) has length 5, so limit 1 gives 0.2, and limit 5 lies right on the circle and cuts
    // nothing. With no wanted impulse the ratio must be 1, not the result of a division by zero.
    const Case cases[] = {{1.0f, {3.0f, 4.0f}, {0.6f, 0.8f}, 0.2f},
                          {5.0f, {3.0f, 4.0f}, {3.0f, 4.0f}, 1.0f},
                          {0.0f, {3.0f, 4.0f}, {0.0f, 0.0f}, 0.0f},
                          {1.0f, {0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f}};
    for (const Case& c : cases)
    {
        Rows r;
        auto f = zeroed<zvpJacobian2dRollingFrictionSchema>();
        f.m_jac[0] = zvpTest::angularRow(Y, 1.0f, c.m_rhs[0]);
        f.m_jac[1] = zvpTest::angularRow(Z, 1.0f, c.m_rhs[1]);
        f.m_maxFrictionImpulse = c.m_limit;
        zvpSolve2dRollingFriction(r.m_info, r.m_step, f, r.a(), r.b(), r.m_temps);
        expectClose(r.angular(1), c.m_applied[0]);
        expectClose(r.angular(2), c.m_applied[1]);
        expectClose(r.t(2), c.m_ratio);
        EXPECT_EQ(r.linear(1), 0.0f);
    }
}

TEST(zvpWheelFrictionSolve, ThePassSolvesTypeFortyThreeWithTheSameCall)
{
    WheelScene direct, passed;
    for (WheelScene* s : {&direct, &passed})
    {
        s->m_axle.m_spinVelocity = 1.0f;
        s->setVelocityA(0.5f, -0.3f);
    }
    zvpTest::SchemaStream stream;
    stream.header(1, 2);
    const zvpJacobianWheelFrictionSchema& stamped = stream.add(S::SCHEMA_TYPE_WHEEL_FRICTION, passed.m_schema);
    stream.add(S::SCHEMA_TYPE_1D_BILATERAL, zvpJacobian1dBilateralSchema{zvpTest::linearRow(Z, 1.0f, 2.0f)});
    stream.end();
    // Takes over the schema bytes as the stream holds them, so both solves read the same input.
    // The copied atom pointer still leads to the other scene and has to be turned back, or both
    // solves would change one axle.
    std::memcpy(static_cast<void*>(&direct.m_schema), &stamped, sizeof(stamped));
    direct.m_schema.m_frictionAtom = &direct.m_atom;

    zvpTest::SolverBodies bodies(2);
    bodies[1] = passed.m_bodies[0];
    bodies[2] = passed.m_bodies[1];
    // The wheel uses the first two temps and the bilateral row the third, so the pass has to move
    // on by two after the wheel.
    zvpSolverElemTemp temps[3] = {{0.0f}, {0.0f}, {0.0f}};
    zvSolver::stepJacobian(passed.m_info, zvSolverStepTemp::forSubStep(0), stream.schemas(), bodies.data(), temps);
    direct.solve();
    // Exact equality is right here, because both ways should do the same arithmetic on the same
    // input.
    EXPECT_EQ(temps[0].m_impulseApplied, direct.m_temps[0].m_impulseApplied);
    EXPECT_EQ(temps[1].m_impulseApplied, direct.m_temps[1].m_impulseApplied);
    EXPECT_EQ(passed.m_axle.m_spinVelocity, direct.m_axle.m_spinVelocity);
    EXPECT_TRUE(bodies[1].m_linearVel.allExactlyEqual<2>(direct.m_bodies[0].m_linearVel));
    // The row after it got its own temp.
    EXPECT_NE(temps[2].m_impulseApplied, 0.0f);
}

// Only the bodies' own velocities (velocity minus summed velocity) are damped, each lane of the row by its own
// damping, before the lanes are summed.
TEST(zvpSolveRows, DampedVelocityErrorWeighsTheOwnVelocityLaneByLane)
{
    Rows r;
    r.a().m_linearVel.set(1.0f, 2.0f, 3.0f);
    r.a().getSumLinearVel().set(0.5f, 0.5f, 0.5f);
    r.a().m_angularVel.set(0.1f, 0.2f, 0.3f);
    r.a().getSumAngularVel().set(0.0f, 0.1f, 0.0f);
    r.b().m_linearVel.set(1.0f, 0.0f, 0.0f);
    r.b().getSumLinearVel().setZero();
    r.b().m_angularVel.set(0.0f, 0.0f, 1.0f);
    r.b().getSumAngularVel().setZero();
    zvp1Lin2AngJacobian row;
    row.m_linear0.set(1.0f, 2.0f, -1.0f, 0.7f);
    row.m_angular[0].set(0.5f, 0.0f, 1.0f, 9.0f);
    // The 9s here and the 100 in the damping sit in w lanes that must stay out of the sum, so
    // using one by mistake would shift the result far off.
    row.m_angular[1].set(1.0f, 1.0f, 1.0f, 9.0f);
    const zvVector4f damping(0.5f, 1.0f, 2.0f, 100.0f);
    // Own lanes: x 1 (0.5 - 1) + 0.5 (0.1) = -0.45, y 2 (1.5) = 3, z -1 (2.5) + 0.3 + 1 = -1.2; damped and
    // summed: -0.225 + 3 - 2.4 = 0.375.
    expectClose(zvpJacobianGetDampedVelocityError(row, zvSimdReal(2.0f), damping, r.a(), r.b()).getReal(),
                2.0 * 0.7 - 0.375, "x from the row");
    expectClose(zvpJacobianGetDampedVelocityError(row, zvSimdReal(2.0f), zvSimdReal(3.0f), damping, r.a(), r.b())
                    .getReal(),
                6.0 - 0.375, "x given");
}
