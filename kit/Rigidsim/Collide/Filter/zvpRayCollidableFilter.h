#pragma once

class zvpCollidable;
struct zvpWorldRayCastInput;

/// Decides whether a world ray may hit a collidable.
class zvpRayCollidableFilter
{
public:
    virtual ~zvpRayCollidableFilter() {}
    virtual bool isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const = 0;
};
