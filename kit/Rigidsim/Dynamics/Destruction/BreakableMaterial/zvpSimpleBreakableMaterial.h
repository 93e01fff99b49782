#pragma once

// One strength for the whole shape: every key answers this material.

#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMaterial.h>

class zvpSimpleBreakableMaterial : public zvpBreakableMaterial
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimpleBreakableMaterial)

    /// This class's own record.
    const zvClass* getReflectedClass() const override;

    explicit zvpSimpleBreakableMaterial(zvReal strength);
    zvpSimpleBreakableMaterial(const zvpSimpleBreakableMaterial& other) = default;
    /// A loaded material being finished gets its type and mapping back.
    explicit zvpSimpleBreakableMaterial(zvFinishFlag f);

    zvpBreakableMaterial* duplicate() override;
    void setMapping() override;
    zvpBreakableMaterial* getShapeKeyMaterial(const zvpShape* shape, zvpShapeKey key) override;

    static constexpr int TYPE_AND_FLAGS = MATERIAL_TYPE_SIMPLE | (MAPPING_SIMPLE << MAPPING_SHIFT);
};
