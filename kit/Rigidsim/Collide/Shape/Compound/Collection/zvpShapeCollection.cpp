/*
 * Answers box, ray and projection queries for a collection by asking its children and merging the
 * answers. Each loop takes keys from getFirstKey and getNextKey until ZV_INVALID_SHAPE_KEY,
 * fetches the child with getChildShape and skips a null one. One buffer serves the whole loop, so
 * a child pointer should be used only until the next fetch. The two welding methods are fallbacks
 * for collections that do not weld.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

zvpShapeCollection::zvpShapeCollection(zvcdShapeType::ShapeTypeEnum type, CollectionType collectionType)
    : zvpShape(type), m_disableWelding(false), m_collectionType(zvUint8(collectionType))
{
}

void zvpShapeCollection::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    ZV_TIMER_BEGIN("TtzvpShapeCollection::getAabb");
    out.setEmpty();
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = getNextKey(key))
    {
        const zvpShape* child = getChildShape(key, buffer);
        if (!child)
            continue;
        zvAabb childBox;
        child->getAabb(localToWorld, tolerance, childBox);
        out.includeAabb(childBox);
    }
    ZV_TIMER_END();
}

bool zvpShapeCollection::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcShpCollect");
    // Children write their keys one level deeper in the path. The matching changeLevel(-1) has to
    // come before setKey, or this collection's key would land at the children's level.
    output.changeLevel(1);
    zvpShapeKey hitKey = ZV_INVALID_SHAPE_KEY;
    bool hit = false;
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = getNextKey(key))
    {
        // Asked before the child is fetched, so a rejected key costs no getChildShape. A null
        // filter lets every key through.
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, key))
            continue;
        const zvpShape* child = getChildShape(key, buffer);
        if (child && child->castRay(input, output))
        {
            // The children share output, so the last one to report a hit names the key. That is
            // the nearest child as long as a child returns true only for a hit closer than the one
            // already in output.
            hitKey = key;
            hit = true;
        }
    }
    output.changeLevel(-1);
    if (hit)
        output.setKey(hitKey);
    ZV_TIMER_END();
    return hit;
}

void zvpShapeCollection::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                              zvpRayHitCollector& collector) const
{
    ZV_TIMER_BEGIN("TtrcShpCollect");
    ZV_ASSERT(0x5C50F827, cdBody.getShape() == this, "inconsistent cdBody, shapePointer is wrong");
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = getNextKey(key))
    {
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, key))
            continue;
        const zvpShape* child = getChildShape(key, buffer);
        if (!child)
            continue;
        // Built on cdBody, so the child's body stays tied to its parent. It lives for one pass of
        // the loop, so a collector must not keep its address.
        zvpCdBody childBody(&cdBody);
        childBody.setShape(child, key);
        child->castRayWithCollector(input, childBody, collector);
    }
    ZV_TIMER_END();
}

zvReal zvpShapeCollection::getMaximumProjection(const zvVector4f& direction) const
{
    ZV_TIMER_BEGIN("TtzvpShapeCollection::getMaximumProjection");
    // Starting at 0 would hide negative projections: children at -5 and -3 must give -3.
    zvReal result = -ZV_REAL_MAX;
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = getNextKey(key))
    {
        const zvpShape* child = getChildShape(key, buffer);
        if (child)
            result = zvMax2(result, child->getMaximumProjection(direction));
    }
    ZV_TIMER_END();
    return result;
}

void zvpShapeCollection::initWeldingInfo(zvpWeldingUtility::WeldingType)
{
    ZV_ASSERT(0x3B082FA1, false, "Shape does not support welding.");
}

zvResult zvpShapeCollection::setWeldingInfo(zvpShapeKey, zvInt16)
{
    ZV_ASSERT(0x3B082FA1, false, "Shape does not support welding.");
    // Callers still get a failure where asserts are switched off.
    return ZV_FAILURE;
}
