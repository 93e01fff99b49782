#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The cars' actions run inside the world's step on fixed ground: the world integrates the chassis, each car
// casts its wheels through its phantom. At rest the four springs of every car carry its m g: a lone car, whose
// island has no constraint, and two cars nose to nose, whose contact puts them in one solved island. There the
// chassis keeps a downward velocity that never moves it (the solver's last sub-step velocity), which the
// suspension must not damp. The solver's slow-body damping of that velocity would add its own share to the
// load, so the pair goes without it.
TEST(zvpVehicleInstance, RestsOnItsSpringsInASteppingWorld)
{
    struct Case
    {
        const char* m_name;
        std::vector<float> m_z;
        int m_solverDeactivation;
    };
    const Case cases[] = {{"a lone car", {0.0f}, 2}, {"two cars nose to nose", {-2.0f, 2.0f}, 1}};
    const zvTest::CarSetup setup;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.m_name);
        zvpWorld* world = zvTest::newSteppingWorld();
        zvpBoxShape* groundShape = new zvpBoxShape(zvVector4f(20.0f, 0.5f, 20.0f, 0.0f), 0.0f);
        zvpBoxShape* chassisShape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f, 0.0f), 0.0f);
        zvpRigidBody* groundBody =
            zvTest::newTestBody(groundShape, zvpMotion::MOTION_FIXED, zvVector4f(0.0f, -0.5f, 0.0f), 0.0f);
        world->addEntity(groundBody);
        std::vector<zvpRigidBody*> chassis;
        std::vector<zvpVehicleInstance*> cars;
        for (float z : k.m_z)
        {
            // Awake throughout, so that the last step still runs every car.
            zvpRigidBodyCinfo c;
            c.m_shape = chassisShape;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_mass = setup.m_mass;
            c.m_position.set(0.0f, 1.0f, z);
            c.m_inertiaTensor.setDiagonal(setup.m_mass, setup.m_mass, setup.m_mass);
            c.m_enableDeactivation = false;
            c.m_solverDeactivation = zvInt8(k.m_solverDeactivation);
            chassis.push_back(new zvpRigidBody(c));
            zvpVehicleInstance* car = zvTest::makeCar(chassis.back(), setup);
            car->m_wheelCollide->removeReference();
            car->m_wheelCollide = new zvpVehicleRayCastWheelCollide;
            ASSERT_EQ(ZV_SUCCESS, car->init());
            car->addToWorld(world);
            world->addAction(car);
            cars.push_back(car);
        }

        zvTest::MessageCapture capture;
        world->unmarkForWrite();
        std::vector<float> heights;
        for (int i = 0; i < 600; i++)
        {
            ASSERT_EQ(world->stepDeltaTime(1.0f / 60.0f), ZV_STEP_RESULT_SUCCESS);
            if (i == 539)
                for (const zvpRigidBody* body : chassis)
                    heights.push_back(body->getPosition().getComponent<1>());
        }
        world->markForWrite();
        EXPECT_EQ(capture.text(), "");

        const zvReal weight = setup.m_mass * 9.81f;
        for (size_t i = 0; i < cars.size(); i++)
        {
            zvReal load = 0.0f;
            for (const zvpVehicleInstance::WheelInfo& w : cars[i]->m_wheelsInfo)
            {
                EXPECT_EQ(groundBody, w.m_contactBody);
                load += setup.m_strength * (setup.m_restLength - w.m_currentSuspensionLength) * setup.m_mass;
            }
            EXPECT_NEAR(weight, load, 0.01f * weight) << "car " << i;
            // At rest: over the last second the chassis moves less than a millimetre.
            EXPECT_NEAR(heights[i], chassis[i]->getPosition().getComponent<1>(), 1e-3f) << "car " << i;
        }

        for (zvpVehicleInstance* car : cars)
        {
            world->removeAction(car);
            car->removeFromWorld();
            car->removeReference();
        }
        world->removeReference();
        chassis.push_back(groundBody);
        for (zvpRigidBody* body : chassis)
        {
            body->markForWrite();
            body->removeReference();
        }
        chassisShape->removeReference();
        groundShape->removeReference();
    }
}
