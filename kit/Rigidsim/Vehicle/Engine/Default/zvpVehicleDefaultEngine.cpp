#include <Rigidsim/Vehicle/Engine/Default/zvpVehicleDefaultEngine.h>

#include <Common/Base/System/Error/zvError.h>

zvpVehicleDefaultEngine::zvpVehicleDefaultEngine()
    : m_minRPM(1000.0f), m_optRPM(4000.0f), m_maxRPM(6000.0f), m_maxTorque(800.0f), m_torqueFactorAtMinRPM(1.0f),
      m_torqueFactorAtMaxRPM(1.0f), m_resistanceFactorAtMinRPM(0.0f), m_resistanceFactorAtOptRPM(0.0f),
      m_resistanceFactorAtMaxRPM(0.0f), m_clutchSlipRPM(2000.0f)
{
}

void zvpVehicleDefaultEngine::calcEngineInfo(zvReal, const zvpVehicleInstance*,
                                             const zvpVehicleDriverInput::FilteredDriverInputOutput& input,
                                             const zvpVehicleTransmission::TransmissionOutput& transmission,
                                             EngineOutput& out)
{
    const zvReal r0 = transmission.m_transmissionRPM;
    const zvReal acc = input.m_acceleratorPedalInput;
    ZV_ASSERT(0x4E9C6766, r0 >= 0.0f,
              "The RPM passed to zvpVehicleDefaultEngine::calcEngineInfo from the transmission is negative.");

    zvReal rpm = r0;
    if (r0 < m_minRPM)
    {
        const zvReal h = m_minRPM * 0.5f;
        const zvReal s = m_clutchSlipRPM * acc;
        rpm = r0 < h ? m_minRPM + s : m_minRPM + (r0 - h) * s / (m_minRPM - h);
    }

    zvReal torque;
    const zvReal d = rpm - m_optRPM;
    if (d >= 0.0f)
    {
        if (rpm >= m_maxRPM)
        {
            rpm = m_maxRPM;
            torque = -m_resistanceFactorAtMaxRPM * m_maxTorque;
        }
        else
        {
            const zvReal u = d / (m_maxRPM - m_optRPM);
            const zvReal resistance =
                (m_resistanceFactorAtOptRPM + (m_resistanceFactorAtMaxRPM - m_resistanceFactorAtOptRPM) * u) *
                m_maxTorque;
            const zvReal drive = (1.0f + (m_torqueFactorAtMaxRPM - 1.0f) * u * u) * m_maxTorque;
            torque = drive * acc - resistance;
        }
    }
    else
    {
        const zvReal u = d / (m_minRPM - m_optRPM);
        const zvReal resistance =
            (m_resistanceFactorAtOptRPM + (m_resistanceFactorAtMinRPM - m_resistanceFactorAtOptRPM) * u) * m_maxTorque;
        const zvReal drive = (1.0f + (m_torqueFactorAtMinRPM - 1.0f) * u * u) * m_maxTorque;
        torque = r0 < m_minRPM ? drive * acc - resistance * (r0 / m_minRPM) : drive * acc - resistance;
    }
    out.m_torque = torque;
    out.m_rpm = rpm;
}
