/*
 * Checks how the solver settings become the numbers the solver works with. A configuration goes
 * through init first, and setStep then adds the time step and gravity. From that state setQueryIn
 * fills the input for the constraint queries, and makeToiCopy derives a separate info for a time
 * of impact. The last test advances the deactivation flags step by step and records when they
 * flip.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    zvpSolverInfo made(const zvpSolverConfig& config)
    {
        zvpSolverInfo info;
        zvpSolverInfoSetup::init(config, info);
        return info;
    }
} // namespace

TEST(zvpSolverInfoSetup, QuotientsCountsAndViolationLimit)
{
    zvpSolverConfig c;
    c.m_solverTau = 0.6f;
    c.m_solverDamp = 1.2f;
    c.m_solverIterations = 4;
    c.m_solverMicrosteps = 2;
    c.m_maxConstraintViolation = 3.0f;
    c.m_contactRestingVelocity = 0.7f;
    const zvpSolverInfo info = made(c);
    // The friction tau is half of the solver tau, 0.6 / 2 = 0.3, so the quotients built on it are
    // 1.2 / 0.3 = 4 and 0.3 / 1.2 = 0.25.
    EXPECT_FLOAT_EQ(info.m_frictionTau, 0.3f);
    EXPECT_FLOAT_EQ(info.m_tauDivDamp, 0.5f);
    EXPECT_FLOAT_EQ(info.m_dampDivTau, 2.0f);
    EXPECT_FLOAT_EQ(info.m_dampDivFrictionTau, 4.0f);
    EXPECT_FLOAT_EQ(info.m_frictionTauDivDamp, 0.25f);
    // The velocity factor fills the w lane too, so tau / damp can be read from any of the lanes.
    EXPECT_EQ(info.m_integrateVelocityFactor.getComponent<3>(), info.m_tauDivDamp);
    EXPECT_EQ(info.m_invIntegrateVelocityFactor.getComponent<0>(), info.m_dampDivTau);
    EXPECT_EQ(info.m_invNumSteps, 0.25f);
    EXPECT_EQ(info.m_invNumMicroSteps, 0.5f);
    EXPECT_EQ(info.m_maxConstraintViolationSqrd, 9.0f);
    EXPECT_EQ(info.m_contactRestingVelocity, 0.7f);
}

TEST(zvpSolverInfoSetup, DeactivationRecords)
{
    zvpSolverConfig c;
    c.m_gravity.setZero(); // taken as 9.81
    c.m_solverIterations = 2;
    c.m_deactivationReferenceDistance = 0.5f;
    const zvpSolverInfo info = made(c);
    // Classes 0 and 1 get one huge threshold, while class 3 gets the ratio 0.008 / 0.2 = 0.04.
    for (int cls : {0, 1})
        EXPECT_EQ(info.m_deactivationInfo[cls].m_relativeSleepVelocityThreshold, 2.1267625e37f);
    const zvpSolverInfo::DeactivationInfo& d = info.m_deactivationInfo[3];
    EXPECT_FLOAT_EQ(d.m_linearVelocityThresholdInv, 1.0f / (0.017f * 9.81f));
    EXPECT_FLOAT_EQ(d.m_angularVelocityThresholdInv, 1.0f / (0.017f * 9.81f * 0.981f));
    EXPECT_FLOAT_EQ(d.m_slowObjectVelocityMultiplier, 1.0f - 0.2f * 0.008f / 0.017f);
    EXPECT_FLOAT_EQ(d.m_relativeSleepVelocityThreshold, 0.008f / 0.2f);
    // These are squares of the reference distance 0.5 times 1, 4, 2 and 8, that is 0.5, 2, 1 and
    // 4. The order is not ascending.
    EXPECT_FLOAT_EQ(d.m_maxDistSqrd[0], 0.25f);
    EXPECT_FLOAT_EQ(d.m_maxDistSqrd[1], 4.0f);
    EXPECT_FLOAT_EQ(d.m_maxDistSqrd[2], 1.0f);
    EXPECT_FLOAT_EQ(d.m_maxDistSqrd[3], 16.0f);
}

TEST(zvpSolverInfoSetup, StepFieldsAndQueryInput)
{
    zvpSolverConfig c;
    c.m_solverTau = 0.6f;
    c.m_solverDamp = 1.0f;
    c.m_solverIterations = 2;
    c.m_solverMicrosteps = 4;
    c.m_maxConstraintViolation = 2.0f;
    zvpSolverInfo info = made(c);
    // The frame time 0.02 is split over two steps, so m_deltaTime is 0.01 and its inverse 50 * 2 =
    // 100. Gravity gives -10 * 0.01 = -0.1 per sub-step and -0.2 over the frame.
    zvpSolverInfoSetup::setStep(zvVector4f(0.0f, -10.0f, 0.0f), 0.02f, 50.0f, info);
    EXPECT_FLOAT_EQ(info.m_deltaTime, 0.01f);
    EXPECT_FLOAT_EQ(info.m_invDeltaTime, 100.0f);
    EXPECT_FLOAT_EQ(info.m_globalAccelerationPerSubStep.getComponent<1>(), -0.1f);
    EXPECT_FLOAT_EQ(info.m_globalAccelerationPerStep.getComponent<1>(), -0.2f);

    zvpViolatedConstraintArray violated;
    // A count left from an earlier step, which setQueryIn must set back to 0.
    violated.m_numConstraints = 7;
    zvpConstraintQueryIn in;
    zvpSolverInfoSetup::setQueryIn(info, 0.02f, 50.0f, &violated, in);
    // 0.01 over four micro steps is 0.0025, and 1 / (2 * 4) is 0.125. The factors use the inverse
    // sub-step time: 0.6 * 100 = 60, and 0.3 * 100 = 30 for friction. m_frameInvDeltaTime keeps
    // the 50 of the whole frame.
    EXPECT_FLOAT_EQ(in.m_microStepDeltaTime, 0.0025f);
    EXPECT_FLOAT_EQ(in.m_invNumStepsTimesMicroSteps, 0.125f);
    EXPECT_FLOAT_EQ(in.m_rhsFactor, 60.0f);
    EXPECT_FLOAT_EQ(in.m_frictionRhsFactor, 30.0f);
    EXPECT_EQ(in.m_virtMassFactor, 1.0f);
    EXPECT_EQ(in.m_frameInvDeltaTime, 50.0f);
    EXPECT_EQ(in.m_maxConstraintViolationSqrd.getComponent<3>(), 4.0f);
    EXPECT_EQ(violated.m_numConstraints.load(), 0);
    EXPECT_EQ(in.m_beginConstraints, &zvpWriteJacobianHeaderSchema);
}

TEST(zvpSolverInfoSetup, ToiCopy)
{
    zvpSolverInfo world = made(zvpSolverConfig());
    zvpSolverInfoSetup::setStep(zvVector4f(0.0f, -9.8f, 0.0f), 1.0f / 60.0f, 60.0f, world);
    zvpSolverInfo toi;
    zvpSolverInfoSetup::makeToiCopy(world, 0.004f, toi);
    // The copy has its own tau 0.5 and damping 1.4 whatever the world uses, and the quotients
    // follow: 0.5 / 1.4 is about 0.357 and 1.4 / 0.5 = 2.8.
    EXPECT_EQ(toi.m_tau, 0.5f);
    EXPECT_EQ(toi.m_damping, 1.4f);
    EXPECT_EQ(toi.m_frictionTau, 0.25f);
    EXPECT_EQ(toi.m_tauDivDamp, 0.35714287f);
    for (int lane = 0; lane < 4; lane++)
    {
        EXPECT_EQ(toi.m_integrateVelocityFactor.getComponent(lane), 0.35714287f);
        EXPECT_EQ(toi.m_invIntegrateVelocityFactor.getComponent(lane), 2.8f);
    }
    EXPECT_EQ(toi.m_dampDivTau, 2.8f);
    EXPECT_EQ(toi.m_dampDivFrictionTau, 5.6f);
    EXPECT_EQ(toi.m_frictionTauDivDamp, 0.17857143f);
    EXPECT_TRUE(toi.m_globalAccelerationPerSubStep.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    EXPECT_EQ(toi.m_numSteps, 1);
    EXPECT_EQ(toi.m_numMicroSteps, 1);
    EXPECT_EQ(toi.m_invNumMicroSteps, 1.0f);
    // With a single step the given time is used undivided. Gravity is zero in the copy, while the
    // resting velocity still comes from the world.
    EXPECT_EQ(toi.m_deltaTime, 0.004f);
    EXPECT_EQ(toi.m_contactRestingVelocity, world.m_contactRestingVelocity);
}

TEST(zvpSolverInfoSetup, DeactivationFrameFlagsOver33Steps)
{
    zvpSolverInfo info = made(zvpSolverConfig());
    std::vector<int> bit0, bit1, flag1Flips;
    // 33 steps cover two full rounds of the 16-step counter and one step more, so the wrap to 0 is
    // seen twice.
    for (int step = 1; step <= 33; step++)
    {
        const zvpSolverInfo before = info;
        zvpSolverInfoSetup::advanceDeactivationFlags(info);
        // The exclusive or leaves just the bits that flipped in this step.
        const int changed =
            before.m_deactivationNumInactiveFramesSelectFlag0 ^ info.m_deactivationNumInactiveFramesSelectFlag0;
        if (changed & 1)
            bit0.push_back(step);
        if (changed & 2)
            bit1.push_back(step);
        if (before.m_deactivationNumInactiveFramesSelectFlag1 != info.m_deactivationNumInactiveFramesSelectFlag1)
            flag1Flips.push_back(step);
        EXPECT_EQ(info.m_deactivationIntegrateCounter, step % 16) << step;
    }
    // The two bits flip four steps apart and never together. Starting from 00 the pair would read
    // 01, 11, 10 and 00 after steps 4, 8, 12 and 16, while the other flag flips once per round,
    // when the counter wraps.
    EXPECT_EQ(bit0, (std::vector<int>{4, 12, 20, 28}));
    EXPECT_EQ(bit1, (std::vector<int>{8, 16, 24, 32}));
    EXPECT_EQ(flag1Flips, (std::vector<int>{16, 32}));
}
