#pragma once

// The root body of every query chain, and what the broadphase side sees of
// it: its embedded typed handle (whose owner offset leads back here), the
// cache of child-shape boxes for large collections and the allowed
// penetration depth. The owning entity or phantom lies a signed byte
// distance away.

#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidableBoundingVolumeData.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <cstddef>

class zvpCollidable : public zvpCdBody
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpCollidable)

    typedef zvpCollidableBoundingVolumeData BoundingVolumeData;

    /// Reasons for colliding on the main processor only, kept for stored data.
    enum ForceCollideOntoPpuReasons
    {
        FORCE_PPU_USER_REQUEST = 1,
        FORCE_PPU_SHAPE_REQUEST = 2,
        FORCE_PPU_MODIFIER_REQUEST = 4,
        FORCE_PPU_SHAPE_UNCHECKED = 8
    };

    /// Child counts above this do not fit the box cache.
    static constexpr int MAX_CACHED_CHILDREN = 0xFFFF;

    /// owner null: the collidable is its own owner (offset 0).
    explicit zvpCollidable(int broadPhaseType = BROAD_PHASE_ENTITY, const void* owner = ZV_NULL);
    /// A root body of shape over a plain transform.
    zvpCollidable(const zvpShape* shape, const zvTransformf* transform, int broadPhaseType = BROAD_PHASE_ENTITY);
    ~zvpCollidable();

    zvpCollidable(const zvpCollidable&) = delete;
    zvpCollidable& operator=(const zvpCollidable&) = delete;

    /// Stores the owner as a byte offset (it must lie within -128..127 bytes); false when it does not,
    /// null makes the collidable its own owner.
    bool setOwner(const void* owner);
    /// The owner object: this collidable's address plus the offset.
    ZV_FORCE_INLINE void* getOwner() const
    {
        return const_cast<char*>(reinterpret_cast<const char*>(this)) + m_ownerOffset;
    }

    ZV_FORCE_INLINE zvpTypedBroadPhaseHandle* getBroadPhaseHandle() { return &m_broadPhaseHandle; }
    ZV_FORCE_INLINE const zvpTypedBroadPhaseHandle* getBroadPhaseHandle() const { return &m_broadPhaseHandle; }
    ZV_FORCE_INLINE zvReal getAllowedPenetrationDepth() const { return m_allowedPenetrationDepth; }
    ZV_FORCE_INLINE void setAllowedPenetrationDepth(zvReal d) { m_allowedPenetrationDepth = d; }

    /// Offset from the handle to its owner (zvpTypedBroadPhaseHandle::setOwner).
    static bool setOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner);

    /// Distance from the embedded handle back to the collidable.
    static constexpr int getHandleOwnerOffset();

    /// Room in the child-box cache for n children (at most 0xFFFF); false when refused.
    bool allocateBoundingVolumeData(int numChildren);
    void freeBoundingVolumeData();

    /// Warns about shape set-ups that collide slowly; true when nothing was warned.
    bool checkPerformance() const;

    /// Fix-up of a collidable loaded in place: the handle's owner offset.
    void finishLoaded(int finishFlag);

public:
    zvInt8 m_ownerOffset;
    zvUint8 m_forceCollideOntoPpu;
    zvUint16 m_shapeSizeOnSpu;
    zvpTypedBroadPhaseHandle m_broadPhaseHandle;
    BoundingVolumeData m_boundingVolumeData;
    zvReal m_allowedPenetrationDepth;

private:
    bool checkBoundingVolumeData() const;
};

// The collidable is not standard-layout (data in base and derived), which
// offsetof supports in practice for this non-virtual, single-base record.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int zvpCollidable::getHandleOwnerOffset()
{
    return -int(offsetof(zvpCollidable, m_broadPhaseHandle));
}
static_assert(offsetof(zvpCollidable, m_ownerOffset) == 32 && offsetof(zvpCollidable, m_broadPhaseHandle) == 36 &&
                  offsetof(zvpCollidable, m_boundingVolumeData) == 48 &&
                  offsetof(zvpCollidable, m_allowedPenetrationDepth) == 104 && sizeof(zvpCollidable) == 112,
              "zvpCollidable layout (64-bit): body, owner offset, flags, handle, box cache, penetration depth");
#pragma GCC diagnostic pop
static_assert(zvpCollidable::getHandleOwnerOffset() >= -128 && zvpCollidable::getHandleOwnerOffset() <= 126,
              "the typed handle stores its owner offset in one signed byte");

/// Loader entry points of the plain collidable record (no virtual table).
void zvpCollidable_finishCtor(void* object, int finishFlag);
void zvpCollidable_cleanup(void* object);
