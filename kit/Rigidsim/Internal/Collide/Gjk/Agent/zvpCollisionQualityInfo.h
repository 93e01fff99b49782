#pragma once

// Per-pair collision quality settings read by the agents.

#include <Common/Base/Types/zvBaseTypes.h>

#include <cstddef>

struct alignas(16) zvpCollisionQualityInfo
{
    zvReal m_keepDistance;
    /// Creation distance of a new point whose features hold four vertices.
    zvReal m_createDistance;
    /// Creation distance of every other new point.
    zvReal m_dubiousDistance;
    zvReal m_rejectManyDistance;
    zvInt32 m_continuous;
    zvUint8 m_simplifiedToi;
    zvReal m_separationLimit;
    zvReal m_separationLimitPerToi;
    zvReal m_safeTimeFactor;
    zvReal m_minTimeFactor;
    zvReal m_toiSeparationLimit;
    zvReal m_toiSeparationLimitPerToi;
    zvReal m_toiAccuracyFactor;
    zvReal m_separationCap;
    zvReal m_toiTimeLimit;
    zvUint16 m_constraintPriority;
    zvUint8 m_enableToiWeldRejection;
    /// A time-of-impact solve counts a constraint of this quality as violated when its approach over the rest
    /// of the step would go deeper than this share of the allowed penetration depth.
    zvReal m_toiViolationFactor;
};
static_assert(offsetof(zvpCollisionQualityInfo, m_enableToiWeldRejection) == 62 &&
              offsetof(zvpCollisionQualityInfo, m_toiViolationFactor) == 64);
