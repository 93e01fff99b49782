/*
 * Scales the steering input to a main angle, cuts it at high forward speed and copies it to the
 * wheels flagged as steering. The update goes through the virtual main-angle step, so a subclass
 * can replace that alone, and only then fills the wheel angles from its result. The calculation
 * itself is static and takes its limits as arguments, so it depends on no steering object.
 */
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

zvpVehicleDefaultSteering::zvpVehicleDefaultSteering() : m_maxSteeringAngle(0.0f), m_maxSpeedFullSteeringAngle(0.0f) {}

void zvpVehicleDefaultSteering::calcMainAngle(const zvpVehicleInstance* vehicle, zvReal input, zvReal maxSteeringAngle,
                                              zvReal maxSpeedFullSteeringAngle, SteeringAnglesOutput& out)
{
    const zvReal a = input * maxSteeringAngle;
    out.m_mainSteeringAngle = a;
    out.m_mainSteeringAngleAssumingNoReduction = a;
    const zvpRigidBody* chassis = vehicle->getChassis();
    zvVector4f forward;
    forward.setRotatedDir(chassis->getTransform().getRotation(), vehicle->m_data->m_chassisOrientation.getColumn<1>());
    // Signed speed along the chassis's forward axis: driving backwards gives a negative value and,
    // with a limit of 0 or more, no reduction.
    const zvReal v = chassis->getLinearVelocity().dot<3>(forward).getReal();
    if (v > maxSpeedFullSteeringAngle)
    {
        const zvReal r = (zvSimdReal(maxSpeedFullSteeringAngle) * zvSimdReal(v).reciprocal()).getReal();
        // With a limit of 10 and a speed of 20, r is 0.5 and a quarter of the angle is left.
        out.m_mainSteeringAngle = r * r * a;
    }
}

void zvpVehicleDefaultSteering::calcMainSteeringAngle(zvReal, const zvpVehicleInstance* vehicle,
                                                      const zvpVehicleDriverInput::FilteredDriverInputOutput& input,
                                                      SteeringAnglesOutput& out)
{
    calcMainAngle(vehicle, input.m_steeringWheelInput, m_maxSteeringAngle, m_maxSpeedFullSteeringAngle, out);
}

void zvpVehicleDefaultSteering::updateSteering(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                               const zvpVehicleDriverInput::FilteredDriverInputOutput& input,
                                               SteeringAnglesOutput& out)
{
    calcMainSteeringAngle(deltaTime, vehicle, input, out);
    // Wheels beyond the last flag keep whatever angle the output already held.
    for (int i = 0; i < m_doesWheelSteer.getSize(); i++)
        out.m_wheelsSteeringAngle[i] = m_doesWheelSteer[i] ? out.m_mainSteeringAngle : 0.0f;
}
