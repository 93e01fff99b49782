/*
 * Fills an empty vehicle instance with its components and all their tuning values. buildVehicle
 * allocates the components, stores them in the instance and then runs one setup step per
 * component. setupVehicleData has to run first, because the later steps read the wheel count it
 * writes into the shared data and the wheel radius it leaves in m_wheelRadius. Arrays indexed by
 * wheel share one order throughout: front right, front left, rear right, rear left. The instance's
 * own init comes last, once components, tuning and input status are in place.
 */
#include "VehicleSetup.h"

#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/AeroDynamics/Default/zvpVehicleDefaultAerodynamics.h>
#include <Rigidsim/Vehicle/Brake/Default/zvpVehicleDefaultBrake.h>
#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>
#include <Rigidsim/Vehicle/Engine/Default/zvpVehicleDefaultEngine.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/Suspension/Default/zvpVehicleDefaultSuspension.h>
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Rigidsim/Vehicle/VelocityDamper/Default/zvpVehicleDefaultVelocityDamper.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

void VehicleSetup::buildVehicle(zvpWorld& world, zvpVehicleInstance& vehicle)
{
    // The locals keep the concrete types, which the setup steps below take by reference to reach
    // the fields of each default component.
    zvpVehicleData* data = new zvpVehicleData;
    zvpVehicleDefaultAnalogDriverInput* driverInput = new zvpVehicleDefaultAnalogDriverInput;
    zvpVehicleDefaultSteering* steering = new zvpVehicleDefaultSteering;
    zvpVehicleDefaultEngine* engine = new zvpVehicleDefaultEngine;
    zvpVehicleDefaultTransmission* transmission = new zvpVehicleDefaultTransmission;
    zvpVehicleDefaultBrake* brake = new zvpVehicleDefaultBrake;
    zvpVehicleDefaultSuspension* suspension = new zvpVehicleDefaultSuspension;
    zvpVehicleDefaultAerodynamics* aerodynamics = new zvpVehicleDefaultAerodynamics;
    zvpVehicleDefaultVelocityDamper* velocityDamper = new zvpVehicleDefaultVelocityDamper;
    zvpVehicleRayCastWheelCollide* wheelCollide = new zvpVehicleRayCastWheelCollide;
    vehicle.m_data = data;
    vehicle.m_driverInput = driverInput;
    vehicle.m_steering = steering;
    vehicle.m_engine = engine;
    vehicle.m_transmission = transmission;
    vehicle.m_brake = brake;
    vehicle.m_suspension = suspension;
    vehicle.m_aerodynamics = aerodynamics;
    vehicle.m_velocityDamper = velocityDamper;
    vehicle.m_wheelCollide = wheelCollide;

    // The data must be filled before the tyre marks are constructed from it and before the steps
    // below size their arrays by m_numWheels.
    setupVehicleData(world, *data);
    zvpTyremarksInfo* tyreMarks = new zvpTyremarksInfo(*data, 1);
    vehicle.m_tyreMarks = tyreMarks;

    setupDriverInput(*data, *driverInput);
    setupSteering(*data, *steering);
    setupEngine(*data, *engine);
    setupTransmission(*data, *transmission);
    setupBrake(*data, *brake);
    setupSuspension(*data, *suspension);
    setupAerodynamics(*data, *aerodynamics);
    setupVelocityDamper(*data, *velocityDamper);
    setupWheelCollide(world, vehicle, *wheelCollide);
    setupTyremarks(*data, *tyreMarks);

    ZV_ASSERT(0x549ADBDC, vehicle.m_data, "vehicle.m_data");
    ZV_ASSERT(0x7708674A, vehicle.m_driverInput, "vehicle.m_driverInput");
    ZV_ASSERT(0x5A324A2D, vehicle.m_steering, "vehicle.m_steering");
    ZV_ASSERT(0x7BCB2AFF, vehicle.m_engine, "vehicle.m_engine");
    ZV_ASSERT(0x29BDDB50, vehicle.m_transmission, "vehicle.m_transmission");
    ZV_ASSERT(0x2B0323A2, vehicle.m_brake, "vehicle.m_brake");
    ZV_ASSERT(0x7A7ADE23, vehicle.m_suspension, "vehicle.m_suspension");
    ZV_ASSERT(0x6EC4D0ED, vehicle.m_aerodynamics, "vehicle.m_aerodynamics");
    ZV_ASSERT(0x67161206, vehicle.m_wheelCollide, "vehicle.m_wheelCollide");
    ZV_ASSERT(0x295015F1, vehicle.m_tyreMarks, "vehicle.m_tyreMarks");

    // Input starts neutral: steering centred, no pedal, both buttons up. The status is the analog
    // kind, to match the analog driver input chosen above.
    zvpVehicleDriverInputAnalogStatus* status = new zvpVehicleDriverInputAnalogStatus;
    status->m_positionX = 0.0f;
    status->m_positionY = 0.0f;
    status->m_handbrakeButtonPressed = false;
    status->m_reverseButtonPressed = false;
    vehicle.m_deviceStatus = status;

    vehicle.init();
}

void VehicleSetup::setupVehicleData(zvpWorld& world, zvpVehicleData& data)
{
    // The world is needed only for its gravity, so the read mark covers just that access.
    world.markForRead();
    data.m_gravity = world.m_gravity;
    world.unmarkForRead();

    // Kept in a member because setupTransmission and setupSuspension read it later; called before
    // this point they would compute with a radius of 0.
    m_wheelRadius = 0.36479f;
    // The column order carries the meaning: up, forward, right. Swapping two columns would change
    // what the vehicle takes for its own axes while the chassis body stays as it is.
    data.m_chassisOrientation.setColumn<0>(m_up);
    data.m_chassisOrientation.setColumn<1>(m_forward);
    data.m_chassisOrientation.setColumn<2>(m_right);
    data.m_frictionEqualizer = 0.5f;
    data.m_torqueRollFactor = 0.525f;
    data.m_torquePitchFactor = 0.6f;
    data.m_torqueYawFactor = 0.55f;
    data.m_chassisUnitInertiaYaw = 1.0f;
    data.m_chassisUnitInertiaRoll = 1.0f;
    data.m_chassisUnitInertiaPitch = 1.0f;
    data.m_extraTorqueFactor = -40000.0f;
    data.m_maxVelocityForPositionalFriction = 10.0f;
    data.m_numWheels = 4;

    // Front right, front left, rear right, rear left.
    data.m_wheelParams.setSize(data.m_numWheels);
    const zvInt8 axles[4] = {0, 0, 1, 1};
    const zvReal frictions[4] = {2.1f, 2.1f, 2.05f, 2.05f};
    const zvReal slipAngles[4] = {0.1f, 0.1f, 0.0f, 0.0f};
    // The bound is a literal because the three tables hold four entries; another m_numWheels needs
    // longer tables and a new bound here.
    for (int i = 0; i < 4; i++)
    {
        data.m_wheelParams[i].m_axle = axles[i];
        data.m_wheelParams[i].m_friction = frictions[i];
        data.m_wheelParams[i].m_slipAngle = slipAngles[i];
    }
    // Only x, y and z enter the length. A gravity of 9.81 would give each wheel a contact
    // acceleration limit of 19.62 below.
    const zvReal gravityLength = data.m_gravity.length<3>().getReal();
    for (int i = 0; i < data.m_numWheels; i++)
    {
        zvpVehicleData::WheelComponentParams& wheel = data.m_wheelParams[i];
        wheel.m_radius = m_wheelRadius;
        wheel.m_width = 0.2f;
        wheel.m_mass = 10.0f;
        wheel.m_viscosityFriction = 0.0f;
        // Reads the friction set by the loop above, so that loop must run first: 2 * 2.1 = 4.2 for
        // the front wheels, 2 * 2.05 = 4.1 for the rear.
        wheel.m_maxFriction = 2.0f * wheel.m_friction;
        wheel.m_forceFeedbackMultiplier = 0.1f;
        wheel.m_maxContactBodyAcceleration = 2.0f * gravityLength;
    }
}

void VehicleSetup::setupDriverInput(const zvpVehicleData&, zvpVehicleDefaultAnalogDriverInput& driverInput)
{
    // The steering response has two slopes. Up to an input of 0.8 it rises by 0.7, reaching 0.8 *
    // 0.7 = 0.56; the remaining 0.44 comes in the last 0.2, so small corrections stay gentle.
    driverInput.m_slopeChangePointX = 0.8f;
    driverInput.m_initialSlope = 0.7f;
    driverInput.m_deadZone = 0.0f;
    driverInput.m_autoReverse = true;
}

void VehicleSetup::setupSteering(const zvpVehicleData& data, zvpVehicleDefaultSteering& steering)
{
    // 40 degrees in radians.
    steering.m_maxSteeringAngle = 0.69813174f;
    steering.m_maxSpeedFullSteeringAngle = 35.666668f;
    steering.m_doesWheelSteer.setSize(data.m_numWheels);
    steering.m_doesWheelSteer[0] = true;
    steering.m_doesWheelSteer[1] = true;
    steering.m_doesWheelSteer[2] = false;
    steering.m_doesWheelSteer[3] = false;
}

void VehicleSetup::setupEngine(const zvpVehicleData&, zvpVehicleDefaultEngine& engine)
{
    engine.m_minRPM = 1000.0f;
    engine.m_optRPM = 5350.0f;
    engine.m_maxRPM = 6350.0f;
    // Peak torque, reached at m_optRPM. The factors of 0.8 below leave 800 at both the minimum and
    // the maximum engine speed.
    engine.m_maxTorque = 1000.0f;
    engine.m_torqueFactorAtMinRPM = 0.8f;
    engine.m_torqueFactorAtMaxRPM = 0.8f;
    engine.m_resistanceFactorAtMinRPM = 0.05f;
    engine.m_resistanceFactorAtOptRPM = 0.1f;
    engine.m_resistanceFactorAtMaxRPM = 0.3f;
}

void VehicleSetup::setupTransmission(const zvpVehicleData& data, zvpVehicleDefaultTransmission& transmission)
{
    const zvReal gears[5] = {4.0f, 3.0f, 2.5f, 1.5f, 1.0f};
    transmission.m_gearsRatio.setSize(5);
    transmission.m_wheelsTorqueRatio.setSize(data.m_numWheels);
    // An upshift must land above the downshift limit, or the gearbox would hunt between two gears.
    // The widest step is third to fourth: 4500 * 1.5 / 2.5 = 2700, still above 2500. Check this
    // again when changing a ratio or either limit.
    transmission.m_downshiftRPM = 2500.0f;
    transmission.m_upshiftRPM = 4500.0f;
    transmission.m_clutchDelayTime = 0.0f;
    transmission.m_reverseGearRatio = 1.0f;
    for (int i = 0; i < 5; i++)
    {
        transmission.m_gearsRatio[i] = gears[i];
    }
    // The shares add up to 1: 40 percent of the torque goes to the front axle, 60 percent to the
    // rear.
    const zvReal torqueRatios[4] = {0.2f, 0.2f, 0.3f, 0.3f};
    for (int i = 0; i < 4; i++)
    {
        transmission.m_wheelsTorqueRatio[i] = torqueRatios[i];
    }
    // Must follow the gear loop, since it reads the top gear's ratio, and setupVehicleData, which
    // sets the radius. The 6350 repeats m_maxRPM from setupEngine; change both together.
    transmission.m_primaryTransmissionRatio = zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio(
        146.0f, m_wheelRadius, 6350.0f, transmission.m_gearsRatio[4]);
}

void VehicleSetup::setupBrake(const zvpVehicleData& data, zvpVehicleDefaultBrake& brake)
{
    brake.m_wheelBrakingProperties.setSize(data.m_numWheels);
    for (int i = 0; i < data.m_numWheels; i++)
    {
        zvpVehicleDefaultBrake::WheelBrakingProperties& wheel = brake.m_wheelBrakingProperties[i];
        wheel.m_maxBreakingTorque = 1500.0f;
        wheel.m_minPedalInputToBlock = 0.9f;
    }
    // The handbrake holds the rear wheels.
    brake.m_wheelBrakingProperties[0].m_isConnectedToHandbrake = false;
    brake.m_wheelBrakingProperties[1].m_isConnectedToHandbrake = false;
    brake.m_wheelBrakingProperties[2].m_isConnectedToHandbrake = true;
    brake.m_wheelBrakingProperties[3].m_isConnectedToHandbrake = true;
    // With a minimum time this long the pedal in practice does not lock a wheel, even when pressed
    // beyond the 0.9 threshold above.
    brake.m_wheelsMinTimeToBlock = 1000.0f;
}

void VehicleSetup::setupSuspension(const zvpVehicleData& data, zvpVehicleDefaultSuspension& suspension)
{
    suspension.m_wheelParams.setSize(data.m_numWheels);
    suspension.m_wheelSpringParams.setSize(data.m_numWheels);
    for (int i = 0; i < data.m_numWheels; i++)
    {
        // 0.36479 + 0.1 = 0.46479 at rest length, measured from the hardpoint down to the wheel's
        // centre.
        suspension.m_wheelParams[i].m_length = m_wheelRadius + 0.1f;
        suspension.m_wheelSpringParams[i].m_strength = 50.0f;
        suspension.m_wheelSpringParams[i].m_dampingCompression = 3.0f;
        suspension.m_wheelSpringParams[i].m_dampingRelaxation = 3.0f;
    }
    // Chassis space: x forward, -y right, z up.
    const zvReal h = 2.0f * m_wheelRadius;
    // The hardpoints sit 2 * 0.36479 = 0.72958 above the chassis origin. At full suspension length
    // a wheel's centre is at 0.72958 - 0.46479 = 0.26479 and its lowest point 0.1 below the
    // origin, which is the room the springs have before the origin reaches the ground.
    suspension.m_wheelParams[0].m_hardpointChassisSpace.set(1.5728f, -0.7982f, h);
    suspension.m_wheelParams[1].m_hardpointChassisSpace.set(1.5728f, 0.80208f, h);
    suspension.m_wheelParams[2].m_hardpointChassisSpace.set(-1.48223f, -0.7982f, h);
    suspension.m_wheelParams[3].m_hardpointChassisSpace.set(-1.48223f, 0.80208f, h);
    zvVector4f down;
    // The suspension direction follows the up axis given to the constructor, but the hardpoints
    // above are literals written for z up, so another axis would need new ones.
    down.setNeg<4>(m_up);
    for (int i = 0; i < data.m_numWheels; i++)
    {
        suspension.m_wheelParams[i].m_directionChassisSpace = down;
    }
}

void VehicleSetup::setupAerodynamics(const zvpVehicleData&, zvpVehicleDefaultAerodynamics& aerodynamics)
{
    aerodynamics.m_airDensity = 1.3f;
    aerodynamics.m_frontalArea = 1.0f;
    aerodynamics.m_dragCoefficient = 0.5f;
    // Negative lift presses the car down harder as it gets faster, while the extra gravity below
    // is a constant 5 against m_up, provided m_up has unit length.
    aerodynamics.m_liftCoefficient = -0.3f;
    aerodynamics.m_extraGravityws.setMul(m_up, zvSimdReal(-5.0f));
}

void VehicleSetup::setupVelocityDamper(const zvpVehicleData&, zvpVehicleDefaultVelocityDamper& velocityDamper)
{
    // Ordinary spin is left undamped; the collision damping takes over once the chassis spins
    // faster than the threshold.
    velocityDamper.m_normalSpinDamping = 0.0f;
    velocityDamper.m_collisionSpinDamping = 4.0f;
    velocityDamper.m_collisionThreshold = 1.0f;
}

void VehicleSetup::setupWheelCollide(const zvpWorld&, const zvpVehicleInstance& vehicle,
                                     zvpVehicleRayCastWheelCollide& wheelCollide)
{
    // The vehicle must already have its chassis body, and the calling thread needs read access to
    // it. The wheels' rays take over the chassis's collision filter, so they hit what the chassis
    // may hit. The value is read once: a later change to the body's filter has to be repeated
    // here.
    const zvpRigidBody* chassis = vehicle.getChassis();
    chassis->checkReadAccess();
    wheelCollide.m_wheelCollisionFilterInfo = chassis->getCollidable()->getBroadPhaseHandle()->getCollisionFilterInfo();
}

void VehicleSetup::setupTyremarks(const zvpVehicleData&, zvpTyremarksInfo& tyreMarks)
{
    // Skid energy between these two bounds sets how strong a mark becomes.
    tyreMarks.m_minTyremarkEnergy = 10.0f;
    tyreMarks.m_maxTyremarkEnergy = 1000.0f;
}
