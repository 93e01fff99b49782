#pragma once

// Sub-materials over the children of a list shape (directly or as the child of
// a Tazu tree shape): a child's m_shapeInfo is its sub-material index and its
// key is its index.

#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMultiMaterial.h>

class zvpListShape;

class zvpListShapeBreakableMaterial : public zvpBreakableMultiMaterial
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpListShapeBreakableMaterial)

    /// This class's own record.
    const zvClass* getReflectedClass() const override;

    zvpListShapeBreakableMaterial(const zvArray<zvpBreakableMaterial*>& subMaterials, zvReal strength);
    zvpListShapeBreakableMaterial(const zvpListShapeBreakableMaterial& other) = default;
    explicit zvpListShapeBreakableMaterial(zvFinishFlag f) : zvpBreakableMultiMaterial(f) {}

    zvpBreakableMaterial* duplicate() override;
    void setMapping() override;
    /// -1 for a child index outside the list.
    zvInt16 getSubShapeMaterialIndex(const zvpShape* shape, zvUint32 subShapeId) const override;
    /// Children beyond the first 256 cannot be switched off; the list reports them.
    void disableSubShapes(zvpShape* shape, const zvUint16* subMaterialIndices, int numSubMaterialIndices) override;
    void getShapeKeysForSubShapes(const zvpShape* shape, const zvUint32* subShapeIds, int numSubShapeIds,
                                  ShapeKeyCollector& collector) const override;
    void getSubShapeMaterialIndices(const zvpShape* shape, const zvArray<zvUint32>& subShapeIds,
                                    zvArray<zvUint16>& indicesOut) const override;

    /// The list itself or the Tazu tree's list child; anything else is reported and answers null.
    static const zvpListShape* getListShape(const zvpShape* shape);
};
