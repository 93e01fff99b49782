/*
 * Stores world changes that have to wait and runs them later. queueOperation copies a record and
 * uses the ownership table to take the references and memory that keep it valid; executeAllPending
 * swaps the list out, runs the island merges first, then passes each record through
 * executeOperation and releaseOperation. Body operations wait in a list of their own and run
 * sorted by entity and priority. A chain of debug nodes mirrors the nesting of runs: the last node
 * watches the live queue, and those before it watch arrays still being executed. Queueing and
 * running an operation hold the referenced-object lock.
 */
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <cstring>

// Handlers for the types that the switch in executeOperation does not cover, indexed by operation
// type. All slots start null, and a record whose slot is still null is passed over.
zvpWorldOperationQueue::ExecuteFunc zvpWorldOperationQueue::s_executors[zvpWorldOperation::NUM_TYPES] = {};

namespace
{
    // Records of every type are stored at this one size, so a list can hold them by value and copy
    // them whole.
    typedef zvWorldOperation::BiggestOperation Operation;

    /// What a field of a record points at, and so how it is referenced.
    enum Kind : zvUint8
    {
        // Has the value zero, so fields left out of a table row mean that nothing is referenced.
        NONE,
        ENTITY,
        RIGID_BODY,
        WORLD_OBJECT,
        CONSTRAINT,
        ACTION,
        SHAPE,
        /// Stored as a zvReferencedObject pointer.
        REFERENCED
    };

    // One row per operation type. changeReferences reads the same row when queueing and when
    // releasing, which is what keeps the counts balanced.
    struct Ownership
    {
        // Describes m_object of the record.
        Kind m_first;
        // Describes m_second.m_object of the record.
        Kind m_second;
        /// The elements of a copied array.
        Kind m_array;
        /// A 32-byte heap block in the second field, freed after the run.
        bool m_block;
    };

    // The index is the operation type, so rows must stay in the order of the type values, and a
    // new type needs its row at its own index. A row missing at the end would be filled with
    // zeros, and its objects could then die while the record waits. Row 13, for example, makes a
    // merge hold one reference on each of its two entities until it has run.
    constexpr Ownership ownershipTable[zvpWorldOperation::NUM_TYPES] = {
        {NONE, NONE, NONE, false},             // 0
        {ENTITY, NONE, NONE, false},           // 1 add entity
        {ENTITY, NONE, NONE, false},           // 2 remove entity
        {ENTITY, NONE, NONE, false},           // 3 update entity broadphase
        {RIGID_BODY, NONE, NONE, false},       // 4 motion type
        {WORLD_OBJECT, SHAPE, NONE, false},    // 5 set shape (body or phantom)
        {WORLD_OBJECT, NONE, NONE, false},     // 6 update shape
        {NONE, NONE, ENTITY, false},           // 7 add entity batch
        {NONE, NONE, ENTITY, false},           // 8 remove entity batch
        {CONSTRAINT, NONE, NONE, false},       // 9 add constraint
        {CONSTRAINT, NONE, NONE, false},       // 10 remove constraint
        {ACTION, NONE, NONE, false},           // 11 add action
        {ACTION, NONE, NONE, false},           // 12 remove action
        {ENTITY, ENTITY, NONE, false},         // 13 merge islands
        {WORLD_OBJECT, NONE, NONE, false},     // 14 add phantom
        {WORLD_OBJECT, NONE, NONE, false},     // 15 remove phantom
        {NONE, NONE, WORLD_OBJECT, false},     // 16 add phantom batch
        {NONE, NONE, WORLD_OBJECT, false},     // 17 remove phantom batch
        {WORLD_OBJECT, NONE, NONE, true},      // 18 phantom broadphase (copied box)
        {ENTITY, NONE, NONE, false},           // 19 filter on entity
        {ENTITY, ENTITY, NONE, false},         // 20 filter on entity pair
        {WORLD_OBJECT, NONE, NONE, false},     // 21 filter on phantom
        {NONE, NONE, NONE, false},             // 22 filter on world
        {RIGID_BODY, NONE, NONE, false},       // 23 moved body
        {NONE, NONE, ENTITY, false},           // 24 reintegrate and recollide
        {RIGID_BODY, NONE, NONE, true},        // 25 position and rotation
        {RIGID_BODY, NONE, NONE, false},       // 26
        {RIGID_BODY, NONE, NONE, false},       // 27
        {RIGID_BODY, NONE, NONE, false},       // 28
        {RIGID_BODY, NONE, NONE, true},        // 29 point impulse
        {RIGID_BODY, NONE, NONE, false},       // 30
        {WORLD_OBJECT, NONE, NONE, false},     // 31 add reference (never stored)
        {WORLD_OBJECT, NONE, NONE, false},     // 32 remove reference (never stored)
        {NONE, NONE, NONE, false},             // 33 activate region (block in the first field)
        {ENTITY, NONE, NONE, false},           // 34
        {ENTITY, NONE, NONE, false},           // 35
        {ENTITY, NONE, NONE, false},           // 36
        {REFERENCED, CONSTRAINT, NONE, false}, // 37 constraint filter, constraint broken
        {REFERENCED, NONE, NONE, false},       // 38 user callback
    };

    // The cast goes to the concrete type first and from there up to zvReferencedObject, because
    // the base part need not start at the same address. The pointer must therefore have been
    // stored as exactly the type that its kind names.
    const zvReferencedObject* asReferenced(Kind kind, void* p)
    {
        switch (kind)
        {
        case ENTITY:
            return static_cast<zvpEntity*>(p);
        case RIGID_BODY:
            return static_cast<zvpRigidBody*>(p);
        case WORLD_OBJECT:
            return static_cast<zvpWorldObject*>(p);
        case CONSTRAINT:
            return static_cast<zvpConstraintInstance*>(p);
        case ACTION:
            return static_cast<zvpAction*>(p);
        case SHAPE:
            return static_cast<const zvpShape*>(p);
        case REFERENCED:
            return static_cast<zvReferencedObject*>(p);
        // Ends in the null return, which changeReferences skips.
        case NONE:
            break;
        }
        return ZV_NULL;
    }

    // Zero is not an operation and NUM_TYPES is one past the last, so with the 39 rows above the
    // types 1 to 38 pass. This has to be checked before the table or the executors are indexed.
    ZV_FORCE_INLINE bool isValidType(int type)
    {
        return type > 0 && type < zvpWorldOperation::NUM_TYPES;
    }

    // Allocation and release both use this, since the heap has to be given back the size it was
    // asked for. Three pointers of 8 bytes make 24.
    ZV_FORCE_INLINE int arrayBytes(int count)
    {
        return count * int(sizeof(void*));
    }

    /// Applies (add) or undoes (remove) a record's references.
    void changeReferences(const Operation& op, bool add)
    {
        // The type is not checked here; both callers reject invalid ones first.
        const Ownership& own = ownershipTable[op.m_type];
        auto change = [add](const zvReferencedObject* object)
        {
            // A record may leave a field null, and then there is nothing to count.
            if (object == ZV_NULL)
                return;
            if (add)
                object->addReference();
            else
                object->removeReference();
        };
        change(asReferenced(own.m_first, op.m_object));
        change(asReferenced(own.m_second, op.m_second.m_object));
        // Elements are counted one by one, so an entity listed twice in a batch gets two
        // references and later loses two.
        if (own.m_array != NONE)
            for (int i = 0; i < op.m_batch.m_count; i++)
                change(asReferenced(own.m_array, op.m_array[i]));
    }

    // Blocks are allocated and freed through this one function, so both ends use the same heap.
    zvMemoryAllocator& heap()
    {
        return zvMemoryRouter::getInstance().heap();
    }

    // Releases the lock on every return path, of which queueOperation has several. The lock is
    // also taken again while held, since executeAllPending can call itself.
    struct ReferencedObjectLock
    {
        ReferencedObjectLock() { zvReferencedObject::lockAll(); }
        ~ReferencedObjectLock() { zvReferencedObject::unlockAll(); }
    };

    // Finds the node that watches the live queue, or null when the world has no nodes.
    zvpDebugInfoOnPendingOperationQueues* lastNode(const zvpWorld* world)
    {
        zvpDebugInfoOnPendingOperationQueues* node = world->m_pendingOperationQueues;
        while (node != ZV_NULL && node->m_nextQueue != ZV_NULL)
            node = node->m_nextQueue;
        return node;
    }

    /// A node over the queue's live array, after prev.
    zvpDebugInfoOnPendingOperationQueues* newLiveNode(zvpWorld* world, zvpDebugInfoOnPendingOperationQueues* prev)
    {
        zvpDebugInfoOnPendingOperationQueues* node = new zvpDebugInfoOnPendingOperationQueues;
        if (node == ZV_NULL)
            return ZV_NULL;
        // Points at the queue's member and not at its elements, so the node stays right when the
        // contents are swapped out or grow.
        node->m_pending = &world->m_pendingOperations->m_pending;
        node->m_nextPendingOperationIndex = 0;
        node->m_nextQueue = ZV_NULL;
        node->m_prevQueue = prev;
        return node;
    }

    // Records keep three floats; the fourth component is set to zero.
    zvVector4f loadVector(const float* v)
    {
        return zvVector4f(v[0], v[1], v[2], 0.0f);
    }

    bool inWorld(const zvpWorldObject* object, const zvpWorld* world)
    {
        return object->getWorld() == world;
    }
} // namespace

// ---------------------------------------------------------------------------
// Debug information on the arrays under execution

void zvpDebugInfoOnPendingOperationQueues::createDebugInfo(zvpWorld* world)
{
    // The queue has to exist first, because the node takes the address of its pending list.
    ZV_ASSERT(0x46F20434, world->m_pendingOperations != ZV_NULL, "Internal: Just checking");
    world->m_pendingOperationQueues = newLiveNode(world, ZV_NULL);
}

void zvpDebugInfoOnPendingOperationQueues::destroyDebugInfo(zvpWorld* world)
{
    static const char* text = "Internal error: upon world deletion all pending operations should have been processed "
                              "and only the initial pendingQueue should be still allocated.";
    zvpDebugInfoOnPendingOperationQueues* node = world->m_pendingOperationQueues;
    // One node without neighbours means that no run is in progress; each tracked run adds another
    // until it is popped.
    ZV_ASSERT(0x0EAD067A, node != ZV_NULL && node->m_prevQueue == ZV_NULL && node->m_nextQueue == ZV_NULL, text);
    if (node == ZV_NULL)
        return;
    ZV_ASSERT(0x51891395, node->m_nextPendingOperationIndex >= node->m_pending->getSize() || node->m_pending->isEmpty(),
              text);
    ZV_ASSERT(0x0DDD874F, world->m_pendingOperations == ZV_NULL || world->m_pendingOperations->m_pending.isEmpty(),
              text);
    delete node;
    // With the head null, allPendingOperationsExecuted finds no node and answers true.
    world->m_pendingOperationQueues = ZV_NULL;
}

// Called after the live list has been swapped into the given array. The node that watched the live
// queue moves over to that array, and a new node behind it takes over the live queue. From one
// node N0 on m_pending, the result is N0 on the array and N1 on m_pending.
bool zvpDebugInfoOnPendingOperationQueues::pushDebugInfo(zvpWorld* world,
                                                         zvArray<zvWorldOperation::BiggestOperation>* array)
{
    zvpDebugInfoOnPendingOperationQueues* last = lastNode(world);
    ZV_ASSERT(0x4D7FD5EB, last->m_pending == &world->m_pendingOperations->m_pending,
              "Internal: checking whether current m_pending (operations) array is properly recoginzed by debug code.");
    // Allocated before anything is relinked, so a failure leaves the chain as it was.
    zvpDebugInfoOnPendingOperationQueues* live = newLiveNode(world, last);
    if (live == ZV_NULL)
        return false;
    last->m_nextQueue = live;
    last->m_pending = array;
    return true;
}

// Undoes pushDebugInfo: the last node goes, and the one before it watches the live queue again.
// Call it only after a successful push, since it relies on that earlier node, and while the array
// still holds its records, because their number is checked against the index reached.
void zvpDebugInfoOnPendingOperationQueues::popDebugInfo(zvpWorld* world,
                                                        zvArray<zvWorldOperation::BiggestOperation>* array)
{
    zvpDebugInfoOnPendingOperationQueues* last = lastNode(world);
    ZV_ASSERT(0x14B0AABB, last->m_pending->getSize() == 0, "queue->m_pending->getSize() == 0");
    zvpDebugInfoOnPendingOperationQueues* prev = last->m_prevQueue;
    ZV_ASSERT(0x4BEFDD66, prev->m_nextPendingOperationIndex == prev->m_pending->getSize(),
              "queue->m_prevQueue->m_nextPendingOperationIndex == queue->m_prevQueue->m_pending->getSize()");
    ZV_ASSERT(0x4F5C18AF, prev->m_pending == array,
              "Internal: checking whether current m_pending (operations) array is properly recoginzed by debug code.");
    // The node now stands for a queue of which nothing has run yet.
    prev->m_nextPendingOperationIndex = 0;
    prev->m_nextQueue = ZV_NULL;
    prev->m_pending = &world->m_pendingOperations->m_pending;
    delete last;
}

// Writes to the node before the last, the one of the innermost run. The index is that of the next
// record, so the record being executed already counts as done: in a run of three, the values are
// 1, 2 and 3.
void zvpDebugInfoOnPendingOperationQueues::setNextPendingOperationIndex(zvpWorld* world, int index)
{
    zvpDebugInfoOnPendingOperationQueues* last = lastNode(world);
    ZV_ASSERT(0x11D42988, last->m_prevQueue != ZV_NULL, "queue->m_prevQueue");
    if (last->m_prevQueue == ZV_NULL)
        return;
    ZV_ASSERT(0x2FE7BAB4, index > last->m_prevQueue->m_nextPendingOperationIndex, "Internal: just checking");
    last->m_prevQueue->m_nextPendingOperationIndex = index;
}

// Gives one when idle and one more for each tracked run in progress.
int zvpDebugInfoOnPendingOperationQueues::countQueues(const zvpWorld* world)
{
    int n = 0;
    for (const zvpDebugInfoOnPendingOperationQueues* node = world->m_pendingOperationQueues; node != ZV_NULL;
         node = node->m_nextQueue)
        n++;
    return n;
}

// Empty means that nothing is left to run. An array whose records have all been started counts as
// empty, although it still holds them.
bool zvpDebugInfoOnPendingOperationQueues::areEmpty(const zvpWorld* world)
{
    return zvpWorldOperationQueue::allPendingOperationsExecuted(world);
}

// ---------------------------------------------------------------------------
// The queue

zvpWorldOperationQueue::zvpWorldOperationQueue(zvpWorld* world) : m_world(world) {}

// Whatever is still waiting is dropped without being run; only its references and memory are given
// back.
zvpWorldOperationQueue::~zvpWorldOperationQueue()
{
    for (const Operation& op : m_pending)
        releaseOperation(op);
    for (const Operation& op : m_islandMerges)
        releaseOperation(op);
    for (const zvpBodyOperationEntry& entry : m_pendingBodyOperations)
    {
        entry.m_entity->removeReference();
        entry.m_operation->removeReference();
    }
}

// Gives back what queueOperation took or was handed. It is used after a record has run and for
// records that never will.
void zvpWorldOperationQueue::releaseOperation(const Operation& op)
{
    // Invalid records were stored without taking references, so there is nothing to give back.
    if (!isValidType(op.m_type))
        return;
    // Comes before the array is freed, because the elements to release are read from that array.
    changeReferences(op, false);
    const Ownership& own = ownershipTable[op.m_type];
    if (own.m_array != NONE)
        heap().freeBlock(op.m_array, arrayBytes(op.m_batch.m_count));
    // Only the phantom box is copied when queued. For the other types with a block, the caller's
    // own block goes into the record and is freed here, so it must come from this heap with
    // exactly this size.
    if (own.m_block)
        heap().freeBlock(op.m_block, zvpWorldOperation::BLOCK_SIZE);
    // This type keeps its block in the first field, where the table has no flag for it, so it is
    // handled by hand.
    if (op.m_type == zvpWorldOperation::ACTIVATE_REGION)
        heap().freeBlock(op.m_object, zvpWorldOperation::BLOCK_SIZE);
}

// Returns true when the record was stored or, for a reference change, dealt with at once. False
// means that it will not take effect; a block the caller meant to hand over then still belongs to
// the caller.
bool zvpWorldOperationQueue::queueOperation(const Operation& operation)
{
    ReferencedObjectLock lock;
    const int type = operation.m_type;
    // A record's slot and the blocks it copies come before anything changes: refused, the operation is not
    // queued and the caller is told. A reference change runs now and takes no slot.
    auto refuse = []()
    {
        ZV_WARN(0x5A17E020, "Out of memory queueing a world operation: it is not run.");
        return false;
    };
    const bool runsNow = type == zvpWorldOperation::ADD_REFERENCE || type == zvpWorldOperation::REMOVE_REFERENCE;
    // Merges get their own list because they are sorted and run as a group ahead of the other
    // operations.
    zvArray<Operation>& list = type == zvpWorldOperation::MERGE_ISLANDS ? m_islandMerges : m_pending;
    // With the slot reserved here, the push at the end cannot fail after references have been
    // taken.
    if (!runsNow && list.reserve(list.getSize() + 1) != ZV_SUCCESS)
        return refuse();

    const zvMultiThreadCheck& check = m_world->m_multiThreadCheck;
    // The warning needs a multithreaded world, checking switched on both globally and for this
    // world, and a mark that is absent or read-only. The operation is queued whether or not it
    // warns.
    if (m_world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED &&
        operation.m_type != zvpWorldOperation::MERGE_ISLANDS &&
        (check.getThreadId() == zvMultiThreadCheck::UNMARKED || check.getThreadId() == zvMultiThreadCheck::MARKED_RO) &&
        check.isCheckingEnabled() && zvMultiThreadCheck::isGlobalActive())
        ZVP_WARN_ONCE(0x0F0E546A, "CriticalOperation executed. If you are running the physic on multiple threads, "
                                  "this results in a non deterministic simulation");

    Operation op;
    // Copies the whole record, whichever fields its type uses. Pointers in it are still the
    // caller's until the copies below replace them.
    std::memcpy(static_cast<void*>(&op), &operation, sizeof(Operation));
    if (!isValidType(type))
    {
        // Kept to be reported again when the queue runs.
        m_pending.pushBack(op);
        // Counted although false is returned, because the record does sit in the list.
        m_world->m_pendingOperationsCount++;
        ZV_ASSERT(0xF0FF0062, false, "Unknown/invalid operation type");
        return false;
    }
    const Ownership& own = ownershipTable[type];
    if (own.m_array != NONE)
    {
        // The record may run long after the caller's array is gone, so it keeps a copy of the
        // pointers.
        const int bytes = arrayBytes(op.m_batch.m_count);
        void** copy = static_cast<void**>(heap().allocateBlock(bytes));
        // An empty batch asks for zero bytes, for which null is a valid answer and not a refusal.
        if (copy == ZV_NULL && bytes > 0)
            return refuse();
        std::memcpy(copy, operation.m_array, size_t(bytes));
        op.m_array = copy;
    }
    if (type == zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE)
    {
        void* aabb = heap().allocateBlock(zvpWorldOperation::BLOCK_SIZE);
        if (aabb == ZV_NULL)
        {
            if (own.m_array != NONE)
                heap().freeBlock(op.m_array, arrayBytes(op.m_batch.m_count));
            return refuse();
        }
        // The box is copied for the same reason as the arrays: the caller's may not live until the
        // run.
        std::memcpy(aabb, operation.m_block, zvpWorldOperation::BLOCK_SIZE);
        op.m_block = aabb;
    }

    switch (type)
    {
    case zvpWorldOperation::ADD_REFERENCE:
        asReferenced(own.m_first, op.m_object)->addReference();
        return true;
    case zvpWorldOperation::REMOVE_REFERENCE:
    {
        const zvReferencedObject* object = asReferenced(own.m_first, op.m_object);
        if (object->getReferenceCount() <= 1)
            // Releasing the last reference would delete an object the world still holds: keep it.
            ZV_ASSERT(0xAD67DDBB, false, "Error. Deleting a zvpWorldObject which is still in zvpWorld.");
        else
            object->removeReference();
        return true;
    }
    default:
        // Works on the copied record, so a batch is counted from the copy that releaseOperation
        // will read again later.
        changeReferences(op, true);
        list.pushBack(op);
        m_world->m_pendingOperationsCount++;
        return true;
    }
}

// Each entry takes its own references on the entity and the operation, also when the same pair is
// queued twice. They are dropped once the batch has run, or by the destructor.
void zvpWorldOperationQueue::queueBodyOperation(zvpEntity* entity, zvpBodyOperation* operation, zvUint32 priority,
                                                zvUint32 hint)
{
    ReferencedObjectLock lock;
    m_world->m_pendingBodyOperationsCount++;
    m_pendingBodyOperations.pushBack({entity, operation, priority, hint});
    entity->addReference();
    operation->addReference();
}

void zvpWorldOperationQueue::executePendingBodyOperations()
{
    // Operations may queue further body operations while they execute; the loop goes on until a
    // round leaves none behind.
    while (!m_pendingBodyOperations.isEmpty())
    {
        zvArray<zvpBodyOperationEntry> entries;
        // Swapping first lets new entries go into a fresh list, so the array being walked is never
        // reallocated under the loop.
        entries.swap(m_pendingBodyOperations);
        // Reset together with the swap, so that entries queued during this round are counted from
        // zero.
        m_world->m_pendingBodyOperationsCount = 0;
        m_pendingBodyOperations.reserve(16);
        zvAlgorithm::sort(entries.begin(), entries.getSize(),
                          [](const zvpBodyOperationEntry& a, const zvpBodyOperationEntry& b)
                          {
                              // Ordering by uid and not by address does not depend on where
                              // entities lie in memory. Within an entity the higher priority runs
                              // first: uid 3 priority 5, uid 7 priority 9 and uid 3 priority 8 run
                              // as 3/8, 3/5, 7/9. Entries equal in both have no order set here.
                              if (a.m_entity != b.m_entity)
                                  return a.m_entity->getUid() < b.m_entity->getUid();
                              return a.m_priority > b.m_priority;
                          });
        const zvpBodyOperation::ExecutionState state = {0, 1};
        for (const zvpBodyOperationEntry& entry : entries)
            entry.m_operation->execute(entry.m_entity, state);
        // References are dropped only after the whole batch has executed, so an entity that one
        // operation takes out of the world is still alive for the entries after it.
        ReferencedObjectLock lock;
        for (const zvpBodyOperationEntry& entry : entries)
        {
            entry.m_entity->removeReference();
            entry.m_operation->removeReference();
        }
    }
}

// Looks for a queued merge of these two islands, in either order. It compares the islands the
// entities are in now, not those at queueing time. The result points into the merge list and is
// good only until that list changes.
const Operation* zvpWorldOperationQueue::findIslandMerge(const zvpSimulationIsland* islandA,
                                                         const zvpSimulationIsland* islandB) const
{
    ZV_ASSERT(0x653BC53F, m_world == islandA->m_world && m_world == islandB->m_world,
              "world == isleA->m_world && world == isleB->m_world");
    for (const Operation& op : m_islandMerges)
    {
        const zvpSimulationIsland* a = static_cast<zvpEntity*>(op.m_object)->getSimulationIsland();
        const zvpSimulationIsland* b = static_cast<zvpEntity*>(op.m_second.m_object)->getSimulationIsland();
        if ((a == islandA && b == islandB) || (a == islandB && b == islandA))
            return &op;
    }
    return ZV_NULL;
}

// Goes from the live queue back through the outer runs. While the second of three records
// executes, its array has next index 2 and size 3, so the answer is false. Merges are kept outside
// these arrays and are not looked at.
bool zvpWorldOperationQueue::allPendingOperationsExecuted(const zvpWorld* world)
{
    for (const zvpDebugInfoOnPendingOperationQueues* node = lastNode(world); node != ZV_NULL; node = node->m_prevQueue)
        if (node->m_nextPendingOperationIndex < node->m_pending->getSize())
            return false;
    return true;
}

void zvpWorldOperationQueue::executeMerges()
{
    auto islandIndex = [](void* entity)
    {
        const zvpEntity* e = static_cast<zvpEntity*>(entity);
        ZV_ASSERT(0xAD6AE78D, e->getWorld() != ZV_NULL,
                  "Internal error: all entities in the zvWorldOperation::MergeIslands are expected to be still in the "
                  "world.");
        // An entity without an island sorts ahead of all others with -1.
        return e->getSimulationIsland() != ZV_NULL ? int(e->getSimulationIsland()->m_storageIndex) : -1;
    };
    if (m_islandMerges.getSize() > 1)
        zvAlgorithm::sort(m_islandMerges.begin(), m_islandMerges.getSize(),
                          [&](const Operation& a, const Operation& b)
                          {
                              // Sorting by island index makes the merge order depend on the
                              // islands and not on the order of queueing. Records are taken from
                              // the back, so the highest indices go first: (2,9), (5,1) and (5,4)
                              // run as (5,4), (5,1), (2,9).
                              const int a0 = islandIndex(a.m_object), b0 = islandIndex(b.m_object);
                              if (a0 != b0)
                                  return a0 < b0;
                              return islandIndex(a.m_second.m_object) < islandIndex(b.m_second.m_object);
                          });
    while (!m_islandMerges.isEmpty())
    {
        // Copied out before it is popped, so the record stays usable even if the list changes
        // during the merge.
        const Operation op = m_islandMerges.back();
        m_islandMerges.popBack();
        zvpEntity* a = static_cast<zvpEntity*>(op.m_object);
        zvpEntity* b = static_cast<zvpEntity*>(op.m_second.m_object);
        // Tested at the last moment, because things may have changed since queueing. With merges
        // queued for A-B, B-C and A-C, the first two already put all three in one island, and the
        // third has nothing left to do.
        if (inWorld(a, m_world) && inWorld(b, m_world) && !a->isFixed() && !b->isFixed() &&
            a->getSimulationIsland() != b->getSimulationIsland())
            zvpWorldOperationUtil::mergeIslands(m_world, a->getSimulationIsland(), b->getSimulationIsland());
        // Dropped whether or not a merge took place, as the references came with the record.
        a->removeReference();
        b->removeReference();
    }
}

void zvpWorldOperationQueue::executeAllPending()
{
    ReferencedObjectLock lock;
    zvpWorld* world = m_world;
    ZV_ASSERT(0xAD000100, m_pending.getSize() || m_islandMerges.getSize(),
              "m_pending.getSize() || m_islandMerges.getSize()");
    world->checkReadOnly();
    auto checkAllowed = [world]()
    {
        if (!world->m_criticalOperationsAllowed)
            ZV_WARN(0xAD000200, "Warning: areCriticalOperationsLocked() queried while critical operations are "
                                "disallowed (... and this query is (very probably) only performed when executing "
                                "critical operations)");
    };
    checkAllowed();
    // Running under the lock would make the changes that the lock is there to hold back.
    ZV_ASSERT(
        0xAD005002, world->m_criticalOperationsLockCount == 0 && !world->m_blockExecutingPendingOperations,
        "Attempting to execute pending operations while the world is still zvpWorld::areCriticalOperationsLocked() "
        "or blocked by zvpWorld::m_blockExecutingPendingOperations.");

    zvArray<Operation> executing;
    // Operations queued by the ones running land in the now empty live list, so the array walked
    // below keeps its size and place.
    executing.swap(m_pending);
    // Refused its node, the array runs untracked: the nodes only serve the checks of what is left to run.
    const bool tracked = zvpDebugInfoOnPendingOperationQueues::pushDebugInfo(world, &executing);
    world->m_pendingOperationQueueCount++;

    // Merges run before the first ordinary record, while the entities they name have not yet been
    // touched by this run.
    executeMerges();

    for (int i = 0; i < executing.getSize(); i++)
    {
        // Set before executing, so that a query made from inside the operation counts this record
        // as done.
        if (tracked)
            zvpDebugInfoOnPendingOperationQueues::setNextPendingOperationIndex(world, i + 1);
        executeOperation(executing[i]);
        // Only after execution, since until then these references may be all that keeps the
        // objects alive.
        releaseOperation(executing[i]);
        checkAllowed();
        ZV_ASSERT(0xAD005001, world->m_criticalOperationsLockCount == 0 && !world->m_blockExecutingPendingOperations,
                  "An operation executed from the pending list did not properly set "
                  "zvpWorld::areCriticalOperationsLocked() or zvpWorld::m_blockExecutingPendingOperations state to its "
                  "initial value");
        if (!m_pending.isEmpty())
        {
            ZV_ASSERT(0xADBC6BEC, false,
                      "Internal inconsistency. Should be safe to ignore. One of critical operations did not execute "
                      "pending operation at its end.");
            world->m_pendingOperationsCount = 0;
            // Work left behind by this record runs now, ahead of the records after it. The nested
            // call takes the live list for itself and restores the node chain before it returns.
            executeAllPending();
        }
    }

    // Has to precede the swap below, because the checks expect the array to hold its records
    // still.
    if (tracked)
        zvpDebugInfoOnPendingOperationQueues::popDebugInfo(world, &executing);
    executing.swap(m_pending);
    // The swap gave the live list its old memory back, along with the records just run. They are
    // already released, so they are discarded without another release; left in, they would run
    // again.
    m_pending.setSizeUnchecked(0);
    world->m_pendingOperationQueueCount--;
}

void zvpWorldOperationQueue::executeOperation(const Operation& op)
{
    zvpWorld* world = m_world;
    // Both casts are made for every type, but each is used only in the cases whose record stores
    // that type.
    zvpEntity* entity = static_cast<zvpEntity*>(op.m_object);
    zvpRigidBody* body = static_cast<zvpRigidBody*>(op.m_object);
    switch (op.m_type)
    {
    case zvpWorldOperation::ADD_ENTITY:
        // The state is checked now and not at queueing, since an earlier record may have added the
        // entity in the meantime.
        if (entity->getWorld() != ZV_NULL)
            ZVP_WARN_ONCE(0xF0FF00A0, "Attempting to add an entity twice)");
        else
            world->addEntity(entity, zvpEntityActivation(op.m_activation));
        return;
    case zvpWorldOperation::REMOVE_ENTITY:
        // Covers an entity that has already left, for instance when two removals were queued for
        // it.
        if (entity->getWorld() == world)
            world->removeEntity(entity);
        else
            ZVP_WARN_ONCE(0xF0FF00A1, "Attempting to remove an entity twice)");
        ZV_ASSERT(0xF0FF009F, entity->getWorld() == ZV_NULL,
                  "Warning: have you removed an entity and then immediately added it to another world in a callback ?");
        return;
    case zvpWorldOperation::UPDATE_ENTITY_BROAD_PHASE:
        if (entity->getWorld() == world)
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_updateEntityBroadPhase, world, entity);
        else
            ZVP_WARN_ONCE(0xF0FF00A1, "Attempting to update broadphase of an entity which was removed from the world)");
        return;
    case zvpWorldOperation::SET_RIGID_BODY_MOTION_TYPE:
        body->setMotionType(zvpMotion::MotionType(op.m_motionType.m_motionType), op.m_motionType.m_activation,
                            op.m_motionType.m_filterMode);
        return;
    case zvpWorldOperation::SET_WORLD_OBJECT_SHAPE:
        static_cast<zvpWorldObject*>(op.m_object)->setShape(static_cast<const zvpShape*>(op.m_second.m_object));
        return;
    case zvpWorldOperation::UPDATE_WORLD_OBJECT_SHAPE:
        // The table has no kind for this second field, so no reference holds the modifier: it must
        // outlive the wait in the queue.
        static_cast<zvpWorldObject*>(op.m_object)->updateShape(static_cast<zvpShapeModifier*>(op.m_second.m_object));
        return;
    case zvpWorldOperation::RIGID_BODY_TRANSFORM_CHANGED:
        body->updateAfterTransformChange();
        return;
    case zvpWorldOperation::SET_RIGID_BODY_POSITION_AND_ROTATION:
    {
        // The block holds the position first and the rotation's four components second.
        const zvVector4f* block = static_cast<const zvVector4f*>(op.m_block);
        body->setPositionAndRotation(block[0], zvQuaternionf(block[1]));
        return;
    }
    case zvpWorldOperation::SET_RIGID_BODY_LINEAR_VELOCITY:
        body->setLinearVelocity(loadVector(op.m_vector));
        return;
    case zvpWorldOperation::SET_RIGID_BODY_ANGULAR_VELOCITY:
        body->setAngularVelocity(loadVector(op.m_vector));
        return;
    case zvpWorldOperation::APPLY_RIGID_BODY_LINEAR_IMPULSE:
        body->applyLinearImpulse(loadVector(op.m_vector));
        return;
    case zvpWorldOperation::APPLY_RIGID_BODY_POINT_IMPULSE:
    {
        const zvVector4f* block = static_cast<const zvVector4f*>(op.m_block);
        // The second vector is passed first. Code that fills the block must keep to this order.
        body->applyPointImpulse(block[1], block[0]);
        return;
    }
    case zvpWorldOperation::APPLY_RIGID_BODY_ANGULAR_IMPULSE:
        body->applyAngularImpulse(loadVector(op.m_vector));
        return;
    case zvpWorldOperation::ACTIVATE_ENTITY:
        entity->activate();
        return;
    case zvpWorldOperation::REQUEST_DEACTIVATE_ENTITY:
    case zvpWorldOperation::DEACTIVATE_ENTITY:
    {
        const bool request = op.m_type == zvpWorldOperation::REQUEST_DEACTIVATE_ENTITY;
        // An entity without any world is let through without a message; only membership of a
        // different world is reported.
        if (entity->getWorld() != world && entity->getWorld() != ZV_NULL)
        {
            if (request)
                ZV_ASSERT(0xAD367838, false,
                          "Requesting deactivation of an entity in a different world, than that in "
                          "which the deactivation function was initally called.");
            else
                ZV_ASSERT(0xAD367838, false,
                          "Deactivating an entity in a different world, than that in which the "
                          "deactivation function was initally called.");
        }
        // An entity that left this world while the record waited is not touched.
        if (entity->getWorld() == world)
        {
            if (request)
                entity->requestDeactivation();
            else
                entity->deactivate();
        }
        return;
    }
    case zvpWorldOperation::USER_CALLBACK:
        // The pointer was stored as zvReferencedObject, so it has to be read as that before it is
        // cast down to the callback type.
        static_cast<zvWorldOperation::UserCallback*>(static_cast<zvReferencedObject*>(op.m_object))
            ->callback(op.m_userData);
        return;
    case zvpWorldOperation::MERGE_ISLANDS:
        ZV_ASSERT(0xAD805130, false,
                  "Merge island operations cannot be placed on the standard pending-operations queue.");
        return;
    default:
        break;
    }
    // Reference changes take effect inside queueOperation and are never stored, so meeting one
    // here is treated like an unknown type.
    if (!isValidType(op.m_type) || op.m_type == zvpWorldOperation::ADD_REFERENCE ||
        op.m_type == zvpWorldOperation::REMOVE_REFERENCE)
    {
        ZV_ASSERT(0xF0FF0063, false, "Unknown/invalid operation type");
        return;
    }
    // The executor gets the whole record but must not free its blocks or drop its references:
    // releaseOperation does that right after this returns.
    if (s_executors[op.m_type] != ZV_NULL)
        s_executors[op.m_type](world, op);
}
