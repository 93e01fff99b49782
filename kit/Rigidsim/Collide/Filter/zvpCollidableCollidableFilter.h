#pragma once

class zvpCollidable;

/// Decides whether two collidables may collide at all.
class zvpCollidableCollidableFilter
{
public:
    virtual ~zvpCollidableCollidableFilter() {}
    virtual bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const = 0;
};
