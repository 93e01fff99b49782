// An action joined to the islands of its entities while their merges are queued.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>
#include <vector>

// An action between two islands queues their merge and then joins the island of its first entity: the room
// the merge takes when queued must count that action, or the merge is refused when it runs and leaves the
// action across two islands.
TEST(zvpWorldOperationUtil, AnActionsQueuedMergeHasTheRoomOfTheActionToo)
{
    for (int links = 0; links < 6; ++links)
    {
        for (int refuse = 0; refuse < 60; ++refuse)
        {
            zvTest::IslandWorld w;
            zvpWorld* world = w.world();
            world->m_wantDeactivation = false;
            world->m_minDesiredIslandSize = 0;
            zvpRigidBody* a = w.add();
            zvpRigidBody* b = w.add();
            zvpRigidBody* c = w.add();
            // b's island, the bigger, survives the merge; it holds the given number of actions.
            zvpWorldOperationUtil::mergeIslandsOfEntities(world, b, c);
            for (int i = 0; i < links; ++i)
                w.link(b, c);
            ASSERT_NE(a->getSimulationIsland(), b->getSimulationIsland());
            zvTest::Link* action = new zvTest::Link(a, b);
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvpAction* added;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                added = world->addAction(action);
            }
            if (added != ZV_NULL)
            {
                EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland())
                    << links << " actions, request " << refuse << " refused\n"
                    << capture.text();
                EXPECT_EQ(action->getSimulationIsland(), a->getSimulationIsland());
                world->removeAction(action);
            }
            action->removeReference();
            if (refusing.m_count <= refuse)
                break;
        }
    }
}

namespace
{
    // An action over a list of entities that can grow while it is in the world.
    class ListAction : public zvpAction
    {
    public:
        void applyAction(const zvStepInfo&) override {}
        void getEntities(zvArray<zvpEntity*>& out) override
        {
            for (zvpEntity* e : m_entities)
                out.pushBack(e);
        }
        void entityRemovedCallback(zvpEntity*) override { getWorld()->removeActionImmediately(this); }
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
        std::vector<zvpEntity*> m_entities;
    };
} // namespace

// An action of the fixed island attached to a body moves into the body's island; when an outer lock has
// queued a merge of that island, the survivor of the merge must have room for the moved action too, or the
// merge is refused when the lock is released and leaves the action that queued it across two islands.
TEST(zvpWorldOperationUtil, AnActionAttachedUnderALockHasTheRoomOfTheQueuedMerge)
{
    for (int links = 0; links < 6; ++links)
    {
        for (int refuse = 0; refuse < 60; ++refuse)
        {
            zvTest::IslandWorld w;
            zvpWorld* world = w.world();
            world->m_wantDeactivation = false;
            world->m_minDesiredIslandSize = 0;
            zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
            zvpRigidBody* a = w.add();
            zvpRigidBody* b = w.add();
            zvpRigidBody* c = w.add();
            // b's island, the bigger, survives the merge with a's; it holds the given number of actions.
            zvpWorldOperationUtil::mergeIslandsOfEntities(world, b, c);
            for (int i = 0; i < links; ++i)
                w.link(b, c);
            ListAction* span = new ListAction;
            span->m_entities = {a};
            ASSERT_EQ(span, world->addAction(span));
            ListAction* held = new ListAction;
            held->m_entities = {ground};
            ASSERT_EQ(held, world->addAction(held));
            ASSERT_EQ(world->m_fixedIsland, held->getSimulationIsland());

            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                world->lockCriticalOperations();
                // Queues the merge of a's island with b's, then moves the held action into a's island.
                span->m_entities.push_back(b);
                world->attachActionToEntity(span, b);
                held->m_entities.push_back(a);
                world->attachActionToEntity(held, a);
                world->unlockAndAttemptToExecutePendingOperations();
            }
            const bool spans = b->getActions().getSize() == 1;
            const bool holds = a->getActions().getSize() == 2;
            if (refusing.m_count <= refuse)
            {
                EXPECT_TRUE(spans && holds) << links << " actions, nothing refused";
            }
            if (spans)
            {
                EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland())
                    << links << " actions, request " << refuse << " refused\n"
                    << capture.text();
            }
            else
                span->m_entities.pop_back();
            EXPECT_EQ(a->getSimulationIsland(), span->getSimulationIsland());
            EXPECT_EQ(holds ? a->getSimulationIsland() : world->m_fixedIsland, held->getSimulationIsland());
            if (!holds)
                held->m_entities.pop_back();
            world->removeAction(held);
            world->removeAction(span);
            held->removeReference();
            span->removeReference();
            if (refusing.m_count <= refuse)
                break;
        }
    }
}
