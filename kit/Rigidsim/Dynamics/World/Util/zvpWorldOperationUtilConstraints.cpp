// Constraints added and removed while the world's critical operations are
// locked: linking, unlinking and the listener calls, without the deferral
// of the world's public operations.

#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    /// False (after the report) for a constraint already owned or with an entity of another world.
    bool canLink(const zvpWorld* world, const zvpConstraintInstance* constraint)
    {
        if (constraint->getOwner() != ZV_NULL)
        {
            ZV_ASSERT(0xAD000103, false,
                      "Error: you are trying to add a constraint, that has already been added to some world");
            return false;
        }
        if (constraint->getEntityA()->getWorld() != world || constraint->getEntityB()->getWorld() != world)
        {
            ZV_ASSERT(0xF0FF0066, false,
                      "One of the constraint's entities has been already removed from the world (or has not been "
                      "added yet?).");
            return false;
        }
        return true;
    }

    // False, after the report, unless the constraint is owned by an island of this very world. The
    // removal functions call it before they touch anything, so a refused constraint stays exactly
    // as it was.
    bool canUnlink(const zvpWorld* world, const zvpConstraintInstance* constraint)
    {
        // The owner is taken to be a simulation island, which is what leads to the world; a
        // constraint without an owner gives null and is caught by the test below before the island
        // is read.
        const zvpSimulationIsland* owner = static_cast<const zvpSimulationIsland*>(constraint->getOwner());
        if (owner == ZV_NULL || owner->getWorld() != world)
        {
            ZV_ASSERT(0x6C6F226B, false,
                      "Trying to remove a constraint, that has not been added to the world or was added to a "
                      "different world.");
            return false;
        }
        return true;
    }

    // Listeners registered with the world hear of the constraint before its own listeners do;
    // removal keeps the same order.
    void fireAdded(zvpWorld* world, zvpConstraintInstance* constraint)
    {
        zvpWorldCallbackUtil::fireConstraintAdded(world, constraint);
        zvpConstraintCallbackUtil::fireConstraintAdded(constraint);
    }

    void fireRemoved(zvpWorld* world, zvpConstraintInstance* constraint)
    {
        zvpWorldCallbackUtil::fireConstraintRemoved(world, constraint);
        zvpConstraintCallbackUtil::fireConstraintRemoved(constraint);
    }
} // namespace

// For callers that already hold the critical operations lock: it neither takes nor releases it.
// Listeners are called only when linking succeeded.
void zvpWorldOperationUtil::addConstraintImmediately(zvpWorld* world, zvpConstraintInstance* constraint)
{
    if (!canLink(world, constraint))
        return;
    ZV_ASSERT(0xF0EE3234, world->m_criticalOperationsLockCount != 0, "world->areCriticalOperationsLocked()");
    if (zvpWorldConstraintUtil::addConstraint(world, constraint).isSuccess())
        fireAdded(world, constraint);
}

void zvpWorldOperationUtil::removeConstraintImmediately(zvpWorld* world, zvpConstraintInstance* constraint)
{
    if (!canUnlink(world, constraint))
        return;
    ZV_ASSERT(0xF0EE3234, world->m_criticalOperationsLockCount != 0, "world->areCriticalOperationsLockedUnchecked()");
    // Listeners run while the constraint is still linked, so they can still reach its owner;
    // adding goes the other way round, linking first.
    fireRemoved(world, constraint);
    zvpWorldConstraintUtil::removeConstraintImmediately(constraint);
}

// Takes the lock itself, so it must be entered with a lock count of zero. setRigidBodyMotionType
// passes false for fireCallbacks, as its constraints only leave for the move and come back.
void zvpWorldOperationUtil::addConstraintToCriticalLockedIsland(zvpWorld* world, zvpConstraintInstance* constraint,
                                                                bool fireCallbacks)
{
    if (!canLink(world, constraint))
        return;
    ZV_ASSERT(0xF0EE3234, world->m_criticalOperationsLockCount == 0, "!world->areCriticalOperationsLocked()");
    world->lockCriticalOperations();
    if (zvpWorldConstraintUtil::addConstraint(world, constraint).isSuccess() && fireCallbacks)
        fireAdded(world, constraint);
    // Reached after a failed link too, so the lock taken above is released on both outcomes.
    world->unlockAndAttemptToExecutePendingOperations();
}

// Unlike its adding counterpart, this may be entered with the lock held or free.
void zvpWorldOperationUtil::removeConstraintFromCriticalLockedIsland(zvpWorld* world, zvpConstraintInstance* constraint,
                                                                     bool fireCallbacks)
{
    world->checkReadOnly();
    if (!canUnlink(world, constraint))
        return;
    // Without this constraint the island's bodies may no longer be connected. The flag is set
    // first because unlinking clears the owner through which the island is found.
    static_cast<zvpSimulationIsland*>(constraint->getOwner())->m_needsSplitCheck = 1;
    // Remembers who holds the lock: with a count of 1 on entry the count is left alone and pending
    // operations wait for the caller's unlock; with 0 this function locks, unlocks and attempts
    // them itself.
    const bool locked = world->m_criticalOperationsLockCount != 0;
    if (!locked)
        world->lockCriticalOperations();
    if (fireCallbacks)
        fireRemoved(world, constraint);
    zvpWorldConstraintUtil::removeConstraintImmediately(constraint);
    if (!locked)
        world->unlockAndAttemptToExecutePendingOperations();
}
