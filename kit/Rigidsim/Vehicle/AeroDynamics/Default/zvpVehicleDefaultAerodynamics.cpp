/*
 * Turns the chassis's forward speed into one world-space force, the sum of drag, lift and extra
 * gravity. The coefficients start at zero, so nothing acts until they are set.
 */
#include <Rigidsim/Vehicle/AeroDynamics/Default/zvpVehicleDefaultAerodynamics.h>

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cmath>

zvpVehicleDefaultAerodynamics::zvpVehicleDefaultAerodynamics()
    : m_airDensity(0.0f), m_frontalArea(0.0f), m_dragCoefficient(0.0f), m_liftCoefficient(0.0f)
{
    m_extraGravityws.setZero();
}

zvReal zvpVehicleDefaultAerodynamics::calcDragForce(zvReal speed) const
{
    // Speed times its absolute value keeps the sign, so drag opposes the motion both ways. Density
    // 1.2, coefficient 0.5 and area 2 give -60 at speed 10 and +60 at -10.
    return m_airDensity * -0.5f * m_dragCoefficient * m_frontalArea * std::fabs(speed) * speed;
}

zvReal zvpVehicleDefaultAerodynamics::calcLiftForce(zvReal speed) const
{
    return m_airDensity * 0.5f * m_liftCoefficient * m_frontalArea * speed * speed;
}

void zvpVehicleDefaultAerodynamics::computeAerodynamicsDrag(zvReal, const zvpVehicleInstance* vehicle,
                                                            AerodynamicsDragOutput& out)
{
    const zvpRigidBody* chassis = vehicle->getChassis();
    const zvRotationf& r = chassis->getTransform().getRotation();
    zvVector4f f, u;
    f.setRotatedDir(r, vehicle->m_data->m_chassisOrientation.getColumn<1>());
    u.setRotatedDir(r, vehicle->m_data->m_chassisOrientation.getColumn<0>());
    // Sideways and vertical motion drop out here and cause neither drag nor lift.
    const zvReal v = chassis->getLinearVelocity().dot<3>(f).getReal();
    zvVector4f force;
    force.setMul(f, zvSimdReal(calcDragForce(v)));
    force.addMul(u, zvSimdReal(calcLiftForce(v)));
    // Times mass, because the extra gravity is an acceleration.
    force.addMul(m_extraGravityws, zvSimdReal(chassis->getMass()));
    out.m_aerodynamicsForce = force;
    out.m_aerodynamicsTorque.setZero();
}
