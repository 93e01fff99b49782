#pragma once

// Automatic gears with a clutch delay after each change, reverse entered
// from the first gear only, and the engine torque spread over the wheels by
// fixed shares.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Vehicle/Transmission/zvpVehicleTransmission.h>

class zvpVehicleDefaultTransmission : public zvpVehicleTransmission
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultTransmission)

    zvpVehicleDefaultTransmission();

    void updateTransmission(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                            TransmissionOutput& transmissionOut) override;
    virtual zvReal calcMainTransmittedTorque(const zvpVehicleInstance* vehicle, const TransmissionOutput& out) const;
    virtual zvReal calcTransmissionRPM(const zvpVehicleInstance* vehicle, const TransmissionOutput& out) const;
    virtual zvBool calcIsReversing(const zvpVehicleInstance* vehicle, const TransmissionOutput& out) const;
    virtual void updateCurrentGear(zvReal deltaTime, const zvpVehicleInstance* vehicle, TransmissionOutput& out);
    /// 0 without gears or with the current gear outside them.
    virtual zvReal getCurrentRatio(const zvpVehicleInstance* vehicle, const TransmissionOutput& out) const;

    /// The primary ratio that makes the engine reach maxEngineRpm at the top speed in the top gear.
    static zvReal calculatePrimaryTransmissionRatio(zvReal vehicleTopSpeedMPH, zvReal wheelRadius, zvReal maxEngineRpm,
                                                    zvReal topGearRatio);

    zvReal m_downshiftRPM;
    zvReal m_upshiftRPM;
    /// Common to every gear.
    zvReal m_primaryTransmissionRatio;
    /// Seconds without drive after a gear change.
    zvReal m_clutchDelayTime;
    /// Used negated.
    zvReal m_reverseGearRatio;
    /// Per forward gear.
    zvArray<zvReal> m_gearsRatio;
    /// Share of the torque per wheel (never more entries than wheels); should sum to 1.
    zvArray<zvReal> m_wheelsTorqueRatio;

private:
    void checkTorqueRatios() const;
};
