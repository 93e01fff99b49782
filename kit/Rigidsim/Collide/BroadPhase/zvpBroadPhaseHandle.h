#pragma once

// How an object is known to a broadphase: the index of its node there.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvpBroadPhaseHandle
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpBroadPhaseHandle)

    ZV_FORCE_INLINE zvpBroadPhaseHandle() : m_id(0) {}

    /// Node index inside the broadphase holding the object; 0 = in none.
    /// Rewritten by the broadphase whenever it renumbers its nodes.
    zvUint32 m_id;
};
