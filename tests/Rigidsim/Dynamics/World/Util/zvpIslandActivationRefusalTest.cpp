// Islands woken and put to sleep, and actions detached, while the heap refuses one request in turn: each
// island stays in the list its flags name, and the dirty list names every island it holds at that island's
// own place.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    /// Every island is listed once, at its storage index, by the list its flag names, and every island the
    /// dirty list holds has its index there; an island off the dirty list wants what it is.
    void expectListsConsistent(zvpWorld* world, const std::vector<zvpRigidBody*>& bodies)
    {
        for (const bool active : {true, false})
        {
            const zvArray<zvpSimulationIsland*>& islands =
                active ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
            for (int i = 0; i < islands.getSize(); ++i)
            {
                EXPECT_EQ(islands[i]->m_storageIndex, i);
                EXPECT_EQ(bool(islands[i]->m_isInActiveIslandsArray), active);
                if (islands[i]->m_dirtyListIndex == ZV_INVALID_OBJECT_INDEX)
                {
                    EXPECT_EQ(islands[i]->m_activeMark, islands[i]->m_isInActiveIslandsArray) << "island " << i;
                }
            }
        }
        const zvArray<zvpSimulationIsland*>& dirty = world->m_dirtySimulationIslands;
        for (int i = 0; i < dirty.getSize(); ++i)
        {
            if (dirty[i] != ZV_NULL)
            {
                EXPECT_EQ(dirty[i]->m_dirtyListIndex, i);
            }
        }
        for (const zvpRigidBody* body : bodies)
        {
            const zvpSimulationIsland* island = body->getSimulationIsland();
            const zvArray<zvpSimulationIsland*>& islands = island->m_isInActiveIslandsArray
                                                               ? world->m_activeSimulationIslands
                                                               : world->m_inactiveSimulationIslands;
            ASSERT_LT(island->m_storageIndex, islands.getSize());
            EXPECT_EQ(islands[island->m_storageIndex], island);
            if (island->m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX)
            {
                ASSERT_LT(island->m_dirtyListIndex, dirty.getSize());
                EXPECT_EQ(dirty[island->m_dirtyListIndex], island);
            }
        }
    }

    // Sleeping islands woken (an entity's activate marks its island dirty, the dirty pass moves it to the
    // active list), and awake islands marked to sleep and moved, each heap request refused in turn: a
    // refused mark or move leaves the island as it was, never in a list it does not know or in none.
    TEST(zvpIslandActivationRefusal, IslandsStayInTheListTheirFlagsNameUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const bool wake : {true, false})
            for (int refuse = 0; refuse < 64; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << (wake ? "waking" : "sleeping") << ", request " << refuse);
                zvTest::IslandWorld w;
                zvpWorld* world = w.world();
                world->m_minDesiredIslandSize = 0;
                std::vector<zvpRigidBody*> bodies;
                for (int i = 0; i < 5; ++i)
                    bodies.push_back(w.add(zvpMotion::MOTION_DYNAMIC, wake ? ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE
                                                                           : ZV_ENTITY_ACTIVATION_DO_ACTIVATE));
                ASSERT_EQ((wake ? world->m_inactiveSimulationIslands : world->m_activeSimulationIslands).getSize(), 5);
                auto ask = [&]()
                {
                    for (zvpRigidBody* body : bodies)
                    {
                        if (wake)
                            body->activate();
                        else
                            zvpWorldOperationUtil::markIslandInactive(world, body->getSimulationIsland());
                    }
                    zvpWorldOperationUtil::processDirtyIslands(world);
                };
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    ask();
                }
                expectListsConsistent(world, bodies);
                // What was refused can be asked again.
                if (refusing.m_count > refuse)
                    ask();
                for (const zvpRigidBody* body : bodies)
                    EXPECT_EQ(bool(body->getSimulationIsland()->m_isInActiveIslandsArray), wake);
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
    }

    // An action detached from its movable body moves to the island of its other, fixed entity: refused that
    // island's room, the action stays attached where it was, listed by its island.
    TEST(zvpIslandActivationRefusal, ADetachedActionIsListedByItsIslandUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (int refuse = 0; refuse < 64; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            zvTest::IslandWorld w;
            zvpWorld* world = w.world();
            world->m_wantDeactivation = false;
            zvpRigidBody* ground = w.add(zvpMotion::MOTION_FIXED);
            zvpRigidBody* body = w.add();
            zvTest::Link* action = new zvTest::Link(ground, body);
            ASSERT_NE(world->addAction(action), nullptr);
            ASSERT_EQ(action->getSimulationIsland(), body->getSimulationIsland());
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                world->detachActionFromEntity(action, body);
            }
            const zvpSimulationIsland* island = action->getSimulationIsland();
            ASSERT_NE(island, nullptr);
            EXPECT_EQ(std::count(island->m_actions.begin(), island->m_actions.end(), action), 1);
            const bool attached =
                std::find(body->getActions().begin(), body->getActions().end(), action) != body->getActions().end();
            EXPECT_EQ(island, attached ? body->getSimulationIsland() : world->m_fixedIsland);
            world->removeAction(action);
            action->removeReference();
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }
} // namespace
