// Adding and removing many phantoms with one broadphase call and one pass
// over the pairs it reports.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldBroadPhaseUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>

namespace
{
    /// True when the batch does not run now: queued while the world is locked
    /// for phantoms, or refused (reported) for a count a deferred record cannot hold.
    bool deferredOrRefused(zvpWorld* world, zvpWorldOperation::Type type, zvpPhantom* const* phantoms, int numPhantoms)
    {
        // The condition is tested again as a plain check, so an oversized batch is refused even
        // when the assert lets execution go on. It has to come before the count is narrowed to 16
        // bits for m_count.
        ZV_ASSERT(0xF0FF0044, numPhantoms < ZV_INVALID_OBJECT_INDEX, "numPhantoms < ZV_INVALID_OBJECT_INDEX");
        if (numPhantoms >= ZV_INVALID_OBJECT_INDEX)
            return true;
        if (!world->areCriticalOperationsLockedForPhantoms())
            return false;
        zvpWorldOperation op = zvWorldOperation::make(type, ZV_NULL);
        // The queue copies the array and references its elements.
        op.m_array = reinterpret_cast<void**>(const_cast<zvpPhantom**>(phantoms));
        op.m_batch.m_count = zvUint16(numPhantoms);
        world->queueOperation(op);
        return true;
    }

    // Decides for one element, so a refused phantom is left out while the rest of the batch goes
    // on. It changes nothing itself, which lets the batch pass and the one-by-one path share it.
    bool canAdd(const zvpPhantom* phantom)
    {
        if (phantom == ZV_NULL)
        {
            ZV_ASSERT(0xAD87BC8A, false, "An ZV_NULL found in a phantom batch.");
            return false;
        }
        // This also catches a phantom listed twice in one batch: for {p, p} the first pass sets
        // p's m_world, and the second p is refused here.
        if (phantom->getWorld() != ZV_NULL)
        {
            ZV_ASSERT(0xAD87BC89, false, "Trying to add a phantom which already belongs to an zvpWorld.");
            return false;
        }
        // 1 stands for a motion not set yet, like null.
        const zvUlong motion = reinterpret_cast<zvUlong>(phantom->getCollidable()->getMotionState());
        // An odd value other than 1 is a tagged pointer and not a motion state. 0, 1 and an even
        // address such as 0x1000 pass; 0x1001 is refused.
        if ((motion & 1) && motion != 1)
        {
            ZV_ASSERT(0x733AAE9E, false, "This cdbody has only a transform, not a motionstate");
            return false;
        }
        const int type = phantom->getCollidable()->getBroadPhaseHandle()->getType();
        if (type != zvpWorldObject::BROAD_PHASE_PHANTOM && type != zvpWorldObject::BROAD_PHASE_BORDER)
        {
            ZV_WARN(0xF0FF00C8, "A phantom whose broadphase handle is not of a phantom type is not added.");
            return false;
        }
        return true;
    }

    // Membership is required in both directions: the phantom must name this world and m_phantoms
    // must list it. removePhantomBatch relies on the second part when it looks up the index to
    // remove.
    bool canRemove(const zvpWorld* world, const zvpPhantom* phantom)
    {
        if (phantom == ZV_NULL)
        {
            ZV_ASSERT(0xAD87BC87, false, "An ZV_NULL pointer found in phantom batch.");
            return false;
        }
        if (phantom->getWorld() != world)
        {
            ZV_ASSERT(0xAD87BC88, false, "Trying to remove a phantom which does not belong to this zvpWorld.");
            return false;
        }
        // A phantom naming this world without being listed would be released twice.
        const int index = world->m_phantoms.indexOf(const_cast<zvpPhantom*>(phantom));
        ZV_ASSERT(0x2D99367F, index >= 0 && index < world->m_phantoms.getSize(), "index >= 0 && index < m_size");
        return index >= 0;
    }
} // namespace

void zvpWorld::addPhantomBatch(zvpPhantom* const* phantoms, int numPhantoms)
{
    if (numPhantoms < 1)
        return;
    checkReadOnly();
    if (deferredOrRefused(this, zvpWorldOperation::ADD_PHANTOM_BATCH, phantoms, numPhantoms))
        return;
    checkReadWrite();

    // The pass below writes into these lists unchecked: refused their room, the phantoms go in one by one.
    zvArray<zvpBroadPhaseHandle*> handles;
    zvArray<zvAabb> boxes;
    // handles and boxes are parallel lists, with entry i of each belonging to the same phantom.
    // Room for the whole batch is secured before the first phantom changes, so a failure here
    // leaves nothing half added.
    if (handles.reserveExactly(numPhantoms) != ZV_SUCCESS || boxes.reserveExactly(numPhantoms) != ZV_SUCCESS ||
        m_phantoms.reserve(m_phantoms.getSize() + numPhantoms) != ZV_SUCCESS)
    {
        for (int i = 0; i < numPhantoms; i++)
            if (canAdd(phantoms[i]))
                addPhantom(phantoms[i]);
        return;
    }
    lockCriticalOperations();
    for (int i = 0; i < numPhantoms; i++)
    {
        zvpPhantom* phantom = phantoms[i];
        if (!canAdd(phantom))
            continue;
        zvpLinkedCollidable* collidable = phantom->getCollidableRw();
        // 0 and 1 are the two unset values that canAdd lets through. Both are replaced by the
        // phantom's own motion state, while a real pointer is kept.
        const zvUlong motion = reinterpret_cast<zvUlong>(collidable->getMotionState());
        if (motion == 0 || motion == 1)
            collidable->setMotionState(phantom->getMotionState());
        phantom->m_world = this;
        phantom->checkWriteAccess();
        handles.pushBackUnchecked(collidable->getBroadPhaseHandle());
        zvAabb box;
        phantom->calcAabb(box);
        phantom->calcExpandedAabb(box);
        boxes.pushBackUnchecked(box);
        // This is the world's own reference, given back by removeReference in removePhantomBatch.
        phantom->addReference();
        m_phantoms.pushBackUnchecked(phantom);
        // Listeners run while the phantom is already listed in the world but its handle has not
        // yet been given to the broadphase, so its overlaps are not known at this point.
        zvpWorldCallbackUtil::firePhantomAdded(this, phantom);
        phantom->firePhantomAdded();
    }

    if (m_broadPhase != ZV_NULL && m_broadPhaseDispatcher != ZV_NULL && !handles.isEmpty())
    {
        zvLocalArray<zvpBroadPhaseHandlePair> newPairs(m_broadPhaseQuerySize);
        m_broadPhase->addObjectBatch(handles, boxes, newPairs);
        zvpWorldBroadPhaseUtil::warnIfReallocated(newPairs, 0x25CDB682);
        checkReadOnly();
        // The whole batch is registered by now, so a pair made of two phantoms from this batch
        // finds both with m_world set.
        zvpWorldBroadPhaseUtil::addPairs(this, newPairs);
    }
    unlockAndAttemptToExecutePendingOperations();
}

// Works in two passes around one broadphase call: the first tells the listeners and gathers the
// handles, the second drops the phantoms the broadphase has let go. Until that second pass the
// phantoms stay in m_phantoms with m_world set.
void zvpWorld::removePhantomBatch(zvpPhantom* const* phantoms, int numPhantoms)
{
    if (numPhantoms < 1)
        return;
    checkReadOnly();
    if (deferredOrRefused(this, zvpWorldOperation::REMOVE_PHANTOM_BATCH, phantoms, numPhantoms))
        return;
    checkReadWrite();

    // The pass below writes into these lists unchecked: refused their room, the phantoms leave one by one.
    zvLocalArray<zvpPhantom*> leaving(numPhantoms);
    zvArray<zvpBroadPhaseHandle*> handles;
    if (leaving.getCapacity() < numPhantoms || handles.reserveExactly(numPhantoms) != ZV_SUCCESS)
    {
        for (int i = 0; i < numPhantoms; i++)
            if (canRemove(this, phantoms[i]))
                removePhantom(phantoms[i]);
        return;
    }
    lockCriticalOperations();
    for (int i = 0; i < numPhantoms; i++)
    {
        zvpPhantom* phantom = phantoms[i];
        if (!canRemove(this, phantom))
            continue;
        phantom->checkWriteAccess();
        leaving.pushBackUnchecked(phantom);
        handles.pushBackUnchecked(phantom->getCollidableRw()->getBroadPhaseHandle());
        zvpWorldCallbackUtil::firePhantomRemoved(this, phantom);
        phantom->firePhantomRemoved();
    }

    if (m_broadPhase != ZV_NULL && m_broadPhaseDispatcher != ZV_NULL && !handles.isEmpty())
    {
        zvLocalArray<zvpBroadPhaseHandlePair> removedPairs(m_broadPhaseQuerySize);
        m_broadPhase->removeObjectBatch(handles, removedPairs);
        zvpWorldBroadPhaseUtil::warnIfReallocated(removedPairs, 0x6B92DD43);
        zvpWorldBroadPhaseUtil::removePairs(this, removedPairs);
    }

    bool kept = false;
    for (zvpPhantom* phantom : leaving)
    {
        // A handle id that is still set after removeObjectBatch marks a phantom the broadphase did
        // not release.
        if (phantom->getCollidable()->getBroadPhaseHandle()->m_id != 0)
        {
            // Kept by the broadphase, refused the room to list its pairs: it stays, as one removed alone does.
            kept = true;
            // Makes up for the removal already announced in the first pass, so listeners end up
            // counting the phantom as present.
            zvpWorldCallbackUtil::firePhantomAdded(this, phantom);
            phantom->firePhantomAdded();
            continue;
        }
        phantom->m_world = ZV_NULL;
        // The index is looked up at this point because earlier removals in the loop can have moved
        // the entry.
        m_phantoms.removeAt(m_phantoms.indexOf(phantom));
        if (phantom->getMemorySizeAndFlags() == 0)
            phantom->deallocateInternalArrays();
        // Comes last, since dropping the world's reference may destroy the phantom.
        phantom->removeReference();
    }
    if (kept)
        ZV_WARN(0x5A17E0DD, "Out of memory removing a phantom from the world: it stays in it.");
    unlockAndAttemptToExecutePendingOperations();
}

// Queued batches are replayed through the same public methods, so canAdd and canRemove judge the
// elements at replay and not when they were queued. The table is static and therefore shared
// between worlds, which is why an executor is handed its world.
void zvpWorld::installPhantomBatchOperations()
{
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::ADD_PHANTOM_BATCH] =
        [](zvpWorld* world, const zvpWorldOperation& op)
    { world->addPhantomBatch(reinterpret_cast<zvpPhantom* const*>(op.m_array), op.m_batch.m_count); };
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::REMOVE_PHANTOM_BATCH] =
        [](zvpWorld* world, const zvpWorldOperation& op)
    { world->removePhantomBatch(reinterpret_cast<zvpPhantom* const*>(op.m_array), op.m_batch.m_count); };
}
