#pragma once

// The older constraint filter: bodies joined by a constraint other than a
// contact do not collide; an optional other filter is asked first. Kept for
// old scenes; zvpConstraintCollisionFilter replaces it. It acts on new
// constraints only when registered as a constraint listener of the world.

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>

class zvpConstrainedSystemFilter : public zvpCollisionFilter, public zvpConstraintListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConstrainedSystemFilter)

    /// Holds a reference on otherFilter; warns once per run that the class is deprecated.
    explicit zvpConstrainedSystemFilter(const zvpCollisionFilter* otherFilter = ZV_NULL);
    /// Finishing a loaded filter: the tables only.
    explicit zvpConstrainedSystemFilter(zvFinishFlag) {}
    ~zvpConstrainedSystemFilter() override;

    const zvClass* getReflectedClass() const override;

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

    /// A new non-contact constraint ends the contacts of its two bodies at once.
    void constraintAddedCallback(zvpConstraintInstance* constraint) override;

    const zvpCollisionFilter* m_otherFilter;
};
