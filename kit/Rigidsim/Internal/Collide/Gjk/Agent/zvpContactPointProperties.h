#pragma once

// Solver-side properties of a contact point: last step's solver results, the
// point's material and the solver's distance offset, followed by the shape
// keys of both bodies. In a contact atom the records are packed at the atom's
// own striding (20 bytes plus 4 per shape key); a record outside an atom
// carries 321.0 as its solver distance.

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

    /// Marks a record that lives outside an atom.
    static constexpr zvReal OUTSIDE_ATOM_MARKER = 321.0f;

    /// The shape keys behind the fixed part: body A's chain, then body B's.
    ZV_FORCE_INLINE zvUint32* getExtendedUserDatas() { return reinterpret_cast<zvUint32*>(this + 1); }
    ZV_FORCE_INLINE const zvUint32* getExtendedUserDatas() const { return reinterpret_cast<const zvUint32*>(this + 1); }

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
};
static_assert(sizeof(zvpContactPointProperties) == 20 && offsetof(zvpContactPointProperties, m_userData) == 8 &&
              offsetof(zvpContactPointProperties, m_friction) == 12 &&
              offsetof(zvpContactPointProperties, m_restitution) == 13 &&
              offsetof(zvpContactPointProperties, m_maxImpulse) == 14 &&
              offsetof(zvpContactPointProperties, m_flags) == 15 &&
              offsetof(zvpContactPointProperties, m_solverDistance) == 16);

/// A properties record outside an atom with room for the seven shape keys a time of impact keeps.
struct zvpToiContactPointProperties : public zvpContactPointProperties
{
    static constexpr int MAX_USER_DATAS = 7;
    zvUint32 m_extendedUserDatas[MAX_USER_DATAS];
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(zvpToiContactPointProperties) == 48 &&
              offsetof(zvpToiContactPointProperties, m_extendedUserDatas) == 20);
#pragma GCC diagnostic pop
