/*
 * Supplies the behaviour of a material that covers a whole shape: no sub-materials, no mapping,
 * and queries that answer with -1, null or zero. Materials for compound shapes override these
 * virtuals. The code also manages the owned property block and the mapping bits packed into
 * m_typeAndFlags.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMaterial.h>

#include <Common/Base/Types/Properties/zvRefCountedProperties.h>

void zvpBreakableMaterial::ShapeKeyCollector::addShapeKeyBatch(const zvpShapeKey* keys, int numKeys)
{
    for (int i = 0; i < numKeys; ++i)
    {
        addShapeKey(keys[i]);
    }
}

void zvpBreakableMaterial::ShapeKeyCollector::addContiguousShapeKeyRange(zvpShapeKey baseKey, int numKeys)
{
    for (int i = 0; i < numKeys; ++i)
    {
        // The OR counts upward only while the low bits of baseKey are clear: 0x100 with 4 keys
        // gives 0x100 to 0x103, but 0x101 would give 0x101 twice.
        addShapeKey(baseKey | zvpShapeKey(i));
    }
}

zvpBreakableMaterial::zvpBreakableMaterial(int typeAndFlags, zvReal strength)
    : m_strength(strength), m_typeAndFlags(typeAndFlags), m_properties(ZV_NULL)
{
}

// Both objects free their own block, so the copy never shares the pointer.
zvpBreakableMaterial::zvpBreakableMaterial(const zvpBreakableMaterial& other)
    : zvReferencedObject(other), m_strength(other.m_strength), m_typeAndFlags(other.m_typeAndFlags),
      m_properties(other.m_properties ? new zvRefCountedProperties(*other.m_properties) : ZV_NULL)
{
}

zvpBreakableMaterial::~zvpBreakableMaterial()
{
    // A memory size of zero marks an object that does not own its memory; its property block is
    // not deleted, only the pointer is cleared.
    if (getMemorySizeAndFlags() != 0 && m_properties)
    {
        delete m_properties;
    }
    m_properties = ZV_NULL;
}

void zvpBreakableMaterial::createInverseMapping(const zvpShape*) {}

void zvpBreakableMaterial::setMapping()
{
    setMappingType(MAPPING_NONE);
}

void zvpBreakableMaterial::setMappingType(MappingType mapping)
{
    // The old kind is cleared first, since ORing 2 over 1 would read back as 3. Type and sub-shape
    // bits survive: 0x1402 with kind 4 becomes 0x1442.
    m_typeAndFlags = (m_typeAndFlags & ~int(MAPPING_MASK)) | (int(mapping) << MAPPING_SHIFT);
}

zvInt16 zvpBreakableMaterial::getSubShapeMaterialIndex(const zvpShape*, zvUint32) const
{
    return -1;
}

zvpBreakableMaterial* zvpBreakableMaterial::getShapeKeyMaterial(const zvpShape*, zvpShapeKey)
{
    return ZV_NULL;
}

zvUint32 zvpBreakableMaterial::getSubShapeId(zvpShapeKey key) const
{
    // With no sub-shape bits to strip, the whole key is the id.
    return key;
}

void zvpBreakableMaterial::convertShapeKeysToSubShapeIds(zvArray<zvpShapeKey>&) const {}

void zvpBreakableMaterial::disableSubShapes(zvpShape*, const zvUint16*, int) {}

int zvpBreakableMaterial::getNumSubMaterials() const
{
    return 0;
}

void zvpBreakableMaterial::getShapeKeysForSubShapes(const zvpShape*, const zvUint32*, int, ShapeKeyCollector&) const {}

void zvpBreakableMaterial::getSubShapeMaterialIndices(const zvpShape*, const zvArray<zvUint32>&,
                                                      zvArray<zvUint16>&) const
{
}
