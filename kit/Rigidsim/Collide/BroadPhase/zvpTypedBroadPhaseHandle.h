#pragma once

// A broadphase handle that knows what kind of object owns it and where that
// owner lies: the owner embeds the handle and stores the byte distance.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandle.h>

enum zvpBroadPhaseType
{
    BROAD_PHASE_INVALID = 0,
    BROAD_PHASE_ENTITY = 1,
    BROAD_PHASE_PHANTOM = 2,
    BROAD_PHASE_BORDER = 3,
    BROAD_PHASE_MAX_ID = 4
};

/// Rows and columns of the typed dispatcher's table.
#define ZV_MAX_BROADPHASE_TYPE 8

class zvpTypedBroadPhaseHandle : public zvpBroadPhaseHandle
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpTypedBroadPhaseHandle)

    /// Owner offset value that means "not set".
    static constexpr zvInt8 OFFSET_INVALID = 127;

    ZV_FORCE_INLINE explicit zvpTypedBroadPhaseHandle(int type)
        : m_type(zvInt8(type)), m_ownerOffset(OFFSET_INVALID), m_objectQualityType(-1), m_collisionFilterInfo(0)
    {
    }

    ZV_FORCE_INLINE int getType() const { return m_type; }
    ZV_FORCE_INLINE void setType(int type) { m_type = zvInt8(type); }
    ZV_FORCE_INLINE bool isOwnerSet() const { return m_ownerOffset != OFFSET_INVALID; }
    /// The owner's address: this handle's address plus the stored offset.
    ZV_FORCE_INLINE void* getOwner() const
    {
        return const_cast<char*>(reinterpret_cast<const char*>(this)) + m_ownerOffset;
    }
    /// Stores owner - this; the distance must lie in -127..126 (127 means not set).
    bool setOwner(const void* owner);

    ZV_FORCE_INLINE zvUint32 getCollisionFilterInfo() const { return m_collisionFilterInfo; }
    ZV_FORCE_INLINE void setCollisionFilterInfo(zvUint32 info) { m_collisionFilterInfo = info; }

public:
    zvInt8 m_type;
    /// Signed byte distance from the handle to its owner; not serialised.
    zvInt8 m_ownerOffset;
    zvInt8 m_objectQualityType;
    zvUint32 m_collisionFilterInfo;
};

static_assert(sizeof(zvpTypedBroadPhaseHandle) == 12, "typed handle layout");
