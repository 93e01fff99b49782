#pragma once

// The AABB cache that a group of rays shares: the broadphase's cache of the
// box around every ray, on the thread's stack for the group's casts.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>

class zvpRayGroupCache
{
public:
    zvpRayGroupCache(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs)
        : m_size((broadPhase.getAabbCacheSize() + 127) & ~127)
    {
        zvAabb aabb;
        aabb.setEmpty();
        for (int i = 0; i < numInputs; ++i)
        {
            aabb.includePoint(inputs[i].m_from);
            aabb.includePoint(inputs[i].m_to);
        }
        m_cache = static_cast<char*>(zvMemoryRouter::getInstance().stack().allocateBlock(m_size));
        broadPhase.calcAabbCacheForAabb(aabb, m_cache);
    }
    ~zvpRayGroupCache() { zvMemoryRouter::getInstance().stack().freeBlock(m_cache, m_size); }
    zvpRayGroupCache(const zvpRayGroupCache&) = delete;
    zvpRayGroupCache& operator=(const zvpRayGroupCache&) = delete;

    const char* get() const { return m_cache; }

private:
    int m_size;
    char* m_cache;
};
