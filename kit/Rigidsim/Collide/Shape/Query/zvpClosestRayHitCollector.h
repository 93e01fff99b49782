#pragma once

// Keeps the nearest hit of a ray cast, with its key path and root collidable.

#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvpClosestRayHitCollector : public zvpRayHitCollector
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpClosestRayHitCollector);

    ZV_FORCE_INLINE zvpClosestRayHitCollector() { reset(); }

    /// Takes the hit when it is strictly nearer than the one held (ties keep the first).
    void addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit) override;

    ZV_FORCE_INLINE void reset()
    {
        zvpRayHitCollector::reset();
        m_rayHit.reset();
    }
    ZV_FORCE_INLINE bool hasHit() const { return m_rayHit.hasHit(); }
    ZV_FORCE_INLINE const zvpWorldRayCastOutput& getHit() const { return m_rayHit; }

    zvpWorldRayCastOutput m_rayHit;
};
