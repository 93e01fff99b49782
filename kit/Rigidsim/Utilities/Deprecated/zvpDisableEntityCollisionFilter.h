#pragma once

// The older entity filter: listed entities collide with nothing. Kept for
// old scenes. The filter listens to each listed entity so that an entity
// leaving the world or going away leaves the list.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>

class zvpEntity;

class zvpDisableEntityCollisionFilter : public zvpCollisionFilter, public zvpEntityListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDisableEntityCollisionFilter)

    /// Warns at every construction that the class is deprecated.
    zvpDisableEntityCollisionFilter();
    /// Finishing a loaded filter: the tables only.
    explicit zvpDisableEntityCollisionFilter(zvFinishFlag) {}
    ~zvpDisableEntityCollisionFilter() override;

    /// False for null or an entity already listed.
    bool addEntityToFilter(zvpEntity* entity);
    /// False for null or an entity not listed; the filter stops listening to it.
    bool removeEntityFromFilter(zvpEntity* entity);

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

    void entityRemovedCallback(zvpEntity* entity) override;
    /// The entity is going away: it leaves the list, so no dangling pointer stays behind.
    void entityDeletedCallback(zvpEntity* entity) override;

    /// Not referenced.
    zvArray<zvpEntity*> m_disabledEntities;

private:
    int indexOf(const zvpEntity* entity) const;
    bool isListening(const zvpEntity* entity) const;
};
