#pragma once

// Sub-materials over the subparts of an extended mesh shape: a subpart's
// m_shapeInfo is its sub-material index. A sub-shape id is a key with the
// bits below the subpart index cleared; in the inverse mapping those low
// bits hold the subpart's element count minus one.

#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMultiMaterial.h>

class zvpExtendedMeshShape;

class zvpExtendedMeshShapeBreakableMaterial : public zvpBreakableMultiMaterial
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpExtendedMeshShapeBreakableMaterial)

    /// This class's own record.
    const zvClass* getReflectedClass() const override;

    /// numBitsForSubpartIndex: the shape's m_numBitsForSubpartIndex.
    zvpExtendedMeshShapeBreakableMaterial(const zvArray<zvpBreakableMaterial*>& subMaterials,
                                          int numBitsForSubpartIndex, zvReal strength);
    zvpExtendedMeshShapeBreakableMaterial(const zvpExtendedMeshShapeBreakableMaterial& other) = default;
    explicit zvpExtendedMeshShapeBreakableMaterial(zvFinishFlag f) : zvpBreakableMultiMaterial(f) {}

    void createInverseMapping(const zvpShape* shape) override;
    zvpBreakableMaterial* duplicate() override;
    void setMapping() override;
    /// -1 for a subpart the shape does not have.
    zvInt16 getSubShapeMaterialIndex(const zvpShape* shape, zvUint32 subShapeId) const override;
    zvUint32 getSubShapeId(zvpShapeKey key) const override;
    void convertShapeKeysToSubShapeIds(zvArray<zvpShapeKey>& keysInOut) const override;
    /// Every id names the range of keys of its subpart given by its low bits.
    void getShapeKeysForSubShapes(const zvpShape* shape, const zvUint32* subShapeIds, int numSubShapeIds,
                                  ShapeKeyCollector& collector) const override;
    void getSubShapeMaterialIndices(const zvpShape* shape, const zvArray<zvUint32>& subShapeIds,
                                    zvArray<zvUint16>& indicesOut) const override;

    /// Anything but an extended mesh shape is reported and answers null.
    static const zvpExtendedMeshShape* getExtendedMeshShape(const zvpShape* shape);

private:
    /// The bits above the subpart's element index.
    ZV_FORCE_INLINE zvUint32 getSubShapeMask() const { return 0xFFFFFFFFu << getNumSubShapeBits(); }
    /// 0 for a subpart the shape does not have.
    static int getNumSubpartElements(const zvpExtendedMeshShape* mesh, zvpShapeKey key);
};
