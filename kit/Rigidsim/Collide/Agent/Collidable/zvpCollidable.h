#pragma once

// What the broadphase side sees of a collidable: its embedded typed handle,
// whose owner offset leads back here.

#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>

class zvpCollidable
{
public:
    explicit zvpCollidable(int broadPhaseType = BROAD_PHASE_ENTITY, const void* owner = ZV_NULL);

    /// Stores the owner of the collidable and points the handle back here.
    void setOwner(const void* owner);
    ZV_FORCE_INLINE const void* getOwner() const { return m_owner; }

    ZV_FORCE_INLINE zvpTypedBroadPhaseHandle* getBroadPhaseHandle() { return &m_broadPhaseHandle; }
    ZV_FORCE_INLINE const zvpTypedBroadPhaseHandle* getBroadPhaseHandle() const { return &m_broadPhaseHandle; }

    /// Offset from the handle to its owner; must lie in -128..126.
    static bool setOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner);

protected:
    const void* m_owner;
    zvpTypedBroadPhaseHandle m_broadPhaseHandle;
};
