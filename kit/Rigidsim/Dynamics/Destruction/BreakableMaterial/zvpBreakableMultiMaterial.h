#pragma once

// Several sub-materials over one kind of compound shape. The shape stores a
// 16-bit sub-material index per sub-shape; the inverse mapping, built on
// demand for one shape, lists the sub-shapes that use each sub-material.

#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMaterial.h>

class zvpBreakableMultiMaterial : public zvpBreakableMaterial
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableMultiMaterial)

    /// This class's own record.
    const zvClass* getReflectedClass() const override;

    /// Descriptor i names the m_numKeys ids from m_offset that use sub-material i;
    /// the groups lie one after another in sub-material order.
    class InverseMapping : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableMultiMaterial::InverseMapping)

        struct Descriptor
        {
            zvUint16 m_offset;
            zvUint16 m_numKeys;
        };

        InverseMapping() {}
        explicit InverseMapping(zvFinishFlag) {}

        zvArray<Descriptor> m_descriptors;
        zvArray<zvUint32> m_subShapeIds;
    };

    /// One reference on each sub-material; no inverse mapping.
    zvpBreakableMultiMaterial(const zvArray<zvpBreakableMaterial*>& subMaterials, zvReal strength);
    /// Shares the sub-materials and the inverse mapping, with references.
    zvpBreakableMultiMaterial(const zvpBreakableMultiMaterial& other);
    explicit zvpBreakableMultiMaterial(zvFinishFlag f) : zvpBreakableMaterial(f) {}
    ~zvpBreakableMultiMaterial() override;

    /// Nothing for a null shape or one without children.
    void createInverseMapping(const zvpShape* shape) override;
    /// The sub-material of the key's sub-shape; null when its stored index lies outside m_subMaterials.
    zvpBreakableMaterial* getShapeKeyMaterial(const zvpShape* shape, zvpShapeKey key) override;
    int getNumSubMaterials() const override;

    /// Searching from the last entry; -1 when absent.
    int indexOf(const zvpBreakableMaterial* material) const;
    /// Null outside m_subMaterials.
    zvpBreakableMaterial* getSubMaterial(int index) const;
    ZV_FORCE_INLINE const InverseMapping* getInverseMapping() const { return m_inverseMapping; }

protected:
    /// The sub-shape ids the inverse mapping lists for each given sub-material,
    /// last index first; indices without a descriptor are skipped.
    template <typename F> void forEachSubShapeIdOf(const zvUint16* subMaterialIndices, int count, F&& f) const;
    void appendSubShapeMaterialIndices(const zvpShape* shape, const zvArray<zvUint32>& subShapeIds,
                                       zvArray<zvUint16>& indicesOut) const;

public:
    /// One reference each.
    zvArray<zvpBreakableMaterial*> m_subMaterials;
    /// One reference.
    InverseMapping* m_inverseMapping;
};

static_assert(sizeof(zvpBreakableMultiMaterial) == 56, "zvpBreakableMultiMaterial layout (64-bit)");
static_assert(sizeof(zvpBreakableMultiMaterial::InverseMapping::Descriptor) == 4, "two 16-bit words");

template <typename F>
void zvpBreakableMultiMaterial::forEachSubShapeIdOf(const zvUint16* subMaterialIndices, int count, F&& f) const
{
    if (!m_inverseMapping)
    {
        return;
    }
    const zvArray<InverseMapping::Descriptor>& descriptors = m_inverseMapping->m_descriptors;
    const zvArray<zvUint32>& ids = m_inverseMapping->m_subShapeIds;
    for (int k = count - 1; k >= 0; --k)
    {
        const int index = subMaterialIndices[k];
        if (index >= descriptors.getSize())
        {
            continue;
        }
        const InverseMapping::Descriptor& d = descriptors[index];
        const int end = zvMin2(int(d.m_offset) + int(d.m_numKeys), ids.getSize());
        for (int j = d.m_offset; j < end; ++j)
        {
            f(ids[j]);
        }
    }
}
