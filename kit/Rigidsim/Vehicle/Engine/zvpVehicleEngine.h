#pragma once

// Turns the transmission's rpm and the accelerator into an engine torque.

#include <Rigidsim/Vehicle/DriverInput/zvpVehicleDriverInput.h>
#include <Rigidsim/Vehicle/Transmission/zvpVehicleTransmission.h>

class zvpVehicleEngine : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleEngine)

    struct EngineOutput
    {
        zvReal m_torque;
        zvReal m_rpm;
    };

    virtual void calcEngineInfo(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                                const zvpVehicleTransmission::TransmissionOutput& transmissionInfo,
                                EngineOutput& engineOutput) = 0;
};
