// A fixed body made movable becomes the master of its constraints with movable partners.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

// The body's records list of the constraints it now masters grows after the change has begun: refused that
// room, the change must still keep the constraint in the world (or not happen at all).
TEST(zvpMotionTypeConstraintMaster, AConstraintStaysInTheWorldWhenItsNewMasterIsRefusedRoom)
{
    zvModuleRegistration::registerModule();
    for (int refuse = 0; refuse < 400; ++refuse)
    {
        zvTest::Pile pile;
        zvpWorld* world = pile.m_world;
        world->m_wantDeactivation = false;
        zvpRigidBody* body = pile.addBox(0.0f, 0.5f, 0.0f);
        zvpRigidBody* partner = pile.addBox(10.0f, 0.5f, 0.0f);
        body->setMotionType(zvpMotion::MOTION_FIXED);
        zvpConstraintInstance* joint =
            zvTest::ballSocket(body, partner, zvVector4f(5.0f, 0.0f, 0.0f), zvVector4f(-5.0f, 0.0f, 0.0f));
        ASSERT_NE(world->addConstraint(joint), nullptr);
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            // The filter's full check after the change is left out: the constraints are back before it.
            body->setMotionType(zvpMotion::MOTION_DYNAMIC, ZV_ENTITY_ACTIVATION_DO_ACTIVATE,
                                ZV_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY);
        }
        EXPECT_NE(joint->getOwner(), nullptr) << "request " << refuse << " refused\n" << capture.text();
        if (body->getMotionType() == zvpMotion::MOTION_DYNAMIC)
        {
            EXPECT_EQ(body->getSimulationIsland(), partner->getSimulationIsland()) << "request " << refuse;
        }
        if (joint->getOwner() != nullptr)
        {
            world->removeConstraint(joint);
        }
        joint->removeReference();
        if (refusing.m_count <= refuse)
        {
            break;
        }
    }
}
