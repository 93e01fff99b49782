#pragma once

// Turns the filtered steering input into the main steering angle and an
// angle per wheel.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Rigidsim/Vehicle/DriverInput/zvpVehicleDriverInput.h>

class zvpVehicleSteering : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleSteering)

    struct SteeringAnglesOutput
    {
        /// Radians.
        zvReal m_mainSteeringAngle;
        zvReal m_mainSteeringAngleAssumingNoReduction;
        zvInplaceArray<zvReal, 32> m_wheelsSteeringAngle;
    };

    virtual void updateSteering(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                                SteeringAnglesOutput& steeringOutput) = 0;
};
