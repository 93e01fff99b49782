#pragma once

// Contacts between two capsules (segments with radii).

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvCollideCapsuleUtil
{
    struct ContactPoint
    {
        zvVector4f m_position;         ///< w unused
        zvVector4f m_separatingNormal; ///< from B to A; w the signed surface distance
    };
    static_assert(sizeof(ContactPoint) == 32);

    /// Up to three contacts. Before the call each record's normal w holds the collision tolerance;
    /// a record is written only when its contact is closer than that. Returns the clamp flags of
    /// the closest-segment computation.
    int capsuleCapsuleContacts(const zvVector4f* capsuleA, zvReal radiusA, const zvVector4f* capsuleB, zvReal radiusB,
                               ContactPoint* points);
}
