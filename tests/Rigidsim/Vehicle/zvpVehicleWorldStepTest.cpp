#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

TEST(zvpVehicleInstance, RestsOnItsSpringsInASteppingWorld)
{
    // The car's action runs inside the world's step on fixed ground: the world integrates the chassis,
    // the car casts its wheels through its phantom. At rest the four springs carry m g.
    const zvTest::CarSetup setup;
    zvpWorld* world = zvTest::newSteppingWorld();

    zvpBoxShape* groundShape = new zvpBoxShape(zvVector4f(20.0f, 0.5f, 20.0f, 0.0f), 0.0f);
    zvpBoxShape* chassisShape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f, 0.0f), 0.0f);
    zvpRigidBodyCinfo ground;
    ground.m_shape = groundShape;
    ground.m_motionType = zvpMotion::MOTION_FIXED;
    ground.m_position.set(0.0f, -0.5f, 0.0f);
    zvpRigidBody* groundBody = new zvpRigidBody(ground);
    world->addEntity(groundBody);
    zvpRigidBodyCinfo c;
    c.m_shape = chassisShape;
    c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
    c.m_mass = setup.m_mass;
    c.m_position.set(0.0f, 1.0f, 0.0f);
    c.m_inertiaTensor.setDiagonal(setup.m_mass, setup.m_mass, setup.m_mass);
    zvpRigidBody* chassis = new zvpRigidBody(c);

    zvpVehicleInstance* car = zvTest::makeCar(chassis, setup);
    car->m_wheelCollide->removeReference();
    car->m_wheelCollide = new zvpVehicleRayCastWheelCollide;
    ASSERT_EQ(ZV_SUCCESS, car->init());
    car->addToWorld(world);
    world->addAction(car);

    zvTest::MessageCapture capture;
    world->unmarkForWrite();
    for (int i = 0; i < 600; i++)
        ASSERT_EQ(world->stepDeltaTime(1.0f / 60.0f), ZV_STEP_RESULT_SUCCESS);
    world->markForWrite();
    EXPECT_EQ(capture.text(), "");

    zvReal load = 0.0f;
    for (const zvpVehicleInstance::WheelInfo& w : car->m_wheelsInfo)
    {
        EXPECT_EQ(groundBody, w.m_contactBody);
        load += setup.m_strength * (setup.m_restLength - w.m_currentSuspensionLength) * setup.m_mass;
    }
    const zvReal weight = setup.m_mass * 9.81f;
    EXPECT_NEAR(weight, load, 0.01f * weight);
    EXPECT_LT(chassis->getLinearVelocity().length<3>().getReal(), 0.01f);

    world->removeAction(car);
    car->removeFromWorld();
    car->removeReference();
    world->removeReference();
    for (zvpRigidBody* body : {chassis, groundBody})
    {
        body->markForWrite();
        body->removeReference();
    }
    chassisShape->removeReference();
    groundShape->removeReference();
}
