#pragma once

// Friction memory of one contact constraint, inside its contact atom: the
// solver's export writes it after a step, the contact builder reads it in the
// next one.

#include <Common/Base/Math/Types/zvHalf.h>

#include <cstddef>

struct zvpSimpleContactConstraintDataInfo
{
    /// Bit values of m_flags.
    enum Flags : zvUint16
    {
        /// Set when a point is added or removed: the friction anchor's radius is measured again.
        ZV_FLAG_RECOMPUTE_RADIUS = 4
    };

    zvUint16 m_flags;
    /// World axis (0, 1, 2) the friction directions are built from; 3 in a new atom.
    zvUint16 m_biNormalAxis;
    zvHalf m_rollingFrictionMultiplier;
    /// Squared rolling-friction impulse of the last step.
    zvHalf m_internalData1;
    /// Right-hand sides of the two rolling-friction rows.
    zvHalf m_rhsRolling[2];
    /// Mean distance of the points from the friction anchor.
    zvReal m_contactRadius;
    /// 0: squared friction impulse; 1: twist residual; 2, 3: residuals of the two friction rows.
    zvReal m_data[4];
};
static_assert(sizeof(zvpSimpleContactConstraintDataInfo) == 32 &&
              offsetof(zvpSimpleContactConstraintDataInfo, m_internalData1) == 6 &&
              offsetof(zvpSimpleContactConstraintDataInfo, m_rhsRolling) == 8 &&
              offsetof(zvpSimpleContactConstraintDataInfo, m_contactRadius) == 12 &&
              offsetof(zvpSimpleContactConstraintDataInfo, m_data) == 16);
