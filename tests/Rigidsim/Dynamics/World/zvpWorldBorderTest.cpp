#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

namespace
{
    /// A default world with the access checks on and one sphere in it.
    struct CheckedWorld
    {
        explicit CheckedWorld(const zvVector4f& velocity)
        {
            zvModuleRegistration::registerModule();
            if (m_ownsChecks)
                zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
            zvpWorldCinfo info;
            info.setBroadPhaseWorldSize(20.0f);
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
            m_sphere = new zvpSphereShape(0.5f);
            zvpRigidBodyCinfo c;
            c.m_shape = m_sphere;
            c.m_motionType = zvpMotion::MOTION_DYNAMIC;
            c.m_linearVelocity = velocity;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.5f, 1.0f, mass);
            c.setMassProperties(mass);
            m_body = new zvpRigidBody(c);
            m_world->addEntity(m_body);
            m_world->unmarkForWrite();
        }
        ~CheckedWorld()
        {
            m_world->markForWrite();
            m_world->removeReference();
            m_body->markForWrite();
            m_body->removeReference();
            m_sphere->removeReference();
            if (m_ownsChecks)
                zvMultiThreadCheck::globalQuit();
        }
        const bool m_ownsChecks = !zvMultiThreadCheck::isGlobalActive();
        zvpWorld* m_world;
        zvpSphereShape* m_sphere;
        zvpRigidBody* m_body;
    };
} // namespace

// Changing the motion type takes the body out of its world for a moment; nothing in that
// moment may ask for the body's own mark, which a body in a marked world does not hold.
TEST(zvpWorldBorder, ABodyLeavingTheBroadPhaseIsFixedWithoutAccessReports)
{
    CheckedWorld scene(zvVector4f(60.0f, 0.0f, 0.0f));
    zvTest::MessageCapture capture;
    for (int step = 0; step < 30; ++step)
        scene.m_world->stepDeltaTime(1.0f / 60.0f);
    EXPECT_TRUE(capture.hasId(0x267BC474)) << capture.text();
    EXPECT_FALSE(capture.hasId(0xF043D534)) << capture.text();
    EXPECT_FALSE(capture.hasId(0xF02E32E1)) << capture.text();
    EXPECT_EQ(zvpMotion::MOTION_FIXED, scene.m_body->getMotionType());
}
