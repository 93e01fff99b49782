#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    /// One wheel against a body B: forward row along x, side row along y, no lever arms, so A's velocity
    /// change shows the impulses times A's inverse mass.
    struct WheelScene
    {
        zvpSolverInfo m_info;
        zvpVelocityAccumulator m_bodies[2];
        zvpJacobianWheelFrictionSchema m_schema;
        zvpWheelFrictionConstraintAtom m_atom;
        zvpWheelFrictionConstraintAtomAxle m_axle;
        zvpSolverElemTemp m_temps[2] = {{0.0f}, {0.0f}};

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
            m_bodies[1].m_invMasses.set(0.3f, 0.2f, 0.1f, 0.25f);
            std::memset(static_cast<void*>(&m_schema), 0, sizeof(m_schema));
            m_schema.m_jac[0].m_linear0.set(1, 0, 0, 0);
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
            m_axle.m_numWheelsOnGround = 1;
            m_axle.m_invInertia = 2.0f;
            m_axle.m_inertia = 0.5f;
            m_axle.m_impulseScaling = 1.0f;
            m_axle.m_impulseMax = 1e30f;
        }

        void setVelocityA(zvReal vx, zvReal vy) { m_bodies[0].m_linearVel.set(vx, vy, 0.0f); }
        void solve() { zvpSolveWheelFrictionSchema(m_info, m_schema, m_bodies[0], m_bodies[1], m_temps); }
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
        const double kf = 0.8, ks = 1.5, c = -0.2, r0 = -0.5, r1 = 0.3;
        double spin = fixed ? 0.0 : 1.0 + 3.0 * 2.0 / 60.0;
        const double v = spin * 0.4 + r0;
        const double e = fixed ? v * kf + c * r1 : 0.5 * (v + c * r1 / kf) * kf / (0.4 * kf + 0.5);
        const double d = ks * r1 - c * (e - c * r1) / kf;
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
    s.solve();
    EXPECT_EQ(std::memcmp(&massesB, &s.m_bodies[1].m_invMasses, sizeof(massesB)), 0);
    EXPECT_EQ(s.m_temps[0].m_impulseApplied, 0.0f);
    EXPECT_EQ(s.m_temps[1].m_impulseApplied, 0.0f);
    EXPECT_EQ(s.dvA(0), 0.0);
    EXPECT_EQ(s.m_bodies[1].m_angularVel.lengthSquared<3>().getReal(), 0.0f);
}

TEST(zvpWheelFrictionSolve, TheFrictionCircleMovesTheRestIntoSlip)
{
    WheelScene probe(1.0f, 1.0f, 0.0f);
    probe.m_axle.m_isFixed = true;
    probe.setVelocityA(-3.0f, 4.0f); // e = 3, d = -4, L = 5
    probe.solve();
    ASSERT_NEAR(probe.m_temps[0].m_impulseApplied, 3.0f, 1e-6f);

    WheelScene s(1.0f, 1.0f, 0.0f, 2.5f);
    s.m_axle.m_isFixed = true;
    s.setVelocityA(-3.0f, 4.0f);
    s.solve();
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
    s.m_axle.m_numWheelsOnGround = 2;
    const double kick = 3.0 * 2.0 / 60.0 / 3.0;
    for (int call = 1; call <= 5; call++)
        s.solve();
    EXPECT_EQ(s.m_axle.m_wheelsSolved, 5);
    EXPECT_EQ(s.m_axle.m_stepsSolved, 0);
    s.solve();
    EXPECT_EQ(s.m_axle.m_wheelsSolved, 0);
    EXPECT_EQ(s.m_axle.m_stepsSolved, 1);
    EXPECT_NEAR(s.m_axle.m_sumVelocity, 6 * kick * 0.9, 1e-5);
    EXPECT_NEAR(s.m_axle.m_spinVelocity, 6 * kick * 1.9, 1e-5);
    const double before = s.m_axle.m_spinVelocity, sum = s.m_axle.m_sumVelocity;
    for (int call = 1; call <= 6; call++)
        s.solve();
    EXPECT_EQ(s.m_axle.m_wheelsSolved, 0);
    EXPECT_EQ(s.m_axle.m_stepsSolved, 0);
    EXPECT_EQ(s.m_axle.m_sumVelocity, 0.0f);
    EXPECT_NEAR(s.m_axle.m_spinVelocity, before + 6 * kick - sum, 1e-5);
}

// Counts outside 1..numWheels are reported; counts below 1 still fold once per sub-step, so the
// counters never run on across frames.
TEST(zvpWheelFrictionSolve, BadCountsAreReportedAndStillFold)
{
    struct Case
    {
        int onGround, microSteps, foldAfter;
        bool reported;
    } cases[] = {{0, 3, 3, true}, {3, 1, 3, true}, {2, 0, 2, false}, {0, 0, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.onGround * 10 + c.microSteps);
        WheelScene s;
        s.m_axle.m_numWheelsOnGround = c.onGround;
        s.m_info.m_numMicroSteps = c.microSteps;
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
        zvReal kf, inertia;
    } cases[] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.8f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inertia);
        WheelScene s(c.kf);
        s.m_axle.m_inertia = c.inertia;
        s.m_atom.m_radius = c.kf == 0.0f ? 0.4f : 0.0f;
        s.setVelocityA(0.5f, -0.3f);
        for (int call = 0; call < 3; call++)
            s.solve();
        EXPECT_TRUE(std::isfinite(s.m_axle.m_spinVelocity));
        EXPECT_TRUE(std::isfinite(s.m_axle.m_sumVelocity));
    }
}
