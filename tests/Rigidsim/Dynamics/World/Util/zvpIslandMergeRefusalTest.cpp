// A join of two islands' bodies whose merge is refused its memory.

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
    /// Refuses the first request of one size, passing every other.
    class RefuseFirstOfSize : public zvTest::ForwardingAllocator
    {
    public:
        RefuseFirstOfSize(zvMemoryAllocator& next, int size) : ForwardingAllocator(next), m_size(size) {}
        void* allocateBlock(int size) override
        {
            if (size == m_size && !m_refused)
            {
                m_refused = true;
                return ZV_NULL;
            }
            return m_next.allocateBlock(size);
        }
        const int m_size;
        bool m_refused = false;
    };

    // Two boxes resting far apart, each in its own island with its agent on the ground, joined by a
    // constraint whose island merge is refused the growth of the surviving island's sector list: the
    // constraint is refused or both bodies share an island, and the world validates, steps and lets the
    // constraint and a body go.
    TEST(zvpIslandMergeRefusal, AConstraintWhoseMergeIsRefusedLeavesNoConstraintAcrossIslands)
    {
        zvModuleRegistration::registerModule();
        zvTest::Pile pile;
        pile.m_world->m_wantDeactivation = false;
        zvpRigidBody* a = pile.addBox(0.0f, 0.5f, 0.0f);
        zvpRigidBody* b = pile.addBox(10.0f, 0.5f, 0.0f);
        ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        ASSERT_NE(a->getSimulationIsland(), b->getSimulationIsland());
        const auto& sectors = a->getSimulationIsland()->m_narrowphaseAgentTrack.m_sectors;
        const auto& otherSectors = b->getSimulationIsland()->m_narrowphaseAgentTrack.m_sectors;
        ASSERT_EQ(1, sectors.getSize());
        ASSERT_EQ(1, otherSectors.getSize());
        ASSERT_EQ(sectors.getCapacity(), otherSectors.getCapacity());
        ASSERT_EQ(1, sectors.getCapacity()) << "the merge must grow the list";
        zvpConstraintInstance* joint =
            zvTest::ballSocket(a, b, zvVector4f(5.0f, 0.0f, 0.0f), zvVector4f(-5.0f, 0.0f, 0.0f));
        RefuseFirstOfSize refusing(zvMemoryRouter::getInstance().heap(), int(2 * sizeof(void*)));
        zvpConstraintInstance* added;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            added = pile.m_world->addConstraint(joint);
            ASSERT_TRUE(capture.hasId(0x5A17E006)) << "the merge was not refused: " << capture.text();
        }
        if (added != ZV_NULL)
        {
            EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland());
        }
        {
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        // What the world does next with it.
        {
            zvTest::MessageCapture capture;
            for (int s = 0; s < 3; ++s)
            {
                EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
            }
            if (added != ZV_NULL)
            {
                EXPECT_TRUE(pile.m_world->removeConstraint(joint));
            }
            pile.m_world->removeEntity(b);
            for (int s = 0; s < 3; ++s)
            {
                EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
            }
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        joint->removeReference();
    }
} // namespace
