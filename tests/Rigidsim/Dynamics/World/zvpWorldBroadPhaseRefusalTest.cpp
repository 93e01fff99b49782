// Boxes added to and removed from a world, one at a time and as a batch, while the heap refuses one request
// in turn: the world's broadphase stays whole and holds exactly the boxes of the world it let in.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/zvpBroadPhaseCheck.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// The world's bodies the sweep holds, each at a node naming its handle.
    int heldBySweep(const zvpWorld* world, const std::vector<zvpRigidBody*>& bodies)
    {
        const zvp3AxisSweep* sweep = static_cast<const zvp3AxisSweep*>(world->m_broadPhase);
        int held = 0;
        for (const zvpRigidBody* body : bodies)
        {
            const zvpBroadPhaseHandle* handle = body->getCollidable()->getBroadPhaseHandle();
            if (handle->m_id == 0)
                continue;
            EXPECT_EQ(body->getWorld(), world) << "a body out of the world is held by the sweep";
            EXPECT_LT(int(handle->m_id), sweep->getNumNodes());
            if (int(handle->m_id) < sweep->getNumNodes())
            {
                EXPECT_EQ(sweep->m_nodes[int(handle->m_id)].m_handle, handle);
            }
            held++;
        }
        return held;
    }

    /// Three resting boxes added to the pile and n new ones overlapping them, not yet added.
    std::vector<zvpRigidBody*> restingAndNewBoxes(zvTest::Pile& pile, int n)
    {
        for (int i = 0; i < 3; ++i)
            pile.addBox(1.5f * float(i), 0.5f, 0.0f);
        std::vector<zvpRigidBody*> added;
        for (int i = 0; i < n; ++i)
            added.push_back(pile.makeBox(0.75f + 1.5f * float(i), 1.2f, 0.0f));
        return added;
    }

    void addBodies(zvpWorld* world, const std::vector<zvpRigidBody*>& bodies, bool batch)
    {
        if (batch)
        {
            std::vector<zvpEntity*> entities(bodies.begin(), bodies.end());
            world->addEntityBatch(entities.data(), int(entities.size()));
        }
        else
            for (zvpRigidBody* body : bodies)
                world->addEntity(body);
    }

    TEST(zvpWorldBroadPhaseRefusal, TheSweepHoldsTheWorldsBoxesUnderAnyRefusal)
    {
        zvModuleRegistration::registerModule();
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const bool batch : {false, true})
            for (int refuse = 0; refuse < 200; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << (batch ? "batch" : "one by one") << ", request " << refuse);
                zvTest::Pile pile;
                zvpWorld* world = pile.m_world;
                ASSERT_EQ(world->m_broadPhase->getType(), zvpBroadPhase::BROADPHASE_SWEEP_16BIT);
                const std::vector<zvpRigidBody*> added = restingAndNewBoxes(pile, 3);
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    addBodies(world, added, batch);
                    zvTest::checkBroadPhase(world);
                    for (zvpRigidBody* body : added)
                        if (body->getWorld() == world)
                            world->removeEntity(body);
                }
                zvSetOutOfMemoryState(0);
                zvTest::MessageCapture capture;
                zvTest::checkBroadPhase(world);
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
                EXPECT_EQ(heldBySweep(world, pile.m_bodies), 3);
                for (const zvpRigidBody* body : added)
                    EXPECT_EQ(body->getCollidable()->getBroadPhaseHandle()->m_id, 0u);
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
    }

    /// The world's movable entities, counted over its islands.
    int entitiesInIslands(const zvpWorld* world)
    {
        int n = 0;
        for (const zvpSimulationIsland* island : world->m_activeSimulationIslands)
            n += island->getNumEntities();
        for (const zvpSimulationIsland* island : world->m_inactiveSimulationIslands)
            n += island->getNumEntities();
        return n;
    }

    // A body the broadphase refuses leaves the world again: kept there, every step and its removal named a
    // handle the broadphase does not hold.
    TEST(zvpWorldBroadPhaseRefusal, ARefusedBodyStaysOutOfTheWorldItsStepsAndRemoval)
    {
        zvModuleRegistration::registerModule();
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int type : {int(zvpWorldCinfo::BROADPHASE_TYPE_SAP), int(zvpWorldCinfo::BROADPHASE_TYPE_TREE),
                               int(zvpWorldCinfo::BROADPHASE_TYPE_HYBRID)})
            for (const bool batch : {false, true})
            {
                bool covered = false;
                for (int refuse = 0; refuse < 400 && !covered; ++refuse)
                {
                    SCOPED_TRACE(testing::Message() << "broadphase " << type << (batch ? ", batch" : ", one by one")
                                                    << ", request " << refuse);
                    zvpWorldCinfo info = zvTest::discreteCinfo();
                    info.m_broadPhaseType = zvInt8(type);
                    zvTest::Pile pile(info);
                    zvpWorld* world = pile.m_world;
                    const std::vector<zvpRigidBody*> added = restingAndNewBoxes(pile, 4);
                    zvTest::RefuseOneAllocator refusing(heap);
                    refusing.m_refuse = refuse;
                    {
                        zvTest::MessageCapture capture;
                        zvTest::ScopedHeap scope(refusing);
                        addBodies(world, added, batch);
                    }
                    zvSetOutOfMemoryState(0);
                    int in = 0;
                    for (const zvpRigidBody* body : added)
                    {
                        const bool held = body->getCollidable()->getBroadPhaseHandle()->m_id != 0;
                        EXPECT_EQ(body->getWorld() == world, held) << "in the world, out of its broadphase";
                        EXPECT_EQ(body->getReferenceCount(), held ? 2 : 1);
                        in += held ? 1 : 0;
                    }
                    EXPECT_EQ(entitiesInIslands(world), 3 + in);
                    zvTest::MessageCapture capture;
                    for (int s = 0; s < 5; ++s)
                        world->stepDeltaTime(1.0f / 60.0f);
                    zvTest::checkBroadPhase(world);
                    for (zvpRigidBody* body : added)
                        if (body->getWorld() == world)
                            world->removeEntity(body);
                    zvTest::checkBroadPhase(world);
                    EXPECT_EQ(entitiesInIslands(world), 3);
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                    if (::testing::Test::HasFailure())
                        return;
                    covered = refusing.m_count <= refuse;
                }
                EXPECT_TRUE(covered) << "some of the add's requests were never refused";
            }
    }

    /// The body given a shape while the heap refuses the request counted refuse, or every request from it
    /// on; true when one was refused.
    bool setShapeRefusing(zvpRigidBody* body, const zvpShape* shape, int refuse, bool fromOn)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        zvTest::RefuseOneAllocator one(heap);
        one.m_refuse = refuse;
        zvTest::RefuseFromAllocator from(heap);
        from.m_first = refuse;
        {
            zvTest::ScopedHeap scope(fromOn ? static_cast<zvMemoryAllocator&>(from) : one);
            body->setShape(shape);
        }
        zvSetOutOfMemoryState(0);
        return (fromOn ? from.m_count : one.m_count) > refuse;
    }

    // A resting body given a larger shape while the heap refuses one request in turn, or every request from
    // one on: it is in the world and its broadphase with the new shape or, reported, with its old one, or it
    // has left both; its steps and removal then say nothing (kept in the world out of the broadphase, they
    // named a handle the broadphase did not hold).
    TEST(zvpWorldBroadPhaseRefusal, ABodyGivenANewShapeIsInTheWorldAndItsBroadPhaseOrOutOfBoth)
    {
        zvModuleRegistration::registerModule();
        zvpBoxShape* larger = new zvpBoxShape(zvVector4f(0.8f, 0.8f, 0.8f, 0.0f));
        for (const int type : {int(zvpWorldCinfo::BROADPHASE_TYPE_SAP), int(zvpWorldCinfo::BROADPHASE_TYPE_TREE),
                               int(zvpWorldCinfo::BROADPHASE_TYPE_HYBRID)})
            for (const bool fromOn : {false, true})
            {
                int numKept = 0, numLeft = 0;
                for (int refuse = 0; refuse < 400; ++refuse)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "broadphase " << type << (fromOn ? ", from" : ", only") << " request " << refuse);
                    zvpWorldCinfo info = zvTest::discreteCinfo();
                    info.m_broadPhaseType = zvInt8(type);
                    // Room for one pair: the body's pairs with the larger shape grow the list from the heap.
                    info.m_broadPhaseQuerySize = 1;
                    zvTest::Pile pile(info);
                    zvpWorld* world = pile.m_world;
                    restingAndNewBoxes(pile, 0);
                    zvpRigidBody* body = pile.addBox(0.75f, 1.2f, 0.0f);
                    const zvpShape* old = body->getCollidable()->getShape();
                    zvTest::MessageCapture capture;
                    const bool refused = setShapeRefusing(body, larger, refuse, fromOn);
                    const bool held = body->getCollidable()->getBroadPhaseHandle()->m_id != 0;
                    const bool kept = capture.hasId(0x5A17E0DC), left = capture.hasId(0x5A17E0E9);
                    numKept += kept ? 1 : 0;
                    numLeft += left ? 1 : 0;
                    EXPECT_EQ(body->getWorld() == world, held) << "in the world, out of its broadphase";
                    EXPECT_EQ(held, !left);
                    EXPECT_EQ(body->getReferenceCount(), held ? 2 : 1);
                    // Out of the world, it has the shape the broadphase refused last.
                    if (!left)
                    {
                        EXPECT_EQ(body->getCollidable()->getShape(), kept ? old : larger);
                    }
                    EXPECT_TRUE(refused || (!kept && !left));
                    EXPECT_EQ(entitiesInIslands(world), 3 + (held ? 1 : 0));
                    capture.clear();
                    for (int s = 0; s < 5; ++s)
                        world->stepDeltaTime(1.0f / 60.0f);
                    zvTest::checkBroadPhase(world);
                    if (body->getWorld() == world)
                        world->removeEntity(body);
                    zvTest::checkBroadPhase(world);
                    EXPECT_EQ(entitiesInIslands(world), 3);
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                    if (::testing::Test::HasFailure() || !refused)
                        break;
                }
                EXPECT_GT(numKept + numLeft, 0);
                if (fromOn)
                {
                    EXPECT_GT(numLeft, 0);
                }
            }
        larger->removeReference();
    }

    // A loaded body (in memory it does not own, never destroyed by its count) that leaves the world when
    // its new shape is refused gives back its pairs' entries' heap storage, which nothing freed after, and
    // keeps what its caller attached (a contact listener here): the take-back is no removal the caller
    // asked for, and asserts nothing.
    TEST(zvpWorldBroadPhaseRefusal, ALoadedBodyLeavingOnANewShapeGivesBackItsArrays)
    {
        zvModuleRegistration::registerModule();
        zvpBoxShape* larger = new zvpBoxShape(zvVector4f(0.8f, 0.8f, 0.8f, 0.0f));
        zvpContactListener listener;
        const struct
        {
            bool fromOn, listened;
        } modes[] = {{false, false}, {true, false}, {true, true}};
        for (const auto& mode : modes)
        {
            const bool fromOn = mode.fromOn;
            int numLeft = 0;
            for (int refuse = 0; refuse < 400; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << (fromOn ? "from" : "only") << " request " << refuse
                                                << (mode.listened ? ", listened" : ""));
                zvpWorldCinfo info = zvTest::discreteCinfo();
                info.m_broadPhaseQuerySize = 1;
                zvTest::Pile pile(info);
                zvpWorld* world = pile.m_world;
                restingAndNewBoxes(pile, 0);
                zvpRigidBodyCinfo c;
                c.m_shape = pile.m_box;
                c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
                c.m_position.set(0.75f, 1.2f, 0.0f);
                zvMassProperties mass;
                zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f,
                                                                        mass);
                c.setMassProperties(mass);
                alignas(64) unsigned char storage[sizeof(zvpRigidBody)];
                zvpRigidBody* body = new (storage) zvpRigidBody(c);
                body->setNotOwned();
                if (mode.listened)
                    body->addContactListener(&listener);
                world->addEntity(body);
                ASSERT_GT(body->getCollidable()->getCollisionEntries().getCapacity(), 0);
                zvTest::MessageCapture capture;
                const bool refused = setShapeRefusing(body, larger, refuse, fromOn);
                const bool left = capture.hasId(0x5A17E0E9);
                numLeft += left ? 1 : 0;
                EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
                EXPECT_EQ(body->getWorld() == ZV_NULL, left);
                if (mode.listened)
                    body->removeContactListener(&listener);
                if (!left)
                    world->removeEntity(body);
                EXPECT_EQ(body->getCollidable()->getCollisionEntries().getCapacity(), 0);
                EXPECT_EQ(entitiesInIslands(world), 3);
                body->markForWrite();
                body->~zvpRigidBody();
                if (::testing::Test::HasFailure() || !refused)
                    break;
            }
            if (fromOn)
            {
                EXPECT_GT(numLeft, 0);
            }
        }
        larger->removeReference();
    }
} // namespace
