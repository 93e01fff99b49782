#pragma once

// Turns the brake pedal and the handbrake into a braking torque per wheel
// and blocks wheels.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Rigidsim/Vehicle/DriverInput/zvpVehicleDriverInput.h>

class zvpVehicleBrake : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleBrake)

    struct WheelBreakingOutput
    {
        zvInplaceArray<zvReal, 32> m_brakingTorque;
        zvInplaceArray<zvBool, 32> m_isFixed;
        /// Seconds.
        zvReal m_wheelsTimeSinceMaxPedalInput;
    };

    virtual void calcBreakingInfo(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                  const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                                  WheelBreakingOutput& breakingInfo) = 0;
};
