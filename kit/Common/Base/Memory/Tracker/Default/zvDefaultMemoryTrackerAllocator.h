#pragma once

// The allocator slot of the default tracker's maps. The creator of a tracker
// fills it before construction; an unset slot means the process's static
// malloc allocator, which is never tracked itself.

#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>

struct zvDefaultMemoryTrackerAllocator
{
    /// Process-wide; null falls back to the static malloc allocator.
    static inline zvMemoryAllocator* s_allocator = ZV_NULL;

    static ZV_FORCE_INLINE zvMemoryAllocator& get()
    {
        return s_allocator ? *s_allocator : *zvMallocAllocator::s_defaultMallocAllocator;
    }
};
