/*
 * Shares a list of sub-materials between copies by reference counting and finds the one behind a
 * shape key. A key is reduced to a sub-shape id, the id to a stored index, and the index to an
 * entry of m_subMaterials; the first two steps are virtual, so the derived class decides how its
 * shape is read. The inverse mapping runs the same lookup over every child key and groups the ids
 * by sub-material.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMultiMaterial.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

zvpBreakableMultiMaterial::zvpBreakableMultiMaterial(const zvArray<zvpBreakableMaterial*>& subMaterials,
                                                     zvReal strength)
    : zvpBreakableMaterial(MATERIAL_TYPE_MULTI, strength), m_subMaterials(subMaterials), m_inverseMapping(ZV_NULL)
{
    for (zvpBreakableMaterial* m : m_subMaterials)
    {
        if (m)
        {
            m->addReference();
        }
    }
}

// The array copy brings over bare pointers, so each non-null entry needs its own reference to
// balance the release in the destructor.
zvpBreakableMultiMaterial::zvpBreakableMultiMaterial(const zvpBreakableMultiMaterial& other)
    : zvpBreakableMaterial(other), m_subMaterials(other.m_subMaterials), m_inverseMapping(other.m_inverseMapping)
{
    if (m_inverseMapping)
    {
        m_inverseMapping->addReference();
    }
    for (zvpBreakableMaterial* m : m_subMaterials)
    {
        if (m)
        {
            m->addReference();
        }
    }
}

zvpBreakableMultiMaterial::~zvpBreakableMultiMaterial()
{
    if (m_inverseMapping)
    {
        m_inverseMapping->removeReference();
        m_inverseMapping = ZV_NULL;
    }
    for (zvpBreakableMaterial* m : m_subMaterials)
    {
        if (m)
        {
            m->removeReference();
        }
    }
}

int zvpBreakableMultiMaterial::indexOf(const zvpBreakableMaterial* material) const
{
    // A material listed twice resolves to its last position, so the inverse mapping puts all its
    // sub-shapes there and leaves the earlier descriptor empty.
    return m_subMaterials.lastIndexOf(const_cast<zvpBreakableMaterial*>(material));
}

zvpBreakableMaterial* zvpBreakableMultiMaterial::getSubMaterial(int index) const
{
    // The lower bound matters as much as the upper one: a failed index lookup arrives here as -1.
    return index >= 0 && index < m_subMaterials.getSize() ? m_subMaterials[index] : ZV_NULL;
}

zvpBreakableMaterial* zvpBreakableMultiMaterial::getShapeKeyMaterial(const zvpShape* shape, zvpShapeKey key)
{
    return getSubMaterial(getSubShapeMaterialIndex(shape, getSubShapeId(key)));
}

int zvpBreakableMultiMaterial::getNumSubMaterials() const
{
    return m_subMaterials.getSize();
}

void zvpBreakableMultiMaterial::createInverseMapping(const zvpShape* shape)
{
    const zvpShapeContainer* container = shape ? shape->getContainer() : ZV_NULL;
    if (!container)
    {
        return;
    }

    // A new object is built instead of refilling the old one, because copies of this material may
    // still share that one.
    InverseMapping* mapping = new InverseMapping();
    if (m_inverseMapping)
    {
        m_inverseMapping->removeReference();
    }
    m_inverseMapping = mapping;

    zvArray<InverseMapping::Descriptor>& descriptors = mapping->m_descriptors;
    zvArray<zvUint32>& ids = mapping->m_subShapeIds;
    descriptors.setSize(m_subMaterials.getSize());
    // Offsets and counts must start at zero, as the loop below only ever increments them.
    for (InverseMapping::Descriptor& d : descriptors)
    {
        d.m_offset = 0;
        d.m_numKeys = 0;
    }

    for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
    {
        const zvUint32 id = getSubShapeId(key);
        const zvpBreakableMaterial* material = getShapeKeyMaterial(shape, key);
        const int i = material ? indexOf(material) : -1;
        // Sub-shapes whose material is null or not in the list are left out of the mapping.
        if (i < 0)
        {
            continue;
        }
        InverseMapping::Descriptor& d = descriptors[i];
        const int end = d.m_offset + d.m_numKeys;
        bool known = false;
        // Many keys can belong to one sub-shape, so the group is searched to list each id once.
        for (int j = d.m_offset; j < end && !known; ++j)
        {
            known = ids[j] == id;
        }
        if (known)
        {
            continue;
        }
        // Inserting at the end of group i pushes the later groups up by one. With offsets 0 and 2
        // and counts 2 and 1, a new id for group 0 goes in at 2 and the second offset becomes 3.
        ids.insertAt(end, id);
        ++d.m_numKeys;
        for (int j = i + 1; j < descriptors.getSize(); ++j)
        {
            ++descriptors[j].m_offset;
        }
    }
}

void zvpBreakableMultiMaterial::appendSubShapeMaterialIndices(const zvpShape* shape,
                                                              const zvArray<zvUint32>& subShapeIds,
                                                              zvArray<zvUint16>& indicesOut) const
{
    for (zvUint32 id : subShapeIds)
    {
        // A lookup that fails with -1 is appended as 0xFFFF, so the output keeps one entry per id.
        indicesOut.pushBack(zvUint16(getSubShapeMaterialIndex(shape, id)));
    }
}
