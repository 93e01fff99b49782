#pragma once

// Time record of one simulation step.

#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(16) zvStepInfo
{
    zvStepInfo() = default;
    /// The delta time is end - start and its inverse 0 for a zero step.
    zvStepInfo(zvReal startTime, zvReal endTime)
        : m_startTime(startTime), m_endTime(endTime), m_deltaTime(endTime - startTime),
          m_invDeltaTime(m_deltaTime == 0.0f ? 0.0f : 1.0f / m_deltaTime)
    {
    }

    zvReal m_startTime;
    zvReal m_endTime;
    zvReal m_deltaTime;
    zvReal m_invDeltaTime;
};
static_assert(sizeof(zvStepInfo) == 16 && alignof(zvStepInfo) == 16);
