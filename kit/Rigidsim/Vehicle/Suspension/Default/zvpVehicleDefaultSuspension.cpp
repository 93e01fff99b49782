/*
 * Computes each wheel's suspension force from its spring compression and closing speed, scaled by
 * chassis mass, with 0 for a wheel that has no contact body.
 */
#include <Rigidsim/Vehicle/Suspension/Default/zvpVehicleDefaultSuspension.h>

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

void zvpVehicleDefaultSuspension::computeSuspensionForces(
    zvReal, const zvpVehicleInstance* vehicle,
    const zvpVehicleWheelCollide::CollisionDetectionWheelOutput* collisionOutputs, zvArray<zvReal>& forces)
{
    const zvReal m = vehicle->getChassis()->getMass();
    for (int i = 0; i < vehicle->getNumWheels(); i++)
    {
        const zvpVehicleWheelCollide::CollisionDetectionWheelOutput& o = collisionOutputs[i];
        if (o.m_contactBody == ZV_NULL)
        {
            forces[i] = 0.0f;
            continue;
        }
        const WheelSpringSuspensionParameters& p = m_wheelSpringParams[i];
        const zvReal c = o.m_suspensionClosingSpeed;
        // A negative closing speed means the suspension is being compressed, so the damping term
        // then adds to the spring force.
        const zvReal damping = c >= 0.0f ? p.m_dampingRelaxation : p.m_dampingCompression;
        // Strength 50, rest length 0.3, current length 0.2, scaling 1, speed -0.5 and damping 3
        // give 5 + 1.5 = 6.5 per unit of mass.
        forces[i] =
            (p.m_strength * (m_wheelParams[i].m_length - o.m_currentSuspensionLength) * o.m_suspensionScalingFactor -
             damping * c) *
            m;
    }
}
