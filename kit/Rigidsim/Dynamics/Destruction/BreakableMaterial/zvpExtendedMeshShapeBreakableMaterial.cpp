/*
 * Maps the subparts of an extended mesh shape to sub-materials. The upper bits of a shape key
 * select the subpart and serve as the sub-shape id; the lower bits select an element inside it. In
 * the inverse mapping those lower bits are reused to hold the subpart's element count less one,
 * which lets getShapeKeysForSubShapes list all keys of a subpart without the shape. Code that
 * reads ids from the mapping must therefore mask them before comparing them with plain ids.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpExtendedMeshShapeBreakableMaterial.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>

zvpExtendedMeshShapeBreakableMaterial::zvpExtendedMeshShapeBreakableMaterial(
    const zvArray<zvpBreakableMaterial*>& subMaterials, int numBitsForSubpartIndex, zvReal strength)
    : zvpBreakableMultiMaterial(subMaterials, strength)
{
    // Stores how many key bits lie below the subpart: 12 bits for the subpart index leave 20,
    // stored as 0x1400. Only that byte is replaced, so the material type set by the base
    // constructor stays.
    m_typeAndFlags = (m_typeAndFlags & ~int(SUB_SHAPE_BITS_STORED_MASK)) |
                     (((32 - numBitsForSubpartIndex) << SUB_SHAPE_BITS_SHIFT) & SUB_SHAPE_BITS_STORED_MASK);
    setMappingType(MAPPING_EXTENDED_MESH);
}

zvpBreakableMaterial* zvpExtendedMeshShapeBreakableMaterial::duplicate()
{
    return new zvpExtendedMeshShapeBreakableMaterial(*this);
}

void zvpExtendedMeshShapeBreakableMaterial::setMapping()
{
    setMappingType(MAPPING_EXTENDED_MESH);
}

const zvpExtendedMeshShape* zvpExtendedMeshShapeBreakableMaterial::getExtendedMeshShape(const zvpShape* shape)
{
    if (!shape || shape->getType() != zvcdShapeType::EXTENDED_MESH)
    {
        // A null or foreign shape is reported here; the caller still has to handle the null
        // result.
        ZV_ASSERT(0x623113be, false, "Failed to access the zvpExtendedMeshShape");
        return ZV_NULL;
    }
    return static_cast<const zvpExtendedMeshShape*>(shape);
}

int zvpExtendedMeshShapeBreakableMaterial::getNumSubpartElements(const zvpExtendedMeshShape* mesh, zvpShapeKey key)
{
    const int index = mesh->getSubpartIndex(key);
    if (mesh->getSubpartType(key) == zvpExtendedMeshShape::SUBPART_SHAPE)
    {
        // Shape subparts and triangle subparts are numbered separately, so the index is checked
        // against the list of its own kind; outside it the count is 0.
        return index < mesh->getNumShapesSubparts() ? mesh->getShapesSubpartAt(index).m_childShapes.getSize() : 0;
    }
    return index < mesh->getNumTrianglesSubparts() ? mesh->getTrianglesSubpartAt(index).m_numTriangleShapes : 0;
}

zvInt16 zvpExtendedMeshShapeBreakableMaterial::getSubShapeMaterialIndex(const zvpShape* shape,
                                                                        zvUint32 subShapeId) const
{
    const zvpExtendedMeshShape* mesh = getExtendedMeshShape(shape);
    if (!mesh)
    {
        return -1;
    }
    const int index = mesh->getSubpartIndex(subShapeId);
    if (mesh->getSubpartType(subShapeId) == zvpExtendedMeshShape::SUBPART_SHAPE)
    {
        // The subpart's m_shapeInfo holds the sub-material index. Narrowed to a signed 16-bit
        // value, 0x8000 and above turn negative, which getSubMaterial answers with null.
        return index < mesh->getNumShapesSubparts() ? zvInt16(mesh->getShapesSubpartAt(index).m_shapeInfo) : -1;
    }
    return index < mesh->getNumTrianglesSubparts() ? zvInt16(mesh->getTrianglesSubpartAt(index).m_shapeInfo) : -1;
}

zvUint32 zvpExtendedMeshShapeBreakableMaterial::getSubShapeId(zvpShapeKey key) const
{
    return key & getSubShapeMask();
}

void zvpExtendedMeshShapeBreakableMaterial::convertShapeKeysToSubShapeIds(zvArray<zvpShapeKey>& keysInOut) const
{
    const zvUint32 mask = getSubShapeMask();
    for (zvpShapeKey& key : keysInOut)
    {
        key &= mask;
    }
}

void zvpExtendedMeshShapeBreakableMaterial::createInverseMapping(const zvpShape* shape)
{
    // The base must run first: it removes duplicates by comparing plain masked ids, which would no
    // longer match once counts were packed into them.
    zvpBreakableMultiMaterial::createInverseMapping(shape);
    // The type is tested directly, not through getExtendedMeshShape, so another kind of shape ends
    // here without raising the assert.
    const zvpExtendedMeshShape* mesh = shape && shape->getType() == zvcdShapeType::EXTENDED_MESH
                                           ? static_cast<const zvpExtendedMeshShape*>(shape)
                                           : ZV_NULL;
    if (!mesh || !m_inverseMapping)
    {
        return;
    }
    for (zvUint32& id : m_inverseMapping->m_subShapeIds)
    {
        // With a mask of 0xFFF00000, a subpart id of 0x300000 with 12 elements becomes 0x30000B.
        // The low bits of the id are clear beforehand, so the OR stores the count unchanged.
        id |= zvUint32(getNumSubpartElements(mesh, id) - 1) & ~getSubShapeMask();
    }
}

void zvpExtendedMeshShapeBreakableMaterial::getShapeKeysForSubShapes(const zvpShape*, const zvUint32* subShapeIds,
                                                                     int numSubShapeIds,
                                                                     ShapeKeyCollector& collector) const
{
    const zvUint32 mask = getSubShapeMask();
    for (int i = 0; i < numSubShapeIds; ++i)
    {
        const zvUint32 id = subShapeIds[i];
        // Undoes the packing: 0x30000B gives base 0x300000 and 12 keys, ending at 0x30000B. A
        // plain id with no count in it yields just its first key. Masking the base also keeps its
        // low bits clear, as the collector's OR requires.
        collector.addContiguousShapeKeyRange(id & mask, int((id & ~mask) + 1));
    }
}

void zvpExtendedMeshShapeBreakableMaterial::getSubShapeMaterialIndices(const zvpShape* shape,
                                                                       const zvArray<zvUint32>& subShapeIds,
                                                                       zvArray<zvUint16>& indicesOut) const
{
    // The shared loop calls back into this class's getSubShapeMaterialIndex for each id, so a
    // shape of the wrong type gives 0xFFFF for every entry.
    appendSubShapeMaterialIndices(shape, subShapeIds, indicesOut);
}
