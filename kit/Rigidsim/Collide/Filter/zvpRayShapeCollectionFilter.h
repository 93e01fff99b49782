#pragma once

// Decides, per child key, whether a ray cast enters a child of a container.

#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

struct zvpShapeRayCastInput;
class zvpShapeContainer;

class zvpRayShapeCollectionFilter
{
public:
    /// True when the ray may be cast against the child of container named key.
    virtual bool isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                                    zvpShapeKey key) const = 0;
    virtual ~zvpRayShapeCollectionFilter() {}
};
