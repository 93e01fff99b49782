#pragma once

// Solver-side properties of a contact point: last step's solver results, the
// point's material, the solver's distance offset and the shape keys of both
// bodies. In a contact atom the records are packed at the atom's own striding
// (20 bytes plus 4 per shape key); a record outside an atom carries 321.0 as
// its solver distance.

#include <Common/Base/Math/Types/zvUFloat8.h>
#include <Common/Base/Types/zvBaseTypes.h>

#include <cstddef>

struct zvpContactPointProperties
{
    /// Bit values of m_flags.
    enum Flags : zvUint8
    {
        CONTACT_IS_NEW = 1,
        CONTACT_USES_SOLVER_PATH2 = 2,
        CONTACT_BREAKOFF_OBJECT_ID_SMALLER = 4,
        CONTACT_IS_DISABLED = 8
    };

    /// Impulse of the last solve (the solver results start here).
    zvReal m_impulseApplied;
    /// Right-hand side residual the export writes back.
    zvReal m_internalSolverData;
    zvUint32 m_userData;
    zvUFloat8 m_friction;
    /// Restitution x 128, truncated.
    zvUint8 m_restitution;
    /// 0: no limit.
    zvUFloat8 m_maxImpulse;
    zvUint8 m_flags;
    /// The contact builder's distance offset, at most -zvSimdReal_Eps after a build.
    zvReal m_solverDistance;
    /// Shape keys of body A's chain, then body B's.
    zvUint32 m_extendedUserDatas[7];
};
static_assert(sizeof(zvpContactPointProperties) == 48 && offsetof(zvpContactPointProperties, m_userData) == 8 &&
              offsetof(zvpContactPointProperties, m_friction) == 12 &&
              offsetof(zvpContactPointProperties, m_flags) == 15 &&
              offsetof(zvpContactPointProperties, m_solverDistance) == 16);
