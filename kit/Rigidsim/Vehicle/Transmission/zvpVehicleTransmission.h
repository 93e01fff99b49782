#pragma once

// Decides the gear, the clutch delay and reverse, derives the engine speed
// from the wheel spin and spreads the engine torque over the wheels.

#include <Common/Base/Object/zvReferencedObject.h>

class zvpVehicleInstance;

class zvpVehicleTransmission : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleTransmission)

    struct TransmissionOutput
    {
        zvReal m_transmissionRPM;
        zvReal m_mainTransmittedTorque;
        /// One per wheel, storage supplied by the caller.
        zvReal* m_wheelsTransmittedTorque;
        zvInt8 m_numWheelsTramsmittedTorque;
        zvBool m_isReversing;
        zvInt8 m_currentGear;
        zvBool m_delayed;
        /// Seconds.
        zvReal m_clutchDelayCountdown;
    };

    virtual void updateTransmission(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                    TransmissionOutput& transmissionOut) = 0;
};
