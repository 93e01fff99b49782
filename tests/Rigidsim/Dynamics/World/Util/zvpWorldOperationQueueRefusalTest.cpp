// An operation queued while critical operations are locked, with the queue refused its growth.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // Two islands' bodies joined while the world holds critical operations back: the merge is queued. With
    // each heap request refused in turn, the join completes or is refused with a report, never a write
    // through a refused slot, and the world validates once the operations run.
    TEST(zvpWorldOperationQueueRefusal, AMergeQueuedUnderAnyRefusalLeavesAValidWorld)
    {
        zvModuleRegistration::registerModule();
        for (int refuse = 0; refuse < 16; ++refuse)
        {
            SCOPED_TRACE(refuse);
            zvTest::Pile pile;
            zvpRigidBody* a = pile.addBox(0.0f, 0.5f, 0.0f);
            zvpRigidBody* b = pile.addBox(10.0f, 0.5f, 0.0f);
            ASSERT_NE(a->getSimulationIsland(), b->getSimulationIsland());
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                pile.m_world->lockCriticalOperations();
                zvpWorldOperationUtil::mergeIslandsOfEntities(pile.m_world, a, b);
                pile.m_world->unlockAndAttemptToExecutePendingOperations();
            }
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            if (refusing.m_count <= refuse)
                break;
        }
    }
} // namespace
