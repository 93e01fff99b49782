// A fixed body made movable becomes the master of its constraints with movable partners.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// Changes the body's motion type with the heap request counted refuse refused and the filter's full
    /// check after the change left out (the constraints are back before it); answers the requests counted.
    int changeRefusing(zvpRigidBody* body, zvpMotion::MotionType type, int refuse)
    {
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::ScopedHeap scope(refusing);
        body->setMotionType(type, ZV_ENTITY_ACTIVATION_DO_ACTIVATE,
                            ZV_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY);
        return refusing.m_count;
    }
} // namespace

// The body's records list of the constraints it now masters grows after the change has begun, and with several
// partners in islands of their own the merges its constraints queue build on each other: refused that room,
// the change must still keep every constraint in the world (or not happen at all).
TEST(zvpMotionTypeConstraintMaster, AConstraintStaysInTheWorldWhenItsNewMasterIsRefusedRoom)
{
    zvModuleRegistration::registerModule();
    for (const int numPartners : {1, 2, 3})
        for (int refuse = 0; refuse < 400; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << numPartners << " partners, request " << refuse << " refused");
            zvTest::Pile pile;
            zvpWorld* world = pile.m_world;
            world->m_wantDeactivation = false;
            zvpRigidBody* body = pile.addBox(0.0f, 0.5f, 0.0f);
            body->setMotionType(zvpMotion::MOTION_FIXED);
            std::vector<zvpRigidBody*> partners;
            std::vector<zvpConstraintInstance*> joints;
            for (int i = 0; i < numPartners; ++i)
            {
                partners.push_back(pile.addBox(10.0f * float(i + 1), 0.5f, 0.0f));
                joints.push_back(zvTest::ballSocket(body, partners.back(), zvVector4f(5.0f, 0.0f, 0.0f),
                                                    zvVector4f(-5.0f, 0.0f, 0.0f)));
                ASSERT_NE(world->addConstraint(joints.back()), nullptr);
            }
            zvTest::MessageCapture capture;
            const int requests = changeRefusing(body, zvpMotion::MOTION_DYNAMIC, refuse);
            zvSetOutOfMemoryState(0);
            for (size_t i = 0; i < joints.size(); ++i)
            {
                EXPECT_NE(joints[i]->getOwner(), nullptr) << capture.text();
                if (body->getMotionType() == zvpMotion::MOTION_DYNAMIC)
                {
                    EXPECT_EQ(body->getSimulationIsland(), partners[i]->getSimulationIsland());
                }
                if (joints[i]->getOwner() != nullptr)
                {
                    world->removeConstraint(joints[i]);
                }
                joints[i]->removeReference();
            }
            if (::testing::Test::HasFailure() || requests <= refuse)
            {
                break;
            }
        }
}

// A movable body made fixed hands the constraints it masters to its movable partners, and becomes the slave
// of each: its own slave list then grows by one for every partner, whose masters differ. Refused that room
// after the change has begun, a joint was dropped from the world.
TEST(zvpMotionTypeConstraintMaster, AFixedBodyKeepsTheJointsOfEveryPartnerUnderAnyRefusal)
{
    zvModuleRegistration::registerModule();
    for (const int numPartners : {2, 3})
        for (int refuse = 0; refuse < 400; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << numPartners << " partners, request " << refuse << " refused");
            zvTest::Pile pile;
            zvpWorld* world = pile.m_world;
            world->m_wantDeactivation = false;
            zvpRigidBody* body = pile.addBox(0.0f, 0.5f, 0.0f);
            std::vector<zvpConstraintInstance*> joints;
            for (int i = 0; i < numPartners; ++i)
            {
                zvpRigidBody* partner = pile.addBox(10.0f * float(i + 1), 0.5f, 0.0f);
                joints.push_back(zvTest::ballSocket(body, partner, zvVector4f(5.0f, 0.0f, 0.0f),
                                                    zvVector4f(-5.0f, 0.0f, 0.0f)));
                ASSERT_NE(world->addConstraint(joints.back()), nullptr);
            }
            zvTest::MessageCapture capture;
            const int requests = changeRefusing(body, zvpMotion::MOTION_FIXED, refuse);
            // A refused collide of the fixed body reports through the thread's memory state, which the next
            // step would read.
            zvSetOutOfMemoryState(0);
            const bool fixed = body->getMotionType() == zvpMotion::MOTION_FIXED;
            for (zvpConstraintInstance* joint : joints)
            {
                EXPECT_NE(joint->getOwner(), nullptr) << capture.text();
                if (fixed && joint->getOwner() != nullptr)
                {
                    // The slave's list names the joint where its record says.
                    const zvConstraintInternal* record = joint->m_internal;
                    EXPECT_EQ(record->getMasterEntity(), joint->getEntityB());
                    ASSERT_LT(record->m_slaveIndex, body->m_constraintsSlave.getSize());
                    EXPECT_EQ(body->m_constraintsSlave[record->m_slaveIndex], joint);
                }
                if (joint->getOwner() != nullptr)
                    world->removeConstraint(joint);
                joint->removeReference();
            }
            if (::testing::Test::HasFailure() || requests <= refuse)
                break;
        }
}
