/*
 * Turns the world configuration into the numbers that the solver and the constraint builders read,
 * and keeps them current. init clears and fills the whole record, so it runs first; setStep then
 * uses the step counts left there to supply sub-step time and gravity. The query functions copy
 * from the record and so belong after setStep, while advanceDeactivationFlags changes nothing but
 * the frame counter and its two flags. makeToiCopy starts from a filled record and replaces
 * stiffness, gravity and stepping, leaving the other values as the world has them.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>

#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

#include <cstring>

namespace
{
    /// Velocity fraction b and sleep constant a of each deactivation class.
    struct ClassConstants
    {
        // Divides in both velocity thresholds and in the slow-object multiplier, so it must not be
        // zero; the first two classes hold a tiny value instead.
        zvReal b;
        // Zero selects s_neverSleeps, because the sleep threshold divides by this value.
        zvReal a;
    };
    constexpr ClassConstants s_classConstants[zvpSolverInfo::NUM_DEACTIVATION_CLASSES] = {
        {1.1920929e-7f, 0.0f}, {1.1920929e-7f, 0.0f}, {0.01f, 0.08f}, {0.017f, 0.2f}, {0.02f, 0.3f}, {0.025f, 0.4f}};

    /// Sleep threshold of the classes that never count as slow.
    constexpr zvReal s_neverSleeps = 2.1267625e37f;

    // Both arguments must be nonzero, since each divides the other. Tau 0.6 with damping 1 gives a
    // friction tau of 0.3, m_tauDivDamp 0.6 and m_dampDivTau about 1.667.
    void setStiffness(zvReal tau, zvReal damping, zvpSolverInfo& info)
    {
        info.m_tau = tau;
        info.m_damping = damping;
        info.m_frictionTau = 0.5f * tau;
        info.m_dampDivTau = damping / tau;
        info.m_tauDivDamp = tau / damping;
        info.m_dampDivFrictionTau = damping / info.m_frictionTau;
        info.m_frictionTauDivDamp = info.m_frictionTau / damping;
        info.m_integrateVelocityFactor.setAll(info.m_tauDivDamp);
        info.m_invIntegrateVelocityFactor.setAll(info.m_dampDivTau);
    }
} // namespace

void zvpSolverInfoSetup::init(const zvpSolverConfig& config, zvpSolverInfo& info)
{
    // Has to come before the other writes, which it would wipe.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    setStiffness(config.m_solverTau, config.m_solverDamp, info);
    info.m_contactRestingVelocity = config.m_contactRestingVelocity;
    info.m_numSteps = config.m_solverIterations;
    info.m_numMicroSteps = config.m_solverMicrosteps;
    info.m_invNumSteps = 1.0f / zvReal(config.m_solverIterations);
    info.m_invNumMicroSteps = 1.0f / zvReal(config.m_solverMicrosteps);
    info.m_forceCoherentConstraintOrderingInSolver = config.m_forceCoherentConstraintOrderingInSolver;
    info.m_deactivationNumInactiveFramesSelectFlag0 = config.m_deactivationNumInactiveFramesSelectFlag0;
    info.m_deactivationNumInactiveFramesSelectFlag1 = config.m_deactivationNumInactiveFramesSelectFlag1;
    info.m_deactivationIntegrateCounter = config.m_deactivationIntegrateCounter;
    info.m_maxConstraintViolationSqrd = config.m_maxConstraintViolation * config.m_maxConstraintViolation;

    zvReal g = config.m_gravity.length<3, ZV_ACCURACY_FULL>().getReal();
    // The thresholds below divide by g, so a world without gravity gets a nominal value here. The
    // gravity that moves bodies comes from setStep and is unaffected.
    if (g == 0.0f)
        g = 9.81f;
    const zvReal h = info.m_invNumSteps;
    const zvReal d = config.m_deactivationReferenceDistance;
    for (int c = 0; c < zvpSolverInfo::NUM_DEACTIVATION_CLASSES; c++)
    {
        const ClassConstants k = s_classConstants[c];
        zvpSolverInfo::DeactivationInfo& di = info.m_deactivationInfo[c];
        // Class 2 (b 0.01, a 0.08) with g 9.8 and four iterations (h 0.25): the inverse thresholds
        // are 1 / 0.098 = 10.2 and 1 / 0.09604 = 10.4, the multiplier is 1 - 0.08 * 0.004 / 0.01 =
        // 0.968 and the sleep threshold is 0.004 / 0.08 = 0.05.
        di.m_linearVelocityThresholdInv = 1.0f / (k.b * g);
        di.m_angularVelocityThresholdInv = 1.0f / (k.b * g * 0.1f * g);
        di.m_slowObjectVelocityMultiplier = 1.0f - k.a * (h * 0.016f) / k.b;
        di.m_relativeSleepVelocityThreshold = k.a == 0.0f ? s_neverSleeps : h * 0.016f / k.a;
        // The scales are not ascending, and readers index by position: d = 0.02 gives 0.0004,
        // 0.0064, 0.0016, 0.0256.
        const zvReal scales[4] = {1.0f, 4.0f, 2.0f, 8.0f};
        for (int i = 0; i < 4; i++)
            di.m_maxDistSqrd[i] = (scales[i] * d) * (scales[i] * d);
    }
}

void zvpSolverInfoSetup::setStep(const zvVector4f& gravity, zvReal frameDeltaTime, zvReal frameInvDeltaTime,
                                 zvpSolverInfo& info)
{
    // A frame of 1/60 s with four sub-steps gives 1/240 s and an inverse of 240. The inverse is
    // scaled from the caller's value, so the two time arguments must match.
    info.m_deltaTime = frameDeltaTime * info.m_invNumSteps;
    info.m_invDeltaTime = zvReal(info.m_numSteps) * frameInvDeltaTime;
    info.m_globalAccelerationPerSubStep.setMul(gravity, zvSimdReal(info.m_deltaTime));
    info.m_globalAccelerationPerStep.setMul(gravity, zvSimdReal(frameDeltaTime));
}

void zvpSolverInfoSetup::advanceDeactivationFlags(zvpSolverInfo& info)
{
    // Starting from zeros, flag 0 becomes 1, 3, 2, 0 after calls 4, 8, 12 and 16, one bit at a
    // time, and flag 1 flips on call 16.
    const int counter = info.m_deactivationIntegrateCounter + 1;
    if ((counter - 4) % 8 == 0)
        info.m_deactivationNumInactiveFramesSelectFlag0 ^= 1;
    if (counter % 8 == 0)
        info.m_deactivationNumInactiveFramesSelectFlag0 ^= 2;
    if (counter % 16 == 0)
    {
        info.m_deactivationIntegrateCounter = 0;
        info.m_deactivationNumInactiveFramesSelectFlag1 ^= 1;
    }
    else
    {
        // Fits the byte: a stored 255 would give 256, a multiple of 16, and take the branch above.
        info.m_deactivationIntegrateCounter = zvUint8(counter);
    }
}

void zvpSolverInfoSetup::makeToiCopy(const zvpSolverInfo& world, zvReal toiDeltaTime, zvpSolverInfo& toi)
{
    // Copy first, since the lines below overwrite parts of it.
    toi = world;
    setStiffness(0.5f, 1.4f, toi);
    toi.m_globalAccelerationPerSubStep.setZero();
    toi.m_globalAccelerationPerStep.setZero();
    toi.m_numSteps = 1;
    toi.m_numMicroSteps = 1;
    toi.m_invNumSteps = 1.0f;
    toi.m_invNumMicroSteps = 1.0f;
    toi.m_deltaTime = toiDeltaTime;
    // A zero-length step gets a zero inverse, which also zeroes the right-hand-side factors
    // derived from it.
    toi.m_invDeltaTime = toiDeltaTime > 0.0f ? 1.0f / toiDeltaTime : 0.0f;
}

void zvpSolverInfoSetup::setQueryStepInfo(const zvpSolverInfo& info, zvReal frameDeltaTime, zvReal frameInvDeltaTime,
                                          zvpConstraintQueryStepInfo& out)
{
    out.m_substepDeltaTime = info.m_deltaTime;
    out.m_microStepDeltaTime = info.m_invNumMicroSteps * info.m_deltaTime;
    out.m_substepInvDeltaTime = info.m_invDeltaTime;
    out.m_frameDeltaTime = frameDeltaTime;
    out.m_frameInvDeltaTime = frameInvDeltaTime;
    out.m_invNumSteps = info.m_invNumSteps;
    out.m_invNumStepsTimesMicroSteps = info.m_invNumMicroSteps * info.m_invNumSteps;
    // An inverse sub-step time of 240 with tau 0.6 and damping 1 gives 144, and 72 for friction.
    out.m_rhsFactor = info.m_invDeltaTime * info.m_tauDivDamp;
    out.m_virtMassFactor = info.m_damping;
    out.m_frictionRhsFactor = info.m_invDeltaTime * info.m_frictionTauDivDamp;
}

void zvpSolverInfoSetup::setQueryIn(const zvpSolverInfo& info, zvReal frameDeltaTime, zvReal frameInvDeltaTime,
                                    zvpViolatedConstraintArray* violated, zvpConstraintQueryIn& in)
{
    setQueryStepInfo(info, frameDeltaTime, frameInvDeltaTime, in);
    in.m_tau = info.m_tau;
    in.m_damping = info.m_damping;
    in.m_maxConstraintViolationSqrd.setAll(info.m_maxConstraintViolationSqrd);
    in.m_violatedConstraints = violated;
    // The list is optional; a null pointer is passed on as it is.
    if (violated)
        violated->reset();
    in.m_beginConstraints = zvpWriteJacobianHeaderSchema;
}
