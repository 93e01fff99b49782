#pragma once

// A spring and a damper per wheel, both per unit of chassis mass.

#include <Rigidsim/Vehicle/Suspension/zvpVehicleSuspension.h>

class zvpVehicleDefaultSuspension : public zvpVehicleSuspension
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultSuspension)

    struct WheelSpringSuspensionParameters
    {
        zvReal m_strength;
        zvReal m_dampingCompression;
        zvReal m_dampingRelaxation;
    };

    void computeSuspensionForces(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                 const zvpVehicleWheelCollide::CollisionDetectionWheelOutput* collisionOutputs,
                                 zvArray<zvReal>& suspensionForceAtWheel) override;

    /// One per wheel.
    zvArray<WheelSpringSuspensionParameters> m_wheelSpringParams;
};
