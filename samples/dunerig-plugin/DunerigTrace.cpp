/*
 * Writes the vehicle's state for one frame to the run trace as named text fields. It changes
 * nothing, and the game calls it after update(), so it shows the values just set.
 */
#include "Vehicle.h"

#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Effects/OrvScreenMask.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VScriptedRun.h>

#include <cstdio>
#include <string>

namespace
{
    std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0, double d = 0.0)
    {
        // Arguments arrive as doubles, so patterns need floating-point conversions, even for whole
        // numbers. Longer text is cut to fit the buffer.
        char text[128];
        std::snprintf(text, sizeof(text), pattern, a, b, c, d);
        return text;
    }
} // namespace

void Vehicle::traceFrame() const
{
    if (m_chassis)
    {
        const zvvVec3 p = m_chassis->GetPosition();
        VTrace::AddField("chassis", format("%.2f,%.2f,%.2f", p.x, p.y, p.z));
    }
    // The chassis position is traced even without a physics vehicle; the fields below need one.
    if (!m_vehicle)
    {
        return;
    }
    VTrace::AddField("mph", format("%.2f", getSpeedMph()));
    VTrace::AddField("rpm", format("%.0f", m_vehicle->getEngineRpm()));
    // Gears count from 0 inside the vehicle, so gear 0 is shown as 1.
    VTrace::AddField("gear", m_vehicle->m_isReversing ? "R" : format("%.0f", m_vehicle->m_currentGear + 1));
    float length[4], skid[4];
    std::string pauses;
    for (int i = 0; i < 4; ++i)
    {
        length[i] = m_vehicle->m_wheelsInfo[i].m_currentSuspensionLength;
        // The same value that updateWheels() compares with 0.1 to switch the effects.
        skid[i] = m_vehicle->m_tyreMarks
                      ? m_vehicle->m_tyreMarks->m_tyremarksWheel[i]->getTyremarkPoint(0).m_pointLeft.getComponent<3>()
                      : 0.0f;
        // One letter per wheel, such as "pprr"; a missing dust effect also shows as 'r'.
        pauses += m_dustTrail[i] && m_dustTrail[i]->IsPaused() ? 'p' : 'r';
    }
    VTrace::AddField("suspension", format("%.3f,%.3f,%.3f,%.3f", length[0], length[1], length[2], length[3]));
    VTrace::AddField("skid", format("%.3f,%.3f,%.3f,%.3f", skid[0], skid[1], skid[2], skid[3]));
    VTrace::AddField("effects", pauses);
    VTrace::AddField("pitch", format("%.3f", m_enginePitch));
    if (m_speedArrowMask)
    {
        VTrace::AddField("needle", format("%.1f", m_speedArrowMask->GetRotationAngle()));
    }
}
