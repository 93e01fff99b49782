#pragma once

// The collidable behind a broadphase handle that a world cast reaches.

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

/// Null, with a report, when the handle's owner was never set: its offset would lead to a wrong address.
ZV_FORCE_INLINE const zvpCollidable* zvpCastCollidable(const zvpBroadPhaseHandle* handle)
{
    const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
    if (ZV_UNLIKELY(!typed->isOwnerSet()))
    {
        ZV_ASSERT(0xFE456F35, false, "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
        return ZV_NULL;
    }
    return static_cast<const zvpCollidable*>(typed->getOwner());
}
