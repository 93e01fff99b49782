#pragma once

// Casts world rays through a broadphase and keeps only the closest hit of
// each ray in a plain output record, with its root collidable and a
// world-space normal. Built on the caller's stack for one query.

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>

class zvpBroadPhase;
class zvpCollisionFilter;
class zvpRayCollidableFilter;
struct zvpWorldRayCastInput;
struct zvpWorldRayCastOutput;

class alignas(16) zvpSimpleWorldRayCaster : public zvpBroadPhaseCastCollector
{
public:
    zvpSimpleWorldRayCaster() = default;

    /// The output must be reset (no root collidable). A null filter is reported and nothing is cast.
    void castRayUncached(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input,
                         const zvpCollisionFilter* filter, zvpWorldRayCastOutput& output);
    void castRay(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input, const zvpCollisionFilter* filter,
                 const char* aabbCache, zvpWorldRayCastOutput& output);
    /// One output per input; the rays share one AABB cache.
    void castRayGroup(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
                      const zvpCollisionFilter* filter, zvpWorldRayCastOutput* outputs);
    /// The broadphase walks every ray from the first input's from point; each is cast from its own.
    void castRaysFromSinglePoint(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
                                 const zvpCollisionFilter* filter, const char* aabbCache,
                                 zvpWorldRayCastOutput* outputs);

    zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int castIndex) override;

    const zvpWorldRayCastInput* m_input = ZV_NULL;
    const zvpRayCollidableFilter* m_filter = ZV_NULL;
    zvpWorldRayCastOutput* m_result = ZV_NULL;
    zvpShapeRayCastInput m_shapeInput;

private:
    void setup(const zvpWorldRayCastInput* inputs, const zvpCollisionFilter& filter, zvpWorldRayCastOutput* outputs);
    void cast(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
              const char* aabbCache);
};
