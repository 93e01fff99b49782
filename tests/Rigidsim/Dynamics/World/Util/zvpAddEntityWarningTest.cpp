#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

// The warning about inactive entities is for inactive adds only: an active body, whether it joins a small
// island or gets one of its own, says nothing in a world that never deactivates.
TEST(zvpWorldOperationUtil, OnlyAnInactiveAddWarnsOfNoDeactivation)
{
    const struct
    {
        int minIslandSize;
        zvpEntityActivation activation;
        int warnings;
    } cases[] = {
        {0, ZV_ENTITY_ACTIVATION_DO_ACTIVATE, 0},   // an island of its own
        {100, ZV_ENTITY_ACTIVATION_DO_ACTIVATE, 0}, // joins the small island
        {0, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE, 1},
    };
    for (const auto& c : cases)
    {
        zvTest::IslandWorld w;
        zvpWorld* world = w.world();
        world->m_wantDeactivation = false;
        world->m_minDesiredIslandSize = zvUint32(c.minIslandSize);
        w.add();
        zvTest::MessageCapture capture;
        zvpRigidBody* body = w.add(zvpMotion::MOTION_DYNAMIC, c.activation);
        EXPECT_EQ(c.warnings, capture.countId(0xAD000500))
            << "min size " << c.minIslandSize << " activation " << int(c.activation) << "\n"
            << capture.text();
        EXPECT_NE(body->getSimulationIsland(), ZV_NULL);
    }
}

