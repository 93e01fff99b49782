/*
 * Supplies the base-class defaults for building in portions: the whole source is built in one
 * call.
 */
#include <Common/Visualize/zvDisplayGeometryBuilder.h>

#include <Common/Base/System/Error/zvError.h>

bool zvDisplayGeometryBuilder::buildPartialDisplayGeometries(const void* source, int& numSimpleShapes,
                                                             zvReferencedObject*,
                                                             zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    ZV_ASSERT(0x3E421E73, numSimpleShapes > 0, "Cannot build a shape display for 0 numSimpleShapes.");
    buildDisplayGeometries(source, displayGeometries);
    // Charges one simple shape whatever was built, so a limit of 100 comes back as 99.
    --numSimpleShapes;
    return true;
}

zvReferencedObject* zvDisplayGeometryBuilder::getInitialContinueData(const void*)
{
    return ZV_NULL;
}
