/*
 * Exercises zvpVehicleInstance from initialisation through stepping to cloning. Starting from a
 * CarWorld, a case changes the data or swaps components, calls init and then usually steps the
 * vehicle with applyAction. The Rec types take the place of the real components: they append their
 * names to the shared list s_calls, and some write fixed outputs, so the call order and the wheel
 * forces that reach the simulation can be compared with known values. As that list is global, it
 * has to be cleared before the step under test.
 */
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvpVehicleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    typedef zvTest::CarWorld CarWorld;
    std::vector<std::string> s_calls;

    struct RecDriverInput : zvpVehicleDriverInput
    {
        void filterDriverInput(zvReal, const zvpVehicleInstance*, const zvpVehicleDriverInputStatus*,
                               FilteredDriverInputOutput& out) override
        {
            s_calls.push_back("driverInput");
            // Clears the output, so the components that read it later in the step see defined
            // values.
            out = {};
        }
    };
    struct RecSteering : zvpVehicleSteering
    {
        void updateSteering(zvReal, const zvpVehicleInstance*, const zvpVehicleDriverInput::FilteredDriverInputOutput&,
                            SteeringAnglesOutput&) override
        {
            s_calls.push_back("steering");
        }
    };
    struct RecTransmission : zvpVehicleTransmission
    {
        void updateTransmission(zvReal, const zvpVehicleInstance*, TransmissionOutput& out) override
        {
            s_calls.push_back("transmission");
            // Distinct torques, 100 to 400 for four wheels, make a mix-up of wheels visible in the
            // totals.
            for (int i = 0; i < out.m_numWheelsTramsmittedTorque; i++)
                out.m_wheelsTransmittedTorque[i] = 100.0f * zvReal(i + 1);
        }
    };
    struct RecEngine : zvpVehicleEngine
    {
        void calcEngineInfo(zvReal, const zvpVehicleInstance*, const zvpVehicleDriverInput::FilteredDriverInputOutput&,
                            const zvpVehicleTransmission::TransmissionOutput&, EngineOutput&) override
        {
            s_calls.push_back("engine");
        }
    };
    struct RecBrake : zvpVehicleBrake
    {
        void calcBreakingInfo(zvReal, const zvpVehicleInstance*,
                              const zvpVehicleDriverInput::FilteredDriverInputOutput&,
                              WheelBreakingOutput& out) override
        {
            s_calls.push_back("brake");
            // Braking torque is negative and is added to the transmitted torque, so wheel 0 ends
            // with -20 + 100 = 80.
            for (zvReal& t : out.m_brakingTorque)
                t = -20.0f;
        }
    };
    struct RecSuspension : zvpVehicleSuspension
    {
        void computeSuspensionForces(zvReal, const zvpVehicleInstance*,
                                     const zvpVehicleWheelCollide::CollisionDetectionWheelOutput*,
                                     zvArray<zvReal>& forces) override
        {
            s_calls.push_back("suspension");
            for (zvReal& f : forces)
                f = 0.0f;
        }
    };
    struct RecAerodynamics : zvpVehicleAerodynamics
    {
        void computeAerodynamicsDrag(zvReal, const zvpVehicleInstance*, AerodynamicsDragOutput& out) override
        {
            s_calls.push_back("aerodynamics");
            out.m_aerodynamicsForce.setZero();
            out.m_aerodynamicsTorque.setZero();
        }
    };
    struct RecDamper : zvpVehicleVelocityDamper
    {
        // The expected order has no entry for the damper, so a step that called this component
        // would fail the comparison.
        void dampVelocities(zvReal, zvpVehicleInstance&) override { s_calls.push_back("damper"); }
    };
    struct RecSimulation : zvpVehicleSimulation
    {
        void init(zvpVehicleInstance*) override {}
        zvpVehicleSimulation* clone(zvpVehicleInstance*) const override { return new RecSimulation; }
        void simulateVehicle(zvpVehicleInstance*, const zvStepInfo&, const SimulationInput& in,
                             zvpVehicleJobResults*) override
        {
            s_calls.push_back("simulation");
            // Copied, so the test can still read the forces once the step has returned.
            m_total.assign(in.m_totalLinearForceAtWheel.begin(), in.m_totalLinearForceAtWheel.end());
        }
        std::vector<zvReal> m_total;
    };

    // Releases the component in the slot and hands the slot the new object's initial reference, so
    // the caller must not release that object itself. The slot has to be filled beforehand, while
    // the new component may be null.
    template <class T, class U> void replace(T*& slot, U* component)
    {
        slot->removeReference();
        slot = component;
    }
} // namespace

TEST(zvpVehicleInstance, InitSetsTheChassisInertiaAndReportsItsChecks)
{
    {
        CarWorld car;
        zvpVehicleData& data = *car.m_vehicle->m_data;
        // Columns 0, 1 and 2 are the chassis's up, forward and right directions, here z, x and -y.
        // Yaw therefore turns about z, roll about x and pitch about y.
        data.m_chassisOrientation.setColumn<0>(zvVector4f(0, 0, 1));
        data.m_chassisOrientation.setColumn<1>(zvVector4f(1, 0, 0));
        data.m_chassisOrientation.setColumn<2>(zvVector4f(0, -1, 0));
        data.m_chassisUnitInertiaYaw = 3.0f;
        data.m_chassisUnitInertiaRoll = 1.0f;
        data.m_chassisUnitInertiaPitch = 2.0f;
        // Axles along the forward axis x for the friction description.
        for (int i = 0; i < 4; i++)
            car.m_vehicle->m_suspension->m_wheelParams[i].m_hardpointChassisSpace.set(i < 2 ? 1.4f : -1.4f,
                                                                                      i % 2 ? 0.8f : -0.8f, 0.0f);
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        zvMatrix3f inertia;
        car.m_chassis->getMotion()->getInertiaLocal(inertia);
        // The mass of 1000 times the unit inertias: roll 1 on x, pitch 2 on y and yaw 3 on z give
        // a diagonal of 1000, 2000 and 3000.
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(1000.0f * zvReal(k + 1), inertia.getElement(k, k), 0.5f) << k;
        EXPECT_EQ(1, car.m_wheelCollide->m_numInits);
        // Init claims the wheel collide for this vehicle; one that is already marked as used makes
        // init fail.
        EXPECT_TRUE(car.m_wheelCollide->m_alreadyUsed);
        EXPECT_TRUE(car.m_vehicle->isInitialised());
    }
    {
        zvTest::CarSetup keyframed;
        keyframed.m_motionType = zvpMotion::MOTION_KEYFRAMED;
        CarWorld car(keyframed);
        zvTest::MessageCapture capture;
        car.m_vehicle->init();
        EXPECT_TRUE(capture.hasId(0x5C819B4E));
    }
    {
        CarWorld car;
        // Without a simulation, init reports the gap, creates a default one itself and still
        // succeeds. The cast gives the template a component type to deduce, which a bare null does
        // not.
        replace(car.m_vehicle->m_vehicleSimulation, static_cast<zvpVehicleSimulation*>(ZV_NULL));
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, car.m_vehicle->init());
        EXPECT_TRUE(capture.hasId(0x168A27BA));
        EXPECT_NE(ZV_NULL, dynamic_cast<zvpVehicleDefaultSimulation*>(car.m_vehicle->m_vehicleSimulation));
    }
}

TEST(zvpVehicleInstance, InitRefusesWhatWouldOverrunAndTheStepThenDoesNothing)
{
    struct Case
    {
        const char* m_what;
        // Applied to a fresh car before init. Lambdas without captures convert to this plain
        // function pointer.
        void (*m_break)(CarWorld&);
        zvUint32 m_id;
    };
    // Each row spoils one thing in an otherwise valid car. The short rows remove one of four
    // entries and the long rows add a fifth, since init wants these lists to match the wheel count
    // in both directions.
    const Case cases[] = {
        {"17 wheels",
         [](CarWorld& c)
         {
             zvpVehicleData& d = *c.m_vehicle->m_data;
             auto* s = static_cast<zvpVehicleDefaultSuspension*>(c.m_vehicle->m_suspension);
             // The parameter, suspension and spring lists grow along with the count, so these
             // agree with each other and the row is about the number 17 itself.
             while (d.m_wheelParams.getSize() < 17)
             {
                 d.m_wheelParams.pushBack(d.m_wheelParams[0]);
                 s->m_wheelParams.pushBack(s->m_wheelParams[0]);
                 s->m_wheelSpringParams.pushBack(s->m_wheelSpringParams[0]);
             }
             d.m_numWheels = 17;
         },
         0x4E345661},
        {"short suspension", [](CarWorld& c) { c.m_vehicle->m_suspension->m_wheelParams.popBack(); }, 0x4E34565F},
        {"short springs",
         [](CarWorld& c)
         { static_cast<zvpVehicleDefaultSuspension*>(c.m_vehicle->m_suspension)->m_wheelSpringParams.popBack(); },
         0x4E34565F},
        {"short brake",
         [](CarWorld& c)
         { static_cast<zvpVehicleDefaultBrake*>(c.m_vehicle->m_brake)->m_wheelBrakingProperties.popBack(); },
         0x4E34565F},
        {"long doesWheelSteer",
         [](CarWorld& c)
         { static_cast<zvpVehicleDefaultSteering*>(c.m_vehicle->m_steering)->m_doesWheelSteer.pushBack(true); },
         0x4E34565F},
        {"long wheelsTorqueRatio",
         [](CarWorld& c) {
             static_cast<zvpVehicleDefaultTransmission*>(c.m_vehicle->m_transmission)
                 ->m_wheelsTorqueRatio.pushBack(0.0f);
         },
         0x4E34565F},
        {"no wheels", [](CarWorld& c) { c.m_vehicle->m_data->m_numWheels = 0; }, 0x37C79B1E},
        {"used wheel collide", [](CarWorld& c) { c.m_wheelCollide->m_alreadyUsed = true; }, 0x4E34565E},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        CarWorld car;
        c.m_break(car);
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_FAILURE, car.m_vehicle->init());
        EXPECT_TRUE(capture.hasId(c.m_id)) << capture.text();
        EXPECT_EQ(0, car.m_wheelCollide->m_numInits) << "tested before the component is touched";
        EXPECT_FALSE(car.m_vehicle->isInitialised());
        car.m_chassis->setLinearVelocity(zvVector4f(1, 2, 3));
        car.m_vehicle->applyAction(CarWorld::stepInfo());
        EXPECT_EQ(3.0f, car.m_chassis->getLinearVelocity().getComponent<2>()) << "no step";
    }
}

TEST(zvpVehicleInstance, AStepCallsTheComponentsInOrder)
{
    CarWorld car;
    zvpVehicleInstance& v = *car.m_vehicle;
    replace(v.m_driverInput, new RecDriverInput);
    replace(v.m_steering, new RecSteering);
    replace(v.m_transmission, new RecTransmission);
    replace(v.m_engine, new RecEngine);
    replace(v.m_brake, new RecBrake);
    RecSuspension* suspension = new RecSuspension;
    // The wheel parameters are copied before the swap, because replace may destroy the old
    // suspension. Init needs them, as it refuses a suspension with too few entries.
    suspension->m_wheelParams = v.m_suspension->m_wheelParams;
    replace(v.m_suspension, suspension);
    replace(v.m_aerodynamics, new RecAerodynamics);
    replace(v.m_velocityDamper, new RecDamper);
    RecSimulation* simulation = new RecSimulation;
    replace(v.m_vehicleSimulation, simulation);
    ASSERT_EQ(ZV_SUCCESS, v.init());
    // Drops whatever was recorded before the step, so the comparison covers applyAction alone.
    s_calls.clear();
    v.applyAction(CarWorld::stepInfo());
    const std::vector<std::string> expected = {"driverInput", "transmission", "engine",    "brake",
                                               "suspension",  "aerodynamics", "simulation"};
    std::vector<std::string> order = expected;
    // Steering comes second: it reads the filtered driver input and runs before the transmission.
    order.insert(order.begin() + 1, "steering");
    EXPECT_EQ(order, s_calls);
    ASSERT_EQ(4u, simulation->m_total.size());
    // Force is the summed torque over the wheel radius of 0.4, with no contribution from the
    // suspension: (-20 + 100) / 0.4 = 200 for wheel 0, then 450, 700 and 950.
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ((-20.0f + 100.0f * zvReal(i + 1)) / 0.4f, simulation->m_total[i]) << i;

    // Outside a world every phase reports and returns.
    car.m_world->removeEntity(car.m_chassis);
    s_calls.clear();
    zvTest::MessageCapture capture;
    v.applyAction(CarWorld::stepInfo());
    v.updateBeforeCollisionDetection();
    // One report comes from applyAction and one from updateBeforeCollisionDetection, so
    // applyAction gives up after its first report instead of repeating it in later phases.
    EXPECT_EQ(2, capture.countId(0x155BFFE2));
    EXPECT_TRUE(s_calls.empty());
    v.removeFromWorld();
    EXPECT_TRUE(capture.hasId(0xA45EDDA8));
}

TEST(zvpVehicleInstance, SteeringOrientationAndSpeed)
{
    CarWorld car;
    zvpVehicleInstance& v = *car.m_vehicle;
    ASSERT_EQ(ZV_SUCCESS, v.init());
    const zvReal halfPi = 1.5707964f;
    v.m_wheelsSteeringAngle[0] = 0.0f;
    v.m_wheelsSteeringAngle[1] = halfPi;
    // With no steer flags the step keeps the angles written above. The list is emptied only now,
    // because init compares its length with the number of wheels.
    static_cast<zvpVehicleDefaultSteering*>(v.m_steering)->m_doesWheelSteer.clear();
    v.applyAction(CarWorld::stepInfo());
    const zvQuaternionf& q0 = v.m_wheelsInfo[0].m_steeringOrientationChassisSpace;
    EXPECT_TRUE(q0.getImag().allEqual<4>(zvVector4f(0, 0, 0, 1), zvSimdReal(1e-6f)));
    // d = (0, -1, 0): normalise(0, -pi/4, 0, 1).
    const zvReal a = halfPi * 0.5f, len = std::sqrt(a * a + 1.0f);
    // The half angle and 1 stand in for its sine and cosine before normalising. For 90 degrees
    // that gives about (0, -0.618, 0, 0.786), a turn of about 76 degrees; small angles come out
    // nearly exact.
    const zvQuaternionf& q1 = v.m_wheelsInfo[1].m_steeringOrientationChassisSpace;
    EXPECT_TRUE(q1.getImag().allEqual<4>(zvVector4f(0, -a / len, 0, 1 / len), zvSimdReal(1e-5f)));

    car.m_chassis->setLinearVelocity(zvVector4f(6, 0, 8));
    // The length of the velocity counts, not its forward part alone: (6, 0, 8) is 10 m/s and so 36
    // km/h, where z by itself would give 28.8.
    EXPECT_NEAR(36.0f, v.getSpeedKmh(), 1e-3f);
    EXPECT_NEAR(22.37f, v.getSpeedMph(), 1e-2f);
    car.m_chassis->setLinearVelocity(zvVector4f(0, 0, 0));
    EXPECT_EQ(0.0f, v.getSpeedKmh());
}

TEST(zvpVehicleInstance, DrivingStepsAllocateNothingAfterTheFirst)
{
    CarWorld car;
    zvpRigidBody* ground = car.newBody(0.0f, zvpMotion::MOTION_FIXED, zvVector4f(0, -0.5f, 0));
    car.m_wheelCollide->m_ground = ground;
    zvpVehicleInstance& v = *car.m_vehicle;
    ASSERT_EQ(ZV_SUCCESS, v.init());
    zvpTyremarksInfo* marks = new zvpTyremarksInfo(*v.m_data, 8);
    v.m_tyreMarks = marks;
    car.status().m_positionY = -1.0f;
    car.status().m_positionX = 0.3f;
    const zvStepInfo step = CarWorld::stepInfo();
    // The first step runs before the recording heap is installed, so buffers that grow once and
    // are then reused do not count.
    v.applyAction(step);

    // Serves as the router's heap for as long as it lives. The previous heap is saved in the
    // initialiser list, before the body replaces it, and the destructor puts it back. Being
    // declared after car, the object is destroyed first, so car is torn down with the original
    // heap in place.
    struct Heap : zvTest::RecordingAllocator
    {
        Heap() : m_saved(&zvMemoryRouter::getInstance().heap()) { zvMemoryRouter::getInstance().setHeap(this); }
        ~Heap() override { zvMemoryRouter::getInstance().setHeap(m_saved); }
        zvMemoryAllocator* m_saved;
    } heap;
    for (int i = 1; i < 1000; i++)
    {
        v.applyAction(step);
        marks->updateTyremarksInfo(step.m_deltaTime, &v);
    }
    EXPECT_TRUE(heap.m_events.empty()) << heap.m_events.size() << " heap events";
    EXPECT_EQ(0, zvMemoryRouter::getInstance().stack().numExternalAllocations());
    // Guards against an empty success: a car that stood still would say little about the
    // allocations of a driving one.
    EXPECT_GT(v.getChassis()->getLinearVelocity().getComponent<2>(), 1.0f) << "the car drives forward";
}

TEST(zvpVehicleInstance, CloneSharesTheStatelessComponents)
{
    CarWorld car;
    zvpVehicleInstance& v = *car.m_vehicle;
    ASSERT_EQ(ZV_SUCCESS, v.init());
    zvpRigidBody* other = car.newBody(1000.0f, zvpMotion::MOTION_BOX_INERTIA, zvVector4f(3, 1, 0));
    zvArray<zvpEntity*> entities;
    // The clone takes its chassis from this list, so the copy is attached to the other body and
    // not to the original chassis.
    entities.pushBack(other);
    zvArray<zvpPhantom*> phantoms;
    // Counts are compared as differences, because the absolute numbers depend on who else holds
    // the components.
    const int dataRefs = v.m_data->getReferenceCount();
    const int engineRefs = v.m_engine->getReferenceCount();
    zvpVehicleInstance* copy = static_cast<zvpVehicleInstance*>(v.clone(entities, phantoms));
    ASSERT_NE(ZV_NULL, copy);
    EXPECT_EQ(other, copy->getChassis());
    EXPECT_EQ(v.m_data, copy->m_data);
    EXPECT_EQ(dataRefs + 1, v.m_data->getReferenceCount());
    EXPECT_EQ(engineRefs + 1, v.m_engine->getReferenceCount());
    // Wheel collide, simulation and device status belong to one vehicle each, so the copy gets its
    // own. Its wheel collide is already marked as used, just as after init.
    EXPECT_NE(v.m_wheelCollide, copy->m_wheelCollide);
    EXPECT_TRUE(copy->m_wheelCollide->m_alreadyUsed);
    EXPECT_NE(v.m_vehicleSimulation, copy->m_vehicleSimulation);
    EXPECT_NE(v.m_deviceStatus, copy->m_deviceStatus);
    EXPECT_EQ(4, copy->getNumWheels());
    copy->removeReference();
    // Releasing the copy gives back the one reference it had taken on the shared data.
    EXPECT_EQ(dataRefs, v.m_data->getReferenceCount());
}

TEST(zvpVehicleInstance, WheelPoseFollowsTheSuspensionAndSpinsAboutTheAxle)
{
    CarWorld car;
    car.m_wheelCollide->m_ground = car.newBody(0.0f, zvpMotion::MOTION_FIXED, zvVector4f(0, -0.5f, 0));
    car.m_wheelCollide->m_length = 0.3f;
    zvpVehicleInstance& v = *car.m_vehicle;
    ASSERT_EQ(ZV_SUCCESS, v.init());
    v.applyAction(CarWorld::stepInfo());
    // Set after the step, because stepping advances the spin angle and the expected pose needs
    // exactly 0.5.
    v.m_wheelsInfo[0].m_spinAngle = 0.5f;
    zvVector4f position;
    zvQuaternionf rotation;
    v.computeWheelPose(*car.m_chassis, *v.m_suspension, 0, position, rotation);
    // The hard point's height of 1.0 less the suspension length of 0.3 gives 0.7. The suspension
    // points straight down, so x and z stay those of the hard point.
    EXPECT_TRUE(position.allEqual<3>(zvVector4f(-0.8f, 0.7f, 1.4f), zvSimdReal(1e-5f)));
    // The wheel's own x runs forward, its z along the axle (the chassis right axis -x), whatever the spin.
    zvVector4f axle;
    axle.setRotatedDirQuaternion(rotation, zvVector4f(0, 0, 1));
    EXPECT_TRUE(axle.allEqual<3>(zvVector4f(-1, 0, 0), zvSimdReal(1e-5f)));
    zvVector4f spun;
    spun.setRotatedDirQuaternion(rotation, zvVector4f(1, 0, 0));
    // Unspun, the wheel's x lies along world z. After a spin of 0.5 rad its z component is
    // cos(0.5), about 0.878.
    EXPECT_NEAR(std::cos(0.5f), spun.getComponent<2>(), 1e-5f) << "turned by the spin angle";

    // A negative suspension length draws the wheel at the hard point.
    v.m_wheelsInfo[0].m_currentSuspensionLength = -0.2f;
    v.computeWheelPose(*car.m_chassis, *v.m_suspension, 0, position, rotation);
    // The length is taken as 0. Used as it stands, -0.2 would put the wheel at 1.2, above the hard
    // point.
    EXPECT_NEAR(1.0f, position.getComponent<1>(), 1e-6f);
}
