/*
 * Counts children by following the key chain, one getNextKey call per child, and gives them filter
 * info 0 by default.
 */
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

int zvpShapeContainer::getNumChildShapes() const
{
    int n = 0;
    for (zvpShapeKey key = getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = getNextKey(key))
        ++n;
    return n;
}

zvUint32 zvpShapeContainer::getCollisionFilterInfo(zvpShapeKey) const
{
    return 0;
}
