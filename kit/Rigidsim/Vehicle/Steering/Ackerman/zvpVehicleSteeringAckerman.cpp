/*
 * Gives a steered wheel one of two angles: the speed-reduced main angle on the inside of the
 * curve, a smaller one on the outside. The main angle comes from the default steering's static
 * calculation, which has to fill the output before the outer angle can be derived. Where a wheel's
 * hard point lies from the centre of mass then picks between the two.
 */
#include <Rigidsim/Vehicle/Steering/Ackerman/zvpVehicleSteeringAckerman.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cmath>

namespace
{
    constexpr zvReal EPS = 1.1920929e-07f;
}

zvpVehicleSteeringAckerman::zvpVehicleSteeringAckerman()
    : m_maxSteeringAngle(0.0f), m_maxSpeedFullSteeringAngle(0.0f), m_trackWidth(2.2f), m_wheelBaseLength(2.4f)
{
}

zvReal zvpVehicleSteeringAckerman::calcOuterAngle(zvReal delta, zvReal trackWidth, zvReal wheelBaseLength)
{
    const zvReal t = std::tan(std::fabs(delta));
    // Going straight needs no correction, and 1 / t below would divide by zero.
    if (std::fabs(t) < EPS)
        return 0.0f;
    // cot(outer) = track / base + cot(inner), and atan2(1, x) inverts the cotangent. With delta
    // 0.5, track 2.2 and base 2.4 the sum is 0.917 + 1.830 = 2.747, so the outer angle is 0.349.
    const zvReal o = std::atan2(1.0f, trackWidth / wheelBaseLength + 1.0f / t);
    return delta < 0.0f ? -o : o;
}

void zvpVehicleSteeringAckerman::updateSteering(zvReal, const zvpVehicleInstance* vehicle,
                                                const zvpVehicleDriverInput::FilteredDriverInputOutput& input,
                                                SteeringAnglesOutput& out)
{
    zvpVehicleDefaultSteering::calcMainAngle(vehicle, input.m_steeringWheelInput, m_maxSteeringAngle,
                                             m_maxSpeedFullSteeringAngle, out);
    ZV_ASSERT(0x7708674B, m_trackWidth > EPS && m_wheelBaseLength > EPS,
              "Track width and wheel base length have to be > 0");
    const zvReal delta = out.m_mainSteeringAngle;
    const zvReal outer = calcOuterAngle(delta, m_trackWidth, m_wheelBaseLength);
    const zvpRigidBody* chassis = vehicle->getChassis();
    const zvVector4f& side = chassis->getTransform().getRotation().getColumn<2>();
    for (int i = 0; i < m_doesWheelSteer.getSize(); i++)
    {
        if (!m_doesWheelSteer[i])
        {
            out.m_wheelsSteeringAngle[i] = 0.0f;
            continue;
        }
        zvVector4f r;
        r.setSub(vehicle->m_wheelsInfo[i].m_hardPointWs, chassis->getCenterOfMassInWorld());
        // The product is positive when the wheel's side offset and delta have the same sign; a
        // wheel on the centre line takes the outer angle.
        const bool inner = r.dot<3>(side).getReal() * delta >= EPS;
        out.m_wheelsSteeringAngle[i] = inner ? delta : outer;
    }
}
