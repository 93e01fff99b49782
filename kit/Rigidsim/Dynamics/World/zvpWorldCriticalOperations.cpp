// The world's critical-operation lock, its deferred operations and the
// single add and remove of an entity.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

// Applies changes to the world at once or puts them off, depending on a lock. Calls that add,
// remove, refilter or recollide entities first test the lock; while it is held they pack their
// arguments into a zvpWorldOperation and queue it, and the queue runs when the lock count is back
// at zero. The installer fills static function pointers through which entity, body and queue code
// reach the world, so it has to run before those pointers are used. Adding and removing an entity
// forbid critical operations while its membership changes, and hold the lock while the broadphase
// and the listeners run.
void zvpWorld::installWorldOperations()
{
    {
        {
            // The hook receives the entity code's own operation enum and casts it straight to
            // zvpWorldOperation::Type, so the values of the two enums must stay in step.
            zvpEntityWorldAccess::s_queueEntityOperation =
                [](zvpWorld* world, zvpEntityWorldAccess::OperationType type, zvpEntity* entity)
            { world->queueOperation(zvWorldOperation::make(zvpWorldOperation::Type(type), entity)); };
            zvpEntityWorldAccess::s_requestIslandActivation = &zvpWorldOperationUtil::requestIslandActivation;
            // The entity is already being destroyed here, so false skips the release of the
            // world's reference at the end of the removal.
            zvpEntityWorldAccess::s_removeEntityBeingDestroyed = [](zvpWorld* world, zvpEntity* entity)
            { world->removeEntityImpl(entity, false); };
            zvpEntityWorldAccess::s_executePendingOperations = [](zvpWorld* world)
            { world->attemptToExecutePendingOperations(); };
            zvpEntityWorldAccess::s_splitIslandNow = [](zvpWorld* world, zvpSimulationIsland* island)
            {
                // Parts below the desired size, or a loose island's moving parts, would otherwise stay
                // together and deactivate together.
                const zvUint32 minSize = world->m_minDesiredIslandSize;
                // The split reads its limits from the world and the island, so they are overridden
                // before the call. The world's minimum is shared by all islands and is put back
                // straight afterwards; the island's own flags are not restored here.
                world->m_minDesiredIslandSize = 0;
                island->m_needsSplitCheck = 1;
                island->m_looselyConnected = 0;
                zvpWorldOperationUtil::splitSimulationIsland(world, island);
                world->m_minDesiredIslandSize = minSize;
            };
            zvpBodyWorldOperations::s_queueOperation = [](zvpWorld* world, const zvpWorldOperation& op)
            { world->queueOperation(op); };
            zvpBodyWorldOperations::s_addEntityBroadPhase = &zvpWorldOperationUtil::addEntityBroadPhase;
            zvpBodyWorldOperations::s_removeEntityBroadPhase = &zvpWorldOperationUtil::removeEntityBroadPhase;
            zvpBodyWorldOperations::s_updateEntityBroadPhase = &zvpWorldOperationUtil::updateEntityBroadPhase;
            zvpBodyWorldOperations::s_setRigidBodyMotionType = &zvpWorldOperationUtil::setRigidBodyMotionType;
        }
        // The executor table is indexed by operation type. A batch operation carries its entities
        // as an untyped array with a count and a mode, and each executor casts them back to what
        // the matching call packed.
        zvpWorldOperationQueue::s_executors[zvpWorldOperation::ADD_ENTITY_BATCH] =
            [](zvpWorld* world, const zvpWorldOperation& op)
        {
            world->addEntityBatch(reinterpret_cast<zvpEntity* const*>(op.m_array), op.m_batch.m_count,
                                  zvpEntityActivation(op.m_batch.m_mode));
        };
        zvpWorldOperationQueue::s_executors[zvpWorldOperation::REMOVE_ENTITY_BATCH] =
            [](zvpWorld* world, const zvpWorldOperation& op)
        { world->removeEntityBatch(reinterpret_cast<zvpEntity* const*>(op.m_array), op.m_batch.m_count); };
        // Shares its packing with reintegrateAndRecollideEntities, which also calls this entry
        // directly when the world is unlocked. Without a simulation the operation does nothing.
        zvpWorldOperationQueue::s_executors[zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH] =
            [](zvpWorld* world, const zvpWorldOperation& op)
        {
            if (world->m_simulation != ZV_NULL)
                world->m_simulation->reintegrateAndRecollide(reinterpret_cast<zvpEntity**>(op.m_array),
                                                             op.m_batch.m_count, world, op.m_batch.m_mode);
        };
    }
    installCollisionFilterOperations();
    installPhantomBatchOperations();
    installConstraintOperations();
    zvpWorldMemoryUtil::installHooks();
}

// Forwards to zvpEntityWorldAccess, so world and entity code share one implementation of the lock.
// Each call needs a matching unlock, on early returns too.
void zvpWorld::lockCriticalOperations()
{
    zvpEntityWorldAccess::lockCriticalOperations(this);
}

void zvpWorld::unlockCriticalOperations()
{
    zvpEntityWorldAccess::unlockCriticalOperations(this);
}

bool zvpWorld::areCriticalOperationsLocked() const
{
    return zvpEntityWorldAccess::areCriticalOperationsLocked(this);
}

// Lowers the phantom counter from 0 to -1, which cancels one ordinary lock in the sum taken by
// areCriticalOperationsLockedForPhantoms. It does not nest: a second call would reach -2 and trip
// the assert.
void zvpWorld::lockCriticalOperationsForPhantoms()
{
    checkReadWrite();
    m_criticalOperationsLockCountForPhantoms--;
    ZV_ASSERT(0x72141B94, m_criticalOperationsLockCountForPhantoms == -1,
              "Internal Error: m_criticalOperationsLockCountForPhantoms corrupted.");
}

// Brings the counter back from -1 to 0, so phantoms are again held back by the ordinary lock
// alone.
void zvpWorld::unlockCriticalOperationsForPhantoms()
{
    checkReadWrite();
    m_criticalOperationsLockCountForPhantoms++;
    ZV_ASSERT(0x7CD945A0, m_criticalOperationsLockCountForPhantoms == 0,
              "Internal Error: m_criticalOperationsLockCountForPhantoms corrupted.");
}

bool zvpWorld::areCriticalOperationsLockedForPhantoms() const
{
    checkReadOnly();
    // The query still returns its answer after this message; the flag does not influence the
    // result.
    if (!m_criticalOperationsAllowed)
        ZV_WARN(0xAD000200, "Warning: areCriticalOperationsLocked() queried while critical operations are disalloed "
                            "(... and this query is (very probably) only performed when executing critical "
                            "operations)");
    // With one ordinary lock and the phantom counter at -1 the sum is 0, so phantom operations may
    // proceed while entity operations still wait. With two ordinary locks the sum is 1 and
    // phantoms wait as well. The phantom counter may only be lowered while an ordinary lock is
    // held, or the sum turns negative.
    const int sum = m_criticalOperationsLockCount + m_criticalOperationsLockCountForPhantoms;
    ZV_ASSERT(0x31A7F4AC, sum >= 0, "m_criticalOperationsLockCount + m_criticalOperationsLockCountForPhantoms >= 0");
    return sum != 0;
}

// A switch, not a counter: passing the value already set trips the assert. Sections that forbid
// critical operations therefore cannot nest, and each path out of one must allow them again.
void zvpWorld::allowCriticalOperations(bool allow)
{
    checkReadWrite();
    ZV_ASSERT(0xAD000201, bool(m_criticalOperationsAllowed) != allow,
              "Internal Error: disabled/enabled critical operations multiple times...");
    m_criticalOperationsAllowed = allow;
}

void zvpWorld::attemptToExecutePendingOperations()
{
    // Besides an open lock, the block flag also keeps the queue from running; the operations then
    // stay queued for a later attempt.
    if (m_criticalOperationsLockCount != 0 || m_blockExecutingPendingOperations)
        return;
    if (m_pendingOperationsCount != 0)
        executePendingOperations();
    // Tested after the general operations have run, so body operations counted during that run are
    // picked up in the same call. They also wait until the queue count is exactly 1.
    if (m_pendingOperationQueueCount == 1 && m_pendingBodyOperationsCount != 0)
        executePendingBodyOperations();
}

// The unlock must come first, since the attempt returns at once while the count is not zero. With
// nested locks, inner calls leave the queue alone and the outermost one drains it.
void zvpWorld::unlockAndAttemptToExecutePendingOperations()
{
    unlockCriticalOperations();
    attemptToExecutePendingOperations();
}

void zvpWorld::executePendingOperations()
{
    checkReadWrite();
    // Cleared before the queue runs: clearing it afterwards would wipe the count of operations
    // queued during execution, and the next attempt would pass them by.
    m_pendingOperationsCount = 0;
    m_pendingOperations->executeAllPending();
}

void zvpWorld::executePendingBodyOperations()
{
    checkReadWrite();
    // Reset ahead of the run for the same reason as the general count.
    m_pendingBodyOperationsCount = 0;
    m_pendingOperations->executePendingBodyOperations();
}

void zvpWorld::queueOperation(const zvpWorldOperation& operation)
{
    m_pendingOperations->queueOperation(operation);
}

// Queues without testing the lock, unlike the entity calls below, which run at once when they can.
void zvpWorld::queueBodyOperation(zvpEntity* entity, zvpBodyOperation* operation, zvUint32 priority, zvUint32 hint)
{
    m_pendingOperations->queueBodyOperation(entity, operation, priority, hint);
}

// Returns the entity when the add was carried out in this call. ZV_NULL covers a refusal as well
// as a deferred add, so a caller who holds the lock cannot read it as failure.
zvpEntity* zvpWorld::addEntity(zvpEntity* entity, zvpEntityActivation activation)
{
    ZV_ASSERT(0x7F090345, entity != ZV_NULL, "You can not add a null entity to a world.");
    if (entity == ZV_NULL)
        return ZV_NULL;
    if (areCriticalOperationsLocked())
    {
        // The activation mode travels inside the operation so that the deferred add can still
        // honour it.
        zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::ADD_ENTITY, entity);
        op.m_activation = zvUint32(activation);
        queueOperation(op);
        return ZV_NULL;
    }
    checkReadWrite();
    ZV_ASSERT(0x3F9EB209, entity->getWorld() == ZV_NULL,
              "You are trying to add an entity to a world, which has already been added to a world");
    ZV_ASSERT(0xF0FF0030, entity->getActions().isEmpty(), "Entity to add has already actions attached, this is wrong");
    // Repeats the assert's condition as a real test, so an entity that already belongs to a world
    // is turned away even where asserts do not stop execution.
    if (entity->getWorld() != ZV_NULL)
        return ZV_NULL;
    // The broadphase listeners tell entities from phantoms by this type alone.
    if (entity->getCollidable()->getBroadPhaseHandle()->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
    {
        ZV_WARN(0xF0FF00C7, "An entity whose broadphase handle is not of the entity type is not added.");
        return ZV_NULL;
    }

    entity->setupBoundingVolumeData(this, entity->getCollidable()->getShape());
    zvpLinkedCollidable* collidable = entity->getCollidableRw();
    // 0 is a null pointer and 1 is null with the low bit set, the bit that marks a collidable
    // holding only a transform. Neither gives a motion state, so the entity's own is used; other
    // values are kept, and the assert then checks that their low bit is clear.
    const zvUlong motion = reinterpret_cast<zvUlong>(collidable->getMotionState());
    if (motion == 0 || motion == 1)
        collidable->setMotionState(entity->getMotionState());
    ZV_ASSERT(0x733AAE9E, (reinterpret_cast<zvUlong>(collidable->getMotionState()) & 1) == 0,
              "This cdbody has only a transform, not a motionstate");
    zvpMotion* entityMotion = entity->getMotion();
    // Time information and both inactive-frame counters start from zero, so values left from
    // earlier use do not carry over into this world's stepping and deactivation.
    zvSweptTransformfUtil::setTimeInformation(0.0f, 0.0f, entityMotion->m_motionState);
    entityMotion->m_deactivationNumInactiveFrames[0] = 0;
    entityMotion->m_deactivationNumInactiveFrames[1] = 0;

    allowCriticalOperations(false);
    // The number is raised before it is assigned and is not handed back if the add fails, so uids
    // can have gaps.
    entity->m_uid = ++m_lastEntityUid;
    // This is the world's own reference, taken before the entity is linked into an island and
    // given up again when it leaves.
    entity->addReference();
    if (!zvpWorldOperationUtil::addEntitySI(this, entity, activation))
    {
        // No island can number the entity: it stays outside the world.
        entity->m_world = ZV_NULL;
        // This may drop the last reference and destroy the entity, so m_world is cleared
        // beforehand and the entity is not touched afterwards.
        entity->removeReference();
        allowCriticalOperations(true);
        return ZV_NULL;
    }
    zvpWorldOperationUtil::setDeactivationSelectFlags(this, entity);
    allowCriticalOperations(true);

    // Held across the broadphase add and both callbacks, so an add or remove made by a listener is
    // queued and runs at the unlock below, not in the middle of this add.
    lockCriticalOperations();
    zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_addEntityBroadPhase, this, entity);
    if (zvpWorldOperationUtil::refusedByBroadPhase(this, entity))
    {
        // The broadphase said so; the entity leaves with no pair listed, as if never added.
        allowCriticalOperations(false);
        zvpWorldOperationUtil::takeBackRefusedEntity(this, entity);
        allowCriticalOperations(true);
        unlockAndAttemptToExecutePendingOperations();
        return ZV_NULL;
    }
    zvpWorldCallbackUtil::fireEntityAdded(this, entity);
    zvpEntityCallbackUtil::fireEntityAdded(entity);
    unlockAndAttemptToExecutePendingOperations();

    if (entity->m_numShapeKeysInContactPointProperties > 3)
        ZV_WARN(0xAC8755AA, "A body request more extended user datas, than half of what can be stored for ToiEvents "
                            "for both bodies.");
    return entity;
}

// An ordinary removal also gives up the reference that addEntity took.
zvpWorld::Result zvpWorld::removeEntity(zvpEntity* entity)
{
    return removeEntityImpl(entity, true);
}

// POSTPONED means the removal was queued. DONE is also returned for a null entity, for one that is
// not in this world and for one the broadphase kept, so getWorld() is what tells whether the
// entity has left.
zvpWorld::Result zvpWorld::removeEntityImpl(zvpEntity* entity, bool releaseReference)
{
    ZV_ASSERT(0x72576E5F, entity != ZV_NULL, "entity");
    if (entity == ZV_NULL)
        return DONE;
    if (areCriticalOperationsLocked())
    {
        queueOperation(zvWorldOperation::make(zvpWorldOperation::REMOVE_ENTITY, entity));
        return POSTPONED;
    }
    ZV_ASSERT(0x72576E5E, entity->getWorld() == this,
              "You are trying to remove an entity from a world to which it is not added");
    if (entity->getWorld() != this)
        return DONE;

    // The lock covers the broadphase removal, the callbacks and the unlinking, so operations
    // requested by listeners wait until the entity is fully out.
    lockCriticalOperations();
    zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_removeEntityBroadPhase, this, entity);
    // A handle id other than 0 means the entity is still in the broadphase. The test comes before
    // the callbacks, so listeners are not told of a removal that did not happen.
    if (entity->getCollidable()->getBroadPhaseHandle()->m_id != 0)
    {
        // The broadphase kept it, refused the room to list its pairs: leaving now would free a body that the
        // broadphase and the pairs' agents still name, so it stays in the world as it was.
        ZV_WARN(0x5A17E0B2, "Out of memory removing an entity from the world: it stays in it.");
        unlockAndAttemptToExecutePendingOperations();
        return DONE;
    }
    ZV_ASSERT(0xAD000095, entity->getCollidable()->getCollisionEntries().isEmpty(),
              "0 == entity->getLinkedCollidable()->getCollisionEntriesNonDeterministic().getSize()");
    // Listeners run while the entity is still linked into its island. Actions and constraints must
    // be gone once they return, as the asserts check before removeEntitySI unlinks it.
    zvpWorldCallbackUtil::fireEntityRemoved(this, entity);
    zvpEntityCallbackUtil::fireEntityRemoved(entity);
    ZV_ASSERT(0xAD000210, entity->getActions().isEmpty(), "entity->m_actions.isEmpty()");
    ZV_ASSERT(0xAD000211, entity->m_constraintsMaster.isEmpty(), "entity->m_constraintsMaster.isEmpty()");
    ZV_ASSERT(0xAD000212, entity->m_constraintsSlave.isEmpty(), "entity->m_constraintsSlave.isEmpty()");

    allowCriticalOperations(false);
    ZV_ASSERT(0xF0FF0041, entity->getWorld() != ZV_NULL, "entity->getWorld()");
    zvpWorldOperationUtil::removeEntitySI(this, entity);
    zvpLinkedCollidable* collidable = entity->getCollidableRw();
    if (collidable->m_boundingVolumeData.m_childShapeAabbs != ZV_NULL)
        collidable->freeBoundingVolumeData();
    if (entity->getMemorySizeAndFlags() == 0)
    {
        // A loaded entity frees its arrays after leaving the world, whose write mark no longer covers it.
        entity->m_multiThreadCheck.markForWrite();
        entity->deallocateInternalArrays();
        entity->m_multiThreadCheck.unmarkForWrite();
    }
    // Comes after the last use of the entity, because the release may destroy it; the lines below
    // touch only the world.
    if (releaseReference)
        zvpReleaseLeavingObject(entity);
    // Must precede the unlock, which may run queued adds and removes that forbid critical
    // operations themselves and would trip the assert if they were still forbidden.
    allowCriticalOperations(true);
    unlockAndAttemptToExecutePendingOperations();
    return DONE;
}

void zvpWorld::updateCollisionFilterOnEntityPair(zvpEntity* entityA, zvpEntity* entityB)
{
    ZV_ASSERT(0x3AF8C80F, entityA->getCollidable()->getShape() != ZV_NULL && entityB->getCollidable()->getShape(),
              "You should not enable collisions where one of the entities does not have a shape.");
    if (areCriticalOperationsLocked())
    {
        zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR, entityA);
        op.m_second.m_object = entityB;
        queueOperation(op);
        return;
    }
    // The unlocked path calls the same executor as the queue, so immediate and deferred updates
    // behave alike. If none is installed, the call does nothing.
    if (zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR] != ZV_NULL)
    {
        zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR, entityA);
        op.m_second.m_object = entityB;
        zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR](this, op);
    }
}

void zvpWorld::reintegrateAndRecollideEntities(zvpEntity** entities, int numEntities, ReintegrationRecollideMode mode)
{
    zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH, ZV_NULL);
    op.m_array = reinterpret_cast<void**>(entities);
    // The count is stored in 16 bits and the mode in 8, so a batch can hold at most 65535
    // entities.
    op.m_batch.m_count = zvUint16(numEntities);
    op.m_batch.m_mode = zvUint8(mode);
    if (areCriticalOperationsLocked())
    {
        queueOperation(op);
        return;
    }
    checkReadWrite();
    if (zvpWorldOperationQueue::s_executors[zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH] != ZV_NULL)
        zvpWorldOperationQueue::s_executors[zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH](this, op);
}

// Runs the callback before returning when the world is unlocked; otherwise it is queued together
// with its user data. Callers must cope with both timings.
void zvpWorld::queueCallback(zvWorldOperation::UserCallback* callback, zvUint32 userData)
{
    if (areCriticalOperationsLocked())
    {
        zvpWorldOperation op =
            zvWorldOperation::make(zvpWorldOperation::USER_CALLBACK, static_cast<zvReferencedObject*>(callback));
        op.m_userData = userData;
        queueOperation(op);
        return;
    }
    callback->callback(userData);
}
