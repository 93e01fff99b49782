/*
 * Exercises the queue that holds world operations back while critical operations are locked. Most
 * tests build a small world, lock it, hand in operations through the world's calls or as hand-made
 * records, then unlock with the call that runs what is pending and compare the outcome. What they
 * compare is mostly reference counts, array sizes, the world's pending count and message
 * identifiers caught by a capture. Merges wait in an array of their own beside the general one,
 * and body operations have their own count. Lock counts belong to the world, so a test that
 * unbalances them by hand puts them back before it goes on.
 */
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    typedef zvWorldOperation::BiggestOperation Operation;

    // Builds a record by hand, taking no reference on either object; the queue takes its own in
    // queueOperation. The type is narrowed to eight bits.
    Operation record(int type, void* first = ZV_NULL, void* second = ZV_NULL)
    {
        Operation op;
        // Clearing the whole record first gives the members a test leaves unset a known zero. The
        // cast to void* keeps compilers from warning about memset on a class type.
        std::memset(static_cast<void*>(&op), 0, sizeof(op));
        op.m_type = zvUint8(type);
        op.m_object = first;
        op.m_second.m_object = second;
        return op;
    }

    /// Runs a function when the world executes the callback record.
    class Callback : public zvWorldOperation::UserCallback
    {
    public:
        // Callbacks are reference counted, so they are made with new and released with
        // removeReference. The functions passed in capture locals by reference and must run before
        // those locals go out of scope.
        explicit Callback(std::function<void(zvUint32)> f) : m_f(std::move(f)) {}
        void callback(zvUint32 userData) override { m_f(userData); }
        std::function<void(zvUint32)> m_f;
    };

    /// Re-enables a warn-once identifier for the tests after this one.
    struct Reenable
    {
        explicit Reenable(zvUint32 id) : m_id(int(id)) {}
        // Restoring in the destructor also covers a test that leaves early through a failed
        // ASSERT.
        ~Reenable() { zvError::getInstancePtr()->setEnabled(m_id, true); }
        int m_id;
    };

    /// The uids of every island, sorted, islands sorted: the partition whatever the array order.
    std::vector<std::vector<zvUint32>> partitionOf(zvpWorld* world)
    {
        // Uids are collected instead of pointers so that the partitions of two separate worlds can
        // be compared.
        std::vector<std::vector<zvUint32>> out;
        for (zvpSimulationIsland* island : world->m_activeSimulationIslands)
        {
            out.emplace_back();
            for (zvpEntity* e : island->m_entities)
                out.back().push_back(e->getUid());
            // Members must be sorted before the islands are, because the outer sort compares
            // islands by their contents: {3,1},{2} becomes {1,3},{2} here and stays in that order
            // below.
            std::sort(out.back().begin(), out.back().end());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
} // namespace

TEST(zvpWorldOperationQueue, LockCountsAndAllowFlag)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    zvTest::MessageCapture capture;
    // A hundred nested locks pass without the message; the next one brings it.
    for (int i = 0; i < 100; i++)
        world->lockCriticalOperations();
    EXPECT_FALSE(capture.hasId(0xAD000203));
    world->lockCriticalOperations();
    EXPECT_TRUE(capture.hasId(0xAD000203));
    // Written directly instead of unlocking 101 times. From zero, the unlock below has no lock to
    // match and is reported.
    world->m_criticalOperationsLockCount = 0;
    world->unlockCriticalOperations();
    EXPECT_TRUE(capture.hasId(0xAD000202));
    world->m_criticalOperationsLockCount = 0;

    // The flag was not cleared beforehand, so allowing again is reported, and the flag stays true.
    world->allowCriticalOperations(true);
    EXPECT_TRUE(capture.hasId(0xAD000201));
    EXPECT_TRUE(world->m_criticalOperationsAllowed);

    capture.clear();
    world->lockCriticalOperationsForPhantoms();
    // The phantom lock counts downwards: one lock gives -1, and its matching unlock passes without
    // a message. The second unlock is the unmatched one.
    EXPECT_EQ(-1, world->m_criticalOperationsLockCountForPhantoms);
    world->unlockCriticalOperationsForPhantoms();
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    world->unlockCriticalOperationsForPhantoms();
    EXPECT_TRUE(capture.hasId(0x7CD945A0));
    world->lockCriticalOperationsForPhantoms();
    world->lockCriticalOperationsForPhantoms();
    EXPECT_TRUE(capture.hasId(0x72141B94));
    // The calls above do not balance, so the count is reset by hand before the world is destroyed.
    world->m_criticalOperationsLockCountForPhantoms = 0;
}

TEST(zvpWorldOperationQueue, LockedAddAndRemoveRunInRequestOrder)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    zvpRigidBody* body = w.newBody();
    world->lockCriticalOperations();
    // While locked, the add is just recorded, so there is no added entity to return yet.
    EXPECT_EQ(ZV_NULL, world->addEntity(body));
    EXPECT_EQ(zvpWorld::POSTPONED, world->removeEntity(body));
    // One reference is the test's, and the two waiting records hold one each. Once both have run,
    // the test's is left.
    EXPECT_EQ(3, body->getReferenceCount());
    EXPECT_EQ(2, world->m_pendingOperations->m_pending.getSize());
    EXPECT_FALSE(zvpDebugInfoOnPendingOperationQueues::areEmpty(world));
    world->unlockAndAttemptToExecutePendingOperations();
    // Holds because the add ran before the removal; in the other order the body would end up in
    // the world.
    EXPECT_EQ(ZV_NULL, body->getWorld());
    EXPECT_EQ(1, body->getReferenceCount());
    EXPECT_EQ(0, body->getUid()); // added once, then removed
    EXPECT_TRUE(zvpDebugInfoOnPendingOperationQueues::areEmpty(world));
    EXPECT_EQ(1, zvpDebugInfoOnPendingOperationQueues::countQueues(world));

    // Removing twice: the second record warns once per run.
    Reenable reenable(0xF0FF00A1);
    zvpRigidBody* other = w.add();
    zvTest::MessageCapture capture;
    for (int round = 0; round < 2; round++)
    {
        // Puts back the body that the previous round removed, so the second round has something to
        // remove too.
        world->addEntity(other);
        world->lockCriticalOperations();
        world->removeEntity(other);
        world->removeEntity(other);
        world->unlockAndAttemptToExecutePendingOperations();
        EXPECT_EQ(ZV_NULL, other->getWorld());
    }
    // Two rounds give one message, since the identifier is switched off after its first use; hence
    // the Reenable above.
    EXPECT_EQ(1, capture.countId(0xF0FF00A1));
    EXPECT_TRUE(capture.contains("Attempting to remove an entity twice)"));
}

TEST(zvpWorldOperationQueue, RecordOwnership)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    zvpWorldOperationQueue& queue = *world->m_pendingOperations;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    Reenable reenable(0xF0FF00A0);
    // The lock stays on until the invalid types have been queued, so what each record holds can be
    // measured while it waits.
    world->lockCriticalOperations();

    // All figures are differences from the values read just before the record is queued, because
    // the records of earlier cases are still waiting and keep their references.
    struct Case
    {
        int type;
        int refsA, refsB, shapeRefs; // references the record holds
        int pending, merges, count;  // growth of the arrays and of the pending count
    };
    // The two reference records act at once even under the lock, so they add nothing to the arrays
    // or the count. ADD_REFERENCE precedes REMOVE_REFERENCE, so the pair cancels. A merge goes to
    // its own array but shares the pending count. Body a starts with 2 references, rises to 6
    // through the first four cases, goes to 7 and back to 6, and stays there.
    const Case cases[] = {
        {zvpWorldOperation::ADD_ENTITY, 1, 0, 0, 1, 0, 1},
        {zvpWorldOperation::SET_WORLD_OBJECT_SHAPE, 1, 0, 1, 1, 0, 1},
        {zvpWorldOperation::MERGE_ISLANDS, 1, 1, 0, 0, 1, 1},
        {zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR, 1, 1, 0, 1, 0, 1},
        {zvpWorldOperation::ADD_REFERENCE, 1, 0, 0, 0, 0, 0},
        {zvpWorldOperation::REMOVE_REFERENCE, -1, 0, 0, 0, 0, 0},
        {zvpWorldOperation::UPDATE_FILTER_ON_WORLD, 0, 0, 0, 1, 0, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.type);
        const int refsA = a->getReferenceCount(), refsB = b->getReferenceCount();
        const int shapeRefs = w.m_shape->getReferenceCount();
        const int pending = queue.m_pending.getSize(), merges = queue.m_islandMerges.getSize();
        const int count = world->m_pendingOperationsCount;
        // The second object is a shape for the shape change and body b otherwise. Types that make
        // no use of b, such as ADD_ENTITY, must leave its count alone, which the zero in refsB
        // checks.
        Operation op = record(k.type, a,
                              k.type == zvpWorldOperation::SET_WORLD_OBJECT_SHAPE
                                  ? static_cast<void*>(const_cast<zvpBoxShape*>(w.m_shape))
                                  : static_cast<void*>(b));
        if (k.type == zvpWorldOperation::UPDATE_FILTER_ON_WORLD)
            op.m_object = op.m_second.m_object = ZV_NULL;
        queue.queueOperation(op);
        EXPECT_EQ(refsA + k.refsA, a->getReferenceCount());
        EXPECT_EQ(refsB + k.refsB, b->getReferenceCount());
        EXPECT_EQ(shapeRefs + k.shapeRefs, w.m_shape->getReferenceCount());
        EXPECT_EQ(pending + k.pending, queue.m_pending.getSize());
        EXPECT_EQ(merges + k.merges, queue.m_islandMerges.getSize());
        EXPECT_EQ(count + k.count, world->m_pendingOperationsCount);
    }

    // Arrays and boxes are copied: the caller's may go at once.
    {
        zvpEntity* entities[2] = {a, b};
        Operation batch = record(zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH);
        batch.m_array = reinterpret_cast<void**>(entities);
        batch.m_batch.m_count = 2;
        queue.queueOperation(batch);
        // The record must point at the queue's own array, since the caller's is overwritten on the
        // next line while the record still waits.
        EXPECT_NE(static_cast<void*>(entities), queue.m_pending.back().m_array);
        entities[0] = entities[1] = ZV_NULL;
        zvAabb box;
        box.m_min.set(1, 2, 3);
        box.m_max.set(4, 5, 6);
        Operation phantom = record(zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE, a);
        phantom.m_block = &box;
        queue.queueOperation(phantom);
        const zvAabb* copy = static_cast<const zvAabb*>(queue.m_pending.back().m_block);
        ASSERT_NE(&box, copy);
        // Component 1 is y, so the copied maximum (4, 5, 6) gives 5.
        EXPECT_EQ(5.0f, copy->m_max.getComponent<1>());
    }

    // The last reference of an object in the world is kept.
    {
        zvTest::MessageCapture capture;
        zvpRigidBody* loose = w.newBody();
        // This type acts at once, so dropping the one reference would destroy the body in the
        // middle of the call. The queue reports it and leaves the count at 1.
        queue.queueOperation(record(zvpWorldOperation::REMOVE_REFERENCE, loose));
        EXPECT_TRUE(capture.hasId(0xAD67DDBB));
        EXPECT_EQ(1, loose->getReferenceCount());
    }

    // Invalid types are reported when queued and when run.
    {
        zvTest::MessageCapture capture;
        // Zero and NUM_TYPES lie just outside the two ends of the valid range. Both are stored
        // despite the message, which is why the run reports two again.
        queue.queueOperation(record(0));
        queue.queueOperation(record(zvpWorldOperation::NUM_TYPES));
        EXPECT_EQ(2, capture.countId(0xF0FF0062));
        world->unlockAndAttemptToExecutePendingOperations();
        EXPECT_EQ(2, capture.countId(0xF0FF0063));
    }
    // The test's and the world's references are left (the added and the removed one cancel).
    EXPECT_EQ(2, a->getReferenceCount());
    EXPECT_EQ(2, b->getReferenceCount());
    EXPECT_TRUE(queue.m_pending.isEmpty() && queue.m_islandMerges.isEmpty());
}

// A record refused its slot in a full queue, or a block it copies (an entity batch's array, a phantom's box),
// with each heap request refused in turn: the queue answers false with a warning and holds nothing of it (no
// slot, no references, no pending count), or answers true with the record queued.
TEST(zvpWorldOperationQueue, ARecordRefusedItsRoomIsNotQueued)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    zvpWorldOperationQueue& queue = *world->m_pendingOperations;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    zvpEntity* entities[2] = {a, b};
    zvAabb box;
    box.m_min.setZero();
    box.m_max.setZero();
    Reenable reenable(0xF0FF00A0);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    world->lockCriticalOperations();
    // The types cover the different needs for memory: a slot in the general array, a slot in the
    // merge array, and a slot plus a copied block, once for an array and once for a box.
    for (const int type : {int(zvpWorldOperation::ADD_ENTITY), int(zvpWorldOperation::MERGE_ISLANDS),
                           int(zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH),
                           int(zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE)})
    {
        int refused = 0;
        // The index names the heap request to refuse. With an operation that makes one request,
        // index 0 refuses it and index 1 is past the end, so that pass succeeds and ends the loop.
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << ", request " << refuse);
            Operation op = record(type, a, b);
            if (type == zvpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH)
            {
                op = record(type);
                op.m_array = reinterpret_cast<void**>(entities);
                op.m_batch.m_count = 2;
            }
            else if (type == zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE)
            {
                op = record(type, a);
                op.m_block = &box;
            }
            // Removes spare capacity so that the next record has to ask the heap for room. It is
            // done before the refusing allocator is in place, so this work is neither refused nor
            // counted.
            queue.m_pending.optimizeCapacity(0, true);
            queue.m_islandMerges.optimizeCapacity(0, true);
            // Read afresh in each pass, because records accepted in earlier passes are still
            // queued.
            const int refsA = a->getReferenceCount(), refsB = b->getReferenceCount();
            const int pending = queue.m_pending.getSize(), merges = queue.m_islandMerges.getSize();
            const int count = world->m_pendingOperationsCount;
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            bool queued, warned;
            {
                // The scope ends before the checks, so the refusing allocator serves the queue
                // call and not the test's own reporting.
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                queued = queue.queueOperation(op);
                warned = capture.hasId(0x5A17E020);
            }
            // Exactly one of the two must hold: accepted without the warning, or refused with it.
            EXPECT_NE(queued, warned);
            const int grown = queued ? 1 : 0;
            const bool merge = type == zvpWorldOperation::MERGE_ISLANDS;
            EXPECT_EQ(pending + (merge ? 0 : grown), queue.m_pending.getSize());
            EXPECT_EQ(merges + (merge ? grown : 0), queue.m_islandMerges.getSize());
            EXPECT_EQ(count + grown, world->m_pendingOperationsCount);
            if (!queued)
            {
                refused++;
                EXPECT_EQ(refsA, a->getReferenceCount());
                EXPECT_EQ(refsB, b->getReferenceCount());
            }
            // The loop has no bound of its own. Stopping on a failure keeps a queue that
            // misbehaves from repeating it without end.
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        // Guards against a pass that proves nothing, where no request reached the refusing
        // allocator.
        EXPECT_GT(refused, 0) << "type " << type;
    }
    // Catches the messages of the run, which are not compared; what matters here is that both
    // arrays end up empty.
    zvTest::MessageCapture capture;
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_TRUE(queue.m_pending.isEmpty() && queue.m_islandMerges.isEmpty());
}

TEST(zvpWorldOperationQueue, MergesRunFirstHighestIslandFirst)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    // A braced list is evaluated from left to right, so the bodies enter the world in index order.
    zvpRigidBody* bodies[4] = {w.add(), w.add(), w.add(), w.add()};
    zvpSimulationIsland* islandOfC = bodies[2]->getSimulationIsland();
    std::vector<int> islandsSeen;
    // Queued ahead of both merges, yet it must find them done: four islands less two merges leave
    // the 2 expected below.
    Callback* cb = new Callback([&](zvUint32) { islandsSeen.push_back(world->m_activeSimulationIslands.getSize()); });
    world->lockCriticalOperations();
    world->queueCallback(cb, 0);
    zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[0], bodies[1]);
    zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[2], bodies[3]);
    // The merge is still waiting here, so the answer has to come from the queued records and not
    // from the bodies' present islands.
    EXPECT_TRUE(zvSimulationIsland_isSameIslandOrToBeMerged(world, bodies[3]->getSimulationIsland(), islandOfC));
    world->unlockAndAttemptToExecutePendingOperations();
    cb->removeReference();
    EXPECT_EQ(std::vector<int>{2}, islandsSeen);
    // Merging islands 2 and 3 first keeps the third body's island (lower index on equal sizes).
    EXPECT_EQ(islandOfC, bodies[3]->getSimulationIsland());
    EXPECT_EQ(bodies[0]->getSimulationIsland(), bodies[1]->getSimulationIsland());
}

TEST(zvpWorldOperationQueue, RecordQueuedDuringExecutionRunsInTheSameCall)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    std::vector<std::string> order;
    Callback* inner = new Callback([&](zvUint32) { order.push_back("inner"); });
    // Queues without running the queue at its unlock, as a careless operation would.
    Callback* outer = new Callback(
        [&](zvUint32)
        {
            order.push_back("outer");
            // The nested lock and plain unlock leave the inner record waiting while the outer one
            // is still being executed. The run that is under way must pick it up, and reports that
            // it found it.
            world->lockCriticalOperations();
            world->queueCallback(inner, 0);
            world->unlockCriticalOperations();
        });
    zvTest::MessageCapture capture;
    world->lockCriticalOperations();
    world->queueCallback(outer, 7);
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ((std::vector<std::string>{"outer", "inner"}), order);
    EXPECT_TRUE(capture.hasId(0xADBC6BEC));
    // The queue has let go of both callbacks, so the test's own references are left to release.
    EXPECT_EQ(1, outer->getReferenceCount());
    EXPECT_EQ(1, inner->getReferenceCount());
    EXPECT_EQ(1, world->m_pendingOperationQueueCount);
    outer->removeReference();
    inner->removeReference();
}

TEST(zvpWorldOperationQueue, MultithreadedWarningOnce)
{
    zvTest::TestWorldOptions options;
    options.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    zvTest::TestWorld world(options);
    Reenable reenable(0x0F0E546A);
    zvTest::MessageCapture capture;
    zvpRigidBody* body = ZV_NULL;
    {
        zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
        zvpRigidBodyCinfo c;
        c.m_shape = shape;
        body = new zvpRigidBody(c);
        shape->removeReference();
    }
    // Drops whatever was reported while the world and the body were being built.
    capture.clear();
    for (int i = 0; i < 2; i++)
        world->m_pendingOperations->queueOperation(record(zvpWorldOperation::ADD_REFERENCE, body));
    EXPECT_EQ(1, capture.countId(0x0F0E546A));
    // One reference from construction and one from each of the two ADD_REFERENCE records, which
    // took effect at once, make three to release.
    body->removeReference();
    body->removeReference();
    body->removeReference();
}

namespace
{
    class Recorder : public zvpBodyOperation
    {
    public:
        Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
        void execute(zvpEntity* entity, const ExecutionState& state) override
        {
            // Entries read name@uid:byte0byte1, so "p5@0:01" is the operation named p5 on the
            // entity with uid 0, with state bytes 0 and 1.
            m_log.push_back(m_name + "@" + std::to_string(entity->getUid()) + ":" + std::to_string(state.m_byte0) +
                            std::to_string(state.m_byte1));
        }
        // Held by reference, so the log must outlive the recorder.
        std::vector<std::string>& m_log;
        std::string m_name;
    };
} // namespace

TEST(zvpWorldOperationQueue, BodyOperationsByUidThenPriority)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    zvpRigidBody* first = w.add();
    zvpRigidBody* second = w.add();
    std::vector<std::string> log;
    Recorder* low = new Recorder(log, "p1");
    Recorder* high = new Recorder(log, "p5");
    // Queued in the reverse of the expected order, second body before first and low priority
    // before high, so the result cannot come from request order. Uids run upwards and, within a
    // body, priorities downwards.
    world->queueBodyOperation(second, low, 1, 0);
    world->queueBodyOperation(first, low, 1, 0);
    world->queueBodyOperation(first, high, 5, 0);
    EXPECT_EQ(3, world->m_pendingBodyOperationsCount);
    world->attemptToExecutePendingOperations();
    EXPECT_EQ((std::vector<std::string>{"p5@0:01", "p1@0:01", "p1@1:01"}), log);
    EXPECT_EQ(0, world->m_pendingBodyOperationsCount);
    // One operation object served two records; both have given their references back.
    EXPECT_EQ(1, low->getReferenceCount());
    EXPECT_EQ(2, first->getReferenceCount());
    low->removeReference();
    high->removeReference();
}

TEST(zvpWorld, AddEntityChecks)
{
    zvTest::IslandWorld w;
    zvpWorld* world = w.world();
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_NULL, world->addEntity(ZV_NULL));
        EXPECT_TRUE(capture.hasId(0x7F090345));
    }
    // Select flags from the world's round; the integrate counter decides whether they are inverted.
    world->m_deactivationNumInactiveFramesSelectFlag0 = 1;
    world->m_deactivationNumInactiveFramesSelectFlag1 = 2;
    // The low two bits of 0xFE are 2, which is below the 3 given to the body's own counter further
    // down.
    world->m_deactivationIntegrateCounter = 0xFE;
    zvpRigidBody* body = w.newBody();
    body->getMotion()->m_deactivationIntegrateCounter = 3;
    body->m_numShapeKeysInContactPointProperties = 4;
    {
        zvTest::MessageCapture capture;
        // The message does not stop the add: the body is still returned.
        EXPECT_EQ(body, world->addEntity(body));
        EXPECT_TRUE(capture.hasId(0xAC8755AA));
    }
    // The flag is kept from bit 14 upwards. The world's first flag is 1, binary 01, and its
    // inverse 10 is the 2 expected here; the second entry equals the world's second flag, 2.
    EXPECT_EQ(2, body->getMotion()->m_deactivationNumInactiveFrames[0] >> 14); // (0xFE & 3) < 3: flag 1 inverted
    EXPECT_EQ(2, body->getMotion()->m_deactivationNumInactiveFrames[1] >> 14);
    {
        zvTest::MessageCapture capture;
        // 4 needs three bits, one more than a select flag has. The add reports it but still
        // succeeds, and the flag is reset so the next add does not repeat the message.
        world->m_deactivationNumInactiveFramesSelectFlag0 = 4;
        EXPECT_NE(ZV_NULL, w.add());
        EXPECT_TRUE(capture.hasId(0xAD7654DF));
        world->m_deactivationNumInactiveFramesSelectFlag0 = 0;
    }
    zvpRigidBody* withAction = w.newBody();
    zvTest::Link* link = new zvTest::Link(withAction, body);
    // Attached by hand before the body enters the world, which is the state that addEntity must
    // report.
    withAction->getActionsRw().pushBack(link);
    {
        zvTest::MessageCapture capture;
        world->addEntity(withAction);
        EXPECT_TRUE(capture.hasId(0xF0FF0030));
    }
    // Taken out by hand as it was put in, before the reference goes, so the body is not left with
    // a pointer to a released action.
    withAction->getActionsRw().popBack();
    link->removeReference();
}

TEST(zvpWorld, LockedSequenceEndsLikeTheUnlockedOne)
{
    // Performs the same requests in a fresh world each time; the lock changes just when they are
    // carried out. Merges, removals and adds are interleaved so that a queue that mishandled their
    // order could show up in the partition.
    auto run = [](bool locked)
    {
        zvTest::IslandWorld w;
        zvpWorld* world = w.world();
        std::vector<zvpRigidBody*> bodies;
        for (int i = 0; i < 6; i++)
            bodies.push_back(w.add());
        if (locked)
            world->lockCriticalOperations();
        zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[0], bodies[1]);
        zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[4], bodies[5]);
        world->removeEntity(bodies[2]);
        world->addEntity(w.newBody());
        world->removeEntity(bodies[3]);
        world->addEntity(w.newBody());
        if (locked)
            world->unlockAndAttemptToExecutePendingOperations();
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        // The partition holds plain numbers, so it stays valid after the world is destroyed on
        // return.
        return partitionOf(world);
    };
    // Equal uids also require that the two new bodies were added in the same order in both runs.
    EXPECT_EQ(run(false), run(true));
}
