// A change of motion type whose target island's entity list is refused its growth.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    bool listedInItsIsland(const zvpEntity* body)
    {
        const zvpSimulationIsland* island = body->getSimulationIsland();
        return island != ZV_NULL && body->m_storageIndex < island->m_entities.getSize() &&
               island->m_entities[body->m_storageIndex] == body;
    }

    // A dynamic body made fixed while the fixed island's entity list is full, and made dynamic again into an
    // island of its own, each with every heap request refused in turn: the type changes or stays, and the
    // body is listed by the island it names either way.
    TEST(zvpMotionTypeEntityListRefusal, ABodyIsListedByItsIslandAfterAnyRefusedChange)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int newType : {int(zvpMotion::MOTION_FIXED), int(zvpMotion::MOTION_DYNAMIC)})
            for (int refuse = 0; refuse < 64; ++refuse)
            {
                SCOPED_TRACE(::testing::Message() << "to " << newType << ", request " << refuse);
                zvTest::IslandWorld w;
                zvpWorld* world = w.world();
                world->m_wantDeactivation = false;
                world->m_minDesiredIslandSize = 0;
                zvpRigidBody* body = w.add();
                while (world->m_fixedIsland->m_entities.getSize() < world->m_fixedIsland->m_entities.getCapacity())
                    w.add(zvpMotion::MOTION_FIXED);
                if (newType != zvpMotion::MOTION_FIXED)
                    body->setMotionType(zvpMotion::MOTION_FIXED);
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    body->setMotionType(zvpMotion::MotionType(newType));
                }
                EXPECT_TRUE(listedInItsIsland(body)) << "type " << int(body->getMotionType());
                zvTest::MessageCapture capture;
                zvpWorldOperationUtil::validateWorld(world);
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
                if (::testing::Test::HasFailure())
                    return; // a body in no list cannot be taken down
                if (refusing.m_count <= refuse)
                    break;
            }
    }
    // A body with an action to the fixed ground changes between movable and fixed, the action going with it
    // to the fixed island (its action list full) or to the body's new island (an empty list), each with every
    // heap request refused in turn: the action is listed by the island it names, whether the type changed or not.
    TEST(zvpMotionTypeEntityListRefusal, AnActionThatMovesWithTheBodyIsListedByItsIsland)
    {
        zvModuleRegistration::registerModule();
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int newType : {int(zvpMotion::MOTION_FIXED), int(zvpMotion::MOTION_DYNAMIC)})
            for (int refuse = 0; refuse < 64; ++refuse)
            {
                SCOPED_TRACE(::testing::Message() << "to " << newType << ", request " << refuse);
                zvTest::Pile pile;
                zvpWorld* world = pile.m_world;
                world->m_wantDeactivation = false;
                world->m_minDesiredIslandSize = 0;
                zvpRigidBody* body = pile.addBox(0.0f, 10.0f, 0.0f);
                if (newType != zvpMotion::MOTION_FIXED)
                    body->setMotionType(zvpMotion::MOTION_FIXED);
                zvTest::Link* link = new zvTest::Link(body, pile.m_ground);
                ASSERT_EQ(link, world->addAction(link));
                world->m_fixedIsland->m_actions.optimizeCapacity(0, true);
                // Room in the dirty list the island the action leaves goes into: only action lists are refused.
                ASSERT_EQ(ZV_SUCCESS, world->m_dirtySimulationIslands.reserve(16));
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    body->setMotionType(zvpMotion::MotionType(newType));
                }
                const zvpSimulationIsland* island = link->getSimulationIsland();
                ASSERT_NE(ZV_NULL, island);
                EXPECT_EQ(1, std::count(island->m_actions.begin(), island->m_actions.end(), link))
                    << "type " << int(body->getMotionType());
                zvTest::MessageCapture capture;
                zvpWorldOperationUtil::validateWorld(world);
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
                const bool failed = ::testing::Test::HasFailure();
                if (!failed)
                    world->removeAction(link);
                link->removeReference();
                if (failed)
                    return; // an action in no list cannot be taken down
                if (refusing.m_count <= refuse)
                    break;
            }
    }
} // namespace
