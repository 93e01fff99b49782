/*
 * Records an owner's position as a signed byte distance from the handle; a refused distance leaves
 * the earlier offset in place.
 */
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>

#include <Common/Base/System/Error/zvError.h>

bool zvpTypedBroadPhaseHandle::setOwner(const void* owner)
{
    const zvLong offset = zvLong(reinterpret_cast<const char*>(owner) - reinterpret_cast<const char*>(this));
    // 127 is refused too, because it marks an unset owner.
    if (offset < -127 || offset >= OFFSET_INVALID)
    {
        ZV_ASSERT(0xFE456F34, false,
                  "Can't store offset to typed broadphase handle owner (more than 128 bytes difference).");
        return false;
    }
    m_ownerOffset = zvInt8(offset);
    return true;
}
