/*
 * Restores the virtual table of a shape from its type byte, through a table of rebuild functions
 * indexed by type. A type's function must be registered before a shape of that type is patched;
 * otherwise patching returns false and leaves the shape untouched.
 */
#include <Geometry/Internal/Util/ShapeVirtualTable/zvcdShapeVirtualTableUtil.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    zvcdShapeVirtualTableUtil::RebuildFunction s_rebuild[zvcdShapeVirtualTableUtil::NUM_TYPES] = {};

    // Accepts 0 to 21; BV_TREE (22) and above assert and are refused.
    bool isTableType(int type)
    {
        if (type >= zvcdShapeType::FIRST_SHAPE_TYPE && type < zvcdShapeType::MAX_SPU_SHAPE_TYPE)
            return true;
        ZV_ASSERT(0x63E07B56, false,
                  "shapeType >= zvcdShapeType::FIRST_SHAPE_TYPE && shapeType < zvcdShapeType::MAX_SPU_SHAPE_TYPE");
        return false;
    }
} // namespace

void zvcdShapeVirtualTableUtil::registerRebuildFunction(zvcdShapeType::ShapeTypeEnum type, RebuildFunction function)
{
    if (isTableType(int(type)))
        s_rebuild[type] = function;
}

zvcdShapeVirtualTableUtil::RebuildFunction zvcdShapeVirtualTableUtil::getRebuildFunction(int type)
{
    return (type >= 0 && type < NUM_TYPES) ? s_rebuild[type] : ZV_NULL;
}

bool zvcdShapeVirtualTableUtil::patchVirtualTable(zvcdShape* shape)
{
    // Read straight from the field, as no virtual call is possible yet.
    const int type = shape->m_type;
    if (!isTableType(type))
        return false;
    // A missing entry would leave the object without tables; its next call would crash.
    RebuildFunction rebuild = s_rebuild[type];
    if (rebuild == ZV_NULL)
        return false;
    rebuild(shape, 0);
    return true;
}
