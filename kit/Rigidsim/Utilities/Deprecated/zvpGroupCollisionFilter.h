#pragma once

// The older group filter: each of 32 group bits lists the group bits it
// collides with. Kept for old scenes; zvpGroupFilter replaces it.

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

class zvpGroupCollisionFilter : public zvpCollisionFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpGroupCollisionFilter)

    static constexpr int NUM_GROUPS = 32;

    /// Warns once per run that the class is deprecated.
    zvpGroupCollisionFilter();
    /// Finishing a loaded filter: the tables only.
    explicit zvpGroupCollisionFilter(zvFinishFlag) {}

    /// Both 0: pairs with a zero info collide from now on.
    void enableCollisionsBetween(zvUint32 groupBitsA, zvUint32 groupBitsB);
    /// Both 0: pairs with a zero info no longer collide.
    void disableCollisionsBetween(zvUint32 groupBitsA, zvUint32 groupBitsB);

    /// The test every query comes down to.
    bool isCollisionEnabled(zvUint32 infoA, zvUint32 infoB) const;

    using zvpCollisionFilter::isCollisionEnabled;
    bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerA, const zvpShapeContainer& containerB, zvpShapeKey keyA,
                            zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerB, zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                            zvpShapeKey key) const override;
    bool isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const override;

    bool m_noGroupCollisionEnabled;
    zvUint32 m_collisionGroups[NUM_GROUPS];
};
