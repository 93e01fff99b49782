// Adding and removing many entities with one broadphase call and one pass
// over the pairs it reports.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldBroadPhaseUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <cstring>

namespace
{
    /// A deferred batch record stores its count in 16 bits.
    bool fitsBatchRecord(int numEntities, zvUint32 id)
    {
        // The assertion merely reports; the returned flag is what makes both batch methods leave
        // before they touch an entity. They ask this ahead of the lock test, so an oversized batch
        // is refused whether it would be deferred or run at once.
        ZV_ASSERT(id, numEntities < ZV_INVALID_OBJECT_INDEX, "numEntities < ZV_INVALID_OBJECT_INDEX");
        return numEntities < ZV_INVALID_OBJECT_INDEX;
    }

    zvpWorldOperation batchOperation(zvpWorldOperation::Type type, zvpEntity* const* entities, int numEntities,
                                     int mode)
    {
        zvpWorldOperation op;
        std::memset(static_cast<void*>(&op), 0, sizeof(op));
        op.m_type = zvUint8(type);
        // The queue copies the array and references its elements.
        op.m_array = reinterpret_cast<void**>(const_cast<zvpEntity**>(entities));
        // The cast loses nothing because both callers passed fitsBatchRecord first and do not come
        // here with a count below 1. The mode byte carries the activation for an add and 0 for a
        // removal.
        op.m_batch.m_count = zvUint16(numEntities);
        op.m_batch.m_mode = zvUint8(mode);
        return op;
    }

    /// The island the batch's movable entities join: a new one with islands,
    /// else the world's single active island. Null when the heap refused it (or, for a new island, its
    /// place in the world's list): the movable entities then stay out of the world.
    zvpSimulationIsland* receivingIsland(zvpWorld* world, int numEntities, zvpEntityActivation activation)
    {
        if (!world->m_wantSimulationIslands)
        {
            world->checkMarkedOrMultithreaded();
            zvArray<zvpSimulationIsland*>& active = world->m_activeSimulationIslands;
            // With islands off, movable entities share active[0] whatever activation was asked
            // for; the island is made here if the list is still empty.
            zvpSimulationIsland* island =
                active.isEmpty() ? zvpWorldOperationUtil::addSingleActiveIsland(world) : active[0];
            if (island != ZV_NULL)
                island->m_entities.reserve(island->m_entities.getSize() + numEntities);
            return island;
        }
        const bool activate = activation == ZV_ENTITY_ACTIVATION_DO_ACTIVATE;
        zvArray<zvpSimulationIsland*>& islands =
            activate ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
        zvpSimulationIsland* island = new zvpSimulationIsland(world);
        if (island == ZV_NULL)
            return ZV_NULL;
        // The slot in the world's list is reserved before the island is handed out, because
        // addEntityBatch later appends the island without looking at a result.
        if (islands.reserve(islands.getSize() + 1) != ZV_SUCCESS)
        {
            delete island;
            return ZV_NULL;
        }
        island->m_needsSplitCheck = 1;
        if (activate)
            world->checkMarkedOrMultithreaded();
        // The index is the place the island will take when addEntityBatch appends it: with 3
        // islands listed it gets 3. That holds provided that nothing else joins the same list in
        // between.
        island->m_storageIndex = zvUint16(islands.getSize());
        island->m_isInActiveIslandsArray = activate ? 1 : 0;
        island->m_activeMark = activate ? 1 : 0;
        return island;
    }

    /// The checks that skip an element; false when it cannot enter this world.
    bool canAdd(const zvpEntity* entity)
    {
        if (entity == ZV_NULL)
        {
            ZV_ASSERT(0xAD5FBD63, false, "You can not batch with a null entity to a world.");
            return false;
        }
        // This also catches an entity named twice in one batch: once its first occurrence is
        // added, m_world is set by the time the second is looked at.
        if (entity->getWorld() != ZV_NULL)
        {
            ZV_ASSERT(0xAD5FBD64, false, "You are trying to add an entity, which already belongs to an zvpWorld.");
            return false;
        }
        const zvUlong motion = reinterpret_cast<zvUlong>(entity->getCollidable()->getMotionState());
        // An aligned pointer has its lowest bit clear, so a set bit marks a value that must not be
        // followed as a motion state. Null passes, since 0 & 1 is 0, and addEntityBatch then fills
        // the pointer in.
        if (motion & 1)
        {
            ZV_ASSERT(0x733AAE9E, false, "This cdbody has only a transform, not a motionstate");
            return false;
        }
        // The broadphase listeners tell entities from phantoms by this type alone.
        if (entity->getCollidable()->getBroadPhaseHandle()->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
        {
            ZV_WARN(0xF0FF00C7, "An entity whose broadphase handle is not of the entity type is not added.");
            return false;
        }
        return true;
    }

    bool canRemove(const zvpWorld* world, const zvpEntity* entity)
    {
        if (entity == ZV_NULL)
        {
            ZV_ASSERT(0xADB7D62A, false, "An ZV_NULL found in the entity list for zvpWorld::removeEntityBatch");
            return false;
        }
        // An entity in no world fails here too, because its null world differs from this one.
        if (entity->getWorld() != world)
        {
            ZV_ASSERT(0xADB7D62B, false, "Trying to remove an entity which does not belong to this zvpWorld.");
            return false;
        }
        return true;
    }
} // namespace

// Adds in stages: the entities first get their island, uid and reference, then the handles of
// those with a shape go to the broadphase in one call, the reported pairs are processed, and
// callbacks come last. Elements that fail a check are skipped without stopping the batch.
void zvpWorld::addEntityBatch(zvpEntity* const* entities, int numEntities, zvpEntityActivation activation)
{
    if (numEntities < 1)
        return;
    checkReadOnly();
    if (!fitsBatchRecord(numEntities, 0xF0FF0040))
        return;
    if (areCriticalOperationsLocked())
    {
        queueOperation(batchOperation(zvpWorldOperation::ADD_ENTITY_BATCH, entities, numEntities, activation));
        return;
    }
    checkReadWrite();

    // The loop below writes into these lists unchecked: refused their room, no entity is added.
    zvArray<zvpBroadPhaseHandle*> handles;
    zvArray<zvAabb> aabbs;
    if (handles.reserveExactly(numEntities) != ZV_SUCCESS || aabbs.reserveExactly(numEntities) != ZV_SUCCESS)
    {
        ZV_WARN(0x5A17E010, "Out of memory adding an entity batch: no entity of the batch is added.");
        return;
    }
    zvLocalArray<zvpEntity*> added(numEntities);
    if (added.getCapacity() < numEntities)
    {
        ZV_WARN(0x5A17E010, "Out of memory adding an entity batch: no entity of the batch is added.");
        return;
    }
    // Until the matching unlock at the end, a batch requested from a callback is queued by the
    // test above instead of running in the middle of this one. The early returns lie before this
    // line, so the lock stays balanced.
    lockCriticalOperations();

    ZV_TIMER_BEGIN_LIST("LtAddEntities", "Stinit");

    zvpSimulationIsland* island = receivingIsland(this, numEntities, activation);
    bool islandUsed = false;
    checkReadOnly();
    // Each box is asked for with half the tolerance, so two neighbouring boxes share the whole: a
    // tolerance of 0.1 gives 0.05 per box. Without a collision input it is 0.
    const zvReal halfTolerance = m_collisionInput ? m_collisionInput->m_tolerance * 0.5f : 0.0f;

    for (int i = 0; i < numEntities; i++)
    {
        zvpEntity* entity = entities[i];
        if (!canAdd(entity))
            continue;
        entity->checkWriteAccess();
        zvpLinkedCollidable* collidable = entity->getCollidableRw();
        if (collidable->getMotionState() == ZV_NULL)
            collidable->setMotionState(entity->getMotionState());
        zvpMotion* motion = entity->getMotion();
        zvSweptTransformfUtil::setTimeInformation(0.0f, 0.0f, motion->m_motionState);
        motion->m_deactivationNumInactiveFrames[0] = 0;
        motion->m_deactivationNumInactiveFrames[1] = 0;

        // Fixed entities can still be added when the batch's island is null. The test below comes
        // before uid, reference and world pointer are set, so a refused entity needs none of those
        // taken back.
        zvpSimulationIsland* target = entity->isFixed() ? m_fixedIsland : island;
        if (target == ZV_NULL || !target->addEntity(entity))
            continue;
        islandUsed |= target == island;
        entity->m_uid = ++m_lastEntityUid;
        entity->addReference();
        entity->m_world = this;
        zvpWorldOperationUtil::setDeactivationSelectFlags(this, entity);
        added.pushBackUnchecked(entity);

        collidable->m_boundingVolumeData.invalidate();
        const zvpShape* shape = collidable->getShape();
        // A shapeless entity belongs to the world but not to the broadphase. Of A, B and C with B
        // shapeless, added holds three while handles and aabbs hold two, with C at index 1 in
        // both; these two lists must grow together to stay aligned.
        if (shape == ZV_NULL)
            continue;
        shape->getAabb(collidable->getTransform(), halfTolerance, *aabbs.expandByUnchecked(1));
        handles.pushBackUnchecked(collidable->getBroadPhaseHandle());
        entity->setupBoundingVolumeData(this, shape);
    }

    // With islands on, the new island enters the world's list only after it has received an
    // entity. A batch of fixed entities alone leaves it empty, and it is deleted; a null island
    // passes through delete without effect.
    if (m_wantSimulationIslands)
    {
        if (islandUsed)
        {
            // Index 0 exists because islandUsed is set. The counter keeps the low eight bits of
            // the uid, so uid 300 gives 44.
            island->m_splitCheckCounter = zvUint8(island->m_entities[0]->getUid());
            const bool activate = activation == ZV_ENTITY_ACTIVATION_DO_ACTIVATE;
            if (activate)
                checkMarkedOrMultithreaded();
            (activate ? m_activeSimulationIslands : m_inactiveSimulationIslands).pushBack(island);
        }
        else
            delete island;
    }

    ZV_TIMER_SPLIT_LIST("StBroadphase");
    if (m_broadPhase != ZV_NULL && m_broadPhaseDispatcher != ZV_NULL && !handles.isEmpty())
    {
        zvLocalArray<zvpBroadPhaseHandlePair> newPairs(m_broadPhaseQuerySize);
        m_broadPhase->addObjectBatch(handles, aabbs, newPairs);
        zvpWorldBroadPhaseUtil::warnIfReallocated(newPairs, 0x4DBA340C);
        ZV_TIMER_SPLIT_LIST("StCreateAgents");
        checkReadOnly();
        zvpWorldBroadPhaseUtil::addPairs(this, newPairs);
        // Those the broadphase refused (it said so and listed no pair of theirs) leave the world again.
        int kept = 0;
        for (zvpEntity* entity : added)
        {
            // A shapeless entity was never handed to the broadphase, so its id says nothing and
            // the shape is tested first. For the others an id of 0 means refused. With A, B, C and
            // B refused, C moves to index 1 and kept ends at 2; the write position never passes
            // the read position.
            if (entity->getCollidable()->getShape() != ZV_NULL &&
                entity->getCollidable()->getBroadPhaseHandle()->m_id == 0)
                zvpWorldOperationUtil::takeBackRefusedEntity(this, entity);
            else
                added[kept++] = entity;
        }
        added.setSize(kept);
    }

    ZV_TIMER_SPLIT_LIST("StAddedCb");
    // Callbacks wait until the pairs have been processed and the refused entities are out of the
    // list, so this loop announces no entity that was taken back.
    for (zvpEntity* entity : added)
    {
        zvpWorldCallbackUtil::fireEntityAdded(this, entity);
        zvpEntityCallbackUtil::fireEntityAdded(entity);
    }
    ZV_TIMER_END_LIST();
    unlockAndAttemptToExecutePendingOperations();
}

// Events, broadphase and agents are dealt with for the whole batch first; then the entities leave
// one by one, each with its callbacks. The m_id left in the handle after the broadphase call
// decides whether an entity really goes.
void zvpWorld::removeEntityBatch(zvpEntity* const* entities, int numEntities)
{
    if (numEntities <= 0)
        return;
    checkReadOnly();
    if (!fitsBatchRecord(numEntities, 0xF0FF0043))
        return;
    if (areCriticalOperationsLocked())
    {
        queueOperation(batchOperation(zvpWorldOperation::REMOVE_ENTITY_BATCH, entities, numEntities, 0));
        return;
    }
    checkReadWrite();

    // The passes below write into these lists unchecked: refused their room, the entities leave one by one.
    zvArray<zvpBroadPhaseHandle*> handles;
    zvLocalArray<zvpEntity*> leaving(numEntities);
    if (leaving.getCapacity() < numEntities || handles.reserveExactly(numEntities) != ZV_SUCCESS)
    {
        // This path runs before the lock is taken, and canRemove is asked for each element just
        // before its removal, so the effects of earlier removals are seen.
        for (int i = 0; i < numEntities; i++)
            if (canRemove(this, entities[i]))
                removeEntity(entities[i]);
        return;
    }
    lockCriticalOperations();

    ZV_TIMER_BEGIN_LIST("LtRemEntities", "StInit+CallBck");
    for (int i = 0; i < numEntities; i++)
        if (canRemove(this, entities[i]))
        {
            entities[i]->checkWriteAccess();
            leaving.pushBackUnchecked(entities[i]);
        }
    // Runs while the entities are still in their islands and their pairs are not yet removed; it
    // is skipped when there is no simulation or the slot is unset.
    if (m_simulation && s_simulationSlots.m_removeToiEventsOfEntities && !leaving.isEmpty())
        s_simulationSlots.m_removeToiEventsOfEntities(m_simulation, leaving.begin(), leaving.getSize(), this, 1);

    for (zvpEntity* entity : leaving)
        if (entity->getCollidable()->getShape() != ZV_NULL)
            handles.pushBackUnchecked(entity->getCollidableRw()->getBroadPhaseHandle());

    ZV_TIMER_SPLIT_LIST("StBroadPhase");
    if (m_broadPhase != ZV_NULL && m_broadPhaseDispatcher != ZV_NULL && !handles.isEmpty())
    {
        zvLocalArray<zvpBroadPhaseHandlePair> removedPairs(m_broadPhaseQuerySize);
        m_broadPhase->removeObjectBatch(handles, removedPairs);
        zvpWorldBroadPhaseUtil::warnIfReallocated(removedPairs, 0x72EE3C4D);
        ZV_TIMER_SPLIT_LIST("StDelAgents");
        zvpWorldBroadPhaseUtil::removePairs(this, removedPairs);
    }

    ZV_TIMER_SPLIT_LIST("StRemoveCb");
    bool kept = false;
    for (zvpEntity* entity : leaving)
    {
        if (entity->getCollidable()->getBroadPhaseHandle()->m_id != 0)
        {
            // Kept by the broadphase, refused the room to list its pairs: it stays in the world, as one removed
            // alone does, since its agents and the broadphase still name it.
            kept = true;
            continue;
        }
        // Listeners are called before removeEntitySI and the release, so they still get a live
        // entity.
        zvpWorldCallbackUtil::fireEntityRemoved(this, entity);
        zvpEntityCallbackUtil::fireEntityRemoved(entity);
        zvpWorldOperationUtil::removeEntitySI(this, entity);
        zvpLinkedCollidable* collidable = entity->getCollidableRw();
        const zvpCollidableBoundingVolumeData& data = collidable->m_boundingVolumeData;
        // Boxes, keys and capacity must be all set or all empty, which lets the single pointer
        // test below decide for both arrays.
        ZV_ASSERT(0xAD808121,
                  (data.m_childShapeAabbs == ZV_NULL) == (data.m_childShapeKeys == ZV_NULL) &&
                      (data.m_childShapeAabbs == ZV_NULL) == (data.m_capacityChildShapeAabbs == 0),
                  "BoundingVolumeData sub-allocations incorrect");
        if (data.m_childShapeAabbs != ZV_NULL)
            collidable->freeBoundingVolumeData();
        if (entity->getMemorySizeAndFlags() == 0)
        {
            // A loaded entity frees its arrays after leaving the world, whose write mark no longer covers it.
            entity->m_multiThreadCheck.markForWrite();
            entity->deallocateInternalArrays();
            entity->m_multiThreadCheck.unmarkForWrite();
        }
        // The release comes last because it may end the entity's life; nothing after it in the
        // loop touches the pointer.
        zvpReleaseLeavingObject(entity);
    }
    if (kept)
        ZV_WARN(0x5A17E0B2, "Out of memory removing an entity from the world: it stays in it.");
    ZV_TIMER_END_LIST();
    unlockAndAttemptToExecutePendingOperations();
}
