#pragma once

// The root body of every query chain, and what the broadphase side sees of
// it: its embedded typed handle, whose owner offset leads back here.

#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <cstddef>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>

class zvpCollidable : public zvpCdBody
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpCollidable)

    explicit zvpCollidable(int broadPhaseType = BROAD_PHASE_ENTITY, const void* owner = ZV_NULL);
    /// A root body of shape over a plain transform.
    zvpCollidable(const zvpShape* shape, const zvTransformf* transform, int broadPhaseType = BROAD_PHASE_ENTITY);

    /// Stores the owner of the collidable and points the handle back here.
    void setOwner(const void* owner);
    ZV_FORCE_INLINE const void* getOwner() const { return m_owner; }

    ZV_FORCE_INLINE zvpTypedBroadPhaseHandle* getBroadPhaseHandle() { return &m_broadPhaseHandle; }
    ZV_FORCE_INLINE const zvpTypedBroadPhaseHandle* getBroadPhaseHandle() const { return &m_broadPhaseHandle; }

    /// Offset from the handle to its owner; must lie in -128..126.
    static bool setOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner);

    /// Distance from the embedded handle back to the collidable.
    static constexpr int getHandleOwnerOffset();

    /// Fix-up of a collidable loaded in place: the handle's owner offset.
    void finishLoaded(int finishFlag);

    friend struct zvpCollideClassRecordsAccess;
protected:
    const void* m_owner;
    zvpTypedBroadPhaseHandle m_broadPhaseHandle;
};

// The collidable is not standard-layout (data in base and derived), which
// offsetof supports in practice for this non-virtual, single-base record.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int zvpCollidable::getHandleOwnerOffset() { return -int(offsetof(zvpCollidable, m_broadPhaseHandle)); }
#pragma GCC diagnostic pop
static_assert(zvpCollidable::getHandleOwnerOffset() >= -128 && zvpCollidable::getHandleOwnerOffset() <= 126,
              "the typed handle stores its owner offset in one signed byte");

/// Loader entry points of the plain collidable record (no virtual table).
void zvpCollidable_finishCtor(void* object, int finishFlag);
void zvpCollidable_cleanup(void* object);
