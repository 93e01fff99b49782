/*
 * Damps the chassis's spin by a factor linear in the time step, with one coefficient up to a
 * threshold angular speed and another above it.
 */
#include <Rigidsim/Vehicle/VelocityDamper/Default/zvpVehicleDefaultVelocityDamper.h>

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

zvpVehicleDefaultVelocityDamper::zvpVehicleDefaultVelocityDamper()
    : m_normalSpinDamping(0.0f), m_collisionSpinDamping(0.0f), m_collisionThreshold(1.0f)
{
}

void zvpVehicleDefaultVelocityDamper::dampSpin(zvReal dt, zvVector4f& w) const
{
    const bool normal = w.lengthSquared<3>().getReal() <= m_collisionThreshold * m_collisionThreshold;
    const zvReal f = 1.0f - (normal ? m_normalSpinDamping : m_collisionSpinDamping) * dt;
    // Damping 5 over a step of 0.25 gives a factor of -0.25; holding it at 0 stops the spin
    // instead of reversing it.
    w.mul(zvSimdReal(f > 0.0f ? f : 0.0f));
}

void zvpVehicleDefaultVelocityDamper::dampVelocities(zvReal dt, zvpVehicleInstance& vehicle)
{
    zvVector4f w = vehicle.getChassis()->getAngularVelocity();
    dampSpin(dt, w);
    vehicle.getChassis()->setAngularVelocity(w);
}
