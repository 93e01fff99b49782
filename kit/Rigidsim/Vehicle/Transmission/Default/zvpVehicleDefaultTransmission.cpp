/*
 * Runs one transmission step on an output record that also carries state, the gear and the clutch
 * delay, from step to step. Reverse is settled first, because the gear ratio depends on it; torque
 * and engine speed then use that ratio. The gear is changed last, from the engine speed just
 * computed, so a shift first affects the torque in the next step.
 */
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cmath>

namespace
{
    /// Radians per second to revolutions per minute.
    constexpr zvReal RPM_PER_RAD_S = 60.0f * 0.15915494f;
} // namespace

// With a primary ratio of 0 every gear ratio comes out as 0, so no torque is passed on until the
// ratios are set.
zvpVehicleDefaultTransmission::zvpVehicleDefaultTransmission()
    : m_downshiftRPM(0.0f), m_upshiftRPM(0.0f), m_primaryTransmissionRatio(0.0f), m_clutchDelayTime(0.0f),
      m_reverseGearRatio(0.0f)
{
}

void zvpVehicleDefaultTransmission::checkTorqueRatios() const
{
    zvReal sum = 0.0f;
    for (zvReal r : m_wheelsTorqueRatio)
        sum += r;
    // The shares are only checked, not normalised: shares summing to 0.9 pass on 90 percent of the
    // torque.
    ZV_WARN_IF(std::fabs(sum - 1.0f) > 0.001f, 0x62D0B819,
               "Total wheel torque ratio differs from recommended value of 1.0f.");
}

void zvpVehicleDefaultTransmission::updateTransmission(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                                       TransmissionOutput& out)
{
    checkTorqueRatios();
    out.m_isReversing = calcIsReversing(vehicle, out);
    out.m_mainTransmittedTorque = calcMainTransmittedTorque(vehicle, out);
    out.m_transmissionRPM = calcTransmissionRPM(vehicle, out);
    for (int i = 0; i < m_wheelsTorqueRatio.getSize(); i++)
        out.m_wheelsTransmittedTorque[i] = m_wheelsTorqueRatio[i] * out.m_mainTransmittedTorque;
    updateCurrentGear(deltaTime, vehicle, out);
}

zvReal zvpVehicleDefaultTransmission::calcMainTransmittedTorque(const zvpVehicleInstance* vehicle,
                                                                const TransmissionOutput& out) const
{
    // The delay flag was left by an earlier step; while it is set the wheels get no engine torque.
    return out.m_delayed ? 0.0f : vehicle->m_torque * getCurrentRatio(vehicle, out);
}

zvReal zvpVehicleDefaultTransmission::calcTransmissionRPM(const zvpVehicleInstance* vehicle,
                                                          const TransmissionOutput& out) const
{
    checkTorqueRatios();
    zvReal sum = 0.0f;
    // Two wheels with shares of 0.5 at 50 rad/s give about 477 rpm; a total ratio of 12 makes that
    // about 5730 engine rpm.
    for (int i = 0; i < m_wheelsTorqueRatio.getSize(); i++)
        sum += m_wheelsTorqueRatio[i] * vehicle->m_wheelsInfo[i].m_noSlipIdealSpinVelocity * RPM_PER_RAD_S;
    const zvReal rpm = getCurrentRatio(vehicle, out) * sum;
    // In reverse the negative ratio and the backward spin multiply to a positive speed. Rolling
    // against the engaged gear would give a negative one, which becomes 0.
    return rpm > 0.0f ? rpm : 0.0f;
}

zvBool zvpVehicleDefaultTransmission::calcIsReversing(const zvpVehicleInstance* vehicle,
                                                      const TransmissionOutput& out) const
{
    // Gear 0 is the first forward gear. In a higher gear a request to reverse has no effect until
    // downshifts have brought the gear to 0.
    return vehicle->m_tryingToReverse && out.m_currentGear <= 0;
}

void zvpVehicleDefaultTransmission::updateCurrentGear(zvReal deltaTime, const zvpVehicleInstance*,
                                                      TransmissionOutput& out)
{
    out.m_clutchDelayCountdown -= deltaTime;
    // This runs after the torque was computed, so even a delay time of 0 costs one step without
    // drive after a shift.
    if (out.m_delayed && out.m_clutchDelayCountdown <= 0.0f)
        out.m_delayed = false;
    // Leaving here keeps the gear unchanged in reverse, while the countdown above still runs.
    if (out.m_isReversing)
        return;
    const auto shift = [&](int by)
    {
        out.m_currentGear = zvInt8(out.m_currentGear + by);
        out.m_clutchDelayCountdown = m_clutchDelayTime;
        out.m_delayed = true;
    };
    if (out.m_transmissionRPM < m_downshiftRPM && out.m_currentGear > 0)
        shift(-1);
    // The bound keeps the gear a valid index into the ratios: with five gears, gear 4 is the last.
    if (out.m_transmissionRPM > m_upshiftRPM && out.m_currentGear + 1 < m_gearsRatio.getSize())
        shift(1);
}

zvReal zvpVehicleDefaultTransmission::getCurrentRatio(const zvpVehicleInstance*, const TransmissionOutput& out) const
{
    if (out.m_isReversing)
        return m_primaryTransmissionRatio * -m_reverseGearRatio;
    // Also covers an empty ratio list, where even gear 0 is out of range; a ratio of 0 gives
    // neither torque nor engine speed.
    if (out.m_currentGear < 0 || out.m_currentGear >= m_gearsRatio.getSize())
        return 0.0f;
    return m_primaryTransmissionRatio * m_gearsRatio[out.m_currentGear];
}

zvReal zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio(zvReal vehicleTopSpeedMPH, zvReal wheelRadius,
                                                                        zvReal maxEngineRpm, zvReal topGearRatio)
{
    ZV_ASSERT(0x2A408C39, vehicleTopSpeedMPH > 0.0f,
              "Invalid vehicleTopSpeedMPH passed to zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio");
    ZV_ASSERT(0x413737FF, wheelRadius > 0.0f,
              "Invalid wheelRadius passed to zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio");
    ZV_ASSERT(0x5FDC2F33, maxEngineRpm > 0.0f,
              "Invalid maxEngineRpm passed to zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio");
    ZV_ASSERT(0x79FAA2D6, topGearRatio > 0.0f,
              "Invalid topGearRatio passed to zvpVehicleDefaultTransmission::calculatePrimaryTransmissionRatio");
    // Miles per hour to metres per second, then to wheel rpm, so the radius is in metres. At 100
    // mph and radius 0.4 the wheel turns at about 1067 rpm; 6000 engine rpm and a top gear of 1
    // then give a ratio of about 5.62.
    const zvReal wheelRpm = (vehicleTopSpeedMPH * 1.609f * 0.2777778f / wheelRadius) * 60.0f * 0.15915494f;
    return maxEngineRpm / wheelRpm / topGearRatio;
}
