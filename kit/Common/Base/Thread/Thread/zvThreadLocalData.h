#pragma once

// A pointer with one value per thread, held in a thread-local slot.
// Failing to get, set or free the slot stops at a breakpoint trap: the kit
// cannot go on without its per-thread state.

#include <Common/Base/System/Platform/zvPlatform.h>

template <typename T>
class zvThreadLocalData
{
public:
    zvThreadLocalData() : m_slot(zvPlatform::allocThreadSlot())
    {
        if (m_slot == zvPlatform::INVALID_THREAD_SLOT)
        {
            zvPlatform::breakpointTrap("zvThreadLocalData: no thread-local slot left");
        }
    }

    ~zvThreadLocalData()
    {
        if (!zvPlatform::freeThreadSlot(m_slot))
        {
            zvPlatform::breakpointTrap("zvThreadLocalData: freeing the thread-local slot failed");
        }
    }

    zvThreadLocalData(const zvThreadLocalData&) = delete;
    zvThreadLocalData& operator=(const zvThreadLocalData&) = delete;

    ZV_FORCE_INLINE T* getValue() const { return static_cast<T*>(zvPlatform::getThreadSlot(m_slot)); }

    ZV_FORCE_INLINE void setValue(T* value)
    {
        if (!zvPlatform::setThreadSlot(m_slot, const_cast<void*>(static_cast<const void*>(value))))
        {
            zvPlatform::breakpointTrap("zvThreadLocalData: setting the thread-local value failed");
        }
    }

private:
    zvUint32 m_slot;
};
