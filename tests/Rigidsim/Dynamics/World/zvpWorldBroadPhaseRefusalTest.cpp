// Boxes added to and removed from a world, one at a time and as a batch, while the heap refuses one request
// in turn: the world's sweep stays whole and holds exactly the boxes of the world it let in.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/zvpBroadPhaseCheck.h>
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
                EXPECT_EQ(sweep->m_nodes[int(handle->m_id)].m_handle, handle);
            held++;
        }
        return held;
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
                // Three resting boxes the new ones overlap.
                for (int i = 0; i < 3; ++i)
                    pile.addBox(1.5f * float(i), 0.5f, 0.0f);
                std::vector<zvpRigidBody*> added;
                zvArray<zvpEntity*> entities;
                for (int i = 0; i < 3; ++i)
                {
                    added.push_back(pile.makeBox(0.75f + 1.5f * float(i), 1.2f, 0.0f));
                    entities.pushBack(added.back());
                }
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    if (batch)
                        world->addEntityBatch(entities.begin(), entities.getSize());
                    else
                        for (zvpRigidBody* body : added)
                            world->addEntity(body);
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
} // namespace
