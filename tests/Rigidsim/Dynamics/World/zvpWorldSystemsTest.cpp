/*
 * Adds, collects and removes whole groups of bodies, constraints, actions and phantoms in a
 * zvpWorld, and reads a world's settings back to build an equal world from them. In the group
 * tests a zvpPhysicsSystem carries the objects into or out of a world, and getWorld, getOwner and
 * the island checks then show who holds them. A message capture runs beside the group changes, so
 * a wrong or missing report fails a test just as a wrong end state does. World access happens
 * between read or write marks, and references handed to a test are dropped by hand at its end.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Support/zvTestSupport.h>

#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
    using zvTest::discreteCinfo;
    using zvTest::Pile;
    using zvTest::TieAction;

    // Gives the settings record a real, reference-counted watch dog to carry. It asks for 0 bytes
    // and frees nothing, so its presence can be tested without it changing what the world does.
    class QuietWatchDog : public zvWorldMemoryAvailableWatchDog
    {
    public:
        zvInt32 getRequestedFreeHeapMemory() override { return 0; }
        void freeHeapMemory(zvpWorld*) override {}
        void reduceIslandMemory(zvpWorld::SolverMemoryRequirement&, int) override {}
    };

    // Uses the same two offsets, +1 and -1 on x, for each joint. b may be ZV_NULL, which the first
    // test uses to build a half-bound constraint. The caller gets a reference and has to drop it.
    zvpConstraintInstance* ballSocket(zvpEntity* a, zvpEntity* b)
    {
        return zvTest::ballSocket(a, b, zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(-1.0f, 0.0f, 0.0f));
    }

    void release(zvArray<zvpPhysicsSystem*>& systems)
    {
        // Each collected system arrives with a count of 1 owned by the caller, so this drop
        // destroys it along with its hold on its members. The array is cleared afterwards because
        // its pointers are then dangling.
        for (zvpPhysicsSystem* system : systems)
            system->removeReference();
        systems.clear();
    }

    /// Adds a system whose bodies are free: the batch writes each of them.
    void addMarked(zvpWorld* world, const zvpPhysicsSystem* system)
    {
        // Every entry is dereferenced, so a system with a ZV_NULL body must go to addPhysicsSystem
        // directly, as the first test does. The marks are taken before the batch and held until it
        // has returned.
        for (zvpRigidBody* body : system->getRigidBodies())
            body->markForWrite();
        world->addPhysicsSystem(system);
        // The mark is dropped on the body's own check object, since by now the body belongs to a
        // world.
        for (zvpRigidBody* body : system->getRigidBodies())
            body->m_multiThreadCheck.unmarkForWrite();
    }

    class WorldSystems : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };

    // Feeds a system holding null and unbound entries to the world: the good bodies and the good
    // joint must still get in, the bad entries must be reported, and the removal must cope with
    // the same list.
    TEST_F(WorldSystems, NullEntriesFallBackToSingleAddsAndSkippedConstraints)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(0.0f, 5.0f, 0.0f);
        zvpRigidBody* b = pile.addBox(3.0f, 5.0f, 0.0f);
        // addBox has already put the boxes into the pile's world. They have to leave it before the
        // system can add them again.
        pile.m_world->removeEntity(a);
        pile.m_world->removeEntity(b);

        zvpPhysicsSystem* system = new zvpPhysicsSystem;
        system->addRigidBody(a);
        // Pushed straight into the array, past addRigidBody, and placed between two good bodies so
        // that the second one shows the add carries on after the gap.
        system->m_rigidBodies.pushBack(ZV_NULL);
        system->addRigidBody(b);
        zvpConstraintInstance* joint = ballSocket(a, b);
        zvpConstraintInstance* unbound = ballSocket(a, ZV_NULL);
        // The constraint holds a reference on a. Emptying the slot without dropping it first would
        // leak the body; afterwards both slots are null.
        unbound->m_entities[0]->removeReference();
        unbound->m_entities[0] = ZV_NULL;
        // The bad constraints come first and the good joint last, so joint only gets an owner if
        // the loop goes on past both of them.
        system->m_constraints.pushBack(ZV_NULL);
        system->addConstraint(unbound);
        system->addConstraint(joint);
        system->setActive(false);

        zvTest::MessageCapture capture;
        pile.m_world->addPhysicsSystem(system);
        // The counts follow the input: one null body, then two constraints that cannot be added,
        // the null entry and unbound. Only unbound is an object with two empty slots, hence one
        // message with that text.
        EXPECT_EQ(1, capture.countId(0x31A2B8A3)) << capture.text();
        EXPECT_EQ(2, capture.countId(0x615D642C)) << capture.text();
        EXPECT_EQ(1, capture.count("both entities set to ZV_NULL"));
        EXPECT_EQ(pile.m_world, a->getWorld());
        EXPECT_EQ(pile.m_world, b->getWorld());
        EXPECT_FALSE(a->isActive()) << "an inactive system adds its bodies asleep";
        EXPECT_NE(ZV_NULL, joint->getOwner());
        EXPECT_EQ(ZV_NULL, unbound->getOwner());

        // Emptied so that the check after the removal sees only the removal's messages. The null
        // entries are still in the system, but taking it out has to be silent.
        capture.clear();
        pile.m_world->removePhysicsSystem(system);
        EXPECT_EQ(ZV_NULL, a->getWorld());
        EXPECT_EQ(ZV_NULL, joint->getOwner());
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        system->removeReference();
        joint->removeReference();
        unbound->removeReference();
    }

    // Collecting from a world to which nothing was added must still give two systems, the inactive
    // one first, both empty.
    TEST_F(WorldSystems, AFreshWorldCollectsIntoAnInactiveAndAnActiveSystemWithoutTheBorder)
    {
        zvpWorld* world = new zvpWorld(discreteCinfo(), zvpWorld::KIT_VERSION);
        world->markForWrite();
        // Shows that the world is not bare: the border and its six phantoms exist, so the zero
        // phantom counts below mean they were filtered out, not that there were none.
        ASSERT_NE(ZV_NULL, world->getBroadPhaseBorder());
        ASSERT_EQ(6, world->getPhantoms().getSize());

        zvArray<zvpPhysicsSystem*> systems;
        world->collectIntoPhysicsSystem(systems);
        ASSERT_EQ(2, systems.getSize());
        EXPECT_FALSE(systems[0]->isActive());
        EXPECT_TRUE(systems[1]->isActive());
        for (const zvpPhysicsSystem* system : systems)
        {
            EXPECT_EQ(0, system->getRigidBodies().getSize()) << "the shapeless fixed body is left out";
            EXPECT_EQ(0, system->getPhantoms().getSize()) << "so are the border's phantoms";
            EXPECT_EQ(1, system->getReferenceCount());
        }
        release(systems);

        zvpPhysicsSystem* one = world->getWorldAsOneSystem();
        // Sizes are not negative, so a sum of 0 means that both lists are empty.
        EXPECT_EQ(0, one->getRigidBodies().getSize() + one->getPhantoms().getSize());
        one->removeReference();
        world->removeReference();
    }

    // Moves a populated world into a second one by way of its collected systems, then compares how
    // the bodies are grouped into islands and which of them are awake.
    TEST_F(WorldSystems, CollectedSystemsRebuildTheWorldInAnother)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(-6.0f, 5.0f, 0.0f);
        zvpRigidBody* b = pile.addBox(-4.0f, 5.0f, 0.0f);
        zvpRigidBody* c = pile.addBox(4.0f, 5.0f, 0.0f);
        zvpRigidBody* d = pile.addBox(8.0f, 5.0f, 0.0f);
        zvpRigidBody* sleeper = pile.addBox(20.0f, 0.5f, 0.0f);
        zvpConstraintInstance* joint = ballSocket(a, b);
        pile.m_world->addConstraint(joint);
        TieAction* tie = new TieAction(c, d);
        pile.m_world->addAction(tie);
        // Adding the box a second time without activation gives the world one sleeping dynamic
        // body, so the inactive system has more to carry than the ground.
        pile.m_world->removeEntity(sleeper);
        pile.m_world->addEntity(sleeper, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
        zvpAabbPhantom* phantom = new zvpAabbPhantom(zvAabb(zvVector4f(30, 0, 0), zvVector4f(31, 1, 1)));
        pile.m_world->addPhantom(phantom);

        // The order is part of the comparison: partition writes its flags by position in this
        // list.
        const std::vector<zvpRigidBody*> bodies = {pile.m_ground, a, b, c, d, sleeper};
        // Describes the grouping without naming islands, whose addresses differ between worlds: 6
        // x 6 = 36 flags for "same island", then 6 for "active". The pair (a, b) is at 1 * 6 + 2 =
        // 8, and (b, a) at 2 * 6 + 1 = 13.
        auto partition = [&bodies]()
        {
            std::vector<int> sameIsland;
            for (const zvpRigidBody* x : bodies)
                for (const zvpRigidBody* y : bodies)
                    sameIsland.push_back(x->getSimulationIsland() == y->getSimulationIsland());
            for (const zvpRigidBody* x : bodies)
                sameIsland.push_back(x->isActive());
            return sameIsland;
        };
        const std::vector<int> before = partition();

        zvpPhysicsSystem* one = pile.m_world->getWorldAsOneSystem();
        EXPECT_EQ(6, one->getRigidBodies().getSize());
        EXPECT_EQ(1, one->getConstraints().getSize());
        EXPECT_EQ(1, one->getActions().getSize());
        EXPECT_EQ(1, one->getPhantoms().getSize());
        one->removeReference();

        zvArray<zvpPhysicsSystem*> systems;
        pile.m_world->collectIntoPhysicsSystem(systems);
        ASSERT_EQ(2, systems.getSize());
        // The six bodies split by activity, 2 in the inactive system and a, b, c, d in the active
        // one. The joint, the action and the phantom go with the active system.
        EXPECT_EQ(2, systems[0]->getRigidBodies().getSize()) << "the ground and the sleeper";
        EXPECT_EQ(4, systems[1]->getRigidBodies().getSize());
        EXPECT_EQ(joint, systems[1]->getConstraints()[0]);
        EXPECT_EQ(tie, systems[1]->getActions()[0]);
        EXPECT_EQ(phantom, systems[1]->getPhantoms()[0]);

        // Started before the removal and read after the second world is filled, so it covers both
        // halves of the move.
        zvTest::MessageCapture capture;
        for (const zvpPhysicsSystem* system : systems)
            pile.m_world->removePhysicsSystem(system);
        EXPECT_EQ(ZV_NULL, a->getWorld());
        EXPECT_EQ(ZV_NULL, tie->getWorld());
        EXPECT_EQ(ZV_NULL, phantom->getWorld());

        zvpWorld* other = new zvpWorld(discreteCinfo(), zvpWorld::KIT_VERSION);
        // The second world is built by hand without Pile, so its collision agents have to be
        // registered before bodies meet in it.
        zvpAgentRegisterUtil::registerAllAgents(other->m_collisionDispatcher);
        other->markForWrite();
        for (const zvpPhysicsSystem* system : systems)
            addMarked(other, system);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        // A batch shares islands until the first step's split check.
        other->unmarkForWrite();
        // The write mark is lifted just for the step and taken again for the checks and the
        // clean-up.
        other->stepDeltaTime(zvTest::STEP);
        other->markForWrite();
        for (const zvpRigidBody* body : bodies)
            EXPECT_EQ(other, body->getWorld());
        // The constraint's world is reached through its island, which also shows that the joint
        // was linked into an island of the new world.
        EXPECT_EQ(other, joint->getSimulationIsland()->getWorld());
        EXPECT_EQ(other, tie->getWorld());
        EXPECT_EQ(other, phantom->getWorld());
        EXPECT_EQ(before, partition());

        release(systems);
        other->removeReference();
        joint->removeReference();
        tie->removeReference();
        phantom->removeReference();
    }

    TEST_F(WorldSystems, CinfoRebuildsTheSameWorld)
    {
        // Fields are moved away from the starting record so that one getCinfo forgets to write
        // shows up. Neighbours of one kind get different values, such as 1, 2, 3 for the
        // deactivation counters, which exposes swapped fields too.
        zvpWorldCinfo info = discreteCinfo();
        info.m_gravity.set(0.0f, -5.0f, 1.0f);
        info.m_broadPhaseQuerySize = 2048;
        // Fills m_broadPhaseWorldAabb, which is compared component by component below and not
        // through the member list.
        info.setBroadPhaseWorldSize(600.0f);
        info.m_collisionTolerance = 0.05f;
        info.m_broadPhaseBorderBehaviour = zvpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY;
        info.m_mtPostponeAndSortBroadPhaseBorderCallbacks = true;
        info.m_expectedMaxLinearVelocity = 150.0f;
        info.m_expectedMinPsiDeltaTime = 1.0f / 40.0f;
        info.m_sizeOfToiEventQueue = 100;
        info.m_contactPointGeneration = zvpWorldCinfo::CONTACT_POINT_REJECT_MANY;
        info.m_allowToSkipConfirmedCallbacks = true;
        info.m_contactRestingVelocity = 0.8f;
        info.m_solverTau = 0.7f;
        info.m_solverDamp = 0.9f;
        info.m_solverIterations = 6;
        info.m_solverMicrosteps = 2;
        info.m_maxConstraintViolation = 2.0f;
        info.m_forceCoherentConstraintOrderingInSolver = true;
        info.m_snapCollisionToConvexEdgeThreshold = 0.2f;
        info.m_snapCollisionToConcaveEdgeThreshold = 0.3f;
        info.m_enableToiWeldRejection = true;
        info.m_enableDeprecatedWelding = true;
        info.m_iterativeLinearCastEarlyOutDistance = 0.02f;
        info.m_iterativeLinearCastMaxIterations = 7;
        info.m_deactivationNumInactiveFramesSelectFlag0 = 1;
        info.m_deactivationNumInactiveFramesSelectFlag1 = 2;
        info.m_deactivationIntegrateCounter = 3;
        info.m_shouldActivateOnRigidBodyTransformChange = false;
        info.m_deactivationReferenceDistance = 0.05f;
        info.m_toiCollisionResponseRotateNormal = 0.3f;
        info.m_useCompoundSpuElf = true;
        info.m_maxSectorsPerMidphaseCollideTask = 8;
        info.m_maxSectorsPerNarrowphaseCollideTask = 16;
        info.m_processToisMultithreaded = false;
        info.m_maxEntriesPerToiMidphaseCollideTask = 10;
        info.m_maxEntriesPerToiNarrowphaseCollideTask = 20;
        info.m_maxNumToiCollisionPairsSinglethreaded = 5;
        info.m_numToisTillAllowedPenetrationSimplifiedToi = 2.0f;
        info.m_numToisTillAllowedPenetrationToi = 3.0f;
        info.m_numToisTillAllowedPenetrationToiHigher = 4.0f;
        info.m_numToisTillAllowedPenetrationToiForced = 5.0f;
        info.m_enableDeactivation = false;
        info.m_frameMarkerPsiSnap = 0.001f;
        info.m_processActionsInSingleThread = false;
        info.m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob = true;
        // The record owns the creation reference.
        QuietWatchDog* watchDog = new QuietWatchDog;
        info.m_memoryWatchDog = watchDog;

// One list serves both comparisons. A field missing here is not compared unless it has its own
// check below, as the gravity, the world box and the filters have.
#define ZV_CINFO_MEMBERS(X)                                                                                            \
    X(m_broadPhaseQuerySize)                                                                                           \
    X(m_collisionTolerance)                                                                                            \
    X(m_memoryWatchDog)                                                                                                \
    X(m_broadPhaseType) X(m_broadPhaseBorderBehaviour) X(m_mtPostponeAndSortBroadPhaseBorderCallbacks) X(              \
        m_expectedMaxLinearVelocity) X(m_expectedMinPsiDeltaTime) X(m_snapCollisionToConvexEdgeThreshold)              \
        X(m_snapCollisionToConcaveEdgeThreshold) X(m_enableToiWeldRejection) X(m_broadPhaseNumMarkers) X(              \
            m_sizeOfToiEventQueue) X(m_contactPointGeneration) X(m_useCompoundSpuElf)                                  \
            X(m_allowToSkipConfirmedCallbacks) X(m_enableDeprecatedWelding) X(                                         \
                m_iterativeLinearCastEarlyOutDistance) X(m_iterativeLinearCastMaxIterations)                           \
                X(m_contactRestingVelocity) X(m_solverTau) X(m_solverDamp) X(m_solverIterations) X(                    \
                    m_solverMicrosteps) X(m_forceCoherentConstraintOrderingInSolver) X(m_maxConstraintViolation)       \
                    X(m_deactivationNumInactiveFramesSelectFlag0) X(m_deactivationNumInactiveFramesSelectFlag1) X(     \
                        m_deactivationIntegrateCounter) X(m_shouldActivateOnRigidBodyTransformChange)                  \
                        X(m_toiCollisionResponseRotateNormal) X(m_deactivationReferenceDistance) X(                    \
                            m_maxSectorsPerMidphaseCollideTask) X(m_maxSectorsPerNarrowphaseCollideTask)               \
                            X(m_processToisMultithreaded) X(m_maxEntriesPerToiMidphaseCollideTask) X(                  \
                                m_maxEntriesPerToiNarrowphaseCollideTask) X(m_maxNumToiCollisionPairsSinglethreaded)   \
                                X(m_numToisTillAllowedPenetrationSimplifiedToi) X(m_numToisTillAllowedPenetrationToi)  \
                                    X(m_numToisTillAllowedPenetrationToiHigher)                                        \
                                        X(m_numToisTillAllowedPenetrationToiForced) X(m_enableDeactivation)            \
                                            X(m_simulationType) X(m_frameMarkerPsiSnap) X(m_enableSimulationIslands)   \
                                                X(m_processActionsInSingleThread)                                      \
                                                    X(m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob)     \
                                                        X(m_fireCollisionCallbacks)
// Picks up whatever info and out mean where it is expanded, which the second use relies on. It
// brings its own semicolon, so the list needs no separators.
#define ZV_EXPECT_MEMBER(m) EXPECT_EQ(info.m, out.m) << #m;

        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        world->markForRead();
        zvpWorldCinfo out;
        world->getCinfo(out);
        world->unmarkForRead();
        ZV_CINFO_MEMBERS(ZV_EXPECT_MEMBER)
        EXPECT_EQ(0u, out.m_minDesiredIslandSize) << "only a multithreaded world keeps it";
        for (int i = 0; i < 4; i++)
        {
            EXPECT_EQ(info.m_gravity.getComponent(i), out.m_gravity.getComponent(i));
            EXPECT_EQ(info.m_broadPhaseWorldAabb.m_min.getComponent(i),
                      out.m_broadPhaseWorldAabb.m_min.getComponent(i));
            EXPECT_EQ(info.m_broadPhaseWorldAabb.m_max.getComponent(i),
                      out.m_broadPhaseWorldAabb.m_max.getComponent(i));
        }
        // The filters are compared with what the world holds, not with info, because the record
        // must name the objects in use.
        EXPECT_EQ(out.m_collisionFilter, world->m_collisionFilter);
        EXPECT_EQ(out.m_convexListFilter, world->m_convexListFilter);
        // info holds the creation reference, the world the second and out the third, taken by
        // getCinfo. The count has to be read before copy and again exist, as they carry the same
        // watch dog.
        EXPECT_EQ(3, watchDog->getReferenceCount()) << "the two records and the world";

        // A world built from the copy answers the same record.
        zvpWorld* copy = new zvpWorld(out, zvpWorld::KIT_VERSION);
        copy->markForRead();
        zvpWorldCinfo again;
        copy->getCinfo(again);
        copy->unmarkForRead();
        EXPECT_EQ(out.m_collisionFilter, again.m_collisionFilter);
        {
            // Shadows the outer out, so the same macro now compares info with the record of the
            // second world.
            const zvpWorldCinfo& out = again;
            ZV_CINFO_MEMBERS(ZV_EXPECT_MEMBER)
        }
#undef ZV_EXPECT_MEMBER
#undef ZV_CINFO_MEMBERS

        // Without a border the record says so.
        world->markForWrite();
        // info asked for BROADPHASE_BORDER_FIX_ENTITY and postponed callbacks, so the two answers
        // below can only come from looking at the border now present, not from remembered
        // settings.
        world->setBroadPhaseBorder(ZV_NULL);
        world->getCinfo(out);
        EXPECT_EQ(0, world->getPhantoms().getSize()) << "the border's phantoms left with it";
        world->unmarkForWrite();
        EXPECT_EQ(zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING, out.m_broadPhaseBorderBehaviour);
        EXPECT_FALSE(out.m_mtPostponeAndSortBroadPhaseBorderCallbacks);

        copy->removeReference();
        world->removeReference();
        // Later worlds build the default welding table again.
        (new zvpWorld(discreteCinfo(), zvpWorld::KIT_VERSION))->removeReference();
    }
} // namespace
