#pragma once

// A mesh shape restricted to one subpart of 16-bit indices over 16-byte
// aligned vertices, whose children read whole aligned vectors. A shape that
// breaks the restrictions asserts and builds its children as the mesh shape.

#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>

class zvpFastMeshShape : public zvpMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpFastMeshShape);

    zvpFastMeshShape(zvReal radius = 0.05f, int numBitsForSubpartIndex = 12);
    /// Loading in place: sets the tables only.
    explicit zvpFastMeshShape(zvFinishFlag f) : zvpMeshShape(f) {}
    ~zvpFastMeshShape() override;

    /// The mesh shape's fix-ups, then the shape type.
    void finishLoadedData();

    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;
};
static_assert(sizeof(zvpFastMeshShape) == sizeof(zvpMeshShape), "zvpFastMeshShape adds no member");
