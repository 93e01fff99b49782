/*
 * Moves phantoms into and out of a world, either at once or through the world's operation queue.
 * While critical operations are locked for phantoms, addPhantom and removePhantom only queue a
 * record built by makeOperation. The runners placed in the queue's table by install later check
 * that record against the phantom's current world and call the same two methods again. Both keep
 * the world's phantom list, the phantom's m_world, its reference and its broadphase entry in step,
 * and hold the critical-operation lock while listeners are told.
 */
#include <Rigidsim/Dynamics/Phantom/zvpPhantomWorldOperations.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstring>

namespace
{
    /// The record's phantom; null for a record naming another kind of world object, which is not run.
    ZV_FORCE_INLINE zvpPhantom* phantomOf(const zvpWorldOperation& op)
    {
        // The handle type is readable through the common base, so the kind is settled before the
        // downcast to zvpPhantom. The record's object must not be null, since it is dereferenced
        // at once.
        zvpWorldObject* object = static_cast<zvpWorldObject*>(op.m_object);
        const int type = object->getCollidable()->getBroadPhaseHandle()->getType();
        if (type != zvpWorldObject::BROAD_PHASE_PHANTOM && type != zvpWorldObject::BROAD_PHASE_BORDER)
            return ZV_NULL;
        return static_cast<zvpPhantom*>(object);
    }

    void runAdd(zvpWorld* world, const zvpWorldOperation& op)
    {
        zvpPhantom* phantom = phantomOf(op);
        if (phantom == ZV_NULL)
            return;
        // The world is tested when the record runs, not when it was queued. If the same phantom
        // was queued for adding twice, the first record sets its world and the second only warns.
        if (phantom->getWorld() != ZV_NULL)
            ZVP_WARN_ONCE(0xF0FF00A0, "Attempting to add a phantom twice)");
        else
            world->addPhantom(phantom);
    }

    void runRemove(zvpWorld* world, const zvpWorldOperation& op)
    {
        zvpPhantom* phantom = phantomOf(op);
        if (phantom == ZV_NULL)
            return;
        // With two queued removals, the first clears the phantom's world, so the second fails this
        // test and ends in the warning.
        if (phantom->getWorld() == world)
            world->removePhantom(phantom);
        else
            ZVP_WARN_ONCE(0xF0FF00A1, "Attempting to remove a phantom twice)");
        ZV_ASSERT(0xF0FF009F, phantom->getWorld() == ZV_NULL,
                  "Warning: have you removed a phantom and then immediately added it to another world in a callback ?");
    }

    void runUpdateBroadPhase(zvpWorld* world, const zvpWorldOperation& op)
    {
        zvpPhantom* phantom = phantomOf(op);
        if (phantom == ZV_NULL)
            return;
        // A box queued before the phantom left this world is dropped here. For this record type,
        // m_block must point to a zvAabb.
        if (phantom->getWorld() == world)
            phantom->updateBroadPhase(*static_cast<const zvAabb*>(op.m_block));
        else
            ZVP_WARN_ONCE(0xF0FF00A1, "Attempting to update broadphase of a phantom which was removed from the world)");
    }

} // namespace

void zvpPhantomWorldOperations::install()
{
    // The runners are local to this file, so the queue can reach them only through these slots.
    // They must be filled before a deferred phantom record is run.
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::ADD_PHANTOM] = runAdd;
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::REMOVE_PHANTOM] = runRemove;
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE] = runUpdateBroadPhase;
}

zvpWorldOperation zvpPhantomWorldOperations::makeOperation(zvpWorldOperation::Type type, zvpPhantom* phantom)
{
    zvpWorldOperation op;
    // Clearing the whole record leaves the fields not set below at zero. A caller that needs more
    // fills it in afterwards, as zvpShapePhantom::setShape does with m_second.
    std::memset(static_cast<void*>(&op), 0, sizeof(op));
    op.m_type = zvUint8(type);
    op.m_object = static_cast<zvpWorldObject*>(phantom);
    return op;
}

zvpPhantom* zvpWorld::addPhantom(zvpPhantom* phantom)
{
    ZV_ASSERT(0x13C74A8E, phantom != ZV_NULL, "Cannot pass an ZV_NULL as parameter to zvpWorld::addPhantom");
    if (phantom == ZV_NULL)
        return ZV_NULL;
    // Null is returned for a queued add as well as for a refused one, so a null result does not
    // prove that the phantom will stay out.
    if (areCriticalOperationsLockedForPhantoms())
    {
        queueOperation(zvpPhantomWorldOperations::makeOperation(zvpWorldOperation::ADD_PHANTOM, phantom));
        return ZV_NULL;
    }
    checkReadWrite();
    if (phantom->getWorld() != ZV_NULL)
    {
        ZV_ASSERT(0x13C74A8E, false, "Trying to add a phantom to a zvpWorld twice");
        return ZV_NULL;
    }
    const int type = phantom->getCollidable()->getBroadPhaseHandle()->getType();
    if (type != zvpWorldObject::BROAD_PHASE_PHANTOM && type != zvpWorldObject::BROAD_PHASE_BORDER)
    {
        ZV_WARN(0xF0FF00C8, "A phantom whose broadphase handle is not of a phantom type is not added.");
        return ZV_NULL;
    }
    // Unlisted, a phantom in the world would never be removed with it.
    if (m_phantoms.reserve(m_phantoms.getSize() + 1).isFailure())
    {
        ZV_WARN(0x5A17E0E1, "Out of memory adding a phantom to the world: it stays out of it.");
        return ZV_NULL;
    }
    lockCriticalOperations();
    zvpLinkedCollidable* collidable = phantom->getCollidableRw();
    // The pointer is compared as a number because 0 and 1 both count as no usable motion state
    // here. Any other value is kept, such as the one the zvpShapePhantom constructor sets.
    const zvUlong motion = reinterpret_cast<zvUlong>(collidable->getMotionState());
    if (motion == 0 || motion == 1)
        collidable->setMotionState(phantom->getMotionState());
    phantom->m_world = this;
    // This reference is the world's own share in the phantom, and removePhantom gives it back. The
    // push below can skip its capacity check because the room was reserved before any state
    // changed.
    phantom->addReference();
    m_phantoms.pushBackUnchecked(phantom);
    zvpWorldOperationUtil::addPhantomBroadPhase(this, phantom);
    zvpWorldCallbackUtil::firePhantomAdded(this, phantom);
    phantom->firePhantomAdded();
    unlockAndAttemptToExecutePendingOperations();
    return phantom;
}

// DONE does not by itself mean the phantom left: it is also returned for null, for a phantom of
// another world and when the broadphase kept it.
zvpWorld::Result zvpWorld::removePhantom(zvpPhantom* phantom)
{
    ZV_ASSERT(0x13C74A8F, phantom != ZV_NULL, "Cannot pass an ZV_NULL as parameter to zvpWorld::removePhantom");
    if (phantom == ZV_NULL)
        return DONE;
    if (areCriticalOperationsLockedForPhantoms())
    {
        queueOperation(zvpPhantomWorldOperations::makeOperation(zvpWorldOperation::REMOVE_PHANTOM, phantom));
        return POSTPONED;
    }
    if (phantom->getWorld() != this)
    {
        ZV_ASSERT(0x627789E0, false, "Trying to remove a phantom from a zvpWorld to which it was not added");
        return DONE;
    }
    lockCriticalOperations();
    // Listeners hear of the removal first, while the phantom still has its world and its
    // broadphase entry.
    zvpWorldCallbackUtil::firePhantomRemoved(this, phantom);
    phantom->firePhantomRemoved();
    zvpWorldOperationUtil::removePhantomBroadPhase(this, phantom);
    if (phantom->getCollidable()->getBroadPhaseHandle()->m_id != 0)
    {
        // The broadphase kept it, refused the room to list its pairs: released now, it would be freed while the
        // broadphase and its overlaps still name it. It stays, and those told it left hear it is back.
        ZV_WARN(0x5A17E0DD, "Out of memory removing a phantom from the world: it stays in it.");
        zvpWorldCallbackUtil::firePhantomAdded(this, phantom);
        phantom->firePhantomAdded();
        unlockAndAttemptToExecutePendingOperations();
        return DONE;
    }
    const int index = m_phantoms.indexOf(phantom);
    if (index >= 0)
        m_phantoms.removeAt(index);
    phantom->m_world = ZV_NULL;
    // This has to follow the broadphase removal, because a phantom such as zvpSimpleShapePhantom
    // frees its overlap list only when it is empty. It also has to precede the release below,
    // which may destroy the phantom.
    if (phantom->getMemorySizeAndFlags() == 0)
        phantom->deallocateInternalArrays();
    phantom->removeReference();
    unlockAndAttemptToExecutePendingOperations();
    return DONE;
}
