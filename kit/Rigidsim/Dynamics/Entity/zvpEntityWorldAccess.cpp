/*
 * Lets entity code hold back a world's critical operations with a lock count, and passes other
 * requests to the world through static function pointers. The pointers start null, and a request
 * whose pointer is still null does nothing. Work done under a lock can be queued with
 * queueEntityOperation, and unlockAndAttemptToExecutePendingOperations starts the queue once the
 * last lock is gone.
 */
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

zvpEntityWorldAccess::QueueEntityOperationFunc zvpEntityWorldAccess::s_queueEntityOperation = ZV_NULL;
zvpEntityWorldAccess::IslandFunc zvpEntityWorldAccess::s_requestIslandActivation = ZV_NULL;
zvpEntityWorldAccess::EntityFunc zvpEntityWorldAccess::s_removeEntityBeingDestroyed = ZV_NULL;
zvpEntityWorldAccess::WorldFunc zvpEntityWorldAccess::s_executePendingOperations = ZV_NULL;
zvpEntityWorldAccess::IslandFunc zvpEntityWorldAccess::s_splitIslandNow = ZV_NULL;

void zvpEntityWorldAccess::lockCriticalOperations(zvpWorld* world)
{
    world->checkReadWrite();
    // Locks nest: each one needs its own unlock, and a count above 100 is taken as a missing
    // unlock.
    world->m_criticalOperationsLockCount++;
    ZV_ASSERT(0xad000203, world->m_criticalOperationsLockCount <= 100,
              "Internal Error: m_criticalOperationsLockCount corrupted (count went above 100)");
}

void zvpEntityWorldAccess::unlockCriticalOperations(zvpWorld* world)
{
    world->checkReadWrite();
    world->m_criticalOperationsLockCount--;
    ZV_ASSERT(0xad000202, world->m_criticalOperationsLockCount >= 0,
              "Internal Error: m_criticalOperationsLockCount corrupted (count went below 0)");
}

void zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(zvpWorld* world)
{
    unlockCriticalOperations(world);
    // With two locks held, the first unlock leaves 1 and runs nothing; the second reaches 0 and
    // runs the queue, unless execution is blocked or nothing is pending.
    if (world->m_criticalOperationsLockCount == 0 && !world->m_blockExecutingPendingOperations &&
        world->m_pendingOperationsCount != 0 && s_executePendingOperations != ZV_NULL)
        s_executePendingOperations(world);
}

bool zvpEntityWorldAccess::areCriticalOperationsLocked(const zvpWorld* world)
{
    world->checkReadOnly();
    // This only warns; the answer still comes from the lock count alone.
    if (!world->m_criticalOperationsAllowed)
        ZV_WARN(0xad000200, "Warning: areCriticalOperationsLocked() queried while critical operations are disallowed "
                            "(... and this query is (very probably) only performed when executing critical "
                            "operations)");
    return world->m_criticalOperationsLockCount != 0;
}

void zvpEntityWorldAccess::queueEntityOperation(zvpWorld* world, OperationType type, zvpEntity* entity)
{
    if (s_queueEntityOperation != ZV_NULL)
        s_queueEntityOperation(world, type, entity);
}

void zvpEntityWorldAccess::requestIslandActivation(zvpWorld* world, zvpSimulationIsland* island)
{
    if (s_requestIslandActivation != ZV_NULL)
        s_requestIslandActivation(world, island);
}

void zvpEntityWorldAccess::splitIslandNow(zvpWorld* world, zvpSimulationIsland* island)
{
    if (s_splitIslandNow != ZV_NULL)
        s_splitIslandNow(world, island);
}
