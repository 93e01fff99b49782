#pragma once

// A physics shape paired with the breakable material that says how strong
// it is; both are referenced while the pair lives.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvcdShape;
class zvpBreakableMaterial;

class zvpBreakableShape : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableShape)

    /// Either may be null.
    zvpBreakableShape(const zvcdShape* physicsShape, zvpBreakableMaterial* material);
    /// For a pair loaded in place: every byte stays as loaded.
    explicit zvpBreakableShape(zvFinishFlag) {}
    /// Releases the material, then the shape.
    ~zvpBreakableShape() override;

public:
    const zvcdShape* m_physicsShape;
    zvpBreakableMaterial* m_material;
};
