#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>

#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

namespace
{
    /// The velocity at point with which the body moved in its last integration step. A body the solver stepped
    /// keeps, as its velocity, the last sub-step's own velocity without the summed part it moved with: resting
    /// in a contact island that is a steady downward speed that never shows in its position, and damping it
    /// would hold part of the weight that the springs then never carry. A body not integrated since it was
    /// placed (its sweep has no time) and a fixed or keyframed body give their velocity as it is.
    void movedPointVelocity(const zvpRigidBody* body, const zvVector4f& point, zvVector4f& out)
    {
        const zvMotionState* state = body->getMotion()->getMotionState();
        const zvSweptTransformf& sweep = state->getSweptTransform();
        if (body->isFixedOrKeyframed() || !(sweep.getInvDeltaTime().getReal() > 0.0f))
        {
            body->getPointVelocity(point, out);
            return;
        }
        zvVector4f linear, angular, arm, spin;
        zvpRigidMotionUtil::getMovedVelocities(*state, linear, angular);
        arm.setSub(point, sweep.m_centerOfMass1);
        spin.setCross(angular, arm);
        out.setAdd(linear, spin);
        out.zeroComponent3();
    }
} // namespace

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
        movedPointVelocity(vehicle->getChassis(), position, vChassis);
        movedPointVelocity(ground, position, vGround);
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
