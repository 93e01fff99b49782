#pragma once

// Decides, per child key, whether two bodies inside shape collections collide.

#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

struct zvpCollisionInput;
class zvpCdBody;
class zvpShapeContainer;
class zvpBvTreeShape;
class zvAabb;

class zvpShapeCollectionFilter
{
public:
    /// Both bodies are children of containers.
    virtual bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpShapeContainer& containerA, const zvpShapeContainer& containerB,
                                    zvpShapeKey keyA, zvpShapeKey keyB) const = 0;
    /// Only B is a child of a container.
    virtual bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpShapeContainer& containerB, zvpShapeKey keyB) const = 0;
    /// A tree query found more keys than fit: the number of keys to keep.
    virtual int numShapeKeyHitsLimitBreached(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                             const zvpCdBody& bodyB, const zvpBvTreeShape* bvTreeShape, zvAabb& aabb,
                                             zvpShapeKey* shapeKeyHits, int shapeKeysCapacity) const = 0;
    virtual ~zvpShapeCollectionFilter() {}
};
