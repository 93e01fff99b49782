/*
 * Resolves, queries, switches off and enumerates the children of a list shape on behalf of a
 * breakable multi-material. Methods that need the list get it from getListShape and give up on
 * null without a second report, since that helper has already made one. Child index, sub-shape id
 * and shape key are one and the same number here, so ids are used directly, with no shift or
 * lookup.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpListShapeBreakableMaterial.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>

zvpListShapeBreakableMaterial::zvpListShapeBreakableMaterial(const zvArray<zvpBreakableMaterial*>& subMaterials,
                                                             zvReal strength)
    : zvpBreakableMultiMaterial(subMaterials, strength)
{
    setMappingType(MAPPING_LIST);
}

zvpBreakableMaterial* zvpListShapeBreakableMaterial::duplicate()
{
    return new zvpListShapeBreakableMaterial(*this);
}

void zvpListShapeBreakableMaterial::setMapping()
{
    setMappingType(MAPPING_LIST);
}

const zvpListShape* zvpListShapeBreakableMaterial::getListShape(const zvpShape* shape)
{
    // Unwraps one level only: the tree's collection goes through the type test below, so a tree
    // over anything but a list still ends in null.
    if (shape && shape->getType() == zvcdShapeType::TAZU)
    {
        shape = static_cast<const zvpTazuBvTreeShape*>(shape)->getShapeCollection();
    }
    if (!shape || shape->getType() != zvcdShapeType::LIST)
    {
        ZV_ASSERT(0x623113be, false, "Failed to access the zvpListShape");
        return ZV_NULL;
    }
    return static_cast<const zvpListShape*>(shape);
}

zvInt16 zvpListShapeBreakableMaterial::getSubShapeMaterialIndex(const zvpShape* shape, zvUint32 subShapeId) const
{
    const zvpListShape* list = getListShape(shape);
    // The unsigned comparison also turns away ids such as 0xFFFFFFFF, which would become a
    // negative index after the cast to int.
    if (!list || subShapeId >= zvUint32(list->getNumChildren()))
    {
        return -1;
    }
    return zvInt16(list->m_childInfo[int(subShapeId)].m_shapeInfo);
}

void zvpListShapeBreakableMaterial::disableSubShapes(zvpShape* shape, const zvUint16* subMaterialIndices,
                                                     int numSubMaterialIndices)
{
    zvpListShape* list = const_cast<zvpListShape*>(getListShape(shape));
    if (!list)
    {
        return;
    }
    forEachSubShapeIdOf(subMaterialIndices, numSubMaterialIndices,
                        [list](zvUint32 childIndex) { list->disableChild(int(childIndex)); });
}

void zvpListShapeBreakableMaterial::getShapeKeysForSubShapes(const zvpShape*, const zvUint32* subShapeIds,
                                                             int numSubShapeIds, ShapeKeyCollector& collector) const
{
    // Ids already are keys, so the batch is handed over whole; the shape is not consulted and ids
    // are not range-checked.
    collector.addShapeKeyBatch(subShapeIds, numSubShapeIds);
}

void zvpListShapeBreakableMaterial::getSubShapeMaterialIndices(const zvpShape* shape,
                                                               const zvArray<zvUint32>& subShapeIds,
                                                               zvArray<zvUint16>& indicesOut) const
{
    appendSubShapeMaterialIndices(shape, subShapeIds, indicesOut);
}
