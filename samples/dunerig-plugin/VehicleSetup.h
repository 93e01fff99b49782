#pragma once

// Turns an empty vehicle into the game's car: one component of each kind, every
// tuning value, the device status the game writes each frame, then init.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpVehicleInstance;
class zvpVehicleData;
class zvpVehicleDefaultAnalogDriverInput;
class zvpVehicleDefaultSteering;
class zvpVehicleDefaultEngine;
class zvpVehicleDefaultTransmission;
class zvpVehicleDefaultBrake;
class zvpVehicleDefaultSuspension;
class zvpVehicleDefaultAerodynamics;
class zvpVehicleDefaultVelocityDamper;
class zvpVehicleRayCastWheelCollide;
class zvpTyremarksInfo;
class zvpWorld;

class VehicleSetup
{
public:
    /// The chassis axes in chassis space.
    VehicleSetup(const zvVector4f& up, const zvVector4f& forward, const zvVector4f& right)
        : m_up(up), m_forward(forward), m_right(right)
    {
    }

    /// The caller holds the world's write mark; on return the vehicle is
    /// initialised but not in the world.
    void buildVehicle(zvpWorld& world, zvpVehicleInstance& vehicle);

    void setupVehicleData(zvpWorld& world, zvpVehicleData& data);
    void setupDriverInput(const zvpVehicleData& data, zvpVehicleDefaultAnalogDriverInput& driverInput);
    void setupSteering(const zvpVehicleData& data, zvpVehicleDefaultSteering& steering);
    void setupEngine(const zvpVehicleData& data, zvpVehicleDefaultEngine& engine);
    void setupTransmission(const zvpVehicleData& data, zvpVehicleDefaultTransmission& transmission);
    void setupBrake(const zvpVehicleData& data, zvpVehicleDefaultBrake& brake);
    void setupSuspension(const zvpVehicleData& data, zvpVehicleDefaultSuspension& suspension);
    void setupAerodynamics(const zvpVehicleData& data, zvpVehicleDefaultAerodynamics& aerodynamics);
    void setupVelocityDamper(const zvpVehicleData& data, zvpVehicleDefaultVelocityDamper& velocityDamper);
    void setupWheelCollide(const zvpWorld& world, const zvpVehicleInstance& vehicle,
                           zvpVehicleRayCastWheelCollide& wheelCollide);
    void setupTyremarks(const zvpVehicleData& data, zvpTyremarksInfo& tyreMarks);

    /// Set by setupVehicleData; the later steps read it.
    zvReal m_wheelRadius = 0.0f;
    zvVector4f m_up;
    zvVector4f m_forward;
    zvVector4f m_right;
};
