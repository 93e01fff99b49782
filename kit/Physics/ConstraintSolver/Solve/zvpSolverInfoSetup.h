#pragma once

// What the world does with the solver information: fill it once from its
// configuration, refresh the per-step fields, advance the deactivation frame
// flags, and derive the time-of-impact copy and the builders' query input.

#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>

struct zvpConstraintQueryStepInfo;
class zvpConstraintQueryIn;
struct zvpViolatedConstraintArray;

/// The world configuration values the solver information is made of.
struct zvpSolverConfig
{
    zvVector4f m_gravity = zvVector4f(0.0f, -9.8f, 0.0f, 0.0f);
    zvReal m_solverTau = 0.6f;
    zvReal m_solverDamp = 1.0f;
    zvReal m_contactRestingVelocity = 1.0f;
    /// Sub-steps per frame, >= 1.
    zvInt32 m_solverIterations = 4;
    /// Micro-steps per sub-step, >= 1.
    zvInt32 m_solverMicrosteps = 1;
    zvReal m_deactivationReferenceDistance = 0.02f;
    zvReal m_maxConstraintViolation = ZV_REAL_MAX;
    zvUint8 m_forceCoherentConstraintOrderingInSolver = 0;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag0 = 0;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag1 = 0;
    zvUint8 m_deactivationIntegrateCounter = 0;
};

namespace zvpSolverInfoSetup
{
    /// Everything but the per-step fields, which start at zero.
    void init(const zvpSolverConfig& config, zvpSolverInfo& info);

    /// Gravity per sub-step and per step, sub-step delta time and its inverse.
    void setStep(const zvVector4f& gravity, zvReal frameDeltaTime, zvReal frameInvDeltaTime, zvpSolverInfo& info);

    /// One step of the deactivation frame counter and its flags.
    void advanceDeactivationFlags(zvpSolverInfo& info);

    /// The world's record with the fixed time-of-impact stiffness, no gravity and one step of toiDeltaTime.
    void makeToiCopy(const zvpSolverInfo& world, zvReal toiDeltaTime, zvpSolverInfo& toi);

    void setQueryStepInfo(const zvpSolverInfo& info, zvReal frameDeltaTime, zvReal frameInvDeltaTime,
                          zvpConstraintQueryStepInfo& out);

    /// The step fields of a query input, its tau, damping, violation limit, violated list and
    /// header writer; the count of the violated list is reset.
    void setQueryIn(const zvpSolverInfo& info, zvReal frameDeltaTime, zvReal frameInvDeltaTime,
                    zvpViolatedConstraintArray* violated, zvpConstraintQueryIn& in);
} // namespace zvpSolverInfoSetup
