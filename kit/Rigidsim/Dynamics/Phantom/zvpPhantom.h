#pragma once

// Base of the world objects that sit in the broadphase and collect what
// overlaps them without being simulated: no motion of their own, no contacts,
// no constraints. The three kinds are told apart by getPhantomType.

#include <Rigidsim/Dynamics/World/zvpWorldObject.h>

class zvAabb;
class zvpCollidable;

enum zvpPhantomType
{
    ZV_PHANTOM_AABB = 0,
    ZV_PHANTOM_SIMPLE_SHAPE = 1,
    ZV_PHANTOM_CACHING_SHAPE = 2,
    ZV_PHANTOM_MAX_ID = 3
};

class zvpPhantom : public zvpWorldObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhantom)

    virtual zvpPhantomType getPhantomType() const = 0;
    virtual void calcAabb(zvAabb& aabb) const = 0;
    virtual void addOverlappingCollidable(zvpCollidable* collidable) = 0;
    virtual bool isOverlappingCollidableAdded(const zvpCollidable* collidable) const = 0;
    virtual void removeOverlappingCollidable(zvpCollidable* collidable) = 0;
    virtual void ensureDeterministicOrder() = 0;
    /// A new phantom outside any world; one reference belongs to the caller.
    virtual zvpPhantom* clone() const = 0;

protected:
    /// shape may be null.
    explicit zvpPhantom(const zvpShape* shape) : zvpWorldObject(shape, BROAD_PHASE_PHANTOM)
    {
        setCollidableOwnerOffset(m_collidable, this);
    }
};
