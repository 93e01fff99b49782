#pragma once

// A shape that collides with nothing but wants to know which collidables come
// within its bounding box and which leave it again: trigger volumes. The
// phantom agent calls the two notifications; applications derive their
// trigger shapes from this class and give them a box and ray casts.

#include <Rigidsim/Collide/Shape/zvpShape.h>

class zvpCollidable;
struct zvpCollisionInput;

class zvpPhantomCallbackShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpPhantomCallbackShape(zvFinishFlag f) : zvpShape(f) {}
    zvpPhantomCallbackShape() : zvpShape(zvcdShapeType::PHANTOM_CALLBACK) {}

    /// other came within the box of this shape's collidable.
    virtual void collidableEntered(const zvpCollidable& own, const zvpCollidable& other,
                                   const zvpCollisionInput& input) = 0;
    /// other left it again.
    virtual void collidableLeft(const zvpCollidable& own, const zvpCollidable& other) = 0;
};
static_assert(sizeof(zvpPhantomCallbackShape) == sizeof(zvpShape), "zvpPhantomCallbackShape layout (64-bit)");
