// An action joined to the islands of its entities while their merges are queued.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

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
