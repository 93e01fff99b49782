#pragma once

// The world's collision filter: one object answering the four kinds of
// filter query (collidable pairs, child shapes, ray and child, ray and
// collidable).

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>
#include <Rigidsim/Collide/Filter/zvpRayCollidableFilter.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Filter/zvpShapeCollectionFilter.h>

class zvpWorld;

class zvpCollisionFilter : public zvReferencedObject,
                           public zvpCollidableCollidableFilter,
                           public zvpShapeCollectionFilter,
                           public zvpRayShapeCollectionFilter,
                           public zvpRayCollidableFilter
{
public:
    enum zvpFilterType
    {
        ZV_FILTER_UNKNOWN = 0,
        ZV_FILTER_NULL = 1,
        ZV_FILTER_GROUP = 2,
        ZV_FILTER_LIST = 3,
        ZV_FILTER_CUSTOM = 4,
        ZV_FILTER_PAIR = 5,
        ZV_FILTER_CONSTRAINT = 6
    };

    zvpCollisionFilter() : m_prepad{0, 0}, m_type(ZV_FILTER_UNKNOWN), m_postpad{0, 0, 0} {}

    /// Called when the filter is given to a world.
    virtual void init(zvpWorld* world);

    using zvpCollidableCollidableFilter::isCollisionEnabled;
    using zvpRayCollidableFilter::isCollisionEnabled;
    using zvpRayShapeCollectionFilter::isCollisionEnabled;
    using zvpShapeCollectionFilter::isCollisionEnabled;

    /// Warns and keeps every key.
    int numShapeKeyHitsLimitBreached(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                     const zvpBvTreeShape* bvTreeShape, zvAabb& aabb, zvpShapeKey* shapeKeyHits,
                                     int shapeKeysCapacity) const override;

    zvUint32 m_prepad[2];
    /// A zvpFilterType.
    zvUint32 m_type;
    zvUint32 m_postpad[3];
};

/// Lets everything collide.
class zvpNullCollisionFilter : public zvpCollisionFilter
{
public:
    zvpNullCollisionFilter() { m_type = ZV_FILTER_NULL; }
    /// Finishing a loaded filter: the tables only.
    explicit zvpNullCollisionFilter(zvFinishFlag) {}

    bool isCollisionEnabled(const zvpCollidable&, const zvpCollidable&) const override { return true; }
    bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&, const zvpShapeContainer&,
                            const zvpShapeContainer&, zvpShapeKey, zvpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&, const zvpShapeContainer&,
                            zvpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&, zvpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const zvpWorldRayCastInput&, const zvpCollidable&) const override { return true; }
};
