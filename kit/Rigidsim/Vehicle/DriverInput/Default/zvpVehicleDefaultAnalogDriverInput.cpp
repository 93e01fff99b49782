#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cmath>

namespace
{
    constexpr zvReal EPS = 1.1920929e-07f;
}

zvpVehicleDriverInputStatus* zvpVehicleDriverInputAnalogStatus::clone() const
{
    zvpVehicleDriverInputAnalogStatus* copy = new zvpVehicleDriverInputAnalogStatus;
    copy->m_positionX = m_positionX;
    copy->m_positionY = m_positionY;
    copy->m_handbrakeButtonPressed = m_handbrakeButtonPressed;
    copy->m_reverseButtonPressed = m_reverseButtonPressed;
    return copy;
}

zvpVehicleDefaultAnalogDriverInput::zvpVehicleDefaultAnalogDriverInput()
    : m_slopeChangePointX(0.0f), m_initialSlope(0.0f), m_deadZone(0.0f), m_autoReverse(false)
{
}

void zvpVehicleDefaultAnalogDriverInput::filterDriverInput(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                                           const zvpVehicleDriverInputStatus* deviceStatus,
                                                           FilteredDriverInputOutput& out)
{
    auto status = dynamic_cast<const zvpVehicleDriverInputAnalogStatus*>(deviceStatus);
    zvpVehicleDriverInputAnalogStatus neutral;
    if (status == ZV_NULL)
    {
        neutral.m_positionX = neutral.m_positionY = 0.0f;
        neutral.m_handbrakeButtonPressed = neutral.m_reverseButtonPressed = false;
        status = &neutral;
    }
    out.m_acceleratorPedalInput = calcAcceleratorInput(deltaTime, vehicle, status, out);
    out.m_brakePedalInput = calcBrakeInput(deltaTime, vehicle, status, out);
    out.m_steeringWheelInput = calcSteeringInput(deltaTime, vehicle, status, out);
    out.m_handbrakeOn = status->m_handbrakeButtonPressed;
    out.m_tryingToReverse = calcTryingToReverse(deltaTime, vehicle, status, out);
}

zvReal zvpVehicleDefaultAnalogDriverInput::effectiveY(const zvpVehicleInstance* vehicle,
                                                      const zvpVehicleDriverInputAnalogStatus* status) const
{
    return vehicle->m_isReversing && m_autoReverse ? -status->m_positionY : status->m_positionY;
}

zvReal zvpVehicleDefaultAnalogDriverInput::calcAcceleratorInput(zvReal, const zvpVehicleInstance* vehicle,
                                                                const zvpVehicleDriverInputAnalogStatus* status,
                                                                const FilteredDriverInputOutput&)
{
    if (!m_autoReverse && vehicle->m_isReversing)
        return 1.0f;
    const zvReal y = effectiveY(vehicle, status);
    return y > 0.0f ? 0.0f : -y;
}

zvReal zvpVehicleDefaultAnalogDriverInput::calcBrakeInput(zvReal, const zvpVehicleInstance* vehicle,
                                                          const zvpVehicleDriverInputAnalogStatus* status,
                                                          const FilteredDriverInputOutput&)
{
    const zvReal y = effectiveY(vehicle, status);
    return y < 0.0f ? 0.0f : y;
}

zvReal zvpVehicleDefaultAnalogDriverInput::calcSteeringInput(zvReal, const zvpVehicleInstance*,
                                                             const zvpVehicleDriverInputAnalogStatus* status,
                                                             const FilteredDriverInputOutput&)
{
    const zvReal x = status->m_positionX;
    const zvReal a = std::fabs(x);
    const zvReal s = x > 0.0f ? 1.0f : -1.0f;
    const zvReal d = m_deadZone, p = m_slopeChangePointX, k = m_initialSlope;
    if (a < d)
        return 0.0f;
    if (a < p)
        return s * (a - d) * k;
    return s * (k * (p - d) + (a - p) * (1.0f - k * (p - d)) / ((1.0f - d) - (p - d)));
}

zvBool zvpVehicleDefaultAnalogDriverInput::calcTryingToReverse(zvReal, const zvpVehicleInstance* vehicle,
                                                               const zvpVehicleDriverInputAnalogStatus* status,
                                                               const FilteredDriverInputOutput&)
{
    if (!m_autoReverse)
        return status->m_reverseButtonPressed;

    const zvpRigidBody* chassis = vehicle->getChassis();
    zvVector4f v = chassis->getLinearVelocity();
    for (const zvpVehicleInstance::WheelInfo& wheel : vehicle->m_wheelsInfo)
        if (wheel.m_contactBody != ZV_NULL && !wheel.m_contactBody->isFixed())
        {
            zvVector4f ground;
            wheel.m_contactBody->getPointVelocity(wheel.m_contactPoint.getPosition(), ground);
            v.sub(ground);
            break;
        }
    const zvReal speed = v.length<3>().getReal();
    const bool wantsReverse = status->m_positionY > 0.1f;

    if (wantsReverse && speed > EPS)
    {
        zvVector4f forward;
        forward.setRotatedDir(chassis->getTransform().getRotation(),
                              vehicle->m_data->m_chassisOrientation.getColumn<1>());
        zvVector4f vn = v, fn = forward;
        vn.normalize<3>();
        fn.normalize<3>();
        if (vn.dot<3>(fn).getReal() < EPS)
            return true;
    }
    if (!vehicle->m_isReversing)
        return speed < REVERSE_SPEED && wantsReverse;
    return speed < REVERSE_SPEED ? wantsReverse : true;
}
