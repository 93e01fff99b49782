#pragma once

// Changes a body's shape in place when the body is told its shape was updated
// (zvpRigidBody::updateShape): the body calls it with its current shape first,
// then refreshes its cached shape information and bounding volume from the
// result. A queued update keeps only the pointer: the modifier must live until
// the world has run it.

#include <Common/Base/Object/zvReferencedObject.h>

class zvpShape;

class zvpShapeModifier : public zvReferencedObject
{
public:
    ~zvpShapeModifier() override {}

    /// Called with the body's current shape, before anything is recomputed from it.
    virtual void modifyShape(zvpShape* shape) = 0;
};
