/*
 * Merges the display geometries built for a shape into one geometry, and copies geometries. The
 * display builder fills a list of referenced display objects; each is built, appended with its
 * transform if usable, and released.
 */
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Visualize/Shape/zvDisplayGeometry.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>

zvGeometry* zvpShapeConverter::convertShapeToGeometry(const zvpShape* shape)
{
    // The extra parentheses keep this from being parsed as the declaration of a function.
    zvpShapeDisplayBuilder builder((zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment()));
    // Room for the usual few display objects without touching the heap; the array frees what it
    // grew into on every way out.
    zvInplaceArray<zvDisplayGeometry*, 8> displays;
    // A null shape leaves the list empty and ends in the warning and null result below.
    if (shape != ZV_NULL)
    {
        builder.buildDisplayGeometries(shape, displays);
    }
    zvGeometry* result = new zvGeometry();
    // From the last display to the first: the last one's triangles come first.
    for (int i = displays.getSize() - 1; i >= 0; --i)
    {
        zvDisplayGeometry* display = displays[i];
        // The geometry is read only after it has been built. One that is missing or invalid is
        // skipped with a warning, and the others still count.
        display->buildGeometry();
        const zvGeometry* geometry = display->getGeometry();
        if (geometry == ZV_NULL)
        {
            ZV_WARN(0x6F7A9E3A, "Unable to build geometry from zvShape display geometry data.");
        }
        else if (!geometry->isValid())
        {
            ZV_WARN(0x6F7A9E3B, "Invalid geometry from zvShape display geometry data. Skipping it.");
        }
        else
        {
            result->appendGeometry(*geometry, &display->getTransform());
        }
        // Runs for skipped displays too, since each entry's reference is given back here.
        display->removeReference();
    }
    displays.clear();
    // An empty geometry counts as failure even if it is valid.
    if (result->isValid() && result->m_vertices.getSize() > 0)
    {
        return result;
    }
    ZV_WARN(0x06F7A9E3, "Appending geometries failed.");
    result->removeReference();
    return ZV_NULL;
}

zvGeometry* zvpShapeConverter::cloneGeometry(const zvGeometry& geometry)
{
    zvGeometry* copy = new zvGeometry();
    if (copy->appendGeometry(geometry).isFailure())
    {
        // Drops the new object's only reference, so a failed copy does not leak.
        copy->removeReference();
        return ZV_NULL;
    }
    return copy;
}
