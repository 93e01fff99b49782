#pragma once

// The wheel on the outside of the curve turns less, so that both front
// wheels roll around one centre.

#include <Rigidsim/Vehicle/Steering/zvpVehicleSteering.h>

class zvpVehicleSteeringAckerman : public zvpVehicleSteering
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleSteeringAckerman)

    zvpVehicleSteeringAckerman();

    void updateSteering(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                        const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                        SteeringAnglesOutput& steeringOutput) override;

    /// The outer wheel's angle for the inner angle delta.
    static zvReal calcOuterAngle(zvReal delta, zvReal trackWidth, zvReal wheelBaseLength);

    zvReal m_maxSteeringAngle;
    zvReal m_maxSpeedFullSteeringAngle;
    /// Per wheel; never more entries than the vehicle has wheels.
    zvArray<zvBool> m_doesWheelSteer;
    zvReal m_trackWidth;
    zvReal m_wheelBaseLength;
};
