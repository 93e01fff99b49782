/*
 * Tests the default vehicle components one at a time, calling each directly with hand-made inputs
 * and comparing with values that can be worked out on paper. Vehicle state such as speed,
 * reversing flag, spin or torque is written straight into the car, so no full vehicle step is
 * needed. Output structures are sized and cleared by the caller. Many checks reuse the car, the
 * input and the output of the previous ones, so the order of statements within a test matters.
 */
#include <Rigidsim/Vehicle/Steering/Ackerman/zvpVehicleSteeringAckerman.h>

#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    typedef zvTest::CarWorld CarWorld;
    typedef zvpVehicleDriverInput::FilteredDriverInputOutput Filtered;

    // Runs one filter step at 60 Hz on the car's own device status. The output starts at zero, so
    // nothing carries over between calls.
    Filtered filter(CarWorld& car, zvpVehicleDefaultAnalogDriverInput& input)
    {
        Filtered out = {};
        input.filterDriverInput(1.0f / 60.0f, car.m_vehicle, car.m_vehicle->m_deviceStatus, out);
        return out;
    }

    // A car that has passed init(), for components that read the vehicle's data. The wheel collide
    // receives its ground body before init() is called.
    struct Initialised : CarWorld
    {
        Initialised()
        {
            m_ground = newBody(0.0f, zvpMotion::MOTION_FIXED, zvVector4f(0, -0.5f, 0));
            m_wheelCollide->m_ground = m_ground;
            // EXPECT and not ASSERT, because a fatal assertion returns from the function and
            // cannot be used in a constructor.
            EXPECT_EQ(ZV_SUCCESS, m_vehicle->init());
        }
        zvpRigidBody* m_ground;
    };
} // namespace

TEST(zvpVehicleDefaultAnalogDriverInput, SteeringCurveAndPedals)
{
    CarWorld car;
    zvpVehicleDefaultAnalogDriverInput input;
    struct Row
    {
        zvReal m_x, m_steer;
    };
    // For 0.3 the result is (0.3 - 0.1) * 0.5 = 0.1: past the dead zone the initial slope applies
    // up to the change point at 0.5. From there the curve climbs to reach 1 at full deflection,
    // and negative input mirrors it.
    for (const Row& r : {Row{0.05f, 0.0f}, Row{0.3f, 0.1f}, Row{1.0f, 1.0f}, Row{-1.0f, -1.0f}})
    {
        // Set again for every row, because the end of the loop body zeroes them to check the
        // pass-through.
        input.m_deadZone = 0.1f;
        input.m_slopeChangePointX = 0.5f;
        input.m_initialSlope = 0.5f;
        car.status().m_positionX = r.m_x;
        EXPECT_NEAR(r.m_steer, filter(car, input).m_steeringWheelInput, 1e-6f) << r.m_x;
        input.m_deadZone = input.m_slopeChangePointX = input.m_initialSlope = 0.0f;
        EXPECT_NEAR(r.m_x, filter(car, input).m_steeringWheelInput, 1e-6f) << "defaults pass the stick through";
    }
    // Negative y is the stick pushed forward, which drives the accelerator; positive y drives the
    // brake.
    car.status().m_positionY = -0.7f;
    Filtered f = filter(car, input);
    EXPECT_FLOAT_EQ(0.7f, f.m_acceleratorPedalInput);
    EXPECT_EQ(0.0f, f.m_brakePedalInput);
    // The reverse button: the transmission reverses and the accelerator reads 1 whatever the stick says.
    car.status().m_reverseButtonPressed = true;
    // The filter reads the reversing state from the vehicle, and no transmission update runs here
    // to set it.
    car.m_vehicle->m_isReversing = true;
    car.status().m_positionY = 0.4f;
    f = filter(car, input);
    EXPECT_TRUE(f.m_tryingToReverse);
    EXPECT_EQ(1.0f, f.m_acceleratorPedalInput);
    EXPECT_FLOAT_EQ(0.4f, f.m_brakePedalInput);

    // A status of another class reads as a released stick.
    struct OtherStatus : zvpVehicleDriverInputStatus
    {
        zvpVehicleDriverInputStatus* clone() const override { return new OtherStatus; }
    } other;
    // Cleared so that the released stick is judged for a car driving forward.
    car.m_vehicle->m_isReversing = false;
    f = {};
    input.filterDriverInput(0.01f, car.m_vehicle, &other, f);
    EXPECT_EQ(0.0f, f.m_acceleratorPedalInput + f.m_brakePedalInput + f.m_steeringWheelInput);
    // A null status is accepted too and does not ask for reverse.
    input.filterDriverInput(0.01f, car.m_vehicle, ZV_NULL, f);
    EXPECT_FALSE(f.m_tryingToReverse);
}

TEST(zvpVehicleDefaultAnalogDriverInput, AutomaticReverse)
{
    Initialised car;
    zvpVehicleDefaultAnalogDriverInput input;
    input.m_autoReverse = true;
    // The stick is held back for the first three rows, so whether that means brake or reverse
    // depends on the speed alone.
    car.status().m_positionY = 0.5f;
    struct Row
    {
        zvReal m_forwardSpeed;
        bool m_reversing, m_tryingToReverse;
    };
    // Forward is +z. Standing: reverse. Rolling forward at 3: brake. Backwards faster than 5 km/h with the
    // stick released: keep reversing.
    for (const Row& r :
         {Row{0.0f, false, true}, Row{3.0f, false, false}, Row{-0.5f, false, true}, Row{-3.0f, true, true}})
    {
        // Speeds are in m/s: the 5 km/h limit is about 1.39, so the last row's 3.0, or 10.8 km/h,
        // is beyond it.
        car.m_chassis->setLinearVelocity(zvVector4f(0, 0, r.m_forwardSpeed));
        car.m_vehicle->m_isReversing = r.m_reversing;
        if (r.m_reversing)
            car.status().m_positionY = 0.0f;
        EXPECT_EQ(r.m_tryingToReverse, filter(car, input).m_tryingToReverse) << r.m_forwardSpeed;
    }
    // Reversing, the stick's roles swap: pulling back (positive y) accelerates, pushing brakes.
    car.status().m_positionY = 0.5f;
    // Relies on the last row having left m_isReversing true and the car rolling backwards.
    EXPECT_FLOAT_EQ(0.5f, filter(car, input).m_acceleratorPedalInput);
    car.status().m_positionY = -0.5f;
    EXPECT_FLOAT_EQ(0.5f, filter(car, input).m_brakePedalInput);
}

TEST(zvpVehicleSteering, SpeedReductionAndAckerman)
{
    Initialised car;
    zvpVehicleDefaultSteering steering;
    steering.m_maxSteeringAngle = 0.4f;
    steering.m_maxSpeedFullSteeringAngle = 10.0f;
    // The first two wheels steer and the last two do not, which is why wheel 2 is expected to stay
    // at 0.
    for (int i = 0; i < 4; i++)
        steering.m_doesWheelSteer.pushBack(i < 2);
    Filtered in = {};
    in.m_steeringWheelInput = 0.5f;
    zvpVehicleSteering::SteeringAnglesOutput out;
    // The per-wheel array must have its size before the call.
    out.m_wheelsSteeringAngle.setSize(4);
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, 20));
    steering.updateSteering(0.01f, car.m_vehicle, in, out);
    EXPECT_FLOAT_EQ(0.2f, out.m_mainSteeringAngleAssumingNoReduction);
    // Above the full-steering speed the angle shrinks with the square of the ratio: 0.5 * 0.4 =
    // 0.2, times (10 / 20)^2 = 0.25, gives 0.05.
    EXPECT_NEAR(0.05f, out.m_mainSteeringAngle, 1e-6f);
    EXPECT_NEAR(0.05f, out.m_wheelsSteeringAngle[1], 1e-6f);
    EXPECT_EQ(0.0f, out.m_wheelsSteeringAngle[2]);
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, -20));
    steering.updateSteering(0.01f, car.m_vehicle, in, out);
    EXPECT_FLOAT_EQ(0.2f, out.m_mainSteeringAngle) << "backwards is never reduced";

    // The cotangent of the outer angle is that of the inner one plus the second argument over the
    // third: 1.8305 + 2.2 / 2.4 = 2.7472, whose angle is 0.3491. The sign follows the input.
    EXPECT_NEAR(0.3491f, zvpVehicleSteeringAckerman::calcOuterAngle(0.5f, 2.2f, 2.4f), 1e-4f);
    EXPECT_NEAR(-0.3491f, zvpVehicleSteeringAckerman::calcOuterAngle(-0.5f, 2.2f, 2.4f), 1e-4f);
    // Straight ahead is a case of its own, since the cotangent of 0 does not exist.
    EXPECT_EQ(0.0f, zvpVehicleSteeringAckerman::calcOuterAngle(0.0f, 2.2f, 2.4f));

    // The side is read along the chassis body's third rotation column (world z here, the chassis being at
    // the identity): a positive offset times the angle is the inner wheel; zero and negative get the outer.
    zvpVehicleSteeringAckerman ackerman;
    // A maximum of 1 and a speed limit far above the standing car make the main angle equal to the
    // input, 0.5.
    ackerman.m_maxSteeringAngle = 1.0f;
    ackerman.m_maxSpeedFullSteeringAngle = 100.0f;
    for (int i = 0; i < 4; i++)
        ackerman.m_doesWheelSteer.pushBack(i < 3);
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, 0));
    const zvVector4f offsets[3] = {zvVector4f(0, 0, -1), zvVector4f(0, 0, 1), zvVector4f(1, 0, 0)};
    // The hard points are placed by hand around the centre of mass, one on each side and one on
    // the centre line, so each wheel's role follows from its offset alone.
    for (int i = 0; i < 3; i++)
        car.m_vehicle->m_wheelsInfo[i].m_hardPointWs.setAdd(car.m_chassis->getCenterOfMassInWorld(), offsets[i]);
    in.m_steeringWheelInput = 0.5f;
    ackerman.updateSteering(0.01f, car.m_vehicle, in, out);
    EXPECT_NEAR(0.3491f, out.m_wheelsSteeringAngle[0], 1e-4f) << "outer";
    EXPECT_FLOAT_EQ(0.5f, out.m_wheelsSteeringAngle[1]) << "inner";
    EXPECT_NEAR(0.3491f, out.m_wheelsSteeringAngle[2], 1e-4f) << "on the centre line: outer";
    EXPECT_EQ(0.0f, out.m_wheelsSteeringAngle[3]);
    in.m_steeringWheelInput = 0.0f;
    ackerman.updateSteering(0.01f, car.m_vehicle, in, out);
    EXPECT_EQ(0.0f, out.m_wheelsSteeringAngle[0] + out.m_wheelsSteeringAngle[1]);
}

TEST(zvpVehicleDefaultTransmission, RatiosGearsAndReverse)
{
    {
        zvTest::MessageCapture capture;
        // The result agrees with a top speed in miles per hour: 100 mph is 44.7 m/s, which at
        // radius 0.4 is 111.75 rad/s or about 1067 rpm, and 6000 / 1067 is 5.623.
        EXPECT_NEAR(5.623f, zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio(100, 0.4f, 6000, 1),
                    1e-3f);
        EXPECT_TRUE(capture.lines().empty());
        // All four arguments are invalid, and each is reported with its own id, in argument order.
        zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio(0, 0, 0, 0);
        const std::string text = capture.text();
        const size_t a = text.find("[0x2A408C39]"), b = text.find("[0x413737FF]"), c = text.find("[0x5FDC2F33]"),
                     d = text.find("[0x79FAA2D6]");
        // Testing d alone is enough: npos is the largest size_t, so with d found, a < b < c < d
        // can hold only if the others were found as well.
        ASSERT_NE(std::string::npos, d);
        EXPECT_TRUE(a < b && b < c && c < d);
    }
    Initialised car;
    zvpVehicleInstance& v = *car.m_vehicle;
    auto& t = *static_cast<zvpVehicleDefaultTransmission*>(v.m_transmission);
    // The output only points at the torque array, so the caller supplies storage for as many
    // wheels as it announces.
    zvReal torques[4];
    zvpVehicleTransmission::TransmissionOutput out = {};
    out.m_wheelsTransmittedTorque = torques;
    out.m_numWheelsTramsmittedTorque = 4;
    v.m_torque = 100.0f;
    out.m_currentGear = 1;
    {
        zvTest::MessageCapture capture;
        t.updateTransmission(0.01f, &v, out);
        // The call that shifts down still passes on the torque of the gear it started in: 600, of
        // which a share of 0.25 gives each wheel 150. The later calls, made during the delay,
        // transmit 0.
        EXPECT_FLOAT_EQ(100.0f * 4.0f * 1.5f, out.m_mainTransmittedTorque);
        EXPECT_FLOAT_EQ(0.25f * out.m_mainTransmittedTorque, torques[3]);
        EXPECT_EQ(0, out.m_currentGear) << "0 rpm shifts down";
        EXPECT_TRUE(out.m_delayed);
        EXPECT_TRUE(capture.lines().empty()) << "shares summing to 1";
        // Shares of 0.5 on four wheels add up to 2, which triggers the warning. They are put back
        // to 0.25 before the checks that follow.
        for (zvReal& r : t.m_wheelsTorqueRatio)
            r = 0.5f;
        t.updateTransmission(0.01f, &v, out);
        t.updateTransmission(0.01f, &v, out);
        EXPECT_GE(capture.countId(0x62D0B819), 2) << "warns every step";
        EXPECT_EQ(0.0f, out.m_mainTransmittedTorque) << "the clutch is delayed";
        for (zvReal& r : t.m_wheelsTorqueRatio)
            r = 0.25f;
    }
    // Reverse only from the first gear.
    v.m_tryingToReverse = true;
    // Gears count from 0, so 2 is refused and 0 is the first gear.
    out.m_currentGear = 2;
    EXPECT_FALSE(t.calcIsReversing(&v, out));
    out.m_currentGear = 0;
    EXPECT_TRUE(t.calcIsReversing(&v, out));
    out.m_isReversing = true;
    // The ratio is negative in reverse, which turns the wheel torque round.
    EXPECT_FLOAT_EQ(-4.0f, t.getCurrentRatio(&v, out));
    // No gears, or a gear outside them: ratio 0.
    out.m_isReversing = false;
    out.m_currentGear = 3;
    EXPECT_EQ(0.0f, t.getCurrentRatio(&v, out));
    // With the list empty even gear 0 lies outside it, so the ratio is 0 without reading an
    // element.
    t.m_gearsRatio.clear();
    out.m_currentGear = 0;
    EXPECT_EQ(0.0f, t.getCurrentRatio(&v, out));
}

TEST(zvpVehicleDefaultEngine, ClutchSlipTorqueCurveAndLimiter)
{
    zvpVehicleDefaultEngine engine;
    Filtered in = {};
    in.m_acceleratorPedalInput = 1.0f;
    zvpVehicleTransmission::TransmissionOutput tr = {};
    zvpVehicleEngine::EngineOutput out = {};
    // The transmission stands still at 0 rpm, yet the slipping clutch lets the engine run at 3000
    // and deliver its full torque. The vehicle argument may be null for this component.
    engine.calcEngineInfo(0.01f, ZV_NULL, in, tr, out);
    EXPECT_FLOAT_EQ(3000.0f, out.m_rpm);
    EXPECT_FLOAT_EQ(800.0f, out.m_torque);
    engine.m_resistanceFactorAtMaxRPM = 0.25f;
    tr.m_transmissionRPM = 7000.0f;
    engine.calcEngineInfo(0.01f, ZV_NULL, in, tr, out);
    // 7000 from the transmission is limited to 6000. There the engine only resists, with 0.25 of
    // its 800 torque: -200, even at full throttle.
    EXPECT_EQ(6000.0f, out.m_rpm);
    EXPECT_FLOAT_EQ(-200.0f, out.m_torque);
    // A negative transmission speed is reported. The capture opens only now, so the message must
    // come from this call.
    tr.m_transmissionRPM = -1.0f;
    zvTest::MessageCapture capture;
    engine.calcEngineInfo(0.01f, ZV_NULL, in, tr, out);
    EXPECT_TRUE(capture.hasId(0x4E9C6766));
}

TEST(zvpVehicleDefaultBrake, TorqueClampBlockingAndStepLength)
{
    Initialised car;
    zvpVehicleInstance& v = *car.m_vehicle;
    auto& brake = *static_cast<zvpVehicleDefaultBrake*>(v.m_brake);
    for (zvpVehicleData::WheelComponentParams& w : v.m_data->m_wheelParams)
        w.m_mass = 20.0f;
    for (zvpVehicleInstance::WheelInfo& w : v.m_wheelsInfo)
        w.m_spinVelocity = 10.0f;
    for (auto& p : brake.m_wheelBrakingProperties)
        p.m_maxBreakingTorque = 1000.0f;
    zvpVehicleBrake::WheelBreakingOutput out;
    out.m_brakingTorque.setSize(4);
    out.m_isFixed.setSize(4);
    // The timer is carried in the output from one call to the next, so the caller has to start it
    // at 0.
    out.m_wheelsTimeSinceMaxPedalInput = 0.0f;
    Filtered in = {};
    in.m_brakePedalInput = 1.0f;
    // Wheel 0 gets a limit high enough that the stopping torque decides: 3.2 * 10 / (1/60) = 1920,
    // where 3.2 is the inertia the expected value implies. More would spin the wheel backwards
    // within the step.
    brake.m_wheelBrakingProperties[0].m_maxBreakingTorque = 5000.0f;
    brake.calcBreakingInfo(1.0f / 60.0f, &v, in, out);
    EXPECT_NEAR(-1920.0f, out.m_brakingTorque[0], 0.01f) << "the torque that stops the wheel";
    in.m_brakePedalInput = 0.5f;
    brake.calcBreakingInfo(1.0f / 60.0f, &v, in, out);
    // Here the pedal decides: half of 1000 is 500, less than it takes to stop the wheel.
    EXPECT_FLOAT_EQ(-500.0f, out.m_brakingTorque[1]);
    in.m_brakePedalInput = 0.0f;
    brake.calcBreakingInfo(1.0f / 60.0f, &v, in, out);
    EXPECT_EQ(0.0f, out.m_brakingTorque[1]);

    // Handbrake alone blocks the wheels connected to it (the rear ones).
    in.m_handbrakeOn = true;
    brake.calcBreakingInfo(1.0f / 60.0f, &v, in, out);
    EXPECT_FALSE(out.m_isFixed[0]);
    EXPECT_TRUE(out.m_isFixed[3]);

    // Pedal above the threshold for 0.5 s at 60 Hz: the wheel blocks in the first step starting with 0.5 s held.
    in.m_handbrakeOn = false;
    in.m_brakePedalInput = 1.0f;
    brake.m_wheelsMinTimeToBlock = 0.5f;
    out.m_wheelsTimeSinceMaxPedalInput = 0.0f;
    int blockedAt = 0;
    // The loop ends at the first blocked step. 30 steps add up to 0.5 s, so step 31 is the first
    // to start with the full time, and the accepted range of 30 to 32 allows for rounding in the
    // sum of 1/60.
    for (int step = 1; step <= 40 && blockedAt == 0; step++)
    {
        brake.calcBreakingInfo(1.0f / 60.0f, &v, in, out);
        if (out.m_isFixed[0])
            blockedAt = step;
    }
    EXPECT_GE(blockedAt, 30);
    EXPECT_LE(blockedAt, 32);
    in.m_brakePedalInput = 0.0f;
    brake.calcBreakingInfo(1.0f / 60.0f, &v, in, out);
    EXPECT_EQ(0.0f, out.m_wheelsTimeSinceMaxPedalInput) << "released: the timer resets";

    zvTest::MessageCapture capture;
    in.m_brakePedalInput = 1.0f;
    // The stopping torque divides by the step length, so a step this short is reported and yields
    // no torque.
    brake.calcBreakingInfo(1e-8f, &v, in, out);
    EXPECT_TRUE(capture.hasId(0xAD45DEE3));
    EXPECT_EQ(0.0f, out.m_brakingTorque[0]) << "no divide by the step length";
}

TEST(zvpVehicleComponents, SuspensionAerodynamicsAndDamper)
{
    Initialised car;
    zvpVehicleInstance& v = *car.m_vehicle;
    // Brings the wheel state up to date with the chassis before the collide call that uses it.
    v.updateBeforeCollisionDetection();
    zvpVehicleWheelCollide::CollisionDetectionWheelOutput outputs[4];
    car.m_wheelCollide->collide(0.01f, &v, outputs);
    // The collide call fills all four outputs, so these changes must follow it. A negative closing
    // speed adds damping force: (2.5 + 2) * 1000 = 4500, while a positive one leaves 500.
    outputs[0].m_suspensionClosingSpeed = -0.5f;
    outputs[1].m_suspensionClosingSpeed = 0.5f;
    outputs[2].m_contactBody = ZV_NULL;
    zvInplaceArray<zvReal, 4> forces(4);
    v.m_suspension->computeSuspensionForces(0.01f, &v, outputs, forces);
    // (50 * 0.05 - 4 * c) * 1000
    EXPECT_NEAR(2500.0f + 2000.0f, forces[0], 0.1f);
    EXPECT_NEAR(2500.0f - 2000.0f, forces[1], 0.1f);
    EXPECT_EQ(0.0f, forces[2]) << "in the air";

    auto& aero = *static_cast<zvpVehicleDefaultAerodynamics*>(v.m_aerodynamics);
    aero.m_airDensity = 1.2f;
    aero.m_frontalArea = 2.0f;
    aero.m_dragCoefficient = 0.5f;
    aero.m_liftCoefficient = -0.5f;
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, -10));
    zvpVehicleAerodynamics::AerodynamicsDragOutput drag;
    aero.computeAerodynamicsDrag(0.01f, &v, drag);
    // Half of density, area, coefficient and squared speed: 0.5 * 1.2 * 2 * 0.5 * 100 = 60. Drag
    // opposes the motion; the lift coefficient of -0.5 gives the same size downwards.
    EXPECT_NEAR(60.0f, drag.m_aerodynamicsForce.getComponent<2>(), 1e-3f) << "backwards: drag along +f";
    EXPECT_NEAR(-60.0f, drag.m_aerodynamicsForce.getComponent<1>(), 1e-3f) << "down force";

    auto& damper = *static_cast<zvpVehicleDefaultVelocityDamper*>(v.m_velocityDamper);
    damper.m_normalSpinDamping = 1.0f;
    damper.m_collisionSpinDamping = 200.0f;
    car.m_chassis->setAngularVelocity(zvVector4f(0.5f, 0, 0));
    damper.dampVelocities(0.1f, v);
    // A slow spin uses the normal damping: 0.5 * (1 - 1 * 0.1) = 0.45.
    EXPECT_FLOAT_EQ(0.45f, car.m_chassis->getAngularVelocity().getComponent<0>());
    car.m_chassis->setAngularVelocity(zvVector4f(2, 0, 0));
    damper.dampVelocities(0.1f, v);
    // The faster spin uses the collision damping, where 200 * 0.1 = 20. The factor 1 - 20 is held
    // at 0, or the spin would reverse and grow.
    EXPECT_EQ(0.0f, car.m_chassis->getAngularVelocity().getComponent<0>()) << "damping * dt above 1 stops it";
}
