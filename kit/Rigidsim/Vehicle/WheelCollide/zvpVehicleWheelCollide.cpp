#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>

#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

void zvpVehicleWheelCollide::setOutputWithoutHit(const zvpVehicleInstance* vehicle, zvUint8 wheelIndex,
                                                 CollisionDetectionWheelOutput& out)
{
    const zvpVehicleInstance::WheelInfo& wheel = vehicle->m_wheelsInfo[wheelIndex];
    const zvReal length = vehicle->m_suspension->m_wheelParams[wheelIndex].m_length;
    out.m_contactBody = ZV_NULL;
    out.m_currentSuspensionLength = length;
    out.m_suspensionClosingSpeed = 0.0f;
    out.m_contactPoint.setPosition(wheel.m_rayEndPointWs);
    zvVector4f normal;
    normal.setNeg<4>(wheel.m_suspensionDirectionWs);
    normal.setW(zvSimdReal(length));
    out.m_contactPoint.setSeparatingNormal(normal);
    out.m_contactFriction = 0.0f;
    out.m_suspensionScalingFactor = 1.0f;
}

void zvpVehicleWheelCollide::setGroundResponse(const zvpVehicleInstance* vehicle, zvUint8, const zvVector4f& position,
                                               const zvVector4f& normal, zvReal cosTheta, zvpRigidBody* ground,
                                               CollisionDetectionWheelOutput& out)
{
    out.m_contactBody = ground;
    out.m_contactFriction = ground->getMaterial().getFriction();
    const zvReal clipping = vehicle->m_data->m_normalClippingAngleCos;
    if (cosTheta < -clipping)
    {
        zvVector4f vChassis, vGround, relative;
        vehicle->getChassis()->getPointVelocity(position, vChassis);
        ground->getPointVelocity(position, vGround);
        relative.setSub(vChassis, vGround);
        const zvReal inv = -1.0f / cosTheta;
        out.m_suspensionClosingSpeed = normal.dot<3>(relative).getReal() * inv;
        out.m_suspensionScalingFactor = inv;
    }
    else
    {
        out.m_suspensionClosingSpeed = 0.0f;
        out.m_suspensionScalingFactor = 1.0f / clipping;
    }
}
