#pragma once

// The analog stick driver input: a dead zone and a two-slope steering curve,
// and reverse either on a button or automatically when the driver holds the
// brake while the vehicle is nearly stopped.

#include <Rigidsim/Vehicle/DriverInput/zvpVehicleDriverInput.h>

class zvpVehicleDriverInputAnalogStatus : public zvpVehicleDriverInputStatus
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDriverInputAnalogStatus)

    /// Leaves the fields unset: the owner writes them before the first step.
    zvpVehicleDriverInputAnalogStatus() {}
    zvpVehicleDriverInputStatus* clone() const override;

    /// -1..1: steering.
    zvReal m_positionX;
    /// -1..1: negative accelerates, positive brakes.
    zvReal m_positionY;
    zvBool m_handbrakeButtonPressed;
    /// Read when automatic reverse is off.
    zvBool m_reverseButtonPressed;
};

class zvpVehicleDefaultAnalogDriverInput : public zvpVehicleDriverInput
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultAnalogDriverInput)

    /// Below 5 km/h (metres per second) a held brake turns into reverse with automatic reverse.
    static constexpr zvReal REVERSE_SPEED = 1.388889f;

    zvpVehicleDefaultAnalogDriverInput();

    /// A status that is not an analog status reads as a released stick and buttons.
    void filterDriverInput(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                           const zvpVehicleDriverInputStatus* deviceStatus,
                           FilteredDriverInputOutput& filteredInputOut) override;
    virtual zvReal calcAcceleratorInput(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                        const zvpVehicleDriverInputAnalogStatus* deviceStatus,
                                        const FilteredDriverInputOutput& filteredInputOut);
    virtual zvReal calcBrakeInput(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                  const zvpVehicleDriverInputAnalogStatus* deviceStatus,
                                  const FilteredDriverInputOutput& filteredInputOut);
    virtual zvBool calcTryingToReverse(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                       const zvpVehicleDriverInputAnalogStatus* deviceStatus,
                                       const FilteredDriverInputOutput& filteredInputOut);
    virtual zvReal calcSteeringInput(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                     const zvpVehicleDriverInputAnalogStatus* deviceStatus,
                                     const FilteredDriverInputOutput& filteredInputOut);

    /// Stick deflection where the steering curve changes slope.
    zvReal m_slopeChangePointX;
    /// Slope between the dead zone and m_slopeChangePointX.
    zvReal m_initialSlope;
    zvReal m_deadZone;
    /// Reverse is decided from speed and brake instead of the reverse button.
    zvBool m_autoReverse;

private:
    /// The stick's y, its roles swapped while reversing with automatic reverse.
    zvReal effectiveY(const zvpVehicleInstance* vehicle, const zvpVehicleDriverInputAnalogStatus* status) const;
};
