#pragma once

// Drag along the chassis forward axis, lift along its up axis, and an extra
// gravity in world space.

#include <Rigidsim/Vehicle/AeroDynamics/zvpVehicleAerodynamics.h>

class zvpVehicleDefaultAerodynamics : public zvpVehicleAerodynamics
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultAerodynamics)

    zvpVehicleDefaultAerodynamics();

    void computeAerodynamicsDrag(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                 AerodynamicsDragOutput& dragInfoOut) override;
    /// Along the forward axis at the signed forward speed.
    virtual zvReal calcDragForce(zvReal speed) const;
    virtual zvReal calcLiftForce(zvReal speed) const;

    zvReal m_airDensity;
    zvReal m_frontalArea;
    zvReal m_dragCoefficient;
    /// Negative for down force.
    zvReal m_liftCoefficient;
    /// Additional acceleration, world space.
    zvVector4f m_extraGravityws;
};
