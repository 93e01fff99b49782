#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The cars' actions run inside the world's step on fixed ground: the world integrates the chassis, each car
// casts its wheels through its phantom. At rest the four springs of every car carry its m g: a lone car, whose
// island has no constraint, and two cars nose to nose, whose contact puts them in one solved island. There the
// chassis keeps a downward velocity that never moves it (the solver's last sub-step velocity), which the
// suspension must not damp. The solver's slow-body damping of that velocity would add its own share to the
// load, so the pair goes without it. On a waved height field the car stands on a slope of about 0.07, whose
// cosine leaves the springs within the same 1 % of m g.
TEST(zvpVehicleInstance, RestsOnItsSpringsInASteppingWorld)
{
    struct Case
    {
        const char* m_name;
        std::vector<float> m_z;
        int m_solverDeactivation;
        bool m_heightField;
    };
    const Case cases[] = {{"a lone car", {0.0f}, 2, false},
                          {"two cars nose to nose", {-2.0f, 2.0f}, 1, false},
                          {"a lone car on a waved height field", {0.0f}, 2, true}};
    const zvTest::CarSetup setup;
    // 40 x 40 cells of 1 m centred on the origin.
    constexpr int FIELD_RES = 41;
    const auto fieldHeight = [](zvReal x, zvReal z) { return 0.25f * std::sin(0.3f * x + 0.4f) * std::cos(0.2f * z); };
    // The field's casts and agent are components a program asks for before it builds its worlds.
    zvpSampledHeightField_AllCasts_registerComponent().request();
    zvpHeightFieldAgent_registerComponent().request();
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.m_name);
        zvpWorld* world = zvTest::newSteppingWorld();
        zvpShape* groundShape;
        zvVector4f groundPosition(0.0f, -0.5f, 0.0f);
        if (k.m_heightField)
        {
            std::vector<zvReal> heights(FIELD_RES * FIELD_RES);
            const zvReal half = 0.5f * zvReal(FIELD_RES - 1);
            for (int z = 0; z < FIELD_RES; z++)
                for (int x = 0; x < FIELD_RES; x++)
                    heights[size_t(x + FIELD_RES * z)] = fieldHeight(zvReal(x) - half, zvReal(z) - half);
            zvpSampledHeightFieldBaseCinfo ci;
            ci.m_xRes = FIELD_RES;
            ci.m_zRes = FIELD_RES;
            groundShape = new zvpStorageSampledHeightFieldShape(ci, heights.data(), int(heights.size()));
            groundPosition.set(-half, 0.0f, -half);
        }
        else
            groundShape = new zvpBoxShape(zvVector4f(20.0f, 0.5f, 20.0f, 0.0f), 0.0f);
        zvpBoxShape* chassisShape = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f, 0.0f), 0.0f);
        zvpRigidBody* groundBody = zvTest::newTestBody(groundShape, zvpMotion::MOTION_FIXED, groundPosition, 0.0f);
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
            c.m_position.set(0.0f, 1.0f + (k.m_heightField ? fieldHeight(0.0f, z) : 0.0f), z);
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
