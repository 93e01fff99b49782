#pragma once

// A torque curve over the rpm: full torque at optRPM, shaped towards minRPM
// and maxRPM, a clutch that lets the engine rise above idle at standstill,
// engine braking and a limiter at maxRPM.

#include <Rigidsim/Vehicle/Engine/zvpVehicleEngine.h>

class zvpVehicleDefaultEngine : public zvpVehicleEngine
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultEngine)

    zvpVehicleDefaultEngine();

    void calcEngineInfo(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                        const zvpVehicleDriverInput::FilteredDriverInputOutput& filteredInfoOutput,
                        const zvpVehicleTransmission::TransmissionOutput& transmissionInfo,
                        EngineOutput& engineOutput) override;

    /// Idle.
    zvReal m_minRPM;
    /// Where the torque is m_maxTorque.
    zvReal m_optRPM;
    /// Limiter.
    zvReal m_maxRPM;
    zvReal m_maxTorque;
    zvReal m_torqueFactorAtMinRPM;
    zvReal m_torqueFactorAtMaxRPM;
    /// Engine braking factors.
    zvReal m_resistanceFactorAtMinRPM;
    zvReal m_resistanceFactorAtOptRPM;
    zvReal m_resistanceFactorAtMaxRPM;
    /// How far the clutch lets the engine rise above m_minRPM at full accelerator.
    zvReal m_clutchSlipRPM;
};
