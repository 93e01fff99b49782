#pragma once

// Intermediate base of the convex shapes: shapes that can hand out collision spheres.

#include <Rigidsim/Collide/Shape/zvpShape.h>

class zvpSphereRepShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpSphereRepShape(zvFinishFlag f) : zvpShape(f) {}
    ZV_FORCE_INLINE explicit zvpSphereRepShape(zvcdShapeType::ShapeTypeEnum type) : zvpShape(type) {}
};
static_assert(sizeof(zvpSphereRepShape) == 24);
