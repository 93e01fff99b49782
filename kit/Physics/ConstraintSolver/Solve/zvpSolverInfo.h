#pragma once

// Values every builder and solver shares: stiffness and damping with their
// quotients, sub-step counts, per-step gravity and the deactivation records.
// One per world; a modified copy for time-of-impact solves.

#include <Common/Base/Math/Vector/zvVector4f.h>

struct alignas(16) zvpSolverInfo
{
    /// One record per deactivation class.
    struct DeactivationInfo
    {
        zvReal m_linearVelocityThresholdInv;
        zvReal m_angularVelocityThresholdInv;
        zvReal m_slowObjectVelocityMultiplier;
        zvReal m_relativeSleepVelocityThreshold;
        /// d^2, (4d)^2, (2d)^2, (8d)^2 of the reference distance d.
        zvReal m_maxDistSqrd[4];
    };
    static constexpr int NUM_DEACTIVATION_CLASSES = 6;

    zvReal m_tau;
    zvReal m_damping;
    zvReal m_frictionTau;
    zvVector4f m_globalAccelerationPerSubStep;
    zvVector4f m_globalAccelerationPerStep;
    zvVector4f m_integrateVelocityFactor;
    zvVector4f m_invIntegrateVelocityFactor;
    zvReal m_dampDivTau;
    zvReal m_tauDivDamp;
    zvReal m_dampDivFrictionTau;
    zvReal m_frictionTauDivDamp;
    zvReal m_contactRestingVelocity;
    DeactivationInfo m_deactivationInfo[NUM_DEACTIVATION_CLASSES];
    /// Sub-step delta time and its inverse.
    zvReal m_deltaTime;
    zvReal m_invDeltaTime;
    zvInt32 m_numSteps;
    zvInt32 m_numMicroSteps;
    zvReal m_invNumMicroSteps;
    zvReal m_invNumSteps;
    zvUint8 m_forceCoherentConstraintOrderingInSolver;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag0;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag1;
    zvUint8 m_deactivationIntegrateCounter;
    zvReal m_maxConstraintViolationSqrd;
};
static_assert(sizeof(zvpSolverInfo::DeactivationInfo) == 32);
static_assert(offsetof(zvpSolverInfo, m_integrateVelocityFactor) == 48 &&
              offsetof(zvpSolverInfo, m_invIntegrateVelocityFactor) == 64);
