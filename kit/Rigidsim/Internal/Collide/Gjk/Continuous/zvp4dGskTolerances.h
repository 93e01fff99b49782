#pragma once

#include <Common/Base/Types/zvBaseTypes.h>

/// Tolerances of the time-of-impact search, in normalised step time and world distances.
struct zvp4dGskTolerances
{
    zvReal m_toiSeparation;
    zvReal m_advanceSeparation;
    zvReal m_minTimeStep;
    zvReal m_minToiTimeOffset;
    zvReal m_toiAccuracy;
};
