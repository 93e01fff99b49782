#pragma once

// Hears about an entity's life in a world: added, removed, shape set,
// motion type set, deleted. Registered on the world or on one entity.

class zvpEntity;

class zvpEntityListener
{
public:
    virtual ~zvpEntityListener() {}
    virtual void entityAddedCallback(zvpEntity*) {}
    virtual void entityRemovedCallback(zvpEntity*) {}
    /// By default a shape change reads as the entity leaving and coming back, when it is in a world.
    virtual void entityShapeSetCallback(zvpEntity* entity);
    virtual void entitySetMotionTypeCallback(zvpEntity*) {}
    virtual void entityDeletedCallback(zvpEntity*) {}
};
