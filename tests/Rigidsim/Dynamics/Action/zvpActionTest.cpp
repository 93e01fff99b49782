#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Fills in the abstract methods with empty bodies so that the base class can be created and
    // its own behaviour tested. The binary version below does the same.
    class Unary : public zvpUnaryAction
    {
    public:
        using zvpUnaryAction::zvpUnaryAction;
        void applyAction(const zvStepInfo&) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };

    class Binary : public zvpBinaryAction
    {
    public:
        using zvpBinaryAction::zvpBinaryAction;
        void applyAction(const zvStepInfo&) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };

    // The fixture keeps the creation reference of each body, so a count of 1 in the tests means
    // that no action holds the body. Declare it before any action on the stack: locals are
    // destroyed in reverse order, so the actions let go of the bodies first.
    struct Bodies
    {
        Bodies()
        {
            m_shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
            zvpRigidBodyCinfo c;
            c.m_shape = m_shape;
            m_a = new zvpRigidBody(c);
            m_b = new zvpRigidBody(c);
        }
        ~Bodies()
        {
            m_a->removeReference();
            m_b->removeReference();
            m_shape->removeReference();
        }
        zvpBoxShape* m_shape;
        zvpRigidBody* m_a;
        zvpRigidBody* m_b;
    };

    /// Records the world calls the actions make.
    struct WorldCalls
    {
        // The hooks are plain function pointers and take lambdas without captures, so the calls
        // are recorded in a static list. That list outlives each instance and has to be cleared
        // here.
        WorldCalls()
        {
            s_calls.clear();
            zvpBodyWorldOperations::s_removeAction = [](zvpWorld*, zvpAction*) { s_calls.push_back("remove"); };
            zvpBodyWorldOperations::s_attachActionToEntity = [](zvpWorld*, zvpAction*, zvpEntity*)
            { s_calls.push_back("attach"); };
            zvpBodyWorldOperations::s_detachActionFromEntity = [](zvpWorld*, zvpAction*, zvpEntity*)
            { s_calls.push_back("detach"); };
        }
        // The hooks are left null and not set back to what they held before the fixture was
        // created.
        ~WorldCalls()
        {
            zvpBodyWorldOperations::s_removeAction = ZV_NULL;
            zvpBodyWorldOperations::s_attachActionToEntity = ZV_NULL;
            zvpBodyWorldOperations::s_detachActionFromEntity = ZV_NULL;
        }
        static inline std::vector<std::string> s_calls;
    };

    // There is no object at this address; it merely has to differ from null. The recorders ignore
    // their arguments, and the test sets m_world back to null before its actions are destroyed.
    zvpWorld* const s_someWorld = reinterpret_cast<zvpWorld*>(0x1000);
} // namespace

TEST(zvpBinaryAction, ConstructionReferencesAndWarnings)
{
    Bodies b;
    {
        zvTest::MessageCapture capture;
        // Two null entities are accepted without a message, whereas the next block shows that
        // exactly one null entity is reported.
        Binary none(ZV_NULL, ZV_NULL);
        EXPECT_EQ(0, capture.count("[0x"));
    }
    {
        zvTest::MessageCapture capture;
        // This action lives on the heap because the block ends by dropping its last reference. The
        // count of 2 is the fixture's reference plus the action's.
        Binary* half = new Binary(b.m_a, ZV_NULL);
        EXPECT_TRUE(capture.hasId(0x4A40A3FB));
        EXPECT_EQ(1, capture.count("[0x"));
        EXPECT_EQ(2, b.m_a->getReferenceCount());

        // Setting the entity it has keeps one reference.
        half->setEntityA(b.m_a);
        EXPECT_EQ(2, b.m_a->getReferenceCount());
        half->setEntityB(b.m_b);
        EXPECT_EQ(2, b.m_b->getReferenceCount());
        // Body B now fills both slots, and each slot holds its own reference: 1 from the fixture
        // and 2 from the action make 3. Releasing the action has to give both back.
        half->setEntityA(b.m_b);
        EXPECT_EQ(1, b.m_a->getReferenceCount());
        EXPECT_EQ(3, b.m_b->getReferenceCount());
        half->removeReference();
        EXPECT_EQ(1, b.m_b->getReferenceCount());
    }
    {
        zvTest::MessageCapture capture;
        Binary one(b.m_a, ZV_NULL);
        // Clearing either slot reports a message, and the ids for A and B differ. The final count
        // of 1 shows that clearing A also released the body.
        one.setEntityA(ZV_NULL);
        EXPECT_TRUE(capture.hasId(0x3DEAFE13));
        one.setEntityB(ZV_NULL);
        EXPECT_TRUE(capture.hasId(0x571AB0A2));
    }
    EXPECT_EQ(1, b.m_a->getReferenceCount());
}

TEST(zvpAction, EntitiesAppendInOrderWithNulls)
{
    Bodies b;
    zvTest::MessageCapture capture;
    Binary ab(ZV_NULL, b.m_b);
    Unary u(ZV_NULL);
    zvArray<zvpEntity*> out;
    // The list starts with one entry to show that getEntities appends and does not clear. The
    // total is 1 + 2 + 1 = 4, because null entities keep their places.
    out.pushBack(b.m_a);
    ab.getEntities(out);
    u.getEntities(out);
    ASSERT_EQ(4, out.getSize());
    EXPECT_EQ(b.m_a, out[0]);
    EXPECT_EQ(ZV_NULL, out[1]);
    EXPECT_EQ(b.m_b, out[2]);
    EXPECT_EQ(ZV_NULL, out[3]);
    zvArray<zvpPhantom*> phantoms;
    ab.getPhantoms(phantoms);
    EXPECT_EQ(0, phantoms.getSize());
}

TEST(zvpAction, WorldCallsOnlyInAWorld)
{
    Bodies b;
    WorldCalls calls;
    Unary u(b.m_a, 7);
    EXPECT_EQ(7u, u.getUserData());
    EXPECT_EQ(2, b.m_a->getReferenceCount());
    // The action has no world yet, so neither this callback nor the entity change below may reach
    // the hooks, although the change still moves the reference from one body to the other.
    u.entityRemovedCallback(b.m_a);
    {
        zvTest::MessageCapture capture;
        u.setEntity(b.m_b);
        EXPECT_TRUE(capture.hasId(0x17AAA816));
    }
    EXPECT_EQ(1, b.m_a->getReferenceCount());
    EXPECT_TRUE(WorldCalls::s_calls.empty());

    u.m_world = s_someWorld;
    {
        zvTest::MessageCapture capture;
        u.setEntity(b.m_a);
    }
    u.entityRemovedCallback(b.m_a);
    // Replacing the entity detaches the old one before attaching the new one; the removal callback
    // then adds the remove call.
    EXPECT_EQ((std::vector<std::string>{"detach", "attach", "remove"}), WorldCalls::s_calls);
    u.m_world = ZV_NULL;

    WorldCalls::s_calls.clear();
    Binary ab(b.m_a, b.m_b);
    ab.m_world = s_someWorld;
    // Body A now fills both slots. Its removal is reported with a message, and a single remove
    // call is still expected.
    ab.setEntityB(b.m_a);
    zvTest::MessageCapture capture;
    ab.entityRemovedCallback(b.m_a);
    EXPECT_TRUE(capture.hasId(0xAD000225));
    EXPECT_EQ((std::vector<std::string>{"detach", "attach", "remove"}), WorldCalls::s_calls);
    ab.m_world = ZV_NULL;
}

#include <Rigidsim/Dynamics/Action/zvpArrayAction.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsScenes.h>

namespace
{
    class Counting : public zvpArrayAction
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Counting)
        using zvpArrayAction::zvpArrayAction;
        void applyAction(const zvStepInfo&) override { m_applied++; }
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
        int m_applied = 0;
    };
} // namespace

// The world ties all the action's bodies into one island and runs it each step; a body changed while it is in the
// world moves it between the bodies, and a body leaving the world takes the action out with it.
TEST(zvpArrayAction, TiesItsBodiesIntoOneIslandAndLeavesWithAnyOfThem)
{
    zvModuleRegistration::registerModule();
    zvScenes::World w(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
    zvArray<zvpEntity*> bodies;
    for (int i = 0; i < 3; i++)
    {
        zvpRigidBodyCinfo c;
        // The bodies stand 5 apart, at x = 0, 5 and 10, and there is no gravity, so they start in
        // separate islands and the action is what joins them.
        c.m_position.set(5.0f * zvReal(i), 0.0f, 0.0f);
        bodies.pushBack(w.addBox(c, 1.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f)));
    }
    ASSERT_NE(bodies[0]->getSimulationIsland(), bodies[2]->getSimulationIsland());
    Counting* action = new Counting(bodies);
    EXPECT_EQ(bodies[1]->getReferenceCount(), 3) << "the world's, the scene's and the action's";
    w.m_world->addAction(action);
    w.step();
    w.step();
    EXPECT_EQ(action->m_applied, 2);
    EXPECT_EQ(bodies[0]->getSimulationIsland(), bodies[1]->getSimulationIsland());
    EXPECT_EQ(bodies[0]->getSimulationIsland(), bodies[2]->getSimulationIsland());

    zvArray<zvpEntity*> listed;
    action->getEntities(listed);
    ASSERT_EQ(listed.getSize(), 3);
    EXPECT_EQ(listed[2], bodies[2]);

    // Looks from the body's side, to check that the body's action list and the action's entity
    // list change together.
    auto lists = [&](const zvpEntity* body)
    {
        for (const zvpAction* a : body->getActions())
            if (a == action)
                return true;
        return false;
    };
    ASSERT_TRUE(lists(bodies[0]));
    // The second removal of the same body has to return false and change nothing: two bodies
    // remain, and the removed one is back to the two references of the world and the scene.
    EXPECT_TRUE(action->removeEntity(bodies[0]));
    EXPECT_FALSE(action->removeEntity(bodies[0]));
    EXPECT_EQ(action->getEntitiesArray().getSize(), 2);
    EXPECT_EQ(bodies[0]->getReferenceCount(), 2);
    EXPECT_FALSE(lists(bodies[0]));
    action->addEntity(bodies[0]);
    EXPECT_TRUE(lists(bodies[0]));
    EXPECT_EQ(bodies[0]->getReferenceCount(), 3);
    // A body that is added again goes to the end, so the order is now 1, 2, 0.
    EXPECT_EQ(action->getEntitiesArray().back(), bodies[0]);

    w.m_world->removeEntity(bodies[2]);
    // Taking out one body removes the whole action from the world. The action object itself
    // survives on the test's creation reference, which is dropped last.
    EXPECT_EQ(action->getWorld(), ZV_NULL);
    action->removeReference();
}
