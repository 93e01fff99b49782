#pragma once

// Sub-materials over the instances of a static compound shape: an instance's
// extra info is its sub-material index, a sub-shape id is an instance index
// and a shape key is the instance index above the material's bit count.
//
// The material reaches the shape's instances through a ShapeAccess: the
// kit's own static compound shape by default, or what a program installs in
// its place; with none installed every shape is reported as inaccessible.

#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMultiMaterial.h>

class zvpStaticCompoundShapeBreakableMaterial : public zvpBreakableMultiMaterial
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStaticCompoundShapeBreakableMaterial)

    /// This class's own record.
    const zvClass* getReflectedClass() const override;

    /// What the material reads and switches on a shape of type STATIC_COMPOUND.
    class ShapeAccess
    {
    public:
        virtual ~ShapeAccess() {}
        virtual int getNumInstances(const zvpShape* shape) const = 0;
        virtual int getNumInstanceExtraInfos(const zvpShape* shape) const = 0;
        /// Called only for an id below both counts.
        virtual zvUint16 getInstanceExtraInfo(const zvpShape* shape, int instanceId) const = 0;
        virtual const zvpShape* getInstanceShape(const zvpShape* shape, int instanceId) const = 0;
        virtual void setInstanceEnabled(zvpShape* shape, int instanceId, bool enabled) const = 0;
    };

    /// Not owned; null uninstalls. Set while no material is in use. The default reaches zvpStaticCompoundShape.
    static void setShapeAccess(const ShapeAccess* access);
    static const ShapeAccess* getShapeAccess();

    /// The bit count stays 0 until m_typeAndFlags is given another value.
    zvpStaticCompoundShapeBreakableMaterial(const zvArray<zvpBreakableMaterial*>& subMaterials, zvReal strength);
    zvpStaticCompoundShapeBreakableMaterial(const zvpStaticCompoundShapeBreakableMaterial& other) = default;
    explicit zvpStaticCompoundShapeBreakableMaterial(zvFinishFlag f) : zvpBreakableMultiMaterial(f) {}

    zvpBreakableMaterial* duplicate() override;
    void setMapping() override;
    /// -1 for an instance outside the shape.
    zvInt16 getSubShapeMaterialIndex(const zvpShape* shape, zvUint32 subShapeId) const override;
    zvUint32 getSubShapeId(zvpShapeKey key) const override;
    void convertShapeKeysToSubShapeIds(zvArray<zvpShapeKey>& keysInOut) const override;
    void disableSubShapes(zvpShape* shape, const zvUint16* subMaterialIndices, int numSubMaterialIndices) override;
    /// Every key of each instance: the instance's base key with each child key, or alone for a leaf.
    void getShapeKeysForSubShapes(const zvpShape* shape, const zvUint32* subShapeIds, int numSubShapeIds,
                                  ShapeKeyCollector& collector) const override;
    void getSubShapeMaterialIndices(const zvpShape* shape, const zvArray<zvUint32>& subShapeIds,
                                    zvArray<zvUint16>& indicesOut) const override;

private:
    /// Null, after the report, for anything but an accessible static compound shape.
    static const ShapeAccess* accessShape(const zvpShape* shape);
};
