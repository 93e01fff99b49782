#pragma once

// Casts world rays through a broadphase and hands every shape hit to a
// ray-hit collector; the collector's early-out fraction shortens the rest of
// the broadphase walk. Built on the caller's stack for one query.

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>

class zvpBroadPhase;
class zvpCollisionFilter;
class zvpRayCollidableFilter;
class zvpRayHitCollector;
struct zvpWorldRayCastInput;

class alignas(16) zvpWorldRayCaster : public zvpBroadPhaseCastCollector
{
public:
    zvpWorldRayCaster() = default;

    /// The collector must be reset (early-out fraction 1). A null filter is reported and nothing is cast.
    void castRay(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input, const zvpCollisionFilter* filter,
                 const char* aabbCache, zvpRayHitCollector& collector);
    /// Ray i reports to the collector collectorStriding * i bytes after the first; the rays share one AABB cache.
    void castRayGroup(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
                      const zvpCollisionFilter* filter, zvpRayHitCollector* collectors, int collectorStriding);
    /// Every ray starts at the first input's from point and ends at its own input's to point.
    void castRaysFromSinglePoint(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
                                 const zvpCollisionFilter* filter, const char* aabbCache,
                                 zvpRayHitCollector* collectors, int collectorStriding);

    zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int castIndex) override;

    const zvpWorldRayCastInput* m_input = ZV_NULL;
    const zvpRayCollidableFilter* m_filter = ZV_NULL;
    zvpRayHitCollector* m_collectorBase = ZV_NULL;
    /// Bytes between the collectors of consecutive rays; 0 for one ray.
    int m_collectorStriding = 0;
    zvpShapeRayCastInput m_shapeInput;

private:
    void setup(const zvpWorldRayCastInput* inputs, const zvpCollisionFilter& filter, zvpRayHitCollector* collectors,
               int collectorStriding);
    void castOne(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input, const zvpCollisionFilter& filter,
                 const char* aabbCache, zvpRayHitCollector& collector);
};
