#pragma once

// Which sub-step a pass belongs to. Every schema solver that lives in a
// function of its own gets it; the time-of-impact pass uses (0; 0, 0, 0, 0).

#include <Common/Base/Math/Vector/zvVector4f.h>

struct alignas(16) zvSolverStepTemp
{
    /// Sub-step index, counted from 0.
    int m_stepIndex = 0;
    /// m_stepIndex + 1 in all four lanes: the sub-steps begun in this frame.
    zvVector4f m_stepNumber;

    static zvSolverStepTemp forSubStep(int index)
    {
        zvSolverStepTemp step;
        step.m_stepIndex = index;
        step.m_stepNumber.setAll(zvReal(index + 1));
        return step;
    }

    static zvSolverStepTemp forTimeOfImpact()
    {
        zvSolverStepTemp step;
        step.m_stepNumber.setZero();
        return step;
    }
};
