#pragma once

// Turns what the game writes each frame (the device status) into the
// filtered pedal, steering and reverse inputs the other components read.

#include <Common/Base/Object/zvReferencedObject.h>

class zvpVehicleInstance;

/// What the game writes; the concrete class belongs to the driver input that reads it.
class zvpVehicleDriverInputStatus : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDriverInputStatus)

    /// A new status with the same values.
    virtual zvpVehicleDriverInputStatus* clone() const = 0;
};

class zvpVehicleDriverInput : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDriverInput)

    struct FilteredDriverInputOutput
    {
        /// 0..1
        zvReal m_acceleratorPedalInput;
        /// 0..1
        zvReal m_brakePedalInput;
        /// -1..1
        zvReal m_steeringWheelInput;
        zvBool m_handbrakeOn;
        zvBool m_tryingToReverse;
    };

    virtual void filterDriverInput(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                   const zvpVehicleDriverInputStatus* deviceStatus,
                                   FilteredDriverInputOutput& filteredInputOut) = 0;
};
