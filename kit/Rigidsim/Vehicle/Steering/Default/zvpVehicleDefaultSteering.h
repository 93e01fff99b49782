#pragma once

// Every steering wheel turns by the main angle, reduced at speed.

#include <Rigidsim/Vehicle/Steering/zvpVehicleSteering.h>

class zvpVehicleDefaultSteering : public zvpVehicleSteering
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultSteering)

    zvpVehicleDefaultSteering();

    void updateSteering(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                        const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                        SteeringAnglesOutput& steeringOutput) override;
    virtual void calcMainSteeringAngle(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                       const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                                       SteeringAnglesOutput& steeringOutput);

    /// The main angle at full input, scaled by the input and reduced above a forward speed of
    /// maxSpeedFullSteeringAngle by the square of their ratio. Shared with the Ackerman steering.
    static void calcMainAngle(const zvpVehicleInstance* vehicle, zvReal input, zvReal maxSteeringAngle,
                              zvReal maxSpeedFullSteeringAngle, SteeringAnglesOutput& steeringOutput);

    /// Radians at full input.
    zvReal m_maxSteeringAngle;
    /// Forward speed (world units per second) up to which the full angle is allowed.
    zvReal m_maxSpeedFullSteeringAngle;
    /// Per wheel; never more entries than the vehicle has wheels.
    zvArray<zvBool> m_doesWheelSteer;
};
