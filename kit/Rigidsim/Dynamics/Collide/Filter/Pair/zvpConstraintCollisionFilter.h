#pragma once

// A pair filter that fills its disabled pairs from the world's constraints:
// the two bodies of every constraint in the world do not collide (their
// agent goes when the first constraint joins them) until the last
// constraint between them is removed or breaks.

#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpPairCollisionFilter.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>

class zvpWorld;

class zvpConstraintCollisionFilter : public zvpPairCollisionFilter, public zvpConstraintListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConstraintCollisionFilter)

    explicit zvpConstraintCollisionFilter(const zvpCollisionFilter* childFilter = ZV_NULL);
    /// For a filter loaded in place; installs the executor of deferred breaks as the other constructor does.
    explicit zvpConstraintCollisionFilter(zvFinishFlag flag);

    /// Becomes a constraint listener of the world, once.
    void init(zvpWorld* world) override;
    /// Rebuilds the disabled pairs from the constraints of the world's active and inactive islands.
    void updateFromWorld(zvpWorld* world);

    void constraintAddedCallback(zvpConstraintInstance* constraint) override;
    void constraintRemovedCallback(zvpConstraintInstance* constraint) override;
    /// Deferred while the world's critical operations are locked.
    void constraintBreakingCallback(const zvpConstraintBrokenEvent& event) override;
    void constraintRepairedCallback(const zvpConstraintRepairedEvent& event) override;

    /// broken: as a removal (collisions come back); otherwise as an addition.
    void handleConstraintBroken(zvpConstraintInstance* constraint, bool broken);

private:
    void deferOrHandle(zvpWorld* world, zvpConstraintInstance* constraint, bool broken);
};
