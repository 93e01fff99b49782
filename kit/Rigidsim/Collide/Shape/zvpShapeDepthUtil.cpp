/*
 * Measures depth by recursing through every keyed child; a null shape counts as 0 and an empty
 * container as 1.
 */
#include <Rigidsim/Collide/Shape/zvpShapeDepthUtil.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Common/Base/System/Error/zvError.h>

zvUint8 zvpShapeDepthUtil::getShapeDepth(const zvpShape* shape)
{
    const zvpShapeContainer* container = shape ? shape->getContainer() : ZV_NULL;
    if (!container)
        return 0;
    zvUint8 maxDepth = 0;
    // Each recursion level needs its own buffer, since the child being measured may live in it.
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
    {
        const zvUint8 depth = getShapeDepth(container->getChildShape(key, buffer));
        maxDepth = zvMax2(maxDepth, depth);
    }
    // The depth is a byte, so 255 + 1 would wrap to 0.
    ZV_ASSERT(0x95BD1A2E, maxDepth != 255, "Shape is too deep.");
    return zvUint8(maxDepth + 1);
}
