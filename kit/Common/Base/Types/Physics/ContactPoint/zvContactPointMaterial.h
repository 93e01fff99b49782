#pragma once

// Per-contact material: user data, coded friction and impulse limit, and flags.

#include <Common/Base/Math/Types/zvUFloat8.h>

class zvContactPointMaterial
{
public:
    enum FlagEnum
    {
        CONTACT_IS_NEW = 1,
        CONTACT_USES_SOLVER_PATH2 = 2,
        CONTACT_BREAKOFF_OBJECT_ID_SMALLER = 4,
        CONTACT_IS_DISABLED = 8
    };

    zvUlong m_userData;
    zvUFloat8 m_friction;
    zvUint8 m_restitution;
    zvUFloat8 m_maxImpulse;
    zvUint8 m_flags;
};
static_assert(sizeof(zvContactPointMaterial) == 2 * sizeof(void*), "pointer-sized user data, then four bytes");
