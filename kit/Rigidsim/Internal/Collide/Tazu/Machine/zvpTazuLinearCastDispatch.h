#pragma once

// The part of the collision dispatcher and of the linear-cast collision input
// that the AABB-cast machine calls per reached terminal. The agent that runs
// the machine implements it over its dispatcher and filter.

#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpCdBody;
class zvpShapeContainer;
class zvpCdPointCollector;

class zvpTazuLinearCastDispatch
{
public:
    virtual ~zvpTazuLinearCastDispatch() {}

    /// The collision filter as a shape-collection filter: may castBody meet the child key of tazuBody's container?
    virtual bool isCollisionEnabled(const zvpCdBody& castBody, const zvpCdBody& tazuBody,
                                    const zvpShapeContainer& container, zvpShapeKey key) const = 0;

    /// The linear-cast function registered for (typeA, typeB), both below 35.
    virtual void linearCast(int typeA, int typeB, const zvpCdBody& castBody, const zvpCdBody& childBody,
                            zvpCdPointCollector& castCollector, zvpCdPointCollector* startPointCollector) const = 0;
};
