#pragma once

// Per wheel a braking torque that at most stops the wheel's spin within the
// step, limited by the pedal; wheels block on the handbrake or once the
// pedal has stayed above their threshold long enough.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Vehicle/Brake/zvpVehicleBrake.h>

class zvpVehicleDefaultBrake : public zvpVehicleBrake
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultBrake)

    struct WheelBrakingProperties
    {
        zvReal m_maxBreakingTorque;
        /// 0..1
        zvReal m_minPedalInputToBlock;
        zvBool m_isConnectedToHandbrake;
    };

    zvpVehicleDefaultBrake();

    /// A step length at or below the float epsilon is reported and brakes with no torque.
    void calcBreakingInfo(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                          const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                          WheelBreakingOutput& breakingInfo) override;

    /// At least one per wheel.
    zvArray<WheelBrakingProperties> m_wheelBrakingProperties;
    /// Seconds the pedal must stay above a wheel's threshold before the wheel blocks.
    zvReal m_wheelsMinTimeToBlock;
};
