/*
 * Sends world rays through a broadphase and lets each shape report its hits to the ray's
 * collector. The public casts reject a null filter and then use setup to store the inputs, the
 * filter and the collector layout in members. While the broadphase walks, addBroadPhaseHandle uses
 * the cast index to find the input and collector, moves the ray into the shape's space and returns
 * the collector's early-out fraction. A group runs one walk per ray with a shared cache, whereas
 * rays from a single point share one walk.
 */
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldRayCaster.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpCastCollidable.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpRayGroupCache.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>

void zvpWorldRayCaster::setup(const zvpWorldRayCastInput* inputs, const zvpCollisionFilter& filter,
                              zvpRayHitCollector* collectors, int collectorStriding)
{
    m_input = inputs;
    m_filter = &filter;
    m_collectorBase = collectors;
    m_collectorStriding = collectorStriding;
    // Taken from the first input only, so rays set up together share one choice of child
    // filtering.
    m_shapeInput.m_rayShapeCollectionFilter = inputs[0].m_enableShapeCollectionFilter ? &filter : ZV_NULL;
}

void zvpWorldRayCaster::castOne(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input,
                                const zvpCollisionFilter& filter, const char* aabbCache, zvpRayHitCollector& collector)
{
    ZV_ASSERT(0x381FAADF, collector.m_earlyOutHitFraction == 1.0f, "Your collector has not been reset");
    // With one ray the cast index is 0, so a striding of 0 still finds the collector.
    setup(&input, filter, &collector, 0);
    zvpBroadPhase::zvpCastRayInput rayInput;
    rayInput.m_from = input.m_from;
    rayInput.m_toBase = &input.m_to;
    rayInput.m_aabbCacheInfo = aabbCache;
    broadPhase.castRay(rayInput, this, 0);
}

void zvpWorldRayCaster::castRay(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput& input,
                                const zvpCollisionFilter* filter, const char* aabbCache, zvpRayHitCollector& collector)
{
    if (!filter)
    {
        ZV_ASSERT(0x4527A42F, false, "You need to specify a valid filter");
        return;
    }
    ZV_TIMER_BEGIN("TtRayCstCached");
    castOne(broadPhase, input, *filter, aabbCache, collector);
    ZV_TIMER_END();
}

void zvpWorldRayCaster::castRayGroup(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs, int numInputs,
                                     const zvpCollisionFilter* filter, zvpRayHitCollector* collectors,
                                     int collectorStriding)
{
    if (!filter)
    {
        ZV_ASSERT(0x4527A42F, false, "You need to specify a valid filter");
        return;
    }
    if (numInputs <= 0)
        return;
    ZV_TIMER_BEGIN("TtRayCastGroup");
    // Covers the from and to points of all the rays, and is released only on return, after the
    // last cast has used it.
    const zvpRayGroupCache cache(broadPhase, inputs, numInputs);
    char* collector = reinterpret_cast<char*>(collectors);
    // Steps in bytes because the collectors may be larger derived objects; stepping by the base
    // class's size would land inside one of them.
    for (int i = 0; i < numInputs; ++i, collector += collectorStriding)
        castOne(broadPhase, inputs[i], *filter, cache.get(), *reinterpret_cast<zvpRayHitCollector*>(collector));
    ZV_TIMER_END();
}

void zvpWorldRayCaster::castRaysFromSinglePoint(const zvpBroadPhase& broadPhase, const zvpWorldRayCastInput* inputs,
                                                int numInputs, const zvpCollisionFilter* filter, const char* aabbCache,
                                                zvpRayHitCollector* collectors, int collectorStriding)
{
    if (!filter)
    {
        ZV_ASSERT(0x6FE88CED, false, "You need to specify a valid filter");
        return;
    }
    if (numInputs <= 0)
        return;
    ZV_TIMER_BEGIN("TtRayCastFSP");
    setup(inputs, *filter, collectors, collectorStriding);
    zvpBroadPhase::zvpCastRayInput rayInput;
    rayInput.m_from = inputs[0].m_from;
    rayInput.m_numCasts = numInputs;
    // The end points are read from the input array itself, one input apart, while m_from is given
    // once for all the rays.
    rayInput.m_toBase = &inputs[0].m_to;
    rayInput.m_toStriding = int(sizeof(zvpWorldRayCastInput));
    rayInput.m_aabbCacheInfo = aabbCache;
    broadPhase.castRay(rayInput, this, 0);
    ZV_TIMER_END();
}

zvReal zvpWorldRayCaster::addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int castIndex)
{
    // With a striding of 64, ray 2 uses the collector 128 bytes after the base. The caller's
    // striding must match the real distance between its collectors.
    zvpRayHitCollector& collector = *reinterpret_cast<zvpRayHitCollector*>(reinterpret_cast<char*>(m_collectorBase) +
                                                                           castIndex * m_collectorStriding);
    const zvpCollidable* collidable = zvpCastCollidable(handle);
    if (!collidable)
        return collector.m_earlyOutHitFraction;
    const zvpShape* shape = collidable->getShape();
    const zvpWorldRayCastInput& input = m_input[castIndex];
    if (!shape || !m_filter->isCollisionEnabled(input, *collidable))
        return collector.m_earlyOutHitFraction;

    const zvTransformf& t = collidable->getTransform();
    // The start comes from input 0 for every ray, matching the walk's single start point. In
    // castOne, input 0 is the ray itself.
    m_shapeInput.m_from.setTransformedInversePos(t, m_input[0].m_from);
    m_shapeInput.m_to.setTransformedInversePos(t, input.m_to);
    m_shapeInput.m_filterInfo = input.m_filterInfo;
    m_shapeInput.m_userData = input.m_userData;
    m_shapeInput.m_collidable = collidable;
    shape->castRayWithCollector(m_shapeInput, *collidable, collector);
    // The collector decides how far the walk goes on; if it leaves its fraction alone, the full
    // ray is still searched.
    return collector.m_earlyOutHitFraction;
}
