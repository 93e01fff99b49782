/*
 * Unit tests for the entity base class: its defaults, listener slots, constraint lists, activation
 * requests, in-place loading, child box cache and teardown. Tests that need no world use a bare
 * TestEntity. Those on the InWorld fixture swap the static world operations for lambdas that write
 * to a WorldRecord, so an assertion sees what the entity asked of its world without the island
 * being woken. Misuse is observed through a MessageCapture, by the id of the report. Hooks and
 * record pointer are static, so the fixture installs them before each test body and clears them
 * after it.
 */
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityActivationListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

using zvTest::TestConstraint;
using zvTest::TestEntity;

namespace
{
    // Empty on purpose: the listener test needs only an address that can be added, found and
    // removed.
    struct NoActivation : zvpEntityActivationListener
    {
        void entityDeactivatedCallback(zvpEntity*) override {}
        void entityActivatedCallback(zvpEntity*) override {}
    };

    /// What the world's operations were asked to do.
    struct WorldRecord
    {
        std::vector<std::pair<int, zvpEntity*>> m_queued;
        std::vector<zvpSimulationIsland*> m_activated;
        std::vector<zvpEntity*> m_removed;
        // The hook lambdas capture nothing, so they reach the running fixture's record through
        // this pointer. It is null between tests.
        static inline WorldRecord* s_current = nullptr;
    };

    /// Installs recording hooks for the world's operations, with the world marked for writing.
    class InWorld : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Set before the hooks, because each of them writes through it.
            WorldRecord::s_current = &m_record;
            zvpEntityWorldAccess::s_queueEntityOperation = [](zvpWorld*, zvpEntityWorldAccess::OperationType t,
                                                              zvpEntity* e) {
                // The type is kept as a plain int so that a test can compare it with literal
                // numbers.
                WorldRecord::s_current->m_queued.push_back({int(t), e});
            };
            // Only records the request. The island's active mark stays as it was, so a body is
            // still asleep after activate() unless the test sets the mark itself.
            zvpEntityWorldAccess::s_requestIslandActivation = [](zvpWorld*, zvpSimulationIsland* i)
            { WorldRecord::s_current->m_activated.push_back(i); };
            zvpEntityWorldAccess::s_removeEntityBeingDestroyed = [](zvpWorld*, zvpEntity* e)
            {
                WorldRecord::s_current->m_removed.push_back(e);
                // The entity's teardown relies on its world pointer being cleared by this
                // operation; left set, the entity would still count as being in a world when the
                // rest of the teardown runs.
                e->m_world = ZV_NULL;
            };
            m_world->markForWrite();
        }
        void TearDown() override
        {
            // Balances the mark from SetUp while m_world still exists, as the fixture's members
            // are destroyed only after TearDown.
            m_world->unmarkForWrite();
            // The hooks go before the record pointer, so that none is left behind that would write
            // through a null s_current.
            zvpEntityWorldAccess::s_queueEntityOperation = ZV_NULL;
            zvpEntityWorldAccess::s_requestIslandActivation = ZV_NULL;
            zvpEntityWorldAccess::s_removeEntityBeingDestroyed = ZV_NULL;
            WorldRecord::s_current = nullptr;
        }

        // Enters the entity by hand: back pointers, island mark and entity list, with no listener
        // told. The island is shared, so activeIsland sets the state of the entities entered
        // earlier too.
        void enter(zvpEntity& e, bool activeIsland)
        {
            e.m_world = m_world.m_world;
            e.m_simulationIsland = &m_island;
            m_island.m_activeMark = activeIsland ? 1 : 0;
            m_island.m_entities.pushBack(&e);
        }

        zvTest::TestWorld m_world;
        zvpSimulationIsland m_island{ZV_NULL};
        WorldRecord m_record;
    };
} // namespace

TEST(zvpEntity, Defaults)
{
    TestEntity e;
    // Floats are compared exactly, so the getters have to return the very value 0.5f or 0.4f and
    // not a rounded neighbour.
    EXPECT_EQ(0.5f, e.getMaterial().getFriction());
    EXPECT_EQ(0.4f, e.getMaterial().getRestitution());
    EXPECT_EQ(0.0f, e.getMaterial().getRollingFrictionMultiplier());
    EXPECT_EQ(1.0f, e.m_damageMultiplier);
    EXPECT_EQ(0xFFFF, e.m_storageIndex);
    EXPECT_EQ(0xFFFFFFFFu, e.m_npData);
    EXPECT_EQ(3, e.m_spuCollisionCallback.m_eventFilter);
    EXPECT_EQ(1, e.m_spuCollisionCallback.m_userFilter);
    EXPECT_EQ(ZV_NULL, e.m_motion.m_savedMotion);
    EXPECT_EQ(ZV_NULL, e.getMotionState());
    EXPECT_EQ(ZV_NULL, e.getExtendedListeners());
    // Without a world or an island the entity must still answer, and it answers inactive.
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(0, e.getNumConstraints());
}

TEST(zvpEntity, MaterialRangesAreReportedAndStored)
{
    zvTest::MessageCapture capture;
    zvpMaterial m;
    // Both values are outside the range the setters take silently. They are stored unchanged all
    // the same: the check reports and does not clamp.
    m.setFriction(256.0f);
    m.setRestitution(1.99f);
    EXPECT_TRUE(capture.hasId(0xf0160299));
    EXPECT_TRUE(capture.hasId(0xf0160256));
    EXPECT_EQ(256.0f, m.getFriction());
    EXPECT_EQ(1.99f, m.getRestitution());
    m.setRollingFrictionMultiplier(0.3f);
    // The multiplier keeps only the upper 16 bits of a float, which leaves 7 mantissa bits.
    // Scaling by 1 + 1/256 beforehand adds about half a step, so that cutting the low bits rounds
    // to nearest instead of down: 0.3 reads back as 0.30078125, where a plain cut would give
    // 0.298828125.
    EXPECT_EQ(std::bit_cast<zvUint32>(0.3f * 1.00390625f) & 0xFFFF0000u,
              std::bit_cast<zvUint32>(m.getRollingFrictionMultiplier()));
}

TEST(zvpEntity, ListenerSlotsAreReusedAndMisuseReported)
{
    zvTest::MessageCapture capture;
    TestEntity e;
    zvpContactListener a, b, c, d;
    e.addContactListener(&a);
    e.addContactListener(&b);
    e.addContactListener(&c);
    // Removal writes null into slot 1 and leaves the size at 3, so the indices of a and c do not
    // move.
    e.removeContactListener(&b);
    ASSERT_EQ(3, e.getContactListeners().getSize());
    EXPECT_EQ(ZV_NULL, e.getContactListeners()[1]) << "callbacks may be walking the list";
    // A null slot is taken before the array grows. d therefore sits between a and c, and the slot
    // order is not the order of adding.
    e.addContactListener(&d);
    ASSERT_EQ(3, e.getContactListeners().getSize());
    EXPECT_EQ(&d, e.getContactListeners()[1]);
    e.addContactListener(&a);
    EXPECT_TRUE(capture.hasId(0x6515b54e));
    // b left the list above, so this removal finds nothing and reports under a different id than
    // the double add.
    e.removeContactListener(&b);
    EXPECT_TRUE(capture.hasId(0x403757e4));

    zvpEntityListener listener;
    NoActivation activation;
    // Entity and activation listeners live in a separate record that is created by the first add.
    // Until then a removal has no record to search, and for activation listeners that case has an
    // id of its own.
    e.removeEntityListener(&listener);
    e.removeEntityActivationListener(&activation);
    EXPECT_TRUE(capture.hasId(0x79e1d7d7));
    EXPECT_TRUE(capture.hasId(0x271bc75a)) << "no listener record yet";
    e.addEntityListener(&listener);
    ASSERT_NE(ZV_NULL, e.getExtendedListeners());
    e.addEntityListener(&listener);
    EXPECT_TRUE(capture.hasId(0x63a5ad5d));
    // The record now exists because of the entity listener, so the same call searches an empty
    // activation list and reports the other id.
    e.removeEntityActivationListener(&activation);
    EXPECT_TRUE(capture.hasId(0x271bc759));
    e.addEntityActivationListener(&activation);
    e.addEntityActivationListener(&activation);
    EXPECT_TRUE(capture.hasId(0x6515b54d));
    e.removeEntityActivationListener(&activation);
    // As with contact listeners, the slot is set to null and stays in the list.
    EXPECT_EQ(ZV_NULL, e.getExtendedListeners()->m_activationListeners[0]);
}

TEST(zvpEntity, ConstraintIndexingMastersThenSlaves)
{
    zvTest::MessageCapture capture;
    TestEntity e(10), x(11), y(12);
    // e is entity A of the first two and entity B of the last three, so it ends up with two
    // masters and three slaves.
    TestConstraint m0(&e, &x, 1), m1(&e, &y, 2), s0(&x, &e, 3), s1(&y, &e, 4), s2(&x, &e, 5);
    // Masters are filed on entity A (not fixed), slaves on entity B.
    for (TestConstraint* c : {&m0, &m1, &s0, &s1, &s2})
        c->attach();
    EXPECT_EQ(5, e.getNumConstraints());
    // One index covers both lists, masters first. Index 1 is below the two masters; index 3 is
    // past them and becomes slave 3 - 2 = 1.
    EXPECT_EQ(&m1, e.getConstraint(1));
    EXPECT_EQ(&s1, e.getConstraint(3)) << "index 3 is the second slave";
    // Valid indices are 0 to 4, so 5 is the first one refused. The const form makes the same check
    // under a separate id, tried here with a negative index.
    EXPECT_EQ(ZV_NULL, e.getConstraint(5));
    EXPECT_TRUE(capture.hasId(0x52bba259));
    EXPECT_TRUE(capture.contains("Constraint index out of range."));
    EXPECT_EQ(ZV_NULL, e.getConstraintConst(-1));
    EXPECT_TRUE(capture.hasId(0x2314c376));

    zvArray<zvpConstraintInstance*> all;
    // A leftover entry shows that getAllConstraints replaces the contents: the size must be 5
    // afterwards, not 6.
    all.pushBack(ZV_NULL);
    e.getAllConstraints(all);
    const zvpConstraintInstance* expected[] = {&m0, &m1, &s0, &s1, &s2};
    ASSERT_EQ(5, all.getSize());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], all[i]);
    all.clearAndDeallocate();
    // The constraints are declared after the entities and so are destroyed first. They must be out
    // of the entities' lists by then, or the lists would hold dangling pointers.
    for (TestConstraint* c : {&m0, &m1, &s0, &s1, &s2})
        c->detach();
}

TEST(zvpEntity, FixedBodySlavesSortByUidThenOtherUid)
{
    zvTest::MessageCapture capture;
    TestEntity fixed(1, zvpMotion::MOTION_FIXED), a(30), b(20), c(40);
    // (constraint uid, other body): the order of addition is not the sorted one.
    TestConstraint c0(&fixed, &a, 7), c1(&b, &fixed, 3), c2(&c, &fixed, 7), c3(&fixed, &b, 7);
    for (TestConstraint* k : {&c0, &c1, &c2, &c3})
        k->attach();
    // The key is the constraint's uid, then the uid of the other body. c1 with uid 3 comes first;
    // the three with uid 7 follow by other body: c3 (20), c0 (30), c2 (40).
    fixed.sortConstraintsSlavesDeterministically();
    const zvpConstraintInstance* expected[] = {&c1, &c3, &c0, &c2};
    ASSERT_EQ(4, fixed.m_constraintsSlave.getSize());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], fixed.m_constraintsSlave[i]) << i;
        const zvpEntity* master = expected[i]->getOtherEntity(&fixed);
        // The master's record stores the position of its constraint in the slave list. c1 was
        // filed at index 1 and moves to 0, so a sort that left m_slaveIndex alone would make the
        // record point at another constraint.
        for (const zvConstraintInternal& r : master->m_constraintsMaster)
            if (r.m_constraint == expected[i])
            {
                EXPECT_EQ(i, r.m_slaveIndex) << "the master record follows the slave's new place";
            }
    }
    EXPECT_FALSE(capture.hasId(0xad901260)) << "the sort itself does not warn";
    // Reading a fixed body's slave list through this accessor is what warns. The second call must
    // add no further report.
    fixed.getConstraintSlavesImpl();
    fixed.getConstraintSlavesImpl();
    EXPECT_EQ(1, capture.countId(0xad901260)) << "the order warning is shown once";
    // The handler is shared by the whole process and a once-only report stays switched off in it,
    // so the id is enabled again for later tests.
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(0xad901260, true);

    // A moving body keeps its order.
    TestConstraint d0(&a, &b, 9), d1(&c, &b, 1);
    d0.attach();
    d1.attach();
    // Neither body of d0 and d1 is fixed, so both are filed as slaves of b, uid 9 before uid 1. A
    // sort would swap them.
    b.sortConstraintsSlavesDeterministically();
    EXPECT_EQ(&d0, b.m_constraintsSlave[b.m_constraintsSlave.getSize() - 2]);
    for (TestConstraint* k : {&c0, &c1, &c2, &c3, &d0, &d1})
        k->detach();
}

TEST_F(InWorld, ActivationRequests)
{
    zvTest::MessageCapture capture;
    TestEntity e(21);
    enter(e, true);

    // With this counter value the request is refused with a report, and neither the reference
    // position nor the frame count may change.
    e.m_motion.m_deactivationIntegrateCounter = zvpMotion::DEACTIVATION_DISABLED;
    const zvVector4f before = e.m_motion.m_deactivationRefPosition[0];
    e.requestDeactivation();
    EXPECT_TRUE(capture.hasId(0xf0ff0093));
    EXPECT_TRUE(e.m_motion.m_deactivationRefPosition[0].allExactlyEqual<4>(before)) << "nothing changes";
    EXPECT_EQ(0, e.m_motion.getNumInactiveFrames(0));

    e.m_motion.m_deactivationIntegrateCounter = 5;
    capture.clear();
    e.requestDeactivation();
    EXPECT_EQ(0u, capture.lines().size());
    // With the counter at 5 an accepted request leaves a frame count of 6. ZV_REAL_MAX in the w of
    // a reference position is the mark that the deprecated call below must set as well.
    EXPECT_EQ(6, e.m_motion.getNumInactiveFrames(0));
    EXPECT_EQ(ZV_REAL_MAX, e.m_motion.m_deactivationRefPosition[1].getComponent<3>());

    // Active already: activation does nothing.
    e.activate();
    EXPECT_TRUE(m_record.m_activated.empty());
    m_island.m_activeMark = 0;
    // isActive() follows the island's mark, so clearing the mark is enough to put the body to
    // sleep.
    EXPECT_FALSE(e.isActive());
    m_world->m_deactivationNumInactiveFramesSelectFlag0 = 1;
    m_world->m_deactivationIntegrateCounter = 7;
    // 0x3FFF fills the low 14 bits, which hold the frame counts; bit 14 holds the select flag.
    // Waking clears the counts and copies the world's flag, here 1, so the whole word must read 1
    // << 14.
    e.m_motion.m_deactivationNumInactiveFrames[0] = 0x3FFF;
    e.activate();
    ASSERT_EQ(1u, m_record.m_activated.size());
    EXPECT_EQ(&m_island, m_record.m_activated[0]);
    EXPECT_EQ(1 << 14, e.m_motion.m_deactivationNumInactiveFrames[0]) << "counts cleared, the world's flag stored";

    TestEntity fixed(22, zvpMotion::MOTION_FIXED), outside(23);
    // The island is inactive, so its state alone would let the fixed body ask for activation. Only
    // its motion type holds it back.
    enter(fixed, false);
    fixed.activate();
    outside.activate();
    EXPECT_EQ(1u, m_record.m_activated.size()) << "fixed and world-less bodies stay as they are";

    // Deprecated deactivation marks every body of the island and the island dirty.
    m_island.m_activeMark = 1;
    // Called twice so that two things can be seen to happen once: the deprecation report and the
    // island's entry in the dirty list. fixed shares the island with e, so its reference position
    // shows that the mark reaches other bodies.
    e.deactivate();
    e.deactivate();
    EXPECT_EQ(1, capture.countId(0xf0ff0099)) << "the deprecation is reported once";
    EXPECT_EQ(ZV_REAL_MAX, fixed.m_motion.m_deactivationRefPosition[0].getComponent<3>());
    ASSERT_EQ(1, m_world->m_dirtySimulationIslands.getSize());
    EXPECT_EQ(&m_island, m_world->m_dirtySimulationIslands[0]);
    // m_island is destroyed before m_world, so the world's list must not keep a pointer to it.
    m_world->m_dirtySimulationIslands.clear();
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(0xf0ff0099, true);
}

TEST_F(InWorld, CriticalOperationFormsQueueWhileLocked)
{
    TestEntity e(21);
    enter(e, false);
    e.m_motion.m_deactivationIntegrateCounter = 5;
    zvpEntityWorldAccess::lockCriticalOperations(m_world.m_world);
    // Each of these forms looks at the world's lock first: locked, it hands an operation type to
    // the queue hook; unlocked, it acts at once.
    e.activateAsCriticalOperation();
    e.requestDeactivationAsCriticalOperation();
    e.deactivateAsCriticalOperation();
    EXPECT_TRUE(m_record.m_activated.empty()) << "nothing runs while locked";
    // The queue has to keep the order of the calls. The types are written as numbers, so a
    // renumbered enum fails here.
    const std::vector<std::pair<int, zvpEntity*>> expected = {{34, &e}, {35, &e}, {36, &e}};
    EXPECT_EQ(expected, m_record.m_queued);
    zvpEntityWorldAccess::unlockCriticalOperations(m_world.m_world);
    // The hook only recorded the queued operations, so nothing replays them on unlock. The single
    // activation comes from this call, and the queue staying at three shows that it was not
    // queued.
    e.activateAsCriticalOperation();
    EXPECT_EQ(1u, m_record.m_activated.size());
    EXPECT_EQ(3u, m_record.m_queued.size());
}

TEST_F(InWorld, DestroyedInWorldLeavesTheWorldFirst)
{
    zvTest::MessageCapture capture;
    // Created on the heap because dropping the last reference must run the destructor. TestEntity
    // normally clears m_world there; with the flag off, the base class teardown finds the entity
    // still in its world.
    TestEntity* e = new TestEntity(5);
    e->m_world = m_world.m_world;
    e->m_leaveWorldOnTeardown = false;
    e->removeReference();
    EXPECT_TRUE(capture.hasId(0x140a19b8));
    ASSERT_EQ(1u, m_record.m_removed.size());
    EXPECT_FALSE(capture.hasId(0x3933B5A9)) << "the world object is out of the world by its own teardown";
}

TEST(zvpEntity, LoadedEntityGetsItsMotionClassAndGravityFactorOne)
{
    struct Row
    {
        // Types 2 to 7 have a motion class to be built, while 0 and 1 must be reported.
        int m_type;
        bool m_valid;
    } rows[] = {{2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {0, false}, {1, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_type);
        zvTest::MessageCapture capture;
        // Raw storage standing in for loaded data, aligned for the 16-byte vector members.
        alignas(16) unsigned char bytes[sizeof(TestEntity)];
        {
            // The source is gone before the copy is finished, so the loaded entity has only the
            // bytes to go by. The gravity factor of 0.5 is there to be overwritten: finishing must
            // set it to 1.
            TestEntity source(3);
            source.m_motion.m_type = zvUint8(row.m_type);
            source.m_motion.setGravityFactor(0.5f);
            source.m_motion.m_inertiaAndMassInv.set(0.5f, 0.5f, 0.5f, 0.25f);
            std::memcpy(bytes, static_cast<void*>(&source), sizeof(bytes));
        }
        zvpEntity::finishLoaded<TestEntity>(bytes, 1);
        // finishLoaded constructs the object in the byte buffer, so std::launder is needed to get
        // a pointer to that object from the address of the bytes.
        TestEntity* loaded = std::launder(reinterpret_cast<TestEntity*>(bytes));
        EXPECT_EQ(row.m_type, loaded->getMotionType());
        EXPECT_EQ(1.0f, loaded->m_motion.getGravityFactor());
        EXPECT_EQ(!row.m_valid, capture.hasId(0x5ba44035));
        if (!row.m_valid)
        {
            EXPECT_TRUE(capture.contains("Invalid motion type " + std::to_string(row.m_type)));
        }
        // The motion answers as its class: keyframed-like classes report zero inverse inertia.
        zvMatrix3f inv;
        loaded->getMotion()->getInertiaInvLocal(inv);
        // The invalid types are expected to answer 0 as well, so only 2, 3, 6 and 7 return the 0.5
        // stored by the source.
        const bool dynamic = row.m_valid && row.m_type != 4 && row.m_type != 5;
        EXPECT_EQ(dynamic ? 0.5f : 0.0f, inv(0, 0));
        EXPECT_TRUE(loaded->m_constraintsMaster.isEmpty() && loaded->m_contactListeners.isEmpty());
        // The storage is a local array, so there is no delete: the arrays are released and the
        // destructor is called by hand, in this order.
        loaded->deallocateInternalArrays();
        loaded->~TestEntity();
    }
}

TEST_F(InWorld, ChildBoxCacheForCollections)
{
    zvTest::MessageCapture capture;
    zvpCollisionDispatcher* dispatcher = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
    zvpRegisterAlternateShapeTypes(dispatcher);
    m_world->m_collisionDispatcher = dispatcher;
    zvpSphereShape sphere(0.5f);
    const zvpShape* children[5] = {&sphere, &sphere, &sphere, &sphere, &sphere};
    zvpListShape* list = new zvpListShape(children, 5);
    // The tree is built over the same list, so it too has five children.
    zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(list, ZV_NULL);

    struct Row
    {
        int m_motionType;
        const zvpShape* m_shape;
        // Number of child boxes the cache must have room for, one per child; 0 means no cache at
        // all.
        int m_capacity;
    } rows[] = {
        {zvpMotion::MOTION_BOX_INERTIA, list, 5}, {zvpMotion::MOTION_KEYFRAMED, list, 5},
        {zvpMotion::MOTION_KEYFRAMED, tree, 0}, // a keyframed tree collides without a child cache
        {zvpMotion::MOTION_BOX_INERTIA, tree, 5}, {zvpMotion::MOTION_BOX_INERTIA, &sphere, 0},
    };
    for (const Row& r : rows)
    {
        TestEntity e(1, r.m_motionType, r.m_shape);
        e.setupBoundingVolumeData(m_world.m_world, r.m_shape);
        const zvpCollidable::BoundingVolumeData& data = e.m_collidable.m_boundingVolumeData;
        EXPECT_EQ(r.m_capacity, data.m_capacityChildShapeAabbs) << r.m_motionType;
        if (r.m_capacity != 0)
        {
            // Setup only reserves the boxes. Until they are computed the data must not pass for
            // valid, or stale memory would be read as boxes.
            EXPECT_FALSE(data.isValid()) << "marked as not computed";
            // Set up again: the old cache is freed first.
            e.setupBoundingVolumeData(m_world.m_world, r.m_shape);
            // data refers into the entity, so it shows the state after the second setup.
            EXPECT_EQ(r.m_capacity, data.m_capacityChildShapeAabbs);
        }
    }
    EXPECT_FALSE(capture.hasId(0xad808121));
    // The sphere is on the stack, so the shapes that refer to it have to go before the function
    // returns.
    tree->removeReference();
    list->removeReference();
    // Cleared before the reference is dropped, so that the world does not keep a pointer to a
    // deleted dispatcher.
    m_world->m_collisionDispatcher = ZV_NULL;
    dispatcher->removeReference();
}

TEST(zvpEntity, InPlaceTeardownReportsLiveArrays)
{
    zvTest::MessageCapture capture;
    TestEntity e(1);
    zvpContactListener contact;
    zvpEntityListener entityListener;
    e.addContactListener(&contact);
    e.addEntityListener(&entityListener);
    // Leaves the listener record allocated with a single null slot, the case of a list that has
    // entries but none alive.
    e.removeEntityListener(&entityListener);
    e.deallocateInternalArrays();
    EXPECT_TRUE(capture.hasId(0x234f2246)) << "a live contact listener";
    EXPECT_FALSE(capture.hasId(0x234f224c)) << "a cleared slot is not live";
    EXPECT_EQ(ZV_NULL, e.getExtendedListeners()) << "freed when no list was live";
    // The reported array is kept, because its listener is still registered.
    EXPECT_EQ(1, e.getContactListeners().getSize());
    e.removeContactListener(&contact);
    // The slot is now null, so the second call counts the list as empty and frees it.
    e.deallocateInternalArrays();
    EXPECT_EQ(0, e.getContactListeners().getSize());
}

TEST_F(InWorld, ShapeSetReadsAsLeavingAndComingBack)
{
    struct Recording : zvpEntityListener
    {
        std::vector<char> m_calls;
        void entityAddedCallback(zvpEntity*) override { m_calls.push_back('a'); }
        void entityRemovedCallback(zvpEntity*) override { m_calls.push_back('r'); }
    } listener;
    TestEntity e(3);
    // The base class turns a shape change into the removed and then the added callback, but only
    // for an entity that has a world. A listener that overrides just those two can thus drop what
    // it holds for the old shape before it sees the new one.
    listener.entityShapeSetCallback(&e);
    EXPECT_TRUE(listener.m_calls.empty()) << "outside a world";
    enter(e, true);
    listener.entityShapeSetCallback(&e);
    EXPECT_EQ((std::vector<char>{'r', 'a'}), listener.m_calls);
}
