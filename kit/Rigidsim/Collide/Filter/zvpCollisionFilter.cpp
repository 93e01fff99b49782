#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

#include <Common/Base/System/Error/zvError.h>

void zvpCollisionFilter::init(zvpWorld*) {}

int zvpCollisionFilter::numShapeKeyHitsLimitBreached(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&,
                                                     const zvpBvTreeShape*, zvAabb&, zvpShapeKey*,
                                                     int shapeKeysCapacity) const
{
    ZV_WARN(0xAD87BACA,
            "Critical peformance warning: zvpBvTreeShape::queryAabb() returned more than 4K zvpShapeKey hits. All "
            "shapes above 4K are dropped. Consider implementing a custom handler for this case.");
    return shapeKeysCapacity;
}
