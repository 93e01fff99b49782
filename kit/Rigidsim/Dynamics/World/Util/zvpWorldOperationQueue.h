#pragma once

// The world's deferred operations: structural changes requested while its
// critical operations are locked, run in request order (island merges
// first) when the lock count returns to zero, and the pending body
// operations, run per body in ascending uid.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>

#include <cstring>

class zvpEntity;
class zvpSimulationIsland;
class zvpWorld;

namespace zvWorldOperation
{
    typedef zvpWorldOperation::Type Type;
    /// Every record fits these 32 bytes.
    typedef zvpWorldOperation BiggestOperation;

    /// A cleared record of the type acting on object.
    inline BiggestOperation make(Type type, void* object)
    {
        BiggestOperation op;
        std::memset(static_cast<void*>(&op), 0, sizeof(op));
        op.m_type = zvUint8(type);
        op.m_object = object;
        return op;
    }

    /// The operation of record type 38, called with the record's user data.
    class UserCallback : public zvReferencedObject
    {
    public:
        virtual void callback(zvUint32 userData) = 0;
    };
} // namespace zvWorldOperation

/// An operation on one body, queued with a priority; executed after the world's other pending work.
class zvpBodyOperation : public zvReferencedObject
{
public:
    struct ExecutionState
    {
        zvUint8 m_byte0;
        zvUint8 m_byte1;
    };
    virtual void execute(zvpEntity* entity, const ExecutionState& state) = 0;
};

struct zvpBodyOperationEntry
{
    zvpEntity* m_entity;
    zvpBodyOperation* m_operation;
    zvUint32 m_priority;
    /// Stored for the caller, never read.
    zvUint32 m_hint;
};

/// One array of records under execution; the last node is the queue's live array.
struct zvpDebugInfoOnPendingOperationQueues
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpDebugInfoOnPendingOperationQueues)

    zvArray<zvWorldOperation::BiggestOperation>* m_pending;
    zvInt32 m_nextPendingOperationIndex;
    zvpDebugInfoOnPendingOperationQueues* m_nextQueue;
    zvpDebugInfoOnPendingOperationQueues* m_prevQueue;

    /// False, with nothing changed, when the heap refused the new live node.
    static bool pushDebugInfo(zvpWorld* world, zvArray<zvWorldOperation::BiggestOperation>* array);
    static void popDebugInfo(zvpWorld* world, zvArray<zvWorldOperation::BiggestOperation>* array);
    static void setNextPendingOperationIndex(zvpWorld* world, int index);
    static int countQueues(const zvpWorld* world);
    static void createDebugInfo(zvpWorld* world);
    static void destroyDebugInfo(zvpWorld* world);
    /// Every array under execution has run to its end and nothing is queued.
    static bool areEmpty(const zvpWorld* world);
};

class zvpWorldOperationQueue
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpWorldOperationQueue)

    /// Runs a record of a type whose feature lives outside the world core; such features install theirs.
    typedef void (*ExecuteFunc)(zvpWorld* world, const zvWorldOperation::BiggestOperation& operation);
    static ExecuteFunc s_executors[zvpWorldOperation::NUM_TYPES];

    explicit zvpWorldOperationQueue(zvpWorld* world);
    /// Releases what records still hold (none after a drain).
    ~zvpWorldOperationQueue();

    zvpWorldOperationQueue(const zvpWorldOperationQueue&) = delete;
    zvpWorldOperationQueue& operator=(const zvpWorldOperationQueue&) = delete;

    /// Takes over the record's objects by its type's ownership rule. False, with a warning and nothing
    /// queued, when the heap refused the record's slot or a block it copies (or the type is invalid).
    bool queueOperation(const zvWorldOperation::BiggestOperation& operation);
    void queueBodyOperation(zvpEntity* entity, zvpBodyOperation* operation, zvUint32 priority, zvUint32 hint);
    void executeAllPending();
    void executePendingBodyOperations();

    /// The queued merge of these two islands (either order), or null.
    const zvWorldOperation::BiggestOperation* findIslandMerge(const zvpSimulationIsland* islandA,
                                                              const zvpSimulationIsland* islandB) const;
    static bool allPendingOperationsExecuted(const zvpWorld* world);

    /// Releases the references and frees the arrays and blocks a record holds.
    static void releaseOperation(const zvWorldOperation::BiggestOperation& operation);

    zvArray<zvWorldOperation::BiggestOperation> m_pending;
    zvpWorld* m_world;
    zvArray<zvWorldOperation::BiggestOperation> m_islandMerges;
    zvArray<zvpBodyOperationEntry> m_pendingBodyOperations;

private:
    void executeMerges();
    void executeOperation(const zvWorldOperation::BiggestOperation& operation);
};
