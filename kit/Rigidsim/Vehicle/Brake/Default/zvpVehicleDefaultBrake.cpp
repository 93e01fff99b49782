#include <Rigidsim/Vehicle/Brake/Default/zvpVehicleDefaultBrake.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cmath>

zvpVehicleDefaultBrake::zvpVehicleDefaultBrake() : m_wheelsMinTimeToBlock(0.0f) {}

void zvpVehicleDefaultBrake::calcBreakingInfo(zvReal dt, const zvpVehicleInstance* vehicle,
                                              const zvpVehicleDriverInput::FilteredDriverInputOutput& input,
                                              WheelBreakingOutput& out)
{
    const zvReal b = input.m_brakePedalInput;
    const bool validStep = dt > 1.1920929e-07f;
    ZV_ASSERT(0xAD45DEE3, validStep, "Non-zero deltaTime required for zvpVehicleDefaultBrake::calcBreakingInfo.");
    bool anyAbove = false;
    const int numWheels = vehicle->getNumWheels();
    for (int i = 0; i < numWheels; i++)
    {
        const WheelBrakingProperties& props = m_wheelBrakingProperties[i];
        const zvpVehicleData::WheelComponentParams& wheel = vehicle->m_data->m_wheelParams[i];
        out.m_isFixed[i] = input.m_handbrakeOn && props.m_isConnectedToHandbrake;
        anyAbove |= b > props.m_minPedalInputToBlock;
        zvReal torque = 0.0f;
        if (validStep)
        {
            torque = -(wheel.m_mass * wheel.m_radius * vehicle->m_wheelsInfo[i].m_spinVelocity / dt) * wheel.m_radius;
            const zvReal limit = b * props.m_maxBreakingTorque;
            if (std::fabs(torque) > limit)
                torque = torque < 0.0f ? -limit : limit;
        }
        out.m_brakingTorque[i] = torque;
    }
    if (!anyAbove)
    {
        out.m_wheelsTimeSinceMaxPedalInput = 0.0f;
        return;
    }
    if (out.m_wheelsTimeSinceMaxPedalInput < m_wheelsMinTimeToBlock)
    {
        out.m_wheelsTimeSinceMaxPedalInput += dt;
        return;
    }
    for (int i = 0; i < numWheels; i++)
        if (b > m_wheelBrakingProperties[i].m_minPedalInputToBlock)
            out.m_isFixed[i] = true;
}
