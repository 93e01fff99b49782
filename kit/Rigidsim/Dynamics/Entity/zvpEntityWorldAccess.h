#pragma once

// What the entity code needs of the world's operations: the critical-
// operation lock, the deferred-operation queue, island activation and the
// removal of an entity. The world's operations install the hooks; until
// they do, queued operations and activation requests are dropped, and the
// lock counts as the world's lock count says.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpEntity;
class zvpSimulationIsland;
class zvpWorld;

struct zvpEntityWorldAccess
{
    /// Deferred entity operations of the world's queue.
    enum OperationType
    {
        OPERATION_ACTIVATE_ENTITY = 34,
        OPERATION_REQUEST_DEACTIVATE_ENTITY = 35,
        OPERATION_DEACTIVATE_ENTITY = 36
    };

    typedef void (*QueueEntityOperationFunc)(zvpWorld* world, OperationType type, zvpEntity* entity);
    typedef void (*IslandFunc)(zvpWorld* world, zvpSimulationIsland* island);
    typedef void (*EntityFunc)(zvpWorld* world, zvpEntity* entity);
    typedef void (*WorldFunc)(zvpWorld* world);

    static QueueEntityOperationFunc s_queueEntityOperation;
    static IslandFunc s_requestIslandActivation;
    /// Takes an entity that is being destroyed out of its world; must not release a reference on it.
    static EntityFunc s_removeEntityBeingDestroyed;
    /// Runs the world's pending operations once its lock count is back to 0.
    static WorldFunc s_executePendingOperations;
    /// Splits the island into its connected parts at once, however small they are.
    static IslandFunc s_splitIslandNow;

    /// Write check, then one more lock; above 100 asserts 0xad000203.
    static void lockCriticalOperations(zvpWorld* world);
    /// Write check, one lock less (below 0 asserts 0xad000202).
    static void unlockCriticalOperations(zvpWorld* world);
    /// Unlocks, then at count 0 and unblocked runs the pending operations.
    static void unlockAndAttemptToExecutePendingOperations(zvpWorld* world);
    static bool areCriticalOperationsLocked(const zvpWorld* world);

    static void queueEntityOperation(zvpWorld* world, OperationType type, zvpEntity* entity);
    static void requestIslandActivation(zvpWorld* world, zvpSimulationIsland* island);
    static void splitIslandNow(zvpWorld* world, zvpSimulationIsland* island);
};
