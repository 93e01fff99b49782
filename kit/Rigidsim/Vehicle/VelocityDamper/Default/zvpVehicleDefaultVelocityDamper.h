#pragma once

// Damps the chassis spin, harder above a threshold spin (after a collision).

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Vehicle/VelocityDamper/zvpVehicleVelocityDamper.h>

class zvpVehicleDefaultVelocityDamper : public zvpVehicleVelocityDamper
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultVelocityDamper)

    zvpVehicleDefaultVelocityDamper();

    void dampVelocities(zvReal deltaTime, zvpVehicleInstance& vehicle) override;
    /// The damped spin; the default simulation damps its accumulator with it.
    void dampSpin(zvReal deltaTime, zvVector4f& angularVelocity) const;

    zvReal m_normalSpinDamping;
    zvReal m_collisionSpinDamping;
    /// Radians per second.
    zvReal m_collisionThreshold;
};
