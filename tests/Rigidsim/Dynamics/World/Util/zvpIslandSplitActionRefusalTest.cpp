// A split whose islands' action lists are refused their growth.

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
    // Two or three linked pairs merged into one island and split again with each heap request refused in
    // turn (with three, a refusal can come after an action is listed by a new island): the split happens or
    // the island stays whole, and each link is listed by the island it names.
    TEST(zvpIslandSplitActionRefusal, EveryActionIsListedByItsIslandUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int numPairs : {2, 3})
            for (int refuse = 0; refuse < 64; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << numPairs << " pairs, request " << refuse);
                zvTest::IslandWorld w;
                zvpWorld* world = w.world();
                world->m_wantDeactivation = false;
                world->m_minDesiredIslandSize = 0;
                std::vector<zvpRigidBody*> bodies;
                std::vector<zvTest::Link*> links;
                for (int i = 0; i < numPairs; ++i)
                {
                    bodies.push_back(w.add());
                    bodies.push_back(w.add());
                    links.push_back(w.link(bodies[2 * i], bodies[2 * i + 1]));
                    if (i > 0)
                        zvpWorldOperationUtil::mergeIslandsOfEntities(world, bodies[0], bodies[2 * i]);
                }
                ASSERT_EQ(bodies[0]->getSimulationIsland(), bodies.back()->getSimulationIsland());
                bodies[0]->getSimulationIsland()->m_needsSplitCheck = 1;
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    zvpWorldOperationUtil::splitSimulationIslands(world);
                }
                for (int i = 0; i < numPairs; ++i)
                {
                    const zvpSimulationIsland* island = links[i]->getSimulationIsland();
                    ASSERT_NE(ZV_NULL, island);
                    EXPECT_EQ(bodies[2 * i]->getSimulationIsland(), island) << "link " << i;
                    EXPECT_EQ(1, std::count(island->m_actions.begin(), island->m_actions.end(), links[i]))
                        << "link " << i << " is not listed once by its island";
                }
                zvTest::MessageCapture capture;
                zvpWorldOperationUtil::validateWorld(world);
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
                if (::testing::Test::HasFailure())
                    return;
                if (refusing.m_count <= refuse)
                    break;
            }
    }
} // namespace
