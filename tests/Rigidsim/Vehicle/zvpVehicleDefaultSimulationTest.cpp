/*
 * Runs the default vehicle simulation on a CarWorld and checks the ground feedback, the wheel spin
 * and the cases in which a step changes nothing. Some cases go through stepInto, which runs the
 * phases by hand and gathers the outcome in a zvpVehicleJobResults, so impulses and velocity
 * changes can be read directly. Others call applyAction or applyVehicleForces and look at the
 * bodies or the wheel infos. OnGround gives the wheel collide its ground body and then initialises
 * the vehicle, so its users can step at once.
 */
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>

#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    typedef zvTest::CarWorld CarWorld;
    const zvReal DT = 1.0f / 60.0f;

    /// One vehicle step whose results go into a caller record instead of the bodies.
    void stepInto(zvpVehicleInstance& v, zvpVehicleJobResults& results)
    {
        const zvStepInfo step = CarWorld::stepInfo(DT);
        // The order follows the data: collide fills one output per wheel, updateComponents turns
        // these into drag, suspension forces and total wheel forces, and simulateVehicle consumes
        // all three. With room for four outputs, the helper suits four-wheeled vehicles only.
        v.updateBeforeCollisionDetection();
        zvpVehicleWheelCollide::CollisionDetectionWheelOutput outputs[4];
        v.m_wheelCollide->collide(DT, &v, outputs);
        zvInplaceArray<zvReal, 16> suspension(4), total(4);
        zvpVehicleAerodynamics::AerodynamicsDragOutput aero;
        v.updateComponents(step, outputs, aero, suspension, total);
        v.simulateVehicle(step, aero, suspension, total, &results);
    }

    struct OnGround : CarWorld
    {
        explicit OnGround(zvReal groundMass, int motionType = zvpMotion::MOTION_BOX_INERTIA)
        {
            m_ground = newBody(groundMass, motionType, zvVector4f(0, -0.5f, 0));
            m_world->addEntity(m_ground);
            m_wheelCollide->m_ground = m_ground;
            // The ASSERT macros of gtest contain a return statement that does not compile in a
            // constructor, hence EXPECT.
            EXPECT_EQ(ZV_SUCCESS, m_vehicle->init());
        }
        void setFeedback(zvReal multiplier, zvReal maxAcceleration)
        {
            for (zvpVehicleData::WheelComponentParams& w : m_vehicle->m_data->m_wheelParams)
            {
                w.m_forceFeedbackMultiplier = multiplier;
                w.m_maxContactBodyAcceleration = maxAcceleration;
            }
        }
        zvpRigidBody* m_ground;
    };
} // namespace

TEST(zvpVehicleDefaultSimulation, ALightGroundBodyCountsAsAThirtiethOfTheChassis)
{
    // Ground bodies of 10 and 1000 / 30 kg take the same velocity change; 100 kg a smaller one.
    zvReal change[3];
    // The middle mass sits on the limit, a thirtieth of the 1000 kg chassis or about 33.3 kg. The
    // 10 kg body is treated as if it had that mass, while 100 kg counts in full.
    const zvReal masses[3] = {10.0f, 1000.0f / 30.0f, 100.0f};
    for (int i = 0; i < 3; i++)
    {
        OnGround car(masses[i]);
        car.setFeedback(0.01f, 100.0f);
        car.m_chassis->setLinearVelocity(zvVector4f(0.2f, 0, 1));
        zvpVehicleJobResults results;
        stepInto(*car.m_vehicle, results);
        ASSERT_EQ(car.m_ground, results.m_groundBodyPtr[0]);
        EXPECT_EQ(ZV_NULL, results.m_groundBodyPtr[1]) << "both axles on one body: listed once";
        change[i] = results.m_groundBodyLinearVel[0].length<3>().getReal();
        // Each component is limited to 10 * DT, about 0.167, so the length can reach sqrt(3) times
        // that, about 0.289.
        EXPECT_LE(change[i], 10.0f * DT * 1.7321f + 1e-5f);
    }
    EXPECT_GT(change[0], 0.0f);
    EXPECT_NEAR(change[0], change[1], 1e-5f * change[0] + 1e-7f);
    EXPECT_LT(change[2], change[1] * 0.9f);
}

TEST(zvpVehicleDefaultSimulation, GroundVelocityChangeIsClampedAndFeedbackIsClipped)
{
    OnGround car(10.0f);
    car.setFeedback(25.0f, 1.0f);
    // The error handler is shared by the whole process, so the id is switched on here before its
    // reports are counted.
    zvError::getInstancePtr()->setEnabled(0x5582DAD2, true);
    zvTest::MessageCapture capture;
    zvpVehicleJobResults results;
    stepInto(*car.m_vehicle, results);
    stepInto(*car.m_vehicle, results);
    EXPECT_EQ(1, capture.countId(0x5582DAD2)) << "once";
    // A wheel's impulse is limited to the maximum acceleration times the chassis mass times the
    // step: 1 * 1000 / 60, about 16.7.
    const zvReal limit = 1.0f * car.m_chassis->getMass() * DT;
    for (int w = 0; w < 4; w++)
        EXPECT_NEAR(limit, results.m_groundBodyImpulses[w].length<3>().getReal(), 1e-3f * limit) << w;
    for (int k = 0; k < 3; k++)
    {
        EXPECT_LE(std::fabs(results.m_groundBodyLinearVel[0].getComponent(k)), 10.0f * DT * 1.0001f) << k;
        EXPECT_LE(std::fabs(results.m_groundBodyAngularVel[0].getComponent(k)), 10.0f * DT * 1.0001f) << k;
    }

    car.setFeedback(-1.0f, 1.0f);
    stepInto(*car.m_vehicle, results);
    EXPECT_TRUE(capture.hasId(0x38521C64));
}

TEST(zvpVehicleDefaultSimulation, ImpulsesAboveAThousandthAreApplied)
{
    OnGround car(500.0f);
    zvpVehicleJobResults results = {};
    // The record carries the chassis's present velocities, so it holds no change for the chassis
    // and only wheel 0's impulse matters.
    results.m_chassisLinearVel = car.m_chassis->getLinearVelocity();
    results.m_chassisAngularVel = car.m_chassis->getAngularVelocity();
    // The threshold is strict: 0.001 itself is dropped, 0.0011 is applied. On 500 kg the latter
    // gives only about 2.2e-6 m/s, so the check asks for no more than a positive speed.
    for (zvReal x : {0.001f, 0.0011f})
    {
        car.m_vehicle->m_wheelsInfo[0].m_contactBody = car.m_ground;
        results.m_groundBodyImpulses[0].set(x, 0, 0);
        car.m_ground->setLinearVelocity(zvVector4f(0, 0, 0));
        zvpVehicleDefaultSimulation::applyVehicleForces(results, car.m_vehicle);
        EXPECT_EQ(x > 0.001f, car.m_ground->getLinearVelocity().getComponent<0>() > 0.0f) << x;
    }
}

TEST(zvpVehicleDefaultSimulation, SpinAnglesWrapAndBlockedWheelsKeepTheirs)
{
    OnGround car(0.0f, zvpMotion::MOTION_FIXED);
    zvpVehicleInstance& v = *car.m_vehicle;
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, 30));
    for (zvpVehicleInstance::WheelInfo& w : v.m_wheelsInfo)
        w.m_spinAngle = 3141.5f;
    car.status().m_handbrakeButtonPressed = true;
    v.applyAction(CarWorld::stepInfo(DT));
    for (int i = 0; i < 2; i++)
    {
        const zvpVehicleInstance::WheelInfo& w = v.m_wheelsInfo[i];
        EXPECT_GT(w.m_spinVelocity, 60.0f) << "about 30 / 0.4";
        // At about 75 rad/s the angle grows by 1.25 to about 3142.75 and wraps to about 1.16. The
        // period 3141.5928 is very nearly 500 full turns, so the wheel does not visibly jump at
        // the wrap.
        EXPECT_NEAR(3141.5f + w.m_spinVelocity * DT - 3141.5928f, w.m_spinAngle, 1e-3f) << i;
    }
    for (int i = 2; i < 4; i++)
    {
        const zvpVehicleInstance::WheelInfo& w = v.m_wheelsInfo[i];
        EXPECT_TRUE(v.m_isFixed[i]);
        EXPECT_EQ(0.0f, w.m_spinVelocity);
        EXPECT_EQ(0.0f, w.m_noSlipIdealSpinVelocity);
        EXPECT_EQ(3141.5f, w.m_spinAngle) << "blocked: unchanged";
    }
}

TEST(zvpVehicleDefaultSimulation, InTheAirNoGroundAndNoFeedback)
{
    CarWorld car;
    struct OtherDamper : zvpVehicleVelocityDamper
    {
        void dampVelocities(zvReal, zvpVehicleInstance&) override { ADD_FAILURE() << "never called"; }
    };
    // The slot owns one reference, so the old damper is released before the new one takes its
    // place with the reference it was created with.
    car.m_vehicle->m_velocityDamper->removeReference();
    car.m_vehicle->m_velocityDamper = new OtherDamper;
    ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
    car.m_chassis->setAngularVelocity(zvVector4f(0, 3, 0));
    zvpVehicleJobResults results;
    stepInto(*car.m_vehicle, results);
    EXPECT_EQ(ZV_NULL, results.m_groundBodyPtr[0]);
    EXPECT_EQ(ZV_NULL, results.m_groundBodyPtr[1]);
    for (int w = 0; w < 4; w++)
        EXPECT_EQ(0.0f, results.m_groundBodyImpulses[w].length<3>().getReal());
    // Only the body's own damping.
    EXPECT_NEAR(3.0f * (1.0f - car.m_chassis->getAngularDamping() * DT), results.m_chassisAngularVel.getComponent<1>(),
                1e-5f);
}

TEST(zvpVehicleDefaultSimulation, WithoutTwoAxlesOfWheelsNothingIsApplied)
{
    struct Case
    {
        int m_axleOfLastWheels;
        zvUint32 m_id;
    };
    // Axles 0 and 2 (axle 1 empty), or 0 and 3 in a data of three axles.
    for (const Case& c : {Case{2, 0x606560C5}, Case{1, 0x606560C6}})
    {
        CarWorld car;
        zvpVehicleData& d = *car.m_vehicle->m_data;
        for (int i = 2; i < 4; i++)
            d.m_wheelParams[i].m_axle = zvInt8(c.m_axleOfLastWheels);
        // The second row moves the front pair to axle 1 as well, so all four wheels share it and
        // axle 0 is empty: counts of {0, 4}, against {2, 0, 2} in the first row.
        if (c.m_axleOfLastWheels == 1)
            for (int i = 0; i < 2; i++)
                d.m_wheelParams[i].m_axle = 1;
        zvTest::MessageCapture capture;
        car.m_vehicle->init();
        EXPECT_TRUE(capture.hasId(c.m_id)) << capture.text();
        car.m_chassis->setLinearVelocity(zvVector4f(0, 0, 5));
        car.m_vehicle->applyAction(CarWorld::stepInfo(DT));
        // Exact equality, because the step must add neither drag nor damping nor any other force.
        EXPECT_EQ(5.0f, car.m_chassis->getLinearVelocity().getComponent<2>());
    }
}
