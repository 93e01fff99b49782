/*
 * Carries each change of an entity or phantom into the broadphase and hands the overlap pairs that
 * come back to the pair dispatcher. Adding and removing each yield one list of pairs, while an
 * update yields a new and a removed list that are reconciled first. The entity paths share one
 * guard that needs broadphase, dispatcher, collision input and shape together; the phantom paths
 * need only the broadphase and test the dispatcher separately. Pair lists start with room for the
 * world's query size, and outgrowing it leads to a warning.
 */
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldBroadPhaseUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstring>

namespace
{
    // Copies field by field because the two types are distinct. The sizes come from the
    // destination, so the source arrays must be at least as large. The shape key byte is not taken
    // from the stored data and is set here so that it is never left uninitialised.
    zvAabbUint32 boxOf(const zvpCollidableBoundingVolumeData& data)
    {
        zvAabbUint32 box;
        std::memcpy(box.m_min, data.m_min, sizeof(box.m_min));
        std::memcpy(box.m_expansionMin, data.m_expansionMin, sizeof(box.m_expansionMin));
        box.m_expansionShift = data.m_expansionShift;
        std::memcpy(box.m_max, data.m_max, sizeof(box.m_max));
        std::memcpy(box.m_expansionMax, data.m_expansionMax, sizeof(box.m_expansionMax));
        box.m_shapeKeyByte = 0;
        return box;
    }

    /// The stored box grown by its expansion bytes, kept on the grid.
    zvAabbUint32 expandedBoxOf(const zvpCollidableBoundingVolumeData& data)
    {
        zvAabbUint32 box = boxOf(data);
        for (int a = 0; a < 3; a++)
        {
            // The expansion bytes count in units of 1 << shift. With a minimum of 100, an
            // expansion byte of 3 and a shift of 4, down is 48 and the minimum becomes 52. A
            // minimum of 40 would wrap around as unsigned, so it becomes 0 instead.
            const zvUint32 down = zvUint32(data.m_expansionMin[a]) << data.m_expansionShift;
            const zvUint32 up = zvUint32(data.m_expansionMax[a]) << data.m_expansionShift;
            box.m_min[a] = box.m_min[a] > down ? box.m_min[a] - down : 0;
            box.m_max[a] = box.m_max[a] + up;
        }
        return box;
    }

    /// A world built without broadphase or collision input keeps its entities out of the broadphase.
    bool hasBroadPhaseEntry(const zvpWorld* world, const zvpEntity* entity)
    {
        // Evaluated afresh on each call, so a shape that became null while the entity is in the
        // broadphase would make the removal skip its entry.
        return world->m_broadPhase != ZV_NULL && world->m_broadPhaseDispatcher != ZV_NULL &&
               world->m_collisionInput != ZV_NULL && entity->getCollidable()->getShape() != ZV_NULL;
    }
} // namespace

void zvpWorldBroadPhaseUtil::warnIfReallocated(const zvLocalArray<zvpBroadPhaseHandlePair>& pairs, zvUint32 id)
{
    if (pairs.wasReallocated())
        ZVP_WARN_ONCE(id, "Performance warning: big number of AABB overlaps in the broadphase caused reallocation - "
                          "consider increasing zvpWorldCinfo::m_broadPhaseQuerySize");
}

void zvpWorldBroadPhaseUtil::addPairs(zvpWorld* world, zvArray<zvpBroadPhaseHandlePair>& pairs)
{
    if (pairs.isEmpty())
        return;
    // The cast reads the same memory as typed pairs: both pair types must keep the same size and
    // layout, and the handles in the list must really be typed ones.
    world->m_broadPhaseDispatcher->addPairs(reinterpret_cast<zvpTypedBroadPhaseHandlePair*>(pairs.begin()),
                                            pairs.getSize(), world->m_collisionFilter);
}

void zvpWorldBroadPhaseUtil::removePairs(zvpWorld* world, zvArray<zvpBroadPhaseHandlePair>& pairs)
{
    if (pairs.isEmpty())
        return;
    // Unlike adding, removal passes no collision filter; the list goes over as the broadphase
    // reported it.
    world->m_broadPhaseDispatcher->removePairs(reinterpret_cast<zvpTypedBroadPhaseHandlePair*>(pairs.begin()),
                                               pairs.getSize());
}

// The box has to be recomputed before the insertion, which reads it from the collidable's stored
// integers. Nothing is returned, so a caller learns of a refusal through refusedByBroadPhase.
void zvpWorldOperationUtil::addEntityBroadPhase(zvpWorld* world, zvpEntity* entity)
{
    entity->checkWriteAccess();
    if (!hasBroadPhaseEntry(world, entity))
        return;
    zvpLinkedCollidable* collidable = entity->getCollidableRw();
    // The low four address bits must be zero: an address ending in 0x10 passes, one ending in 0x18
    // leaves 8 and fails.
    ZV_ASSERT(0x1C577BFD, (reinterpret_cast<zvUlong>(collidable) & 15) == 0, "Unaligned bounding volume data!");
    zvpEntityAabbUtil::updateCollidableAabb(*world->m_collisionInput, *entity->getMotion()->getMotionState(),
                                            *collidable);
    zvLocalArray<zvpBroadPhaseHandlePair> newPairs(world->m_broadPhaseQuerySize);
    world->m_broadPhase->addObjectUint32(collidable->getBroadPhaseHandle(), boxOf(collidable->m_boundingVolumeData),
                                         newPairs);
    zvpWorldBroadPhaseUtil::warnIfReallocated(newPairs, 0x02B1BAA5);
    zvpWorldBroadPhaseUtil::addPairs(world, newPairs);
}

bool zvpWorldOperationUtil::refusedByBroadPhase(const zvpWorld* world, const zvpEntity* entity)
{
    // The guard comes first, since an entity that was deliberately kept out may also have id 0 and
    // must not count as refused. The answer means something only after the insertion was
    // attempted.
    return hasBroadPhaseEntry(world, entity) && entity->getCollidable()->getBroadPhaseHandle()->m_id == 0;
}

void zvpWorldOperationUtil::takeBackRefusedEntity(zvpWorld* world, zvpEntity* entity)
{
    removeEntitySI(world, entity);
    zvpLinkedCollidable* collidable = entity->getCollidableRw();
    if (collidable->m_boundingVolumeData.m_childShapeAabbs != ZV_NULL)
        collidable->freeBoundingVolumeData();
    if (entity->getMemorySizeAndFlags() == 0)
    {
        // A loaded entity is never destroyed by its reference count: the room its pairs' entries took
        // from the heap while it was in the world is given back here or never. Its listeners, actions
        // and constraints stay: the caller did not ask it out of the world.
        entity->m_multiThreadCheck.markForWrite();
        collidable->getCollisionEntries().clearAndDeallocate();
        entity->m_multiThreadCheck.unmarkForWrite();
    }
    // Comes last because it may destroy the entity, which must not be touched afterwards.
    entity->removeReference();
}

void zvpWorldOperationUtil::removeEntityBroadPhase(zvpWorld* world, zvpEntity* entity)
{
    entity->checkWriteAccess();
    if (!hasBroadPhaseEntry(world, entity))
        return;
    // Runs while the entity is still in the broadphase and its pairs have not yet been taken from
    // the dispatcher. A world without simulation, or an empty slot, skips it.
    if (world->m_simulation && zvpWorld::s_simulationSlots.m_resetCollisionInformation)
        zvpWorld::s_simulationSlots.m_resetCollisionInformation(world->m_simulation, &entity, 1, world,
                                                                zvpWorldBroadPhaseUtil::RESET_TOI);
    zvLocalArray<zvpBroadPhaseHandlePair> removedPairs(world->m_broadPhaseQuerySize);
    world->m_broadPhase->removeObject(entity->getCollidableRw()->getBroadPhaseHandle(), removedPairs);
    zvpWorldBroadPhaseUtil::warnIfReallocated(removedPairs, 0x5CBF6F5A);
    zvpWorldBroadPhaseUtil::removePairs(world, removedPairs);
}

void zvpWorldOperationUtil::updateEntityBroadPhase(zvpWorld* world, zvpEntity* entity)
{
    entity->checkWriteAccess();
    ZV_ASSERT(0x30D8A69D, world == entity->getWorld(), "world == entity->m_world");
    if (world->areCriticalOperationsLocked())
    {
        // Records only the entity, not its box. Clearing the whole operation first gives the
        // fields not set here a defined value.
        zvpWorldOperation op;
        std::memset(static_cast<void*>(&op), 0, sizeof(op));
        op.m_type = zvpWorldOperation::UPDATE_ENTITY_BROAD_PHASE;
        op.m_object = entity;
        world->queueOperation(op);
        return;
    }
    // Operations requested while the pairs are processed are held back until the unlock at the
    // end. The guard below therefore wraps the work instead of returning early, which would leave
    // the world locked.
    world->lockCriticalOperations();
    if (hasBroadPhaseEntry(world, entity))
    {
        zvpLinkedCollidable* collidable = entity->getCollidableRw();
        ZV_ASSERT(0x46AEFCEE, (reinterpret_cast<zvUlong>(collidable) & 15) == 0, "Unaligned bounding volume data!");
        // A stored box that is still valid is reused, so a changed shape counts only if the stored
        // data was invalidated beforehand.
        if (!collidable->m_boundingVolumeData.isValid())
            zvpEntityAabbUtil::updateCollidableAabb(*world->m_collisionInput, *entity->getMotion()->getMotionState(),
                                                    *collidable);
        const zvAabbUint32 box = expandedBoxOf(collidable->m_boundingVolumeData);
        zvpBroadPhaseHandle* handle = collidable->getBroadPhaseHandle();
        zvLocalArray<zvpBroadPhaseHandlePair> newPairs(world->m_broadPhaseQuerySize);
        zvLocalArray<zvpBroadPhaseHandlePair> removedPairs(world->m_broadPhaseQuerySize);
        world->m_broadPhase->updateAabbsUint32(&handle, &box, 1, newPairs, removedPairs);
        zvpWorldBroadPhaseUtil::warnIfReallocated(newPairs, 0x7F0E28CF);
        zvpWorldBroadPhaseUtil::warnIfReallocated(removedPairs, 0x7F0E28CF);
        // Must see both lists before either reaches the dispatcher; afterwards the removals would
        // already have been carried out.
        zvpTypedBroadPhaseDispatcher::removeDuplicates(newPairs, removedPairs);
        zvpWorldBroadPhaseUtil::removePairs(world, removedPairs);
        zvpWorldBroadPhaseUtil::addPairs(world, newPairs);
    }
    world->unlockAndAttemptToExecutePendingOperations();
}

void zvpWorldOperationUtil::addPhantomBroadPhase(zvpWorld* world, zvpPhantom* phantom)
{
    world->checkReadWrite();
    zvAabb aabb;
    phantom->calcAabb(aabb);
    // A phantom goes in even when the world has no dispatcher; its new pairs are then dropped.
    if (world->m_broadPhase != ZV_NULL)
    {
        zvLocalArray<zvpBroadPhaseHandlePair> newPairs(world->m_broadPhaseQuerySize);
        zvpTypedBroadPhaseHandle* handle = phantom->getCollidableRw()->getBroadPhaseHandle();
        // Border faces lie on the edge of the grid and must not be pulled inside it.
        world->m_broadPhase->addObject(handle, aabb, newPairs, handle->getType() == BROAD_PHASE_BORDER);
        zvpWorldBroadPhaseUtil::warnIfReallocated(newPairs, 0x61EC48E6);
        // Overwrites the box, so it has to follow the insertion that uses the unexpanded one. The
        // result is not read here; the call is made for what it stores in the phantom, which is
        // why a world without broadphase makes it too.
        phantom->calcExpandedAabb(aabb);
        if (world->m_broadPhaseDispatcher != ZV_NULL)
            zvpWorldBroadPhaseUtil::addPairs(world, newPairs);
        return;
    }
    phantom->calcExpandedAabb(aabb);
}

void zvpWorldOperationUtil::removePhantomBroadPhase(zvpWorld* world, zvpPhantom* phantom)
{
    world->checkReadWrite();
    if (world->m_broadPhase == ZV_NULL)
        return;
    zvLocalArray<zvpBroadPhaseHandlePair> removedPairs(world->m_broadPhaseQuerySize);
    world->m_broadPhase->removeObject(phantom->getCollidableRw()->getBroadPhaseHandle(), removedPairs);
    zvpWorldBroadPhaseUtil::warnIfReallocated(removedPairs, 0x2C7B712F);
    // The entry is already gone at this point; without a dispatcher the reported pairs are simply
    // discarded.
    if (world->m_broadPhaseDispatcher != ZV_NULL)
        zvpWorldBroadPhaseUtil::removePairs(world, removedPairs);
}
