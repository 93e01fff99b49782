/*
 * Sends one or more rays through a broadphase and writes what each ray hits straight into its own
 * output record. Every public cast first rejects a null filter, then calls setup to store the
 * inputs, filter and outputs in members, then cast, which hands this object to the broadphase as
 * its collector. The broadphase calls back addBroadPhaseHandle, which finds its ray and output
 * through those members. Setup must therefore come before cast, and one object cannot serve two
 * casts at once.
 */
#include <Rigidsim/Collide/Query/CastUtil/zvpSimpleWorldRayCaster.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpCastCollidable.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpRayGroupCache.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>

void zvpSimpleWorldRayCaster::setup(const zvpWorldRayCastInput* inputs, const zvpCollisionFilter& filter,
                                    zvpWorldRayCastOutput* outputs)
{
    m_input = inputs;
    m_filter = &filter;
    m_result = outputs;
    // The first input's flag decides for the whole batch; a different flag in a later input has no
    // effect.
    m_shapeInput.m_rayShapeCollectionFilter = inputs[0].m_enableShapeCollectionFilter ? &filter : ZV_NULL;
}

void zvpSimpleWorldRayCaster::cast(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
                                   const char* aabbCache)
{
    zvpBroadPhase::zvpCastRayInput rayInput;
    rayInput.m_from = inputs[0].m_from;
    rayInput.m_numCasts = numInputs;
    // End points are read in place: ray i ends i * sizeof(zvpWorldRayCastInput) bytes after the
    // first m_to, so the inputs must be one contiguous array that outlives the cast.
    rayInput.m_toBase = &inputs[0].m_to;
    rayInput.m_toStriding = int(sizeof(zvpWorldRayCastInput));
    rayInput.m_aabbCacheInfo = aabbCache;
    broadPhase.castRay(rayInput, this, 0);
}

void zvpSimpleWorldRayCaster::castRayUncached(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input,
                                              const zvpCollisionFilter* filter, zvpWorldRayCastOutput& output)
{
    if (!filter)
    {
        ZV_ASSERT(0x13DDC6C1, false, "You need to specify a valid filter");
        return;
    }
    // A stale record would mislead the callback, which returns m_hitFraction even for skipped
    // collidables and sets m_rootCollidable only on a hit.
    ZV_ASSERT(0x41FD5DB8, output.m_rootCollidable == ZV_NULL, "Your output has not been reset");
    ZV_TIMER_BEGIN("TtRayCastSimpl");
    setup(&input, *filter, &output);
    cast(broadPhase, &input, 1, ZV_NULL);
    ZV_TIMER_END();
}

void zvpSimpleWorldRayCaster::castRay(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input,
                                      const zvpCollisionFilter* filter, const char* aabbCache,
                                      zvpWorldRayCastOutput& output)
{
    if (!filter)
    {
        ZV_ASSERT(0x2D198B3B, false, "You need to specify a valid filter");
        return;
    }
    ZV_ASSERT(0x3F9759A2, output.m_rootCollidable == ZV_NULL, "Your output has not been reset");
    ZV_TIMER_BEGIN("TtRayCstCchSim");
    setup(&input, *filter, &output);
    cast(broadPhase, &input, 1, aabbCache);
    ZV_TIMER_END();
}

void zvpSimpleWorldRayCaster::castRayGroup(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs,
                                           int numInputs, const zvpCollisionFilter* filter,
                                           zvpWorldRayCastOutput* outputs)
{
    if (!filter)
    {
        ZV_ASSERT(0x2D198B3B, false, "You need to specify a valid filter");
        return;
    }
    // Leaves before the timer starts, so begin and end stay paired, and before a cache is built
    // for no rays.
    if (numInputs <= 0)
        return;
    ZV_TIMER_BEGIN("TtRayCstGrpSim");
    const zvpRayGroupCache cache(broadPhase, inputs, numInputs);
    for (int i = 0; i < numInputs; ++i)
    {
        ZV_ASSERT(0x3F9759A2, outputs[i].m_rootCollidable == ZV_NULL, "Your output has not been reset");
        // Each ray gets its own setup and a cast of one, so its index is 0 and its own
        // shape-collection flag applies.
        setup(&inputs[i], *filter, &outputs[i]);
        cast(broadPhase, &inputs[i], 1, cache.get());
    }
    ZV_TIMER_END();
}

void zvpSimpleWorldRayCaster::castRaysFromSinglePoint(const zvpBroadPhase& broadPhase,
                                                      const zvpWorldRayCastInput* inputs, int numInputs,
                                                      const zvpCollisionFilter* filter, const char* aabbCache,
                                                      zvpWorldRayCastOutput* outputs)
{
    if (!filter)
    {
        ZV_ASSERT(0x4791B6A4, false, "You need to specify a valid filter");
        return;
    }
    if (numInputs <= 0)
        return;
    ZV_ASSERT(0x3299AA1E, outputs[0].m_rootCollidable == ZV_NULL, "Your output has not been reset");
    ZV_TIMER_BEGIN("TtRayCstFSPSim");
    // Here all the rays share one walk, and castIndex later selects both the input and the output.
    setup(inputs, *filter, outputs);
    cast(broadPhase, inputs, numInputs, aabbCache);
    ZV_TIMER_END();
}

zvReal zvpSimpleWorldRayCaster::addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int castIndex)
{
    zvpWorldRayCastOutput& output = m_result[castIndex];
    const zvpCollidable* collidable = zvpCastCollidable(handle);
    // Returning the unchanged fraction skips this collidable without shortening the ray.
    if (!collidable)
        return output.m_hitFraction;
    const zvpShape* shape = collidable->getShape();
    const zvpWorldRayCastInput& input = m_input[castIndex];
    if (!shape || !m_filter->isCollisionEnabled(input, *collidable))
        return output.m_hitFraction;

    const zvTransformf& t = collidable->getTransform();
    // The shape is tested in its own space. A rigid transform keeps fractions along the ray, so
    // hits on differently placed collidables compare directly.
    m_shapeInput.m_from.setTransformedInversePos(t, input.m_from);
    m_shapeInput.m_to.setTransformedInversePos(t, input.m_to);
    m_shapeInput.m_filterInfo = input.m_filterInfo;
    m_shapeInput.m_userData = input.m_userData;
    m_shapeInput.m_collidable = collidable;
    if (shape->castRay(m_shapeInput, output))
    {
        output.m_rootCollidable = collidable;
        // The shape left the normal in local space; it is copied first so that the rotation does
        // not read the vector it is writing.
        const zvVector4f local = output.m_normal;
        output.m_normal.setRotatedDir(t.getRotation(), local);
    }
    return output.m_hitFraction;
}
