#pragma once

// A linear cast of one collidable through the world: where its origin ends
// and how much overlap at the end and at the start still counts as a hit.

#include <Common/Base/Math/Vector/zvVector4f.h>

struct alignas(16) zvpLinearCastInput
{
    /// End of the sweep; left for the caller.
    zvVector4f m_to;
    float m_maxExtraPenetration = 1.1920929e-7f;
    float m_startPointTolerance = 1.1920929e-7f;
};
